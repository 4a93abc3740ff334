#pragma once
// The adapter's screen as JSON (headless `dump`, tests, automation):
//   mode     the video mode (1 or 3)
//   charset  0 or 1: which half of CHARSET.C64 the adapter's font equals;
//            null when neither or when no file is given
//   border   [r,g,b] of the overscan colour (0-255)
//   palette  16 [r,g,b]: what attribute colours 0-15 show
//   cursor   [row, col] of the hardware cursor, from 1
//   cells    rows x columns [code, attribute] pairs, row after row
//   text     25 strings: each cell's character as Unicode (the screen code
//            in the loaded set, set 1 when unknown, reversed codes as their
//            twins; code page 437 in 80-column modes)

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/text_adapter.h"

namespace kestrel {

using CharsetFile = std::array<uint8_t, 4096>;

// Reads CHARSET.C64 where the program looks for it: only in `kestrelDir`
// when that is set, else the current directory and then `dataDirectories`.
// None when no candidate can be read.
std::optional<CharsetFile> findCharsetFile(const std::string& kestrelDir,
                                           const std::vector<std::string>& dataDirectories);

// Which half of the character-set file the adapter's font holds.
std::optional<int> loadedCharset(const TextAdapter& adapter, const CharsetFile* charsetFile);

// One row of the screen as UTF-8 text (row from 0), as in `text` above.
std::string screenRowText(const TextAdapter& adapter, int row, std::optional<int> charset);

std::string screenDumpJson(const TextAdapter& adapter, const CharsetFile* charsetFile);

}  // namespace kestrel
