// The window backend of the real-time virtual PC: SDL's window is the
// monitor, its keyboard the PC's keyboard, its audio the speaker. The machine
// runs ahead of the host's clock to the next frame boundary, presents the
// picture of that moment at once, and sleeps until the host's clock gets
// there or a key comes; a key enters at the machine's present moment and its
// effect is presented as soon as the machine has drawn it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_loop.h"
#include "platform/host/monitor.h"
#include "platform/host/observer.h"
#include "platform/host/present_schedule.h"
#include "platform/host/text_raster.h"
#include "platform/machine.h"
#include "platform/sdl/key_translation.h"
#include "platform/sdl/speaker_output.h"
#include "platform/sdl/window.h"
#include "platform/sdl/window_presenter.h"

namespace pc::sdl {

class window_backend final : public backend, private realtime::loop_host {
public:
    // Opens SDL's video and the window; the audio follows once the first
    // picture is up (one line on standard error when there is none). Returns null and sets
    // *why_not when no display can be opened.
    static std::unique_ptr<window_backend> open(realtime::observer* watcher, std::string* why_not,
                                                window_start start = {});
    ~window_backend() override;
    window_backend(const window_backend&) = delete;
    window_backend& operator=(const window_backend&) = delete;

    std::uint64_t on_deadline(std::uint64_t now_us) override;
    bool wait_for_key() override;
    void on_key_poll() override;
    void on_delay() override;
    void on_speaker(std::uint64_t at_us, int freq_hz) override;
    void on_mode_change() override;
    void on_exit(int status) override;

private:
    window_backend() : backend(true) {}
    bool host_input_pending() const;
    bool pump();
    // Waits until until_wall_us or host input; false when the time ran out
    // with nothing come.
    bool wait_host(std::uint64_t until_wall_us);
    // The real-time loop's side of the host (see host_loop.h).
    bool take_input(bool key_wait) override;
    bool wait_input(std::uint64_t until_wall_us, bool key_wait) override;
    void spare_time() override;
    std::uint64_t idle(std::uint64_t now_us) override;
    void handle(const SDL_Event& event);
    void take_in(key_actions actions, std::uint32_t timestamp_ms);
    bool apply(const key_actions& actions, std::uint32_t timestamp_ms);
    void present();
    void open_audio();
    std::uint64_t event_wall_us(std::uint32_t timestamp_ms) const;
    void close();
    [[noreturn]] void end_by_host();
    void end_on_signal();
    bool present_text_screen(bool whole);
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
    int x_epoll_ = -1;  // an epoll set of x_fd_ alone, -1 without one
    std::uint64_t last_full_pump_wall_us_ = 0;
    // The last wait ended with the connection readable, not yet pumped.
    bool socket_ready_ = false;
    // At a deadline ahead of the host's clock: a wait on the connection
    // follows the pace's first look for input.
    bool wait_follows_ = false;
    // Everything SDL's last pump queued has been taken (SDL queues events
    // only in its pump).
    bool sdl_queue_empty_ = false;
    // The frames, a key's present, and one change to the keyboard (a key or
    // a shift change) per millisecond of machine time: after one, further
    // keyboard events wait in SDL's queue until the machine clock has moved
    // on a millisecond from it. A key entered at the machine's present
    // moment: the machine runs on without sleeping until its present.
    realtime::present_schedule schedule_{realtime::frame_period_us(60)};
    // Keyboard changes taken in from the host as they came, waiting for
    // their millisecond. The BIOS buffer is the only buffer of keys, as on
    // the PC: the words here are only those it will have room for, and a key
    // that found it full was dropped when it came, so that a flood from the
    // host never queues and a key struck after it acts at once.
    struct arrived_change {
        key_actions actions;
        std::uint32_t timestamp_ms;
    };
    std::deque<arrived_change> arrived_;
    int arrived_words_ = 0;

    key_translator keys_;
    realtime::text_raster text_;
    std::vector<rect> changed_;
    bool mode_changed_ = true;
    bool presented_ = false;  // a picture has been presented
    realtime::monitor monitor_;
    // The player closed the window, or a signal ended the program.
    bool ended_by_host_ = false;
    std::uint64_t drawn_cursor_phase_ = ~0ull;

    realtime::host_loop loop_{*this};

    // The audio device is opened at the first sleep after the first present,
    // so that opening it (slow where there is no sound card) does not hold
    // back the first picture; until then the speaker's state is kept here.
    bool audio_opened_ = false;
    int speaker_hz_ = 0;

    // SDL's millisecond event stamps on the wall clock: wall time of tick 0
    // (found only for a watcher, the one that is told events' times).
    std::int64_t ticks_origin_wall_us_ = 0;
};

}  // namespace pc::sdl
