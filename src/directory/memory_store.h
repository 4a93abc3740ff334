#pragma once
// A directory kept in memory for one run: what the terminal has when the
// host keeps nothing (and what tests hand it). Its clock reads a set time.

#include <optional>
#include <vector>

#include "platform/store.h"

namespace kestrel {

class MemoryStore : public HostStore {
  public:
    MemoryStore() = default;
    explicit MemoryStore(std::vector<BbsEntry> boards) : boards_(std::move(boards)) {}

    std::vector<BbsEntry> loadDirectory(Text& /*problem*/) override { return boards_; }
    bool saveDirectory(const std::vector<BbsEntry>& entries, Text& problem) override {
        if (failure_) {
            problem = *failure_;
            return false;
        }
        boards_ = entries;
        ++saves_;
        return true;
    }
    std::optional<CallTime> now() override { return now_; }

    const std::vector<BbsEntry>& boards() const { return boards_; }
    int saves() const { return saves_; }
    void setNow(std::optional<CallTime> now) { now_ = now; }
    // Makes every later save fail with `problem`, as a full disk would.
    void failSaves(std::optional<Text> problem) { failure_ = std::move(problem); }

  private:
    std::vector<BbsEntry> boards_;
    std::optional<CallTime> now_;
    std::optional<Text> failure_;
    int saves_ = 0;
};

}  // namespace kestrel
