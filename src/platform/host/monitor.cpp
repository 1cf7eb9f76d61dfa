// The monitor the picture is shown on (see monitor.h).
#include "platform/host/monitor.h"

namespace pc::realtime {

namespace {
// The monochrome monitor of the Hercules card: a green phosphor, dimmer for
// text of normal intensity.
constexpr std::uint32_t mono_bright = 0x41FF00;
constexpr std::uint32_t mono_normal = 0x2BAA00;
}  // namespace

void monitor::on_mode_change(const machine& m) {
    if (m.mode == screen_mode::graphics) graphics_opened_ = true;
}

bool monitor::monochrome(const machine& m) const {
    return graphics_opened_ ? m.fb.width == 720 : m.config.detected == adapter::herc;
}

void monitor::palette(const machine& m, std::uint32_t rgb[16]) const {
    const bool mono = monochrome(m);
    for (int i = 0; i < 16; ++i) {
        if (m.mode == screen_mode::text) {
            rgb[i] = !mono ? pc_palette[i] : i == 0 ? 0 : i < 8 ? mono_normal : mono_bright;
        } else {
            const std::uint32_t c = screen_palette(i);
            rgb[i] = mono && c != 0 ? mono_bright : c;
        }
    }
}

}  // namespace pc::realtime
