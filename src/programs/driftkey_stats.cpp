// driftkey-stats: what the kept history of games says of the player's
// progress (tables, CSV, JSON, a chart), taking in a history kept elsewhere,
// and whether the records prove it (--verify replays them all headlessly).
#include <CLI/CLI.hpp>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <string>
#include <unistd.h>

#include "app/startup.h"
#include "progress/chart.h"
#include "progress/import.h"
#include "progress/stats.h"
#include "progress/verify.h"

namespace {

// Reports on the kept history of games, draws it, checks it against its records or adds to it.
// main fills a command_line through CLI11, settles the history's folder and checks its file, then
// hands over to one of run_verify, run_import and run_report. Each of these returns the exit
// status: 0 when all went well, 1 when there was something to warn of, 2 when the work failed.
// Warnings go to standard error, and the results asked for to standard output or the chart's file.
constexpr int status_ok = 0;
constexpr int status_warned = 1;
constexpr int status_failed = 2;

struct command_line {
    // Empty until main puts in the default folder.
    std::string dir;
    bool verify = false;
    // 0 means --jobs was left out, as its range check lets through only 1 to 1024.
    unsigned jobs = 0;
    bool csv = false;
    bool json = false;
    bool keys = false;
    // Used by run_report alone; --verify and --import exclude the options that set it.
    progress::game_filter filter;
    std::string chart;
    std::string import;
};

int fail(const std::string& why) {
    std::fprintf(stderr, "driftkey-stats: %s\n", why.c_str());
    return status_failed;
}

// Colour and block characters only on a terminal that has them.
progress::table_style terminal_style() {
    progress::table_style style;
    // Output to a pipe or a file keeps the default style, whatever the locale and TERM say.
    if (::isatty(STDOUT_FILENO) == 0) return style;
    // A program starts in the "C" locale, so without this call nl_langinfo would not tell the
    // user's character set. Only LC_CTYPE is taken over, so the decimal point in printed numbers
    // stays a point.
    std::setlocale(LC_CTYPE, "");
    style.unicode = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    const char* term = std::getenv("TERM");
    // NO_COLOR counts by being set, even to an empty value. It does not affect the block
    // characters.
    style.colour = term != nullptr && std::strcmp(term, "dumb") != 0 && std::getenv("NO_COLOR") == nullptr;
    return style;
}

bool write_out(const std::string& text) {
    // fwrite may only fill the buffer, so a full disk can show first at the flush. On failure
    // errno is left for the caller's message.
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
}

int run_verify(const progress::history_place& place, unsigned jobs) {
    // The game's entry point is handed over so that the replays can run it.
    const progress::verify_report report = progress::verify_history(place, driftkey::driftkey_main, jobs);
    for (const std::string& warning : report.warnings)
        std::fprintf(stderr, "driftkey-stats: %s\n", warning.c_str());
    for (const progress::verify_finding& finding : report.findings) {
        // A finding with line number 0 belongs to no single history line. The others are printed
        // as file:line: message, the form editors and grep use.
        if (finding.line_number == 0)
            std::printf("%s\n", finding.message.c_str());
        else
            std::printf("%s:%zu: %s\n", place.history_file().c_str(), finding.line_number,
                        finding.message.c_str());
    }
    std::printf("%zu of %zu history lines reproduced by the replays of %zu records\n", report.reproduced,
                report.entries, report.records);
    // Records that do not bear out the history give status 1, not 2: the check itself was carried
    // out.
    return report.ok() ? status_ok : status_warned;
}

int run_import(const progress::history_place& place, const std::string& path) {
    progress::import_report report;
    std::string error;
    const bool done = progress::import_history(place, path, &report, &error);
    // Printed before the test of done, so that the problems met on the way are shown even when the
    // import as a whole fails.
    for (const std::string& problem : report.problems)
        std::fprintf(stderr, "driftkey-stats: %s\n", problem.c_str());
    if (!done) return fail(error);
    return report.problems.empty() ? status_ok : status_warned;
}

int run_report(const progress::history_place& place, const command_line& options) {
    const progress::history_report history = progress::read_report(place, options.filter);
    // Ends here with empty standard output and without drawing a chart.
    if (history.missing) {
        std::fprintf(stderr, "driftkey-stats: %s: no games kept yet\n", place.history_file().c_str());
        return status_warned;
    }
    // On standard error, so that CSV or JSON on standard output stays readable by another program.
    for (const std::string& warning : history.warnings)
        std::fprintf(stderr, "driftkey-stats: %s\n", warning.c_str());
    // Settled before any output, so that both the chart and the text path return it. A failed
    // write overrides it with 2.
    const int status = history.warnings.empty() ? status_ok : status_warned;
    const progress::progress_report& report = history.report;

    // The chart takes the place of the text: no tables are printed with it.
    if (!options.chart.empty()) {
        std::string error;
        if (!progress::write_chart(report, options.chart, &error)) return fail(error);
        return status;
    }
    std::string text;
    if (options.csv)
        text = options.keys ? progress::keys_csv(report) : progress::games_csv(report);
    else if (options.json)
        text = options.keys ? progress::keys_json(report) : progress::games_json(report);
    else
        text = progress::render_tables(report, terminal_style());
    if (!write_out(text))
        return fail(std::string("cannot write the standard output: ") + std::strerror(errno));
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    command_line options;
    CLI::App app{
        "What the kept history of DRIFT-KEY 2 games says of the player's progress.\n"
        "Without an option: the last games, the best ever, the trend of each practice file,\n"
        "the weakest keys and the keys typed for others.",
        "driftkey-stats"};
    app.add_option("--history", options.dir, "the history's folder (default ~/.local/share/driftkey)")
        ->type_name("DIR");
    // The option pointers are kept for the rules between options further down.
    auto* csv = app.add_flag("--csv", options.csv, "every game as CSV");
    auto* json = app.add_flag("--json", options.json, "every game as JSON");
    auto* keys = app.add_flag("--keys", options.keys, "with --csv or --json: the per-key table instead");
    auto* file = app.add_option("--file", options.filter.file, "only the games of this practice file")
                     ->type_name("NAME");
    auto* level = app.add_option("--level", options.filter.level, "only the games of this level (2 to 4)")
                      ->check(CLI::Range(2, 4))
                      ->type_name("N");
    auto* since = app.add_option("--since", options.filter.since, "only the games of this day and after")
                      ->type_name("YYYY-MM-DD");
    auto* chart = app.add_option("--chart", options.chart, "draw the speed, accuracy and key heat map as PNG")
                      ->type_name("FILE.png");
    auto* import = app.add_option("--import", options.import, "take in the games of a history kept elsewhere")
                       ->type_name("FILE");
    auto* verify = app.add_flag("--verify", options.verify,
                                "replay every kept record and name each history line it does not reproduce");
    auto* jobs =
        app.add_option("--jobs", options.jobs, "with --verify: replays at once (default one for each core)")
            ->check(CLI::Range(1, 1024))
            ->type_name("N");
    // In CLI11 an exclusion works in both directions, so each pair is named once.
    csv->excludes(json);
    keys->excludes(chart);
    // --verify and --import work on the whole history, so the options that choose or shape a
    // report are refused with them. --history goes with either, and --jobs is left out here
    // because it belongs to --verify.
    for (auto* other : {csv, json, keys, file, level, since, chart}) {
        verify->excludes(other);
        import->excludes(other);
    }
    import->excludes(verify);
    import->excludes(jobs);
    chart->excludes(csv)->excludes(json);
    jobs->needs(verify);
    try {
        app.parse(argc, argv);
        // needs() would ask for both --csv and --json, where one is enough, so this is tested by
        // hand. It is thrown inside the try to be reported like CLI11's own errors.
        if (options.keys && !options.csv && !options.json)
            throw CLI::ValidationError("--keys", "needs --csv or --json");
        if (!options.filter.since.empty() && !progress::is_iso_date(options.filter.since))
            throw CLI::ValidationError("--since", "takes a date, YYYY-MM-DD: " + options.filter.since);
    } catch (const CLI::ParseError& e) {
        // CLI11 delivers --help as an exception with exit code 0, and app.exit prints the help
        // text. Real errors are printed below instead, and end with 2 in place of CLI11's own
        // codes.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "driftkey-stats: %s\nRun with --help for the options.\n", e.what());
        return status_failed;
    }

    if (options.dir.empty()) options.dir = progress::default_history_dir();
    // Still empty means that no default could be worked out either.
    if (options.dir.empty()) return fail("no history folder: HOME is not set; give --history DIR");
    const progress::history_place place{options.dir};
    // Checked once here, ahead of all three modes; an empty text means no problem.
    if (const std::string problem = progress::history_file_problem(place); !problem.empty())
        return fail(problem);
    // The two modes exclude each other, so the order of these tests does not matter. The report is
    // what remains when neither was asked for.
    if (options.verify) return run_verify(place, options.jobs);
    if (!options.import.empty()) return run_import(place, options.import);
    return run_report(place, options);
}
