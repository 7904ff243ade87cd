// The Python value encoder: one Python object in, a plain value tree out.
//
// dumps and to_json run it on their object before the writers make text, and
// the schema check runs it on a schema given as Python data. It runs with the
// interpreter lock held, since it reads Python objects and may call Python
// code (`default`, serializers, `isoformat`, iteration, `__fspath__`).
//
// What must stay true:
//  - The writers run with the lock released, when another thread may change
//    or free any Python object, so nothing in the tree points into one that
//    is not held: strings are copied out as UTF-8, except long texts of exact
//    str objects, which are immutable and are then held (BorrowedTexts).
//  - Python code can run in the middle of a walk and change a dict or list
//    being encoded. A level therefore first reads its dict or exact list
//    straight through, encoding on the spot every entry that runs no Python
//    code and cannot fail (and, up to the first other entry, those that run
//    no code but may fail), and takes the rest out as new references before
//    any of them is encoded: the walk never reads storage that a callback
//    resized, and the result is that of copying all entries out first.
//  - The built-in types are decided by exact type identity first, bool before
//    int, so the common case costs one pointer comparison; subclass tests,
//    serializers, the library-type fallbacks (fallback_types.hpp) and
//    `default` follow in that order.
//  - Depth is counted per object: the caller's object is at depth 0 and an
//    object at depth 1000 or more is refused, which also ends self-reference.
//    Each level goes through the recursion guard.
//  - A failure is the pending Python exception; what was built is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string_view>
#include <vector>

#include "common/limits.hpp"
#include "ffi/options.hpp"
#include "ffi/runtime/py_ref.hpp"
#include "value/value.hpp"

namespace ostrel::ffi {

// The settings of one encoding and the depth of the object at hand.
struct EncodeContext {
    // Borrowed: the caller keeps both alive for the whole encoding.
    PyObject* default_ = nullptr;     // called for objects no rule takes
    PyObject* serializers = nullptr;  // a dict (or subclass): exact type -> callable
    std::uint32_t depth = 0;
    bool serialize_numpy = false;
    bool omit_microseconds = false;
    bool naive_utc = false;
    bool utc_z = false;
    bool passthrough_datetime = false;
    bool passthrough_dataclass = false;

    // The six flags from the option word; `default_` and `serializers` may be
    // nullptr (absent).
    static EncodeContext from_options(OptionWord option, PyObject* default_, PyObject* serializers) noexcept;

    // The context of everything encoded on behalf of the object at hand.
    EncodeContext child() const noexcept {
        EncodeContext c = *this;
        ++c.depth;
        return c;
    }
};

// Long texts of exact str objects that a tree borrows instead of copying.
// Each object is held by a strong reference: a str never changes, and while
// it is held neither it nor its UTF-8 bytes can be freed, so the tree may be
// read with the interpreter lock released. The holder drops the references
// (release(), with the lock held) once nothing reads the tree any more.
class BorrowedTexts {
public:
    BorrowedTexts() = default;
    BorrowedTexts(const BorrowedTexts&) = delete;
    BorrowedTexts& operator=(const BorrowedTexts&) = delete;
    ~BorrowedTexts() { release(); }

    // Texts at least this long are borrowed; shorter ones are cheaper to copy.
    static constexpr std::size_t kMinBytes = 256;

    // Holds `str` and returns `utf8` (its bytes) as borrowed text.
    Text borrow(PyObject* str, std::string_view utf8) {
        objects_.push_back(str);
        Py_INCREF(str);
        bytes_ += utf8.size();
        return Text::borrow(utf8);
    }
    // Bytes borrowed so far.
    std::size_t bytes() const noexcept { return bytes_; }
    void release() noexcept {
        for (PyObject* object : objects_) Py_DECREF(object);
        objects_.clear();
        bytes_ = 0;
    }

private:
    std::vector<PyObject*> objects_;
    std::size_t bytes_ = 0;
};

// Encodes `object` as an arena tree (see value.hpp), empty with the Python
// error set on failure: lists, boxes and text in `arena`, which must outlive
// the tree. Building is then mostly pointer
// bumps, and the tree is freed by releasing the arena, which is plain
// memory: safe without the interpreter lock. With `borrowed`, long texts of
// exact str objects are borrowed through it instead of copied, and it must
// outlive the tree too.
std::optional<YamlValue> python_to_value(PyObject* object, const EncodeContext& context, Arena& arena,
                                         BorrowedTexts* borrowed = nullptr);

// The walk itself; the fallback rules call back into it for the values they
// produce. One encoder serves one encoding.
class ValueEncoder {
public:
    // Without an arena the tree is a heap tree and owns its text.
    explicit ValueEncoder(Arena* arena = nullptr, BorrowedTexts* borrowed = nullptr) noexcept
        : arena_(arena), borrowed_(borrowed) {}
    ValueEncoder(const ValueEncoder&) = delete;
    ValueEncoder& operator=(const ValueEncoder&) = delete;

    // Sizes the stack of held entries to what the encoder itself stores.
    void reserve_held() { held_.reserve(kInlineHeld); }

    // Encodes `object` into `out` (a Null on entry). False with the Python
    // error set on failure; `out` then holds a partial value to be dropped.
    bool encode(PyObject* object, const EncodeContext& context, YamlValue& out);

    // Text for the tree: a copy in the arena, or an owned copy.
    Text text(std::string_view bytes) { return arena_ ? Text::borrow(arena_->copy(bytes)) : Text::own(bytes); }
    // The text of an exact str: borrowed when long and the encoding borrows,
    // else text().
    Text str_text(PyObject* str, std::string_view utf8) {
        if (borrowed_ && utf8.size() >= BorrowedTexts::kMinBytes) return borrowed_->borrow(str, utf8);
        return text(utf8);
    }
    // An empty list for the tree, in the arena when there is one.
    ItemList item_list() const noexcept { return ItemList(arena_); }
    PairList pair_list() const noexcept { return PairList(arena_); }
    // `inner` under `tag` (text made by text()), boxed in the arena when
    // there is one.
    YamlValue tagged(Text tag, YamlValue&& inner) {
        return arena_ ? YamlValue::tagged(*arena_, std::move(tag), std::move(inner))
                      : YamlValue::tagged(std::move(tag), std::move(inner));
    }
    // A `str` (or subclass) as a String. False with OstrelEncodeError set
    // for a string holding a lone surrogate.
    bool encode_str(PyObject* str, YamlValue& out);
    // An int (or subclass): Int when it fits in 64 bits, else BigInt of its
    // decimal text. False with the Python error set on failure.
    bool encode_int(PyObject* integer, YamlValue& out);

private:
    // encode() for an entry of a container, whose `out` is a fresh Null.
    bool encode_child(PyObject* object, const EncodeContext& context, YamlValue& out);
    bool encode_other(PyObject* object, const EncodeContext& context, YamlValue& out);
    bool encode_dict(PyObject* dict, const EncodeContext& context, YamlValue& out);
    bool encode_list(PyObject* list, const EncodeContext& context, YamlValue& out);
    bool encode_tuple(PyObject* tuple, const EncodeContext& context, YamlValue& out);
    bool encode_iterable(PyObject* iterable, Py_ssize_t size_hint, const EncodeContext& context, YamlValue& out);
    bool encode_tag(PyObject* tag, const EncodeContext& context, YamlValue& out);
    bool encode_serializer_result(PyObject* result, const EncodeContext& context, YamlValue& out);
    bool encode_tagged(std::string_view tag, PyObject* inner, const EncodeContext& context, YamlValue& out);
    // Encodes `object` into `out` (a fresh Null) when that can neither fail
    // nor run Python code: exact str of ASCII text, None, exact int that
    // fits a machine word, exact float and bool, empty exact dict and list.
    // False, with nothing done, for anything else.
    bool encode_simple(PyObject* object, YamlValue& out);
    // The same, inlined where it is called: in the loop over a list's items,
    // which are often all numbers (a dict's loop is better off calling).
    bool encode_simple_inline(PyObject* object, YamlValue& out);
    // encode_simple(), or for an exact str of other text encode_str(): what
    // runs no Python code but may fail. 1 encoded, 0 not taken, -1 failed.
    template <bool kInline>
    int encode_in_place(PyObject* object, YamlValue& out);
    // Decrefs the held references from `base` on and drops them.
    void release_held(std::size_t base) noexcept;
    class HeldEntries;

    // An entry of a dict or list level that is encoded after the level's
    // first look (see encode_dict in the .cpp): a strong reference to its
    // key (dicts only) and value, either null when already encoded, and the
    // slot of the level's list it goes to.
    struct HeldEntry {
        PyObject* key;
        PyObject* value;
        std::size_t slot;
    };
    // One stack shared by every level of the walk: a level pushes its
    // entries, encodes them by index, and pops them again. Its first
    // entries live in the encoder itself: most walks hold a few, and heap
    // allocations on every call would cost more than the walk of a small
    // object.
    static constexpr std::size_t kInlineHeld = 32;
    alignas(HeldEntry) std::byte held_storage_[kInlineHeld * sizeof(HeldEntry)];
    std::pmr::monotonic_buffer_resource held_memory_{held_storage_, sizeof(held_storage_)};
    std::pmr::vector<HeldEntry> held_{&held_memory_};
    Arena* arena_;
    BorrowedTexts* borrowed_;
};

// The encoder's own checks, shared by its walks. Each is false with the
// Python error set.
//  - the depth limit for the object at hand (kMaxEncodeDepth);
bool fail_too_deep();
inline bool check_encode_depth(const EncodeContext& context) {
    return context.depth <= kMaxEncodeDepth || fail_too_deep();
}
//  - the UTF-8 text of a str (or subclass): a lone surrogate is refused,
//    and so is text longer than 32 bits can count.
bool encodable_str_text(PyObject* str, std::string_view& out);

// Looks up an attribute that may be missing: 1 and a new reference in `out`
// when present, 0 when missing (no error), -1 with the error set otherwise.
int lookup_optional_attr(PyObject* object, PyObject* name, PyRef& out);

}  // namespace ostrel::ffi
