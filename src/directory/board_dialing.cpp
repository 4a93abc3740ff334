#include "directory/board_dialing.h"

#include "directory/board_list.h"

namespace kestrel {

BoardDialing::BoardDialing(TerminalState& state, PortOperations& port, DirectoryScreen& directory,
                           AutoDialer& dialer)
    : state_(state), port_(port), directory_(directory), dialer_(dialer) {}

void BoardDialing::rememberStartValues() {
    startSpeed_ = state_.speed;
    startFraming_ = state_.framing;
    startCharset_ = state_.charset;
}

void BoardDialing::runDirectory() {
    if (const std::optional<BbsEntry> board = directory_.pickBoard()) dialBoard(*board);
}

std::optional<Text> BoardDialing::pickDestination() {
    const std::optional<BbsEntry> board = directory_.pickBoard();
    if (!board) return std::nullopt;
    return prepare(*board);
}

void BoardDialing::dialBoard(const BbsEntry& board) {
    dialer_.dialDestination(prepare(board));
}

Text BoardDialing::prepare(const BbsEntry& board) {
    // A board kept at full speed, called through a line with a real rate
    // (a modem on a serial port), goes at the rate the port has.
    const Speed current = state_.speed;
    state_.speed = board.speed.value_or(startSpeed_);
    port_.setSpeed(state_.speed, current);
    state_.framing = board.framing.value_or(startFraming_);
    port_.setFraming(state_.framing);
    // The screen comes back with the saved state; the set goes with it.
    state_.saved.charset = board.charset.value_or(startCharset_);
    return dialString(board);
}

}  // namespace kestrel
