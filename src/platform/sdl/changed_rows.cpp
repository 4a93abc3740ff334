#include "platform/sdl/changed_rows.h"

#include <array>
#include <cstring>

namespace kestrel {

namespace {

// A row's hash in four lanes, each taking every fourth 64-bit word as
// lane = (lane ^ word) * odd constant. Each step is a bijection of the
// lane, so a change within one word always changes the hash; the lanes run
// side by side, four times as fast as one chain (std::hash, a byte-wise
// Murmur, took ten times as long as comparing the rows).
uint64_t rowHash(const uint32_t* row, std::size_t pixels) {
    constexpr uint64_t kOdd = 0x9E3779B97F4A7C15u;
    constexpr std::size_t kLanes = 4;
    constexpr std::size_t kStep = kLanes * sizeof(uint64_t) / sizeof(uint32_t);
    std::array<uint64_t, kLanes> lanes{1, 2, 3, 4};
    std::size_t i = 0;
    for (; i + kStep <= pixels; i += kStep) {
        for (std::size_t lane = 0; lane < kLanes; ++lane) {
            uint64_t word = 0;
            std::memcpy(&word, row + i + lane * 2, sizeof word);
            lanes[lane] = (lanes[lane] ^ word) * kOdd;
        }
    }
    for (; i < pixels; ++i) lanes[0] = (lanes[0] ^ row[i]) * kOdd;
    // Each lane through a bijection of the ones before: a change in one
    // lane shows in the result.
    uint64_t hash = 0;
    for (const uint64_t lane : lanes) hash = (hash ^ lane) * kOdd;
    return hash;
}

}  // namespace

ChangedRows::Change ChangedRows::update(const std::vector<uint32_t>& frame, int width, int height) {
    Change change;
    change.whole = width != width_ || height != height_ || hashes_.empty();
    width_ = width;
    height_ = height;
    hashes_.resize(static_cast<std::size_t>(height));
    int first = height;
    int end = 0;
    for (int y = 0; y < height; ++y) {
        const uint64_t hash =
            rowHash(frame.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                    static_cast<std::size_t>(width));
        uint64_t& shown = hashes_[static_cast<std::size_t>(y)];
        if (hash != shown || change.whole) {
            if (first == height) first = y;
            end = y + 1;
        }
        shown = hash;
    }
    change.rows = first < end ? RowSpan{first, end} : RowSpan{};
    return change;
}

void ChangedRows::forget() {
    hashes_.clear();
}

}  // namespace kestrel
