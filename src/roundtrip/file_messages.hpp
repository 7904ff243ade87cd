// The messages of writing files back (saving documents, writing included
// files), side by side. Texts are behaviour: change them only on purpose.
#pragma once

#include <string_view>

namespace ostrel::file_messages {

// The target names no file: empty, ".", "/" or ending in "..".
inline constexpr std::string_view kNoFileName = "cannot write a path that ends in `..` or is empty";
// The system accepted none of the bytes offered.
inline constexpr std::string_view kWriteZero = "failed to write whole buffer";

}  // namespace ostrel::file_messages
