// The progress chart: drawn by the game's graphics library and its keyboard
// on a fresh headless machine, and taken as the screen's picture (written
// as PNG by driftkey-stats, painted on a canvas by the page).
#include "progress/chart.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "keyboard/keyboard_layout.h"
#include "platform/graphics.h"
#include "platform/headless/simulation.h"
#include "state/program_state.h"

namespace progress {

// The game's keyboard and screen metrics, which the chart draws with.
using driftkey::draw_key;
using driftkey::draw_keyboard;
using driftkey::graph_driver;
using driftkey::graph_mode;
using driftkey::key_code_count;
using driftkey::key_x;
using driftkey::key_y;
using driftkey::keyboard_screen_style;
using driftkey::keyboard_style;
using driftkey::max_x;
using driftkey::max_y;
using driftkey::open_graphics;
using driftkey::reset_program_state;

static_assert(heat_hot_colour == pc::LIGHTRED && heat_warm_colour == pc::RED &&
              heat_mild_colour == pc::BROWN && heat_slow_colour == pc::YELLOW);

namespace {

// The practice files' colours, in the order the report lists the files; none
// of the heat map's.
constexpr int file_colours[] = {pc::LIGHTGREEN, pc::LIGHTCYAN, pc::LIGHTMAGENTA,
                                pc::WHITE,      pc::LIGHTBLUE, pc::GREEN};
constexpr int file_colour_count = sizeof file_colours / sizeof file_colours[0];

constexpr int plot_left = 56;
constexpr int plot_right = 628;

// A panel of the chart: a value from low to high game after game.
struct panel {
    int top, bottom;
    double low, high;
    int y(double value) const {
        const double share = high > low ? (std::clamp(value, low, high) - low) / (high - low) : 0.5;
        return bottom - static_cast<int>(share * (bottom - top) + 0.5);
    }
};

void text_at(int x, int y, const std::string& text, int colour, int horiz = pc::LEFT_TEXT) {
    pc::setcolor(colour);
    pc::settextjustify(horiz, pc::TOP_TEXT);
    pc::outtextxy(x, y, text.c_str());
}

std::string whole(double value) { return std::to_string(static_cast<long>(value + 0.5)); }

// Axes and their labels, then one line for each practice file through its
// games, placed by their order in the history.
void draw_panel(const progress_report& report, const panel& p, const std::string& title,
                const std::string& unit, double (*value)(const game_summary&),
                const std::map<std::string, int>& colour_of) {
    text_at(plot_left, p.top - 11, title, pc::WHITE);
    pc::setcolor(pc::LIGHTGRAY);
    pc::line(plot_left - 2, p.top, plot_left - 2, p.bottom);
    pc::line(plot_left - 2, p.bottom, plot_right, p.bottom);
    text_at(plot_left - 6, p.top, whole(p.high) + unit, pc::LIGHTGRAY, pc::RIGHT_TEXT);
    text_at(plot_left - 6, p.bottom - 7, whole(p.low) + unit, pc::LIGHTGRAY, pc::RIGHT_TEXT);
    const std::size_t n = report.games.size();
    auto x_of = [&](std::size_t i) {
        return n < 2 ? (plot_left + plot_right) / 2
                     : plot_left +
                           static_cast<int>((plot_right - plot_left) * static_cast<double>(i) / (n - 1));
    };
    std::map<std::string, std::pair<int, int>> last_point;
    for (std::size_t i = 0; i < n; ++i) {
        const game_summary& game = report.games[i];
        const int colour = colour_of.at(game.file);
        const int x = x_of(i), y = p.y(value(game));
        pc::setcolor(colour);
        const auto previous = last_point.find(game.file);
        if (previous != last_point.end())
            pc::line(previous->second.first, previous->second.second, x, y);
        else
            pc::putpixel(x, y, colour);
        last_point[game.file] = {x, y};
    }
}

// A key of the board: the characters typed on it, added up.
struct board_key {
    std::int16_t label = 0;  // the character most often wrong there (or the first seen)
    std::int64_t label_wrong = -1;
    std::int64_t presses = 0;
    std::int64_t wrong = 0;
    bool slow = false;
};

void draw_heat_map(const progress_report& report) {
    const keyboard_style style = keyboard_screen_style(pc::VGA);
    pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, style.key_char_size);
    pc::settextjustify(pc::LEFT_TEXT, pc::TOP_TEXT);
    // The board centres itself on the screen's height: it is laid out on a
    // screen twice as tall as the space below the chart is high, so that it
    // stands in that space.
    const std::int16_t screen_max_y = max_y;
    max_y = 2 * 352;
    draw_keyboard(style.key_text_colour, style.key_fill_colour);
    max_y = screen_max_y;

    std::map<std::pair<int, int>, board_key> keys;
    // The slow keys: the ten slowest of those slower than the average key.
    double time_ms = 0;
    int timed = 0;
    for (const key_summary& k : report.keys) {
        time_ms += k.mean_ms * k.timed;
        timed += k.timed;
    }
    std::vector<std::string> slow;
    for (const key_summary& k : slowest_keys(report))
        if (k.mean_ms * timed > time_ms) slow.push_back(k.key);
    for (const key_summary& k : report.keys) {
        if (k.key.size() != 1) continue;
        const auto ch = static_cast<unsigned char>(k.key[0]);
        if (ch >= key_code_count || (ch < 32 && ch != '\r')) continue;
        if (key_x[ch] == 0 && key_y[ch] == 0) continue;
        board_key& key = keys[{key_x[ch], key_y[ch]}];
        key.presses += k.presses;
        key.wrong += k.wrong;
        if (k.wrong > key.label_wrong) {
            key.label = static_cast<std::int16_t>(ch);
            key.label_wrong = k.wrong;
        }
        if (std::find(slow.begin(), slow.end(), k.key) != slow.end()) key.slow = true;
    }
    double worst = 0;
    for (const auto& [at, key] : keys)
        if (key.presses > 0) worst = std::max(worst, 100.0 * key.wrong / key.presses);
    for (const auto& [at, key] : keys) {
        const double rate = key.presses > 0 ? 100.0 * key.wrong / key.presses : 0;
        int fill = style.key_fill_colour;
        if (key.wrong > 0)
            fill = rate * 3 >= worst * 2 ? heat_hot_colour
                   : rate * 3 >= worst   ? heat_warm_colour
                                         : heat_mild_colour;
        if (fill == style.key_fill_colour && !key.slow) continue;
        const int text = key.slow ? heat_slow_colour : style.key_text_colour;
        draw_key(static_cast<std::int16_t>(at.first), static_cast<std::int16_t>(at.second), key.label,
                 static_cast<std::int16_t>(text), static_cast<std::int16_t>(fill));
    }

    pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, 1);
    int x = plot_left;
    const int y = max_y - 14;
    auto swatch = [&](int colour, const std::string& label) {
        pc::setfillstyle(pc::SOLID_FILL, colour);
        pc::bar(x, y, x + 9, y + 7);
        text_at(x + 14, y, label, pc::LIGHTGRAY);
        x += 14 + pc::textwidth(label.c_str()) + 16;
    };
    swatch(heat_hot_colour, "most errors");
    swatch(heat_warm_colour, "more");
    swatch(heat_mild_colour, "some");
    swatch(heat_slow_colour, "slow keys (outline)");
}

void draw_on_screen(const progress_report& report) {
    pc::cleardevice();
    pc::settextstyle(pc::DEFAULT_FONT, pc::HORIZ_DIR, 1);
    std::map<std::string, int> colour_of;
    for (const trend_summary& trend : report.trends)
        colour_of[trend.file] = file_colours[colour_of.size() % file_colour_count];

    double fastest = 10;
    for (const game_summary& game : report.games) fastest = std::max(fastest, game.wpm);
    const panel speed{24, 124, 0, fastest};
    const panel accuracy{148, 228, 0, 100};
    draw_panel(
        report, speed, "Speed, game after game (words a minute)", "",
        [](const game_summary& g) { return g.wpm; }, colour_of);
    draw_panel(
        report, accuracy, "Accuracy", "%", [](const game_summary& g) { return g.accuracy_pct; }, colour_of);
    if (!report.games.empty()) {
        text_at(plot_left, 232, report.games.front().date.substr(0, 10), pc::LIGHTGRAY);
        text_at(plot_right, 232, report.games.back().date.substr(0, 10), pc::LIGHTGRAY, pc::RIGHT_TEXT);
    }
    int x = plot_left;
    for (const auto& [file, colour] : colour_of) {
        if (x > plot_right - 80) break;
        pc::setfillstyle(pc::SOLID_FILL, colour);
        pc::bar(x, 246, x + 9, 253);
        text_at(x + 14, 246, file, colour);
        x += 14 + pc::textwidth(file.c_str()) + 16;
    }
    text_at(max_x / 2, 266, "Errors and slow keys", pc::WHITE, pc::CENTER_TEXT);
    draw_heat_map(report);
}

}  // namespace

bool draw_chart(const progress_report& report, pc::sim::picture* picture, std::string* error) {
    pc::sim::options options;
    options.machine.capture_stdout = true;
    bool drawn = false;
    // No keys: the machine needs no script read.
    pc::sim::run(options, pc::script{}, [&] {
        if (pc::registerbgidriver(pc::EGAVGA_driver) < 0) {
            *error = "the graphics driver cannot be registered";
            return 1;
        }
        reset_program_state();
        graph_driver = pc::VGA;
        graph_mode = pc::VGAHI;
        open_graphics();
        if (pc::graphresult() != pc::grOk) {
            *error = "the graphics cannot be opened";
            return 1;
        }
        draw_on_screen(report);
        *picture = pc::sim::screen_picture();
        drawn = true;
        pc::closegraph();
        reset_program_state();
        return 0;
    });
    return drawn;
}

bool write_chart(const progress_report& report, const std::string& path, std::string* error) {
    pc::sim::picture picture;
    return draw_chart(report, &picture, error) && pc::sim::write_png(path, picture, error);
}

}  // namespace progress
