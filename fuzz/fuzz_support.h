// What the fuzz targets share: one scratch folder for every file a run reads
// or writes, and the one way a target reports a property that failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace fuzz {

// A folder of this process's own, made on first use and removed when the
// process ends normally; a crash leaves it for a look.
const std::filesystem::path& scratch();

// Writes bytes, exactly as given, to path (replacing it).
void write_file(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size);

// A property of the code under test that failed: says which on standard
// error and aborts, so that libFuzzer keeps the input as a finding.
[[noreturn]] void fail(const char* what);
inline void require(bool holds, const char* what) {
    if (!holds) fail(what);
}

}  // namespace fuzz
