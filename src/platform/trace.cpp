// The machine's trace: one line per event the outside world can see, stamped
// with the virtual time in microseconds.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "platform/internal.h"

namespace pc::detail {

bool tracing() { return the_machine().config.trace != nullptr; }

void trace(const char* format, ...) {
    std::FILE* out = the_machine().config.trace;
    if (out == nullptr) return;
    std::fprintf(out, "%" PRIu64 " ", the_machine().now_us);
    va_list args;
    va_start(args, format);
    std::vfprintf(out, format, args);
    va_end(args);
    std::fputc('\n', out);
}

std::string quoted(const char* text) {
    std::string out = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        switch (*p) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            default:
                if (*p < 32 || *p >= 127) {
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "\\x%02X", *p);
                    out += hex;
                } else {
                    out += static_cast<char>(*p);
                }
        }
    }
    return out + "\"";
}

}  // namespace pc::detail
