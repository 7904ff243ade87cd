// A look at the leading lines of a text for a "%YAML" directive, before any
// scanning: the declared version picks the resolver rules for the whole call.
//
// Only the directive-and-comment prologue is read: blank lines, "#" comment
// lines and "%" lines are passed over; the first other line ends the search.
// The first "%YAML" line decides. It is deliberately lenient ("%YAML 1." is
// 1.0 here); the decoder validates directives strictly afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace ostrel {

// (major, minor) of the first "%YAML" directive of the prologue, or none when
// there is none or it is malformed. Never fails.
std::optional<std::pair<std::uint32_t, std::uint32_t>> sniff_yaml_version(std::string_view text) noexcept;

}  // namespace ostrel
