/*
 * Builds a complete simulated machine for each test, runs one transfer on its virtual clock and
 * gathers what came of it from text memory, the line's log, the tone log and a scratch directory.
 * reset() replaces machine, program and directory together, so results have to be read before the
 * next reset. download() and upload() note the start time that sentTimes() and outcome() subtract,
 * which makes runs on different machines comparable. FaultyDos stands between the program and the
 * machine's DOS and passes calls on unless a fault has been set.
 */
#include "xmodem_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/pc/speaker_model.h"
#include "support/screen_text.h"
#include "xmodem/block_check.h"

namespace kestrel::test {

// The address is kept as well as passed on, so that an injected failure can set the flag itself.
// The flag must therefore live until the matching disarm.
void FaultyDos::armErrorTrap(int16_t& flag) {
    traps_.push_back(&flag);
    inner().armErrorTrap(flag);
}

void FaultyDos::disarmErrorTrap() {
    if (!traps_.empty()) traps_.pop_back();
    inner().disarmErrorTrap();
}

FileHandle FaultyDos::open(const Text& path, FileMode mode) {
    // The hook runs before the create is passed on, so a test can put a file of that name in the
    // way first.
    if (mode == FileMode::CreateNew && beforeCreate) beforeCreate(path);
    return inner().open(path, mode);
}

bool FaultyDos::write(FileHandle file, int32_t position, const Text& data) {
    ++writes;
    // With 3, two writes pass and the third counts down to 0 and fails. Zero then switches the
    // fault off, so later writes go through again.
    if (failWriteAfter > 0 && --failWriteAfter == 0) {
        // Half the block reaches the disk, then it is full.
        inner().write(file, position, data.substr(0, data.size() / 2));
        // Traps nest, and the failure is reported to the innermost one, the last armed. With none
        // armed, the return value alone tells of it.
        if (!traps_.empty()) *traps_.back() = -1;
        return false;
    }
    return inner().write(file, position, data);
}

void XmodemFixture::SetUp() {
    // Noted once, before reset() changes the directory, because every TearDown() returns to it.
    previousDir_ = std::filesystem::current_path();
    reset();
}

void XmodemFixture::reset(const std::string& commandTail) {
    // A test may call this midway; the old machine goes first. On the call from SetUp() there is
    // none yet.
    if (rig_) TearDown();
    dir_ = std::make_unique<ScratchDir>();
    // Names are typed relative to the test's own directory.
    std::filesystem::current_path(dir_->path());
    TestMachine::Options options;
    options.commandTail = commandTail;
    rig_ = std::make_unique<Rig>(std::move(options));
    tm().machine().speaker().setAudioSink(&rig_->tones);
    rig_->program = std::make_unique<Program>(rig_->platform);
    program().startUp();
    // Drops what start-up put on the line, so that tests can compare line().sent() with the
    // transfer's bytes alone.
    line().takeSent();
}

void XmodemFixture::TearDown() {
    // The speaker holds a pointer to the rig's tone log, and members are destroyed in reverse
    // order, so the log dies before the machine. Detaching it first keeps the pointer from
    // dangling.
    tm().machine().speaker().setAudioSink(nullptr);
    rig_.reset();
    // The process leaves the scratch directory before the object that owns it is destroyed.
    std::filesystem::current_path(previousDir_);
    dir_.reset();
}

void XmodemFixture::writeFile(const std::string& name, const std::string& content) const {
    std::ofstream(path(name), std::ios::binary) << content;
}

// A missing file reads as an empty string, so only fileExists() can tell the two apart.
std::string XmodemFixture::readFile(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool XmodemFixture::fileExists(const std::string& name) const {
    return std::filesystem::exists(path(name));
}

void XmodemFixture::enterTransfer(const std::string& typedName) {
    // As the PgUp / PgDn command does it.
    program().screen().drawCursor(CursorDraw::Hide);
    program().screen().saveScreen(true);
    // The name waits in the keyboard before the engine runs, since download() and upload() return
    // only when the transfer is over.
    tm().type(typedName + "\r");
}

void XmodemFixture::download(const std::string& typedName) {
    enterTransfer(typedName);
    start_us_ = tm().now_us();
    xmodem().setTransferMode(xmodem::kDownloadCrc);
    xmodem().download();
}

void XmodemFixture::upload(const std::string& typedName) {
    enterTransfer(typedName);
    start_us_ = tm().now_us();
    xmodem().setTransferMode(xmodem::kUpload);
    xmodem().upload();
}

std::string XmodemFixture::shown(int firstRow, int lastRow) {
    const uint8_t* memory = tm().machine().adapter().text.data();
    std::string text = screenText(memory, program().state().charset, firstRow, lastRow);
    // Drops the final newline so that a single row compares equal to a plain string.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

uint8_t XmodemFixture::attrAt(int row, int col) {
    // The attribute is the second byte of a cell: row 10, column 6 is (9 * 40 + 5) * 2 + 1 = 731.
    return tm().machine().adapter().text[static_cast<std::size_t>(((row - 1) * 40 + col - 1) * 2 +
                                                                  1)];
}

std::vector<double> XmodemFixture::sentTimes(uint8_t byte) {
    std::vector<double> times;
    for (const auto& sent : tm().line().sentLog()) {
        if (sent.byte == byte) times.push_back(static_cast<double>(sent.at_us - start_us_) / 1e6);
    }
    return times;
}

XmodemFixture::Outcome XmodemFixture::outcome() {
    Outcome result;
    for (const auto& sent : tm().line().sentLog()) {
        result.sent.emplace_back(sent.at_us - start_us_, sent.byte);
    }
    result.screen = shown(1, 25);
    for (const auto& tone : tones()) result.tones.emplace_back(tone.freq_hz, tone.duration_us);
    result.took_us = tm().now_us() - start_us_;
    result.waits = tm().machine().waits();
    return result;
}

void XmodemFixture::expectSameInFewerWaits(const Outcome& skipped, const Outcome& stepped) {
    EXPECT_EQ(skipped.sent, stepped.sent);
    EXPECT_EQ(skipped.screen, stepped.screen);
    EXPECT_EQ(skipped.tones, stepped.tones);
    EXPECT_EQ(skipped.took_us, stepped.took_us);
    // The lower bound shows that the stepped run really stepped; without it, two runs that both
    // skipped would pass as equal.
    EXPECT_GT(stepped.waits, 10000u);
    EXPECT_LT(skipped.waits, 400u);
}

Text randomBytes(std::size_t count, uint32_t seed) {
    // The standard fixes this generator's sequence, so a seed gives the same bytes on every
    // platform.
    std::mt19937 random(seed);
    Text text(count, '\0');
    for (char& c : text) c = static_cast<char>(random() & 0xFF);
    return text;
}

Text wireBlock(uint8_t header, int number, const Text& data, bool crc) {
    const std::size_t length = header == xmodem::kStx ? 1024 : 128;
    // Longer data is cut to the block's length, shorter data is filled up below.
    Text field = data.substr(0, length);
    field.resize(length, static_cast<char>(xmodem::kPadding));
    // The number wraps at 256: block 256 carries 0 with complement 255, block 257 carries 1.
    const auto n = static_cast<uint8_t>(number & 0xFF);
    Text block = bytes({header, n, static_cast<uint8_t>(255 - n)}) + field;
    if (crc) {
        // The CRC is run over the data with two zero bytes in the place of the check field, then
        // sent high byte first. Header and number are not covered, so spoiling them leaves the
        // check valid. A 128-byte block comes to 133 bytes with CRC and 132 with a checksum.
        const BlockCrc check = blockCrc(field + Text(2, '\0'));
        block += bytes({static_cast<uint8_t>(check.high), static_cast<uint8_t>(check.low)});
    } else {
        block += bytes({static_cast<uint8_t>(blockChecksum(field))});
    }
    return block;
}

}  // namespace kestrel::test
