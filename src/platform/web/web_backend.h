// The web backend of the real-time virtual PC: the page's canvas is the
// monitor, its keyboard events the PC's keyboard, WebAudio the speaker. It
// paces the machine as the window does: the machine runs ahead of the
// host's clock to the next frame boundary, presents the picture of that
// moment, and yields to the browser until the clock gets there or a key
// comes; the clock it keeps pace with is the page's frame clock, so that it
// runs in the browser's animation frames, once a frame (frame_clock.h).
// Yielding is the only way a page waits: the program is suspended
// (ASYNCIFY) and resumed by an animation frame, a timer or a key event.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/host_loop.h"
#include "platform/host/monitor.h"
#include "platform/host/present_schedule.h"
#include "platform/host/text_raster.h"
#include "platform/host/waiting_keys.h"
#include "platform/machine.h"
#include "platform/web/frame_clock.h"
#include "platform/web/web_keys.h"

namespace pc::web {

class web_backend final : public backend, private realtime::loop_host {
public:
    // typed_ahead: keys typed for the player where the program waits.
    explicit web_backend(realtime::waiting_keys typed_ahead = {}, const layouts::table* emulate = nullptr);

    std::uint64_t on_deadline(std::uint64_t now_us) override;
    bool wait_for_key() override;
    void on_key_poll() override;
    void on_delay() override;
    void on_speaker(std::uint64_t at_us, int freq_hz) override;
    void on_mode_change() override;
    void on_exit(int status) override;

private:
    // Takes in the page's next keyboard change, if one is due: true when one
    // changed the machine's keyboard.
    bool take_keys();
    // The real-time loop's side of the host (see host_loop.h).
    std::uint64_t wall_us() const override;
    bool take_input(bool key_wait) override;
    bool wait_input(std::uint64_t until_wall_us, bool key_wait) override;
    std::uint64_t idle(std::uint64_t now_us) override;
    void present();
    void draw_text_screen(bool whole);
    void show(const std::uint8_t* pixels, int width, int height, const std::vector<rect>& rects, bool whole);

    web_key_translator keys_;
    realtime::waiting_keys typed_ahead_;
    realtime::text_raster text_;
    realtime::monitor monitor_;
    realtime::host_loop loop_{*this};
    // The frames, a key's present, and one keyboard change per millisecond
    // of machine time, as in the window: a program that reads a key and then
    // the shift flags sees those of that key's moment, however many events
    // the page has queued.
    realtime::present_schedule schedule_{realtime::frame_period_us(60)};
    frame_clock frames_{schedule_.frame_period_us()};
    std::vector<rect> changed_;
    // The canvas's size now: a new size repaints the whole picture.
    int shown_width_ = 0;
    int shown_height_ = 0;
    bool mode_changed_ = true;
    std::uint64_t drawn_cursor_phase_ = ~0ull;
};

}  // namespace pc::web
