#pragma once
// A text terminal's bracketed paste: with mode 2004 on (the tty frontend's
// terminal screen asks for it), the terminal sends
// pasted text between ESC [ 200 ~ and ESC [ 201 ~. The splitter takes the
// bytes read from the terminal and separates the pasted text from the
// typed keys; the markers may be split across reads.

#include <string>
#include <vector>

namespace kestrel {

class BracketedPaste {
  public:
    // Appends the typed bytes to `keys` and each finished paste to `pastes`.
    // Bytes that may begin a marker wait for the next call.
    void feed(const char* bytes, std::size_t count, std::string& keys,
              std::vector<std::string>& pastes);
    // The input has gone quiet: bytes held back as a possible marker are
    // typed keys after all (a lone Esc). Inside a paste they stay.
    void flush(std::string& keys);
    bool inPaste() const { return inPaste_; }
    // Typed bytes are held back as a possible marker.
    bool holding() const { return !inPaste_ && !held_.empty(); }

  private:
    bool inPaste_ = false;
    std::string held_;   // a possible start of a marker
    std::string paste_;  // the paste so far
};

}  // namespace kestrel
