"""The runtime under every entry: panics, the lock, borrow flags, cells."""

import threading
import time
import weakref

import pytest


def raise_panic(call):
    """Runs `call`, which must raise past `except Exception`; returns what it raised."""
    try:
        try:
            call()
        except Exception as error:  # noqa: BLE001
            pytest.fail(f"caught as Exception: {error!r}")
    except BaseException as error:  # noqa: BLE001
        return error
    pytest.fail("nothing raised")


def test_a_panic_escapes_except_exception(testing):
    first = raise_panic(lambda: testing.panic("invariant broken"))
    second = raise_panic(lambda: testing.panic("again"))
    assert type(first).__name__ == "PanicException"
    assert issubclass(type(first), BaseException) and not isinstance(first, Exception)
    assert str(first) == "invariant broken"
    assert type(first) is type(second)  # one class for the process


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda t: t.throw_std_error("index out of range"), "index out of range"),
        (lambda t: t.throw_int(), "unknown C++ exception"),
        (lambda t: t.missing_error(), "error return without an exception set"),
        (lambda t: t.throw_without_lock(), "thrown without the lock"),
    ],
)
def test_cpp_exceptions_become_panics(testing, call, message):
    error = raise_panic(lambda: call(testing))
    assert type(error).__name__ == "PanicException" and str(error) == message


def test_bad_alloc_is_memory_error(testing):
    with pytest.raises(MemoryError):
        testing.throw_bad_alloc()


def test_a_pending_error_becomes_the_panics_context(testing):
    error = raise_panic(testing.panic_with_pending_error)
    assert str(error) == "failed while an error was pending"
    assert isinstance(error.__context__, ValueError) and str(error.__context__) == "the pending error"


def test_lock_depth(testing):
    assert testing.lock_depths() == (1, 0, 1)


def test_other_threads_run_while_the_lock_is_released(testing):
    # The waiter returns only once this thread has run, which it can do only
    # while the waiter has let the interpreter lock go.
    stop = threading.Event()

    def release():
        while not stop.is_set():
            testing.release_waiter()
            time.sleep(0.001)

    thread = threading.Thread(target=release)
    thread.start()
    try:
        assert testing.wait_without_lock() is True
    finally:
        stop.set()
        thread.join()


@pytest.mark.parametrize(
    "pattern, message",
    [
        ("shared+exclusive", "Already borrowed"),
        ("exclusive+exclusive", "Already borrowed"),
        ("exclusive+shared", "Already mutably borrowed"),
    ],
)
def test_borrow_conflicts(testing, pattern, message):
    with pytest.raises(RuntimeError) as info:
        testing.borrow(pattern)
    assert str(info.value) == message


def test_borrows_that_do_not_conflict(testing):
    assert testing.borrow("shared+shared") is True
    assert testing.borrow("released") is True


def test_borrow_or_panic(testing):
    error = raise_panic(lambda: testing.borrow("exclusive+exclusive/panic"))
    assert type(error).__name__ == "PanicException" and str(error) == "Already borrowed"


class Token:
    pass


def test_cells_are_filled_once(testing):
    calls = []

    def factory():
        calls.append(1)
        return Token()

    first = testing.cell_get(0, factory)
    assert testing.cell_get(0, factory) is first
    assert calls == [1]


def test_a_failed_fill_leaves_the_cell_empty(testing):
    def failing():
        raise LookupError("not yet")

    with pytest.raises(LookupError):
        testing.cell_get(1, failing)
    token = Token()
    assert testing.cell_get(1, lambda: token) is token


def test_the_first_value_stored_wins(testing):
    """A fill that finds the cell filled meanwhile keeps the stored value."""
    inner, outer = Token(), Token()
    outer_ref = weakref.ref(outer)

    def outer_factory():
        assert testing.cell_get(2, lambda: inner) is inner
        return outer

    result = testing.cell_get(2, outer_factory)
    assert result is inner
    del outer, outer_factory
    assert outer_ref() is None  # the losing object was released
