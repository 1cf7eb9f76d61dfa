// The SHA-256 of the history's texts in the page: the browser's own digest,
// which the page's program waits for.
#include "platform/web/page.h"
#include "progress/history.h"

namespace progress {

std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[32];
    if (!pc::web::digest_sha256(bytes.data(), bytes.size(), digest)) return {};
    return hex_digest(digest, sizeof digest);
}

}  // namespace progress
