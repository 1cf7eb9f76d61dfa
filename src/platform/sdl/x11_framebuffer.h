// The window's pixels in memory shared with the X server. SDL's own window
// framebuffer does the same, but after every update it waits for a reply of
// the server (a round trip: several system calls and a wake-up each frame);
// here an update is written out and not waited for.
//
// Not waiting is sound because of what is written where: pixels are only
// ever written into rectangles that are then sent, so a server that copies a
// rectangle late copies pixels of a newer picture, which a later request of
// the same rectangle would have shown anyway, and once the server has caught
// up the window shows the newest picture. Before the memory itself goes away
// (a new size, the end) the server is waited for.
#pragma once

#include <cstdint>
#include <memory>

#include <SDL.h>

#include "platform/sdl/picture_scaler.h"

namespace pc::sdl {

class x11_framebuffer {
public:
    // The framebuffer of window, or null where it cannot be had: not an X
    // window, no shared memory with the server (a display over the
    // network), or a pixel layout other than 32-bit true colour in the
    // host's byte order. The caller then draws through SDL.
    static std::unique_ptr<x11_framebuffer> open(SDL_Window* window);
    ~x11_framebuffer();
    x11_framebuffer(const x11_framebuffer&) = delete;
    x11_framebuffer& operator=(const x11_framebuffer&) = delete;

    // Makes the buffer width x height pixels; its contents are then
    // undefined. False when the server refuses new memory.
    bool resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // The pixels, pitch_px() to a row, as native() maps colours.
    std::uint32_t* pixels() const { return pixels_; }
    int pitch_px() const { return pitch_px_; }
    // The pixel value of 0xRRGGBB.
    std::uint32_t native(std::uint32_t rgb) const;

    // Sends the window rectangle r of the buffer to the window. The server
    // copies it when it gets to the request, which may be after later
    // writes: write pixels only where a send follows.
    void send(const window_rect& r);
    // Hands what was sent to the server, without waiting for it. True when
    // the server had sent something (events) by then: the protocol library
    // may have read it into its own queue, which only a pump of SDL's takes.
    bool flush();

private:
    struct x11_state;
    explicit x11_framebuffer(std::unique_ptr<x11_state> x);
    void release_memory();

    std::unique_ptr<x11_state> x_;
    int width_ = 0, height_ = 0, pitch_px_ = 0;
    std::uint32_t* pixels_ = nullptr;
};

}  // namespace pc::sdl
