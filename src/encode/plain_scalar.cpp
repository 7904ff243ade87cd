#include "encode/plain_scalar.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "common/byte_scan.hpp"
#include "common/utf8.hpp"
#include "encode/text_scan.hpp"

namespace ostrel {

namespace {

// What a byte can mean for the plain-scalar scan; anything not listed is
// ordinary text and is passed over with one table load.
enum ByteClass : std::uint8_t {
    kOrdinary = 0,
    kControl,  // C0 controls (tab and line feed included) and DEL
    kHash,     // "#": a comment after a space
    kColon,    // ":": a value indicator before a space or at the end
    kLeadC2,   // lead byte of U+0080..U+00BF (C1 controls)
    kLeadEF,   // lead byte of U+F000..U+FFFF (U+FFFE, U+FFFF)
};

constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = kControl;
    t[0x7F] = kControl;
    t['#'] = kHash;
    t[':'] = kColon;
    t[0xC2] = kLeadC2;
    t[0xEF] = kLeadEF;
    return t;
}();

// Characters that cannot start a plain scalar: blanks and the indicators.
constexpr std::array<bool, 256> kBadFirst = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("\t !\"#%&'*,-:>?@[]`{|}")) t[c] = true;
    return t;
}();

// Words every reader takes as null, bool, merge key or document end; "~" and
// the YAML 1.1 one-letter booleans are handled beside them. Grouped by
// length (2 to 5 bytes).
constexpr std::string_view kReservedWords2[] = {"no", "No", "NO", "on", "On", "ON", "<<"};
constexpr std::string_view kReservedWords3[] = {"yes", "Yes", "YES", "off", "Off", "OFF", "..."};
constexpr std::string_view kReservedWords4[] = {"null", "Null", "NULL", "true", "True", "TRUE",
                                                ".inf", ".Inf", ".INF", ".nan", ".NaN", ".NAN"};
constexpr std::string_view kReservedWords5[] = {"false", "False", "FALSE", "-.inf", "-.Inf",
                                                "-.INF", "+.inf", "+.Inf", "+.INF"};

// Up to eight bytes as one number, the first in the lowest byte.
constexpr std::uint64_t packed(std::string_view text) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        value |= std::uint64_t(static_cast<unsigned char>(text[i])) << (8 * i);
    return value;
}

template <std::size_t N>
constexpr std::array<std::uint64_t, N> packed_words(const std::string_view (&words)[N]) {
    std::array<std::uint64_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = packed(words[i]);
    return out;
}
constexpr auto kPackedWords2 = packed_words(kReservedWords2);
constexpr auto kPackedWords3 = packed_words(kReservedWords3);
constexpr auto kPackedWords4 = packed_words(kReservedWords4);
constexpr auto kPackedWords5 = packed_words(kReservedWords5);

// For each first byte, bit n is set when some reserved word of n bytes
// begins with it: nearly every string is turned away by one table load.
constexpr std::array<std::uint8_t, 256> kReservedLengths = [] {
    std::array<std::uint8_t, 256> t{};
    auto mark = [&](const auto& words, unsigned length) {
        for (std::string_view word : words) t[static_cast<unsigned char>(word[0])] |= std::uint8_t(1u << length);
    };
    mark(kReservedWords2, 2);
    mark(kReservedWords3, 3);
    mark(kReservedWords4, 4);
    mark(kReservedWords5, 5);
    return t;
}();

// Bytes that some number or YAML 1.1 timestamp form holds: digits, signs,
// ".", "_", ":", hex digits, the letters of "0x", "0o", ".inf" and ".nan",
// and the timestamp's "T", "Z" and blanks. A text with any other byte reads
// back as neither, whatever the reader, and needs no resolving.
constexpr std::array<bool, 256> kNumberByte = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : std::string_view("0123456789+-._:abcdefABCDEFxXoOiInNtTzZ \t")) t[c] = true;
    return t;
}();

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_reserved_word(ResolverMode mode, std::string_view text) {
    if (text.size() == 1) {
        char c = text[0];
        if (c == '~') return true;
        if (mode == ResolverMode::Yaml11 && (c == 'y' || c == 'Y' || c == 'n' || c == 'N')) return true;
        // PyYAML resolves a lone "=" to its "value" tag, which its safe
        // loader then refuses to construct.
        return mode == ResolverMode::PyYamlCompat && c == '=';
    }
    const std::size_t n = text.size();
    if (n < 2 || n > 5 || !(kReservedLengths[static_cast<unsigned char>(text[0])] >> n & 1u)) return false;
    // The bytes packed into one number and compared with the words packed
    // alike: no call to memcmp for each candidate.
    const std::uint64_t word = packed(text);
    auto among = [&](const auto& words) {
        for (std::uint64_t reserved : words)
            if (reserved == word) return true;
        return false;
    };
    switch (n) {
        case 2: return among(kPackedWords2);
        case 3: return among(kPackedWords3);
        case 4: return among(kPackedWords4);
        default: return among(kPackedWords5);
    }
}

// "0x_", "-0b__": PyYAML's integer pattern takes "_" as a digit, then fails
// to convert the empty digit string, so its loader refuses such a plain text.
bool is_pyyaml_empty_based_int(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'b')) return false;
    return text.find_first_not_of('_', 2) == std::string_view::npos;
}

bool is_number(ResolvedKind kind) {
    return kind == ResolvedKind::Int || kind == ResolvedKind::BigInt || kind == ResolvedKind::Float;
}

// The scan for indicators inside the text and for unprintable characters.
// Ordinary bytes go by many at a time; the others are looked at one by one.
bool has_inner_hazard(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // Most texts are short and hold nothing to look at: one test.
    if (n <= 16 && byte_scan::short_is_ordinary<byte_scan::PlainSpecial>(s, n)) return false;
    auto needs_look = [](unsigned char c) { return kByteClass[c] != kOrdinary; };
    // Long runs go to the vector scan; short ones stay inline here.
    auto next = [&](std::size_t from) {
        return n - from >= 32 ? text_scan::find_plain_special(s, from, n)
                              : byte_scan::skip_ordinary<byte_scan::PlainSpecial>(s, from, n, needs_look);
    };
    for (std::size_t i = next(0); i < n; i = next(i + 1)) {
        switch (kByteClass[s[i]]) {
            case kOrdinary: break;
            case kControl: return true;
            case kHash:
                if (i > 0 && s[i - 1] == ' ') return true;
                break;
            case kColon:
                if (i + 1 == n || s[i + 1] == ' ') return true;
                break;
            case kLeadC2:
                if (i + 1 < n && utf8::is_c1_control(s[i + 1])) return true;
                break;
            case kLeadEF:
                if (utf8::is_noncharacter_at(s, i, n)) return true;
                break;
        }
    }
    return false;
}

// Cursor helpers for the timestamp shape.
struct Cursor {
    std::string_view s;
    std::size_t i = 0;
    bool at_end() const { return i >= s.size(); }
    bool peek_digit() const { return i < s.size() && is_digit(s[i]); }
    bool eat(char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    }
    // Between `min` and `max` digits.
    bool digits(std::size_t min, std::size_t max) {
        std::size_t count = 0;
        while (count < max && peek_digit()) {
            ++i;
            ++count;
        }
        return count >= min;
    }
    std::size_t blanks() {
        std::size_t start = i;
        while (i < s.size() && is_blank(s[i])) ++i;
        return i - start;
    }
};

}  // namespace

bool has_unicode_line_breaks(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        auto next = static_cast<unsigned char>(text[i + 1]);
        if (c == 0xC2 && next == 0x85) return true;
        if (c == 0xE2 && next == 0x80 && i + 2 < text.size()) {
            auto last = static_cast<unsigned char>(text[i + 2]);
            if (last == 0xA8 || last == 0xA9) return true;
        }
    }
    return false;
}

bool looks_like_yaml11_number(std::string_view text, ResolverMode mode) {
    bool strict = mode == ResolverMode::PyYamlCompat;
    return is_number(resolve_scalar_yaml11(text, ScalarStyle::Plain, std::nullopt, strict).kind);
}

bool looks_like_yaml11_timestamp(std::string_view text) {
    Cursor c{text};
    if (!c.digits(4, 4) || !c.eat('-')) return false;
    if (text.size() == 10 && c.digits(2, 2) && c.eat('-') && c.digits(2, 2) && c.at_end()) return true;
    c.i = 5;
    if (!c.digits(1, 2) || !c.eat('-') || !c.digits(1, 2)) return false;
    if (!c.eat('T') && !c.eat('t') && c.blanks() == 0) return false;
    if (!c.digits(1, 2) || !c.eat(':') || !c.digits(2, 2) || !c.eat(':') || !c.digits(2, 2)) return false;
    if (c.eat('.')) c.digits(0, text.size());
    c.blanks();
    if (c.at_end()) return true;
    if (c.eat('Z') || c.eat('z')) {
        // nothing more to read
    } else if (c.eat('+') || c.eat('-')) {
        if (!c.digits(1, 2)) return false;
        if (c.eat(':') && !c.digits(2, 2)) return false;
    } else {
        return false;
    }
    c.blanks();
    return c.at_end();
}

bool plain_scalar_needs_quotes(ResolverMode mode, std::string_view text) {
    if (text.empty()) return true;
    // Tested by their first byte before the rest: the general starts_with
    // would call memcmp for every text.
    if (text[0] == '\xEF' && text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) return true;
    if (is_reserved_word(mode, text)) return true;
    if (text[0] == '.' && text.size() > 3 && std::memcmp(text.data(), "...", 3) == 0 && is_blank(text[3])) return true;
    if (kBadFirst[static_cast<unsigned char>(text[0])]) return true;
    if (is_blank(text.back())) return true;
    if (has_inner_hazard(text)) return true;
    if (mode == ResolverMode::PyYamlCompat && has_unicode_line_breaks(text)) return true;

    char first = text[0];
    bool numeric_start =
        is_digit(first) || first == '+' || first == '.' || (first == '_' && mode != ResolverMode::Yaml12Core);
    if (!numeric_start) return false;
    for (char c : text)
        if (!kNumberByte[static_cast<unsigned char>(c)]) return false;
    if (is_number(resolve_scalar_yaml12(text, ScalarStyle::Plain, std::nullopt).kind)) return true;
    if (mode != ResolverMode::Yaml12Core) {
        return looks_like_yaml11_number(text, mode) || looks_like_yaml11_timestamp(text) ||
               (mode == ResolverMode::PyYamlCompat && is_pyyaml_empty_based_int(text));
    }
    // A YAML 1.1 reader of our output would see a number here; base-60
    // look-alikes stay plain, as 1.2 readers take them as strings.
    if (text.find(':') != std::string_view::npos) return false;
    return is_number(resolve_scalar_yaml11(text, ScalarStyle::Plain, std::nullopt, false).kind);
}

}  // namespace ostrel
