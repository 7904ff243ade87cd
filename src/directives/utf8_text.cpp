/*
 * Wraps the common utf8 helpers: a validity test, and a lossy copy rebuilt around each reported
 * fault.
 */
#include "directives/utf8_text.hpp"

#include "common/utf8.hpp"

namespace ostrel {

bool is_valid_utf8(std::string_view bytes) noexcept { return utf8::is_valid(bytes); }

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (std::optional<utf8::Fault> fault = utf8::first_fault(bytes)) {
        out.append(bytes.substr(0, fault->index));
        // EF BF BD is U+FFFD in UTF-8. The scan resumes after the fault's bytes.
        out += "\xEF\xBF\xBD";
        bytes.remove_prefix(fault->index + fault->length);
    }
    out.append(bytes);
    return out;
}

}  // namespace ostrel
