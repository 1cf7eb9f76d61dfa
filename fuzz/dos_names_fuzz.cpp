// DOS name resolution and wildcard matching on arbitrary names and templates:
// the input is a name to open and a search template, split at the first NUL.
// Opening never blocks (a FIFO stands among the files) and a search lists
// only names a player could type back, each once, in name order.
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/headless/simulation.h"

namespace {

// A folder of names that differ in case, in their dots and in what they are.
std::string make_folder() {
    const std::filesystem::path dir = fuzz::scratch() / "names";
    std::filesystem::create_directories(dir / "LESSONS");
    for (const char* name : {"lesson.dat", "LESSON.DAT", "notes.v2.dat", ".hidden.dat", "a.b.c", "noext",
                             "long-name-of-a-lesson.text", "LESSONS/week1.dat"}) {
        std::ofstream(dir / name) << "line\n";
    }
    ::mkfifo((dir / "pipe.dat").c_str(), 0600);
    return dir.string();
}

// Whether a DOS path stays inside the working folder: no root, no "..".
bool stays_inside(std::string_view path) {
    if (path.size() >= 2 && path[1] == ':') path.remove_prefix(2);
    return path.find("..") == std::string_view::npos && (path.empty() || (path[0] != '\\' && path[0] != '/'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string folder = make_folder();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string name = input.substr(0, cut);
    const std::string pattern = cut == std::string::npos ? "*.*" : input.substr(cut + 1).c_str();
    if (!stays_inside(name) || !stays_inside(pattern)) return 0;

    pc::sim::options opts;
    opts.machine.working_dir = folder;
    std::vector<std::string> found;
    pc::sim::run(opts, [&] {
        if (pc::FILE* file = pc::fopen(name.c_str(), "r")) pc::fclose(file);
        pc::ffblk record{};
        for (int more = pc::findfirst(pattern.c_str(), &record, 0); more == 0; more = pc::findnext(&record)) {
            fuzz::require(std::memchr(record.ff_name, '\0', sizeof record.ff_name) != nullptr,
                          "a found name is terminated within its record");
            found.emplace_back(record.ff_name);
            fuzz::require(found.size() <= 16, "a search comes to an end");
        }
        return 0;
    });
    for (std::size_t i = 0; i < found.size(); ++i) {
        const std::string& n = found[i];
        fuzz::require(!n.empty() && n[0] != '.', "hidden names are not listed");
        fuzz::require(n != "pipe.dat" && n != "LESSONS", "only ordinary files are listed");
        for (const char c : n) fuzz::require(c >= 0x20 && c <= 0x7E, "listed names are printable ASCII");
        if (i == 0) continue;
        fuzz::require(strcasecmp(found[i - 1].c_str(), n.c_str()) <= 0, "names come in name order");
        fuzz::require(found[i - 1] != n, "a search finds each file once");
    }
    return 0;
}
