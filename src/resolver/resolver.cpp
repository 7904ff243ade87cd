// The resolver dispatch, the YAML 1.2 core rules, the YAML 1.1 rules and
// the explicit-tag table shared by both.
//
// The plain-scalar path is the hot one (every plain scalar of every decoded
// document): the common answers (empty, "~", the null and boolean words,
// "<<") are decided by length and a fixed comparison, and the first-byte test
// sends ordinary words to String before any number grammar runs.
#include "resolver/resolver.hpp"

#include "resolver/bigint.hpp"
#include "resolver/numbers.hpp"

namespace ostrel {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Includes the empty text, so an empty scalar tagged null resolves as null.
bool is_null_word(std::string_view t) noexcept {
    return t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL";
}

// true/false in their three 1.2 core spellings.
std::optional<bool> parse_core_bool(std::string_view t) noexcept {
    if (t == "true" || t == "True" || t == "TRUE") return true;
    if (t == "false" || t == "False" || t == "FALSE") return false;
    return std::nullopt;
}

bool contains_any(std::string_view t, std::string_view chars) noexcept {
    return t.find_first_of(chars) != std::string_view::npos;
}

// "str" and unknown names both map to Other, so they share the string path.
enum class CoreTag : std::uint8_t { Other, Null, Bool, Int, Float, Merge };

CoreTag classify_tag(std::string_view tag) noexcept {
    // Names are compared exactly: "!!Int" is Other and resolves as a string.
    auto name = core_tag_name(tag);
    if (!name) return CoreTag::Other;
    if (*name == "int") return CoreTag::Int;
    if (*name == "str") return CoreTag::Other;
    if (*name == "float") return CoreTag::Float;
    if (*name == "bool") return CoreTag::Bool;
    if (*name == "null") return CoreTag::Null;
    if (*name == "merge") return CoreTag::Merge;
    return CoreTag::Other;
}

// The tag fixes which grammar is used. Text that does not fit that grammar becomes a string, with
// no error. Strict YAML 1.1 booleans drop y/n.
ResolvedScalar resolve_tagged(std::string_view text, std::string_view tag, bool yaml11, bool strict) noexcept {
    switch (classify_tag(tag)) {
        case CoreTag::Null: return is_null_word(text) ? ResolvedScalar::null() : ResolvedScalar::string();
        case CoreTag::Bool: {
            auto b = yaml11 ? parse_yaml11_bool(text, strict) : parse_core_bool(text);
            return b ? ResolvedScalar::of_bool(*b) : ResolvedScalar::string();
        }
        case CoreTag::Int:
            if (yaml11) {
                if (auto i = parse_yaml11_int(text)) return ResolvedScalar::of_int(*i);
                return is_yaml11_bigint(text) ? ResolvedScalar::big_int() : ResolvedScalar::string();
            }
            if (auto i = parse_yaml12_int(text)) return ResolvedScalar::of_int(*i);
            return is_yaml12_bigint(text) ? ResolvedScalar::big_int() : ResolvedScalar::string();
        case CoreTag::Float: {
            // Special floats are accepted under both modes. Only YAML 1.1 removes underscores, and
            // only there does a colon select base 60.
            if (auto f = parse_special_float(text)) return ResolvedScalar::of_float(*f);
            std::optional<double> f;
            if (yaml11) {
                Text cleaned = remove_underscores(text);
                std::string_view t = cleaned.view();
                f = t.find(':') != std::string_view::npos ? parse_sexagesimal_float(t) : parse_decimal_float(t);
            } else {
                f = parse_decimal_float(text);
            }
            return f ? ResolvedScalar::of_float(*f) : ResolvedScalar::string();
        }
        // Merge exists only in YAML 1.1; under 1.2 the merge tag yields a string.
        case CoreTag::Merge: return yaml11 ? ResolvedScalar::merge() : ResolvedScalar::string();
        case CoreTag::Other: break;
    }
    return ResolvedScalar::string();
}

}  // namespace

std::optional<std::string_view> core_tag_name(std::string_view tag) noexcept {
    // Both forms need a name after the prefix: "!!int" gives "int", and a bare "!!" gives none.
    if (tag.size() > 2 && tag[0] == '!' && tag[1] == '!') return tag.substr(2);
    if (tag.size() > kCoreTagPrefix.size() && tag.starts_with(kCoreTagPrefix)) return tag.substr(kCoreTagPrefix.size());
    return std::nullopt;
}

ResolvedScalar resolve_scalar_yaml12(std::string_view text, ScalarStyle style,
                                     std::optional<std::string_view> tag) noexcept {
    // A tag takes precedence over style. Without a tag, quoted and block scalars are always
    // strings.
    if (tag) return resolve_tagged(text, *tag, false, false);
    if (style != ScalarStyle::Plain) return ResolvedScalar::string();
    switch (text.size()) {
        case 0: return ResolvedScalar::null();
        case 1:
            if (text[0] == '~') return ResolvedScalar::null();
            break;
        case 2:
            if (text == "<<") return ResolvedScalar::merge();
            break;
        case 4:
            if (text == "null" || text == "Null" || text == "NULL") return ResolvedScalar::null();
            // A four-letter text that is not a null word goes on to test "true"; five-letter texts
            // test "false".
            [[fallthrough]];
        case 5:
            if (auto b = parse_core_bool(text)) return ResolvedScalar::of_bool(*b);
            break;
        default: break;
    }
    // The empty text returned at case 0, so text[0] is in range.
    char first = text[0];
    // Text starting with a letter becomes a string, so plain "inf" is a string while ".inf" passes
    // on to the float grammar.
    if (!is_digit(first) && first != '+' && first != '-' && first != '.') return ResolvedScalar::string();
    if (auto i = parse_yaml12_int(text)) return ResolvedScalar::of_int(*i);
    if (is_yaml12_bigint(text)) return ResolvedScalar::big_int();
    if (auto f = parse_special_float(text)) return ResolvedScalar::of_float(*f);
    // Without ".", "e" or "E" no decimal float can match. "+inf" therefore becomes a string here.
    if (!contains_any(text, ".eE")) return ResolvedScalar::string();
    if (auto f = parse_decimal_float(text)) return ResolvedScalar::of_float(*f);
    return ResolvedScalar::string();
}

ResolvedScalar resolve_scalar_yaml11(std::string_view text, ScalarStyle style, std::optional<std::string_view> tag,
                                     bool strict) noexcept {
    if (tag) return resolve_tagged(text, *tag, true, strict);
    if (style != ScalarStyle::Plain) return ResolvedScalar::string();
    switch (text.size()) {
        case 0: return ResolvedScalar::null();
        case 1:
            if (text[0] == '~') return ResolvedScalar::null();
            break;
        case 2:
            if (text == "<<") return ResolvedScalar::merge();
            break;
        case 4:
            if (text == "null" || text == "Null" || text == "NULL") return ResolvedScalar::null();
            // No fallthrough here: every boolean of five or fewer characters is handled by
            // parse_yaml11_bool below.
            break;
        default: break;
    }
    if (text.size() <= 5) {
        if (auto b = parse_yaml11_bool(text, strict)) return ResolvedScalar::of_bool(*b);
    }
    char first = text[0];
    // "_" may come first, because underscores are separators: "_1" resolves to the integer 1
    // unless strict.
    if (!is_digit(first) && first != '+' && first != '-' && first != '.' && first != '_')
        return ResolvedScalar::string();
    if (strict) {
        std::size_t after_sign = (first == '+' || first == '-') ? 1 : 0;
        // In strict mode an underscore right after the optional sign makes the text a string.
        if (after_sign < text.size() && text[after_sign] == '_') return ResolvedScalar::string();
    }
    if (auto i = parse_yaml11_int(text)) return ResolvedScalar::of_int(*i);
    if (is_yaml11_bigint(text)) return ResolvedScalar::big_int();
    if (auto f = parse_special_float(text)) return ResolvedScalar::of_float(*f);
    Text cleaned = remove_underscores(text);
    std::string_view t = cleaned.view();
    std::size_t dot = t.find('.');
    if (dot == std::string_view::npos && !contains_any(t, "eE")) return ResolvedScalar::string();
    // Base-60 floats need a dot. A colon text without one was already tried as a base-60 integer.
    if (dot != std::string_view::npos && t.find(':') != std::string_view::npos) {
        auto f = parse_sexagesimal_float(t);
        return f ? ResolvedScalar::of_float(*f) : ResolvedScalar::string();
    }
    if (strict) {
        // Strict mode needs a dot and an explicitly signed exponent: "1.0e+5" is a float, but
        // "1.0e5" and "1e+5" are strings.
        if (dot == std::string_view::npos) return ResolvedScalar::string();
        std::size_t e = t.find_first_of("eE");
        if (e != std::string_view::npos && (e + 1 >= t.size() || (t[e + 1] != '+' && t[e + 1] != '-')))
            return ResolvedScalar::string();
    }
    if (auto f = parse_decimal_float(t)) return ResolvedScalar::of_float(*f);
    return ResolvedScalar::string();
}

ResolvedScalar resolve_scalar(ResolverMode mode, std::string_view text, ScalarStyle style,
                              std::optional<std::string_view> tag) noexcept {
    switch (mode) {
        // PyYamlCompat runs the YAML 1.1 rules in strict mode.
        case ResolverMode::Yaml11: return resolve_scalar_yaml11(text, style, tag, false);
        case ResolverMode::PyYamlCompat: return resolve_scalar_yaml11(text, style, tag, true);
        case ResolverMode::Yaml12Core: break;
    }
    return resolve_scalar_yaml12(text, style, tag);
}

ScalarValue resolve_scalar_owned(ResolverMode mode, std::string_view text, ScalarStyle style,
                                 std::optional<std::string_view> tag) {
    ResolvedScalar r = resolve_scalar(mode, text, style, tag);
    ScalarValue v;
    // The numeric fields are copied whatever the kind; only the kind decides which field means
    // anything.
    v.boolean = r.boolean;
    v.integer = r.integer;
    v.floating = r.floating;
    switch (r.kind) {
        case ResolvedKind::Null: v.kind = ScalarKind::Null; break;
        case ResolvedKind::Bool: v.kind = ScalarKind::Bool; break;
        case ResolvedKind::Int: v.kind = ScalarKind::Int; break;
        case ResolvedKind::Float: v.kind = ScalarKind::Float; break;
        case ResolvedKind::BigInt: {
            v.kind = ScalarKind::BigInt;
            // Based literals become decimal text. Decimal ones are kept as written, sign and "_"
            // included.
            auto decimal = normalize_bigint_text(text);
            v.text = decimal ? std::move(*decimal) : Text::own(text);
            break;
        }
        case ResolvedKind::String:
            v.kind = ScalarKind::String;
            v.text = Text::own(text);
            break;
        case ResolvedKind::Merge:
            v.kind = ScalarKind::String;
            // A merge, even one forced by a tag on other text, is stored as the string "<<".
            v.text = Text::own("<<");
            break;
    }
    return v;
}

std::string_view resolved_type_name(ResolvedKind kind) noexcept {
    switch (kind) {
        case ResolvedKind::Null: return "null";
        case ResolvedKind::Bool: return "bool";
        case ResolvedKind::Int:
        // BigInt and Int share "int", so a comparison never reports a difference between them
        // alone.
        case ResolvedKind::BigInt: return "int";
        case ResolvedKind::Float: return "float";
        case ResolvedKind::String: return "str";
        case ResolvedKind::Merge: return "merge";
    }
    return "str";
}

std::optional<std::pair<std::string_view, std::string_view>> compare_yaml11_resolution(
    ResolverMode mode, std::string_view text, ScalarStyle style, std::optional<std::string_view> tag) noexcept {
    if (mode == ResolverMode::Yaml12Core) return std::nullopt;
    std::string_view under_mode = resolved_type_name(resolve_scalar(mode, text, style, tag).kind);
    // Only texts typed as non-strings under the mode are reported. "012" gives ("int", "str"),
    // while "0o17", a string under 1.1 but an int under 1.2, gives none.
    if (under_mode == "str") return std::nullopt;
    std::string_view under_12 = resolved_type_name(resolve_scalar_yaml12(text, style, tag).kind);
    if (under_mode == under_12) return std::nullopt;
    return std::pair{under_mode, under_12};
}

}  // namespace ostrel
