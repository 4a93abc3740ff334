#pragma once
// The BBS directory on the whole 40x25 screen: the boards a line each with
// the date of the last call, the chosen board's address and settings below,
// the keys at the foot. Up/Down, PgUp/PgDn, Home/End move; typing the first
// letters of a name goes to the first board that starts with them; Ins
// adds a board, F2 changes the chosen one, Del deletes it, F5 sorts by name
// or by last call; Return picks the board to dial, Esc leaves.
//
// Every change is stored at once through the host store. The screen is
// drawn over whatever was there; the caller saves and restores it.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "directory/board_form.h"
#include "directory/board_list.h"
#include "display/direct_video.h"
#include "display/screen.h"
#include "platform/platform.h"
#include "platform/store.h"

namespace kestrel {

class DirectoryScreen {
  public:
    static constexpr int kListTop = 3;
    static constexpr int kListRows = 17;

    DirectoryScreen(Platform& platform, Clock& clock, DirectVideo& directVideo, Screen& screen,
                    HostStore& store);

    // Runs until Esc (nothing) or Return on a board: that board, its last
    // call stamped and stored.
    std::optional<BbsEntry> pickBoard();
    // The board `name` means (its name or its unique first letters), its
    // last call stamped and stored, without the screen.
    std::optional<BbsEntry> callBoard(const Text& name);

    // The boards in the order shown (after pickBoard, as it left them).
    const std::vector<BbsEntry>& boards() const { return boards_; }

  private:
    void load();
    void drawAll();
    void drawTitle();
    void drawList();
    void drawRow(int listRow);
    void drawDetails();
    void drawMessage();
    void drawFooter();
    void select(std::ptrdiff_t index);
    void addBoard();
    void changeBoard();
    void deleteBoard();
    void nextSortOrder();
    // A typed letter for the search; true when it was taken.
    bool searchFor(const Text& key);
    void store();
    // Stamps the chosen board's last call and stores the list.
    BbsEntry stampCall();
    void print(int row, int col, int fg, const Text& text);

    Clock& clock_;
    DirectVideo& directVideo_;
    Screen& screen_;
    HostStore& store_;
    BoardForm form_;

    std::vector<BbsEntry> boards_;
    // Set once the user sorted; the list keeps that order when it comes back.
    std::optional<SortOrder> order_;
    std::size_t selected_ = 0;
    std::size_t top_ = 0;
    Text search_;
    Text message_;
};

}  // namespace kestrel
