/*
 * Decodes an image with stb_image, compiled privately into this source, and packs each pixel into
 * one integer.
 */
#include "support/png_reader.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace kestrel::test {

bool readPngPixels(const std::string& path, std::vector<uint32_t>& pixels, int& width,
                   int& height) {
    int channels = 0;
    // The last argument forces three bytes per pixel; channels receives the file's own count. On
    // failure pixels keeps its old contents.
    stbi_uc* data = stbi_load(path.c_str(), &width, &height, &channels, 3);
    if (data == nullptr) return false;
    pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // Bytes 0x12, 0x34 and 0x56 become 0x123456.
        pixels[i] = uint32_t{data[3 * i]} << 16 | uint32_t{data[3 * i + 1]} << 8 | data[3 * i + 2];
    }
    stbi_image_free(data);
    return true;
}

}  // namespace kestrel::test
