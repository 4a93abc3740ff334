#pragma once
// Texts of the directory as the 40-column screen can show them.

#include "platform/types.h"

namespace kestrel {

// One cell a character: each UTF-8 character beyond ASCII and each control
// character becomes '?', and the braces, which start colour changes in a
// printed text, become parentheses.
Text plainText(const Text& text);
// Exactly `width` cells: cut, or padded with blanks.
Text fitted(const Text& text, int width);
// At most `width` cells, the end kept: a longer text shows as "..." and
// its last width - 3 characters.
Text tailFitted(const Text& text, int width);

}  // namespace kestrel
