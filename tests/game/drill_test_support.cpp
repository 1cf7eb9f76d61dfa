// Helpers for the drill's tests: one falling line, stray pixels and
// screenshots.
#include "drill_test_support.h"

#include <cstring>

#include <gtest/gtest.h>
#include <png.h>

#include "drill/falling_line.h"
#include "effects/star_field.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/speaker.h"
#include "state/program_state.h"

namespace driftkey {

namespace game_test {

// Puts script and idle_s on top of the VGA settings from machine_options. The caller may still
// change the result before play_line, as the midnight test does with start_ticks.
pc::sim::options drill_options(const scratch_dir& dir, const std::string& script) {
    pc::sim::options options = machine_options(pc::adapter::vga, dir);
    options.script = script;
    options.idle_s = 60.0;
    return options;
}

// The run fills out from inside the lambda, so the -1 defaults show up in a field that the call
// never stores to. The options come by value, so setting the detected adapter leaves the caller's
// copy alone.
line_run play_line(pc::sim::options options, const screen_case& screen, const line_setup& setup) {
    line_run out;
    options.machine.detected = screen.detected;
    char line[practice_slot_bytes] = {};
    std::strcpy(line, (setup.text + "\r").c_str());
    out.run = run_inside(options, [&] {
        open_screen(screen);
        pace_count = setup.pace;
        setup.prepare();
        pc::delay(setup.start_delay_ms);
        // wpm_sum goes in as well as out: play_falling_line adds the line's speed to it, so it is
        // loaded before the call.
        out.wpm_sum = setup.wpm_sum;
        out.result = play_falling_line(line, &out.correct, &out.burst_wpm, &out.wpm_sum, &out.errors);
        out.keys_left = pc::kbhit() != 0;
        out.colour_after = pc::getcolor();
    });
    out.line_after = line;
    return out;
}

int stray_pixels() {
    const pc::framebuffer& fb = pc::the_machine().fb;
    int stray = 0;
    for (int y = 0; y < fb.height; ++y) {
        for (int x = 0; x < fb.width; ++x) {
            if (fb.at(x, y) != 0 && y != max_y - 20) {
                bool star = false;
                for (int i = 0; i < star_count && !star; ++i) {
                    // The loop ends at the first star that matches; going on would overwrite the
                    // hit with false.
                    star = star_x[i] == x && star_y[i] == y;
                }
                stray += star ? 0 : 1;
            }
        }
    }
    return stray;
}

int lit_pixels(int left, int top, int right, int bottom) {
    const pc::framebuffer& fb = pc::the_machine().fb;
    int lit = 0;
    for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            lit += fb.at(x, y) != 0 ? 1 : 0;
        }
    }
    return lit;
}

// A file that cannot be opened fails the test but still returns, with width and height 0, so
// callers assert on the size before they read pixels.
shot_pixels read_shot(const std::string& path) {
    shot_pixels shot;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << "cannot read " << path;
        return shot;
    }
    // One grey byte per pixel; the row stride of 0 passed below packs the rows without padding,
    // which lit() relies on when it indexes y * width + x.
    image.format = PNG_FORMAT_GRAY;
    shot.width = static_cast<int>(image.width);
    shot.height = static_cast<int>(image.height);
    shot.grey.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, shot.grey.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << "cannot decode " << path;
    }
    return shot;
}

}  // namespace game_test

}  // namespace driftkey
