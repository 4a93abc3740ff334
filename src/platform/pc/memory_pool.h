#pragma once
// The DOS memory arena: blocks of 16-byte paragraphs (INT 21h AH=48h/49h)
// from a pool of a set capacity that ends at the 640 KB line (segment A000h),
// so "no memory" can be produced at will.
//
// First fit from the lowest segment. The arena headers DOS keeps in front of
// each block are not modelled: a pool of N paragraphs gives exactly N
// paragraphs of blocks. A request for 0 paragraphs gets one. Freeing a
// segment that is not a block's start is ignored (DOS would answer error 9).
// The capacity is cut to 9000h paragraphs (the pool then starts at 1000h).

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kestrel {

class MemoryPool {
  public:
    static constexpr uint16_t kTopSegment = 0xA000;
    static constexpr uint16_t kMaxParagraphs = 0x9000;

    explicit MemoryPool(uint16_t capacity_paragraphs);

    std::optional<uint16_t> allocate(uint16_t paragraphs);
    void free(uint16_t segment);
    // The bytes of the block that starts at `segment` (paragraphs * 16 of
    // them, zero when allocated); null for anything else.
    uint8_t* blockData(uint16_t segment);
    uint16_t blockParagraphs(uint16_t segment) const;

    uint16_t capacity() const { return capacity_; }
    uint16_t firstSegment() const { return first_; }
    // Paragraphs in the largest free block (what AH=48h reports in BX).
    uint16_t largestFree() const;
    uint32_t totalFree() const;
    std::size_t blockCount() const { return blocks_.size(); }

  private:
    struct Block {
        uint16_t paragraphs = 0;
        std::vector<uint8_t> bytes;
    };
    uint16_t capacity_;
    uint16_t first_;
    std::map<uint16_t, Block> blocks_;  // by segment
};

}  // namespace kestrel
