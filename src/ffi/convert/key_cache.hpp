// Mapping keys of one conversion, shared by text.
//
// Configuration files repeat the same few keys thousands of times ("name",
// "image", "ports"). The cache maps a key's UTF-8 bytes to the `str` made
// for it the first time, so each later occurrence costs one lookup instead
// of an allocation, a copy and a hash, and the dict insertion finds the
// hash already cached on the string. Equal key texts within one conversion
// are therefore the same object.
//
// The strings are deliberately not interned process-wide: interned strings
// are immortal since Python 3.12, so a service loading documents keyed by
// ids would grow without bound. A call's own table lives for the call and
// releases its references when it goes.
//
// Short ASCII keys also live on between calls, in one process-wide table of
// fixed size (two ways per bucket, so it never grows): a service loading
// the same kind of document again and again finds its keys made, hashed
// and ready. One call at a time uses that table (the first to ask; a nested
// load from a callback, or a call on another thread meanwhile, keeps to its
// own table), and an entry it has used is not replaced before it ends, so
// equal key texts within one call stay one object. The table holds at most
// a few thousand short strings; it is forgotten, not released, when the
// interpreter exits.
//
// Keys of a call's own table are remembered by pointer into the value trees
// being converted: the cache must not outlive them. That table (open
// addressing, seeded XXH3 so a crafted document cannot pile its keys into
// one chain) is allocated on the first insertion, which makes an unused
// cache free.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "common/arena.hpp"
#include "ffi/convert/utf8_str.hpp"
#include "ffi/runtime/py_ref.hpp"

namespace ostrel::ffi {

class KeyCache {
public:
    KeyCache() noexcept = default;
    KeyCache(const KeyCache&) = delete;
    KeyCache& operator=(const KeyCache&) = delete;
    ~KeyCache();

    // A new reference to the `str` for `text` (valid UTF-8), made and
    // remembered on a miss. Empty with the Python error set on failure.
    PyRef get(std::string_view text);

private:
    enum class Shared : std::uint8_t { Unknown, Mine, NotMine };

    struct Slot {
        std::uint64_t hash = 0;
        const char* data = nullptr;
        std::uint32_t size = 0;
        PyObject* str = nullptr;  // strong; nullptr marks an empty slot
    };

    void grow();
    PyObject* find_own(std::uint64_t hash, std::string_view text) noexcept;
    void insert_own(std::uint64_t hash, std::string_view text, PyObject* str);

    std::vector<Slot> slots_;
    // The bytes of every key remembered: its own copy, as a cache that
    // serves a whole stream outlives the documents (and their arenas) its
    // keys were read from.
    Arena bytes_;
    std::uint32_t count_ = 0;
    std::uint64_t seed_ = 0;
    Shared shared_ = Shared::Unknown;
};

}  // namespace ostrel::ffi
