#include "common/os_error.hpp"

#include <cstring>
#include <type_traits>

namespace ostrel {

std::string os_error_text(int errnum) {
    char buffer[256];
    // The GNU strerror_r returns the text (maybe not in `buffer`); the XSI one
    // fills `buffer` and returns 0.
    auto pick = [&](auto result) -> const char* {
        if constexpr (std::is_same_v<decltype(result), int>) {
            return result == 0 ? buffer : "Unknown error";
        } else {
            return result;
        }
    };
    const char* description = pick(::strerror_r(errnum, buffer, sizeof buffer));
    return std::string(description) + " (os error " + std::to_string(errnum) + ")";
}

}  // namespace ostrel
