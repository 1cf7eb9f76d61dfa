// The machine core: its clock and deadlines, the BIOS keyboard ring, running
// a program and ending it.
#include "platform/machine.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <limits>
#include <memory>

#include "platform/internal.h"
#include "platform/keys.h"
#include "platform/record.h"

namespace pc {

machine detail::running_machine;

namespace {

// Sets the backend's deadline and with it where a spend leaves its inline
// path (every call while the calls are counted).
void set_deadline(machine& m, std::uint64_t at_us) {
    m.deadline_us = at_us;
    m.spend_limit_us = m.config.stop_at_call != 0 ? 0 : at_us;
}

// Ends the program as the host asked it to (the window closed, a signal,
// Escape during a replay); a record notes the moment.
[[noreturn]] void host_stop(int status) {
    the_machine().host_stopped = true;
    detail::record_line("stop %d", status);
    throw detail::program_exit{status};
}

// Runs a backend call; a program end that the backend raises in it is the
// host's, and so part of the machine's input.
template <typename Call>
auto from_host(Call call) {
    try {
        return call();
    } catch (const detail::program_exit& ended) {
        // Nested backend calls (a key wait that moves the clock) see the
        // same end pass by: it is noted once.
        if (the_machine().host_stopped) throw;
        host_stop(ended.status);
    }
}

bool enter_key(std::uint16_t word) {
    machine& m = the_machine();
    const int next_tail = (m.key_tail + 1) % machine::key_ring_slots;
    if (next_tail == m.key_head) return false;  // full: the BIOS drops the key
    m.key_ring[m.key_tail] = word;
    m.key_tail = next_tail;
    detail::record_line("key 0x%04X", word);
    return true;
}

void enter_shift_flags(std::uint8_t flags) {
    machine& m = the_machine();
    flags &= key_words::right_shift_flag | key_words::left_shift_flag;
    if (flags == m.shift_flags) return;
    m.shift_flags = flags;
    static const char* const holds[] = {"none", "right", "left", "both"};
    detail::record_line("hold %s", holds[flags]);
}

// Feeds the replay's events that are due; returns the moment of the next.
std::uint64_t feed_replay() {
    machine& m = the_machine();
    const std::vector<input_event>& events = m.config.replay;
    while (m.replay_next < events.size() && events[m.replay_next].at_us <= m.now_us) {
        const input_event& event = events[m.replay_next++];
        switch (event.what) {
            case input_event::kind::key: enter_key(event.word); break;
            case input_event::kind::shift: enter_shift_flags(event.flags); break;
            case input_event::kind::stop: host_stop(event.status);
        }
    }
    return m.replay_next < events.size() ? events[m.replay_next].at_us
                                         : std::numeric_limits<std::uint64_t>::max();
}

void run_deadline() {
    machine& m = the_machine();
    std::uint64_t next = std::numeric_limits<std::uint64_t>::max();
    if (m.config.replaying) next = feed_replay();
    if (m.host != nullptr) next = std::min(next, from_host([&] { return m.host->on_deadline(m.now_us); }));
    set_deadline(m, std::max(next, m.now_us + 1));
}
}  // namespace

bool parse_adapter(const std::string& name, adapter* out) {
    static const std::pair<const char*, adapter> names[] = {
        {"cga", adapter::cga},   {"ega", adapter::ega},   {"vga", adapter::vga},
        {"herc", adapter::herc}, {"mcga", adapter::mcga}, {"none", adapter::none},
    };
    for (const auto& [text, value] : names) {
        if (name == text) {
            *out = value;
            return true;
        }
    }
    return false;
}

void reset_machine(const machine_config& config, backend* host) {
    // config may be the running machine's own: copied before the machine goes.
    machine_config kept = config;
    machine& m = the_machine();
    std::destroy_at(&m);
    std::construct_at(&m);
    m.config = std::move(kept);
    m.host = host;
    m.key_poll_host = host != nullptr && host->hears_key_polls() ? host : nullptr;
    detail::clear_text_screen();
    detail::reset_graphics();
    detail::reset_files();
    set_deadline(m, 0);  // the first platform call asks the backend for its deadline
}

// ---------------------------------------------------------------------------
// Time.

void detail::spend_past_mark(std::uint64_t cost_us) {
    machine& m = the_machine();
    if (m.config.stop_at_call != 0 && ++m.calls_paid == m.config.stop_at_call) host_stop(0);
    m.now_us += cost_us;
    if (m.now_us >= m.deadline_us) run_deadline();
}

void advance_clock_to(std::uint64_t at_us) {
    machine& m = the_machine();
    // A replay's next event is not jumped over: it comes at its own moment,
    // and the clock stops there.
    const std::vector<input_event>& events = m.config.replay;
    if (m.config.replaying && m.replay_next < events.size())
        at_us = std::min(at_us, events[m.replay_next].at_us);
    if (at_us > m.now_us) m.now_us = at_us;
    if (m.now_us >= m.deadline_us) run_deadline();
}

void detach_backend() {
    machine& m = the_machine();
    m.host = nullptr;
    m.key_poll_host = nullptr;
    set_deadline(m, std::numeric_limits<std::uint64_t>::max());
}

void note_stall(std::uint64_t forgiven_us) {
    // Written in the script's words, within the year a script's clock may run.
    const std::uint64_t year_us = 365ull * 86'400'000'000ull;
    const std::uint64_t shown_us = std::min(forgiven_us, year_us);
    detail::record_line("stall %" PRIu64 ".%06" PRIu64 "s", shown_us / 1'000'000, shown_us % 1'000'000);
}

void request_deadline(std::uint64_t at_us) {
    machine& m = the_machine();
    set_deadline(m, std::min(m.deadline_us, std::max(at_us, m.now_us + 1)));
}

// ---------------------------------------------------------------------------
// Keyboard ring.

bool push_key(std::uint16_t word) {
    if (!the_machine().config.replaying) return enter_key(word);
    // The host's keyboard as a replay leaves it: only its Escape is heard.
    if (word == key_words::escape) host_stop(0);
    return false;
}

void set_shift_flags(std::uint8_t flags) {
    if (!the_machine().config.replaying) enter_shift_flags(flags);
}

int keys_waiting() {
    const machine& m = the_machine();
    // head and tail are slots of the ring, so their difference modulo its
    // power-of-two size is that of its low bits.
    static_assert((machine::key_ring_slots & (machine::key_ring_slots - 1)) == 0);
    return (m.key_tail - m.key_head) & (machine::key_ring_slots - 1);
}

namespace detail {

int take_key(bool line_read) {
    machine& m = the_machine();
    while (keys_waiting() == 0) {
        const bool more = m.host != nullptr && from_host([&] {
                              return line_read ? m.host->wait_for_line_key() : m.host->wait_for_key();
                          });
        if (!more) {
            if (line_read) return -1;
            fatal("The keyboard input has ended.", 124);
        }
    }
    const std::uint16_t word = m.key_ring[m.key_head];
    m.key_head = (m.key_head + 1) % machine::key_ring_slots;
    trace("key 0x%04X", word);
    spend(cost_us::take_key);
    return word;
}

void poll_keys() {
    machine& m = the_machine();
    if (m.key_poll_host != nullptr && keys_waiting() == 0) from_host([&] { m.key_poll_host->on_key_poll(); });
}

void start_delay() {
    machine& m = the_machine();
    if (m.host != nullptr) from_host([&] { m.host->on_delay(); });
}

}  // namespace detail

// ---------------------------------------------------------------------------
// Running and ending a program.

int run_program(const std::function<int()>& program) {
    int status = 0;
    try {
        status = program();
    } catch (const detail::program_exit& ended) {
        status = ended.status;
    }
    detail::silence_speaker();
    detail::end_stdout_line();
    detail::trace("exit %d", status);
    detail::record_line("end %d", status);
    the_machine().program_ended = true;
    the_machine().exit_status = status;
    if (the_machine().host != nullptr) the_machine().host->on_exit(status);
    return status;
}

void end_with_host_gone(int status, const char* program) {
    machine& m = the_machine();
    if (!m.program_ended) {
        if (!m.host_stopped) detail::record_line("stop %d", status);
        m.host_stopped = true;
        detail::trace("exit %d", status);
        detail::record_line("end %d", status);
        m.program_ended = true;
        m.exit_status = status;
    }
    // Every line is in its file already; only the closing is left.
    std::_Exit(close_outputs(m.config.trace, m.config.record, program, m.exit_status));
}

void fatal(const char* message, int status) {
    detail::set_screen_mode(screen_mode::text);
    // The message stands on a line of its own, after whatever was printed.
    if (the_machine().text.cursor_x != 0 || the_machine().stdout_line_open) console_write("\n", 1);
    console_write(message, std::char_traits<char>::length(message));
    console_write("\n", 1);
    throw detail::program_exit{status};
}

// ---------------------------------------------------------------------------
// Palette.

const std::uint32_t pc_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

std::uint32_t screen_palette(int index) {
    const machine& m = the_machine();
    if (m.mode == screen_mode::graphics && m.fb.max_colour == 1) {
        return index == 0 ? 0x000000 : 0xFFFFFF;
    }
    return pc_palette[index & 15];
}

// ---------------------------------------------------------------------------
// Video memory bookkeeping.

void framebuffer::add_dirty(rect r) {
    if (static_cast<int>(dirty.size()) < max_dirty_rects) {
        dirty.push_back(r);
        return;
    }
    for (const rect& d : dirty) {
        r.left = std::min(r.left, d.left);
        r.top = std::min(r.top, d.top);
        r.right = std::max(r.right, d.right);
        r.bottom = std::max(r.bottom, d.bottom);
    }
    dirty.assign(1, r);
}

void framebuffer::add_dirty_pixel(int x, int y) { add_dirty({x, y, x, y}); }

void framebuffer::mark_all_dirty() {
    all_dirty = true;
    dirty.clear();
}

}  // namespace pc
