#pragma once
// The program on a real-clock emulated PC whose COM1 is a real XMODEM
// program (lrzsz, python3-xmodem) run through the exec line, for
// interoperability tests and measurements. Names are typed relative to a
// temporary directory that is also the peer's working directory.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/line/device/exec_line.h"
#include "platform/pc/frontend.h"
#include "platform/pc/machine.h"
#include "program/program.h"
#include "support/scratch_dir.h"

namespace kestrel::test {

class RealPeer {
  public:
    struct Result {
        Text lastMessage;       // the newest line of the messages area
        bool peerOk = false;    // the peer exited with status 0
        double seconds = 0;     // from the first block to the end
        Text window;            // the transfer window at the end
        Text toPeer;            // every byte sent to the peer
        Text fromPeer;          // every byte the peer sent
        uint64_t overruns = 0;  // received bytes the UART overwrote unread
    };

    RealPeer();
    ~RealPeer();

    std::string path(const std::string& name) const { return dir_ / name; }
    void writeFile(const std::string& name, const std::string& bytes) const;
    std::string readFile(const std::string& name) const;

    // Runs `command` (through /bin/sh, in the directory) as the far end at
    // `rate_bps` (up to 115200) and one transfer typed as `name`.
    Result download(const std::string& command, const std::string& name, int32_t rate_bps);
    Result upload(const std::string& command, const std::string& name, int32_t rate_bps);

  private:
    class Keys;
    Result run(const std::string& command, const std::string& name, int32_t rate_bps,
               xmodem::TransferMode mode);

    ScratchDir dir_;
    std::filesystem::path previousDir_;
};

// The peers' commands. XMODEM programs print progress on standard error; it
// is dropped.
std::string peerScript();

}  // namespace kestrel::test
