// What driftkey-stats makes of a history: the tables of a small fixture
// history (checked by hand once), its exports and filters, the sparklines,
// importing a history twice, the chart's heat map, and the program's statuses.
#include "progress/stats.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "keyboard/keyboard_layout.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "progress/chart.h"
#include "progress/import.h"
#include "scratch_files.h"

namespace fs = std::filesystem;
using progress::history_place;
using progress_test::read_file;
using progress_test::scratch_dir;

namespace {

// A std::string, so that the paths below can be joined with +, which two string literals do not
// allow.
const std::string fixtures = FIXTURES_DIR;

// The fixture's games as the full reader gives them. A warning fails the calling test at once,
// because the counts expected below assume that every line was taken.
std::vector<progress::history_entry> fixture_entries() {
    const progress::read_history_result read = progress::read_history(history_place{fixtures + "/history"});
    EXPECT_TRUE(read.warnings.empty());
    return read.entries;
}

// What one run of the program left behind; status stays -1 when it did not end by exiting, for
// instance when a signal stopped it.
struct run_result {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs driftkey-stats with args (shell words), its output to a pipe.
run_result run_stats(const std::string& args) {
    // Each run has its own folder for its output, so a test can run the program several times
    // without mixing the results.
    const std::string dir = scratch_dir();
    // The output goes to files, which the program sees as no terminal, and the input is empty, so
    // it cannot wait for typing. The arguments are split by the shell, so a path in them must hold
    // no spaces.
    const std::string command =
        std::string(DRIFTKEY_STATS) + " " + args + " >" + dir + "/out 2>" + dir + "/err </dev/null";
    run_result result;
    const int status = std::system(command.c_str());
    // system() returns a wait status, not the exit code itself, so the code has to be unpacked
    // before it is compared with 0, 1 or 2.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_file(dir + "/out");
    result.err = read_file(dir + "/err");
    // The folder goes only after both files have been read into the result.
    fs::remove_all(dir);
    return result;
}

TEST(StatsTables, FixtureHistoryGivesTheTablesCheckedByHand) {
    const auto entries = fixture_entries();
    const progress::progress_report report = progress::build_report(entries, {});
    // The empty options ask for neither colour nor block characters, which is why the same
    // expected file also serves for the program's own output below.
    EXPECT_EQ(progress::render_tables(report, {}), read_file(fixtures + "/progress.txt"));

    // The program on a pipe: the same tables, no colour, no block characters.
    const run_result run = run_stats("--history " + fixtures + "/history");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, read_file(fixtures + "/progress.txt"));
    EXPECT_EQ(run.err, "");
}

TEST(StatsTables, LongHistoryReadOnSeveralCoresGivesTheSameReport) {
    // Enough lines for the reader to share them among workers, a garbled one
    // among them: each worker's games, keys and warnings joined in order. A
    // kind the game never writes is read as the line reads it, as a drill.
    const std::string dir = scratch_dir();
    const std::string lines = read_file(fixtures + "/history/history.jsonl");
    // The fixture's first game with its newline, hence the + 1; the line below changes its kind
    // and nothing else.
    std::string other_kind = lines.substr(0, lines.find('\n') + 1);
    other_kind.replace(other_kind.find("\"drill\""), 7, "\"+drill\"");
    {
        // The block closes the stream, so the whole file is written before a reader opens it.
        std::ofstream out(dir + "/history.jsonl", std::ios::binary);
        for (int i = 0; i < 600; ++i) out << lines << (i == 300 ? "{\"format\":1}\n" : "");
        out << other_kind;
    }
    const history_place place{dir};
    // The full reader knows no filter, so it reads once and build_report filters its entries,
    // while the fast reader goes through the file again for each filter.
    const progress::read_history_result read = progress::read_history(place);
    for (const progress::game_filter& filter :
         {progress::game_filter{}, progress::game_filter{"SECOND.DAT", 4, ""}}) {
        const progress::history_report fast = progress::read_report(place, filter);
        const progress::progress_report slow = progress::build_report(read.entries, filter);
        // Tables and both exports are compared as text, which also catches a difference in the
        // order of games or keys, such as workers' results joined out of turn.
        EXPECT_EQ(progress::render_tables(fast.report, {}), progress::render_tables(slow, {}));
        EXPECT_EQ(progress::games_csv(fast.report), progress::games_csv(slow));
        EXPECT_EQ(progress::keys_csv(fast.report), progress::keys_csv(slow));
        // One warning under either filter: the garbled line is reported even when only some of the
        // games are wanted.
        ASSERT_EQ(fast.warnings.size(), 1u);
        const std::string where = dir + "/history.jsonl:1807: skipped, not a whole history line (";
        EXPECT_EQ(fast.warnings[0].substr(0, where.size()), where);
        EXPECT_EQ(read.warnings[0].substr(0, where.size()), where);
    }
    // 600 copies of 6 games and the one of the other kind; the garbled line adds none.
    EXPECT_EQ(progress::read_report(place, {}).report.games.size(), 3601u);
    fs::remove_all(dir);
}

TEST(StatsTables, CountsAsLargeAsALineHoldsAreSummedWhole) {
    // Two keys of the most presses a line may hold: their sum needs more
    // than the line's own width, in both readers.
    const std::string dir = scratch_dir();
    const std::string history = read_file(fixtures + "/history/history.jsonl");
    // This JSON type sorts the fields by name, so the line is written in another order than the
    // fixture's, and both readers have to cope with that.
    nlohmann::json line = nlohmann::json::parse(history.substr(0, history.find('\n')));
    // 2147483647 is the largest value of a 32-bit int.
    line["keys"]["a"]["presses"] = 2147483647;
    line["keys"]["t"]["presses"] = 2147483647;
    std::ofstream(dir + "/history.jsonl", std::ios::binary) << line.dump() << "\n";
    const history_place place{dir};
    const progress::progress_report slow = progress::build_report(progress::read_history(place).entries, {});
    const progress::progress_report fast = progress::read_report(place, {}).report;
    for (const progress::progress_report* report : {&slow, &fast}) {
        ASSERT_EQ(report->games.size(), 1u);
        // The line's other keys add the 7, so the sum is 4294967301. The LL makes the
        // multiplication 64 bits wide; in plain int it would overflow in the test itself.
        EXPECT_EQ(report->games[0].presses, 2LL * 2147483647 + 7);
    }
    fs::remove_all(dir);
}

TEST(StatsTables, ColourOnlyWhenAsked) {
    const progress::progress_report report = progress::build_report(fixture_entries(), {});
    // No escape character at all may appear, whatever the colour code would have been.
    EXPECT_EQ(progress::render_tables(report, {}).find('\033'), std::string::npos);
    // Both switches are set, so the text must hold the escape for bold and the lowest block of a
    // sparkline.
    const std::string coloured = progress::render_tables(report, {.unicode = true, .colour = true});
    EXPECT_NE(coloured.find("\033[1m"), std::string::npos);
    EXPECT_NE(coloured.find("\u2581"), std::string::npos);
    // No games give this one sentence instead of tables with no rows.
    EXPECT_EQ(progress::render_tables(progress::build_report({}, {}), {}), "No games.\n");
}

TEST(StatsSparkline, BlocksOnUtf8AndAsciiElsewhere) {
    struct sparkline_case {
        std::vector<double> values;
        std::size_t width;
        std::string unicode, ascii;
    };
    // The expected strings fit a scale of eight steps from the lowest value to the highest. In 10,
    // 20, 30, 20 the 20 lies at 3.5 of 7 and is drawn as step 4, U+2585. Equal values have no
    // range and take a middle step. Six values at width 3 become the means 0, 3 and 7, so steps 0,
    // 3 and 7. Five values at width 2 cannot be split evenly, but either split gives the first run
    // the higher mean.
    const std::vector<sparkline_case> cases = {
        {{0, 7}, 40, "\u2581\u2588", "_@"},
        {{10, 20, 30, 20}, 40, "\u2581\u2585\u2588\u2585", "_+@+"},
        {{5, 5, 5}, 40, "\u2584\u2584\u2584", "==="},
        // More values than the width: the means of runs of them.
        {{0, 0, 2, 4, 6, 8}, 3, "\u2581\u2584\u2588", "_=@"},
        {{10, 0, 0, 0, 5}, 2, "\u2588\u2581", "@_"},
        {{}, 40, "", ""},
    };
    for (const sparkline_case& c : cases) {
        EXPECT_EQ(progress::sparkline(c.values, true, c.width), c.unicode);
        EXPECT_EQ(progress::sparkline(c.values, false, c.width), c.ascii);
    }
}

TEST(StatsFilter, FileLevelAndSinceSelectTheGames) {
    const auto entries = fixture_entries();
    struct filter_case {
        progress::game_filter filter;
        std::size_t games;
    };
    // Fills the three conditions by position, to keep the table below short.
    auto filter = [](std::string file, int level, std::string since) {
        progress::game_filter f;
        f.file = std::move(file);
        f.level = level;
        f.since = std::move(since);
        return f;
    };
    // An empty string or a level of 0 sets no condition, so the first case gives all 6 games.
    // Conditions given together must all hold: GOLDEN.DAT alone has 4 games, and level 2 narrows
    // them to 3.
    const std::vector<filter_case> cases = {
        {filter("", 0, ""), 6},           {filter("golden.dat", 0, ""), 4},  // the DOS name in any case
        {filter("", 4, ""), 2},           {filter("GOLDEN.DAT", 2, ""), 3},
        {filter("", 0, "2026-12-20"), 3},  // that day included, by the game's own local date
        {filter("", 0, "2026-12-24"), 0}, {filter("NONE.DAT", 0, ""), 0},
    };
    for (const filter_case& c : cases)
        EXPECT_EQ(progress::build_report(entries, c.filter).games.size(), c.games)
            << c.filter.file << " " << c.filter.level << " " << c.filter.since;
    // 29 February exists in 2024, a leap year, and not in 2026, so the check has to know the
    // calendar and not just the shape of a date.
    for (const char* date : {"2026-12-20", "2024-02-29"}) EXPECT_TRUE(progress::is_iso_date(date)) << date;
    // Besides the days that do not exist, these are a month without its leading zero, a date
    // without dashes, one with a character after it, and the empty string.
    for (const char* date : {"2026-02-29", "2026-13-01", "2026-1-01", "20261201", "2026-12-01x", ""})
        EXPECT_FALSE(progress::is_iso_date(date)) << date;

    // The program: a filter, and a filter that is not one.
    const run_result level = run_stats("--history " + fixtures + "/history --csv --level 4");
    EXPECT_EQ(level.status, 0);
    EXPECT_EQ(std::count(level.out.begin(), level.out.end(), '\n'), 3);  // the header and two games
}

TEST(StatsExport, CsvAndJsonHoldEveryGameAndKey) {
    const auto entries = fixture_entries();
    const progress::progress_report report = progress::build_report(entries, {});
    const std::string csv = progress::games_csv(report);
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1),
              "when,kind,file,level,mode,wpm,accuracy,best_burst,lines,presses,wrong,ended,record\r\n");
    // The search begins and ends with the row separator, so it matches a whole row and not a piece
    // of one. The accuracy follows from the counts: 24 presses with 2 wrong are 22 / 24, or 91.7
    // percent.
    EXPECT_NE(csv.find("\r\n2026-12-10T19:00:00+01:00,drill,SECOND.DAT,4,VGA,40.0,91.7,55,2,24,2,report,"
                       "records/20261210T180000Z-102.rec\r\n"),
              std::string::npos);
    // Six games and the header; each row ends in one newline.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 7);

    // Parsing the export again proves that it is valid JSON and lets the values be compared
    // without regard to spacing.
    const nlohmann::json games = nlohmann::json::parse(progress::games_json(report));
    ASSERT_EQ(games.size(), 6u);
    EXPECT_EQ(games[5]["kind"], "guided");
    EXPECT_EQ(games[5]["wpm"], 20.0);
    EXPECT_EQ(games[0]["accuracy"], 80.0);

    const nlohmann::json keys = nlohmann::json::parse(progress::keys_json(report));
    ASSERT_EQ(keys.size(), 7u);
    // JSON holds the key as its raw character, while the CSV below writes Enter, because a bare
    // carriage return would look like part of a row's end.
    EXPECT_EQ(keys[0]["key"], "\r");
    const std::string keys_csv = progress::keys_csv(report);
    EXPECT_NE(keys_csv.find("\r\nEnter,3,0,0.0,3,116.7\r\n"), std::string::npos);
    // 10 wrong of 34 presses is 29.4 percent; the 34 after it counts the timed presses and 228.8
    // is their time in milliseconds.
    EXPECT_NE(keys_csv.find("\r\nt,34,10,29.4,34,228.8\r\n"), std::string::npos);

    // A character that CSV quotes.
    progress::history_entry comma = entries[0];
    // The entry's keys are replaced by the comma alone. Unquoted, it would split into two empty
    // columns and shift the others. The key has no timed presses, so its last two columns are 0
    // and 0.0.
    comma.keys = {{",", {.presses = 2, .wrong = 1, .instead = {{"\"", 1}}}}};
    EXPECT_NE(progress::keys_csv(progress::build_report({comma}, {})).find("\r\n\",\",2,1,50.0,0,0.0\r\n"),
              std::string::npos);
}

// A bundle as the page exports it: a record and a text beside two games, one
// of them twice.
std::string bundle_text(const std::string& record_bytes, const std::string& text_bytes) {
    const std::string history = read_file(fixtures + "/history/history.jsonl");
    const std::string first = history.substr(0, history.find('\n'));
    // The second line starts just after the first one's newline. With a first line of 10
    // characters the newline is at 10 and the second line begins at 11; if the next newline is at
    // 20, the length is 20 - 10 - 1 = 9.
    const std::string second =
        history.substr(first.size() + 1, history.find('\n', first.size() + 1) - first.size() - 1);
    nlohmann::json record = {{"format", 1},
                             {"bundle", "record"},
                             {"name", "records/20261201T190000Z-100.rec"},
                             {"data", progress::base64_encode(record_bytes)}};
    // A text is named by the SHA-256 of its bytes, so an import can tell from the name whether the
    // contents are right.
    nlohmann::json text = {{"format", 1},
                           {"bundle", "text"},
                           {"name", progress::sha256_hex(text_bytes)},
                           {"data", progress::base64_encode(text_bytes)}};
    // The text's line ends in a carriage return and a newline, the others in a newline alone, so
    // the import must take both endings. The first game comes again at the end, to be recognised
    // within a single import.
    return record.dump() + "\n" + text.dump() + "\r\n" + first + "\n" + second + "\n" + first + "\n";
}

TEST(StatsImport, ImportTwiceKeepsEachGameOnce) {
    const std::string dir = scratch_dir();
    const history_place place{dir + "/kept"};
    const std::string bundle = dir + "/export.jsonl";
    // JSON strings must be valid UTF-8, so bytes like these can travel in a bundle only as base64.
    const std::string text_bytes = "the quick brown fox\r\n\xB0\xB1\r\n";  // code page bytes, not UTF-8
    std::ofstream(bundle, std::ios::binary) << bundle_text("driftkey-record 1\n", text_bytes);

    progress::import_report first;
    std::string error;
    ASSERT_TRUE(progress::import_history(place, bundle, &first, &error)) << error;
    // The bundle has three game lines, the third repeating the first: two are added, and one is
    // known although the history was empty when the import began.
    EXPECT_EQ(first.added, 2u);
    EXPECT_EQ(first.known, 1u);
    EXPECT_EQ(first.records, 1u);
    EXPECT_EQ(first.texts, 1u);
    EXPECT_TRUE(first.problems.empty());
    EXPECT_EQ(read_file(place.dir + "/records/20261201T190000Z-100.rec"), "driftkey-record 1\n");
    EXPECT_EQ(read_file(place.texts_dir() + "/" + progress::sha256_hex(text_bytes)), text_bytes);

    // The same bundle again: all three game lines are now known, and the record and the text are
    // already in place, so neither is counted.
    progress::import_report second;
    ASSERT_TRUE(progress::import_history(place, bundle, &second, &error)) << error;
    EXPECT_EQ(second.added, 0u);
    EXPECT_EQ(second.known, 3u);
    EXPECT_EQ(second.records + second.texts, 0u);
    EXPECT_EQ(progress::read_history(place).entries.size(), 2u);

    // A text damaged since, to bytes of the same size, is mended.
    const std::string text_path = place.texts_dir() + "/" + progress::sha256_hex(text_bytes);
    // Keeping the size means that only a look at the contents can show the damage.
    std::ofstream(text_path, std::ios::binary | std::ios::trunc) << std::string(text_bytes.size(), 'x');
    progress::import_report third;
    ASSERT_TRUE(progress::import_history(place, bundle, &third, &error)) << error;
    EXPECT_EQ(third.texts, 1u);
    EXPECT_EQ(read_file(text_path), text_bytes);

    // A game already kept here, brought back by another machine's history.
    const run_result again =
        run_stats("--history " + place.dir + " --import " + fixtures + "/history/history.jsonl");
    EXPECT_EQ(again.status, 0) << again.err;
    // Joining both outputs checks in one go that each is empty.
    EXPECT_EQ(again.out + again.err, "");  // quiet on success
    // The fixture has six games, two of which came in with the bundle, so four are added.
    EXPECT_EQ(progress::read_history(place).entries.size(), 6u);
    fs::remove_all(dir);
}

TEST(StatsImport, TwoImportsAtOnceKeepEachGameOnce) {
    // An export of many games, so that each import reads for a while between
    // looking at the history and appending to it.
    const std::string dir = scratch_dir();
    const history_place place{dir + "/kept"};
    const std::string history = read_file(fixtures + "/history/history.jsonl");
    // One game serves as the pattern for them all. The copies differ only in their record, and
    // since all 400 must be kept, the record is part of what tells games apart.
    const nlohmann::json first = nlohmann::json::parse(history.substr(0, history.find('\n')));
    constexpr int games = 400;
    {
        std::ofstream out(dir + "/export.jsonl", std::ios::binary);
        for (int i = 0; i < games; ++i) {
            nlohmann::json line = first;
            line["record"] = "records/game-" + std::to_string(i) + ".rec";
            out << line.dump() << "\n";
        }
    }
    // The pipe is a starting gate: no byte is ever written to it, and each child waits in read
    // until the last write end is closed.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t importers[2];
    for (pid_t& importer : importers) {
        importer = ::fork();
        // This runs in the child too, where fork returned 0, so the check lets it pass.
        ASSERT_GE(importer, 0);
        if (importer == 0) {
            ::close(start[1]);
            // The child has just closed its own write end. While any process held one, read could
            // not report the end of the pipe and the children would wait for ever.
            char go = 0;
            (void)!::read(start[0], &go, 1);  // both start when the pipe closes
            progress::import_report report;
            std::string error;
            // _Exit ends the child here without exit handlers or flushing, so it neither goes on
            // with the test nor prints the parent's buffered output a second time. The exit code
            // carries the result back to the parent.
            std::_Exit(progress::import_history(place, dir + "/export.jsonl", &report, &error) ? 0 : 1);
        }
    }
    ::close(start[0]);
    ::close(start[1]);
    // Both children must be finished before the history is read, or the count below could miss
    // games still being written.
    for (pid_t importer : importers) {
        int status = 0;
        ASSERT_EQ(::waitpid(importer, &status, 0), importer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const progress::read_history_result read = progress::read_history(place);
    // 400 and not 800: had both imports looked at the empty history before either wrote, each game
    // would be there twice.
    EXPECT_EQ(read.entries.size(), static_cast<std::size_t>(games));
    // Appends that ran into each other would leave torn lines, and those would show up as warnings
    // here.
    EXPECT_TRUE(read.warnings.empty());
    fs::remove_all(dir);
}

TEST(StatsImport, BadLinesAreLeftOutAndNamed) {
    const std::string dir = scratch_dir();
    const history_place place{dir + "/kept"};
    const std::string bundle = dir + "/bad.jsonl";
    const std::string history = read_file(fixtures + "/history/history.jsonl");
    std::ofstream(bundle, std::ios::binary)
        << R"({"format":1,"bundle":"text","name":"00","data":"eA=="})"
        << "\n"
        << R"({"format":1,"bundle":"record","name":"records/../../x","data":"eA=="})"
        << "\n"
        << R"({"format":1,"bundle":"record","name":"records/r.rec","data":"not base64!"})"
        << "\n"
        << "{\"garbled\n"
        << history.substr(0, history.find('\n')) << "\n";
    fs::create_directories(place.records_dir());
    std::ofstream(place.records_dir() + "/20261201T190000Z-100.rec") << "kept here";
    std::ofstream(bundle, std::ios::app)
        << R"({"format":1,"bundle":"record","name":"records/20261201T190000Z-100.rec","data":"eA=="})"
        << "\n";
    // History lines whose record or texts would lie outside the folder.
    const std::string good = history.substr(0, history.find('\n'));
    // Each bad line is the good game with a single field changed, so that field alone can be the
    // cause of its being left out.
    auto with = [&](const char* field, const nlohmann::json& value) {
        nlohmann::json line = nlohmann::json::parse(good);
        line[field] = value;
        return line.dump();
    };
    std::ofstream(bundle, std::ios::app) << with("record", "../../../../etc/passwd") << "\n"
                                         << with("text", "../x") << "\n"
                                         << with("files", {{"GOLDEN.DAT", "/etc/passwd"}}) << "\n";

    const run_result run = run_stats("--history " + place.dir + " --import " + bundle);
    // Status 1 means that the import was done but lines were left out; a bundle that cannot be
    // opened gives 2 further down.
    EXPECT_EQ(run.status, 1);
    // Each cause is searched for right after the bundle's path, so the message must name the file,
    // the line and the reason together.
    for (const char* cause :
         {":1: left out: the text 00 is not what its name says",
          ":2: left out: not a record's name: records/../../x", ":3: left out, not a bundle line",
          ":4: left out, not a JSON line",
          ":6: left out: records/20261201T190000Z-100.rec is kept "
          "already with other contents",
          ":7: left out: not a record's name: ../../../../etc/passwd",
          ":8: left out: not a text's name: ../x", ":9: left out: not a text's name: /etc/passwd"})
        EXPECT_NE(run.err.find(bundle + cause), std::string::npos) << cause << "\n" << run.err;
    // The file already in the folder wins over the bundle's and stays as it was.
    EXPECT_EQ(read_file(place.records_dir() + "/20261201T190000Z-100.rec"), "kept here");
    EXPECT_FALSE(fs::exists(dir + "/x"));
    EXPECT_EQ(progress::read_history(place).entries.size(), 1u);  // the good line is still taken in

    const run_result missing = run_stats("--history " + place.dir + " --import " + dir + "/none.jsonl");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err,
              "driftkey-stats: " + dir + "/none.jsonl: cannot be read: No such file or directory\n");
    fs::remove_all(dir);
}

TEST(StatsImport, Base64RoundTrips) {
    // Lengths 0 to 3 cover each amount of padding: none, two signs, one sign and none again.
    for (const std::string bytes : {"", "x", "xy", "xyz", "\xff\x00\x80 bytes"}) {
        std::string back;
        ASSERT_TRUE(progress::base64_decode(progress::base64_encode(bytes), &back));
        EXPECT_EQ(back, bytes);
    }
    std::string out;
    // Encoded text comes in groups of four, so three characters are too few; the next case has the
    // right length but a character outside the alphabet.
    EXPECT_FALSE(progress::base64_decode("abc", &out));
    EXPECT_FALSE(progress::base64_decode("ab!=", &out));
}

// A decoded picture, three bytes to a pixel and row after row without gaps. Width and height stay
// 0 when the file could not be read.
struct rgb_picture {
    unsigned width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // Gives a pixel as 0xRRGGBB, the form in which the test compares it with the palette. In a
    // picture 640 wide, the pixel at x 2, y 1 begins at byte (640 + 2) * 3 = 1926. The point must
    // lie inside the picture, as nothing here checks it.
    std::uint32_t at(int x, int y) const {
        const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
        return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    }
};

// Uses libpng's simplified reading, whose steps have a fixed order: set the version, read the
// header, choose the format, then fetch the pixels.
rgb_picture read_png(const std::string& path) {
    rgb_picture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return picture;
    // Asks libpng to convert whatever the file holds to plain RGB. This has to come before the
    // size is computed, because PNG_IMAGE_SIZE depends on the format as well as on the width and
    // height from the header.
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) return picture;
    // Set only once the pixels are in, so a failed read leaves a size of 0, which the test's check
    // of the width catches.
    picture.width = image.width;
    picture.height = image.height;
    return picture;
}

TEST(StatsChart, HeatMapDrawsTheKeysWithErrorsHot) {
    const std::string dir = scratch_dir();
    const progress::progress_report report = progress::build_report(fixture_entries(), {});
    std::string error;
    ASSERT_TRUE(progress::write_chart(report, dir + "/chart.png", &error)) << error;
    const rgb_picture chart = read_png(dir + "/chart.png");
    // ASSERT and not EXPECT: the pixels read below would lie outside a smaller picture.
    ASSERT_EQ(chart.width, 640u);
    ASSERT_EQ(chart.height, 480u);
    // A face pixel of a key: inside its outline, left of its label. The board
    // drawn last is the chart's.
    auto face = [&](char ch) {
        // char may be signed, so it is converted before it is used as an index into the tables of
        // key positions.
        const auto c = static_cast<unsigned char>(ch);
        return chart.at(driftkey::key_x[c] + 1, driftkey::key_y[c] + 1);
    };
    auto outline = [&](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        // On the key's left edge, four pixels below its top corner, so it meets the outline and
        // not the face.
        return chart.at(driftkey::key_x[c], driftkey::key_y[c] + 4);
    };
    // The expected colours fit thirds of the worst rate, 37.5: above 25.0 is hot (29.4), from 12.5
    // to 25.0 is warm (20.0) and below that is mild (8.3). The scale follows the worst key, so
    // other games in the fixture could change every colour here.
    EXPECT_EQ(face('q'), pc::pc_palette[progress::heat_hot_colour]);      // 37.5 errors a hundred: the worst
    EXPECT_EQ(face('t'), pc::pc_palette[progress::heat_hot_colour]);      // 29.4: within the worst third
    EXPECT_EQ(face('e'), pc::pc_palette[progress::heat_warm_colour]);     // 20.0
    EXPECT_EQ(face('a'), pc::pc_palette[progress::heat_mild_colour]);     // 8.3
    EXPECT_EQ(face('u'), pc::pc_palette[pc::DARKGRAY]);                   // pressed, never wrong
    EXPECT_EQ(face('z'), pc::pc_palette[pc::DARKGRAY]);                   // never pressed
    // The outline shows speed and the face errors, independently: q is the worst in both, while u
    // has a plain face and a fast outline.
    EXPECT_EQ(outline('q'), pc::pc_palette[progress::heat_slow_colour]);  // 375 ms, the slowest
    EXPECT_EQ(outline('u'), pc::pc_palette[pc::LIGHTCYAN]);               // 175 ms, faster than most
    fs::remove_all(dir);

    // The folder in this path does not exist, so the chart cannot be written, and the message must
    // name the path.
    const run_result unwritable =
        run_stats("--history " + fixtures + "/history --chart /nonexistent/chart.png");
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_NE(unwritable.err.find("/nonexistent/chart.png"), std::string::npos) << unwritable.err;
}

TEST(StatsProgram, StatusesAndMessages) {
    const std::string dir = scratch_dir();
    std::ofstream(dir + "/history.jsonl", std::ios::binary)
        << read_file(fixtures + "/history/history.jsonl") << "{\"format\":1,\"when\":\n";
    struct status_case {
        std::string args;
        int status;
        // An empty string is found in any text, so such a case checks the status alone.
        std::string err;  // a part of the standard error
    };
    // The cases show two kinds of failure: 1 when the program ran but a line was skipped or there
    // were no games, 2 when it refused its options or the history file. Options are refused for a
    // bad value, for not going together, or for lacking the one they belong to.
    const std::vector<status_case> cases = {
        {"--history " + dir + " --json", 1, dir + "/history.jsonl:7: skipped"},
        {"--history " + dir + "/none", 1, dir + "/none/history.jsonl: no games kept yet"},
        {"--history " + dir + " --level 5", 2, "--level"},
        {"--history " + dir + " --since 2026-13-01", 2, "--since"},
        {"--history " + dir + " --csv --json", 2, "--csv"},
        {"--history " + dir + " --keys", 2, "--keys"},
        {"--history " + dir + " --verify --csv", 2, "--verify"},
        {"--history " + dir + " --jobs 2", 2, "--jobs"},
        {"--history " + dir + "/none --verify --jobs 2", 1, ""},  // no history to prove: told on the output
        {"--history " + dir + " --bogus", 2, "--bogus"},
        // A history file that is no ordinary file: a FIFO held the reader forever.
        {"--history " + dir + "/fifo", 2, dir + "/fifo/history.jsonl is not an ordinary file"},
        {"--history " + dir + "/fifo --import " + dir + "/history.jsonl", 2, "is not an ordinary file"},
        {"--history " + dir + "/fifo --verify", 2, "is not an ordinary file"},
        {"--history " + dir + "/folder", 2, dir + "/folder/history.jsonl is not an ordinary file"},
    };
    fs::create_directories(dir + "/fifo");
    // Opening a FIFO for reading waits until someone opens it for writing, which nobody does here,
    // so the program has to find out what the file is before it opens it in the usual way.
    ASSERT_EQ(::mkfifo((dir + "/fifo/history.jsonl").c_str(), 0600), 0);
    // Here the history file's own name is given to a folder, the other kind of file that must be
    // refused.
    fs::create_directories(dir + "/folder/history.jsonl");
    for (const status_case& c : cases) {
        const run_result run = run_stats(c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args << "\n" << run.err;
    }
    // Help that was asked for is a success: it goes to standard output with status 0.
    const run_result help = run_stats("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--chart"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
