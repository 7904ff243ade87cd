// Renders event lists as short text so tests can compare whole streams.
//
// Compact form, one word per event separated by spaces:
//   +STR -STR +DOC -DOC        stream and document start/end
//   +MAP +MAP{} -MAP           block mapping start, flow mapping start, flow mapping end
//   +SEQ +SEQ[] -SEQ           the same for sequences
//   END                        end of a block collection
//   KEY ?KEY VAL - ,           implicit key, explicit key, value, block entry, flow entry
//   P[..] S[..] D[..] L[..] F[..]   scalars: plain, single, double, literal, folded
//   &a *a !tag %directive
// Scalar texts escape "\", "]", line feeds, tabs, CR and other control bytes.
// Errors render as "ERROR <message> @line:column:offset".
// The positioned form adds "@line:column:offset" to every event and "-end"
// to scalars.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "scanner/events.hpp"
#include "scanner/scanner.hpp"

namespace ostrel::testing {

inline std::string escape_text(std::string_view text) {
    std::string out;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case ']': out += "\\]"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02X", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

inline std::string render_event(const YamlEvent& e) {
    switch (e.kind) {
        case EventKind::StreamStart: return "+STR";
        case EventKind::StreamEnd: return "-STR";
        case EventKind::DocumentStart: return "+DOC";
        case EventKind::DocumentEnd: return "-DOC";
        case EventKind::MappingStart: return e.flow() ? "+MAP{}" : "+MAP";
        case EventKind::MappingEnd: return "-MAP";
        case EventKind::SequenceStart: return e.flow() ? "+SEQ[]" : "+SEQ";
        case EventKind::SequenceEnd: return "-SEQ";
        case EventKind::BlockEnd: return "END";
        case EventKind::Key: return e.explicit_key() ? "?KEY" : "KEY";
        case EventKind::Value: return "VAL";
        case EventKind::SequenceEntry: return "-";
        case EventKind::FlowEntry: return ",";
        case EventKind::Scalar: {
            static constexpr const char* kStyle = "PSDLF";
            return std::string(1, kStyle[static_cast<int>(e.style)]) + "[" + escape_text(e.text.view()) + "]";
        }
        case EventKind::Anchor: return "&" + std::string(e.text.view());
        case EventKind::Alias: return "*" + std::string(e.text.view());
        case EventKind::Tag: return std::string(e.text.view());
        case EventKind::Directive: return "%" + escape_text(e.text.view());
    }
    return "?";
}

inline std::string render_events(const std::vector<YamlEvent>& events) {
    std::string out;
    for (const YamlEvent& e : events) {
        if (!out.empty()) out += ' ';
        out += render_event(e);
    }
    return out;
}

inline std::string render_positioned(const std::vector<YamlEvent>& events) {
    std::string out;
    for (const YamlEvent& e : events) {
        if (!out.empty()) out += ' ';
        out += render_event(e);
        out += "@" + std::to_string(e.span.line) + ":" + std::to_string(e.span.column) + ":" +
               std::to_string(e.span.offset);
        if (e.kind == EventKind::Scalar) out += "-" + std::to_string(e.end);
    }
    return out;
}

inline std::string render_error(const ScanError& error) {
    return "ERROR " + error.message + " @" + std::to_string(error.span.line) + ":" + std::to_string(error.span.column) +
           ":" + std::to_string(error.span.offset);
}

// Scans `text` and renders the events, or the error as
// "ERROR <message> @line:column:offset".
inline std::string scan_rendered(std::string_view text, bool positioned = false) {
    Scanner scanner = new_scanner(text);
    auto events = scan_events(scanner);
    if (!events) return render_error(events.error());
    return positioned ? render_positioned(*events) : render_events(*events);
}

}  // namespace ostrel::testing
