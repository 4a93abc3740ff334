#pragma once
// Reading a PNG file back into pixels of 0x00RRGGBB (for golden pictures).

#include <cstdint>
#include <string>
#include <vector>

namespace kestrel::test {

// False when the file cannot be read or decoded.
bool readPngPixels(const std::string& path, std::vector<uint32_t>& pixels, int& width, int& height);

}  // namespace kestrel::test
