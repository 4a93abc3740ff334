#pragma once
// The window that shows the adapter: render()'s pixels (text area and
// border), scaled with nearest-neighbour filtering into the rectangle
// window_geometry gives, on black.
//
// Two ways to draw, chosen when the window opens, before it is mapped (so it
// is mapped once):
// - On a GPU: an accelerated SDL renderer with one streaming texture.
// - Where OpenGL would draw in software (no render node, an X server
//   without direct rendering such as Xvfb, or a GL whose renderer is
//   llvmpipe, softpipe or swrast): only the rows that changed since the
//   last frame, scaled and sent to the display; on X11 straight to the
//   window in small bands (x11_picture.h), elsewhere (or on an X visual of
//   another pixel layout) through SDL's window surface. This keeps a
//   software GL's threads and memory out of the process, and on X11 any
//   image the size of the window, and makes a blinking cursor cost a few
//   thousand pixels.
// SDL_RENDER_DRIVER, when set, picks the renderer instead.

#include <SDL.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/text_adapter.h"
#include "platform/sdl/changed_rows.h"
#include "platform/sdl/picture_scaling.h"
#include "platform/sdl/window_geometry.h"

namespace kestrel {

struct SdlScreenOptions {
    std::string title = "Kestrel Term";
    int scale = 3;  // the first size
    bool aspect43 = false;
    bool hidden = false;  // for measurements: never mapped on the desktop
};

class X11Picture;

class SdlScreen {
  public:
    // Opens the window for the adapter's current mode; null (with the
    // reason on `err`) when it cannot be opened. SDL video must be up.
    static std::unique_ptr<SdlScreen> open(const SdlScreenOptions& options,
                                           const TextAdapter& adapter, std::ostream& err);
    ~SdlScreen();
    SdlScreen(const SdlScreen&) = delete;
    SdlScreen& operator=(const SdlScreen&) = delete;

    // Renders the adapter and presents what changed; with `captureMark` the
    // border carries the capture's dot.
    void show(const TextAdapter& adapter, bool blinkPhaseOn, bool captureMark = false);
    // Presents the whole last frame again (after an expose or a resize).
    void present();
    void toggleFullscreen();
    void hide();
    void setTitle(const std::string& title);
    // Where the picture is drawn, in the renderer's output pixels and in
    // window coordinates (the units of mouse events; they differ on a
    // high-density display).
    PictureRect pictureInOutput() const;
    PictureRect pictureInWindow() const;

    uint32_t windowId() const;
    // The X11 connection's descriptor, or -1 on other video drivers.
    int eventDescriptor() const { return eventFd_; }
    // The display's refresh rate (60 when it does not say).
    int refreshRate_hz() const;

  private:
    SdlScreen() = default;
    bool chooseDrawing(std::ostream& err);
    // The drawable size: the renderer's output or the window surface.
    void outputSize(int& width, int& height) const;
    bool ensureTexture(int width, int height);
    void presentTexture();
    // Scales source rows `rows` of the last frame into the window without a
    // renderer; all of it, with the black bars, when `whole` (or when the
    // picture has moved since it was last drawn).
    void drawPicture(RowSpan rows, bool whole);
    // Picture rows `rows` (all, with the bars, when `whole`) on SDL's
    // window surface.
    void drawOnSurface(PictureRect at, RowSpan rows, bool whole);

    SdlScreenOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    bool eightyColumns_ = false;
    int eventFd_ = -1;
    std::unique_ptr<X11Picture> x11_;
    std::vector<uint32_t> pixels_;
    ChangedRows changedRows_;
    PictureScaling scaling_;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    // Where the picture was last drawn, and in how large an output.
    PictureRect drawnAt_;
    int drawnOutWidth_ = 0;
    int drawnOutHeight_ = 0;
};

}  // namespace kestrel
