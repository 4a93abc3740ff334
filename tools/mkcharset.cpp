// mkcharset: builds the 4096-byte CHARSET.C64 from the glyph source.
//
//   mkcharset <glyph-dir> <out-file>
//
// Reads every *.txt in <glyph-dir> (format in glyph_source.h), checks it, and
// writes set 0 then set 1, 256 glyphs of 8 bytes each, codes 128-255 the
// bitwise inverses of 0-127. On any problem it prints each one as
// "file:line: error: ..." and writes nothing, so the build stops there.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "glyph_source.h"

namespace {

bool writeFont(const std::filesystem::path& out,
               const std::array<uint8_t, kestrel::tools::kFontBytes>& font) {
    // Written beside the target and renamed, so a failed run never leaves a
    // half-written font behind.
    const std::filesystem::path temporary = out.string() + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(font.data()),
                   static_cast<std::streamsize>(font.size()));
        if (!file.flush()) {
            std::cerr << out.string() << ": error: cannot write the font\n";
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temporary, out, ec);
    if (ec) {
        std::cerr << out.string() << ": error: cannot replace the font: " << ec.message() << "\n";
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mkcharset <glyph-dir> <out-file>\n";
        return 2;
    }
    const auto source = kestrel::tools::readGlyphSource(argv[1]);
    if (!source.errors.empty()) {
        for (const auto& error : source.errors) std::cerr << error << "\n";
        std::cerr << "mkcharset: " << source.errors.size() << " error(s); " << argv[2]
                  << " not written\n";
        return 1;
    }
    return writeFont(argv[2], kestrel::tools::buildFont(source)) ? 0 : 1;
}
