#pragma once
// The BBS of bbs_peer.py as a process of its own: started with its steps,
// it listens on a free loopback port and reports what happened on its calls
// one line at a time ("CONNECTED 1", "SAW 0d", "SX 0", "CLOSED", "DONE").

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrel::test {

enum class BbsLine { Raw, Telnet };

class BbsPeer {
  public:
    // `programLog`, when given, is where sx and rx write their messages;
    // `stepLimit_s`, when given, is each step's time limit (the peer's own
    // otherwise).
    BbsPeer(BbsLine line, const std::vector<std::string>& steps, const std::string& programLog = "",
            int stepLimit_s = 0);
    ~BbsPeer();
    BbsPeer(const BbsPeer&) = delete;
    BbsPeer& operator=(const BbsPeer&) = delete;

    // 0 when the peer did not start listening.
    int port() const { return port_; }
    // "127.0.0.1:PORT", what the user dials.
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // The lines it reported after its port, once it ended; after `limit_s`
    // seconds it is stopped and the lines so far are returned.
    std::vector<std::string> finish(int limit_s = 20);

  private:
    bool readLine(std::string& line, int limit_ms);

    pid_t pid_ = -1;
    int out_ = -1;
    int port_ = 0;
    std::string pending_;
};

}  // namespace kestrel::test
