// driftkey-sim: runs the game on the headless virtual PC from a key script,
// for tests, for lesson authors who want to see their file played, and for
// pictures of the screens.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "app/startup.h"
#include "platform/command_line.h"
#include "platform/headless/simulation.h"
#include "platform/keyboard_layouts.h"
#include "platform/record.h"
#include "progress/keeper.h"

namespace {

// Turns a command line into one run of the game on a headless machine and an exit status. main has
// read_command_line fill a command_line, parses the script text that --script loaded, and lets the
// script supply the start values the command line left out. Before the record is opened,
// stops_apart and run_files look for statuses and file names that would clash. The record and the
// history keeper are attached to opts.machine, so they are set up before pc::sim::run and finished
// after it. The output errors gathered by then decide whether the program's own status is
// returned.
const char usage_text[] =
    "usage: driftkey-sim [options] [--] [game arguments]\n"
    "  --script FILE         the key script (- for standard input)\n"
    "  --dir DIR             the DOS current directory\n"
    "  --adapter NAME        cga, ega, vga, herc, mcga or none (default vga)\n"
    "  --time SECONDS        the calendar time at start\n"
    "  --ticks N             the BIOS clock at start\n"
    "  --trace FILE          write the trace\n"
    "  --record FILE         write a record of the run's input\n"
    "  --final-shot FILE.png the screen at the end\n"
    "  --layout NAME         the on-screen keyboard's layout (default us; list names them)\n"
    "  --history DIR         keep the games played in DIR (history.jsonl, records/, texts/)\n"
    "  --idle SECONDS        virtual time after the script before the run is stopped (default 30)\n"
    "  --fail-register driver|font\n"
    "  --fail-alloc N[,N...] refuse the Nth allocation of the run (counted from 1; the trace numbers them)\n"
    "  --version             print the version\n"
    "  --help                print this text\n";

// Prints the cause and then the whole usage text. The 2 it returns is one of the statuses
// stops_apart keeps a script from asking for.
int usage_error(const std::string& why) {
    std::fprintf(stderr, "driftkey-sim: %s\n%s", why.c_str(), usage_text);
    return 2;
}

// A failure before the run starts: its cause, on one line.
int refuse(const std::string& why) {
    std::fprintf(stderr, "driftkey-sim: %s\n", why.c_str());
    return 2;
}

// The whole text has to be a number: strtoll stops at the first character it cannot use, so "12x"
// leaves end on the x and fails, and an empty text leaves end at its start. A number too large
// comes back as LLONG_MAX or LLONG_MIN, which passes here and is turned away by the callers' range
// checks. *value is written even when the result is false.
bool parse_integer(const std::string& text, long long* value) {
    char* end = nullptr;
    *value = std::strtoll(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0';
}

// Reads "3" or "1,4": allocation numbers from 1.
bool parse_allocation_numbers(const std::string& text, std::vector<int>* numbers) {
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        long long number = 0;
        // The upper bound has to hold before the cast to int below. Numbers read before a bad item
        // stay in *numbers: "1,x" returns false with 1 already added.
        if (!parse_integer(item, &number) || number < 1 || number > INT32_MAX) return false;
        numbers->push_back(static_cast<int>(number));
    }
    // getline gives no empty item after a last comma, so "1,4," would read as 1 and 4 without this
    // test. "1,,4" has already failed above on its empty item.
    return !numbers->empty() && text.back() != ',';
}

// What the command line asks for.
struct command_line {
    // What the run is given. After --script its script field holds the script's text, not the
    // path.
    pc::sim::options opts;
    std::string script_path;  // as given; "-" is standard input
    // Empty when no record was asked for; history_dir below works the same way.
    std::string record_path;
    std::string history_dir;
    bool help = false;
    bool version = false;
    bool list_layouts = false;  // --layout list
    // What the command line set itself wins over what the script says.
    bool time_given = false, ticks_given = false, adapter_given = false;
    std::vector<std::string> game_args;
    // Tells main whether to take the script's arguments instead.
    bool game_args_given = false;
};

// Reads the options into *cl; false with *why set to the cause.
bool read_command_line(int argc, char** argv, command_line* cl, std::string* why) {
    pc::sim::options& opts = cl->opts;
    pc::machine_config& machine = opts.machine;
    // Sets the cause and yields false in one expression, so that a handler can return it directly.
    // The pointer is captured by value, so copies of fails inside other handlers still write to
    // the same string.
    const auto fails = [why](const std::string& cause) { return *why = cause, false; };
    const auto to = [](std::string* where) {
        return [where](const std::string& value, std::string*) { return *where = value, true; };
    };
    const auto flag = [](bool* set) {
        return [set](const std::string&, std::string*) { return *set = true, true; };
    };
    // A whole number from low to high, else the cause.
    const auto number_in = [fails](long long low, long long high, const char* cause, std::int32_t* out,
                                   bool* given) {
        // Captures by copy, because low, high, cause and the two pointers are parameters of
        // number_in and are gone by the time the handler is called.
        return [=](const std::string& value, std::string*) {
            long long number = 0;
            // The range is checked on the long long, before the narrowing below: --time 2147483648
            // is refused instead of wrapping to a negative time.
            if (!parse_integer(value, &number) || number < low || number > high) return fails(cause);
            *out = static_cast<std::int32_t>(number);
            *given = true;
            return true;
        };
    };
    using pc::cli::arity;
    // Many handlers hold references to this function's locals, so the table must not outlive the
    // call.
    const std::vector<pc::cli::option> table{
        {"--help", arity::flag, flag(&cl->help)},
        {"--version", arity::flag, flag(&cl->version)},
        {"--script", arity::file,
         [&](const std::string& value, std::string* error) {
             cl->script_path = value;
             // Only loads the text. main parses it after the options, so a fault in the script's
             // contents is reported by refuse, without the usage text.
             return pc::read_script_file(value, &opts.script, error);
         }},
        {"--dir", arity::file,
         [&](const std::string& value, std::string*) {
             struct stat info {};
             // stat follows links, so a link to a folder is accepted.
             if (::stat(value.c_str(), &info) != 0)
                 return fails("--dir " + value + ": " + std::strerror(errno));
             if (!S_ISDIR(info.st_mode)) return fails("--dir " + value + ": not a folder");
             machine.working_dir = value;
             return true;
         }},
        {"--adapter", arity::value,
         [&](const std::string& value, std::string*) {
             if (!pc::parse_adapter(value, &machine.detected)) return fails("unknown adapter " + value);
             // The value of the assignment, true, is also the handler's success; other handlers
             // here use the same form.
             return cl->adapter_given = true;
         }},
        {"--time", arity::value,
         number_in(0, INT32_MAX, "--time takes whole seconds since 1970", &machine.start_time_s,
                   &cl->time_given)},
        {"--ticks", arity::value,
         number_in(0, pc::ticks_per_day - 1, "--ticks takes a tick count within a day", &machine.start_ticks,
                   &cl->ticks_given)},
        {"--trace", arity::file, to(&opts.trace_path)},
        {"--record", arity::file, to(&cl->record_path)},
        {"--final-shot", arity::file, to(&opts.final_shot_path)},
        {"--history", arity::folder, to(&cl->history_dir)},
        {"--layout", arity::value,
         [&](const std::string& value, std::string*) {
             // Leaves machine.keyboard as it was: main prints the names and ends before a run.
             if (value == "list") return cl->list_layouts = true;
             machine.keyboard = pc::layouts::find(value);
             return machine.keyboard != nullptr ||
                    fails("unknown layout " + value + " (--layout list names them)");
         }},
        {"--idle", arity::value,
         [&](const std::string& value, std::string*) {
             std::uint64_t idle_us = 0;
             // The unit is added so that the duration parser can read a bare number: "30" becomes
             // "30s", 30000000 microseconds, and 30.0 in idle_s.
             if (!pc::parse_duration(value + "s", &idle_us))
                 return fails("--idle takes seconds, at most a day");
             opts.idle_s = static_cast<double>(idle_us) / 1e6;
             return true;
         }},
        {"--fail-register", arity::value,
         [&](const std::string& value, std::string*) {
             if (value == "driver") return machine.fail_driver_registration = true;
             if (value == "font") return machine.fail_font_registration = true;
             return fails("--fail-register takes driver or font");
         }},
        {"--fail-alloc", arity::value,
         [&](const std::string& value, std::string*) {
             if (parse_allocation_numbers(value, &machine.refused_allocations)) return true;
             return fails("--fail-alloc takes allocation numbers from 1, separated by commas");
         }},
    };
    // The index of the first game argument, or negative on failure. When it equals argc there are
    // no game arguments, and game_args_given stays false.
    const int first = pc::cli::parse_options(argc, argv, table, why);
    if (first < 0) return false;
    cl->game_args.assign(argv + first, argv + argc);
    cl->game_args_given = first < argc;
    return true;
}

// Statuses the simulator gives of its own, which a script's stop may not ask
// for: a job must be able to tell them from the program's. (The stop a
// record cut short ends with is the simulator's own.)
bool stops_apart(const pc::script& script, std::string* why) {
    // A cut script's last event is the simulator's own stop with a reserved status, so it is left
    // out: of five events, the first four are checked. This relies on a cut script holding at
    // least that stop.
    const std::size_t written = script.events.size() - (script.cut.empty() ? 0 : 1);
    for (std::size_t i = 0; i < written; ++i) {
        const pc::script_event& event = script.events[i];
        const int status = event.status;
        if (event.what != pc::script_event::kind::stop ||
            (status != 2 && status != pc::output_failure_status && status != pc::cut_record_status &&
             status != 124)) {
            continue;
        }
        char at[32];
        // Microseconds shown as seconds: 1500000 gives "1.5", and the message adds the s.
        std::snprintf(at, sizeof at, "%g", static_cast<double>(event.at_us) / 1e6);
        return *why = "the script's stop " + std::to_string(status) + " at " + at +
                      "s asks for a status of the simulator's own (2 a bad start, 3 an output not written, "
                      "4 a record cut short, 124 an idle run): stop with another",
               false;
    }
    return true;
}

// The files of the run: no output may be written over another or an input.
std::vector<pc::cli::named_file> run_files(const command_line& cl, const pc::script& script) {
    // The last field is true for a file the run writes and false for one it reads. An option left
    // out gives an empty path, and so does standard input, which is no named file.
    std::vector<pc::cli::named_file> files{
        {cl.script_path == "-" ? "" : cl.script_path, "--script", false},
        {cl.opts.trace_path, "--trace", true},
        {cl.record_path, "--record", true},
        {cl.opts.final_shot_path, "--final-shot", true},
    };
    // A script may take one picture again and again, so each of its own
    // files comes once.
    std::vector<std::string> taken;
    for (const pc::script_event& event : script.events) {
        // Events without a path name no file. The first event to use a path decides how it is
        // described.
        if (event.path.empty() || std::find(taken.begin(), taken.end(), event.path) != taken.end()) continue;
        taken.push_back(event.path);
        files.push_back(
            {event.path,
             event.what == pc::script_event::kind::shot ? "the script's shot" : "the script's dump", true});
    }
    // The practice file's DOS name is resolved against the run's current directory. cl.game_args
    // must already hold the script's arguments when the command line gave none, which is why main
    // settles them before it calls this.
    files.push_back(
        {pc::cli::dos_host_path(cl.opts.machine.working_dir, driftkey::practice_file_argument(cl.game_args))
             .string(),
         "the practice file", false});
    // An output opened over the history would empty it before the run began.
    if (!cl.history_dir.empty())
        files.push_back({progress::history_place{cl.history_dir}.history_file(), "the history", true});
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any file is opened: a closed standard output must not be taken
    // by the record and receive the game's text.
    pc::cli::open_standard_descriptors();
    command_line cl;
    std::string why;
    if (!read_command_line(argc, argv, &cl, &why)) return usage_error(why);
    // When several are given, --help wins over --version, and both win over the layout list. No
    // script is parsed and no game is run.
    if (cl.help || cl.version || cl.list_layouts) {
        std::fputs(cl.help      ? usage_text
                   : cl.version ? "DRIFT-KEY 2 driftkey-sim " DRIFTKEY_VERSION "\n"
                                : pc::layouts::list_text().c_str(),
                   stdout);
        return pc::cli::standard_output_written("driftkey-sim") ? 0 : pc::output_failure_status;
    }
    pc::sim::options& opts = cl.opts;
    pc::script script;
    // stops_apart looks at the parsed events, so it has to come second.
    if (!pc::parse_script(opts.script, &script, &why) || !stops_apart(script, &why)) return refuse(why);
    // A record says how its game started.
    if (!cl.time_given) opts.machine.start_time_s = script.start_time_s.value_or(opts.machine.start_time_s);
    // The order is command line, then script, then the machine's default. The given flag is needed
    // because the value alone cannot tell an option set to the default from one left out.
    if (!cl.ticks_given) opts.machine.start_ticks = script.start_ticks.value_or(opts.machine.start_ticks);
    if (!cl.adapter_given) opts.machine.detected = script.detected.value_or(opts.machine.detected);
    // The lists are not merged: a single game argument on the command line replaces the script's
    // whole list.
    if (!cl.game_args_given) cl.game_args = script.game_args.value_or(std::vector<std::string>{});
    if (!pc::cli::files_apart(run_files(cl, script), &why)) return refuse(why);

    // A cut record is only warned about; the run still goes ahead.
    if (!script.cut.empty()) std::fprintf(stderr, "driftkey-sim: %s\n", script.cut.c_str());
    std::unique_ptr<pc::line_output> record;
    if (!cl.record_path.empty()) {
        record = pc::line_output::create("the record", cl.record_path, &why);
        if (record == nullptr) return usage_error(why);
        // Written once the start values and arguments are settled, so the header tells what this
        // run really starts with, and before the run adds its input.
        pc::write_record_header(*record, opts.machine, cl.game_args, "driftkey-sim");
        // The machine only borrows the record; the unique_ptr here owns it.
        opts.machine.record = record.get();
    }
    std::unique_ptr<progress::history_keeper> keeper;
    if (!cl.history_dir.empty()) {
        keeper = std::make_unique<progress::history_keeper>(progress::history_place{cl.history_dir},
                                                            "simulator", DRIFTKEY_VERSION);
        // With --record the keeper mirrors that one record. Otherwise it opens one itself, which
        // needs its own header; if it gives none, the run goes on without a record.
        if (record != nullptr) {
            keeper->mirror_record(record.get(), cl.record_path);
        } else if ((opts.machine.record = keeper->open_record()) != nullptr) {
            pc::write_record_header(*opts.machine.record, opts.machine, cl.game_args, "driftkey-sim");
        }
        keeper->watch(&opts.machine);
    }

    // The pointers lead into the strings of cl.game_args, so that list must not change until the
    // run is over. The closing null is not counted: two game arguments make four entries and an
    // argc of 3.
    std::vector<char*> dos_args{const_cast<char*>("DRIFTKEY")};
    for (std::string& arg : cl.game_args) dos_args.push_back(arg.data());
    dos_args.push_back(nullptr);
    pc::sim::result result = pc::sim::run(opts, [&] {
        return driftkey::driftkey_main(static_cast<int>(dos_args.size() - 1), dos_args.data());
    });
    if (keeper != nullptr) {
        // Runs while the record is still open, since the keeper was handed a pointer to it. A
        // problem with the history is printed but leaves the exit status alone.
        const std::string problem = keeper->finish();
        if (!problem.empty()) std::fprintf(stderr, "driftkey-sim: %s\n", problem.c_str());
    }
    // The global machine outlives the run, so its pointer is cleared before the record is closed
    // and its owner destroyed.
    pc::the_machine().config.record = nullptr;
    // A failed close joins the run's output errors, so it has to come before they are printed and
    // counted below.
    if (record != nullptr && !record->close()) result.output_errors.push_back(record->shortfall());
    // A replay that went astray is reported on standard error only; the status does not change.
    const std::string went_astray = pc::replay_mismatch(script, result.status, pc::the_machine().now_us);
    if (!went_astray.empty()) std::fprintf(stderr, "driftkey-sim: %s\n", went_astray.c_str());
    for (const std::string& output_error : result.output_errors)
        std::fprintf(stderr, "driftkey-sim: %s\n", output_error.c_str());
    // One output error is enough to replace the program's own status.
    return result.output_errors.empty() ? result.status : pc::output_failure_status;
}
