// A game file that includes the public headers and the game's own: it compiles.
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/graphics.h"
#include "platform/keys.h"
#include "platform/runtime.h"
#include "platform/speaker.h"
#include "state/program_state.h"
