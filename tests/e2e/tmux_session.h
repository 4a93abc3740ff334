#pragma once
// The real kestrel binary in a tmux pane of its own tmux server: keys sent
// with send-keys, the screen read with capture-pane, as a user in a text
// terminal would see it.

#include <functional>
#include <string>
#include <vector>

namespace kestrel::test {

class TmuxSession {
  public:
    // Starts `command` (run by /bin/sh in `directory`) in a pane of cols x
    // rows. When the command ends the pane prints "STATUS=<exit status>" and
    // stays.
    TmuxSession(const std::string& command, const std::string& directory, int cols, int rows);
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // The pane's text; with `colours` its SGR sequences too.
    std::string capture(bool colours = false);
    // tmux's format variables of the pane, for example "#{alternate_on}".
    std::string query(const std::string& format);
    void sendKeys(const std::vector<std::string>& keys);
    // Pastes `text` as tmux's paste-buffer does: bracketed when the program
    // asked for bracketed paste.
    void paste(const std::string& text);
    void resize(int cols, int rows);

    // Polls the pane until `done` is true of its text; false after
    // `timeout_ms`.
    bool waitFor(const std::function<bool(const std::string&)>& done, int timeout_ms = 10000);
    bool waitForText(const std::string& text, int timeout_ms = 10000);

  private:
    std::string tmux(const std::string& arguments);
    std::string socket_;
};

// Runs a shell command and returns its standard output.
std::string runCommand(const std::string& command);
// Quotes `text` for /bin/sh.
std::string shellQuote(const std::string& text);
// A new empty directory for one test.
std::string makeTestDirectory();

}  // namespace kestrel::test
