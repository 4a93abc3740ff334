// A download (PgDn) against a remote that plays the fuzzer's script. After
// every run: the transfer ended with an end message within its time-outs
// once the remote went quiet; the file was closed once and no file is left
// open; the terminal's state and screen are as before PgDn; the terminal
// sent only polls, ACKs and NAKs, and the four CANs after a failure; the
// download holds exactly the data of valid blocks numbered 1, 2, 3 ... that
// the remote sent in that order, and no empty file is left behind.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "xmodem_fuzz_support.h"

using namespace kestrel;
using namespace kestrel::fuzz;

namespace {

// Longest quiet remote a download outlives: 60 s without data, found at a
// poll or a NAK that comes 10 s apart, half a second of purge, then the
// alarm, the wait for a quiet line (at most 5 s), four CANs and the pause.
constexpr int64_t kQuietLimit_us = 80'000'000;

struct ValidBlock {
    std::size_t start = 0;
    std::size_t length = 0;  // of the data field
};

// Every block with a correct number complement and check field in the
// stream, in the three forms a receiver takes: 128 bytes with a checksum
// (SOH, or STX after the fall-back), 128 with a CRC (SOH), 1024 with a CRC
// (STX). Indexed by wire number and data length, starts ascending.
std::map<std::pair<int, std::size_t>, std::vector<std::size_t>> validBlocks(
    std::string_view stream) {
    std::map<std::pair<int, std::size_t>, std::vector<std::size_t>> blocks;
    auto byte = [&](std::size_t i) { return static_cast<uint8_t>(stream[i]); };
    for (std::size_t p = 0; p + 3 < stream.size(); ++p) {
        const uint8_t header = byte(p);
        if (header != kSoh && header != kStx) continue;
        if (byte(p + 1) + byte(p + 2) != 255) continue;
        const int number = byte(p + 1);
        auto crcGood = [&](std::size_t length) {
            return p + 3 + length + 2 <= stream.size() &&
                   blockCrc(stream.substr(p + 3, length + 2)) == BlockCrc{0, 0};
        };
        if (p + 132 <= stream.size() && blockChecksum(stream.substr(p + 3, 128)) == byte(p + 131)) {
            blocks[{number, 128}].push_back(p);
        }
        if (header == kSoh && crcGood(128)) blocks[{number, 128}].push_back(p);
        if (header == kStx && crcGood(1024)) blocks[{number, 1024}].push_back(p);
    }
    for (auto& [key, starts] : blocks) {
        std::sort(starts.begin(), starts.end());
        starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    }
    return blocks;
}

// The file is d1 d2 ... dk, each di the data of a valid block numbered
// i mod 256, each block starting later in the stream than the one before.
bool heldBlocksWereSent(const std::string& file, std::string_view stream) {
    const auto blocks = validBlocks(stream);
    // (file offset, blocks matched) -> the earliest start the next block
    // may have; taking the earliest matching block is never worse.
    std::map<std::pair<std::size_t, int>, std::size_t> reach{{{0, 0}, 0}};
    while (!reach.empty()) {
        const auto [key, minStart] = *reach.begin();
        reach.erase(reach.begin());
        const auto [offset, matched] = key;
        if (offset == file.size()) return true;
        for (const std::size_t length : {std::size_t{128}, std::size_t{1024}}) {
            if (offset + length > file.size()) continue;
            const auto found = blocks.find({(matched + 1) & 0xFF, length});
            if (found == blocks.end()) continue;
            const auto& starts = found->second;
            for (auto s = std::lower_bound(starts.begin(), starts.end(), minStart);
                 s != starts.end(); ++s) {
                if (stream.compare(*s + 3, length, file, offset, length) != 0) continue;
                const std::pair<std::size_t, int> next{offset + length, matched + 1};
                const auto existing = reach.find(next);
                if (existing == reach.end() || existing->second > *s + 1) reach[next] = *s + 1;
                break;
            }
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // A directory of this process's own, removed at exit. The typed file
    // names are full paths into it (libFuzzer's own paths may be relative,
    // so the current directory stays as it is).
    static ScratchDir dir;
    static const std::string name = dir / "dl";
    std::filesystem::remove(name);

    TransferRig rig(parseScript(data, size), kQuietLimit_us);
    rig.program.startUp();
    rig.runTransfer(scan::kPgDn, name);
    rig.drain();

    const Text& sent = rig.remote->sent();
    const std::size_t tail = checkCancelSequence(sent, rig.ended("Transfer completed"));
    for (std::size_t i = 0; i + tail < sent.size(); ++i) {
        const auto b = static_cast<uint8_t>(sent[i]);
        if (b != kCrcRequest && b != kNak && b != kAck) broken("the receiver sent another byte");
    }

    std::string file;
    if (std::filesystem::exists(name)) {
        std::ifstream in(name, std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (file.empty()) broken("an empty download was left behind");
        if (!heldBlocksWereSent(file, rig.remote->delivered())) {
            broken("the download holds data that no accepted block carried");
        }
        std::filesystem::remove(name);
    }
    rig.trace(file.size());
    return 0;
}
