#pragma once
// A selection's text read from the X server, whatever its size.
//
// This SDL (2.26) reads the clipboard in one property only: an owner that
// hands over a large text in pieces (the INCR transfer of the ICCCM, which
// xclip and the toolkits use from about 1 MB on) gives it an empty text.
// The reader here asks for UTF8_STRING on a connection and a window of its
// own and takes an INCR transfer piece by piece. While it waits, the
// caller's `whileWaiting` runs, so that SDL can answer when its own window
// owns the selection (a copy of the screen pasted back).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kestrel {

struct SelectionText {
    enum class Result {
        Taken,     // `text` is the selection (may be empty)
        NoOwner,   // nothing is selected
        Refused,   // the owner has no text to give
        TooLarge,  // more than the most asked for; nothing kept
        NoAnswer,  // the owner stopped answering
        NoServer,  // no X server to ask
    };
    Result result = Result::NoServer;
    std::string text;
};

// `selection` is "CLIPBOARD" or "PRIMARY"; at most `maxBytes` are taken;
// the owner has `answer_ms` for each step of the transfer.
SelectionText readX11Selection(const char* selection, std::size_t maxBytes, int answer_ms,
                               const std::function<void()>& whileWaiting);

}  // namespace kestrel
