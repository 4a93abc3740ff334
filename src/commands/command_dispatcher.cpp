/*
 * Turns the scan code of an extended key into a local command and runs it on the screen, the
 * serial port or the terminal settings. A key goes from dispatchCommand to the switch in
 * runCommand, which calls one handler and reports whether the key was used. Handlers change the
 * shared state_ first and then pass the new value to the display or the port, and lasting settings
 * are also noted in choices_. Commands that draw over the terminal save or cover the screen and
 * restore it before they return.
 */
#include "commands/command_dispatcher.h"

#include <string>

#include "display/c64_colours.h"
#include "xmodem/xmodem_codes.h"

namespace kestrel {

namespace {

constexpr Centiseconds kConfirmTime_cs = 200;
constexpr Centiseconds kDtrDrop_cs = 150;
// The modem escape "+++" must be followed by silence, by convention one second; 150 centiseconds
// leaves a margin.
constexpr Centiseconds kGuardTime_cs = 150;
constexpr Centiseconds kHangUpSettle_cs = 50;

// The terminal's colours after a clear and reset.
constexpr int kResetForeground = c64::kLightGreen;
constexpr int kResetBackground = c64::kBlack;

// The numeric value of a key: a digit key gives its digit, any other key 0.
int keyValue(const Text& key) {
    // Zero doubles as "no choice": Esc, Return, an extended key (its first character is NUL) and
    // the digit 0 all give it, and the callers treat it as a cancel.
    if (key.empty() || key[0] < '0' || key[0] > '9') return 0;
    return key[0] - '0';
}

// Everything but a single y or Y counts as no, so a stray key never confirms a hang-up or an exit.
bool isYes(const Text& key) {
    return key.size() == 1 && (key[0] == 'y' || key[0] == 'Y');
}

}  // namespace

CommandDispatcher::CommandDispatcher(TerminalState& state, Platform& platform, Clock& clock,
                                     DirectVideo& directVideo, Screen& screen,
                                     PetsciiDisplay& display, CharacterSets& characterSets,
                                     TerminalScreen& terminalScreen, UartDriver& uart,
                                     PortOperations& port, BackscrollViewer& backscrollViewer,
                                     AutoDialer& dialer, HelpScreen& help, XmodemTransfer& xmodem,
                                     BoardDialing& boardDialing, CaptureCommands& capture,
                                     BatchTransfer& batch)
    : state_(state),
      platform_(platform),
      clock_(clock),
      directVideo_(directVideo),
      screen_(screen),
      display_(display),
      characterSets_(characterSets),
      terminalScreen_(terminalScreen),
      uart_(uart),
      port_(port),
      backscrollViewer_(backscrollViewer),
      dialer_(dialer),
      help_(help),
      xmodem_(xmodem),
      boardDialing_(boardDialing),
      capture_(capture),
      batch_(batch) {}

Dispatched CommandDispatcher::dispatchCommand(Text& key) {
    // An extended key's text begins with NUL and ends with its scan code; ordinary typing fails
    // this test and goes on untouched.
    if (key.empty() || key[0] != '\0') return Dispatched::PassOn;
    // The cast keeps scan codes above 127 positive where char is signed, so they match the case
    // labels.
    const Dispatched result = runCommand(static_cast<uint8_t>(key.back()));
    if (result != Dispatched::PassOn) key.clear();
    return result;
}

Dispatched CommandDispatcher::runCommand(uint8_t scanCode) {
    // Cleared by the commands that should return without the blinkSoon call at the end. An exit
    // request and an unknown key skip that call as well, because they return from inside the
    // switch.
    bool blinkReset = true;
    switch (scanCode) {
        case scan::kShiftTab:
            switchCharacterSet();
            blinkReset = false;
            break;
        case scan::kAltC:
            clearAndReset();
            break;
        case scan::kAltA:
            nextBackground();
            blinkReset = false;
            break;
        case scan::kAltS:
            nextBorder();
            blinkReset = false;
            break;
        case scan::kAltE:
            toggleDuplex();
            break;
        case scan::kAltO:
            changePort();
            break;
        case scan::kAltB:
            changeSpeed();
            break;
        case scan::kAltP:
            changeFraming();
            break;
        case scan::kAltR:
            overlay([this] { backscrollViewer_.run(); });
            break;
        case scan::kAltD:
            overlay([this] { dialer_.runDialer(); });
            break;
        case scan::kAltL:
            overlay([this] { boardDialing_.runDirectory(); });
            break;
        case scan::kPgUp:
            overlay([this] {
                // The mode is set before the transfer starts, on every use, so the previous
                // transfer's mode cannot carry over.
                xmodem_.setTransferMode(xmodem::kUpload);
                xmodem_.upload();
            });
            break;
        case scan::kPgDn:
            overlay([this] {
                xmodem_.setTransferMode(xmodem::kDownloadCrc);
                xmodem_.download();
            });
            break;
        case scan::kAltT:
            overlay([this] { batch_.chooseTransfer(); });
            break;
        case scan::kAltH:
            hangUp();
            break;
        case scan::kAltJ:
            shellToDos();
            break;
        case scan::kAltZ:
            help_.showHelp();
            break;
        case scan::kAltW:
            capture_.toggleCapture();
            break;
        case scan::kAltV:
        case scan::kShiftF12:
            capture_.saveScreenSeq();
            break;
        case scan::kAltX:
            // A refused exit still counts as consumed, so Alt-X does not reach the key
            // translation.
            return confirmExit() ? Dispatched::Exit : Dispatched::Consumed;
        default:
            return Dispatched::PassOn;  // not a command: left for the key translation
    }
    if (blinkReset) screen_.blinkSoon();
    return Dispatched::Consumed;
}

void CommandDispatcher::switchCharacterSet() {
    state_.charset = otherCharset(state_.charset);
    characterSets_.selectCharacterSet(state_.charset);
    // An entry in choices_ is filled only when the user changes that setting here, so an empty one
    // means "not touched" rather than "set to the default".
    choices_.charset = state_.charset;
}

void CommandDispatcher::clearAndReset() {
    display_.setColours(kResetForeground, kResetBackground);
    screen_.clearWindow(1, 1, Screen::kRows, Screen::kColumns, kResetForeground, kResetBackground);
    // The drawn cursor went with the clear.
    screen_.forgetCursor();
    screen_.moveCursor(1, 1);
}

void CommandDispatcher::nextBackground() {
    // Wraps after the last of the 16 colours: 14 gives 15, and 15 gives 0. Like the border, the
    // background has no entry in choices_.
    display_.setBackground((display_.pen().background + 1) % 16);
}

void CommandDispatcher::nextBorder() {
    screen_.setTerminalBorder((screen_.border() + 1) % 16);
}

void CommandDispatcher::toggleDuplex() {
    screen_.drawCursor(CursorDraw::Hide);
    state_.halfDuplex = state_.halfDuplex != 0 ? kFalse : kTrue;
    choices_.halfDuplex = state_.halfDuplex;
    screen_.showMessage(state_.halfDuplex != 0 ? "Half-Duplex mode" : "Full-Duplex mode",
                        box::kNotice, kConfirmTime_cs);
}

// The screen is restored before the key is returned, so a caller's confirmation is drawn over the
// terminal and not over the question.
Text CommandDispatcher::askKey(const Text& question) {
    screen_.drawCursor(CursorDraw::Hide);
    screen_.showMessage(question, box::kQuestion, 0);
    const Text key = clock_.waitKey();
    screen_.restoreScreen(true);
    return key;
}

void CommandDispatcher::confirm(const Text& text) {
    screen_.showMessage(text, box::kQuestion, kConfirmTime_cs);
}

void CommandDispatcher::changePort() {
    const Text key = askKey("Hit (1),(2),(3) or (4) for COM port");
    const int port = keyValue(key);
    // Checked before the close below, so a cancelled question leaves the current port open.
    if (port < 1 || port > 4) return;

    port_.close();
    state_.comPort = static_cast<int16_t>(port);
    int16_t status = 0;
    port_.open(state_.comPort, kModemRingSize, kModemRingSize, status);
    if (status != 0) {
        // Give back what the failed open took; the terminal goes on with no
        // port open, and the serial operations ignore the closed port.
        port_.close();
        confirm("COM port " + key + " is not available");
        return;
    }
    // The new port runs at the speed and framing the terminal shows; a
    // full speed its line cannot run falls back to the chip's own rate.
    const bool speedTaken = port_.setSpeed(state_.speed, TerminalState{}.speed);
    port_.setFraming(state_.framing);
    // Noted only after the open succeeded; a port that was not available returns earlier and is
    // not kept as the user's choice.
    choices_.comPort = state_.comPort;
    if (!speedTaken) {
        screen_.showMessage(kFullSpeedRefused, box::kWarning, kFullSpeedRefusedShown_cs);
    }
    confirm("COM port is now " + key);
}

void CommandDispatcher::changeSpeed() {
    const Text key = askKey("Hit (3)00 (1)200 or (2)400 baud ");
    // The key is the first digit of the speed: 1 stands for 1200, 2 for 2400 and 3 for 300.
    switch (keyValue(key)) {
        case 1:
            state_.speed = *Speed::of(1200);
            break;
        case 2:
            state_.speed = *Speed::of(2400);
            break;
        case 3:
            state_.speed = *Speed::of(300);
            break;
        default:
            return;
    }
    // The rate changes on the port as it stands, without closing it.
    uart_.comSetBaud(state_.speed.bps());
    choices_.speed = state_.speed;
    confirm("Baud Rate is now " + state_.speed.text());
}

void CommandDispatcher::changeFraming() {
    const Text key = askKey("Hit (1)8N1 or (2)7E1 for parameter");
    switch (keyValue(key)) {
        case 1:
            state_.framing = Framing::EightNoneOne;
            break;
        case 2:
            state_.framing = Framing::SevenEvenOne;
            break;
        default:
            return;
    }
    port_.setFraming(state_.framing);
    choices_.framing = state_.framing;
    confirm(Text("Parameter is now ") + framingText(state_.framing));
}

void CommandDispatcher::hangUp() {
    screen_.drawCursor(CursorDraw::Hide);
    // askKey is not used here because it would take the box away at the answer; this box must stay
    // up for the progress line, and the restore at the end serves both answers.
    screen_.showMessage("HANG UP: Are you sure? Y/N", box::kWarning, 0);
    if (isYes(clock_.waitKey())) {
        // Covers the question line of the box exactly, white on red.
        directVideo_.printAt(12, 8, screen_.displayCase("{A}B       hanging up...      "));
        // Dropping DTR tells a modem that follows the line to end the call. It is raised again
        // before the carrier test, so the modem can be spoken to in either case.
        uart_.comSetDtr(kFalse);
        clock_.delayFor(kDtrDrop_cs, false);
        uart_.comSetDtr(kTrue);
        // A modem that kept the line despite DTR gets the escape and ATH0.
        if (uart_.comCarrier() != 0) {
            // No carriage return goes with the escape, since the modem expects the three
            // characters alone and then silence before it takes a command.
            uart_.comSend("+++");
            clock_.delayFor(kGuardTime_cs, false);
            uart_.comSend("ATH0\r");
            clock_.delayFor(kHangUpSettle_cs, false);
        }
    }
    screen_.restoreScreen(true);
}

void CommandDispatcher::shellToDos() {
    screen_.drawCursor(CursorDraw::Hide);
    // The save comes before the terminal screen is left and the restore after it is entered again,
    // so the picture returns to the same kind of screen it was taken from.
    screen_.saveScreen(true);
    terminalScreen_.leaveTerminalScreen();
    Console& console = platform_.console;
    console.print("");
    console.print(Text("***** Type EXIT to return to ") + kDisplayName + ". *****", false);
    // The port stays open; what arrives meanwhile waits in the receive ring.
    platform_.dos.runShell();
    terminalScreen_.enterTerminalScreen();
    screen_.restoreScreen(true);
}

bool CommandDispatcher::confirmExit() {
    screen_.showMessage("EXIT: Are you sure? Y/N", box::kWarning, 0);
    const bool yes = isYes(clock_.waitKey());
    screen_.restoreScreen(true);
    return yes;
}

// Defined in this source file, so only code here can use it. The restore runs only if the command
// returns normally; an exception passing through would skip it. The dialer depends on the save
// made here, as it calls restoreScreen(false) before drawing its status window.
template <typename Command>
void CommandDispatcher::overlay(Command command) {
    screen_.drawCursor(CursorDraw::Hide);
    screen_.saveScreen(true);
    command();
    screen_.restoreScreen(true);
}

}  // namespace kestrel
