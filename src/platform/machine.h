// The virtual PC itself: its one clock, its video memory, keyboard buffer and
// speaker, and the seam to a backend that shows the picture and feeds keys.
// Game code never includes this header; backends, the simulator and tests do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/bios.h"  // the clock's ticks

namespace pc {

// ---------------------------------------------------------------------------
// Configuration, fixed when the machine is reset.

enum class adapter { cga, ega, vga, herc, mcga, none };

class line_output;
namespace layouts {
struct table;
}

// Parses "cga", "ega", "vga", "herc", "mcga" or "none"; false for anything else.
bool parse_adapter(const std::string& name, adapter* out);

// What reaches the keyboard from outside the program, at its moment on the
// machine clock: what a record holds and a replay feeds.
struct input_event {
    enum class kind { key, shift, stop };
    std::uint64_t at_us = 0;
    kind what = kind::key;
    std::uint16_t word = 0;  // kind::key: the BIOS key word
    std::uint8_t flags = 0;  // kind::shift: bit 0 right, bit 1 left
    int status = 0;          // kind::stop: the status the host ended the program with
};

struct machine_config {
    adapter detected = adapter::vga;
    // Host directory that stands for the DOS current directory.
    std::string working_dir = ".";
    // The file services find nothing outside working_dir: a name with a
    // drive, from the root or with a ".." part is not there, as a missing
    // file is not (at the same cost). A replay's proof reads no host file
    // but those laid out for it.
    bool confined_to_working_dir = false;
    // Calendar seconds that time() starts from, and the BIOS tick count at start.
    std::int32_t start_time_s = 567'993'600;  // 1988-01-01 00:00:00 UTC
    std::int32_t start_ticks = 0;
    bool fail_driver_registration = false;
    bool fail_font_registration = false;
    // Numbers of the allocations (malloc and realloc, counted from 1) that the
    // heap refuses.
    std::vector<int> refused_allocations;
    // Where the text screen is mirrored: the host's standard output unless
    // captured (tests read the capture).
    bool capture_stdout = false;
    // Trace lines go here when set (not owned; see record.h).
    line_output* trace = nullptr;
    // The record's lines go here when set (not owned): every key word as it
    // enters the BIOS buffer, every Shift change, the host's ending of the
    // program and the program's end, each at its moment (see record.h).
    line_output* record = nullptr;
    // A replay: the machine's input comes from these events (in time order)
    // at their moments, and the backend's keyboard is not heard, except that
    // its Escape ends the program with status 0 as closing the window does.
    bool replaying = false;
    std::vector<input_event> replay;
    // The keyboard layout (see keyboard_layouts.h); null for the US one.
    const layouts::table* keyboard = nullptr;
    // When not 0: the host ends the program (status 0) inside the platform
    // call that pays this many times, counted from 1 at reset, as a closed
    // window would end it there. Tests stop runs with it at every call; one
    // past the last (the largest value) counts a whole run's calls.
    std::uint64_t stop_at_call = 0;
    // Told of every file the program opens, by the name it gave and the host
    // path it was found at, once it is open (the host keeps what the game read).
    std::function<void(const std::string& dos_name, const std::string& host_path)> file_opened;
    // Told of every directory search the program starts (findfirst), by the
    // template it gave and every name the search matches, in the order the
    // search hands them back (none when the folder is not there): what a
    // replay's folder must hold for the search to list the same.
    std::function<void(const std::string& dos_template, const std::vector<std::string>& names)>
        directory_listed;
};

// ---------------------------------------------------------------------------
// Video memory.

constexpr int max_screen_width = 720;
constexpr int max_screen_height = 480;

struct rect {
    int left, top, right, bottom;  // inclusive
};

struct framebuffer {
    int width = 640;
    int height = 480;
    int max_colour = 15;
    std::uint8_t pixels[max_screen_width * max_screen_height] = {};
    // Regions changed since a backend last took them; more than
    // max_dirty_rects are merged into one bounding box.
    static constexpr int max_dirty_rects = 64;
    std::vector<rect> dirty;
    bool all_dirty = true;

    std::uint8_t& at(int x, int y) { return pixels[y * width + x]; }
    std::uint8_t at(int x, int y) const { return pixels[y * width + x]; }
    // Inline: the headless machine never takes its regions, so every call
    // there returns at the first test.
    void mark_dirty(rect r) {
        if (!all_dirty) add_dirty(r);
    }
    // The same for one pixel, whose place goes out of line as two numbers:
    // a rectangle built for a call that seldom comes costs a twinkle more
    // than the rest of its test.
    void mark_pixel_dirty(int x, int y) {
        if (!all_dirty) add_dirty_pixel(x, y);
    }
    void mark_all_dirty();

private:
    void add_dirty(rect r);
    [[gnu::noinline]] void add_dirty_pixel(int x, int y);
};

constexpr int text_columns = 80;
constexpr int text_rows = 25;

struct text_screen {
    std::uint8_t chars[text_rows][text_columns];
    std::uint8_t attrs[text_rows][text_columns];
    int cursor_x = 0;
    int cursor_y = 0;
    bool dirty = true;
};

// ---------------------------------------------------------------------------
// The backend seam.

class backend {
public:
    virtual ~backend() = default;
    // The clock has reached the deadline this backend asked for: take in what
    // is due (keys, shift changes, its own events) and return the next
    // deadline, in machine microseconds (later than now_us).
    virtual std::uint64_t on_deadline(std::uint64_t now_us) = 0;
    // A program waits for a key and the buffer is empty: move the clock on
    // (advance_clock_to) until a key is in the buffer. Returns false when no
    // key will ever come (the input has ended).
    virtual bool wait_for_key() = 0;
    // The same wait for a line read (gets), which may give up sooner: a
    // scripted machine reports the end of input as soon as its keys are used up.
    virtual bool wait_for_line_key() { return wait_for_key(); }
    // A program asks whether a key waits (kbhit, bioskey(1)) and none does:
    // the backend may put one in the buffer now (push_key), as a player
    // typing at that moment would. Only a backend made with hears_key_polls
    // set is asked: for the others a poll is a few loads of the machine's own.
    virtual void on_key_poll() {}
    bool hears_key_polls() const { return hears_key_polls_; }
    // The program starts a delay: what it drew before it is done for now.
    virtual void on_delay() {}
    // The speaker changed at at_us: freq_hz 0 is silence.
    virtual void on_speaker(std::uint64_t at_us, int freq_hz) {
        (void)at_us;
        (void)freq_hz;
    }
    // The screen switched between text and graphics, or changed size.
    virtual void on_mode_change() {}
    // The program ends with status; the machine is still intact.
    virtual void on_exit(int status) { (void)status; }

protected:
    backend() = default;
    explicit backend(bool hears_key_polls) : hears_key_polls_(hears_key_polls) {}

private:
    bool hears_key_polls_ = false;
};

// ---------------------------------------------------------------------------
// Machine state. One machine per process; reset_machine starts it afresh.

enum class screen_mode { text, graphics };

struct machine {
    machine_config config;
    backend* host = nullptr;
    // host, when it hears key polls (backend::hears_key_polls).
    backend* key_poll_host = nullptr;

    std::uint64_t now_us = 0;
    std::uint64_t deadline_us = 0;
    // Where a spend leaves its inline path: the deadline, or 0 (every call)
    // while config.stop_at_call asks for the calls to be counted. One
    // comparison then serves both.
    std::uint64_t spend_limit_us = 0;

    screen_mode mode = screen_mode::text;
    framebuffer fb;
    text_screen text;

    // BIOS keyboard ring: 16 slots, 15 usable.
    static constexpr int key_ring_slots = 16;
    std::uint16_t key_ring[key_ring_slots] = {};
    int key_head = 0;
    int key_tail = 0;
    std::uint8_t shift_flags = 0;
    int pending_scan = -1;  // getch's second byte of an extended key

    int speaker_hz = 0;

    // The next event of a replay to feed.
    std::size_t replay_next = 0;
    // The host has ended the program (and a record has noted it).
    bool host_stopped = false;
    // The program has ended (its trace and record say so), with this status.
    bool program_ended = false;
    int exit_status = 0;

    int allocation_count = 0;
    // Platform calls paid for so far (every spend counts one), counted only
    // while config.stop_at_call is set.
    std::uint64_t calls_paid = 0;

    std::uint32_t rand_state = 1;
    std::string captured_stdout;
    bool stdout_line_open = false;
    // A write to the host's standard output failed: the mirror has stopped.
    bool stdout_closed = false;
    // Why it failed (errno): EPIPE when its reader has gone.
    int stdout_errno = 0;
};

namespace detail {
// The one machine, which reset_machine makes afresh in place. A fixed object
// rather than one behind a pointer: every platform call finds its fields at
// fixed addresses, with no pointer to load again after each write to video
// memory (a byte store may alias any pointer).
extern machine running_machine;
}  // namespace detail

inline machine& the_machine() { return detail::running_machine; }

// Starts a new machine: clears every piece of state and applies config.
// host may be null (no keys ever come; a key wait then ends the input).
void reset_machine(const machine_config& config, backend* host);

// ---------------------------------------------------------------------------
// Time.

// Lets go of the backend (it is about to be destroyed); the machine keeps its
// state for inspection, and no key comes any more.
void detach_backend();

namespace detail {
// The rest of a spend that stops the program or passes the deadline.
[[gnu::cold]] void spend_past_mark(std::uint64_t cost_us);
}  // namespace detail

// Moves the machine clock on by cost_us, handing control to the backend
// whenever its deadline passes. Every platform call pays through here, so
// the common case (no deadline, no stop) is inline. It writes nothing but
// the clock: a second counter written on every call would put a second
// chain of memory writes in each platform call's way.
[[gnu::always_inline]] inline void spend(std::uint64_t cost_us) {
    machine& m = detail::running_machine;
    if (m.now_us + cost_us >= m.spend_limit_us) {
        detail::spend_past_mark(cost_us);
        return;
    }
    m.now_us += cost_us;
}
// Moves the clock to at_us (never backwards), as spend does.
void advance_clock_to(std::uint64_t at_us);
// Makes the backend's next deadline at_us at the latest.
void request_deadline(std::uint64_t at_us);
// The host fell forgiven_us behind the machine's clock (a stall, a suspended
// process) and let it off rather than race: the clock itself does not jump,
// so nothing changes for the program; a record notes it for its reader.
void note_stall(std::uint64_t forgiven_us);

// ---------------------------------------------------------------------------
// Keyboard, as a backend feeds it.

// Puts a key word into the BIOS buffer; false (the key is lost) when full.
// During a replay the backend's keys are not heard (false), and its Escape
// ends the program.
bool push_key(std::uint16_t word);
// Sets the Shift flags; not heard during a replay.
void set_shift_flags(std::uint8_t flags);
int keys_waiting();

// ---------------------------------------------------------------------------
// Running a program.

// Runs program on the machine and returns its exit status: its return value,
// or the status given to exit. The speaker is silenced at the end.
int run_program(const std::function<int()>& program);

// The host is gone at once (the display's connection lost) and nothing may
// return into it: ends the program where it stands as the host's own stop
// does, the record noting the stop and the end and the trace the exit
// (unless the program had ended already), closes the trace and the record
// as close_outputs does (record.h), its messages after "program: ", and ends
// the process with the program's status, or 3 when an output is not whole.
[[noreturn]] void end_with_host_gone(int status, const char* program);

// Ends the program with status after writing message on a line of its own on
// the text screen (and so on the standard-output mirror); never returns.
[[noreturn]] void fatal(const char* message, int status);

// Writes bytes to the text screen and the standard-output mirror.
void console_write(const char* bytes, std::size_t count);

// The 16-colour palette as 0xRRGGBB, and the picture's palette for the
// current mode (black and white in the two-colour modes).
extern const std::uint32_t pc_palette[16];
std::uint32_t screen_palette(int index);

}  // namespace pc
