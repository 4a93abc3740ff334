#pragma once
// Keys typed in a text terminal, as the PC keyboard would give them: the key
// texts the program reads (one character, or NUL and the extended scan
// code). libtermkey decodes the terminal's sequences; pcKeyText() maps one
// decoded key. Alt arrives as the meta (Esc) prefix, modified function and
// cursor keys in xterm's encoding; a terminfo that names Shift-F1 kf13 and
// Ctrl-F1 kf25 (xterm's) has its F13-F63 folded back to F1-F12 with their
// modifiers.

#include <termkey.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace kestrel {

// The key text for one decoded key; none for keys the PC keyboard has no
// text for (mouse reports, Ctrl-Alt combinations, unmapped characters).
std::optional<Text> pcKeyText(const TermKeyKey& key);

// libtermkey over bytes the caller reads: the same path for the terminal and
// for tests fed from a buffer.
class KeyDecoder {
  public:
    // `term` selects the terminfo entry (the TERM variable).
    explicit KeyDecoder(const std::string& term);
    ~KeyDecoder();
    KeyDecoder(const KeyDecoder&) = delete;
    KeyDecoder& operator=(const KeyDecoder&) = delete;

    // Decodes `bytes` and appends the key texts of every complete key.
    void feed(const char* bytes, std::size_t count, std::vector<Text>& keys);
    // True while the bytes end in what may begin a longer sequence (a lone
    // Esc above all); after waitTime_ms() without more bytes, flush() takes
    // it as it stands.
    bool pending() const { return pending_; }
    void flush(std::vector<Text>& keys);
    int waitTime_ms() const;

  private:
    void drain(std::vector<Text>& keys, bool force);

    TermKey* termkey_ = nullptr;
    bool pending_ = false;
};

}  // namespace kestrel
