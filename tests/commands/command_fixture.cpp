/*
 * Runs scripted actions at virtual times while a command blocks, and gives the command tests a
 * started program to inspect. Timeline puts itself in front of the machine's front end, passes
 * calls on to it, and runs its due actions from pump(). CommandFixture starts the program on a
 * test machine, sends keys straight to the dispatcher and reads the results back from the
 * adapter's memory.
 */
#include "command_fixture.h"

#include <algorithm>
#include <utility>

#include "support/screen_text.h"

namespace kestrel::test {

Timeline::Timeline(TestMachine& machine)
    : machine_(machine), inner_(machine.machine().frontend()), start_us_(machine.now_us()) {
    machine_.machine().setFrontend(this);
}

Timeline::~Timeline() {
    // Timelines must end in the reverse order of their creation, or a wrong front end is put back.
    machine_.machine().setFrontend(inner_);
}

void Timeline::at(int centiseconds, std::function<void()> action) {
    const int64_t due_us = start_us_ + int64_t{centiseconds} * 10000;
    // Searches just the actions not yet run. Actions due at the same time keep the order in which
    // they were added.
    const auto place =
        std::upper_bound(actions_.begin() + static_cast<std::ptrdiff_t>(next_), actions_.end(),
                         due_us, [](int64_t due, const Action& a) { return due < a.due_us; });
    actions_.insert(place, Action{due_us, std::move(action)});
}

void Timeline::pressAt(int centiseconds, const Text& key) {
    at(centiseconds, [this, key] { machine_.pressKey(key); });
}

void Timeline::pump(Machine& machine) {
    if (inner_ != nullptr) inner_->pump(machine);
    while (next_ < actions_.size() && actions_[next_].due_us <= machine_.now_us()) {
        // Moved out first: an action may schedule more.
        auto run = std::move(actions_[next_].run);
        // Advanced before the call, so an action added by run() lands behind this one.
        ++next_;
        run();
    }
}

int64_t Timeline::nextLook_us(Machine& machine) {
    // A negative value means that no look is asked for.
    const int64_t inner = inner_ != nullptr ? inner_->nextLook_us(machine) : -1;
    if (next_ == actions_.size()) return inner;
    const int64_t due_us = actions_[next_].due_us;
    return inner >= 0 ? std::min(inner, due_us) : due_us;
}

void Timeline::waitEvents(std::vector<pollfd>& fds, int64_t timeout_us) {
    if (inner_ != nullptr) inner_->waitEvents(fds, timeout_us);
}

CommandFixture::CommandFixture(TestMachine::Options options, std::vector<BbsEntry> boards)
    : tm_(std::move(options)), store_(std::move(boards)), program_(tm_.platform(), store_) {}

void CommandFixture::SetUp() {
    program_.startUp();
    ASSERT_EQ(adapter().mode, 1);
    ASSERT_EQ(state().charset, Charset::Lower);
}

Text CommandFixture::dispatch(const Text& key) {
    Text text = key;
    dispatched_ = program_.commands().dispatchCommand(text);
    return text;
}

ScreenCells CommandFixture::cells() {
    ScreenCells copy{};
    std::copy_n(adapter().text.begin(), copy.size(), copy.begin());
    return copy;
}

std::string CommandFixture::text(int firstRow, int lastRow) {
    return screenText(adapter().text.data(), state().charset, firstRow, lastRow);
}

std::string CommandFixture::rowText(int row) {
    std::string line = text(row, row);
    // On a blank row the search gives npos, and npos + 1 is 0, so the whole line is erased.
    line.erase(line.find_last_not_of(" \n") + 1);
    line.erase(0, line.find_first_not_of(' '));
    return line;
}

bool CommandFixture::fontIs(int set) {
    const auto& data = program_.characterSets().fontData();
    // A set takes 2048 bytes, so set 1 starts at byte 2048.
    return std::equal(adapter().font.begin(), adapter().font.end(), data.begin() + 2048 * set);
}

}  // namespace kestrel::test
