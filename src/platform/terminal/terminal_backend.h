// The terminal backend of the real-time virtual PC, for hosts with no
// display (over ssh, on a console): the text screen is the terminal itself.
// Keys are read raw from standard input (termios, restored on every way
// out), the screen's output reaches the terminal through the machine's
// standard-output mirror as UTF-8, and the machine clock keeps in step with
// the host's. There is no graphics screen: opening graphics ends the program
// with a message naming the cause.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/host_loop.h"
#include "platform/machine.h"
#include "platform/terminal/terminal_keys.h"

namespace pc::terminal {

// The status the program ends with when the screen cannot be written to
// standard output for another cause than its reader gone.
constexpr int screen_unwritten_status = 3;

class terminal_backend final : public backend, private realtime::loop_host {
public:
    // Takes over standard input (raw, when it is a terminal) and the signals
    // that end a process: SIGINT, SIGTERM, SIGHUP and SIGPIPE end the program
    // with status 0, and so does standard output that can no longer be
    // written (its reader gone), while output that fails otherwise ends it
    // with screen_unwritten_status and a line on standard error; the others
    // give the terminal back, then end the process as they would have.
    // SIGTSTP gives the terminal back while the program is stopped, and on
    // going on takes raw mode again and shows the unfinished line again.
    // Signals ignored at the start stay ignored. Input that ends, or cannot
    // be read, is the end of the keyboard input.
    // why_no_window: the cause to name when the program opens graphics.
    explicit terminal_backend(std::string why_no_window);
    ~terminal_backend() override;
    terminal_backend(const terminal_backend&) = delete;
    terminal_backend& operator=(const terminal_backend&) = delete;

    std::uint64_t on_deadline(std::uint64_t now_us) override;
    bool wait_for_key() override;
    void on_mode_change() override;
    void on_exit(int status) override;

private:
    // Reads what standard input has, waiting up to wait_us for it (0: not at
    // all; a stop signal ends the wait), and puts the keys it completes into
    // the BIOS buffer.
    void read_input(std::uint64_t wait_us);
    void push_words(const std::vector<std::uint16_t>& words);
    // The real-time loop's side of the host (see host_loop.h).
    bool take_input(bool key_wait) override;
    bool wait_input(std::uint64_t until_wall_us, bool key_wait) override;
    bool input_ended() const override;
    std::uint64_t idle(std::uint64_t now_us) override;
    void end_on_signal();
    void show_line_again();
    void release();

    std::string why_no_window_;
    key_decoder decoder_;
    bool input_ended_ = false;
    std::uint64_t held_since_wall_us_ = 0;
    realtime::host_loop loop_{*this};
    bool released_ = false;
};

}  // namespace pc::terminal
