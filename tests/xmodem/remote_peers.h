#pragma once
// Scripted XMODEM remotes behind the ScriptedLine, driven by the bytes the
// terminal sends, with hooks that spoil what they send.

#include <cstdint>
#include <functional>
#include <vector>

#include "support/scripted_line.h"
#include "xmodem_fixture.h"

namespace kestrel::test {

// A remote sender: the first "C" (or NAK) starts it; each ACK brings the
// next block and, after the last, EOT; each NAK the same one again.
class RemoteSender {
  public:
    std::vector<Text> blocks;
    // Start only on NAK, as a sender that knows only checksum mode.
    bool ignoresC = false;
    // May change block `index` before its `attempt`-th sending (0 first).
    std::function<void(std::size_t index, int attempt, Text& wire)> alter;
    // Called for every byte the terminal sends, before the answer.
    std::function<void(uint8_t byte)> onSent;
    // Stops answering after the first EOT.
    bool silentAfterEot = false;

    void attach(ScriptedLine& line);
    int eotsSent() const { return eots_; }

  private:
    void sendCurrent(ScriptedLine& line);
    bool started_ = false;
    std::size_t current_ = 0;
    std::vector<int> attempts_;
    int eots_ = 0;
};

// A remote receiver: asks with `start` once the terminal is listening,
// collects the blocks, and answers each complete block and each EOT as
// `answer` decides (ACK by default).
class RemoteReceiver {
  public:
    uint8_t start = 'C';
    std::size_t blockLength = 133;
    std::vector<Text> blocks;
    int eots = 0;
    // The answer to a block (its index) or to an EOT (index -1); 0 for none.
    std::function<uint8_t(int index, const Text& block)> answer;

    void attach(ScriptedLine& line, int64_t startAt_us);

  private:
    Text pending_;
};

}  // namespace kestrel::test
