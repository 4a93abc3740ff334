#include "platform/sdl/sdl_screen.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <ostream>

#include "platform/sdl/border_mark.h"
#include "platform/sdl/window_geometry.h"

namespace kestrel {

namespace {

PictureShape shapeOf(const TextAdapter& adapter, bool aspect43) {
    return PictureShape{adapter.renderWidth(), adapter.renderHeight(), adapter.columns() == 80,
                        aspect43};
}

}  // namespace

std::unique_ptr<SdlScreen> SdlScreen::open(const SdlScreenOptions& options,
                                           const TextAdapter& adapter, std::ostream& err) {
    std::unique_ptr<SdlScreen> screen(new SdlScreen());
    screen->options_ = options;

    // The first size: the asked-for scale, smaller if the desktop has no
    // room for it.
    const PictureShape shape = shapeOf(adapter, options.aspect43);
    int scale = std::max(options.scale, 1);
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        while (scale > 1) {
            const PictureRect r = pictureAtScale(shape, scale);
            if (r.w <= usable.w && r.h <= usable.h) break;
            --scale;
        }
    }
    const PictureRect first = pictureAtScale(shape, scale);

    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= options.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    screen->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, first.w, first.h, flags);
    if (screen->window_ == nullptr) {
        err << "kestrel: the window cannot be opened: " << SDL_GetError() << "\n";
        return nullptr;
    }
    SDL_SetWindowMinimumSize(screen->window_, 160, 120);
    // No vertical sync: presenting must not hold the machine up; frames are
    // paced by the frontend instead.
    screen->renderer_ = SDL_CreateRenderer(screen->window_, -1, SDL_RENDERER_ACCELERATED);
    if (screen->renderer_ == nullptr) {
        screen->renderer_ = SDL_CreateRenderer(screen->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (screen->renderer_ == nullptr) {
        err << "kestrel: the window cannot be drawn: " << SDL_GetError() << "\n";
        return nullptr;
    }

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(screen->window_, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11) {
        screen->eventFd_ = ConnectionNumber(info.info.x11.display);
    }
    if (!screen->ensureTexture(adapter.renderWidth(), adapter.renderHeight())) {
        err << "kestrel: the window's picture cannot be made: " << SDL_GetError() << "\n";
        return nullptr;
    }
    return screen;
}

SdlScreen::~SdlScreen() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

bool SdlScreen::ensureTexture(int width, int height) {
    if (texture_ != nullptr && width == textureWidth_ && height == textureHeight_) return true;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    textureWidth_ = textureHeight_ = 0;
    // render() gives 0x00RRGGBB words: SDL's RGB888.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
    if (texture_ == nullptr) return false;
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    textureWidth_ = width;
    textureHeight_ = height;
    return true;
}

void SdlScreen::show(const TextAdapter& adapter, bool blinkPhaseOn, bool captureMark) {
    adapter.render(pixels_, blinkPhaseOn);
    const int width = adapter.renderWidth();
    const int height = adapter.renderHeight();
    if (captureMark) drawCaptureMark(pixels_, width);
    if (!ensureTexture(width, height)) return;
    eightyColumns_ = adapter.columns() == 80;
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(),
                      width * static_cast<int>(sizeof(uint32_t)));
    present();
}

PictureRect SdlScreen::pictureInOutput() const {
    int outWidth = 0;
    int outHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight);
    return fitPicture(
        PictureShape{textureWidth_, textureHeight_, eightyColumns_, options_.aspect43}, outWidth,
        outHeight);
}

PictureRect SdlScreen::pictureInWindow() const {
    const PictureRect r = pictureInOutput();
    int outWidth = 0;
    int outHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight);
    int winWidth = 0;
    int winHeight = 0;
    SDL_GetWindowSize(window_, &winWidth, &winHeight);
    if (outWidth <= 0 || outHeight <= 0) return r;
    return PictureRect{r.x * winWidth / outWidth, r.y * winHeight / outHeight,
                       r.w * winWidth / outWidth, r.h * winHeight / outHeight};
}

void SdlScreen::setTitle(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str());
}

void SdlScreen::present() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (texture_ != nullptr) {
        const PictureRect r = pictureInOutput();
        const SDL_Rect dst{r.x, r.y, r.w, r.h};
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);
}

void SdlScreen::toggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlScreen::hide() {
    SDL_HideWindow(window_);
}

uint32_t SdlScreen::windowId() const {
    return SDL_GetWindowID(window_);
}

int SdlScreen::refreshRate_hz() const {
    SDL_DisplayMode mode{};
    if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
        return mode.refresh_rate;
    }
    return 60;
}

}  // namespace kestrel
