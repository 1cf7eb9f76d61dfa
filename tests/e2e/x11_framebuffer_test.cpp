// The window's shared-memory framebuffer on a real X server: what is written
// and sent is what the window shows, colour by colour and rectangle by
// rectangle, and it keeps doing so at a new size. Run by window_test.sh with
// DISPLAY set to its private Xvfb.
#include "platform/sdl/x11_framebuffer.h"

#include <cstdint>
#include <memory>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>

// Xlib after the test framework: its macros (None, Bool) would break it.
// clang-format off
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on

namespace {

using pc::sdl::window_rect;
using pc::sdl::x11_framebuffer;

class X11Framebuffer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("x11_framebuffer_test", 0, 0, 64, 48, SDL_WINDOW_SHOWN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_EQ(SDL_GetWindowWMInfo(window_, &info), SDL_TRUE);
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11) << "needs an X display";
        display_ = info.info.x11.display;
        x_window_ = info.info.x11.window;
        framebuffer_ = x11_framebuffer::open(window_);
        ASSERT_NE(framebuffer_, nullptr) << "Xvfb offers shared memory and 32-bit pixels";
    }
    void TearDown() override {
        framebuffer_.reset();
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    void fill(const window_rect& r, std::uint32_t rgb) {
        const std::uint32_t pixel = framebuffer_->native(rgb);
        for (int y = r.y; y < r.y + r.h; ++y) {
            for (int x = r.x; x < r.x + r.w; ++x)
                framebuffer_->pixels()[y * framebuffer_->pitch_px() + x] = pixel;
        }
    }

    // The window's pixel at (x, y) as the server shows it, 0xRRGGBB.
    std::uint32_t shown(int x, int y) {
        XSync(display_, False);
        XImage* image = XGetImage(display_, x_window_, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return 0xFFFFFFFFu;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        const auto channel = [&](unsigned long mask) {
            int shift = 0;
            while (((mask >> shift) & 1) == 0) ++shift;
            return static_cast<std::uint32_t>((pixel & mask) >> shift);
        };
        const std::uint32_t rgb =
            channel(image->red_mask) << 16 | channel(image->green_mask) << 8 | channel(image->blue_mask);
        XDestroyImage(image);
        return rgb;
    }

    SDL_Window* window_ = nullptr;
    Display* display_ = nullptr;
    Window x_window_ = 0;
    std::unique_ptr<x11_framebuffer> framebuffer_;
};

TEST_F(X11Framebuffer, EveryColourOfThePaletteIsShownAsItIs) {
    // The sixteen colours of the text screen and of EGA/VGA, and each
    // channel alone, so that a swapped or shifted channel shows.
    const std::uint32_t colours[] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500,
                                     0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF,
                                     0xFFFF55, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
    ASSERT_GE(framebuffer_->width(), 64);
    for (std::uint32_t rgb : colours) {
        fill({0, 0, 64, 48}, rgb);
        framebuffer_->send({0, 0, 64, 48});
        framebuffer_->flush();
        EXPECT_EQ(shown(10, 10), rgb) << std::hex << "colour " << rgb;
        EXPECT_EQ(shown(63, 47), rgb) << std::hex << "colour " << rgb << " in the last pixel";
    }
}

TEST_F(X11Framebuffer, ARectangleSentChangesThatRectangleOnly) {
    fill({0, 0, 64, 48}, 0x0000AA);
    framebuffer_->send({0, 0, 64, 48});
    framebuffer_->flush();
    ASSERT_EQ(shown(0, 0), 0x0000AAu);
    fill({20, 10, 8, 6}, 0xFFFF55);
    framebuffer_->send({20, 10, 8, 6});
    framebuffer_->flush();
    EXPECT_EQ(shown(20, 10), 0xFFFF55u);
    EXPECT_EQ(shown(27, 15), 0xFFFF55u);
    EXPECT_EQ(shown(19, 10), 0x0000AAu);
    EXPECT_EQ(shown(28, 15), 0x0000AAu);
    EXPECT_EQ(shown(20, 16), 0x0000AAu);
}

TEST_F(X11Framebuffer, ANewSizeIsShownAsWell) {
    SDL_SetWindowSize(window_, 200, 100);
    ASSERT_TRUE(framebuffer_->resize(200, 100));
    EXPECT_EQ(framebuffer_->width(), 200);
    EXPECT_EQ(framebuffer_->height(), 100);
    EXPECT_GE(framebuffer_->pitch_px(), 200);
    fill({0, 0, 200, 100}, 0xAA5500);
    framebuffer_->send({0, 0, 200, 100});
    framebuffer_->flush();
    // No window manager on the test's server: the window has its new size
    // once the server has the request.
    EXPECT_EQ(shown(5, 5), 0xAA5500u);
    EXPECT_EQ(shown(199, 99), 0xAA5500u);
}

}  // namespace
