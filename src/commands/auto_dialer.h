#pragma once
// The automatic dialer behind Alt-D: asks for a number, then dials it with
// "ATDT" over and over until the modem's reply contains "CONNECT", showing the
// attempt count, the seconds of the current attempt and the last reply.
//
// The caller hides the block cursor and saves the whole screen with its state
// before runDialer and restores both afterwards.
//
// While dialling, Esc aborts the call (a carriage return makes the modem stop
// dialling), Return leaves the dialer with the call still running (its result
// then shows in terminal mode), and Space hangs up and dials again at once.
// A reply is judged only after more than 40 centiseconds of silence, so one
// that arrives in pieces is taken whole. An attempt gives up after 40 shown
// seconds and the next starts at once; there is no limit on attempts.

#include <cstdint>
#include <optional>

#include "core/clock.h"
#include "core/terminal_state.h"
#include "display/direct_video.h"
#include "display/petscii_display.h"
#include "display/screen.h"
#include "platform/platform.h"
#include "platform/types.h"
#include "serial/uart_driver.h"

namespace kestrel {

// A list to pick the destination from instead of typing a number (Down or
// Tab at "Number to dial:"). It draws over the whole screen, sets the line
// up for the destination picked and returns its dial string in full, or
// nothing when the user left the list.
class DialPicker {
  public:
    virtual ~DialPicker() = default;
    virtual std::optional<Text> pickDestination() = 0;
};

class AutoDialer {
  public:
    // The longest number the entry takes.
    static constexpr int kMaxNumberLength = 18;

    // The screen services keep the terminal state; the dialer needs none of
    // it directly.
    AutoDialer(TerminalState& state, Platform& platform, Clock& clock, DirectVideo& directVideo,
               Screen& screen, UartDriver& uart, PetsciiDisplay& display);

    void runDialer();
    // Dials `destination` as runDialer does after the entry: the whole text,
    // however long. The caller saves and restores the screen as for
    // runDialer.
    void dialDestination(const Text& destination);
    void setPicker(DialPicker* picker) { picker_ = picker; }
    // Offers `number` in the entry (cut to the entry's length), as if
    // typed last time.
    void setDialNumber(const Text& number);

    // The last number entered; kept across calls, also after Esc.
    const Text& dialNumber() const { return dialNumber_; }

    // The last elapsed time that roundedSeconds (core/clock.h) gives as
    // `seconds`.
    static Centiseconds lastShowing(int32_t seconds);

  private:
    enum class AttemptEnd { Connected, Redial, Leave };
    // What one look at the ring added to the reply.
    enum class ReplyProgress { Nothing, More, ConnectLineEnded };

    // The entry box; true when a number is to be dialled.
    bool enterNumber();
    void drawEntryBox();
    // Dials target_ until CONNECT or the user leaves.
    void dialTarget();
    void drawStatusWindow();
    AttemptEnd dialOnce(int16_t attempt);
    // Waits for the reply of one attempt, watching the keys.
    AttemptEnd awaitReply(Text& lastKey);
    ReplyProgress gatherReply(Text& reply);
    AttemptEnd judgeReply(const Text& reply);
    void connectedPause();
    // Reads and discards until more than 50 centiseconds pass without a byte.
    void waitForQuiet();
    // Ends a call that did not connect before the next attempt.
    void hangUpPause();
    // Leaves while dialling: the status shown, the receive ring emptied.
    void leave(const char* status, bool stopDialling);
    void print(int row, int col, const Text& text);

    Platform& platform_;
    Clock& clock_;
    DirectVideo& directVideo_;
    Screen& screen_;
    UartDriver& uart_;
    PetsciiDisplay& display_;
    Text dialNumber_;
    // What is dialled: the number entered, or a destination picked in full.
    Text target_;
    DialPicker* picker_ = nullptr;
};

}  // namespace kestrel
