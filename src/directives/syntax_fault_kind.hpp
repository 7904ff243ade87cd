// What went wrong in a text that failed to compose, told without the text.
//
// The composer's messages quote what they stumbled on: an alias name, a tag
// handle, an escape, the first character of a plain scalar. About a file
// whose content must not be shown (a secrets.yaml), a message may only name
// the kind of fault; its position says where. Every message the scanner and
// the grammar walk can give is known here by its template: one without
// particulars, or whose particulars are limits or fixed words, is its own
// kind; one that quotes the text is named by a kind without the quote. A
// message the table does not know is not shown at all.
#pragma once

#include <string_view>

namespace ostrel {

// The kind of the composer's failure `message`: a static text, or `message`
// itself when that quotes nothing of the text.
std::string_view syntax_fault_kind(std::string_view message) noexcept;

}  // namespace ostrel
