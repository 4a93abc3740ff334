#pragma once
// SDL keyboard events to the key texts a PC BIOS gives: one character, or
// NUL followed by the extended scan code.
//
// No key is delivered twice. Printable characters come only from text-input
// events (so the user's layout decides them); special keys and every Ctrl or
// Alt combination come from key-down events, Alt+letter by the layout's key
// symbol (by the key's position when the layout has no Latin letter there).
// SDL on X11 also sends a text event for Alt+letter: the text that follows a
// key-down with Ctrl or Alt is dropped.
//
// AltGr. Where AltGr+key is a character of the layout, SDL reports AltGr as
// MODE, or as the right Alt alone. A key-down with the right Alt alone and a
// key that has a character is held back until the text event that follows
// it: when that text is the key's own character it was an Alt command; when
// it is another character, the character is delivered instead. A key-down
// that no text follows is delivered at the end of the batch of events
// (flush()), since SDL queues a key's text event together with its key-down.
//
// Alt + numeric keypad digits type the character with that decimal code
// (taken modulo 256, as the BIOS does) when Alt is let go.
//
// Alt-Enter and F11 toggle full screen, F12 takes a screenshot and
// Shift-Insert pastes: no Commodore key needs them. Shift-F12 goes to the
// program as its PC key (the screen save).

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace kestrel {

enum class WindowCommand { None, ToggleFullscreen, Screenshot, Paste };

struct MappedKey {
    Text text;  // empty for a window command
    WindowCommand command = WindowCommand::None;
    friend bool operator==(const MappedKey&, const MappedKey&) = default;
};

class KeyMapper {
  public:
    // One SDL event; what is ready is appended to `out`. Events other than
    // key-down, key-up and text input are ignored.
    void handle(const SDL_Event& event, std::vector<MappedKey>& out);
    // The batch of events has ended: a key held back for its text event
    // is delivered now.
    void flush(std::vector<MappedKey>& out);

    void keyDown(const SDL_Keysym& key, std::vector<MappedKey>& out);
    void keyUp(const SDL_Keysym& key, std::vector<MappedKey>& out);
    void textInput(std::string_view utf8, std::vector<MappedKey>& out);

  private:
    struct Held {
        Text text;         // the Alt command
        char32_t ownChar;  // the key's own character, lower case
    };

    std::optional<Held> held_;
    bool dropNextText_ = false;
    // Alt + keypad digits typed so far; -1 when none.
    int altCode_ = -1;
};

// The code page 437 code of a character, or nothing when it has none (or is
// a control character).
std::optional<uint8_t> unicodeToCp437(char32_t codePoint);

}  // namespace kestrel
