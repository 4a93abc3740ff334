/*
 * Splits a terminal's input into typed keys and finished pastes with a two-state scan: outside a
 * paste it looks for the start marker, inside one for the end marker. The state and any held tail
 * carry over between reads, so feed() must get the bytes in the order they arrived.
 */
#include "platform/clipboard/bracketed_paste.h"

#include <string_view>

namespace kestrel {

namespace {

constexpr std::string_view kStart = "\x1b[200~";
constexpr std::string_view kEnd = "\x1b[201~";

}  // namespace

void BracketedPaste::feed(const char* bytes, std::size_t count, std::string& keys,
                          std::vector<std::string>& pastes) {
    std::string data = std::move(held_);
    held_.clear();
    data.append(bytes, count);
    std::size_t i = 0;
    while (i < data.size()) {
        const std::string_view marker = inPaste_ ? kEnd : kStart;
        std::string& sink = inPaste_ ? paste_ : keys;
        const std::size_t esc = data.find('\x1b', i);
        if (esc == std::string::npos) {
            sink.append(data, i, std::string::npos);
            break;
        }
        sink.append(data, i, esc - i);
        const std::string_view rest = std::string_view(data).substr(esc);
        // A tail that could still become the marker waits: a read ending in Esc [ 2 holds those
        // three bytes, and the next call puts them in front of its own.
        if (rest.size() < marker.size() && marker.substr(0, rest.size()) == rest) {
            held_ = std::string(rest);  // perhaps a marker cut by the read
            break;
        }
        if (rest.substr(0, marker.size()) == marker) {
            if (inPaste_) {
                pastes.push_back(std::move(paste_));
                paste_.clear();
            }
            inPaste_ = !inPaste_;
            i = esc + marker.size();
            continue;
        }
        // Another sequence, such as an arrow key: only its Esc is passed on here, and the scan
        // resumes right behind it.
        sink.push_back('\x1b');
        i = esc + 1;
    }
}

void BracketedPaste::flush(std::string& keys) {
    if (inPaste_ || held_.empty()) return;
    keys += held_;
    held_.clear();
}

}  // namespace kestrel
