// driftkey: the game on the real-time virtual PC, in a window with sound
// where the host has a display and in the terminal where it has none. Its
// host options come first: a record of the game as it is played, a replay of
// one, the trace, full screen and silence.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/command_line.h"
#include "platform/machine.h"
#include "platform/realtime/lesson_folder.h"
#include "platform/realtime/realtime.h"
#include "platform/record.h"
#include "progress/keeper.h"

namespace {

// What could not be done, on one line; the status of a failure before the
// game starts.
int refuse(const std::string& why) {
    std::fprintf(stderr, "driftkey: %s\n", why.c_str());
    return 2;
}

// Reads and checks a record; on failure sets *why.
bool read_record(const std::string& path, pc::script* record, std::string* why) {
    std::string text;
    if (!pc::read_script_file(path, &text, why)) return false;
    if (!pc::begins_as_record(text))
        return *why = path + " is not a record: it does not begin with record", false;
    std::string error;
    if (!pc::parse_script(text, record, &error)) return *why = path + ": " + error, false;
    // A record cut short (its game killed, its disk full) plays to its end.
    if (!record->cut.empty()) std::fprintf(stderr, "driftkey: %s: %s\n", path.c_str(), record->cut.c_str());
    return true;
}

// The DOS current directory: --dir's, else as start_folder chooses (the
// player's lesson folder where a game has no practice file at hand). A
// lesson folder that could not be made or filled is said on one line; the
// game goes on without it.
bool choose_folder(const std::string& dir_option, const std::vector<std::string>& game_args,
                   std::string* folder, std::string* why) {
    if (!dir_option.empty()) {
        std::error_code error;
        if (!std::filesystem::is_directory(dir_option, error))
            return *why = "--dir " + dir_option + ": not a folder", false;
        *folder = dir_option;
        return true;
    }
    const std::string installed =
        pc::realtime::installed_lesson_folder(DRIFTKEY_LESSONS_FROM_PROGRAM, DRIFTKEY_INSTALLED_LESSONS);
    std::string trouble;
    *folder = pc::realtime::start_folder(game_args, installed, &trouble);
    if (!trouble.empty()) std::fprintf(stderr, "driftkey: the lesson folder: %s\n", trouble.c_str());
    return true;
}

// What --help and --version print: a status of their own when standard
// output did not take it.
int printed(bool written) { return written ? 0 : pc::output_failure_status; }

int show_help() {
    std::fputs(pc::realtime::host_options_text, stdout);
    std::fputs("the game's own:\n", stdout);
    if (!pc::cli::standard_output_written("driftkey")) return printed(false);
    // The game's usage text, from a machine with no backend: nothing opens.
    pc::reset_machine(pc::machine_config{}, nullptr);
    pc::run_program([] {
        driftkey::show_usage();
        return 0;
    });
    if (pc::the_machine().stdout_closed) {
        std::fprintf(stderr, "driftkey: cannot write standard output: %s\n",
                     std::strerror(pc::the_machine().stdout_errno));
        return printed(false);
    }
    return printed(pc::cli::standard_output_written("driftkey"));
}

}  // namespace

int main(int argc, char** argv) {
    // Before any file is opened: a closed standard descriptor must not be
    // taken by the record or the trace.
    pc::cli::open_standard_descriptors();
    pc::realtime::host_options opts;
    std::string why;
    if (!pc::realtime::parse_host_options(argc, argv, &opts, &why)) return refuse(why);
    if (opts.help) return show_help();
    if (opts.list_layouts) {
        std::fputs(pc::layouts::list_text().c_str(), stdout);
        return 0;
    }
    if (opts.version) {
        std::printf("DRIFT-KEY 2 %s\n", DRIFTKEY_VERSION);
        return printed(pc::cli::standard_output_written("driftkey"));
    }

    // Everything that can fail is done before the game starts.
    pc::machine_config config = pc::realtime::host_config();
    std::vector<std::string> game_args = opts.game_args;
    if (!opts.replay_path.empty()) {
        pc::script record;
        if (!read_record(opts.replay_path, &record, &why)) return refuse(why);
        config.start_time_s = record.start_time_s.value_or(config.start_time_s);
        config.start_ticks = record.start_ticks.value_or(config.start_ticks);
        config.detected = record.detected.value_or(config.detected);
        game_args = record.game_args.value_or(std::vector<std::string>{});
        config.replaying = true;
        config.replay = pc::input_events(record);
    }
    if (!choose_folder(opts.dir, game_args, &config.working_dir, &why)) return refuse(why);
    // No output may be written over another, the record replayed or the
    // practice file before the game has read them.
    std::vector<pc::cli::named_file> files{
        {opts.replay_path, "--replay", false},
        {opts.trace_path, "--trace", true},
        {opts.record_path, "--record", true},
        {pc::cli::dos_host_path(config.working_dir, driftkey::practice_file_argument(game_args)).string(),
         "the practice file", false},
    };
    // The games played are kept, never those watched again.
    const std::string history_dir =
        opts.history_dir.empty() ? progress::default_history_dir() : opts.history_dir;
    const bool kept = !opts.no_history && opts.replay_path.empty() && !history_dir.empty();
    // An output opened over the history would empty it before the game began.
    if (kept) files.push_back({progress::history_place{history_dir}.history_file(), "the history", true});
    if (!pc::cli::files_apart(files, &why)) return refuse(why);
    std::unique_ptr<pc::line_output> trace;
    std::unique_ptr<pc::line_output> record;
    if (!opts.trace_path.empty() &&
        (trace = pc::line_output::create("the trace", opts.trace_path, &why)) == nullptr)
        return refuse(why);
    if (!opts.record_path.empty() &&
        (record = pc::line_output::create("the record", opts.record_path, &why)) == nullptr) {
        // Nothing is left behind of a start that did not happen.
        if (trace != nullptr) {
            trace.reset();
            std::remove(opts.trace_path.c_str());
        }
        return refuse(why);
    }

    pc::realtime::options backend_opts;
    backend_opts.fullscreen = opts.fullscreen;
    backend_opts.mute = opts.mute;
    backend_opts.to_level_menu = opts.menu;
    std::string why_no_window;
    backend_opts.why_no_window = &why_no_window;
    backend_opts.emulate = opts.emulate;
    std::unique_ptr<pc::backend> host = pc::realtime::open_backend(backend_opts);
    config.keyboard = pc::realtime::chosen_layout(opts, host.get());

    std::unique_ptr<progress::history_keeper> keeper;
    if (kept) {
        keeper = std::make_unique<progress::history_keeper>(progress::history_place{history_dir},
                                                            why_no_window.empty() ? "window" : "terminal",
                                                            DRIFTKEY_VERSION);
        if (record != nullptr)
            keeper->mirror_record(record.get(), opts.record_path);
        else if ((config.record = keeper->open_record()) != nullptr)
            pc::write_record_header(*config.record, config, game_args, "driftkey " DRIFTKEY_VERSION);
        keeper->watch(&config);
    }
    if (record != nullptr) pc::write_record_header(*record, config, game_args, "driftkey " DRIFTKEY_VERSION);
    config.trace = trace.get();
    if (record != nullptr) config.record = record.get();
    pc::reset_machine(config, host.get());
    // The program sees a DOS command line: its own name, then the arguments.
    std::vector<char*> dos_args{const_cast<char*>("DRIFTKEY")};
    for (std::string& arg : game_args) dos_args.push_back(arg.data());
    dos_args.push_back(nullptr);
    int status = pc::run_program(
        [&] { return driftkey::driftkey_main(static_cast<int>(dos_args.size() - 1), dos_args.data()); });
    pc::detach_backend();
    host.reset();
    // What could not be kept is told, and changes nothing of the run's status.
    if (keeper != nullptr) {
        const std::string problem = keeper->finish();
        if (!problem.empty()) std::fprintf(stderr, "driftkey: %s\n", problem.c_str());
    }
    return pc::close_outputs(trace.get(), record.get(), "driftkey", status);
}
