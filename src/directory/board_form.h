#pragma once
// The form that adds a board to the directory or changes one: a box of the
// prompt colours over the list, a line a field. The name and the address
// are typed (characters added and taken back at the end, as in the dial
// box); the line kind, speed, framing and character set are chosen with
// Space and the cursor keys. Up and Down move between the fields, Return
// keeps the board, Esc leaves it as it was.

#include <optional>
#include <vector>

#include "core/clock.h"
#include "display/direct_video.h"
#include "display/screen.h"
#include "platform/console.h"
#include "platform/store.h"

namespace kestrel {

class BoardForm {
  public:
    BoardForm(Console& console, Clock& clock, DirectVideo& directVideo, Screen& screen);

    // Edits `board` in place; true when the user kept the changes.
    bool edit(BbsEntry& board, bool adding);

  private:
    enum Field { kName, kAddress, kLine, kSpeed, kFraming, kCharset, kFieldCount };

    void drawBox(bool adding);
    void drawField(int field);
    void placeCursor(int field);
    // Steps a chosen field by +1 or -1, round.
    void step(int field, int by);
    void showProblem(const Text& problem);
    // Chooses `speed` (nothing: as started) among the steps.
    void chooseSpeed(std::optional<Speed> speed);
    // While adding, a changed address sets the speed it starts with.
    void addressChanged(int field);
    BbsEntry result(const BbsEntry& original) const;

    Console& console_;
    Clock& clock_;
    DirectVideo& directVideo_;
    Screen& screen_;

    Text name_;
    Text address_;
    int line_ = 0;
    std::vector<std::optional<Speed>> speeds_;
    int speed_ = 0;
    // While adding, the speed follows the address until the user steps it.
    bool speedFollowsAddress_ = false;
    int framing_ = 0;
    int charset_ = 0;
};

}  // namespace kestrel
