// Screenshots: the PNG encoder's output decoded again by stb_image.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/pc/video_bios_model.h"
#include "platform/snapshot/png_writer.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace kestrel {
namespace {

// Encodes pixels to PNG and lets an independent decoder, stb_image, read them back, so an encoder
// error cannot cancel itself out. The first test also looks at the raw bytes: the eight-byte
// signature here and the big-endian sizes in the header. The last one goes through a real file and
// compares it with the adapter's render size.
const std::vector<uint8_t> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Reads four bytes from `at`, so the caller must know that at + 3 is inside the vector. Widening
// before the shift keeps a top byte of 0x80 or more out of the sign bit of an int.
uint32_t bigEndian32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 |
           uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

TEST(PngTest, EncodedPixelsDecodeToTheSameImage) {
    const std::vector<uint32_t> pixels{0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF};
    const std::vector<uint8_t> png = encodePng(pixels, 3, 2);

    // 33 bytes are the signature (8) and the whole IHDR chunk (4 length, 4 type, 13 data, 4 CRC).
    // Stopping here keeps the reads at 16 and 20 in bounds.
    ASSERT_GT(png.size(), 33u);
    EXPECT_TRUE(std::equal(kSignature.begin(), kSignature.end(), png.begin()));
    EXPECT_EQ(bigEndian32(png, 16), 3u);  // IHDR width
    EXPECT_EQ(bigEndian32(png, 20), 2u);  // IHDR height

    int w = 0, h = 0, channels = 0;
    // The final 3 forces RGB output, so the buffer holds three bytes per pixel whatever the file's
    // own channel count is.
    stbi_uc* decoded =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 3);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t back =
            uint32_t{decoded[i * 3]} << 16 | uint32_t{decoded[i * 3 + 1]} << 8 | decoded[i * 3 + 2];
        EXPECT_EQ(back, pixels[i]) << i;
    }
    stbi_image_free(decoded);
}

TEST(PngTest, MismatchedSizeGivesNothing) {
    // Five pixels cannot fill 3 x 2. A 0 x 0 image is refused too, although its pixel count
    // matches.
    EXPECT_TRUE(encodePng(std::vector<uint32_t>(5), 3, 2).empty());
    EXPECT_TRUE(encodePng({}, 0, 0).empty());
}

TEST(PngTest, ScreenshotFileHasTheRenderSize) {
    TextAdapter adapter;
    VideoBiosModel bios(adapter);
    bios.setMode(1);
    bios.setBorder(4);
    const char* dir = std::getenv("KESTREL_TEST_TMP");
    std::string path = dir ? dir : ::testing::TempDir();
    // The directory named by the environment may not exist yet; the quotes keep a path with spaces
    // in one piece.
    std::system(("mkdir -p '" + path + "'").c_str());
    path += "/adapter_shot.png";

    ASSERT_TRUE(writeScreenPng(path, adapter));
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> png{std::istreambuf_iterator<char>(file), {}};
    int w = 0, h = 0, channels = 0;
    stbi_uc* decoded =
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 3);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(w, adapter.renderWidth());
    EXPECT_EQ(h, adapter.renderHeight());
    // The first decoded pixel is the top-left corner, which belongs to the border.
    EXPECT_EQ(decoded[0], 0xAA);  // border: default colour 4, red
    EXPECT_EQ(decoded[1], 0x00);
    stbi_image_free(decoded);

    EXPECT_FALSE(writeScreenPng("/nonexistent-dir/shot.png", adapter));
}

}  // namespace
}  // namespace kestrel
