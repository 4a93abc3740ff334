#include "program/program.h"

#include <string>

#include "platform/line_words.h"

namespace kestrel {

Program::Program(Platform& platform) : Program(platform, nullptr) {}

Program::Program(Platform& platform, HostStore& store) : Program(platform, &store) {}

Program::Program(Platform& platform, HostStore* store)
    : platform_(platform),
      store_(store != nullptr ? *store : ownStore_),
      clock_(platform.clock, platform.keyboard, platform.cpu),
      directVideo_(platform.video),
      characterSets_(state_, platform.video, platform.dos, platform.console),
      backscroll_(directVideo_),
      screen_(state_, platform.video, platform.console, directVideo_, characterSets_, clock_,
              backscroll_),
      terminalScreen_(state_, platform.video, platform.console, directVideo_, characterSets_,
                      screen_),
      uart_(platform.cpu, platform.dos, platform.clock),
      port_(uart_, platform.dos),
      display_(state_, screen_, directVideo_, characterSets_, backscroll_, uart_, platform.speaker,
               platform.console),
      backscrollViewer_(state_, backscroll_, directVideo_, screen_, display_, characterSets_,
                        clock_, platform.keyboard, platform.video),
      commandLine_(state_, characterSets_, platform.console, platform.dos),
      dialer_(state_, platform_, clock_, directVideo_, screen_, uart_, display_),
      xmodem_(state_, platform_, clock_, directVideo_, screen_, uart_, display_),
      batch_(platform_, clock_, directVideo_, screen_, uart_, display_, xmodem_),
      help_(state_, screen_, directVideo_, characterSets_, clock_),
      directory_(platform_, clock_, directVideo_, screen_, store_),
      boardDialing_(state_, port_, directory_, dialer_),
      capture_(platform.dos, platform.marks),
      captureCommands_(state_, platform_, screen_, display_, xmodem_.fileSelection(), folders_,
                       capture_),
      commands_(state_, platform_, clock_, directVideo_, screen_, display_, characterSets_,
                terminalScreen_, uart_, port_, backscrollViewer_, dialer_, help_, xmodem_,
                boardDialing_, captureCommands_, batch_) {
    screen_.setPenKeeper(&display_);
    dialer_.setPicker(&boardDialing_);
    xmodem_.fileSelection().setFolders(&folders_);
    batch_.setFolders(&folders_);
}

void Program::run() {
    try {
        startUp();
        while (loopPass()) {
        }
    } catch (const ShutdownRequest&) {
        // Asked to end from outside (signal, closed window, end of script):
        // the same shutdown as a confirmed Alt-X.
    }
    try {
        shutDown();
    } catch (const ShutdownRequest&) {
        // Asked for while a confirmed exit was shutting down. The request
        // is thrown once only, so the steps now run to the end; each of
        // them can be repeated.
        shutDown();
    }
}

void Program::startUp() {
    state_ = TerminalState{};
    const int16_t defaultPort = state_.comPort;
    if (start_.speed_bps) state_.speed = Speed::of(*start_.speed_bps).value_or(state_.speed);
    if (start_.framing) state_.framing = framingFromText(*start_.framing).value_or(state_.framing);
    // No port yet, so that a port word on the command line is told from the
    // port kept from the last run.
    state_.comPort = 0;
    commandLine_.parseCommandLine(platform_.dos.commandTail());
    const bool keptPort = state_.comPort == 0 && start_.comPort.has_value();
    if (state_.comPort == 0) state_.comPort = start_.comPort.value_or(defaultPort);

    keys_.buildKeyTables();
    directVideo_.buildColourEscapes();
    display_.buildDisplayTable();

    int16_t status = 0;
    port_.open(state_.comPort, kModemRingSize, kModemRingSize, status);
    if (status != 0 && keptPort && state_.comPort != defaultPort) {
        // The kept port has no line in this run (it may have had one from
        // the last run's command line only): the terminal starts as it would
        // without the settings.
        port_.close();
        state_.comPort = defaultPort;
        status = 0;
        port_.open(state_.comPort, kModemRingSize, kModemRingSize, status);
    }
    if (status != 0) {
        port_.close();
        platform_.console.clear();
        showModemError();
        // A script that started the program must be able to tell.
        platform_.dos.exitProgram(kModemErrorStatus);
    }
    // A full speed the line cannot run falls back to the default rate.
    const bool speedTaken = port_.setSpeed(state_.speed, TerminalState{}.speed);
    port_.setFraming(state_.framing);

    characterSets_.loadCharacterSets(port_, terminalScreen_);
    // The set kept from the last run comes first, so that the banner is
    // typed in it.
    const Charset kept =
        start_.charset && (*start_.charset & 1) != 0 ? Charset::Lower : Charset::Upper;
    if (start_.charset && kept != state_.charset) {
        state_.charset = kept;
        characterSets_.selectCharacterSet(state_.charset);
    }

    display_.displayCode(147);
    screen_.setBorder(screen_.border());

    typeBanner(Text(kDisplayName) + " " + kVersion + "\r" +
               "A Commodore 64 terminal for PETSCII\r" + "bulletin boards, by its developers.\r" +
               "\r");
    const Text speed = state_.speed.text() + (state_.speed.isFull() ? "" : " baud");
    typeBanner(speed + " set, Alt-B to change.\r" + "Hit Alt-Z for help on more options!\r\r");
    if (!speedTaken) {
        screen_.showMessage(kFullSpeedRefused, box::kWarning, kFullSpeedRefusedShown_cs);
    }
    applyStartSettings();
    if (!start_.dialAtStart.empty()) dialAtStart();
}

void Program::typeBanner(const Text& text) {
    if (state_.charset == Charset::Lower) {
        typeLocally(text);
        return;
    }
    // In the upper-case set shifted letters are graphics: the text is typed
    // unshifted, which shows its letters as capitals.
    Text unshifted = text;
    for (char& c : unshifted) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    typeLocally(unshifted);
}

void Program::applyStartSettings() {
    if (start_.halfDuplex) state_.halfDuplex = *start_.halfDuplex ? kTrue : kFalse;
    if (!start_.lastNumber.empty()) dialer_.setDialNumber(start_.lastNumber);
    folders_.setDownloadFolder(start_.downloadFolder);
    folders_.setUploadFolder(start_.uploadFolder);
    boardDialing_.rememberStartValues();
}

void Program::dialAtStart() {
    const std::optional<BbsEntry> board = directory_.callBoard(start_.dialAtStart);
    if (!board) return;
    screen_.drawCursor(CursorDraw::Hide);
    screen_.saveScreen(true);
    boardDialing_.dialBoard(*board);
    screen_.restoreScreen(true);
    screen_.blinkSoon();
}

bool Program::loopPass() {
    Text key = platform_.keyboard.poll();
    if (!key.empty()) {
        if (commands_.dispatchCommand(key) == Dispatched::Exit) return false;
        if (!key.empty()) {
            const int16_t code = keys_.translateKey(key);
            uart_.comSend(Text(1, static_cast<char>(code)));
            if (state_.halfDuplex != 0) display_.displayCode(code);
        }
    }
    const Text received = display_.readReceived();
    if (!received.empty()) {
        captureCommands_.record(received);
        for (const char byte : received) {
            bool started = false;
            for (const char shown : zmodemStart_.feed(static_cast<uint8_t>(byte), started)) {
                display_.displayCode(static_cast<uint8_t>(shown));
            }
            if (started) {
                // The rest of the slice is the tail of the sender's first
                // header, which the download answers anyway.
                batch_.zmodemAutoDownload();
                screen_.blinkSoon();
                break;
            }
        }
    } else if (screen_.blinkDue()) {
        screen_.drawCursor(CursorDraw::Toggle);
    }
    // A quiet pass waits for the next turn of the cursor: the machine may
    // sleep until then, or until a key or a byte comes.
    clock_.endPass();
    return true;
}

void Program::shutDown() {
    capture_.stop();
    terminalScreen_.leaveTerminalScreen();
    port_.close();
    platform_.video.setMode(3);
    Console& out = platform_.console;
    out.print(Text("Thank you for using ") + kDisplayName + " " + kVersion + "!");
    out.print("");
    out.print(Text(kDisplayName) + " is free software, written and kept up by people who");
    out.print("still call PETSCII bulletin boards. If it served you well, please give");
    out.print("something back:");
    out.print("");
    out.print("  - Tell us which BBSes you call and how they look, so that the");
    out.print("    character sets and the colours stay true to the Commodore 64.");
    out.print("  - Report anything that went wrong: what you typed, what the BBS");
    out.print("    sent (--capture=FILE keeps it), and what you saw instead.");
    out.print("  - Send in fixes, phone-book entries and translations of the");
    out.print("    instructions.");
    out.print("");
    out.print(Text(kShortName) + ".DOC, the instructions textfile, says how to get sound, keep a");
    out.print("session (Alt-W) and save a screen (Alt-V) to send with a report.");
    out.print("");
    out.print("Happy calling!");
    platform_.dos.exitProgram();
    // exitProgram does not come back; the throw only tells the compiler so.
    throw ProgramExit{0};
}

void Program::typeLocally(const Text& text) {
    for (const char c : text) display_.displayCode(keys_.translateKey(Text(1, c)));
}

void Program::showModemError() {
    Console& out = platform_.console;
    out.print("");
    out.print("An error has occured in an attempt to access the modem. There");
    out.print("may not be enough memory for this program to run. Please try");
    out.print("deinstalling TSRs first, or you may have tried accessing the");
    out.print(Text("wrong COM port. Type '") + kShortName + " ?' at the DOS command-line for");
    out.print("a list of command-line options, including setting the correct");
    out.print("COM port.");
    out.print("");
    out.print("If the above fails, try calling one of the BBS's listed at");
    out.print(Text("the end of ") + kShortName + ".DOC instructions textfile, and leaving");
    out.print("a message for the developers there.");
}

}  // namespace kestrel
