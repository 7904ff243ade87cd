#include "value/key_identity.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "common/stack_guard.hpp"
#include "resolver/bigint.hpp"
#include "value/debug_render.hpp"
#include "value/float_text.hpp"
#include "value/scalar_text.hpp"

namespace ostrel {

namespace {

// "len:text": a length prefix makes any bytes safe to follow.
void append_counted(std::string& out, std::string_view text) {
    append_integer(out, static_cast<std::int64_t>(text.size()));
    out += ':';
    out += text;
}

void append_string_identity(std::string& out, std::string_view text) {
    out += "5:";
    append_counted(out, text);
}

// A finite float's digits without an exponent, or "NaN", "inf", "-inf".
void append_float_identity(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "NaN";
    } else if (std::isinf(v)) {
        out += v > 0 ? "inf" : "-inf";
    } else {
        append_positional_digits(out, shortest_float_digits(v));
    }
}

// Days from 0001-01-01 to the date (proleptic Gregorian), as Python's
// date.toordinal() minus one.
std::int64_t days_before(std::int32_t year, unsigned month, unsigned day) {
    static constexpr int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const std::int64_t y = year - 1;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return y * 365 + y / 4 - y / 100 + y / 400 + kDaysBeforeMonth[month - 1] + (leap && month > 2 ? 1 : 0) + day - 1;
}

// Keys that become datetime objects compare as Python compares them: a date
// by its fields, never equal to a datetime; a naive datetime by its fields;
// an aware one by the instant it names (21:59Z and 16:59-05:00 are one key),
// never equal to a naive one.
void append_python_timestamp(std::string& out, const YamlTimestamp& timestamp) {
    if (const auto* date = std::get_if<YamlDate>(&timestamp)) {
        out += "d:";
        append_integer(out, days_before(date->year, date->month, date->day));
        out += ';';
        return;
    }
    const YamlDateTime& time = std::get<YamlDateTime>(timestamp);
    std::int64_t seconds =
        days_before(time.year, time.month, time.day) * 86400 + time.hour * 3600 + time.minute * 60 + time.second;
    if (time.offset_minutes) {
        out += "at:";
        seconds -= static_cast<std::int64_t>(*time.offset_minutes) * 60;
    } else {
        out += "dt:";
    }
    append_integer(out, seconds);
    out += '.';
    append_integer(out, time.microsecond);
    out += ';';
}

// One walk over a key: what it appends to, the load's tag conversions,
// whether NaNs are told apart by their numbers (merging) or all read as one
// (duplicate reports), and whether the key turned out to equal nothing.
struct IdentityWalk {
    std::string& out;
    const TagConversions& tags;
    bool numbered_nans = false;
    bool equals_nothing = false;
};

void append_identity(IdentityWalk& walk, const YamlValue& key);

constexpr std::uint64_t kQuietNanBits = 0x7FF8000000000000;

// Booleans, integers, big integers and integral floats share one decimal
// text ("n:1;"), also beyond 64 bits (a dict merges 1e20 with 10**20); other
// floats keep their digits.
void append_scalar_identity(IdentityWalk& walk, const YamlValue& key) {
    std::string& out = walk.out;
    switch (key.kind()) {
        case ValueKind::Null: out += '0'; return;
        case ValueKind::String: append_string_identity(out, key.as_string().view()); return;
        case ValueKind::Timestamp: append_python_timestamp(out, key.as_timestamp()); return;
        case ValueKind::Bool: out += key.as_bool() ? "n:1;" : "n:0;"; return;
        case ValueKind::Int:
            out += "n:";
            append_integer(out, key.as_int());
            out += ';';
            return;
        case ValueKind::BigInt:
            out += "n:";
            out += canonical_bigint_decimal(key.as_big_int().view());
            out += ';';
            return;
        case ValueKind::Float: {
            const double v = key.as_float();
            if (std::isfinite(v) && v == std::trunc(v)) {
                out += "n:";
                if (v == 0) {
                    out += '0';
                } else if (auto exact = integral_float_decimal(v)) {
                    out += *exact;
                }
            } else if (std::isnan(v) && walk.numbered_nans) {
                out += "f:NaN#";
                const std::uint64_t number = nan_number(v);
                if (number == 0) walk.equals_nothing = true;
                append_integer(out, static_cast<std::int64_t>(number));
            } else {
                out += "f:";
                append_float_identity(out, v);
            }
            out += ';';
            return;
        }
        default: return;
    }
}

void append_identity_level(IdentityWalk& walk, const YamlValue& key) {
    std::string& out = walk.out;
    switch (key.kind()) {
        case ValueKind::Sequence:
            out += "7:";
            append_integer(out, static_cast<std::int64_t>(key.items().size()));
            out += ':';
            for (const YamlValue& item : key.items()) append_identity(walk, item);
            return;
        case ValueKind::Mapping:
            // A mapping key becomes a tuple of (key, value) pairs in Python,
            // equal to the same pairs written as a sequence of sequences.
            out += "7:";
            append_integer(out, static_cast<std::int64_t>(key.pairs().size()));
            out += ':';
            for (const MappingPair& pair : key.pairs()) {
                out += "7:2:";
                append_identity(walk, pair.key);
                append_identity(walk, pair.value);
            }
            return;
        case ValueKind::Tagged: {
            const TagEffect effect = walk.tags.effect_of(key.tagged().tag.view());
            if (effect != TagEffect::Dropped) {
                if (effect == TagEffect::Unique) walk.equals_nothing = true;
                out += "6:";
                append_counted(out, key.tagged().tag.view());
            }
            append_identity(walk, *key.tagged().value);
            return;
        }
        default: append_scalar_identity(walk, key); return;
    }
}

// The sort classes across kinds.
int key_class(ValueKind kind) {
    switch (kind) {
        case ValueKind::Null: return 0;
        case ValueKind::Bool: return 1;
        case ValueKind::Int:
        case ValueKind::BigInt:
        case ValueKind::Float: return 2;
        case ValueKind::String:
        case ValueKind::Timestamp: return 3;
        default: return 4;
    }
}

// A big integer's text as a double: "_" removed, a leading "+" accepted;
// NaN when the rest is not a number.
double big_int_as_double(std::string_view text) {
    std::string digits;
    digits.reserve(text.size());
    for (char c : text) {
        if (c != '_') digits.push_back(c);
    }
    const char* begin = digits.data();
    const char* end = begin + digits.size();
    if (begin != end && *begin == '+') ++begin;
    double value = 0;
    auto res = std::from_chars(begin, end, value);
    if (begin == end || res.ec != std::errc() || res.ptr != end) return std::numeric_limits<double>::quiet_NaN();
    return value;
}

double number_as_double(const YamlValue& v) {
    switch (v.kind()) {
        case ValueKind::Int: return static_cast<double>(v.as_int());
        case ValueKind::BigInt: return big_int_as_double(v.as_big_int().view());
        default: return v.as_float();
    }
}

// IEEE total order as a signed integer order: -NaN < -inf < ... < -0 < +0 <
// ... < +inf < +NaN.
std::int64_t total_order_key(double d) {
    auto bits = std::bit_cast<std::int64_t>(d);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

void append_identity(IdentityWalk& walk, const YamlValue& key) {
    if (key.is(ValueKind::Sequence) || key.is(ValueKind::Mapping) || key.is(ValueKind::Tagged)) {
        with_stack_guard([&] { append_identity_level(walk, key); });
    } else {
        append_identity_level(walk, key);
    }
}

}  // namespace

double numbered_nan(std::uint64_t number, double like) noexcept {
    std::uint64_t bits = kQuietNanBits | (number & kMaxNanNumber);
    if (std::signbit(like)) bits |= std::uint64_t{1} << 63;
    return std::bit_cast<double>(bits);
}

std::uint64_t nan_number(double value) noexcept {
    if (!std::isnan(value)) return 0;
    return std::bit_cast<std::uint64_t>(value) & kMaxNanNumber;
}

std::string key_fingerprint(const YamlValue& key, const TagConversions& tags) {
    std::string out;
    IdentityWalk walk{out, tags};
    append_identity(walk, key);
    return out;
}

std::optional<std::string> merge_key_identity(const YamlValue& key, const TagConversions& tags) {
    std::optional<std::string> out(std::in_place);  // built in place: no copy on return
    IdentityWalk walk{*out, tags, true};
    append_identity(walk, key);
    if (walk.equals_nothing) out.reset();
    return out;
}

bool identity_waits_for_conversion(const YamlValue& key, const TagConversions& tags) {
    if (!tags.converts_any()) return false;
    if (!key.is(ValueKind::Sequence) && !key.is(ValueKind::Mapping) && !key.is(ValueKind::Tagged)) return false;
    // Keys are mostly scalars; a collection key is walked with a list of its
    // own, since alias copies nest deeper than any stack allows.
    std::vector<const YamlValue*> pending{&key};
    while (!pending.empty()) {
        const YamlValue& value = *pending.back();
        pending.pop_back();
        switch (value.kind()) {
            case ValueKind::Sequence:
                for (const YamlValue& item : value.items()) pending.push_back(&item);
                break;
            case ValueKind::Mapping:
                for (const MappingPair& pair : value.pairs()) {
                    pending.push_back(&pair.key);
                    pending.push_back(&pair.value);
                }
                break;
            case ValueKind::Tagged:
                if (tags.effect_of(value.tagged().tag.view()) == TagEffect::Converted) return true;
                pending.push_back(value.tagged().value.get());
                break;
            default: break;
        }
    }
    return false;
}

std::string string_key_fingerprint(std::string_view text) {
    std::string out;
    append_string_identity(out, text);
    return out;
}

bool mapping_key_less(const YamlValue& a, const YamlValue& b) {
    int ca = key_class(a.kind());
    int cb = key_class(b.kind());
    if (ca != cb) return ca < cb;
    switch (ca) {
        case 1: return !a.as_bool() && b.as_bool();
        case 2:
            if (a.is(ValueKind::Int) && b.is(ValueKind::Int)) return a.as_int() < b.as_int();
            return total_order_key(number_as_double(a)) < total_order_key(number_as_double(b));
        case 3:
            if (a.is(ValueKind::String) && b.is(ValueKind::String)) return a.as_string().view() < b.as_string().view();
            return false;
        default: return false;
    }
}

const YamlValue* scalar_key(const YamlValue* key) {
    while (key->is(ValueKind::Tagged)) key = key->tagged().value.get();
    if (key->is(ValueKind::Sequence) || key->is(ValueKind::Mapping)) return nullptr;
    return key;
}

void append_scalar_key_text(std::string& out, const YamlValue& key) {
    switch (key.kind()) {
        case ValueKind::Null: out.append("null"); break;
        case ValueKind::Bool: out.append(key.as_bool() ? "true" : "false"); break;
        case ValueKind::Int: append_integer(out, key.as_int()); break;
        case ValueKind::BigInt: out.append(key.as_big_int().view()); break;
        case ValueKind::String: out.append(key.as_string().view()); break;
        case ValueKind::Float:
            if (std::isfinite(key.as_float())) {
                append_float(out, key.as_float());
            } else {
                out.append("null");
            }
            break;
        case ValueKind::Timestamp: append_timestamp(out, key.as_timestamp()); break;
        default: break;
    }
}

std::string key_display_text(const YamlValue& key) {
    return key.is(ValueKind::String) ? std::string(key.as_string().view()) : debug_render(key);
}

}  // namespace ostrel
