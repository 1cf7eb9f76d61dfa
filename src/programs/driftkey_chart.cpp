// driftkey-chart: the page's second module, which draws the chart of
// `driftkey-stats --chart` for the page's "Your progress" (the page loads it
// when the panel is first opened). The page hands over its history.jsonl;
// the chart is drawn by the same code on a headless machine of the module's
// own, and handed back as the screen's colours.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <emscripten/emscripten.h>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/screenshot.h"
#include "progress/chart.h"
#include "progress/history.h"
#include "progress/stats.h"

namespace {

// What the page reads of a chart drawn: its size, its pixels as RGBA bytes
// row after row, and the games it shows.
struct chart_image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    const std::uint8_t* rgba = nullptr;
    std::int32_t games = 0;
};

chart_image image;
std::vector<std::uint8_t> rgba;

}  // namespace

// Draws the chart of the history's lines (history.jsonl's bytes, size of
// them): every game, as driftkey-stats draws it with no filter, from the
// lines the history's reader reads (a torn or garbled line is skipped, as
// driftkey-stats skips it). Returns the chart, valid until the next call, or
// null when it cannot be drawn.
extern "C" EMSCRIPTEN_KEEPALIVE const chart_image* driftkey_chart(const char* history, std::size_t size) {
    std::vector<progress::history_entry> entries;
    const std::string text(history, size);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        progress::history_entry entry;
        std::string error;
        if (end > start && progress::from_json_line(text.substr(start, end - start), &entry, &error))
            entries.push_back(std::move(entry));
        start = end + 1;
    }
    const progress::progress_report report = progress::build_report(entries, {});
    pc::sim::picture picture;
    std::string error;
    if (!progress::draw_chart(report, &picture, &error)) {
        std::fprintf(stderr, "driftkey-chart: %s\n", error.c_str());
        return nullptr;
    }
    rgba.resize(picture.pixels.size() * 4);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        const std::uint32_t rgb = picture.palette[picture.pixels[i]];
        rgba[4 * i] = static_cast<std::uint8_t>(rgb >> 16);
        rgba[4 * i + 1] = static_cast<std::uint8_t>(rgb >> 8);
        rgba[4 * i + 2] = static_cast<std::uint8_t>(rgb);
        rgba[4 * i + 3] = 255;
    }
    image = {picture.width, picture.height, rgba.data(), static_cast<std::int32_t>(report.games.size())};
    return &image;
}
