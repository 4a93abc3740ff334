// The picture drawn straight onto an X11 window, on the private Xvfb and on
// one without MIT-SHM: the window read back is the scaled source with black
// bars, a part drawn alone changes those rows only, and the bands go
// through shared memory only where the server offers it.

// GoogleTest first: Xlib defines None and Bool, names GoogleTest uses.
// clang-format off
#include <gtest/gtest.h>

#include "platform/sdl/x11_picture.h"
// clang-format on

#include <X11/Xutil.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "x_session.h"

namespace kestrel::test {
namespace {

// The 40-column source is a third of 1152 x 744 in both directions, so at that size each source
// pixel becomes a 3 x 3 block.
constexpr int kSourceWidth = 384;
constexpr int kSourceHeight = 248;

// The same size and seed give the same picture. The factor is odd, so the low 24 bits repeat only
// after 2^24 pixels: within one picture no two pixels share a colour, and a picture shifted by one
// pixel or row cannot pass.
std::vector<uint32_t> sourcePixels(int width, int height, uint32_t seed) {
    std::vector<uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // The mask drops the top byte, which windowPixels() drops too. Index 0 with seed 1 gives
        // 0x9E3779B1 and so 0x3779B1. Neither test picture contains black, so a source pixel is
        // never mistaken for a bar.
        pixels[i] = static_cast<uint32_t>((i + seed) * 2654435761u) & 0xFFFFFFu;
    }
    return pixels;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The parameter says whether the server has MIT-SHM: true takes the shared Xvfb that DISPLAY
// names, false a second one started without the extension.
class X11PictureTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        const bool withShm = GetParam();
        // A skip or a failed assertion here still runs TearDown, with no display open and window_
        // at 0.
        if (!startXvfb()) GTEST_SKIP() << "no Xvfb";
        std::optional<std::string> name;
        if (withShm) {
            name = std::getenv("DISPLAY");
        } else {
            // This server is not put in DISPLAY, so its name has to be handed to XOpenDisplay.
            name = startXvfbWith({"-extension", "MIT-SHM"});
        }
        ASSERT_TRUE(name.has_value()) << "no Xvfb without MIT-SHM";
        display_.reset(XOpenDisplay(name->c_str()));
        ASSERT_NE(display_, nullptr) << *name;
    }

    void TearDown() override {
        // The picture goes first, while its window and display still exist. The display itself is
        // closed later, when the fixture's members are destroyed.
        picture_.reset();
        if (window_ != 0) XDestroyWindow(display_.get(), window_);
    }

    // A mapped window of `width` x `height` filled with grey, and the
    // picture on it.
    void openWindow(int width, int height) {
        Display* d = display_.get();
        width_ = width;
        height_ = height;
        // The grey background is neither black nor part of the expected picture, so bars that were
        // not painted count as differences.
        window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, 0, 0x808080);
        // Exposure is selected before the window is mapped. The other way round the event could be
        // missed, and XWindowEvent below would block for good.
        XSelectInput(d, window_, ExposureMask);
        XMapWindow(d, window_);
        XEvent event;
        // Waiting for the Expose event means the window is on the screen: what is drawn earlier
        // can be lost, and XGetImage needs a viewable window.
        XWindowEvent(d, window_, ExposureMask, &event);
        picture_ = X11Picture::open(d, window_);
        // A fatal assertion leaves only this helper, so the tests wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(picture_, nullptr);
    }

    // The window's pixels as 0x00RRGGBB.
    std::vector<uint32_t> windowPixels() {
        XImage* image = XGetImage(display_.get(), window_, 0, 0, static_cast<unsigned>(width_),
                                  static_cast<unsigned>(height_), AllPlanes, ZPixmap);
        std::vector<uint32_t> pixels;
        // An empty result stands for a failed read, and differing() turns it into -1.
        if (image == nullptr) return pixels;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu);
            }
        }
        XDestroyImage(image);
        return pixels;
    }

    // Pixels of the window that differ from `source` scaled into `at`
    // (nearest source pixel) on black.
    int differing(const std::vector<uint32_t>& source, int sourceWidth, int sourceHeight,
                  PictureRect at) {
        const std::vector<uint32_t> shown = windowPixels();
        // The -1 keeps a failed read apart from 0, which means that every pixel matches.
        if (shown.size() != static_cast<std::size_t>(width_) * height_) return -1;
        int count = 0;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                uint32_t expected = 0;
                if (x >= at.x && x < at.x + at.w && y >= at.y && y < at.y + at.h) {
                    // The division rounds down to the source pixel that covers this place. At 1152
                    // from 384 columns, offsets 3 to 5 all give column 1. At 576 from 248 rows,
                    // offsets 0 to 2 give row 0 and 3 to 4 give row 1, so rows there are two or
                    // three high.
                    const auto sx =
                        static_cast<std::size_t>(int64_t{x - at.x} * sourceWidth / at.w);
                    const auto sy =
                        static_cast<std::size_t>(int64_t{y - at.y} * sourceHeight / at.h);
                    expected = source[sy * static_cast<std::size_t>(sourceWidth) + sx];
                }
                count += shown[static_cast<std::size_t>(y) * width_ + x] != expected;
            }
        }
        return count;
    }

    // Declared before the picture, so it is destroyed after it.
    std::unique_ptr<Display, DisplayCloser> display_;
    Window window_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::unique_ptr<X11Picture> picture_;
};

TEST_P(X11PictureTest, TheWindowShowsTheScaledSourceOnBlack) {
    // In the first case the bars split what is left over: (1200 - 1152) / 2 = 24 and (800 - 744) /
    // 2 = 28. In the second, 768 columns on 1152 make source columns two and one pixels wide in
    // turn.
    const struct {
        const char* name;
        int sourceWidth, windowWidth, windowHeight;
        PictureRect at;
    } cases[] = {
        {"40 columns at 3x with bars", 384, 1200, 800, {24, 28, 1152, 744}},
        {"80 columns in the 40-column place", 768, 1152, 744, {0, 0, 1152, 744}},
        {"4:3 at 2x, rows spread", 384, 800, 600, {16, 12, 768, 576}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case opens its own window on the same display, so the previous picture and window
        // are released by hand. TearDown leaves the old id in window_, hence the reset.
        TearDown();
        window_ = 0;
        ASSERT_NO_FATAL_FAILURE(openWindow(c.windowWidth, c.windowHeight));
        const std::vector<uint32_t> source = sourcePixels(c.sourceWidth, kSourceHeight, 1);
        const PictureScaling scaling(c.sourceWidth, kSourceHeight, c.at.w, c.at.h);
        // The row span counts from the top of the picture, not of the window: 0 to 744 in the
        // first case, although the window is 800 high.
        picture_->draw(source.data(), scaling, c.at, RowSpan{0, c.at.h}, true, c.windowWidth,
                       c.windowHeight);
        EXPECT_EQ(differing(source, c.sourceWidth, kSourceHeight, c.at), 0);
    }
}

TEST_P(X11PictureTest, RowsDrawnAloneChangeThoseRowsOnly) {
    ASSERT_NO_FATAL_FAILURE(openWindow(1152, 744));
    const PictureRect at{0, 0, 1152, 744};
    const PictureScaling scaling(kSourceWidth, kSourceHeight, at.w, at.h);
    const std::vector<uint32_t> before = sourcePixels(kSourceWidth, kSourceHeight, 1);
    picture_->draw(before.data(), scaling, at, RowSpan{0, at.h}, true, at.w, at.h);
    // This must hold before the partial draw, or the last check would say nothing about the rows
    // left alone.
    ASSERT_EQ(differing(before, kSourceWidth, kSourceHeight, at), 0);

    // The next frame differs everywhere; only source rows 100..108 are
    // drawn, so the window shows the new rows there and the old elsewhere.
    const std::vector<uint32_t> after = sourcePixels(kSourceWidth, kSourceHeight, 7);
    // The end row is exclusive, as the copy below shows. At 3x, source rows 100 to 107 cover
    // window rows 300 to 323.
    const RowSpan changed{100, 108};
    picture_->draw(after.data(), scaling, at, scaling.pictureRows(changed), false, at.w, at.h);
    // The expected picture is the old one with the new rows copied in. Seeds 1 and 7 differ at
    // every pixel, so one row too many or too few is counted.
    std::vector<uint32_t> expected = before;
    std::copy(after.begin() + changed.first * kSourceWidth,
              after.begin() + changed.end * kSourceWidth,
              expected.begin() + changed.first * kSourceWidth);
    EXPECT_EQ(differing(expected, kSourceWidth, kSourceHeight, at), 0);
}

TEST_P(X11PictureTest, BandsGoThroughSharedMemoryWhereTheServerOffersIt) {
    ASSERT_NO_FATAL_FAILURE(openWindow(1152, 744));
    const PictureRect at{0, 0, 1152, 744};
    const std::vector<uint32_t> source = sourcePixels(kSourceWidth, kSourceHeight, 3);
    picture_->draw(source.data(), PictureScaling(kSourceWidth, kSourceHeight, at.w, at.h), at,
                   RowSpan{0, at.h}, true, at.w, at.h);
    // The pixels are checked as well, so both ways of sending the bands must give the same
    // picture.
    EXPECT_EQ(picture_->sharedMemory(), GetParam());
    EXPECT_EQ(differing(source, kSourceWidth, kSourceHeight, at), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, X11PictureTest, ::testing::Values(true, false),
                         [](const auto& tested) {
                             return std::string(tested.param ? "WithSharedMemory"
                                                             : "WithoutSharedMemory");
                         });

}  // namespace
}  // namespace kestrel::test
