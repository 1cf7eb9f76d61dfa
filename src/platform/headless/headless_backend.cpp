// The headless backend: script events applied at their virtual times.
#include "platform/headless/headless_backend.h"

#include <cstdio>
#include <cstdlib>

#include "platform/headless/screenshot.h"
#include "platform/internal.h"
#include "platform/runtime.h"

namespace pc::sim {

headless_backend::headless_backend(script the_script, std::uint64_t idle_us)
    : script_(std::move(the_script)), idle_deadline_us_(script_.end_us + idle_us), idle_us_(idle_us) {}

std::uint64_t headless_backend::on_deadline(std::uint64_t now_us) {
    while (next_ < script_.events.size() && script_.events[next_].at_us <= now_us) {
        apply(script_.events[next_++]);
    }
    if (next_ < script_.events.size()) return script_.events[next_].at_us;
    // A program that waits for a key is stopped at the moment; one at work
    // then goes on to the end of that moment (a record's own end there comes
    // first) and is stopped as the clock passes it.
    if (now_us > idle_deadline_us_ || (now_us == idle_deadline_us_ && waiting_for_key_)) stop_idle();
    return now_us < idle_deadline_us_ ? idle_deadline_us_ : now_us + 1;
}

bool headless_backend::wait_for_key() {
    while (keys_waiting() == 0) {
        const bool events_left = next_ < script_.events.size();
        if (!events_left && the_machine().now_us >= idle_deadline_us_) stop_idle();
        waiting_for_key_ = true;
        advance_clock_to(events_left ? script_.events[next_].at_us : idle_deadline_us_);
        waiting_for_key_ = false;
    }
    return true;
}

bool headless_backend::wait_for_line_key() {
    // A line read sees the end of input as soon as the script has no keys left.
    if (keys_waiting() == 0 && !keys_remain()) return false;
    return wait_for_key();
}

bool headless_backend::keys_remain() const {
    // A stop ahead is input too: a recorded game whose line read the window
    // ended waits for it, as it waited in the window.
    for (std::size_t i = next_; i < script_.events.size(); ++i) {
        const script_event::kind what = script_.events[i].what;
        if (what == script_event::kind::key || what == script_event::kind::stop) return true;
    }
    return false;
}

void headless_backend::apply(const script_event& event) {
    std::string error;
    switch (event.what) {
        case script_event::kind::key: push_key(event.word); break;
        case script_event::kind::shift: set_shift_flags(event.flags); break;
        case script_event::kind::shot:
            if (!write_screenshot(event.path, &error)) capture_errors_.push_back(error);
            break;
        case script_event::kind::dump:
            if (!write_text_dump(event.path, &error)) capture_errors_.push_back(error);
            break;
        case script_event::kind::stop: pc::exit(event.status);  // the window closed, as recorded
    }
}

std::vector<std::string> headless_backend::capture_errors() const {
    std::vector<std::string> errors = capture_errors_;
    const double end_s = static_cast<double>(the_machine().now_us) / 1e6;
    for (std::size_t i = next_; i < script_.events.size(); ++i) {
        const script_event& event = script_.events[i];
        if (event.what != script_event::kind::shot && event.what != script_event::kind::dump) continue;
        char when[96];
        std::snprintf(when, sizeof when, " was not written: the program ended at %g s, before %g s", end_s,
                      static_cast<double>(event.at_us) / 1e6);
        errors.push_back(event.path + when);
    }
    return errors;
}

void headless_backend::stop_idle() {
    std::fprintf(
        stderr, "driftkey-sim: the script ran out and the program was still running %g s later; stopped it\n",
        static_cast<double>(idle_us_) / 1e6);
    pc::exit(124);
}

}  // namespace pc::sim
