// The debugging rendering of value trees, without recursion: a work list of
// pending nodes and literal pieces.
#include "value/debug_render.hpp"

#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

#include "value/float_text.hpp"

namespace ostrel {
namespace {

void append_quoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        unsigned code = 0;
        switch (c) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\0': out += "\\0"; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            code = c;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            code = static_cast<unsigned char>(text[++i]);  // C1 control character
        } else {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out += "\\u{";
        if (code >= 0x10) out.push_back(kHex[code >> 4]);
        out.push_back(kHex[code & 0xF]);
        out.push_back('}');
    }
    out.push_back('"');
}

void append_number(std::string& out, std::int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Writes a date or a datetime with its fields in order. A missing offset shows as None and a
// present one as Some(minutes).
void append_debug_timestamp(std::string& out, const YamlTimestamp& ts) {
    if (const auto* d = std::get_if<YamlDate>(&ts)) {
        out += "Date { year: ";
        append_number(out, d->year);
        out += ", month: ";
        append_number(out, d->month);
        out += ", day: ";
        append_number(out, d->day);
        out += " }";
        return;
    }
    const auto& t = std::get<YamlDateTime>(ts);
    out += "DateTime { year: ";
    append_number(out, t.year);
    out += ", month: ";
    append_number(out, t.month);
    out += ", day: ";
    append_number(out, t.day);
    out += ", hour: ";
    append_number(out, t.hour);
    out += ", minute: ";
    append_number(out, t.minute);
    out += ", second: ";
    append_number(out, t.second);
    out += ", microsecond: ";
    append_number(out, t.microsecond);
    out += ", offset_minutes: ";
    if (t.offset_minutes) {
        out += "Some(";
        append_number(out, *t.offset_minutes);
        out += ")";
    } else {
        out += "None";
    }
    out += " }";
}

// A pending piece of the rendering: a node, or literal text when `value` is null.
struct RenderTask {
    const YamlValue* value;
    std::string_view literal;
};

}  // namespace

// Non-finite values and zeros are handled before shortest_float_digits, which takes only finite
// values; -0.0 keeps its sign.
void append_debug_float(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value > 0 ? "inf" : "-inf";
        return;
    }
    if (value == 0.0) {
        out += std::signbit(value) ? "-0.0" : "0.0";
        return;
    }
    const FloatDigits d = shortest_float_digits(value);
    double magnitude = std::fabs(value);
    // Exponent form: 1.5e-7 has digits "15" and exponent -7 and writes 1.5e-7, while 1e16 has one
    // digit and writes 1e16 with no fraction.
    if (magnitude >= 1e16 || magnitude < 1e-4) {
        if (d.negative) out.push_back('-');
        out.push_back(d.digits[0]);
        if (d.count > 1) {
            out.push_back('.');
            out.append(d.digits + 1, d.count - 1u);
        }
        out.push_back('e');
        append_number(out, d.exponent);
        return;
    }
    // 2.5 has digits "25" and exponent 0, so count 2 > 1 and no ".0" is added. 100.0 has count 1
    // <= 3, so it becomes "100.0".
    append_positional_digits(out, d);
    if (d.count <= d.exponent + 1) out += ".0";  // integral
}

// Renders without recursion, so deep trees cannot exhaust the stack: tasks are popped from the
// back of a work stack, and each is either a node or a literal piece. A collection writes its
// opening text at once and pushes its closing text and its children so that they pop in writing
// order.
std::string debug_render(const YamlValue& root) {
    std::string out;
    std::vector<RenderTask> work;
    work.push_back({&root, {}});
    while (!work.empty()) {
        RenderTask task = work.back();
        work.pop_back();
        if (!task.value) {
            out += task.literal;
            continue;
        }
        const YamlValue& v = *task.value;
        switch (v.kind()) {
            case ValueKind::Null: out += "Null"; break;
            case ValueKind::Bool: out += v.as_bool() ? "Bool(true)" : "Bool(false)"; break;
            case ValueKind::Int:
                out += "Int(";
                append_number(out, v.as_int());
                out += ")";
                break;
            case ValueKind::BigInt:
                out += "BigInt(";
                append_quoted(out, v.as_big_int().view());
                out += ")";
                break;
            case ValueKind::Float:
                out += "Float(";
                append_debug_float(out, v.as_float());
                out += ")";
                break;
            case ValueKind::String:
                out += "String(";
                append_quoted(out, v.as_string().view());
                out += ")";
                break;
            case ValueKind::Timestamp:
                out += "Timestamp(";
                append_debug_timestamp(out, v.as_timestamp());
                out += ")";
                break;
            case ValueKind::Sequence: {
                // Pushed in reverse: the last piece to write goes first.
                out += "Sequence([";
                work.push_back({nullptr, "])"});
                const auto& items = v.items();
                // Counting down with i-- > 0 visits size-1 through 0 and stops without wrapping,
                // so an empty sequence renders as Sequence([]).
                for (std::size_t i = items.size(); i-- > 0;) {
                    work.push_back({&items[i], {}});
                    // A separator is pushed above every item except the first, so [1, 2] pops as
                    // Int(1), ", ", Int(2), "])".
                    if (i > 0) work.push_back({nullptr, ", "});
                }
                break;
            }
            case ValueKind::Mapping: {
                out += "Mapping([";
                work.push_back({nullptr, "])"});
                const auto& pairs = v.pairs();
                for (std::size_t i = pairs.size(); i-- > 0;) {
                    work.push_back({nullptr, ")"});
                    work.push_back({&pairs[i].value, {}});
                    work.push_back({nullptr, ", "});
                    work.push_back({&pairs[i].key, {}});
                    // Each pair is pushed in reverse as "(", key, ", ", value, ")". Pairs after
                    // the first open with ", (", which gives Mapping([(k1, v1), (k2, v2)]).
                    work.push_back({nullptr, i > 0 ? ", (" : "("});
                }
                break;
            }
            case ValueKind::Tagged: {
                const TaggedValue& t = v.tagged();
                out += "Tagged(";
                append_quoted(out, t.tag.view());
                out += ", ";
                work.push_back({nullptr, ")"});
                // A tagged node without a value renders as Tagged("tag", ).
                if (t.value) work.push_back({t.value.get(), {}});
                break;
            }
        }
    }
    return out;
}

}  // namespace ostrel
