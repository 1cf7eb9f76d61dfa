// What the host programs' command lines share: one table of options read
// the same way by each, the standard descriptors made safe before any file
// is opened, outputs kept off one another and off the inputs, and the check
// that standard output took everything written to it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pc::cli {

// What an option takes after its name: nothing, a value, or a file or folder
// name (which may not be empty).
enum class arity { flag, value, file, folder };

struct option {
    const char* name;  // with its "--"
    arity takes;
    // Takes the value ("" for a flag); false with *why set to the cause.
    std::function<bool(const std::string& value, std::string* why)> apply;
};

// Reads argv[1] on: options of the table, each "--NAME" followed by its value
// when it takes one, up to the first argument that does not begin with "--"
// or past a lone "--". Returns the index of the first argument after the
// options (argc when there is none), or -1 with *why set: "unknown option
// NAME", "NAME needs a value" / "NAME needs a file name" / "NAME needs a
// folder" (none given, or an empty name), or the cause an option's apply gave.
int parse_options(int argc, const char* const* argv, const std::vector<option>& table, std::string* why);

// Opens /dev/null on each of descriptors 0 to 2 that is closed, so that no
// file opened later takes the place of standard input, output or error.
void open_standard_descriptors();

// A file a program was told to read or write, by the name it was given.
struct named_file {
    std::string path;  // a host path
    std::string role;  // how it was named, for the message: "--trace", "the practice file"
    bool output;
};

// False with *why set when an output is the same file as another output or
// as an input: the same device and inode, or, where it does not exist yet,
// the same path. Two character devices (/dev/null) may be one. Files with an
// empty path are passed over. The message names the earlier file of the
// two by its path.
bool files_apart(const std::vector<named_file>& files, std::string* why);

// The host file that the DOS name names relative to working_dir, as the
// machine's file services find it (each part matched without regard to
// case); where it does not exist, the path it would have.
std::filesystem::path dos_host_path(const std::string& working_dir, const std::string& dos_name);

// Flushes standard output: true when everything written to it so far was
// taken; otherwise says so on standard error, after "program: ".
bool standard_output_written(const char* program);

}  // namespace pc::cli
