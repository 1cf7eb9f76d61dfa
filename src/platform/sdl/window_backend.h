// The window backend of the real-time virtual PC: SDL's window is the
// monitor, its keyboard the PC's keyboard, its audio the speaker. The machine
// clock is kept in step with the host's: the backend sleeps while the machine
// is ahead, pumps host events at every millisecond of machine time, and
// presents the picture when it changed, at most at the display's rate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/observer.h"
#include "platform/host/pacing.h"
#include "platform/machine.h"
#include "platform/sdl/key_translation.h"
#include "platform/sdl/speaker_output.h"
#include "platform/sdl/text_raster.h"
#include "platform/sdl/window_presenter.h"

namespace pc::sdl {

class window_backend final : public backend {
public:
    // Opens SDL's video and the window, and the audio when there is any (one
    // line on standard error when there is none). Returns null and sets
    // *why_not when no display can be opened.
    static std::unique_ptr<window_backend> open(realtime::observer* watcher, std::string* why_not);
    ~window_backend() override;
    window_backend(const window_backend&) = delete;
    window_backend& operator=(const window_backend&) = delete;

    std::uint64_t on_deadline(std::uint64_t now_us) override;
    bool wait_for_key() override;
    void on_speaker(std::uint64_t at_us, int freq_hz) override;
    void on_mode_change() override;
    void on_exit(int status) override;

private:
    window_backend() = default;
    void keep_in_step(std::uint64_t now_us);
    bool host_input_pending() const;
    void pump();
    void wait_host(std::uint64_t until_wall_us);
    bool handle(const SDL_Event& event);
    bool apply(const key_actions& actions, std::uint32_t timestamp_ms);
    void present_if_due();
    std::uint64_t wait_timeout_us() const;
    std::uint64_t event_wall_us(std::uint32_t timestamp_ms) const;
    void close();
    [[noreturn]] void end_by_host();
    void end_on_signal();
    bool present_text_screen(bool whole);
    bool monochrome_monitor() const;
    bool text_left_on_screen() const;
    // The next host event, waiting up to timeout_ms for one; false if none came.
    bool next_event(SDL_Event* event, int timeout_ms);
    void keep_final_text_screen();

    std::unique_ptr<window_presenter> presenter_;
    std::unique_ptr<speaker_output> speaker_;
    realtime::observer* watcher_ = nullptr;
    bool video_up_ = false;

    // The X server's connection (an Xlib Display) and its socket, when the
    // window is on X: watching the socket is far cheaper than SDL's pump.
    void* x_display_ = nullptr;
    int x_fd_ = -1;
    std::uint64_t last_full_pump_wall_us_ = 0;
    // A keyboard change was applied less than a millisecond of machine time
    // ago (at last_change_us_); further keyboard events wait until then.
    // Through a long sleep the machine's time passes with the host's, so
    // there the hold lasts a millisecond of host time from the change.
    bool keys_held_ = false;
    std::uint64_t last_change_us_ = 0;
    std::uint64_t last_change_wall_us_ = 0;
    // Passes: each time the program hands control to the backend (a
    // deadline, a turn of a key wait). A key taken in during a pass is seen
    // by the program only after it; until a present of a later pass, the
    // key's effect is not on the screen.
    std::uint64_t pass_ = 0;
    std::uint64_t key_pass_ = 0;
    bool key_unshown_ = false;

    key_translator keys_;
    text_raster text_;
    std::vector<rect> changed_;
    bool mode_changed_ = true;
    // Graphics have been opened: from then on the monitor is that of the
    // graphics mode, not that of the adapter detected.
    bool graphics_opened_ = false;
    // The player closed the window, or a signal ended the program.
    bool ended_by_host_ = false;
    std::uint64_t drawn_cursor_phase_ = ~0ull;

    realtime::clock_pacer pacer_;
    realtime::frame_clock frames_{realtime::frame_period_us(60)};

    // SDL's millisecond event stamps on the wall clock: wall time of tick 0
    // (found only for a watcher, the one that is told events' times).
    std::int64_t ticks_origin_wall_us_ = 0;
};

}  // namespace pc::sdl
