#pragma once
// One terminal on the virtual clock at 38400 bit/s with an XMODEM remote on
// COM1 (see xmodem_peer_line.h): types the file name, runs the download or
// upload to its end as PgDn / PgUp do, and tells how the transfer window
// ended it.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/pc/speaker_model.h"
#include "program/program.h"
#include "support/test_machine.h"
#include "support/xmodem_peer_line.h"

namespace kestrel::test {

class XmodemPeerRig {
  public:
    explicit XmodemPeerRig(std::unique_ptr<XmodemPeer> peer);
    ~XmodemPeerRig();
    XmodemPeerRig(const XmodemPeerRig&) = delete;
    XmodemPeerRig& operator=(const XmodemPeerRig&) = delete;

    TestMachine& tm() { return tm_; }
    Program& program() { return *program_; }
    PeerLine& line() { return *line_; }

    // Types `path` at the prompt and runs the transfer until it returns.
    void download(const std::string& path);
    void upload(const std::string& path);

    // The newest line of the transfer window's messages, trailing blanks
    // trimmed, in lower case.
    std::string endMessage();
    // The window said "Transfer completed" (confirmed or not).
    bool reportedComplete() { return endMessage() == "transfer completed"; }
    // The end sounded the alarm (every end but the confirmed one).
    bool alarmed() const { return tones_.count > 0; }

  private:
    struct ToneCount : AudioSink {
        int count = 0;
        void note(int, int64_t, int64_t) override { ++count; }
    };
    void enter(const std::string& path, xmodem::TransferMode mode);

    TestMachine tm_;
    PeerLine* line_ = nullptr;
    ToneCount tones_;
    std::unique_ptr<Program> program_;
};

}  // namespace kestrel::test
