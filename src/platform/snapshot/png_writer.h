#pragma once
// PNG images of the adapter's pixels (screenshots).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/text_adapter.h"

namespace kestrel {

// Encodes `width` x `height` pixels of 0x00RRGGBB, row after row, as an
// 8-bit RGB PNG. Empty when the sizes do not match or encoding fails.
std::vector<uint8_t> encodePng(const std::vector<uint32_t>& pixels, int width, int height);

// Writes the pixels as a PNG file; false when it cannot be written.
bool writePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height);

// Renders the adapter and writes it as a PNG file.
bool writeScreenPng(const std::string& path, const TextAdapter& adapter);

}  // namespace kestrel
