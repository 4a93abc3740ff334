#pragma once
// One session of the real program, headless, with a script of keys against
// a BBS peer: the dialling that every scenario starts with, the run in a
// scratch directory, and what the screen dumps and the peer said.

#include <functional>
#include <string>
#include <vector>

#include "bbs_peer_process.h"
#include "run_binary.h"
#include "support/scratch_dir.h"

namespace kestrel::test {

// What the BBS sends when a caller has pressed Return, and what the user
// waits for before going on.
inline const std::string kWelcome = "Welcome to the Kestrel BBS";

// The peer's first steps: answer the call, wait for the caller's Return,
// clear the screen and greet in white.
std::vector<std::string> answerSteps();

// Alt-D, the BBS's address and Return: the dialer starts the call.
std::string dialKeys(const BbsPeer& peer);

// The user's first steps: Alt-D, the BBS's address, Return; once the
// dialer shows CONNECT a key ends its note early (that key is discarded),
// Return wakes the BBS, and the welcome shows.
std::string dialScript(const BbsPeer& peer);

// Once `cue` shows: PgUp (upload) or PgDn, the file name as typed, Return,
// the end of the transfer (within `limit_cs`), and the screen dumped as
// window.json.
std::string transferScript(const std::string& cue, bool upload, const std::string& fileName,
                           int limit_cs = 6000);

class BbsSession {
  public:
    // Runs the program in the scratch directory with `script`; `tail` is the
    // program's own command line (for example "B38400"). `signal`, when not
    // 0, is sent to it once `signalWhen` answers true. A program still
    // running after `limit_s` seconds is stopped.
    RunResult run(const std::string& script, const std::vector<std::string>& tail = {},
                  int signal = 0, const std::function<bool()>& signalWhen = {}, int limit_s = 150);

    ScratchDir& dir() { return dir_; }
    // The 25 rows of a dump the script wrote into the scratch directory,
    // blanks at the end removed; empty when there is no such dump.
    std::vector<std::string> rows(const std::string& dump) const;
    // The rows joined by newlines, for failure messages and searches.
    std::string screen(const std::string& dump) const;

  private:
    ScratchDir dir_;
};

// `count` pseudo-random bytes: a few hundred hold every value, 0xFF (telnet's
// IAC), CR, the XMODEM control bytes and 26 (the padding) among them.
std::string sampleData(std::size_t count);

// Empty when `received` is `sent` as XMODEM delivers it: the data, then at
// most one block of 26s filling the last block; otherwise what differs.
std::string xmodemMismatch(const std::string& sent, const std::string& received);

// The peer's report lines, one per line, for failure messages.
std::string joined(const std::vector<std::string>& lines);

}  // namespace kestrel::test
