// The terminal backend of the real-time virtual PC (see terminal_backend.h).
#include "platform/terminal/terminal_backend.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/code_page.h"
#include "platform/host/host_clock.h"
#include "platform/runtime.h"

namespace pc::terminal {

namespace {

constexpr std::uint64_t pump_period_us = 1'000;
// An Escape with nothing after it for this long is the Escape key, not the
// start of a sequence.
constexpr std::uint64_t escape_wait_us = 50'000;

// What the signal handlers and the exit hook need: process-wide, because
// they run outside any object.
termios saved_mode{};
termios raw_mode{};
volatile std::sig_atomic_t raw_mode_on = 0;
// Set on the way back from a suspension: the screen's line is shown again.
volatile std::sig_atomic_t resumed = 0;
volatile std::sig_atomic_t stop_signal = 0;
// A stop signal also writes a byte here, and every wait watches the other
// end: a signal that lands between a look at stop_signal and the wait still
// ends the wait at once.
int wake_pipe[2] = {-1, -1};

// The signals whose default action ends the process (SIGKILL aside, which
// cannot be caught), besides the real-time ones: the terminal is given back
// before any of them does.
constexpr int ending_signals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

bool ends_the_process(int signal) {
    return std::find(std::begin(ending_signals), std::end(ending_signals), signal) !=
               std::end(ending_signals) ||
           (signal >= SIGRTMIN && signal <= SIGRTMAX);
}

// The signals that end the program as its own exit does, with status 0.
// SIGPIPE among them: a reader of the standard-output mirror that goes away
// early (a pager quit, head) leaves nothing to show the screen on.
bool stops_the_program(int signal) {
    return signal == SIGINT || signal == SIGTERM || signal == SIGHUP || signal == SIGPIPE;
}

struct sigaction previous_handlers[NSIG];
bool handler_taken[NSIG] = {};
bool handlers_installed = false;

void on_suspend(int signal);

// Ctrl+Z in the shell's mode, or a kill -TSTP: the terminal goes back to the
// shell's mode while the job is stopped, and raw again when it goes on.
void take_suspend_signal() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_suspend;
    action.sa_flags = SA_RESTART;
    handler_taken[SIGTSTP] = sigaction(SIGTSTP, &action, nullptr) == 0;
}

void on_suspend(int signal) {
    const int saved_errno = errno;
    const bool was_raw = raw_mode_on != 0;
    if (was_raw) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    // Stopped here by the signal's own action; a process group that no shell
    // could start again is not stopped, and goes straight on.
    sigaction(signal, &previous_handlers[signal], nullptr);
    sigset_t just_it;
    sigemptyset(&just_it);
    sigaddset(&just_it, signal);
    sigprocmask(SIG_UNBLOCK, &just_it, nullptr);
    raise(signal);
    // Going on (SIGCONT): raw again, the line in hand shown again.
    take_suspend_signal();
    if (was_raw) tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
    resumed = 1;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &byte, 1);
    errno = saved_errno;
}

void restore_terminal() {
    if (raw_mode_on != 0) {
        tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_mode);
        raw_mode_on = 0;
    }
}

void on_stop_signal(int signal) {
    stop_signal = signal;
    const int saved_errno = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &byte, 1);  // full: a wake is pending anyway
    errno = saved_errno;
}

// Anything else that ends the process gives the terminal back first, then
// lets the handler from before ours (the default, or a sanitizer's that
// reports the crash) have the signal.
void on_fatal_signal(int signal, siginfo_t* info, void* context) {
    (void)context;
    if (raw_mode_on != 0) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    sigaction(signal, &previous_handlers[signal], nullptr);
    // A fault the processor raised comes again, with its own address and
    // registers, when the faulting instruction runs again on return; a
    // signal sent, or a trap (which does not run again), is raised anew.
    const bool refaults = info != nullptr && info->si_code > 0 &&
                          (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL);
    if (!refaults) raise(signal);
}

void install_handlers() {
    if (handlers_installed) return;
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (!ends_the_process(signal) || sigaction(signal, nullptr, &previous_handlers[signal]) != 0)
            continue;
        // A signal the program was started with ignored (nohup, a job in the
        // background) stays ignored.
        if ((previous_handlers[signal].sa_flags & SA_SIGINFO) == 0 &&
            previous_handlers[signal].sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        sigemptyset(&action.sa_mask);
        if (stops_the_program(signal)) {
            action.sa_handler = on_stop_signal;
            action.sa_flags = 0;  // no SA_RESTART: a signal cuts a wait short
        } else {
            action.sa_sigaction = on_fatal_signal;
            // On the alternate stack where one is set: a stack overflow too.
            action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        }
        handler_taken[signal] = sigaction(signal, &action, nullptr) == 0;
    }
    // A suspension the program was started with ignored stays ignored too.
    if (sigaction(SIGTSTP, nullptr, &previous_handlers[SIGTSTP]) == 0 &&
        ((previous_handlers[SIGTSTP].sa_flags & SA_SIGINFO) != 0 ||
         previous_handlers[SIGTSTP].sa_handler != SIG_IGN)) {
        take_suspend_signal();
    }
    handlers_installed = true;
}

void remove_handlers() {
    if (!handlers_installed) return;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (handler_taken[signal]) sigaction(signal, &previous_handlers[signal], nullptr);
        handler_taken[signal] = false;
    }
    handlers_installed = false;
    // Wakes from signals of this run must not cut the waits of a later one.
    char bytes[64];
    while (wake_pipe[0] >= 0 && read(wake_pipe[0], bytes, sizeof bytes) > 0) {}
}

// Raw keys: no line editing, no echo (the machine echoes what it reads), no
// flow control; Ctrl+C still interrupts, Ctrl+Z and Ctrl+\ come as keys.
// Output processing stays on, so the mirror's line ends work.
void enter_raw_mode() {
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
    termios& raw = raw_mode;
    raw = saved_mode;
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
    machine& m = the_machine();
    // Here the screen is standard output: once the mirror has stopped (its
    // reader gone), nothing can show the game any more. Output that failed
    // otherwise (a full disk) is an error of its own.
    if (m.stdout_closed && m.stdout_errno != EPIPE && stop_signal == 0) {
        std::fprintf(stderr, "driftkey: the screen cannot be written to standard output: %s\n",
                     std::strerror(m.stdout_errno));
        pc::exit(screen_unwritten_status);
    }
    if (stop_signal != 0 || m.stdout_closed) pc::exit(0);
    if (resumed != 0) {
        resumed = 0;
        show_line_again();
    }
}

void terminal_backend::show_line_again() {
    // The shell wrote its own lines over the game's while it was stopped:
    // the unfinished line (a prompt, what is typed so far) comes again.
    const machine& m = the_machine();
    if (!m.stdout_line_open || m.mode != screen_mode::text) return;
    std::string line = "\r\n";
    const text_screen& screen = m.text;
    for (int x = 0; x < screen.cursor_x && x < text_columns; ++x)
        detail::append_utf8(line, cp437_unicode[screen.chars[screen.cursor_y][x]]);
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, line.data(), line.size());
}

void terminal_backend::push_words(const std::vector<std::uint16_t>& words) {
    for (const std::uint16_t word : words) push_key(word);  // a full buffer drops keys, as the BIOS does
}

void terminal_backend::read_input(std::uint64_t wait_us) {
    // Standard input once it has ended is left out (a negative descriptor);
    // the wake pipe never is.
    pollfd watched[2] = {{wake_pipe[0], POLLIN, 0}, {input_ended_ ? -1 : STDIN_FILENO, POLLIN, 0}};
    const timespec timeout{static_cast<time_t>(wait_us / 1'000'000),
                           static_cast<long>(wait_us % 1'000'000) * 1000};
    const int ready = ppoll(watched, 2, &timeout, nullptr);
    if (ready > 0 && (watched[0].revents & POLLIN) != 0) {
        // A wake is news once: a stop is in stop_signal, a return in resumed.
        char wakes[64];
        while (read(wake_pipe[0], wakes, sizeof wakes) > 0) {}
    }
    const pollfd& in = watched[1];
    if (ready > 0 && in.revents != 0) {
        char bytes[256];
        const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
        if (got > 0) {
            const bool was_holding = decoder_.holding();
            push_words(decoder_.feed(bytes, static_cast<std::size_t>(got)));
            if (decoder_.holding() && !was_holding) held_since_wall_us_ = realtime::wall_now_us();
        } else if (got == 0 || (in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 ||
                   (errno != EINTR && errno != EAGAIN)) {
            input_ended_ = true;  // end of file, no input at all, or input that cannot be read
        }
    } else if (ready < 0 && errno != EINTR) {
        input_ended_ = true;
    }
    // Held bytes that nothing followed in time stand as they are.
    if (decoder_.holding() &&
        (input_ended_ || realtime::wall_now_us() - held_since_wall_us_ >= escape_wait_us)) {
        push_words(decoder_.flush());
    }
}

bool terminal_backend::take_input(bool key_wait) {
    (void)key_wait;
    const int before = keys_waiting();
    read_input(0);
    end_on_signal();
    return keys_waiting() != before;
}

bool terminal_backend::wait_input(std::uint64_t until_wall_us, bool key_wait) {
    (void)key_wait;
    // The sleep is a wait on the input and the wake pipe: keys are taken in
    // as they come, and a stop signal cuts it short.
    const std::uint64_t wall_us = realtime::wall_now_us();
    if (wall_us < until_wall_us) read_input(until_wall_us - wall_us);
    end_on_signal();
    return true;
}

// A replay's keys come from its record, whatever the terminal's input does.
bool terminal_backend::input_ended() const {
    return input_ended_ && !decoder_.holding() && !the_machine().config.replaying;
}

std::uint64_t terminal_backend::idle(std::uint64_t now_us) {
    // Held bytes wait for an Escape's time to be up.
    return decoder_.holding() ? now_us + escape_wait_us : std::numeric_limits<std::uint64_t>::max();
}

std::uint64_t terminal_backend::on_deadline(std::uint64_t now_us) {
    end_on_signal();
    loop_.keep_pace(now_us);
    return now_us + pump_period_us;
}

bool terminal_backend::wait_for_key() { return loop_.wait_for_key(); }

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
