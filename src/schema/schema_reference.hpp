// The schema a YAML file names for itself, in a leading comment of the form
// YAML language servers read:
//
//     # yaml-language-server: $schema=../schemas/app.json
//
// Only the comment and blank lines before the first other line are read;
// the text is not parsed as YAML. The keywords are case-sensitive and a
// byte-order mark before the "#" hides the comment (it is not white space).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The reference text of the first such comment, or none.
std::optional<std::string> find_schema_reference(std::string_view text);

}  // namespace ostrel
