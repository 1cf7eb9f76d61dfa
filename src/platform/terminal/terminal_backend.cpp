// The terminal backend of the real-time virtual PC (see terminal_backend.h).
#include "platform/terminal/terminal_backend.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/runtime.h"
#include "platform/sdl/host_clock.h"

namespace pc::terminal {

namespace {

// Behind the wall clock by more than this, the machine is let off.
constexpr std::uint64_t max_lag_us = 100'000;
constexpr std::uint64_t pump_period_us = 1'000;
// An Escape with nothing after it for this long is the Escape key, not the
// start of a sequence.
constexpr std::uint64_t escape_wait_us = 50'000;

// What the signal handlers and the exit hook need: process-wide, because
// they run outside any object.
termios saved_mode{};
volatile std::sig_atomic_t raw_mode_on = 0;
volatile std::sig_atomic_t stop_signal = 0;

struct saved_handler {
    int signal;
    struct sigaction action;
};
saved_handler saved_handlers[] = {
    {SIGINT, {}},  {SIGTERM, {}}, {SIGHUP, {}}, {SIGQUIT, {}},
    {SIGABRT, {}}, {SIGSEGV, {}}, {SIGBUS, {}}, {SIGFPE, {}},
};
bool handlers_installed = false;

void restore_terminal() {
    if (raw_mode_on != 0) {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_mode);
        raw_mode_on = 0;
    }
}

void on_stop_signal(int signal) { stop_signal = signal; }

// A crash still gives the terminal back before the process dies of it.
void on_fatal_signal(int signal) {
    if (raw_mode_on != 0) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void install_handlers() {
    if (handlers_installed) return;
    for (saved_handler& h : saved_handlers) {
        struct sigaction action {};
        const bool stop = h.signal == SIGINT || h.signal == SIGTERM || h.signal == SIGHUP;
        action.sa_handler = stop ? on_stop_signal : on_fatal_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: a signal cuts a wait for input short
        sigaction(h.signal, &action, &h.action);
    }
    handlers_installed = true;
}

void remove_handlers() {
    if (!handlers_installed) return;
    for (const saved_handler& h : saved_handlers) sigaction(h.signal, &h.action, nullptr);
    handlers_installed = false;
}

// Raw keys: no line editing, no echo (the machine echoes what it reads), no
// flow control; Ctrl+C still interrupts, Ctrl+Z and Ctrl+\ come as keys.
// Output processing stays on, so the mirror's line ends work.
void enter_raw_mode() {
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
    termios raw = saved_mode;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw.c_cc[VSUSP] = _POSIX_VDISABLE;
    raw.c_cc[VQUIT] = _POSIX_VDISABLE;
    if (tcsetattr(STDIN_FILENO, TCSADRAIN, &raw) == 0) {
        raw_mode_on = 1;
        static bool hooked = false;
        if (!hooked) std::atexit(restore_terminal);
        hooked = true;
    }
}

}  // namespace

terminal_backend::terminal_backend(std::string why_no_window) : why_no_window_(std::move(why_no_window)) {
    install_handlers();
    enter_raw_mode();
}

terminal_backend::~terminal_backend() { release(); }

void terminal_backend::release() {
    if (released_) return;
    released_ = true;
    restore_terminal();
    remove_handlers();
    stop_signal = 0;
}

void terminal_backend::end_on_signal() {
    if (stop_signal != 0) pc::exit(0);
}

void terminal_backend::push_words(const std::vector<std::uint16_t>& words) {
    for (const std::uint16_t word : words) push_key(word);  // a full buffer drops keys, as the BIOS does
}

void terminal_backend::read_input(int timeout_ms) {
    if (!input_ended_) {
        pollfd in{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&in, 1, timeout_ms);
        if (ready > 0) {
            char bytes[256];
            const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
            if (got > 0) {
                const bool was_holding = decoder_.holding();
                push_words(decoder_.feed(bytes, static_cast<std::size_t>(got)));
                if (decoder_.holding() && !was_holding) held_since_wall_us_ = realtime::wall_now_us();
            } else if (got == 0 || (in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
                input_ended_ = true;  // end of file, or no input at all
            }
        } else if (ready < 0 && errno != EINTR) {
            input_ended_ = true;
        }
    }
    // Held bytes that nothing followed in time stand as they are.
    if (decoder_.holding() &&
        (input_ended_ || realtime::wall_now_us() - held_since_wall_us_ >= escape_wait_us)) {
        push_words(decoder_.flush());
    }
}

std::uint64_t terminal_backend::on_deadline(std::uint64_t now_us) {
    end_on_signal();
    std::uint64_t wall_us = realtime::wall_now_us();
    const std::uint64_t due_us = pacer_.sleep_until_wall_us(now_us, wall_us, max_lag_us);
    // Through a long sleep, keys are still taken in as they come.
    while ((wall_us = realtime::wall_now_us()) < due_us) {
        const std::uint64_t left_us = due_us - wall_us;
        if (left_us <= 2 * pump_period_us || input_ended_) {
            realtime::sleep_until_wall_us(due_us);
            break;
        }
        read_input(static_cast<int>((left_us - pump_period_us) / 1000));
        end_on_signal();
    }
    read_input(0);
    end_on_signal();
    return now_us + pump_period_us;
}

bool terminal_backend::wait_for_key() {
    machine& m = the_machine();
    for (;;) {
        read_input(0);
        end_on_signal();
        if (keys_waiting() > 0) return true;
        if (input_ended_ && !decoder_.holding()) return false;
        const std::uint64_t reached_us = pacer_.reached_us(m.now_us, realtime::wall_now_us());
        if (reached_us > m.now_us) advance_clock_to(reached_us);
        if (keys_waiting() > 0) return true;
        // Sleep in the terminal until a key, a signal, or an Escape's time is up.
        const int timeout_ms = decoder_.holding() ? static_cast<int>(escape_wait_us / 1000) : 1000;
        read_input(timeout_ms);
    }
}

void terminal_backend::on_mode_change() {
    if (the_machine().mode != screen_mode::graphics) return;
    const std::string message =
        "DRIFT-KEY 2 needs a graphics screen, and none can be opened here: " + why_no_window_ + ".";
    fatal(message.c_str(), 1);
}

void terminal_backend::on_exit(int status) {
    (void)status;
    release();
}

}  // namespace pc::terminal
