// Reading the text definitions of menus and dialogs: shared pieces of their line formats.
#pragma once

#include <string>

namespace vq::platform {

// Reads a double-quoted text at s[i] (after blanks) into *out and moves i past the closing quote.
// Inside the quotes a backslash takes the next character literally, and \t stands for a tab (the
// separator of a menu item's key label). False, with i somewhere inside, when no complete quoted
// text is there.
bool ReadQuotedText(const std::string& s, size_t& i, std::string* out);

}  // namespace vq::platform
