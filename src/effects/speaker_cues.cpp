// The speaker cues: warbles switch tone with no silence between the two, and
// only the final nosound silences the speaker.
#include "effects/speaker_cues.h"

#include "effects/star_field.h"
#include "platform/speaker.h"

namespace driftkey {

namespace {

void warble(int times, int high_hz, int low_hz) {
    constexpr unsigned tone_ms = 10;
    for (int i = 0; i < times; ++i) {
        pc::sound(high_hz);
        pc::delay(tone_ms);
        pc::sound(low_hz);
        pc::delay(tone_ms);
    }
    pc::nosound();
}

}  // namespace

void sound_line_lost() { warble(15, 900, 810); }

void sound_wrong_key() { warble(5, 300, 150); }

void sound_key_click(std::int16_t count) {
    constexpr unsigned tone_ms = 5;
    constexpr int twinkles_held = 15;
    pc::sound(300);
    pc::delay(tone_ms);
    // The stars go on twinkling while the first tone sounds.
    for (int i = 0; i < twinkles_held; ++i) {
        twinkle_star(count);
    }
    pc::sound(250);
    pc::delay(tone_ms);
    pc::nosound();
}

}  // namespace driftkey
