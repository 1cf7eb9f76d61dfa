// The window backend of the real-time virtual PC (see window_backend.h).
#include "platform/sdl/window_backend.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <poll.h>
#include <string_view>
#include <strings.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <SDL_syswm.h>

#include "platform/host/host_clock.h"
#include "platform/runtime.h"
#include "platform/sdl/window.h"

namespace pc::sdl {

namespace {

constexpr const char* window_title = "DRIFT-KEY 2";
// While the window stays open on the program's last text screen.
constexpr const char* kept_title = "DRIFT-KEY 2 - ended: press a key to close";
constexpr int kept_wake_ms = 250;
// SDL's own pump runs at least this often even when the X connection is
// quiet, for the events SDL makes itself (the quit of a signal comes sooner:
// the signal cuts the wait short).
constexpr std::uint64_t full_pump_period_us = 1'000'000;
// Without an X connection to watch, a wait that must leave keyboard events
// queued sleeps in slices this long.
constexpr std::uint64_t held_slice_us = 1'000;
// The BIOS buffer's 16 slots hold 15 keys.
constexpr int bios_usable_keys = machine::key_ring_slots - 1;

// SIGHUP and SIGPIPE end the program as SIGINT and SIGTERM do (SDL turns
// those two into a quit itself): with status 0, the window closed. A write to
// a reader gone raises no SIGPIPE here: the mirror takes it (console.cpp).
constexpr int stop_signals[] = {SIGHUP, SIGPIPE};
volatile std::sig_atomic_t stop_signal = 0;
struct sigaction previous_stop_handlers[std::size(stop_signals)];
bool stop_handler_taken[std::size(stop_signals)] = {};

void on_stop_signal(int signal) { stop_signal = signal; }

void take_stop_signals() {
    stop_signal = 0;
    for (std::size_t i = 0; i < std::size(stop_signals); ++i) {
        struct sigaction& before = previous_stop_handlers[i];
        // A signal the program was started with ignored (nohup) stays ignored.
        if (sigaction(stop_signals[i], nullptr, &before) != 0 ||
            ((before.sa_flags & SA_SIGINFO) == 0 && before.sa_handler == SIG_IGN)) {
            continue;
        }
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        action.sa_handler = on_stop_signal;  // no SA_RESTART: the signal cuts a wait short
        stop_handler_taken[i] = sigaction(stop_signals[i], &action, nullptr) == 0;
    }
}

void give_back_stop_signals() {
    for (std::size_t i = 0; i < std::size(stop_signals); ++i) {
        if (stop_handler_taken[i]) sigaction(stop_signals[i], &previous_stop_handlers[i], nullptr);
        stop_handler_taken[i] = false;
    }
}

// A lost connection to the X server (the server gone, the window killed
// through X) ends the program as closing the window does, with status 0: the
// record and the trace are closed whole. Xlib ends the process itself once
// its handler returns, so the handler never does.
int (*previous_io_error_handler)(Display*) = nullptr;
bool io_error_handler_taken = false;

int on_connection_lost(Display*) {
    std::fputs("DRIFT-KEY 2: the connection to the display was lost; the game ends as a closed window does\n",
               stderr);
    end_with_host_gone(0, "driftkey");
}

void take_connection_loss() {
    previous_io_error_handler = XSetIOErrorHandler(on_connection_lost);
    io_error_handler_taken = true;
}

void give_back_connection_loss() {
    if (io_error_handler_taken) XSetIOErrorHandler(previous_io_error_handler);
    io_error_handler_taken = false;
}

bool is_modifier(SDL_Scancode key) { return key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI; }

bool is_empty(const char* text) { return text == nullptr || *text == '\0'; }

// Whether driver is one of the comma-separated names in list, which SDL
// tries in turn and reads regardless of case.
bool listed(const char* list, const char* driver) {
    if (list == nullptr) return false;
    const std::size_t length = std::strlen(driver);
    for (std::string_view rest(list);;) {
        const std::string_view entry = rest.substr(0, rest.find(','));
        if (entry.size() == length && strncasecmp(entry.data(), driver, length) == 0) return true;
        if (entry.size() == rest.size()) return false;
        rest.remove_prefix(entry.size() + 1);
    }
}

}  // namespace

std::unique_ptr<window_backend> window_backend::open(realtime::observer* watcher, std::string* why_not,
                                                     window_start start) {
    const char* x_display = std::getenv("DISPLAY");
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    if (is_empty(x_display) && is_empty(wayland_display)) {
        *why_not = "no display is set (DISPLAY and WAYLAND_DISPLAY are both empty)";
        return nullptr;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        *why_not = std::string("the display ") + (is_empty(x_display) ? wayland_display : x_display) +
                   " cannot be opened (" + SDL_GetError() + ")";
        return nullptr;
    }
    auto b = std::unique_ptr<window_backend>(new window_backend());
    b->video_up_ = true;
    b->watcher_ = watcher;
    b->keys_ = key_translator(start.emulate);

    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool stand_in =
        driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (stand_in && !listed(asked, driver)) {
        *why_not = std::string("the display ") + (is_empty(x_display) ? wayland_display : x_display) +
                   " cannot be opened (SDL fell back to its " + driver + " driver)";
        return nullptr;
    }
    b->presenter_ = window_presenter::open(window_title, why_not);
    if (b->presenter_ == nullptr) return nullptr;

    if (start.fullscreen) b->presenter_->toggle_fullscreen();
    // Muted, the audio is never opened.
    b->audio_opened_ = start.mute;

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(b->presenter_->window(), &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        b->x_display_ = info.info.x11.display;
        b->x_fd_ = ConnectionNumber(info.info.x11.display);
        b->x_epoll_ = epoll_create1(EPOLL_CLOEXEC);
        epoll_event watch{};
        watch.events = EPOLLIN;
        if (b->x_epoll_ >= 0 && epoll_ctl(b->x_epoll_, EPOLL_CTL_ADD, b->x_fd_, &watch) != 0) {
            ::close(b->x_epoll_);
            b->x_epoll_ = -1;
        }
        take_connection_loss();
    }

    b->schedule_ = realtime::present_schedule(realtime::frame_period_us(b->presenter_->refresh_rate_hz()));
    // SDL stamps events with whole milliseconds since its start: place that
    // start on the wall clock by catching a tick's edge (within a tenth of
    // a millisecond, sleeping between looks), and take an event's moment as
    // the middle of its millisecond. Only the watcher is told events' times,
    // so without one the start-up does not wait for the edge.
    if (watcher != nullptr) {
        const std::uint64_t first_ms = SDL_GetTicks64();
        std::uint64_t edge_wall_us = realtime::wall_now_us();
        std::uint64_t edge_ms = first_ms;
        for (int i = 0; i < 30 && edge_ms == first_ms; ++i) {
            realtime::sleep_until_wall_us(realtime::wall_now_us() + 100);
            edge_wall_us = realtime::wall_now_us();
            edge_ms = SDL_GetTicks64();
        }
        b->ticks_origin_wall_us_ =
            static_cast<std::int64_t>(edge_wall_us) - static_cast<std::int64_t>(edge_ms * 1000) + 500;
    }
    take_stop_signals();
    SDL_StartTextInput();
    return b;
}

window_backend::~window_backend() { close(); }

void window_backend::close() {
    give_back_stop_signals();
    if (x_epoll_ >= 0) ::close(x_epoll_);
    x_epoll_ = -1;
    if (speaker_ != nullptr) speaker_->finish();
    speaker_.reset();
    presenter_.reset();
    if (video_up_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_Quit();
        video_up_ = false;
    }
    give_back_connection_loss();
}

std::uint64_t window_backend::event_wall_us(std::uint32_t timestamp_ms) const {
    // The stamp is the low 32 bits of SDL's 64-bit tick count.
    const std::uint64_t now_ms = SDL_GetTicks64();
    const std::uint64_t full_ms =
        now_ms - static_cast<std::uint32_t>(static_cast<std::uint32_t>(now_ms) - timestamp_ms);
    return static_cast<std::uint64_t>(ticks_origin_wall_us_ + static_cast<std::int64_t>(full_ms * 1000));
}

// ---------------------------------------------------------------------------
// Host events.

void window_backend::end_by_host() {
    ended_by_host_ = true;
    pc::exit(0);
}

void window_backend::end_on_signal() {
    if (stop_signal != 0) end_by_host();
}

void window_backend::take_in(key_actions actions, std::uint32_t timestamp_ms) {
    // The host's own key acts at once; it never reaches the machine.
    if (actions.toggle_fullscreen) {
        presenter_->toggle_fullscreen();
        sdl_queue_empty_ = false;  // SDL queues the window's events of it itself
    }
    std::size_t kept = 0;
    for (const std::uint16_t word : actions.words) {
        if (keys_waiting() + arrived_words_ + static_cast<int>(kept) < bios_usable_keys) {
            actions.words[kept++] = word;
        } else if (watcher_ != nullptr) {
            watcher_->key_pushed(word, false, event_wall_us(timestamp_ms));  // dropped as it came
        }
    }
    actions.words.resize(kept);
    if (actions.words.empty() && !actions.shift_changed) return;
    // Shift changes alone do not pile up either: past a buffer's worth
    // waiting, one replaces the Shift change alone before it.
    if (actions.words.empty() && arrived_.size() >= static_cast<std::size_t>(bios_usable_keys) &&
        arrived_.back().actions.words.empty()) {
        arrived_.back() = arrived_change{std::move(actions), timestamp_ms};
        return;
    }
    arrived_words_ += static_cast<int>(kept);
    arrived_.push_back(arrived_change{std::move(actions), timestamp_ms});
}

bool window_backend::apply(const key_actions& actions, std::uint32_t timestamp_ms) {
    if (actions.shift_changed) set_shift_flags(actions.shift_flags);
    for (const std::uint16_t word : actions.words) {
        const bool accepted = push_key(word);  // room was kept for it when it came
        if (accepted) {
            // Taken in a key wait too, between deadlines.
            if (const std::uint64_t due_us = schedule_.key_entered(the_machine().now_us))
                request_deadline(due_us);
        }
        if (watcher_ != nullptr) watcher_->key_pushed(word, accepted, event_wall_us(timestamp_ms));
    }
    return actions.shift_changed || !actions.words.empty();
}

void window_backend::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:  // the window's close button, SIGINT or SIGTERM
            end_by_host();
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) end_by_host();
            presenter_->on_window_event(event.window);
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const key_event key{event.key.keysym.scancode, event.key.keysym.sym, event.key.keysym.mod,
                                event.type == SDL_KEYDOWN, event.key.repeat != 0};
            take_in(keys_.on_key(key), event.key.timestamp);
            return;
        }
        case SDL_TEXTINPUT: take_in(keys_.on_text(event.text.text), event.text.timestamp); return;
        default: return;
    }
}

bool window_backend::host_input_pending() const {
    if (x_fd_ < 0) return true;                                       // no connection to watch: always pump
    if (QLength(static_cast<Display*>(x_display_)) > 0) return true;  // read already, not yet taken
    if (socket_ready_) return true;                                   // the last wait or present saw it
    // A wait on the connection follows at once: it ends at once if anything
    // is there, so it needs no look of its own first.
    if (wait_follows_) return false;
    pollfd socket{x_fd_, POLLIN, 0};
    return poll(&socket, 1, 0) > 0;
}

bool window_backend::pump() {
    // SDL's pump costs several system calls on X even when nothing came, so
    // it runs when the connection has input, and now and then for SDL's own
    // events.
    const std::uint64_t wall_us = realtime::wall_now_us();
    if (presenter_->take_input_seen()) socket_ready_ = true;
    if (host_input_pending() || wall_us - last_full_pump_wall_us_ >= full_pump_period_us) {
        SDL_PumpEvents();
        last_full_pump_wall_us_ = wall_us;
        socket_ready_ = false;
        sdl_queue_empty_ = false;
    }
    // Only SDL's pump fills its queue (here, on this thread), and what it
    // queued is all taken below: an empty queue needs no look.
    if (sdl_queue_empty_ && arrived_.empty()) return false;
    SDL_Event event;
    // Marked empty before the events are taken, not after: a full-screen
    // switch taken in below queues window events of its own, and marks the
    // queue again.
    sdl_queue_empty_ = true;
    // The window's own events (close, resize, exposure) at once, whatever
    // keys wait before them.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_QUIT, SDL_SYSWMEVENT) == 1) handle(event);
    // Every keyboard event is taken in as it comes, and what the BIOS
    // buffer will have no room for is dropped then.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_LASTEVENT) == 1) handle(event);
    // One change to the keyboard (a key or a shift change) per millisecond
    // of machine time: a program that reads a key and then the shift flags
    // sees the flags of that key's moment, even when the host hands over a
    // burst of events at once.
    while (!schedule_.keys_held() && !arrived_.empty()) {
        const arrived_change next = std::move(arrived_.front());
        arrived_.pop_front();
        arrived_words_ -= static_cast<int>(next.actions.words.size());
        if (apply(next.actions, next.timestamp_ms)) {
            if (const std::uint64_t due_us = schedule_.change_taken(the_machine().now_us, !arrived_.empty()))
                request_deadline(due_us);
            return true;
        }
    }
    return false;
}

bool window_backend::wait_host(std::uint64_t until_wall_us) {
    const std::uint64_t wall_us = realtime::wall_now_us();
    if (wall_us >= until_wall_us) return false;
    if (!sdl_queue_empty_ && SDL_HasEvents(SDL_QUIT, SDL_LASTEVENT)) return true;  // host events to take in
    if (!schedule_.keys_held() && !arrived_.empty()) return true;
    const std::uint64_t left_us = until_wall_us - wall_us;
    if (x_fd_ >= 0) {
        if (QLength(static_cast<Display*>(x_display_)) > 0) return true;
        // One system call both sleeps and watches the connection: an epoll
        // set made once, so that the wait does not join the socket's queue
        // of waiters anew every frame.
        pollfd socket{x_fd_, POLLIN, 0};
        const timespec timeout{static_cast<time_t>(left_us / 1'000'000),
                               static_cast<long>(left_us % 1'000'000) * 1000};
        int ready = -1;
        if (x_epoll_ >= 0) {
            epoll_event event{};
            ready = epoll_pwait2(x_epoll_, &event, 1, &timeout, nullptr);
            // A kernel before 5.11 has no such call, and a sandbox may
            // refuse it: either way the wait falls back to ppoll for good,
            // rather than failing at once frame after frame.
            if (ready < 0 && errno != EINTR) {
                ::close(x_epoll_);
                x_epoll_ = -1;
            }
        }
        if (x_epoll_ < 0) ready = ppoll(&socket, 1, &timeout, nullptr);
        // A signal cuts the wait short: SDL's own pump turns it into a quit.
        if (ready < 0 && errno == EINTR) last_full_pump_wall_us_ = 0;
        if (ready > 0) socket_ready_ = true;
        return ready != 0;
    }
    if (schedule_.keys_held()) {
        realtime::sleep_until_wall_us(wall_us + std::min(left_us, held_slice_us));
    } else {
        SDL_WaitEventTimeout(nullptr, static_cast<int>((left_us + 999) / 1000));
        sdl_queue_empty_ = false;  // it pumps
    }
    return true;
}

bool window_backend::take_input(bool key_wait) {
    if (key_wait) {
        // The program is blocked in its key read and sees nothing until a
        // key comes, so shift changes before it may follow one another at once.
        end_on_signal();
        schedule_.release_keys();
    }
    if (pump()) return true;
    if (!key_wait && presenter_->needs_whole()) present();  // an exposure: repaint at once
    return false;
}

bool window_backend::wait_input(std::uint64_t until_wall_us, bool key_wait) {
    (void)key_wait;
    const bool input = wait_host(until_wall_us);
    end_on_signal();
    // A wait that ran its time out brought nothing, so no pump follows it
    // but SDL's own now and then.
    return input || realtime::wall_now_us() - last_full_pump_wall_us_ >= full_pump_period_us;
}

void window_backend::spare_time() {
    // Spare time with the first picture up: the audio's turn.
    if (presented_ && !audio_opened_) open_audio();
}

std::uint64_t window_backend::on_deadline(std::uint64_t now_us) {
    if (presenter_ == nullptr) return now_us + realtime::present_schedule::key_spacing_us;  // closed
    end_on_signal();
    // The picture of this moment: the animation's frame, or what the program
    // drew for a key when it took too long to look for input again.
    if (schedule_.on_deadline(now_us)) present();
    // The machine waits here until the host's clock catches up or a key
    // comes (a key already queued ends it at once). Keyboard events left
    // queued behind a change are taken a millisecond on. While a key's
    // effect is drawn it does not wait: the effect is shown once drawn.
    if (!schedule_.effect_pending()) {
        // Ahead of the host's clock, the pace's first look for input is the
        // wait on the connection itself (one system call a frame, not two).
        wait_follows_ = realtime::wall_now_us() < loop_.wall_due_us(now_us);
        loop_.keep_pace(now_us);
        wait_follows_ = false;
    }
    return schedule_.next_deadline_us(now_us, !arrived_.empty());
}

void window_backend::on_key_poll() {
    // The program has drawn what the last key did and looks for the next.
    if (schedule_.drawing_paused()) present();
}

void window_backend::on_delay() {
    if (schedule_.drawing_paused()) present();
}

// ---------------------------------------------------------------------------
// The picture.

bool window_backend::present_text_screen(bool whole) {
    machine& m = the_machine();
    const std::uint64_t phase = m.now_us / realtime::text_raster::cursor_half_period_us;
    if (!whole && !m.text.dirty && phase == drawn_cursor_phase_) return false;
    changed_.clear();
    if (whole) text_.invalidate();
    text_.update(m.text, m.now_us, changed_);
    m.text.dirty = false;
    drawn_cursor_phase_ = phase;
    if (!whole && changed_.empty()) return false;
    window_presenter::picture pic;
    pic.width = realtime::text_raster::width;
    pic.height = realtime::text_raster::height;
    pic.pixels = text_.pixels();
    monitor_.palette(m, pic.palette_rgb);
    presenter_->present(pic, changed_, whole);
    return true;
}

void window_backend::present() {
    if (presenter_ == nullptr) return;  // closed
    machine& m = the_machine();
    const bool whole = mode_changed_ || presenter_->needs_whole();
    window_presenter::picture pic;

    if (m.mode == screen_mode::text) {
        if (!present_text_screen(whole)) return;
    } else {
        framebuffer& fb = m.fb;
        if (!whole && !fb.all_dirty && fb.dirty.empty()) return;
        pic.width = fb.width;
        pic.height = fb.height;
        pic.pixels = fb.pixels;
        monitor_.palette(m, pic.palette_rgb);
        presenter_->present(pic, fb.dirty, whole || fb.all_dirty);
        fb.dirty.clear();
        fb.all_dirty = false;
    }
    mode_changed_ = false;
    presented_ = true;
    if (watcher_ != nullptr) watcher_->presented(realtime::wall_now_us());
}

// ---------------------------------------------------------------------------
// The key wait and the speaker.

std::uint64_t window_backend::idle(std::uint64_t now_us) {
    // What a key just did is shown at once, not at the next frame.
    schedule_.presented_in_key_wait();
    present();
    if (!audio_opened_) open_audio();
    schedule_.release_keys();
    // A present that found no surface (a resize under way) is tried again a
    // frame on.
    if (presenter_->needs_whole()) return now_us + schedule_.frame_period_us();
    if (the_machine().mode == screen_mode::text) return text_.next_cursor_blink_us(now_us);
    return std::numeric_limits<std::uint64_t>::max();
}

bool window_backend::wait_for_key() {
    if (presenter_ == nullptr) return false;  // closed: no key will come
    return loop_.wait_for_key();
}

void window_backend::open_audio() {
    audio_opened_ = true;
    std::string no_sound;
    speaker_ = speaker_output::open(&no_sound, watcher_);
    if (speaker_ == nullptr) {
        std::replace(no_sound.begin(), no_sound.end(), '\n', ' ');
        std::fprintf(stderr, "DRIFT-KEY 2: no audio device (%s); playing without sound\n", no_sound.c_str());
        return;
    }
    // A sound the program started before the device was open plays on from now.
    const std::uint64_t now_us = the_machine().now_us;
    if (speaker_hz_ != 0) {
        speaker_->change(now_us, speaker_hz_, loop_.wall_due_us(now_us));
    }
}

void window_backend::on_speaker(std::uint64_t at_us, int freq_hz) {
    speaker_hz_ = freq_hz;
    // The machine may be ahead of the host's clock: the change is placed at
    // the host time its moment falls on.
    if (speaker_ != nullptr) speaker_->change(at_us, freq_hz, loop_.wall_due_us(at_us));
}

void window_backend::on_mode_change() {
    mode_changed_ = true;
    monitor_.on_mode_change(the_machine());
}

bool window_backend::text_left_on_screen() const {
    const machine& m = the_machine();
    if (m.mode != screen_mode::text) return false;
    for (const auto& row : m.text.chars) {
        for (const std::uint8_t c : row) {
            if (c != ' ' && c != 0) return true;
        }
    }
    return false;
}

bool window_backend::next_event(SDL_Event* event, int timeout_ms) {
    if (SDL_PollEvent(event) == 1) return true;
    if (x_fd_ < 0) return SDL_WaitEventTimeout(event, timeout_ms) == 1;
    // Not SDL's own wait on X: for each event that comes while it waits, it
    // sends the window a wake-up through a second connection, and a window
    // destroyed just after (the kept screen closing) can turn that into a
    // BadWindow error, whose default handler ends the process with status 1.
    if (QLength(static_cast<Display*>(x_display_)) == 0) {
        pollfd socket{x_fd_, POLLIN, 0};
        poll(&socket, 1, timeout_ms);
    }
    return SDL_PollEvent(event) == 1;
}

void window_backend::keep_final_text_screen() {
    SDL_SetWindowTitle(presenter_->window(), kept_title);
    // Keys struck before the screen was final are not the answer to it.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
    present_text_screen(true);
    while (stop_signal == 0) {
        SDL_Event event;
        if (!next_event(&event, kept_wake_ms)) continue;
        if (event.type == SDL_QUIT) return;
        // A key of its own: Shift or Ctrl alone, or a key held since before, is not the answer.
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0 && !is_modifier(event.key.keysym.scancode)) {
            return;
        }
        if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) return;
            presenter_->on_window_event(event.window);
            if (presenter_->needs_whole()) present_text_screen(true);
        }
    }
}

void window_backend::on_exit(int status) {
    (void)status;
    // A program that ends with its text still on the screen (a usage text, a
    // message) leaves it there to be read, as at the DOS prompt; one that
    // the player or the host ended (Escape in a replay too), or that cleared
    // the screen, closes at once.
    const bool host_ended = ended_by_host_ || the_machine().host_stopped || stop_signal != 0;
    if (presenter_ != nullptr && !host_ended && text_left_on_screen()) {
        keep_final_text_screen();
    }
    close();
}

}  // namespace pc::sdl

namespace pc::sdl {

std::unique_ptr<backend> open_window(realtime::observer* watcher, std::string* why_not, window_start start) {
    return window_backend::open(watcher, why_not, start);
}

}  // namespace pc::sdl
