// The machine's trace: whether it is on, and how it shows a string (its lines
// are written beside the record's, in record.cpp).
#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include "platform/internal.h"

namespace pc::detail {

bool tracing() { return the_machine().config.trace != nullptr; }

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
