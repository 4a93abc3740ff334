/*
 * Opens the window and settles on one of three ways to draw in it: an SDL renderer with a
 * streaming texture, an X11 picture, or the window's own surface. From then on renderer_ and x11_
 * tell the methods which way is in use. show() renders the adapter into pixels_, which is kept so
 * that present() can repaint without the adapter. The renderer redraws everything for each frame,
 * while the other two ways repaint just the changed rows unless the picture has moved or the
 * output has changed size.
 */
#include "platform/sdl/sdl_screen.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string_view>

#include "platform/sdl/border_mark.h"
#include "platform/sdl/window_geometry.h"
#include "platform/sdl/x11_picture.h"

namespace kestrel {

namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // glGetString(GL_RENDERER)

PictureShape shapeOf(const TextAdapter& adapter, bool aspect43) {
    return PictureShape{adapter.renderWidth(), adapter.renderHeight(), adapter.columns() == 80,
                        aspect43};
}

bool hasRenderNode() {
    std::error_code ignored;
    // A missing directory sets the error code and yields an end iterator, so the loop is skipped
    // and the answer is false. The rfind at position 0 is a prefix test: renderD128 matches, card0
    // does not.
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ignored)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    }
    return false;
}

// Whether OpenGL could draw on a GPU here: a render node, and on X11 a server
// that offers direct rendering (Xvfb and remote displays do not).
bool gpuLikely(SDL_Window* window) {
    if (!hasRenderNode()) return false;
    SDL_SysWMinfo info;
    // SDL refuses to fill the structure unless it carries the version the program was built with,
    // so this has to come before the query.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        int opcode = 0;
        int event = 0;
        int error = 0;
        Display* display = info.info.x11.display;
        return XQueryExtension(display, "DRI3", &opcode, &event, &error) == True ||
               XQueryExtension(display, "DRI2", &opcode, &event, &error) == True;
    }
    // On other video systems the render node alone decides.
    return true;
}

// True when the renderer is OpenGL drawn by one of Mesa's software
// rasterisers (its context is current right after it was made).
bool softwareGl(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    // Comparing six characters also accepts SDL's opengles and opengles2 renderers.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
        std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned);
    // Looked up through SDL, so the program needs no link to a GL library.
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    const auto* name = reinterpret_cast<const char*>(getString(kGlRenderer));
    if (name == nullptr) return false;
    const std::string_view text(name);
    for (const std::string_view software : {"llvmpipe", "softpipe", "swrast", "Software"}) {
        if (text.find(software) != std::string_view::npos) return true;
    }
    return false;
}

}  // namespace

// The order matters: the window first, then the way of drawing, which may remake the window, and
// only then what depends on the final window. Each early return drops the unique_ptr, whose
// destructor releases whatever had been made by then.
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
        // If scale 3 needs 1200 rows and the desktop has 1040, scale 2 is tried next. Scale 1 is
        // taken even when it does not fit.
        while (scale > 1) {
            const PictureRect r = pictureAtScale(shape, scale);
            if (r.w <= usable.w && r.h <= usable.h) break;
            --scale;
        }
    }
    const PictureRect first = pictureAtScale(shape, scale);

    // Hidden until the way of drawing is settled: a GL renderer remakes the
    // window, and the desktop should see it mapped once.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    screen->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                       SDL_WINDOWPOS_CENTERED, first.w, first.h, flags);
    if (screen->window_ == nullptr) {
        err << "kestrel: the window cannot be opened: " << SDL_GetError() << "\n";
        return nullptr;
    }
    SDL_SetWindowMinimumSize(screen->window_, 160, 120);
    if (!screen->chooseDrawing(err)) return nullptr;

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(screen->window_, &info) == SDL_TRUE &&
        info.subsystem == SDL_SYSWM_X11) {
        // The socket of SDL's own X connection, which the frontend can poll along with its other
        // descriptors. SDL owns it, so it is not closed here.
        screen->eventFd_ = ConnectionNumber(info.info.x11.display);
    }
    // Making the texture now lets a failure be reported while opening; show() would just return
    // without drawing.
    if (screen->renderer_ != nullptr &&
        !screen->ensureTexture(adapter.renderWidth(), adapter.renderHeight())) {
        err << "kestrel: the window's picture cannot be made: " << SDL_GetError() << "\n";
        return nullptr;
    }
    if (!options.hidden) SDL_ShowWindow(screen->window_);
    return screen;
}

// The render driver hint decides. A named driver other than "software" is used as asked, without
// the GPU tests. With no hint, a renderer is tried where a GPU is likely and dropped again if it
// turns out to be software GL. "software", and any attempt that left renderer_ null, goes on to
// the X11 picture and then the window surface.
bool SdlScreen::chooseDrawing(std::ostream& err) {
    const char* wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (wanted != nullptr && *wanted != '\0' && SDL_strcasecmp(wanted, "software") != 0) {
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
    } else if (wanted == nullptr || *wanted == '\0') {
        // No vertical sync: presenting must not hold the machine up; frames
        // are paced by the frontend instead.
        if (gpuLikely(window_)) {
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        }
        if (renderer_ != nullptr && softwareGl(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
    }
    if (renderer_ != nullptr) return true;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Asked for here and not carried over from the GPU test, because a renderer made and destroyed
    // above may have replaced the X window.
    if (SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        x11_ = X11Picture::open(info.info.x11.display, info.info.x11.window);
        if (x11_) return true;
    }
    // Left to itself, SDL makes a GL context to decide how to back the
    // window surface, which brings in the software GL this path avoids.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    // drawOnSurface() writes 32-bit words, so only four-byte pixels will do. The surface belongs
    // to the window and is not freed.
    if (surface != nullptr && surface->format->BytesPerPixel == 4) return true;
    // A surface of some other depth: SDL's own software renderer converts.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ != nullptr) return true;
    err << "kestrel: the window cannot be drawn: " << SDL_GetError() << "\n";
    return false;
}

SdlScreen::~SdlScreen() {
    // The X11 picture was opened on SDL's display and window, so it goes before the window does;
    // likewise the texture before its renderer.
    x11_.reset();
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

bool SdlScreen::ensureTexture(int width, int height) {
    if (texture_ != nullptr && width == textureWidth_ && height == textureHeight_) return true;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    // Zeroed until the new texture exists, so a failure leaves no stale size behind and the next
    // call tries again.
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
    // Drawn into the pixels before the rows are compared, so that the mark appearing or vanishing
    // counts as a change.
    if (captureMark) drawCaptureMark(pixels_, width);
    // Set before any drawing below, because pictureInOutput() shapes the picture by it.
    eightyColumns_ = adapter.columns() == 80;
    if (renderer_ != nullptr) {
        if (!ensureTexture(width, height)) return;
        // The pitch is in bytes: 640 pixels make 2560.
        SDL_UpdateTexture(texture_, nullptr, pixels_.data(),
                          width * static_cast<int>(sizeof(uint32_t)));
        presentTexture();
        return;
    }
    frameWidth_ = width;
    frameHeight_ = height;
    // pixels_ already holds the full new frame; the change only says which of its rows need to
    // reach the screen.
    const ChangedRows::Change change = changedRows_.update(pixels_, width, height);
    drawPicture(change.rows, change.whole);
}

// Gives the size in real pixels, which on a high-DPI display can exceed the window's size. Both
// stay 0 when it cannot be had. The surface is fetched anew each time because SDL replaces it when
// the window is resized.
void SdlScreen::outputSize(int& width, int& height) const {
    width = height = 0;
    if (renderer_ != nullptr) {
        SDL_GetRendererOutputSize(renderer_, &width, &height);
    } else if (x11_) {
        SDL_GetWindowSizeInPixels(window_, &width, &height);
    } else if (SDL_Surface* surface = SDL_GetWindowSurface(window_)) {
        width = surface->w;
        height = surface->h;
    }
}

PictureRect SdlScreen::pictureInOutput() const {
    int outWidth = 0;
    int outHeight = 0;
    outputSize(outWidth, outHeight);
    const int sourceWidth = renderer_ != nullptr ? textureWidth_ : frameWidth_;
    const int sourceHeight = renderer_ != nullptr ? textureHeight_ : frameHeight_;
    return fitPicture(PictureShape{sourceWidth, sourceHeight, eightyColumns_, options_.aspect43},
                      outWidth, outHeight);
}

// Mouse events come in window units, so the picture's place is converted from output pixels: with
// an output 2560 wide and a window 1280 wide, x 100 becomes 50.
PictureRect SdlScreen::pictureInWindow() const {
    const PictureRect r = pictureInOutput();
    int outWidth = 0;
    int outHeight = 0;
    outputSize(outWidth, outHeight);
    int winWidth = 0;
    int winHeight = 0;
    SDL_GetWindowSize(window_, &winWidth, &winHeight);
    // Without an output size there is no ratio, and the divisions below would be by zero.
    if (outWidth <= 0 || outHeight <= 0) return r;
    return PictureRect{r.x * winWidth / outWidth, r.y * winHeight / outHeight,
                       r.w * winWidth / outWidth, r.h * winHeight / outHeight};
}

void SdlScreen::setTitle(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str());
}

void SdlScreen::present() {
    if (renderer_ != nullptr) {
        presentTexture();
    } else if (frameWidth_ > 0) {
        drawPicture(RowSpan{0, frameHeight_}, true);
    }
}

void SdlScreen::presentTexture() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // A presented back buffer has no dependable contents, so each frame starts from black, which
    // also fills the margins around the picture.
    SDL_RenderClear(renderer_);
    if (texture_ != nullptr) {
        const PictureRect r = pictureInOutput();
        const SDL_Rect dst{r.x, r.y, r.w, r.h};
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
    }
    SDL_RenderPresent(renderer_);
}

void SdlScreen::drawPicture(RowSpan rows, bool whole) {
    int outWidth = 0;
    int outHeight = 0;
    outputSize(outWidth, outHeight);
    const PictureRect at = pictureInOutput();
    // Once the picture has moved or the output has changed size, the old pixels are in the wrong
    // places and a band of rows is not enough. This is tested before the early return, so a resize
    // repaints even when no row changed.
    whole = whole || at != drawnAt_ || outWidth != drawnOutWidth_ || outHeight != drawnOutHeight_;
    if (!whole && rows.empty()) return;  // nothing changed on the screen
    drawnAt_ = at;
    drawnOutWidth_ = outWidth;
    drawnOutHeight_ = outHeight;
    // Rebuilt only for new sizes, since the scaling holds a table with an entry for each picture
    // column.
    if (!scaling_.sameAs(frameWidth_, frameHeight_, at.w, at.h)) {
        scaling_ = PictureScaling(frameWidth_, frameHeight_, at.w, at.h);
    }
    // The changed rows are source rows. With 400 of them shown on 1200, source rows [10, 12)
    // become picture rows [30, 36).
    const RowSpan shown = whole ? RowSpan{0, at.h} : scaling_.pictureRows(rows);
    if (x11_) {
        x11_->draw(pixels_.data(), scaling_, at, shown, whole, outWidth, outHeight);
    } else {
        drawOnSurface(at, shown, whole);
    }
}

void SdlScreen::drawOnSurface(PictureRect at, RowSpan rows, bool whole) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr || surface->format->BytesPerPixel != 4) return;
    if (whole) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (at.w <= 0 || at.h <= 0 || rows.empty()) {
        // No picture fits, but the black fill must still reach the window.
        if (whole) SDL_UpdateWindowSurface(window_);
        return;
    }
    const SDL_PixelFormat* format = surface->format;
    const bool direct =
        format->format == SDL_PIXELFORMAT_RGB888 || format->format == SDL_PIXELFORMAT_ARGB8888;
    auto convert = [&](uint32_t rgb) -> uint32_t {
        // Both formats have the channels where render() puts them, so only the top byte is set,
        // which makes the pixel opaque in ARGB8888 and is ignored in RGB888.
        if (direct) return rgb | 0xFF000000u;
        return SDL_MapRGB(format, static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                          static_cast<uint8_t>(rgb));
    };
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    for (int y = rows.first; y < rows.end; ++y) {
        // The pitch counts bytes and may include padding, so the row offset is added before the
        // cast and at.x, which counts pixels, after it. surface->pixels is read only after the
        // lock, as SDL may set it there.
        auto* out =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                        static_cast<std::ptrdiff_t>(at.y + y) * surface->pitch) +
            at.x;
        scaling_.scaleRow(pixels_.data(), y, out, convert);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (whole) {
        SDL_UpdateWindowSurface(window_);
    } else {
        // The margins are unchanged here, so just the redrawn band is sent to the window.
        const SDL_Rect band{at.x, at.y + rows.first, at.w, rows.end - rows.first};
        SDL_UpdateWindowSurfaceRects(window_, &band, 1);
    }
}

void SdlScreen::toggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    // Desktop fullscreen keeps the display's mode; the resulting change of output size makes the
    // next drawing a whole one.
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
    // SDL reports 0 for an unknown rate. The frontend divides a second by this value, so 60 gives
    // frames 16666 microseconds apart.
    return 60;
}

}  // namespace kestrel
