/*
 * Turns packed 32-bit pixels into PNG bytes in memory and, on request, stores them in a file.
 * writeScreenPng renders the adapter and hands the pixels to writePng, which calls encodePng and
 * opens the file only once there are bytes to store. An empty vector is the failure sign between
 * these steps, so a failed encoding leaves an existing file untouched.
 */
#include "platform/snapshot/png_writer.h"

#include <fstream>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace kestrel {

namespace {

constexpr int kChannels = 3;

// `context` is the vector given to stbi_write_png_to_func; appending keeps the result whole
// however many pieces arrive.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> encodePng(const std::vector<uint32_t>& pixels, int width, int height) {
    std::vector<uint8_t> png;
    // The signs are checked first because a negative size would become a huge size_t; widening
    // before the multiplication avoids int overflow.
    if (width <= 0 || height <= 0 ||
        pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) {
        return png;
    }
    std::vector<uint8_t> rgb;
    rgb.reserve(pixels.size() * kChannels);
    for (const uint32_t p : pixels) {
        // The casts keep the low eight bits: 0x00123456 gives 0x12, 0x34, 0x56.
        rgb.push_back(static_cast<uint8_t>(p >> 16));
        rgb.push_back(static_cast<uint8_t>(p >> 8));
        rgb.push_back(static_cast<uint8_t>(p));
    }
    if (stbi_write_png_to_func(appendBytes, &png, width, height, kChannels, rgb.data(),
                               width * kChannels) == 0) {
        png.clear();
    }
    return png;
}

bool writePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height) {
    const std::vector<uint8_t> png = encodePng(pixels, width, height);
    if (png.empty()) return false;
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing flushes the buffer, so a write error that appears only then still makes the result
    // false.
    file.close();
    return static_cast<bool>(file);
}

bool writeScreenPng(const std::string& path, const TextAdapter& adapter) {
    std::vector<uint32_t> pixels;
    adapter.render(pixels);
    return writePng(path, pixels, adapter.renderWidth(), adapter.renderHeight());
}

}  // namespace kestrel
