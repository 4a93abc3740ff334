/*
 * Builds the text that drives both ends of a call, steps for the BBS peer and key scripts for the
 * program, then runs the program and reads back its screen dumps. The script builders nest,
 * dialScript extending dialKeys, and their strings are joined by the caller into one script for
 * run. The dumps that script writes are what rows and screen read afterwards. The data helpers
 * make repeatable file contents and check what a transfer delivered.
 */
#include "bbs_session.h"

#include <cstdio>
#include <filesystem>

#include "support/screen_dump_reader.h"

namespace kestrel::test {

std::vector<std::string> answerSteps() {
    // The doubled backslashes keep the escapes as text within the step instead of putting raw
    // bytes there.
    return {"answer", "expect \\r", "print \\x93\\x05" + kWelcome + "\\r"};
}

// The port is fixed into the text here, so the peer must already be listening; otherwise the
// script dials port 0.
std::string dialKeys(const BbsPeer& peer) {
    return "wait 50\n"
           "key Alt-D\n"
           "until NUMBER TO DIAL: 300\n"
           "type " +
           peer.address() +
           "\n"
           "key Enter\n";
}

std::string dialScript(const BbsPeer& peer) {
    return dialKeys(peer) +
           "until CONNECT 1500\n"
           "key Space\n"
           "key Enter\n"
           "until " +
           kWelcome + " 1000\n";
}

std::string transferScript(const std::string& cue, bool upload, const std::string& fileName,
                           int limit_cs) {
    return "until " + cue + " 500\n" + (upload ? "key PgUp\n" : "key PgDn\n") +
           (upload ? "until UPLOAD FILE: 300\n" : "until DOWNLOAD FILE: 300\n") + "type " +
           fileName + "\nkey Enter\nuntil Transfer completed " + std::to_string(limit_cs) +
           "\ndump window.json\n";
}

RunResult BbsSession::run(const std::string& script, const std::vector<std::string>& tail,
                          int signal, const std::function<bool()>& signalWhen, int limit_s) {
    ScratchDir::write(dir_ / "script.txt", script);
    RunOptions options;
    options.args = {"--frontend=headless", "--script=" + dir_ / "script.txt"};
    options.args.insert(options.args.end(), tail.begin(), tail.end());
    // Bare dump names in a script land here, where rows looks for them.
    options.workingDirectory = dir_.path().string();
    options.timeout_s = limit_s;
    options.signal = signal;
    options.signalWhen = signalWhen;
    return runKestrelBinary(options);
}

std::vector<std::string> BbsSession::rows(const std::string& dump) const {
    std::vector<std::string> rows;
    const Json screen = readJsonFile(dir_ / dump);
    if (screen.is_discarded()) return rows;
    for (const auto& row : screen.at("text")) rows.push_back(trimmedRight(row.get<std::string>()));
    return rows;
}

std::string BbsSession::screen(const std::string& dump) const {
    return joined(rows(dump));
}

std::string sampleData(std::size_t count) {
    std::string data(count, '\0');
    // The state must not start at zero: shifts and XORs would then yield only zeros. The fixed
    // seed gives the same bytes on every call.
    uint32_t state = 2463534242u;
    for (char& byte : data) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state & 0xFF);
    }
    return data;
}

std::string xmodemMismatch(const std::string& sent, const std::string& received) {
    // Checked first so that the indexing and the unsigned subtraction below stay in range.
    if (received.size() < sent.size()) {
        return "only " + std::to_string(received.size()) + " of " + std::to_string(sent.size()) +
               " bytes";
    }
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] != received[i]) return "byte " + std::to_string(i) + " differs";
    }
    const std::size_t padding = received.size() - sent.size();
    // For 300 bytes sent, 384 received passes with 84 of padding, and 1408 fails with 1108.
    if (received.size() % 128 != 0 || padding >= 1024) {
        return std::to_string(received.size()) + " bytes is not the data in whole blocks";
    }
    for (std::size_t i = sent.size(); i < received.size(); ++i) {
        if (received[i] != 26) return "padding byte " + std::to_string(i) + " is not 26";
    }
    return "";
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace kestrel::test
