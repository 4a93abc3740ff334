/*
 * Renders the adapter once and writes that single buffer out as one or two PNG files, so both
 * sizes show the same moment. The name is settled first and shared by the pair, and each file that
 * could be written adds its path to the result, so one failed write does not lose the other.
 */
#include "platform/sdl/screenshot.h"

#include <array>
#include <ctime>
#include <filesystem>

#include "platform/sdl/picture_scaling.h"
#include "platform/snapshot/png_writer.h"

namespace kestrel {

namespace {

// A name from the date and time whose files (both sizes) are not taken yet.
std::string freeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 64> stamp{};
    std::strftime(stamp.data(), stamp.size(), "kestrel-%Y%m%d-%H%M%S", &local);
    const std::string base(stamp.data());
    // Either name counts as taken, so a pair never gets two different suffixes: if only
    // base-1x.png exists, both files become base-2.
    auto taken = [](const std::string& name) {
        return std::filesystem::exists(name + ".png") || std::filesystem::exists(name + "-1x.png");
    };
    std::string name = base;
    for (int n = 2; taken(name); ++n) name = base + "-" + std::to_string(n);
    return name;
}

std::string absolute(const std::string& name) {
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(name, error);
    // When the path cannot be resolved the relative name is returned rather than an exception
    // thrown, since the file is already written.
    return error ? name : path.string();
}

}  // namespace

std::vector<uint32_t> scalePixels(const std::vector<uint32_t>& pixels, int width, int height,
                                  int toWidth, int toHeight) {
    const PictureScaling scaling(width, height, toWidth, toHeight);
    std::vector<uint32_t> out(static_cast<std::size_t>(scaling.width()) *
                              static_cast<std::size_t>(scaling.height()));
    for (int y = 0; y < scaling.height(); ++y) {
        // Rows are packed without padding, so row y starts at y * width; the pixel words pass
        // through unchanged.
        scaling.scaleRow(pixels.data(), y,
                         out.data() + static_cast<std::ptrdiff_t>(y) * scaling.width(),
                         [](uint32_t p) { return p; });
    }
    return out;
}

std::vector<std::string> saveScreenshots(const TextAdapter& adapter, int shownWidth,
                                         int shownHeight) {
    std::vector<uint32_t> pixels;
    adapter.render(pixels);
    const int width = adapter.renderWidth();
    const int height = adapter.renderHeight();
    const std::string stamp = freeStamp();
    std::vector<std::string> written;
    // With 640 x 400 pixels shown at 1280 x 800, stamp.png is the large one and stamp-1x.png the
    // small; shown at 640 x 400, or with no known size, stamp.png is the 1x picture.
    const bool scaled =
        shownWidth > 0 && shownHeight > 0 && (shownWidth != width || shownHeight != height);
    if (scaled) {
        const std::string name = stamp + ".png";
        if (writePng(name, scalePixels(pixels, width, height, shownWidth, shownHeight), shownWidth,
                     shownHeight)) {
            written.push_back(absolute(name));
        }
    }
    const std::string name = stamp + (scaled ? "-1x.png" : ".png");
    if (writePng(name, pixels, width, height)) written.push_back(absolute(name));
    return written;
}

}  // namespace kestrel
