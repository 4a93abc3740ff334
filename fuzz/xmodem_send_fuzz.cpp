// An upload (PgUp) against a remote that plays the fuzzer's script; the
// input's first three bytes give the file's length and contents. After every
// run: the transfer ended with an end message within its time-outs once the
// remote went quiet; the file was closed once, no file is left open and the
// uploaded file is untouched; the terminal's state and screen are as before
// PgUp; and everything the terminal sent parses as blocks of that file in
// one mode, each the block last sent again or the one after it, then EOTs
// only once the whole file went out, then the four CANs after a failure.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "xmodem_fuzz_support.h"

using namespace kestrel;
using namespace kestrel::fuzz;

namespace {

// Longest quiet remote an upload outlives: 60 s without an answer, then the
// alarm, the wait for a quiet line, four CANs and the pause.
constexpr int64_t kQuietLimit_us = 70'000'000;
constexpr std::size_t kMaxFile = 40'000;  // past block 256, where numbers wrap

// Empty when `sent` is a valid upload of `file` in the given mode, else why
// not. `completed`: the window said "Transfer completed", the one end that
// may go without the four CANs.
std::string uploadFault(const Text& sent, const std::string& file, bool crc, bool completed) {
    const std::size_t blockLength = crc ? 133 : 132;
    const std::size_t blocksInFile = (file.size() + 127) / 128;
    std::size_t blocks = 0;  // the highest block sent so far
    int eots = 0;
    std::size_t p = 0;
    while (p < sent.size()) {
        const auto b = static_cast<uint8_t>(sent[p]);
        if (b == kSoh && eots == 0) {
            if (p + blockLength > sent.size()) return "a block cut short";
            const auto number = static_cast<uint8_t>(sent[p + 1]);
            std::size_t index = 0;
            if (blocks > 0 && number == (blocks & 0xFF)) {
                index = blocks;
            } else if (number == ((blocks + 1) & 0xFF) && blocks < blocksInFile) {
                index = ++blocks;
            } else {
                return "block number " + std::to_string(number) + " after block " +
                       std::to_string(blocks);
            }
            Text data = file.substr((index - 1) * 128, 128);
            data.resize(128, static_cast<char>(kPadding));
            if (sent.compare(p, blockLength,
                             xmodemBlock(kSoh, static_cast<int>(index), data, crc)) != 0) {
                return "block " + std::to_string(index) + " is not the file's";
            }
            p += blockLength;
        } else if (b == kEot) {
            if (blocks != blocksInFile) return "EOT before the whole file went out";
            if (++eots > 10) return "more than ten EOTs";
            ++p;
        } else if (b == kCan) {
            if (sent.find_first_not_of(static_cast<char>(kCan), p) != Text::npos) {
                return "a CAN before the end";
            }
            return sent.size() - p == 4 ? ""
                                        : "CANs at the end: " + std::to_string(sent.size() - p);
        } else {
            return "a stray byte " + std::to_string(b);
        }
    }
    return completed ? "" : "a failed transfer without the four CANs";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // A directory of this process's own, removed at exit. The typed file
    // names are full paths into it (libFuzzer's own paths may be relative,
    // so the current directory stays as it is).
    static ScratchDir dir;
    if (size < 3) return 0;
    const std::size_t length = (data[0] | data[1] << 8) % (kMaxFile + 1);
    std::string file;
    file.reserve(length);
    for (std::size_t at = 0; at < length; at += 128) {
        file += blockData(128, data[2], static_cast<int>(at / 128));
    }
    file.resize(length);
    static const std::string name = dir / "ul";
    std::ofstream(name, std::ios::binary | std::ios::trunc) << file;

    TransferRig rig(parseScript(data + 3, size - 3), kQuietLimit_us);
    rig.program.startUp();
    rig.runTransfer(scan::kPgUp, name);
    rig.drain();

    const Text& sent = rig.remote->sent();
    const bool completed = rig.ended("Transfer completed");
    const std::string checksumFault = uploadFault(sent, file, false, completed);
    const std::string crcFault = uploadFault(sent, file, true, completed);
    if (!checksumFault.empty() && !crcFault.empty()) {
        broken("the upload's bytes: " + checksumFault + " (checksum), " + crcFault + " (CRC)");
    }

    std::ifstream in(name, std::ios::binary);
    const std::string after{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (after != file) broken("the uploaded file changed");
    rig.trace(file.size());
    return 0;
}
