// The monitor the real-time machine's picture is shown on: the colours of
// the 16 palette indices, and whether it is the Hercules card's green
// monochrome monitor. What the window and the page both show.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace pc::realtime {

class monitor {
public:
    // The screen switched between text and graphics: from the first graphics
    // mode on, the monitor is that of the graphics mode, not that of the
    // adapter detected.
    void on_mode_change(const machine& m);
    // The monitor of the display the program chose: that of the graphics
    // mode opened last (720 wide is the Hercules card's only mode), and
    // before any, that of the adapter detected.
    bool monochrome(const machine& m) const;
    // The colours (0xRRGGBB) of the picture the machine shows now: the text
    // screen or the graphics mode's palette, green on the monochrome monitor.
    void palette(const machine& m, std::uint32_t rgb[16]) const;

private:
    bool graphics_opened_ = false;
};

}  // namespace pc::realtime
