// The SHA-256 of the history's texts on the host: libcrypto's digest.
#include <openssl/sha.h>

#include "progress/history.h"

namespace progress {

std::string sha256_hex(const std::string& bytes) {
    // The digest's own functions, not the library's provider machinery: they
    // link a few kilobytes into the game rather than tables the start-up
    // relocates (a megabyte and more of resident memory).
    SHA256_CTX context;
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256_Init(&context);
    SHA256_Update(&context, bytes.data(), bytes.size());
    SHA256_Final(digest, &context);
    return hex_digest(digest, SHA256_DIGEST_LENGTH);
}

}  // namespace progress
