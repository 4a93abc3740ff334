#pragma once
// Types pasted text into the keyboard buffer at a pace the BBS can follow.
//
// One key at a time goes in, only when the buffer is empty and every serial
// transmitter has sent its last byte, so what the program sends leaves at
// line speed and never piles up ahead of the line. After a Return it waits
// until that Return has left the line and then the line delay more, so a
// slow board has finished with one line before the next begins. Time is the
// machine's clock (virtual in tests).

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel {

class KeyboardQueue;
class Machine;

class PastePacer {
  public:
    // The pause after each line, in centiseconds (--paste-delay).
    static constexpr int kDefaultLineDelay_cs = 20;

    explicit PastePacer(int lineDelay_cs = kDefaultLineDelay_cs);

    // Queues the text after what is still waiting; returns how many of its
    // characters PETSCII lacks (left out).
    int paste(std::string_view utf8);
    bool busy() const { return next_ < keys_.size(); }
    void cancel();

    // Hands over the next key when it is due. `lineIdle`: no transmitter
    // holds a byte.
    void pump(int64_t now_us, bool lineIdle, KeyboardQueue& keyboard);
    // The same with the machine's clock, keyboard and serial ports.
    void pump(Machine& machine);

  private:
    int64_t lineDelay_us_;
    std::string keys_;
    std::size_t next_ = 0;
    bool awaitingLineEnd_ = false;
    int64_t notBefore_us_ = 0;
};

// True when no serial port's transmitter holds a byte.
bool transmittersIdle(Machine& machine);

}  // namespace kestrel
