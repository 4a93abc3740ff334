#pragma once
// The program on a real-clock emulated PC whose COM1 is a batch-transfer
// program (lrzsz's sz, rz, sb, rb) run through the exec line. The peer runs
// in its own directory ("peer/" in a temporary directory) so that what it
// sends and what the terminal saves never meet; the terminal's files go in
// the temporary directory, its working directory during the run.
//
// Between the two a line may corrupt, drop and duplicate bytes at a seeded
// rate (the XMODEM tests' LineFilter), or lose the carrier after a number of
// bytes from the peer.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"
#include "program/program.h"
#include "support/peer_support.h"
#include "support/scratch_dir.h"

namespace kestrel::test {

class BatchPeer {
  public:
    struct Result {
        bool peerOk = false;     // the peer exited with status 0
        bool completed = false;  // the window's end was "Transfer completed"
        double seconds = 0;      // from the first file's start to the end
        Text messages;           // the window's messages, one a line
        Text lastMessage;        // its newest message
        Text toPeer;             // every byte sent to the peer
        Text fromPeer;           // every byte the peer sent
        int faults = 0;          // bytes the filters spoilt
    };
    struct Line {
        int32_t rate_bps = 115200;
        uint32_t seed = 0;     // the filters' seed
        double faultRate = 0;  // 0: a clean line
        // Carrier drops once this many bytes came from the peer; -1 never.
        int64_t carrierCut = -1;
    };

    BatchPeer();
    ~BatchPeer();

    std::string path(const std::string& name) const { return dir_ / name; }
    std::string peerPath(const std::string& name) const { return dir_ / ("peer/" + name); }
    static void writeFile(const std::string& path, const std::string& bytes);
    static std::string readFile(const std::string& path);

    // Keys the test types during the run (a "y" for a question).
    std::vector<Text> keys;

    // Runs `command` in peer/ and the terminal loop until a batch transfer
    // (started by itself or by `start`) has ended.
    Result run(const std::string& command, const Line& line,
               const std::function<void(Program&)>& start = {});

  private:
    class Frontend;
    ScratchDir dir_;
    std::filesystem::path previousDir_;
};

}  // namespace kestrel::test
