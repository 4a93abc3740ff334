#pragma once
// The window that shows the adapter: one streaming texture of render()'s
// pixels (text area and border), copied with nearest-neighbour filtering
// into the rectangle window_geometry gives, on black.

#include <SDL.h>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/pc/text_adapter.h"
#include "platform/sdl/window_geometry.h"

namespace kestrel {

struct SdlScreenOptions {
    std::string title = "Kestrel Term";
    int scale = 3;  // the first size
    bool aspect43 = false;
    bool hidden = false;  // for measurements: never mapped on the desktop
};

class SdlScreen {
  public:
    // Opens the window for the adapter's current mode; null (with the
    // reason on `err`) when it cannot be opened. SDL video must be up.
    static std::unique_ptr<SdlScreen> open(const SdlScreenOptions& options,
                                           const TextAdapter& adapter, std::ostream& err);
    ~SdlScreen();
    SdlScreen(const SdlScreen&) = delete;
    SdlScreen& operator=(const SdlScreen&) = delete;

    // Renders the adapter, uploads it and presents the frame; with
    // `captureMark` the border carries the capture's dot.
    void show(const TextAdapter& adapter, bool blinkPhaseOn, bool captureMark = false);
    // Presents the last uploaded frame again (after an expose or a resize).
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
    bool ensureTexture(int width, int height);

    SdlScreenOptions options_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    bool eightyColumns_ = false;
    int eventFd_ = -1;
    std::vector<uint32_t> pixels_;
};

}  // namespace kestrel
