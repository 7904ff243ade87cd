#include "encode/json_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "common/byte_scan.hpp"
#include "common/copy_bytes.hpp"
#include "common/cpu_features.hpp"
#include "common/stack_guard.hpp"
#include "encode/key_order.hpp"
#include "value/key_identity.hpp"
#include "value/scalar_text.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define OSTREL_JSON_AVX2 1
#endif

namespace ostrel {

namespace {

// Bytes that need a look in a JSON string: controls, '"', '\\', and E2, the
// lead byte of U+2028 and U+2029.
constexpr std::array<bool, 256> kJsonSpecial = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    t['"'] = t['\\'] = t[0xE2] = true;
    return t;
}();

constexpr char kHex[] = "0123456789abcdef";

// The texts of 0..999, the commonest integers: three bytes of digits (padded)
// and the length in the fourth.
constexpr std::size_t kSmallIntCount = 1000;
constexpr std::array<std::array<char, 4>, kSmallIntCount> kSmallInts = [] {
    std::array<std::array<char, 4>, kSmallIntCount> t{};
    for (std::size_t v = 0; v < kSmallIntCount; ++v) {
        auto& e = t[v];
        if (v >= 100) {
            e = {static_cast<char>('0' + v / 100), static_cast<char>('0' + v / 10 % 10),
                 static_cast<char>('0' + v % 10), 3};
        } else if (v >= 10) {
            e = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10), 0, 2};
        } else {
            e = {static_cast<char>('0' + v), 0, 0, 1};
        }
    }
    return t;
}();

// Room put_integer needs: twenty characters and the sign, or the four bytes
// a small value stores.
constexpr std::size_t kIntegerRoom = 21;

// Integers of a list written in one reservation (at most 22 bytes each).
constexpr std::size_t kIntegerRun = 128;

// The decimal text of `v` at `to`; returns its end.
inline char* put_integer(char* to, std::int64_t v) noexcept {
    if (static_cast<std::uint64_t>(v) < kSmallIntCount) {
        const auto& e = kSmallInts[static_cast<std::size_t>(v)];
        std::memcpy(to, e.data(), 4);
        return to + e[3];
    }
    return std::to_chars(to, to + kIntegerRoom, v).ptr;
}

void write_integer(ByteBuffer& out, std::int64_t v) {
    char* to = out.prepare(kIntegerRoom);
    out.commit(static_cast<std::size_t>(put_integer(to, v) - to));
}

class JsonWriter {
public:
    JsonWriter(ByteBuffer& out, const JsonOptions& options) : out_(out), options_(options) {}

    bool write(const YamlValue& value, std::uint32_t depth) {
        const YamlValue* v = &value;
        while (v->is(ValueKind::Tagged)) v = v->tagged().value.get();
        if (write_scalar(*v)) return true;
        if (v->is(ValueKind::Sequence)) {
            if (depth % 8 == 0) return with_stack_guard([&] { return write_sequence(v->items(), depth); });
            return write_sequence(v->items(), depth);
        }
        if (depth % 8 == 0) return with_stack_guard([&] { return write_mapping(v->pairs(), depth); });
        return write_mapping(v->pairs(), depth);
    }

    EmitError take_error() { return std::move(error_); }

private:
    // Writes a scalar (not a tagged value); false, with nothing written, for
    // a collection or a tag, which the caller takes. Inline, as most values
    // inside a collection are scalars.
    bool write_scalar(const YamlValue& v) {
        switch (v.kind()) {
            case ValueKind::String: write_json_string(out_, v.as_string().view()); return true;
            case ValueKind::Null: out_.append("null"); return true;
            case ValueKind::Bool: out_.append(v.as_bool() ? "true" : "false"); return true;
            case ValueKind::Int: write_integer(out_, v.as_int()); return true;
            case ValueKind::BigInt: out_.append(v.as_big_int().view()); return true;
            case ValueKind::Float: write_json_float(out_, v.as_float()); return true;
            case ValueKind::Timestamp:
                out_.push_back('"');
                append_timestamp(out_, v.as_timestamp());
                out_.push_back('"');
                return true;
            default: return false;
        }
    }

    // A value inside a collection: scalars without a call.
    bool write_child(const YamlValue& value, std::uint32_t depth) { return write_scalar(value) || write(value, depth); }

    void line_break(std::uint32_t level) {
        out_.push_back('\n');
        out_.append(static_cast<std::size_t>(options_.indent) * level, ' ');
    }

    bool write_sequence(const ItemList& items, std::uint32_t depth) {
        if (items.empty()) {
            out_.append("[]");
            return true;
        }
        if (!options_.indent) return write_compact_sequence(items, depth);
        out_.push_back('[');
        bool first = true;
        for (const auto& item : items) {
            if (!first) out_.push_back(',');
            first = false;
            if (options_.indent) line_break(depth + 1);
            if (!write_child(item, depth + 1)) return false;
        }
        if (options_.indent) line_break(depth);
        out_.push_back(']');
        return true;
    }

    // The compact form, with integers (long lists of numbers are common)
    // written with their comma in one reservation.
    bool write_compact_sequence(const ItemList& items, std::uint32_t depth) {
        out_.push_back('[');
        const YamlValue* item = items.begin();
        const YamlValue* const end = items.end();
        bool first = true;
        while (item != end) {
            if (item->is(ValueKind::Int)) {
                // A run of integers, up to kIntegerRun of them in one
                // reservation, written through a local cursor.
                const std::size_t run = std::min<std::size_t>(static_cast<std::size_t>(end - item), kIntegerRun);
                const YamlValue* const run_end = item + run;
                char* const start = out_.prepare(run * (1 + kIntegerRoom));
                char* to = start;
                if (!first) *to++ = ',';
                to = put_integer(to, *std::get_if<std::int64_t>(&item->data));
                for (++item; item != run_end; ++item) {
                    const std::int64_t* number = std::get_if<std::int64_t>(&item->data);
                    if (!number) break;
                    *to++ = ',';
                    to = put_integer(to, *number);
                }
                out_.commit(static_cast<std::size_t>(to - start));
                first = false;
                continue;
            }
            if (!first) out_.push_back(',');
            first = false;
            if (!write_child(*item, depth + 1)) return false;
            ++item;
        }
        out_.push_back(']');
        return true;
    }

    bool fail_collection_key() {
        error_.message = kJsonCollectionKeyMessage;
        return false;
    }

    void open_pair(bool first, std::uint32_t depth) {
        if (!first) out_.push_back(',');
        if (options_.indent) line_break(depth + 1);
    }

    // The compact form of `,"key":` in one reservation, for a short key with
    // nothing to escape (the usual key); false, with nothing written, else.
    bool write_plain_key(std::string_view key, bool first) {
        const std::size_t n = key.size();
        if (n > 16 || !byte_scan::short_is_ordinary<byte_scan::JsonSpecial>(
                          reinterpret_cast<const unsigned char*>(key.data()), n))
            return false;
        char* to = out_.prepare(n + 4);
        std::size_t at = 0;
        if (!first) to[at++] = ',';
        to[at++] = '"';
        copy_bytes(to + at, key.data(), n);
        at += n;
        to[at++] = '"';
        to[at++] = ':';
        out_.commit(at);
        return true;
    }

    void close_key() {
        out_.push_back(':');
        if (options_.indent) out_.push_back(' ');
    }

    bool write_mapping(const PairList& pairs, std::uint32_t depth) {
        if (pairs.empty()) {
            out_.append("{}");
            return true;
        }
        if (options_.sort_keys && pairs.size() >= 2) return write_sorted_mapping(pairs, depth);
        // Every key is checked before "{" is written, as the sorted form must.
        for (const auto& pair : pairs) {
            if (!pair.key.is(ValueKind::String) && !scalar_key(&pair.key)) return fail_collection_key();
        }
        out_.push_back('{');
        bool first = true;
        std::string scratch;
        for (const auto& pair : pairs) {
            if (!options_.indent && pair.key.is(ValueKind::String) &&
                write_plain_key(pair.key.as_string().view(), first)) {
                first = false;
                if (!write_child(pair.value, depth + 1)) return false;
                continue;
            }
            open_pair(first, depth);
            first = false;
            const YamlValue* key = scalar_key(&pair.key);
            if (key->is(ValueKind::String)) {
                write_json_string(out_, key->as_string().view());
            } else if (key->is(ValueKind::Int)) {  // digits need no escaping
                out_.push_back('"');
                write_integer(out_, key->as_int());
                out_.push_back('"');
            } else {
                scratch.clear();
                append_scalar_key_text(scratch, *key);
                write_json_string(out_, scratch);
            }
            close_key();
            if (!write_child(pair.value, depth + 1)) return false;
        }
        if (options_.indent) line_break(depth);
        out_.push_back('}');
        return true;
    }

    bool write_sorted_mapping(const PairList& pairs, std::uint32_t depth) {
        struct Entry {
            std::string_view text;
            std::size_t offset;  // into key_text when `owned`
            std::size_t size;
            bool owned;
            const MappingPair* pair;
        };
        std::vector<Entry> entries;
        entries.reserve(pairs.size());
        std::string key_text;
        for (const auto& pair : pairs) {
            const YamlValue* key = scalar_key(&pair.key);
            if (!key) return fail_collection_key();
            if (key->is(ValueKind::String)) {
                entries.push_back({key->as_string().view(), 0, 0, false, &pair});
            } else {
                std::size_t start = key_text.size();
                append_scalar_key_text(key_text, *key);
                entries.push_back({{}, start, key_text.size() - start, true, &pair});
            }
        }
        for (auto& e : entries) {
            if (e.owned) e.text = std::string_view(key_text).substr(e.offset, e.size);
        }
        stable_merge_sort(entries, [](const Entry& a, const Entry& b) { return a.text < b.text; });
        out_.push_back('{');
        bool first = true;
        for (const auto& e : entries) {
            open_pair(first, depth);
            first = false;
            write_json_string(out_, e.text);
            close_key();
            if (!write_child(e.pair->value, depth + 1)) return false;
        }
        if (options_.indent) line_break(depth);
        out_.push_back('}');
        return true;
    }

    ByteBuffer& out_;
    const JsonOptions& options_;
    EmitError error_;
};

}  // namespace

std::expected<void, EmitError> write_json_value(ByteBuffer& out, const YamlValue& value, const JsonOptions& options,
                                                std::uint32_t depth) {
    JsonWriter writer(out, options);
    if (!writer.write(value, depth)) return std::unexpected(writer.take_error());
    return {};
}

std::expected<void, EmitError> write_json(ByteBuffer& out, const YamlValue& value, const JsonOptions& options,
                                          std::uint32_t depth) {
    return with_stack_guard([&] { return write_json_value(out, value, options, depth); });
}

void write_json_float(ByteBuffer& out, double v) {
    if (std::isfinite(v)) {
        append_float(out, v);
    } else {
        out.append("null");
    }
}

namespace {

using byte_scan::JsonSpecial;

// How far the copy loop may store past the bytes it keeps: whole blocks are
// stored before they are checked, and a later store or the closing quote
// overwrites what was not kept.
constexpr std::size_t kCopyOvershoot = 64;

#if defined(OSTREL_JSON_AVX2)
__attribute__((target("avx2"))) inline unsigned json_special_mask(__m256i x) noexcept {
    const __m256i control = _mm256_cmpeq_epi8(_mm256_max_epu8(x, _mm256_set1_epi8(0x1F)), _mm256_set1_epi8(0x1F));
    const __m256i quote = _mm256_cmpeq_epi8(x, _mm256_set1_epi8('"'));
    const __m256i backslash = _mm256_cmpeq_epi8(x, _mm256_set1_epi8('\\'));
    const __m256i e2 = _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0xE2)));
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_or_si256(control, quote), _mm256_or_si256(backslash, e2))));
}

// The 64-byte steps of copy_json_ordinary 32 bytes at a time: stops at the
// first byte that needs a look (returning its index, `to` advanced to it),
// or before fewer than 64 bytes are left.
__attribute__((target("avx2"))) std::size_t copy_json_ordinary_avx2(const unsigned char* s, std::size_t i,
                                                                    std::size_t n, char*& to) noexcept {
    char* out = to;
    while (n - i >= 64) {
        const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 32));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), x0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), x1);
        const unsigned m0 = json_special_mask(x0);
        const unsigned m1 = json_special_mask(x1);
        if (m0 | m1) {
            const std::size_t k =
                m0 ? static_cast<std::size_t>(__builtin_ctz(m0)) : 32 + static_cast<std::size_t>(__builtin_ctz(m1));
            to = out + k;
            return i + k;
        }
        i += 64;
        out += 64;
    }
    to = out;
    return i;
}

#endif

// Copies the ordinary bytes of s[i, n) to `to` up to the first byte that
// needs a look; returns its index (or n) and advances `to` past the copy.
// `to` has room for n - i + kCopyOvershoot bytes.
inline std::size_t copy_json_ordinary(const unsigned char* s, std::size_t i, std::size_t n, char*& to) noexcept {
#if defined(__SSE2__)
    const std::size_t first = i;
#if defined(OSTREL_JSON_AVX2)
    if (n - i >= 64 && cpu_has_avx2()) {
        i = copy_json_ordinary_avx2(s, i, n, to);
        if (n - i >= 64) return i;  // stopped at a byte that needs a look
    }
#endif
    while (n - i >= 64) {
        const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        const __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
        const __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), x0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), x1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), x2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 48), x3);
        const __m128i any = _mm_or_si128(_mm_or_si128(JsonSpecial::lanes(x0), JsonSpecial::lanes(x1)),
                                         _mm_or_si128(JsonSpecial::lanes(x2), JsonSpecial::lanes(x3)));
        if (_mm_movemask_epi8(any)) break;  // found by the loop below
        i += 64;
        to += 64;
    }
    while (n - i >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), x);
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(JsonSpecial::lanes(x)));
        if (mask) {
            const auto k = static_cast<std::size_t>(__builtin_ctz(mask));
            to += k;
            return i + k;
        }
        i += 16;
        to += 16;
    }
    // Fewer than sixteen bytes left: the block that ends the text, when this
    // call copied the bytes it reaches back over (they are stored again as
    // they were).
    if (i < n && n - first >= 16) {
        const std::size_t back = i - (n - 16);
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + n - 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to - back), x);
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(JsonSpecial::lanes(x))) >> back;
        if (mask) {
            const auto k = static_cast<std::size_t>(__builtin_ctz(mask));
            to += k;
            return i + k;
        }
        to += n - i;
        return n;
    }
#else
    while (n - i >= 8) {
        const std::uint64_t w = byte_scan::load64(s + i);
        if (byte_scan::JsonSpecial::word(w)) break;
        std::memcpy(to, &w, 8);
        i += 8;
        to += 8;
    }
#endif
    while (i < n && !kJsonSpecial[s[i]]) *to++ = static_cast<char>(s[i++]);
    return i;
}

// The escape of each byte that has one: its text and length (at most six).
struct JsonEscape {
    char text[6];
    std::uint8_t size;
};
constexpr std::array<JsonEscape, 256> kJsonEscapes = [] {
    std::array<JsonEscape, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = {{'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]}, 6};
    t['\b'] = {{'\\', 'b'}, 2};
    t['\t'] = {{'\\', 't'}, 2};
    t['\n'] = {{'\\', 'n'}, 2};
    t['\f'] = {{'\\', 'f'}, 2};
    t['\r'] = {{'\\', 'r'}, 2};
    t['"'] = {{'\\', '"'}, 2};
    t['\\'] = {{'\\', '\\'}, 2};
    return t;
}();

// Input bytes written per reservation. No byte takes more than six bytes of
// output, so one reservation of six times the segment holds all it writes:
// escapes cost no reservation of their own.
constexpr std::size_t kStringSegment = 4096;

}  // namespace

void write_json_string_slow(ByteBuffer& out, std::string_view text) {
    // The ordinary bytes are scanned and copied in one pass; the others are
    // written from a table.
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    do {
        const std::size_t end = std::min(n, i + kStringSegment);
        // 6 for each byte, 8 for an escape reaching two bytes past the
        // segment and the quotes, and the copy loop's overshoot.
        char* const start = out.prepare(6 * (end - i) + 8 + kCopyOvershoot);
        char* to = start;
        if (i == 0) *to++ = '"';
        i = copy_json_ordinary(s, i, end, to);
        while (i < end) {
            const unsigned char c = s[i];
            if (c == 0xE2) {
                if (i + 2 < n && s[i + 1] == 0x80 && (s[i + 2] == 0xA8 || s[i + 2] == 0xA9)) {
                    std::memcpy(to, s[i + 2] == 0xA8 ? "\\u2028" : "\\u2029", 6);
                    to += 6;
                    i += 3;
                } else {
                    *to++ = static_cast<char>(c);
                    ++i;
                }
            } else {
                const JsonEscape& escape = kJsonEscapes[c];
                std::memcpy(to, escape.text, 6);
                to += escape.size;
                ++i;
            }
            if (i < end) i = copy_json_ordinary(s, i, end, to);
        }
        if (i >= n) *to++ = '"';
        out.commit(static_cast<std::size_t>(to - start));
    } while (i < n);
}

}  // namespace ostrel
