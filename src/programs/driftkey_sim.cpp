// driftkey-sim: runs the game on the headless virtual PC from a key script,
// for tests, for lesson authors who want to see their file played, and for
// pictures of the screens.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/headless/simulation.h"
#include "platform/record.h"
#include "progress/keeper.h"

namespace {

const char usage_text[] =
    "usage: driftkey-sim [options] [--] [game arguments]\n"
    "  --script FILE         the key script (- for standard input)\n"
    "  --dir DIR             the DOS current directory\n"
    "  --adapter NAME        cga, ega, vga, herc, mcga or none (default vga)\n"
    "  --time SECONDS        the calendar time at start\n"
    "  --ticks N             the BIOS clock at start\n"
    "  --trace FILE          write the trace\n"
    "  --record FILE         write a record of the run's input\n"
    "  --history DIR         keep the games played in DIR (history.jsonl, records/, texts/)\n"
    "  --final-shot FILE.png the screen at the end\n"
    "  --idle SECONDS        virtual time after the script before the run is stopped (default 30)\n"
    "  --fail-register driver|font\n"
    "  --fail-alloc N[,N...] refuse the Nth allocation of the run (counted from 1; the trace numbers them)\n";

int usage_error(const std::string& why) {
    std::fprintf(stderr, "driftkey-sim: %s\n%s", why.c_str(), usage_text);
    return 2;
}

bool parse_integer(const char* text, long long* value) {
    char* end = nullptr;
    *value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0';
}

// Reads "3" or "1,4": allocation numbers from 1.
bool parse_allocation_numbers(const std::string& text, std::vector<int>* numbers) {
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        long long number = 0;
        if (!parse_integer(item.c_str(), &number) || number < 1 || number > INT32_MAX) return false;
        numbers->push_back(static_cast<int>(number));
    }
    return !numbers->empty() && text.back() != ',';
}

}  // namespace

int main(int argc, char** argv) {
    pc::sim::options opts;
    std::vector<char*> game_args{const_cast<char*>("DRIFTKEY")};
    // What the command line set itself wins over what the script says.
    bool time_given = false, ticks_given = false, adapter_given = false;
    std::string record_path;
    std::string history_dir;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--") {
            ++i;
            break;
        }
        if (option.rfind("--", 0) != 0) break;
        if (option == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        }
        if (i + 1 >= argc) return usage_error(option + " needs a value");
        const char* value = argv[++i];
        long long number = 0;
        std::string error;
        if (option == "--script") {
            if (!pc::read_script_file(value, &opts.script, &error)) return usage_error(error);
        } else if (option == "--dir") {
            opts.machine.working_dir = value;
        } else if (option == "--adapter") {
            if (!pc::parse_adapter(value, &opts.machine.detected))
                return usage_error(std::string("unknown adapter ") + value);
            adapter_given = true;
        } else if (option == "--time") {
            if (!parse_integer(value, &number) || number < 0 || number > INT32_MAX) {
                return usage_error("--time takes whole seconds since 1970");
            }
            opts.machine.start_time_s = static_cast<std::int32_t>(number);
            time_given = true;
        } else if (option == "--ticks") {
            if (!parse_integer(value, &number) || number < 0 || number >= pc::ticks_per_day) {
                return usage_error("--ticks takes a tick count within a day");
            }
            opts.machine.start_ticks = static_cast<std::int32_t>(number);
            ticks_given = true;
        } else if (option == "--trace") {
            opts.trace_path = value;
        } else if (option == "--record") {
            record_path = value;
        } else if (option == "--history") {
            if (value[0] == '\0') return usage_error("--history needs a folder");
            history_dir = value;
        } else if (option == "--final-shot") {
            opts.final_shot_path = value;
        } else if (option == "--idle") {
            std::uint64_t idle_us = 0;
            if (!pc::parse_duration(std::string(value) + "s", &idle_us))
                return usage_error("--idle takes seconds, at most a day");
            opts.idle_s = static_cast<double>(idle_us) / 1e6;
        } else if (option == "--fail-register") {
            if (std::strcmp(value, "driver") == 0)
                opts.machine.fail_driver_registration = true;
            else if (std::strcmp(value, "font") == 0)
                opts.machine.fail_font_registration = true;
            else
                return usage_error("--fail-register takes driver or font");
        } else if (option == "--fail-alloc") {
            if (!parse_allocation_numbers(value, &opts.machine.refused_allocations))
                return usage_error("--fail-alloc takes allocation numbers from 1, separated by commas");
        } else {
            return usage_error("unknown option " + option);
        }
    }
    pc::script script;
    std::string error;
    if (!pc::parse_script(opts.script, &script, &error)) {
        std::fprintf(stderr, "driftkey-sim: %s\n", error.c_str());
        return 2;
    }
    // A record says how its game started.
    if (!time_given) opts.machine.start_time_s = script.start_time_s.value_or(opts.machine.start_time_s);
    if (!ticks_given) opts.machine.start_ticks = script.start_ticks.value_or(opts.machine.start_ticks);
    if (!adapter_given) opts.machine.detected = script.detected.value_or(opts.machine.detected);
    std::vector<std::string> script_args = script.game_args.value_or(std::vector<std::string>{});
    if (i == argc) {
        for (std::string& arg : script_args) game_args.push_back(arg.data());
    }
    for (; i < argc; ++i) game_args.push_back(argv[i]);
    game_args.push_back(nullptr);

    if (!script.cut.empty()) std::fprintf(stderr, "driftkey-sim: %s\n", script.cut.c_str());
    std::unique_ptr<pc::line_output> record;
    const std::vector<std::string> recorded_args(game_args.begin() + 1, game_args.end() - 1);
    if (!record_path.empty()) {
        std::string why;
        record = pc::line_output::create("the record", record_path, &why);
        if (record == nullptr) return usage_error(why);
        pc::write_record_header(*record, opts.machine, recorded_args, "driftkey-sim");
        opts.machine.record = record.get();
    }
    std::unique_ptr<progress::history_keeper> keeper;
    if (!history_dir.empty()) {
        keeper = std::make_unique<progress::history_keeper>(progress::history_place{history_dir}, "simulator",
                                                            DRIFTKEY_VERSION);
        if (record != nullptr) {
            keeper->mirror_record(record.get(), record_path);
        } else if ((opts.machine.record = keeper->open_record()) != nullptr) {
            pc::write_record_header(*opts.machine.record, opts.machine, recorded_args, "driftkey-sim");
        }
        keeper->watch(&opts.machine);
    }

    pc::sim::result result = pc::sim::run(opts, [&] {
        return driftkey::driftkey_main(static_cast<int>(game_args.size() - 1), game_args.data());
    });
    if (keeper != nullptr) {
        const std::string problem = keeper->finish();
        if (!problem.empty()) std::fprintf(stderr, "driftkey-sim: %s\n", problem.c_str());
    }
    pc::the_machine().config.record = nullptr;
    if (record != nullptr && !record->close()) result.output_errors.push_back(record->shortfall());
    const std::string went_astray = pc::replay_mismatch(script, result.status, pc::the_machine().now_us);
    if (!went_astray.empty()) std::fprintf(stderr, "driftkey-sim: %s\n", went_astray.c_str());
    for (const std::string& output_error : result.output_errors)
        std::fprintf(stderr, "driftkey-sim: %s\n", output_error.c_str());
    return result.output_errors.empty() ? result.status : pc::output_failure_status;
}
