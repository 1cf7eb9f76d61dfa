// A game file that reaches the machine behind the public headers: it must not compile.
#include "platform/machine.h"
