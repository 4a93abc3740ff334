#pragma once
// Text from the clipboard as the keys that type it on the Commodore 64
// keyboard: each character becomes the PC key whose PETSCII code shows that
// character, so the paste goes through the same key translation as typing.
//
// Kept: letters, digits, the space and the punctuation PETSCII has; a line
// end (CR, LF or CR LF) is one Return. The Commodore characters that sit on
// other PC keys are typed with those keys: the pound sign with backslash,
// the up arrow with ^, the left arrow with _ and pi with ~. Everything else
// (the ASCII characters PETSCII shows differently, tabs, other control
// characters, letters beyond ASCII, emoji) is left out and counted.

#include <string>
#include <string_view>

namespace kestrel {

struct PasteKeys {
    std::string keys;  // one character per key; '\r' is Return
    int leftOut = 0;   // characters PETSCII lacks
};

PasteKeys pasteKeys(std::string_view utf8);

}  // namespace kestrel
