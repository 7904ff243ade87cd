// The text of an operating-system error as the library reports it: the
// system's description, then " (os error N)".
#pragma once

#include <string>

namespace ostrel {

// "No such file or directory (os error 2)".
std::string os_error_text(int errnum);

}  // namespace ostrel
