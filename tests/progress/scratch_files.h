// What the progress tests share: a scratch folder of their own and the whole
// of a file.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace progress_test {

// A new empty folder under /tmp; the test removes it.
inline std::string scratch_dir() {
    char pattern[] = "/tmp/driftkey-progress-test-XXXXXX";
    return ::mkdtemp(pattern);
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace progress_test
