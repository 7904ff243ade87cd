// Between the comment texts that handles read and set and the form a node
// keeps (`Comments`, nodes/yaml_node.hpp): the characters the writer puts
// after the "#".
//
// A comment read from a text keeps what followed its "#" there, whatever it
// is ("#cloud-config", "#- item", "#\tx", "# note"); the one space that
// usually separates the "#" from the words is no part of what a handle
// reads ("cloud-config" and "note" alike). A comment set through a handle is
// written "# text", so it is kept with that space in front. Reading what was
// set gives back the text set; setting what was read writes "# " and it.
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// What a node keeps for a comment set to `text`: one space and the text,
// or nothing for an empty text (written as a bare "#").
std::string comment_as_stored(std::string_view text);

// The text a kept comment reads as: without the one space after the "#".
std::string_view comment_as_read(std::string_view stored) noexcept;

}  // namespace ostrel
