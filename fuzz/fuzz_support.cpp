// The fuzz targets' scratch folder and their failure report.
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace fuzz {

namespace {

// Empty means no folder exists yet, so scratch() makes one only once.
std::filesystem::path made;

void remove_scratch() {
    std::error_code ignored;
    // The error_code overload reports failure without throwing; an exception leaving an exit
    // handler would terminate the process.
    std::filesystem::remove_all(made, ignored);
}

}  // namespace

const std::filesystem::path& scratch() {
    if (made.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "driftkey-fuzz-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so pattern holds the real path only after this
        // succeeds.
        if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a scratch folder");
        made = pattern;
        // Registered after made is constructed, so the handler runs before made is destroyed.
        std::atexit(remove_scratch);
    }
    return made;
}

void write_file(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file.good()) fail("cannot write a file in the scratch folder");
}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz: property failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz
