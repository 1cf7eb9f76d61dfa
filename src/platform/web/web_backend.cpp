// The web backend of the real-time virtual PC (see web_backend.h). The
// browser's side is the page's script (page.html): these calls reach it as
// Module.page.
#include "platform/web/web_backend.h"

#include <algorithm>
#include <cmath>
#include <emscripten.h>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/host/host_clock.h"
#include "platform/web/page.h"

namespace {

// clang-format off
EM_JS(void, page_resize, (int width, int height), { Module.page.resize(width, height); });
// A picture's changed rectangles (count of them, each left, top, right and
// bottom, inclusive) of a picture of palette indices, in one call.
EM_JS(void, page_present, (const std::uint8_t* pixels, int width, const int* rects, int count,
                           const std::uint32_t* palette), {
    Module.page.present(HEAPU8, pixels, width, HEAP32.subarray(rects >> 2, (rects >> 2) + 4 * count),
                        HEAPU32.subarray(palette >> 2, (palette >> 2) + 16));
});
// The next keyboard event the page has queued: its code and key as UTF-8
// into the buffers given, and its state as bits (see web_backend::take_keys);
// -1 when none waits.
EM_JS(int, page_next_key, (char* code, int code_size, char* key, int key_size), {
    return Module.page.nextKey((c, k) => { stringToUTF8(c, code, code_size); stringToUTF8(k, key, key_size); });
});
EM_JS(int, page_keys_waiting, (), { return Module.page.keysWaiting(); });
// Yields to the browser until its next animation frame when frame (for up
// to ms milliseconds where the page has no frames), else for up to ms
// milliseconds; a key event ends the wait sooner when wake_on_key. Answers
// the start of the animation frame that ended the wait (milliseconds on the
// host's monotonic clock), 0 when none did.
EM_ASYNC_JS(double, page_yield, (double ms, int wake_on_key, int frame), {
    return await Module.page.yield(ms, wake_on_key, frame);
});
EM_JS(void, page_speaker, (double due_ms, double hz), { Module.page.speaker(due_ms, hz); });
EM_JS(void, page_ended, (int status), { Module.page.ended(status); });
EM_JS(void, page_history_kept, (), { Module.page.historyKept(); });
EM_JS(int, page_digest_known, (), { return globalThis.crypto && crypto.subtle ? 1 : 0; });
// The digest is a promise: the program waits for it (ASYNCIFY).
EM_ASYNC_JS(int, page_sha256, (const char* bytes, int size, unsigned char* digest), {
    try {
        const hash = await crypto.subtle.digest("SHA-256", HEAPU8.slice(bytes, bytes + size));
        HEAPU8.set(new Uint8Array(hash), digest);
        return 1;
    } catch (error) {
        console.error("the browser gives no SHA-256 digest:", error);
        return 0;
    }
});
// clang-format on

// The bits of page_next_key's answer.
constexpr int key_down = 1, key_repeat = 2, key_shift = 4, key_ctrl = 8, key_alt = 16, key_num_lock = 32,
              key_caps_lock = 64, key_altgr = 128;

// The PIT divides its clock by a 16-bit whole number: the tone the speaker
// makes for sound(freq_hz).
double pit_tone_hz(int freq_hz) {
    constexpr double pit_clock_hz = 1'193'182.0;
    std::uint32_t divisor = static_cast<std::uint32_t>(pit_clock_hz) / static_cast<std::uint32_t>(freq_hz);
    divisor &= 0xFFFF;
    return pit_clock_hz / (divisor == 0 ? 0x10000 : divisor);
}

double to_ms(std::uint64_t us) { return static_cast<double>(us) / 1000.0; }

// The canvas's rectangles are the machine's, handed to the page as ints.
static_assert(sizeof(pc::rect) == 4 * sizeof(int) && std::is_standard_layout_v<pc::rect>);

}  // namespace

namespace pc::web {

std::unique_ptr<backend> open_page(bool to_level_menu, const layouts::table* emulate) {
    return std::make_unique<web_backend>(
        to_level_menu ? realtime::waiting_keys(realtime::level_menu_keys()) : realtime::waiting_keys(),
        emulate);
}

void tell_page_ended(int status) { page_ended(status); }

void tell_page_history_kept() { page_history_kept(); }

bool page_has_digest() { return page_digest_known() != 0; }

bool digest_sha256(const char* bytes, std::size_t size, unsigned char* digest) {
    return page_has_digest() && page_sha256(bytes, static_cast<int>(size), digest) != 0;
}

web_backend::web_backend(realtime::waiting_keys typed_ahead, const layouts::table* emulate)
    : backend(true), keys_(emulate), typed_ahead_(std::move(typed_ahead)) {}

// ---------------------------------------------------------------------------
// Keys.

bool web_backend::take_keys() {
    if (schedule_.keys_held()) return false;
    char code[32];
    char key[32];
    for (;;) {
        const int state = page_next_key(code, sizeof code, key, sizeof key);
        if (state < 0) return false;
        const web_key_event event{code,
                                  key,
                                  (state & key_down) != 0,
                                  (state & key_repeat) != 0,
                                  (state & key_shift) != 0,
                                  (state & key_ctrl) != 0,
                                  (state & key_alt) != 0,
                                  (state & key_num_lock) != 0,
                                  (state & key_caps_lock) != 0,
                                  (state & key_altgr) != 0};
        // Alt+Enter is the page's own, done in its key handler (a full
        // screen needs the player's gesture); the machine never sees it.
        const realtime::key_actions actions = keys_.on_key(event);
        if (actions.shift_changed) set_shift_flags(actions.shift_flags);
        for (const std::uint16_t word : actions.words) {
            // A key that finds the BIOS buffer full is lost, as on the PC.
            if (!push_key(word)) continue;
            if (const std::uint64_t due_us = schedule_.key_entered(the_machine().now_us))
                request_deadline(due_us);
        }
        if (!actions.shift_changed && actions.words.empty()) continue;
        if (const std::uint64_t due_us =
                schedule_.change_taken(the_machine().now_us, page_keys_waiting() > 0))
            request_deadline(due_us);
        return true;
    }
}

// ---------------------------------------------------------------------------
// Pacing.

bool web_backend::take_input(bool key_wait) {
    if (!key_wait) return take_keys();
    // The program is blocked in its key read and sees nothing until a key
    // comes, so shift changes before it may follow one another.
    schedule_.release_keys();
    bool changed = false;
    while (take_keys()) {
        changed = true;
        if (keys_waiting() > 0) break;
        schedule_.release_keys();
    }
    return changed;
}

std::uint64_t web_backend::wall_us() const { return frames_.now_us(realtime::wall_now_us()); }

bool web_backend::wait_input(std::uint64_t until_wall_us, bool key_wait) {
    // The machine ahead of the page's clock waits for the next animation
    // frame, where the browser draws (see frame_clock.h). A key wait, which
    // wakes for the cursor and the clock, waits on a timer, which ends late
    // more often than not (a nested timer waits 4 ms at the least): the
    // clock the machine follows is the host's all the same. A key wait
    // yields even when due, for the page to run.
    const bool wake_on_key = key_wait || !schedule_.keys_held();
    const std::uint64_t host_us = realtime::wall_now_us();
    frame_clock::wait wait{false, 0};
    if (!key_wait) {
        wait = frames_.wait_until(until_wall_us, host_us);
    } else if (const std::uint64_t now_us = frames_.now_us(host_us); until_wall_us > now_us) {
        wait.timer_us = until_wall_us - now_us;
    }
    const double began_ms = page_yield(to_ms(wait.timer_us), wake_on_key ? 1 : 0, wait.for_frame ? 1 : 0);
    if (began_ms > 0) frames_.frame_began(static_cast<std::uint64_t>(began_ms * 1000.0));
    return true;
}

std::uint64_t web_backend::idle(std::uint64_t now_us) {
    // The program has drawn all it will until a key comes.
    schedule_.presented_in_key_wait();
    present();
    if (the_machine().mode == screen_mode::text) return text_.next_cursor_blink_us(now_us);
    return std::numeric_limits<std::uint64_t>::max();
}

std::uint64_t web_backend::on_deadline(std::uint64_t now_us) {
    if (schedule_.on_deadline(now_us)) present();
    // While a key's effect is drawn the machine runs on: it is shown once drawn.
    if (!schedule_.effect_pending()) loop_.keep_pace(now_us);
    return schedule_.next_deadline_us(now_us, page_keys_waiting() > 0);
}

void web_backend::on_key_poll() {
    if (typed_ahead_.release()) return;
    // The program has drawn what the last key did and looks for the next.
    if (schedule_.drawing_paused()) present();
}

void web_backend::on_delay() {
    if (schedule_.drawing_paused()) present();
}

bool web_backend::wait_for_key() {
    if (typed_ahead_.release()) return true;
    return loop_.wait_for_key();
}

// ---------------------------------------------------------------------------
// The picture.

void web_backend::show(const std::uint8_t* pixels, int width, int height, const std::vector<rect>& rects,
                       bool whole) {
    std::uint32_t rgb[16];
    monitor_.palette(the_machine(), rgb);
    // The canvas's pixels are bytes R, G, B, A in memory: one 32-bit word
    // each on a little-endian machine.
    std::uint32_t canvas[16];
    for (int i = 0; i < 16; ++i) {
        canvas[i] = 0xFF000000u | (rgb[i] & 0xFF) << 16 | (rgb[i] & 0xFF00) | (rgb[i] >> 16 & 0xFF);
    }
    if (width != shown_width_ || height != shown_height_) {
        shown_width_ = width;
        shown_height_ = height;
        page_resize(width, height);
        whole = true;
    }
    const rect all{0, 0, width - 1, height - 1};
    const rect* first = whole ? &all : rects.data();
    const int count = whole ? 1 : static_cast<int>(rects.size());
    if (count > 0) page_present(pixels, width, reinterpret_cast<const int*>(first), count, canvas);
}

void web_backend::draw_text_screen(bool whole) {
    machine& m = the_machine();
    const std::uint64_t phase = m.now_us / realtime::text_raster::cursor_half_period_us;
    if (!whole && !m.text.dirty && phase == drawn_cursor_phase_) return;
    changed_.clear();
    if (whole) text_.invalidate();
    text_.update(m.text, m.now_us, changed_);
    m.text.dirty = false;
    drawn_cursor_phase_ = phase;
    if (!whole && changed_.empty()) return;
    show(text_.pixels(), realtime::text_raster::width, realtime::text_raster::height, changed_, whole);
}

void web_backend::present() {
    machine& m = the_machine();
    const bool whole = mode_changed_;
    if (m.mode == screen_mode::text) {
        draw_text_screen(whole);
    } else {
        framebuffer& fb = m.fb;
        if (!whole && !fb.all_dirty && fb.dirty.empty()) return;
        show(fb.pixels, fb.width, fb.height, fb.dirty, whole || fb.all_dirty);
        fb.dirty.clear();
        fb.all_dirty = false;
    }
    mode_changed_ = false;
}

void web_backend::on_mode_change() {
    mode_changed_ = true;
    monitor_.on_mode_change(the_machine());
}

// ---------------------------------------------------------------------------
// The speaker and the end.

void web_backend::on_speaker(std::uint64_t at_us, int freq_hz) {
    // The machine may be ahead of the host's clock: the change is placed at
    // the host time its moment falls on, and the page schedules it there on
    // the audio clock.
    const std::uint64_t due_wall_us = loop_.wall_due_us(at_us);
    page_speaker(to_ms(due_wall_us), freq_hz > 0 ? pit_tone_hz(freq_hz) : 0.0);
}

void web_backend::on_exit(int status) {
    (void)status;
    // The last screen stays on the canvas, to be read.
    present();
}

}  // namespace pc::web
