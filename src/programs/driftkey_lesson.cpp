// driftkey-lesson: writes a practice file that drills the player's weakest
// keys, taken from the kept history of games (or the keys given), in real
// words ranked by how common they are.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "platform/realtime/lesson_folder.h"
#include "progress/history.h"
#include "progress/lesson.h"
#include "progress/recent_games.h"

namespace {

constexpr int status_written = 0;
constexpr int status_nothing = 1;  // nothing to drill, or the file is there already
constexpr int status_failed = 2;   // a wrong command line, or a file that cannot be written

// Where the lesson goes unless -o says: in the folder the game plays in when
// started here with no file named, whose practice files the level menu's
// chooser lists: this one where it holds practice files, else the player's
// lesson folder once it exists.
std::string default_lesson_file() {
    // An empty result means there is no such folder to use, and the lesson then goes to the
    // current directory. The error_code form of is_directory answers false for a folder that
    // cannot be examined, where the other form would throw.
    const std::string lessons = pc::realtime::player_lesson_folder();
    std::error_code error;
    if (pc::realtime::holds_practice_files(".") || lessons.empty() ||
        !std::filesystem::is_directory(lessons, error))
        return "WEAK.DAT";
    return lessons + "/WEAK.DAT";
}

// Hands the status back so that main can report and leave in one return statement.
int fail(int status, const std::string& why) {
    std::fprintf(stderr, "driftkey-lesson: %s\n", why.c_str());
    return status;
}

// "lessons/WEAK.DAT" gives "WEAK.DAT"; a path with no slash is returned as it is.
std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes text to path, a new file unless force; an empty string, or why not.
std::string write_lesson(const std::string& path, const std::string& text, bool force, bool* existed) {
    // The "x" makes the open fail when the file exists, so the test and the creation are one step
    // and no other program can slip a file in between. With force, an existing file is emptied
    // here.
    std::FILE* file = std::fopen(path.c_str(), force ? "wb" : "wbx");
    // Tells the caller a file already there from every other cause, because main answers the two
    // with different statuses.
    if (file == nullptr) {
        *existed = errno == EEXIST;
        return std::strerror(errno);
    }
    const bool whole = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // Saved at once, because fclose may change errno before the message is made.
    const int write_errno = errno;
    // Buffered text may reach the disk only at fclose, so a full disk can show up here after a
    // complete fwrite. A short fwrite is reported by its own cause, even if closing fails too.
    if (std::fclose(file) != 0 || !whole) return std::strerror(whole ? errno : write_errno);
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Writes a practice file that drills your weakest keys: those of the last games kept,\n"
        "by errors per hundred presses, then by time a key (or the keys given), in real words.",
        "driftkey-lesson"};
    std::string output;
    std::string keys;
    std::string dir;
    std::string file;
    // The help texts below spell out the defaults in words, so a changed default must be changed
    // there as well.
    std::size_t games = 20;
    std::size_t count = progress::default_lesson_keys;
    int lines = progress::default_lesson_lines;
    std::uint64_t seed = 0;
    bool force = false;
    app.add_option("-o,--output", output, "the file to write (default WEAK.DAT, where the game looks)");
    app.add_flag("--force", force, "overwrite the file if it is there");
    // The option pointers are kept because count() tells whether the option was given, which the
    // variable's value alone cannot.
    auto* keys_option =
        app.add_option("--keys", keys, "drill these keys instead, as in \"qz;\" (no history needed)");
    auto* games_option =
        app.add_option("--games", games, "take the weak keys from the last N games (default 20)")
            ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}));
    auto* file_option = app.add_option("--file", file, "only the games played with this practice file");
    auto* count_option = app.add_option("--count", count, "how many of the weakest keys (default 4)")
                             ->check(CLI::Range(std::size_t{1}, progress::most_lesson_keys));
    app.add_option("--lines", lines, "practice lines (default 20)")
        ->check(CLI::Range(2, progress::most_lesson_lines));
    auto* seed_option = app.add_option("--seed", seed, "make the same file again (default: a new one)");
    app.add_option("--history", dir, "the history's folder (default ~/.local/share/driftkey)");
    // Each of the three is refused beside --keys, since they only shape the choice from the
    // history; among themselves they combine freely.
    keys_option->excludes(games_option)->excludes(file_option)->excludes(count_option);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // This handler must come first: CLI11 derives CallForHelp from ParseError, so in the other
        // order a request for help would end as a failure.
        std::fputs(app.help().c_str(), stdout);
        return status_written;
    } catch (const CLI::ParseError& error) {
        return fail(status_failed, std::string(error.what()) + " (see --help)");
    }
    // Gives a seed from 1 to 999999. The test is on the option, not on the value, so "--seed 0" is
    // kept as given.
    if (seed_option->count() == 0) seed = 1 + std::random_device{}() % 999999;

    // Stays empty when --keys is given; the request then gets a null pointer in its place.
    progress::key_ranking ranking;
    if (keys_option->count() > 0) {
        const std::string problem = progress::lesson_keys_problem(keys);
        if (!problem.empty()) return fail(status_failed, "--keys: " + problem);
    } else {
        if (dir.empty()) dir = progress::default_history_dir();
        if (dir.empty()) return fail(status_failed, "no history folder: HOME is not set; give --history DIR");
        const progress::history_place place{dir};
        if (const std::string problem = progress::history_file_problem(place); !problem.empty())
            return fail(status_failed, problem);
        const progress::recent_games_result history = progress::read_recent_games(place, {games, file});
        // Warnings are only passed on; the lesson is still made from the games that were read.
        for (const std::string& warning : history.warnings)
            std::fprintf(stderr, "driftkey-lesson: %s\n", warning.c_str());
        if (!history.error.empty()) return fail(status_failed, history.error);
        // Comes before the general message so that a history holding games, but none with this
        // file, is not described as having none at all.
        if (history.entries.empty() && !file.empty() && !history.missing)
            return fail(status_nothing,
                        "no game kept in " + place.history_file() + " was played with " + file);
        if (history.entries.empty()) {
            return fail(status_nothing, "no games kept in " + place.history_file() +
                                            ": play a game first, or give the keys to drill with --keys");
        }
        // The same limits as for the reading above, so both steps consider the same games.
        ranking = progress::rank_weak_keys(history.entries, {games, file});
        // Games were found, but no key in them reached the least number of presses needed for
        // ranking.
        if (ranking.keys.empty()) {
            return fail(status_nothing, "no key was typed " + std::to_string(progress::least_presses) +
                                            " times in the games considered: give the keys with --keys");
        }
        // From here on keys holds the keys to drill, whichever way they were chosen.
        keys = progress::weakest_keys(ranking, count);
    }

    if (output.empty()) output = default_lesson_file();
    progress::lesson_request request;
    request.keys = keys;
    request.seed = seed;
    request.lines = lines;
    request.name = base_name(output);
    // Points at the local ranking, which lives until main returns and so outlasts make_lesson.
    request.from = keys_option->count() > 0 ? nullptr : &ranking;
    // The whole text is made before the file is opened, so with --force the old lesson is not
    // emptied until its replacement is ready.
    const std::string text = progress::make_lesson(request, progress::built_in_words());
    bool existed = false;
    const std::string error = write_lesson(output, text, force, &existed);
    // Tested before error, which is also set in this case and would otherwise turn it into a plain
    // write failure with the other status.
    if (existed) return fail(status_nothing, output + " is there already: give --force to write over it");
    if (!error.empty()) return fail(status_failed, "cannot write " + output + ": " + error);
    return status_written;
}
