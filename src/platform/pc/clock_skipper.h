#pragma once
// The passes of the program's wait loops, and the waits they let the
// machine leave out.
//
// A wait loop of the program that says at the end of each pass which time
// of day it waits for (DosClock::passAwaits) repeats the same pass, the
// same delivery points, until a key, a byte or that time comes. A pass
// with a point that is not idle (a port written, the interrupt flag
// changed) did something the next pass may see, such as taking a received
// byte from the driver's ring while more wait there, and is never taken
// for a repeat; nor is one in which something was noted (a key, a byte, an
// interrupt).
//
// On a virtual clock: once two passes in a row have matched (same points,
// all idle, same awaited time, nothing noted) and a wait falls at the same
// point of a pass as an earlier one, the waits in between form a period
// that the loop repeats. The virtual clock then moves on by as many whole
// periods as fit before the program could read the awaited time, before
// the next device, backend or frontend deadline, before the frontend next
// looks at the machine by itself, and before midnight: the program is then
// where stepping would have brought it, at the same point of the same pass
// at the same time, so it sees exactly the times it would have seen, and a
// time-out costs a few waits instead of one per step of the clock.
//
// On the real clock a wait that would end at the next step of the time of
// day, in a pass that has so far gone as the last one did, when that one
// did nothing but wait for a time, sleeps until the step at which the loop
// reads the time it awaits (or an earlier deadline): the loop sees nothing
// new before then but what ends the wait anyway (a key, a byte, a
// descriptor). A pass that acted on the time (or read it some other way)
// says it awaits none, and the next wait is the machine's ordinary one.
//
// The logic's wait loops that say what they await (through Clock::within,
// Clock::elapsedWatching and Clock::endPass, which call passAwaits):
// - core: the terminal loop (the cursor's next turn), Clock::delayFor (every
//   timed pause, the transfer windows' included);
// - xmodem: the sender's wait for the receiver, for each block's answer and
//   for the answer to its EOT; the receiver's polls, its wait for a block
//   and for the EOT after it, its purge of a spoilt block; the transfer
//   window's wait for a quiet line before its CANs;
// - ymodem: every byte either engine awaits (YmodemLink::readByte: the
//   receiver's polls and blocks, the sender's start and answers); the
//   receiver's purge of a spoilt block;
// - zmodem: the receiver's loop (its answer time-out) and its wait for the
//   sender's "OO"; the sender's wait for a header, and for the answer to
//   its end of file or to a ZCRCW;
// - batch: the window's question with a time limit (resume a partial
//   file?), its wait for a quiet line after a failed transfer;
// - commands: the auto-dialer's attempt (the seconds it shows), the end of
//   a reply, the quiet after the modem's echo, the pause after the connect
//   note.
// Loops that wait for a key alone (Clock::waitKey, the menus and forms)
// await no time and wake with the BIOS tick or the key. The serial driver's
// wait for room in its transmit ring reads the clock only for its stall
// limit and says nothing; it waits on the UART's character times.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host/host_clock.h"
#include "platform/pc/dos_clock_model.h"

namespace kestrel {

class ClockSkipper {
  public:
    // The most waits of one steady loop kept to find its period.
    static constexpr std::size_t kMaxWaitPhases = 64;
    // The most steps of the time of day one wait moves over.
    static constexpr int kMaxSkippedSteps = 1 << 16;
    // The points of a pass whose signatures are kept for the real clock's
    // comparison with the last pass.
    static constexpr std::size_t kMaxPassPrefix = 64;

    ClockSkipper(HostClock& clock, TimeOfDaySteps steps);

    // A delivery point of the pass under way, `idle` as it was marked.
    void notePoint(bool idle);
    // Something happened (a key, a byte, an interrupt): the pass under way
    // did something, and the loop is no longer steady.
    void noteActivity();
    // The end of a pass: the time of day it awaits, -1 for none.
    void passAwaits(int32_t timeOfDay_cs);
    // The points of the last pass when it did something, else 0.
    int lastActivePassPoints() const { return lastPassActive_ ? lastPass_.points : 0; }
    // Two passes in a row matched: the loop repeats itself.
    bool steady() const { return steady_; }

    // A wait as the machine would make it: from `now_us` (host-clock time)
    // to the next step of the time of day, `step_us` later, unless
    // `deadline_us` (-1 for none) comes first.
    struct Wait {
        int64_t now_us;
        int64_t step_us;
        int64_t deadline_us;
        int64_t until_us() const;
        // A deadline cuts the wait short of the step.
        bool cut() const { return until_us() != now_us + step_us; }
    };
    // When the wait ends on the virtual clock: as many whole periods of a
    // steady loop later as fit before the awaited time is read, the
    // deadline, `look_us` (the frontend's next look, -1 for none) and
    // midnight; the wait's own end when none fits.
    int64_t skipTo_us(const Wait& wait, int64_t look_us);
    // When it ends on the real clock: at the step at which the loop reads
    // the time it awaits, or the deadline when that is earlier, while the
    // pass repeats an idle one; else the wait's own end.
    int64_t sleepTo_us(const Wait& wait) const;

  private:
    // The delivery points of a pass, as a count and a pattern of idle marks.
    struct PassPattern {
        int points = 0;
        uint64_t signature = 0;
        bool operator==(const PassPattern&) const = default;
    };
    // True while the time of day `read_cs` comes before the awaited one.
    bool beforeAwaited(int32_t read_cs) const;
    // The last pass awaited a time of day and did nothing else, and the
    // pass under way has so far gone as it did.
    bool repeatingIdlePass() const;
    // From now until the step of the time of day at which the loop reads
    // the time it awaits (at least the next step).
    int64_t untilAwaited_us() const;

    HostClock& clock_;
    TimeOfDaySteps steps_;
    PassPattern pass_;
    PassPattern lastPass_;
    // The signature after each of the first points of this pass and the
    // last one.
    std::vector<uint64_t> passPrefix_;
    std::vector<uint64_t> lastPassPrefix_;
    bool passActivity_ = false;
    bool lastPassActive_ = false;
    int32_t awaited_cs_ = -1;
    bool steady_ = false;
    // The point of the pass at which each wait since the loop became steady
    // fell.
    std::vector<int> waitPhases_;
};

}  // namespace kestrel
