// driftkey: the game on the real-time virtual PC, in a window with sound
// where the host has a display and in the terminal where it has none.
#include <memory>

#include "app/startup.h"
#include "platform/machine.h"
#include "platform/realtime/realtime.h"

int main(int argc, char** argv) {
    // The backend first: it sees that standard input, output and error are
    // open before anything else opens a file.
    std::unique_ptr<pc::backend> host = pc::realtime::open_backend();
    const pc::machine_config config = pc::realtime::host_config();
    pc::reset_machine(config, host.get());
    // The program sees a DOS command line: its own name, then the arguments.
    argv[0] = const_cast<char*>("DRIFTKEY");
    const int status = pc::run_program([&] { return driftkey_main(argc, argv); });
    pc::detach_backend();
    return status;
}
