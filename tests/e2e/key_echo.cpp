// driftkey-key-echo: a test program on the real-time machine that prints, for
// every key it reads, the BIOS key word and the shift flags read right after
// it ("1E41 02"), on the text screen and so on standard output.
//
//   driftkey-key-echo HOLD [terminal] [herc]
//
// HOLD: milliseconds to wait before reading, so that keys can pile up in the
// buffer; or "go": wait until a file GO appears in the current directory,
// printing "offered N" each time the count of keys offered to the buffer
// (kept or dropped) changes, so that a test knows when all it typed came.
// It wants a window, unless "terminal" is given: then, with no display, it
// runs in the terminal. "herc" first opens the Hercules graphics mode and
// goes back to text, as a game on that card does. F10 ends it with status 7,
// its text left on the screen.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/realtime/realtime.h"
#include "platform/runtime.h"
#include "platform/speaker.h"

namespace {

constexpr int f10_word = 0x4400;

bool has_word(int argc, char** argv, const char* word) {
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], word) == 0) return true;
    }
    return false;
}

// Counts the keys the window offers to the BIOS buffer.
class key_counter final : public pc::realtime::observer {
public:
    void key_pushed(std::uint16_t, bool, std::uint64_t) override { ++offered; }
    int offered = 0;
};

// Holds until the file GO exists, saying how many keys have come meanwhile.
void hold_until_go(const key_counter& keys) {
    int shown = -1;
    for (;;) {
        if (keys.offered != shown) pc::printf("offered %d\n", keys.offered);
        shown = keys.offered;
        if (pc::FILE* go = pc::fopen("GO", "r")) {
            pc::fclose(go);
            return;
        }
        pc::delay(5);
    }
}

void show_hercules_then_text() {
    pc::registerbgidriver(pc::Herc_driver);
    int driver = pc::HERCMONO, mode = pc::HERCMONOHI;
    pc::initgraph(&driver, &mode, "");
    pc::restorecrtmode();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string hold = argc > 1 ? argv[1] : "0";
    std::string why;
    pc::realtime::options opts;
    opts.require_window = !has_word(argc, argv, "terminal");
    opts.why_no_window = &why;
    key_counter keys;
    opts.watcher = &keys;
    std::unique_ptr<pc::backend> host = pc::realtime::open_backend(opts);
    if (host == nullptr) {
        std::fprintf(stderr, "driftkey-key-echo: no window: %s\n", why.c_str());
        return 3;
    }
    pc::reset_machine(pc::realtime::host_config(), host.get());
    const bool herc = has_word(argc, argv, "herc");
    return pc::run_program([&] {
        if (herc) show_hercules_then_text();
        pc::printf("ready\n");
        if (hold == "go") {
            hold_until_go(keys);
        } else {
            pc::delay(static_cast<unsigned>(std::atoi(hold.c_str())));
        }
        pc::printf("reading\n");
        for (;;) {
            const int word = pc::bioskey(0);
            const int flags = pc::bioskey(2);
            pc::printf("%04X %02X\n", word, flags);
            if (word == f10_word) pc::exit(7);
        }
        return 0;
    });
}
