// The host window that is the machine's monitor: it shows an indexed picture
// at 4:3, scaled to fit with sharp pixels and letterboxing, and copies only
// the rectangles that changed. On an X server it draws into memory shared
// with the server (x11_framebuffer.h), handed over without waiting for it;
// elsewhere into SDL's window surface with framebuffer acceleration off,
// which without a GPU costs far less than SDL's OpenGL renderer; where a
// host offers no such framebuffer it falls back to a streaming texture.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/machine.h"
#include "platform/sdl/picture_scaler.h"
#include "platform/sdl/x11_framebuffer.h"

namespace pc::sdl {

class window_presenter {
public:
    // What to show: width x height palette indices and the palette as 0xRRGGBB.
    struct picture {
        int width = 0;
        int height = 0;
        const std::uint8_t* pixels = nullptr;
        std::uint32_t palette_rgb[16] = {};
    };

    // Opens the window titled title (SDL's video must be up). Returns null and
    // sets *error when it cannot.
    static std::unique_ptr<window_presenter> open(const char* title, std::string* error);
    ~window_presenter();
    window_presenter(const window_presenter&) = delete;
    window_presenter& operator=(const window_presenter&) = delete;

    // Shows the changed rectangles of pic, or all of it when whole is set or
    // the window needs it (new size, new picture size or palette, exposure).
    void present(const picture& pic, const std::vector<rect>& changed, bool whole);
    // Whether the next present must repaint everything whatever changed.
    bool needs_whole() const { return needs_whole_; }
    // Whether the host sent input by the time of a present since the last
    // call: its events may wait in the X connection's own queue, where a
    // wait on the socket does not see them, until SDL's next pump.
    bool take_input_seen() {
        const bool seen = input_seen_;
        input_seen_ = false;
        return seen;
    }

    // A window event: a new size or an exposure means a whole repaint.
    void on_window_event(const SDL_WindowEvent& event);
    // Between a window and the whole screen (the desktop's own mode, so no
    // mode switch); the mouse pointer is hidden while full screen.
    void toggle_fullscreen();
    // The display's refresh rate, 0 when unknown.
    int refresh_rate_hz() const;
    // The SDL window itself, for the backend's event watch.
    SDL_Window* window() const { return window_; }

private:
    explicit window_presenter(SDL_Window* window) : window_(window) {}
    // Paints into dest (pitch_px to a row, in the window's pixel format,
    // black its black) what must be shown, the whole window or the changed
    // rectangles, and lists the window rectangles painted in update_rects_.
    void paint(const picture& pic, const std::vector<rect>& changed, bool whole, std::uint32_t* dest,
               int pitch_px, std::uint32_t black);
    void present_to_x11(const picture& pic, const std::vector<rect>& changed, bool whole);
    bool present_to_surface(const picture& pic, const std::vector<rect>& changed, bool whole);
    void present_to_texture(const picture& pic, const std::vector<rect>& changed, bool whole);
    void set_picture(const picture& pic, int window_w, int window_h);

    SDL_Window* window_;
    // The window's pixels shared with the X server, where there is one.
    std::unique_ptr<x11_framebuffer> x11_;
    bool use_texture_ = false;
    bool needs_whole_ = true;
    bool input_seen_ = false;

    // The picture the scaler is set up for, and the palette as the window's
    // pixel format has it.
    int picture_w_ = 0, picture_h_ = 0, window_w_ = 0, window_h_ = 0;
    std::uint32_t palette_rgb_[16] = {};
    std::uint32_t palette_native_[16] = {};
    picture_scaler scaler_;
    // A 32-bit copy of the window, for window surfaces of other depths.
    std::vector<std::uint32_t> shadow_;
    std::vector<SDL_Rect> update_rects_;

    // The fallback: a texture of the picture's size, scaled by the renderer.
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    std::vector<std::uint32_t> texture_rows_;
};

}  // namespace pc::sdl
