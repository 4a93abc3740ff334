/*
 * Hands out paragraph blocks below segment A000h without a free list: the map of blocks, ordered
 * by segment, is the only record, and the gaps in it are the free memory. Allocation and the
 * largest-free query walk those gaps in the same way. A block's bytes live in its map entry, so a
 * pointer from blockData ends when the block is freed.
 */
#include "platform/pc/memory_pool.h"

#include <algorithm>

namespace kestrel {

MemoryPool::MemoryPool(uint16_t capacity_paragraphs)
    : capacity_(std::min(capacity_paragraphs, kMaxParagraphs)),
      first_(static_cast<uint16_t>(kTopSegment - capacity_)) {}

std::optional<uint16_t> MemoryPool::allocate(uint16_t paragraphs) {
    const uint32_t wanted = std::max<uint32_t>(paragraphs, 1);
    uint32_t gapStart = first_;
    bool found = false;
    for (const auto& [segment, block] : blocks_) {
        // Blocks never overlap and come in rising order, so this unsigned difference cannot wrap.
        // With blocks at 2000h (10h long) and 2020h the gap is 10h: enough for a request of 10h,
        // not of 11h.
        if (segment - gapStart >= wanted) {
            found = true;
            break;
        }
        gapStart = static_cast<uint32_t>(segment) + block.paragraphs;
    }
    if (!found && kTopSegment - gapStart < wanted) return std::nullopt;
    const auto segment = static_cast<uint16_t>(gapStart);
    Block& block = blocks_[segment];
    block.paragraphs = static_cast<uint16_t>(wanted);
    block.bytes.assign(static_cast<std::size_t>(wanted) * 16, 0);
    return segment;
}

void MemoryPool::free(uint16_t segment) {
    blocks_.erase(segment);
}

uint8_t* MemoryPool::blockData(uint16_t segment) {
    auto it = blocks_.find(segment);
    return it == blocks_.end() ? nullptr : it->second.bytes.data();
}

uint16_t MemoryPool::blockParagraphs(uint16_t segment) const {
    auto it = blocks_.find(segment);
    return it == blocks_.end() ? 0 : it->second.paragraphs;
}

uint16_t MemoryPool::largestFree() const {
    uint32_t best = 0;
    uint32_t gapStart = first_;
    for (const auto& [segment, block] : blocks_) {
        best = std::max<uint32_t>(best, segment - gapStart);
        gapStart = static_cast<uint32_t>(segment) + block.paragraphs;
    }
    // The tail above the last block is a gap too; in an empty pool it is the whole capacity.
    best = std::max<uint32_t>(best, kTopSegment - gapStart);
    return static_cast<uint16_t>(best);
}

uint32_t MemoryPool::totalFree() const {
    uint32_t used = 0;
    for (const auto& entry : blocks_) used += entry.second.paragraphs;
    return capacity_ - used;
}

}  // namespace kestrel
