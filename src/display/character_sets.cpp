#include "display/character_sets.h"

#include <algorithm>

#include "display/terminal_screen.h"
#include "platform/charset_search.h"
#include "serial/port_operations.h"

namespace kestrel {

namespace {

// The Commodore 64 colours by colour number: the EGA palette value (6-bit
// rgbRGB) and the VGA DAC red, green, blue (6 bits each).
struct C64Colour {
    uint8_t ega;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

constexpr C64Colour kColours[16] = {
    {0, 0, 0, 0},      // black
    {63, 63, 63, 63},  // white
    {4, 48, 0, 0},     // red
    {59, 0, 63, 63},   // cyan
    {61, 63, 0, 63},   // purple
    {2, 0, 44, 0},     // green
    {1, 0, 0, 48},     // blue
    {62, 63, 63, 0},   // yellow
    {38, 56, 26, 0},   // orange
    {20, 40, 20, 0},   // brown
    {60, 63, 26, 26},  // light red
    {56, 22, 22, 22},  // dark grey
    {7, 32, 32, 32},   // grey
    {58, 28, 63, 28},  // light green
    {11, 32, 32, 63},  // light blue
    {55, 46, 46, 46},  // light grey
};

// Adapter kinds as TerminalState::adapter holds them.
constexpr int16_t kAdapterAuto = 0;
constexpr int16_t kAdapterEga = 1;
constexpr int16_t kAdapterVga = 2;

// The DAC register the adapter detection writes and reads back, and the two
// test colours (CX = green << 8 | blue, DX = red << 8).
constexpr uint16_t kProbeRegister = 255;
constexpr uint16_t kProbe1Cx = 0x3D3E;
constexpr uint16_t kProbe1Dx = 0x3F00;
constexpr uint16_t kProbe2Cx = 0x1F2A;
constexpr uint16_t kProbe2Dx = 0x0D00;

constexpr uint8_t kFontBytesPerChar = 8;
constexpr uint8_t kFontBlock = 0;
constexpr uint16_t kFontChars = 256;

}  // namespace

CharacterSets::CharacterSets(TerminalState& state, VideoBios& video, Dos& dos, Console& console)
    : state_(state), video_(video), dos_(dos), console_(console) {}

void CharacterSets::loadCharacterSets(PortOperations& port, TerminalScreen& screen) {
    // The trap stays armed for the rest of the run: from here on every
    // failing file operation of the main flow only sets errorFlag.
    state_.errorFlag = kFalse;
    dos_.armErrorTrap(state_.errorFlag);

    const Text path = findCharacterSetFile();
    if (path.empty()) {
        port.close();
        screen.leaveTerminalScreen();
        showMissingFileText();
        dos_.exitProgram();
    }
    readFontData(path);
    state_.charset = Charset::Lower;
    for (int colour = 0; colour < 16; ++colour) egaPalette_[colour] = kColours[colour].ega;
    screen.enterTerminalScreen();
}

Text CharacterSets::findCharacterSetFile() {
    for (const Text& path :
         charsetCandidates(dos_.getEnv(kCharsetDirectoryVariable), dos_.dataDirectories())) {
        if (canOpen(path)) return path;
    }
    return Text();
}

bool CharacterSets::canOpen(const Text& path) {
    state_.errorFlag = kFalse;
    const FileHandle file = dos_.open(path, FileMode::ReadText);
    if (state_.errorFlag != 0) return false;
    dos_.close(file);
    return state_.errorFlag == 0;
}

void CharacterSets::readFontData(const Text& path) {
    state_.errorFlag = kFalse;
    const FileHandle file = dos_.open(path, FileMode::ReadBinary);
    if (state_.errorFlag != 0) return;
    // A shorter file is read as far as it goes; the rest of fontData stays
    // zero (blank glyphs).
    const Text bytes = dos_.read(file, 0, kFontBytes);
    const std::size_t count = std::min<std::size_t>(bytes.size(), fontData_.size());
    std::copy_n(reinterpret_cast<const uint8_t*>(bytes.data()), count, fontData_.begin());
    dos_.close(file);
}

void CharacterSets::showMissingFileText() {
    const Text name = kDisplayName;
    const Text shortName = kShortName;
    console_.print("");
    console_.print(name + " can't find CHARSET.C64, the COMMODORE 64");
    console_.print("character set graphics data file. ");
    console_.print("");
    console_.print("To fix the problem:");
    console_.print(" 1. Go into the same directory where " + name + "'s files are in.");
    console_.print(" 2. Set the '" + shortName + "' environment variable to indicate where " +
                   name + "'s");
    console_.print("    files are. Type the following line in DOS, or put it in AUTOEXEC.BAT:");
    console_.print("    SET " + shortName + "=C:\\" + shortName);
    console_.print("    Where 'C:\\" + shortName + "' is any directory the " + name +
                   "'s files are in.");
    console_.print("");
    console_.print("For more information, refer to " + shortName +
                   ".DOC, the instructions textfile.");
}

void CharacterSets::selectCharacterSet(Charset set) {
    const uint8_t* font = fontData_.data() + kSetBytes * (set == Charset::Lower ? 1 : 0);
    video_.loadFont(font, kFontBytesPerChar, kFontBlock, kFontChars, 0);
}

bool CharacterSets::dacAnswers(uint16_t cx, uint16_t dx) {
    video_.writeDac(kProbeRegister, cx, dx);
    // Cleared before the read-back, so an adapter without the read service
    // fails the test.
    uint16_t readCx = 0;
    uint16_t readDx = 0;
    video_.readDac(kProbeRegister, readCx, readDx);
    return readCx == cx && (readDx >> 8) == (dx >> 8);
}

void CharacterSets::applyC64Palette() {
    if (state_.adapter == kAdapterAuto) {
        uint16_t keptCx = 0;
        uint16_t keptDx = 0;
        video_.readDac(kProbeRegister, keptCx, keptDx);
        if (dacAnswers(kProbe1Cx, kProbe1Dx) && dacAnswers(kProbe2Cx, kProbe2Dx)) {
            state_.adapter = kAdapterVga;
            video_.writeDac(kProbeRegister, keptCx, keptDx);
            saveDac();
        } else {
            state_.adapter = kAdapterEga;
        }
    }
    if (state_.adapter == kAdapterEga) {
        for (int colour = 0; colour < 16; ++colour) {
            video_.setPaletteRegister(static_cast<uint8_t>(colour),
                                      static_cast<uint8_t>(egaPalette_[colour]));
        }
    }
    if (state_.adapter == kAdapterVga) {
        // Attribute n selects DAC register n, which gets colour n.
        for (int colour = 0; colour < 16; ++colour) {
            video_.setPaletteRegister(static_cast<uint8_t>(colour), static_cast<uint8_t>(colour));
        }
        for (int colour = 0; colour < 16; ++colour) {
            const C64Colour& c = kColours[colour];
            setDacColour(colour, c.red, c.green, c.blue);
        }
    }
}

void CharacterSets::setDacColour(int reg, int red, int green, int blue) {
    const uint16_t cx = static_cast<uint16_t>(((green & 0xFF) << 8) | (blue & 0xFF));
    const uint16_t dx = static_cast<uint16_t>((red & 0xFF) << 8);
    video_.writeDac(static_cast<uint16_t>(reg), cx, dx);
}

void CharacterSets::saveDac() {
    if (state_.adapter != kAdapterVga) return;
    for (uint16_t reg = 0; reg < 16; ++reg) video_.readDac(reg, savedDacCx_[reg], savedDacDx_[reg]);
}

void CharacterSets::restorePalette() {
    if (state_.adapter == kAdapterVga) {
        for (uint16_t reg = 0; reg < 16; ++reg) {
            video_.writeDac(reg, savedDacCx_[reg], savedDacDx_[reg]);
        }
    }
    // The standard 16-colour text palette.
    for (uint8_t i = 0; i < 8; ++i) {
        video_.setPaletteRegister(i, i);
        video_.setPaletteRegister(static_cast<uint8_t>(i + 8), static_cast<uint8_t>(i + 56));
    }
}

}  // namespace kestrel
