// driftkey-key-echo: a test program on the real-time machine that prints, for
// every key it reads, the BIOS key word and the shift flags read right after
// it ("1E41 02"), on the text screen and so on standard output. It waits
// hold_ms first (its first argument) so that keys can pile up in the buffer.
// It wants a window, unless its second argument is "terminal": then, with
// no display, it runs in the terminal.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/bios.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/realtime/realtime.h"
#include "platform/speaker.h"

int main(int argc, char** argv) {
    const unsigned hold_ms = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 0;
    std::string why;
    pc::realtime::options opts;
    opts.require_window = !(argc > 2 && std::string(argv[2]) == "terminal");
    opts.why_no_window = &why;
    std::unique_ptr<pc::backend> host = pc::realtime::open_backend(opts);
    if (host == nullptr) {
        std::fprintf(stderr, "driftkey-key-echo: no window: %s\n", why.c_str());
        return 3;
    }
    pc::reset_machine(pc::realtime::host_config(), host.get());
    return pc::run_program([hold_ms] {
        pc::printf("ready\n");
        pc::delay(hold_ms);
        pc::printf("reading\n");
        for (;;) {
            const int word = pc::bioskey(0);
            const int flags = pc::bioskey(2);
            pc::printf("%04X %02X\n", word, flags);
        }
        return 0;
    });
}
