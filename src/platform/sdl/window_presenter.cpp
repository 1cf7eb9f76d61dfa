// The host window that is the machine's monitor (see window_presenter.h).
#include "platform/sdl/window_presenter.h"

#include <algorithm>
#include <cstring>

namespace pc::sdl {

// Opens the window and puts an indexed picture into it by one of three routes, chosen once here:
// X11 shared pixels, SDL's window surface, or a texture with a renderer. Each present measures the
// output, lets set_picture refit the scaler if anything differs, converts the 16 colours, then
// paints either the whole window or the changed rectangles. The two framebuffer routes share
// paint, which leaves its results in update_rects_ for the hand-over; the texture route lets the
// renderer scale. needs_whole_ ties it together: events, resizes and new pictures raise it, and a
// completed whole present lowers it.
std::unique_ptr<window_presenter> window_presenter::open(const char* title, std::string* error) {
    // The window's own framebuffer, not a texture through OpenGL: without a
    // GPU that path loads software OpenGL, at many times the memory and CPU
    // (a whole core's half at 60 frames a second, and 100 MB), and with one
    // it buys nothing, as the picture is scaled here. So the environment's
    // SDL_FRAMEBUFFER_ACCELERATION does not override it.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    SDL_Rect usable{0, 0, 1280, 1024};
    // The usable bounds leave out the desktop's bars and docks; the full bounds are second best,
    // and 1280x1024 stands in when neither call succeeds.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const window_rect size = opening_size(usable.w, usable.h);
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w,
                                          size.h, SDL_WINDOW_RESIZABLE);
    if (window == nullptr) {
        *error = std::string("the window cannot be created: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, 160, 120);
    // From here the presenter owns the window, so the failure return below destroys it through the
    // destructor.
    auto presenter = std::unique_ptr<window_presenter>(new window_presenter(window));
    // On X, the window's pixels in memory shared with the server, handed
    // over without waiting for it; elsewhere SDL's framebuffer of the window.
    presenter->x11_ = x11_framebuffer::open(window);
    // The test's order matters: SDL's surface is asked for only when there is no X11 framebuffer,
    // so the window does not get both.
    if (presenter->x11_ == nullptr && SDL_GetWindowSurface(window) == nullptr) {
        // No framebuffer for windows on this host (some Wayland servers):
        // a renderer of SDL's choosing and a texture it scales.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        presenter->renderer_ = SDL_CreateRenderer(window, -1, 0);
        if (presenter->renderer_ == nullptr) {
            *error = std::string("the window can be drawn neither directly nor through a renderer: ") +
                     SDL_GetError();
            return nullptr;
        }
        presenter->use_texture_ = true;
    }
    return presenter;
}

window_presenter::~window_presenter() {
    // What was made on the window goes before the window itself, and the texture before its
    // renderer, since destroying a renderer also frees its textures and would leave texture_
    // dangling.
    x11_.reset();
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
}

// Nothing is drawn here; the flag waits for the next present. Other events, such as a move or a
// focus change, leave the pixels as they are.
void window_presenter::on_window_event(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN: needs_whole_ = true; break;
        default: break;
    }
}

void window_presenter::toggle_fullscreen() {
    // The state is read back from SDL rather than kept in a member. The constant spans two bits,
    // one of them shared with SDL_WINDOW_FULLSCREEN, so either kind of full screen counts.
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    // The mouse pointer has no place on a full-screen monitor.
    SDL_ShowCursor(fullscreen ? SDL_ENABLE : SDL_DISABLE);
    needs_whole_ = true;
}

int window_presenter::refresh_rate_hz() const {
    SDL_DisplayMode mode{};
    // SDL gives a negative index when it cannot tell the window's display; display 0 is asked
    // instead.
    const int display = std::max(0, SDL_GetWindowDisplayIndex(window_));
    if (SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

// Must run before paint, which relies on scaler_ and the stored window size, and before the caller
// reads needs_whole_. The palette is compared too, because a new colour alters pixels that no
// changed rectangle covers. The picture's pixels are not compared.
void window_presenter::set_picture(const picture& pic, int window_w, int window_h) {
    const bool same = pic.width == picture_w_ && pic.height == picture_h_ && window_w == window_w_ &&
                      window_h == window_h_ &&
                      std::equal(pic.palette_rgb, pic.palette_rgb + 16, palette_rgb_);
    if (same) return;
    picture_w_ = pic.width;
    picture_h_ = pic.height;
    window_w_ = window_w;
    window_h_ = window_h;
    std::copy(pic.palette_rgb, pic.palette_rgb + 16, palette_rgb_);
    scaler_.configure(pic.width, pic.height, fit_4_3(window_w, window_h));
    needs_whole_ = true;
}

void window_presenter::present(const picture& pic, const std::vector<rect>& changed, bool whole) {
    if (x11_ != nullptr) {
        present_to_x11(pic, changed, whole);
    } else if (use_texture_) {
        present_to_texture(pic, changed, whole);
    } else if (!present_to_surface(pic, changed, whole)) {
        needs_whole_ = true;  // no surface this time (a resize under way): try again next frame
    }
}

// The caller fills palette_native_ in dest's format first. Rectangles of the picture have
// inclusive corners, hence width - 1 and height - 1, while update_rects_ holds a position and a
// size in window pixels.
void window_presenter::paint(const picture& pic, const std::vector<rect>& changed, bool whole,
                             std::uint32_t* dest, int pitch_px, std::uint32_t black) {
    update_rects_.clear();
    if (whole) {
        // Letterbox bars and all: the window is black where the picture is not.
        for (int y = 0; y < window_h_; ++y)
            std::fill_n(dest + static_cast<std::ptrdiff_t>(y) * pitch_px, window_w_, black);
        scaler_.paint(pic.pixels, {0, 0, pic.width - 1, pic.height - 1}, palette_native_, dest, pitch_px);
        update_rects_.push_back({0, 0, window_w_, window_h_});
        return;
    }
    for (const rect& r : changed) {
        const window_rect area = scaler_.window_area(r);
        // A rectangle that covers no window pixel is neither painted nor listed, so nothing empty
        // is handed to the window.
        if (area.w == 0 || area.h == 0) continue;
        scaler_.paint(pic.pixels, r, palette_native_, dest, pitch_px);
        update_rects_.push_back({area.x, area.y, area.w, area.h});
    }
}

void window_presenter::present_to_x11(const picture& pic, const std::vector<rect>& changed, bool whole) {
    int window_w = 0, window_h = 0;
    SDL_GetWindowSizeInPixels(window_, &window_w, &window_h);
    // A window without area has nothing to show; needs_whole_ keeps its value for a later present.
    if (window_w <= 0 || window_h <= 0) return;
    if (window_w != x11_->width() || window_h != x11_->height()) {
        if (!x11_->resize(window_w, window_h)) {
            // The server gives no memory of the new size: SDL's framebuffer
            // from now on.
            x11_.reset();
            needs_whole_ = true;
            return;
        }
        // The resized memory does not hold the current picture, so changed rectangles alone would
        // not be enough.
        needs_whole_ = true;
    }
    set_picture(pic, window_w, window_h);
    whole = whole || needs_whole_;
    for (int i = 0; i < 16; ++i) palette_native_[i] = x11_->native(palette_rgb_[i]);
    paint(pic, changed, whole, x11_->pixels(), x11_->pitch_px(), x11_->native(0));
    for (const SDL_Rect& r : update_rects_) x11_->send({r.x, r.y, r.w, r.h});
    // Only ever raised here, so input noticed in one present stays noted through later ones until
    // take_input_seen clears it.
    if (x11_->flush()) input_seen_ = true;
    needs_whole_ = false;
}

bool window_presenter::present_to_surface(const picture& pic, const std::vector<rect>& changed, bool whole) {
    // Fetched anew at each present, since a resize makes SDL's earlier surface invalid.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return false;
    set_picture(pic, surface->w, surface->h);
    whole = whole || needs_whole_;

    // A 32-bit surface that needs no lock is painted in place. Any other is painted in shadow_ as
    // ARGB and converted afterwards, rectangle by rectangle.
    const bool direct = surface->format->BytesPerPixel == 4 && !SDL_MUSTLOCK(surface);
    std::uint32_t* dest = nullptr;
    int pitch_px = 0;
    if (direct) {
        for (int i = 0; i < 16; ++i) {
            const std::uint32_t c = palette_rgb_[i];
            palette_native_[i] = SDL_MapRGB(surface->format, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
        }
        dest = static_cast<std::uint32_t*>(surface->pixels);
        // SDL's pitch is in bytes, paint's in pixels: 5120 bytes make 1280 pixels.
        pitch_px = surface->pitch / 4;
    } else {
        for (int i = 0; i < 16; ++i) palette_native_[i] = 0xFF000000u | palette_rgb_[i];
        // shadow_ keeps its content between presents, so painting only the changes is enough; a
        // new window size forces a whole repaint through set_picture.
        shadow_.resize(static_cast<std::size_t>(surface->w) * surface->h);
        dest = shadow_.data();
        pitch_px = surface->w;
    }

    paint(pic, changed, whole, dest, pitch_px, direct ? SDL_MapRGB(surface->format, 0, 0, 0) : 0xFF000000u);
    // Reached only with needs_whole_ already clear, as a whole paint always lists one rectangle.
    if (update_rects_.empty()) return true;
    if (!direct) {
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        for (const SDL_Rect& r : update_rects_) {
            // The same corner is found in both buffers. With a surface 1280 wide at 2 bytes a
            // pixel and a pitch of 2560, the corner (10, 4) lies at byte 4 * 2560 + 10 * 2 = 10260
            // here and at pixel 4 * 1280 + 10 = 5130 in shadow_.
            auto* out = static_cast<std::uint8_t*>(surface->pixels) + r.y * surface->pitch +
                        r.x * surface->format->BytesPerPixel;
            SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888,
                              &shadow_[static_cast<std::size_t>(r.y) * surface->w + r.x], surface->w * 4,
                              surface->format->format, out, surface->pitch);
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    }
    if (whole) {
        SDL_UpdateWindowSurface(window_);
    } else {
        SDL_UpdateWindowSurfaceRects(window_, update_rects_.data(), static_cast<int>(update_rects_.size()));
    }
    needs_whole_ = false;
    return true;
}

void window_presenter::present_to_texture(const picture& pic, const std::vector<rect>& changed, bool whole) {
    int window_w = 0, window_h = 0;
    SDL_GetRendererOutputSize(renderer_, &window_w, &window_h);
    // Compared before set_picture, which overwrites the stored picture size. A new window size
    // alone keeps the texture, as only the target rectangle depends on it.
    const bool new_size = pic.width != picture_w_ || pic.height != picture_h_;
    set_picture(pic, window_w, window_h);
    whole = whole || needs_whole_;
    if (texture_ == nullptr || new_size) {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                     pic.width, pic.height);
        // needs_whole_ stays as it was and texture_ is null, so the next present tries again.
        if (texture_ == nullptr) return;
        whole = true;
    }
    for (int i = 0; i < 16; ++i) palette_native_[i] = 0xFF000000u | palette_rgb_[i];
    const std::vector<rect> everything{{0, 0, pic.width - 1, pic.height - 1}};
    for (const rect& r : whole ? everything : changed) {
        // Clipped to the picture, as the rows are read and uploaded directly: in a picture 640
        // wide, left -3 becomes 0 and right 700 becomes 639. A rectangle wholly outside ends up
        // with left > right or top > bottom and is skipped.
        const int left = std::max(r.left, 0), right = std::min(r.right, pic.width - 1);
        const int top = std::max(r.top, 0), bottom = std::min(r.bottom, pic.height - 1);
        if (left > right || top > bottom) continue;
        const int w = right - left + 1;
        texture_rows_.resize(static_cast<std::size_t>(w) * (bottom - top + 1));
        for (int y = top; y <= bottom; ++y) {
            const std::uint8_t* source = pic.pixels + static_cast<std::ptrdiff_t>(y) * pic.width + left;
            std::uint32_t* out = &texture_rows_[static_cast<std::size_t>(y - top) * w];
            // The mask keeps the index within the 16 colours: 0x1F selects entry 15.
            for (int x = 0; x < w; ++x) out[x] = palette_native_[source[x] & 15];
        }
        const SDL_Rect area{left, top, w, bottom - top + 1};
        // The rows are packed without gaps, so the pitch is the rectangle's own width: 8 pixels
        // make 32 bytes.
        SDL_UpdateTexture(texture_, &area, texture_rows_.data(), w * 4);
    }
    const window_rect view = scaler_.area();
    const SDL_Rect target{view.x, view.y, view.w, view.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    // Only the upload is limited to the changes. The renderer's back buffer is not preserved after
    // a present, so the black bars and the full picture are drawn each time.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
    needs_whole_ = false;
}

}  // namespace pc::sdl
