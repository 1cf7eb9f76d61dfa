// The history's two readers, the full one (read_history: every field of an
// entry) and the fast one (read_report: a game's figures straight from the
// line), fed the same lines: each line is taken by both or skipped by both,
// with the one warning naming its line.
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "progress/history.h"
#include "progress/stats.h"
#include "scratch_files.h"

namespace fs = std::filesystem;
using progress::history_place;
using progress_test::read_file;
using progress_test::scratch_dir;

namespace {

using ordered = nlohmann::ordered_json;

// The fixture's first drill game and its guided practice.
struct good_lines {
    // Each stays empty when the fixture holds no line of its kind, and the test asserts on both
    // before it edits either.
    std::string drill, guided;
};
// Takes the first line of each kind as raw text, an empty field meaning "not found yet". The text
// is not parsed here, because some cases below replace exact bytes in it. A fixture that cannot be
// opened gives no lines, so both fields come back empty.
good_lines fixture_lines() {
    std::ifstream in(std::string(FIXTURES_DIR) + "/history/history.jsonl");
    good_lines lines;
    for (std::string line; std::getline(in, line);) {
        // The search text has no space after the colon, so it relies on the fixture being written
        // compactly, the way dump() writes it.
        if (lines.drill.empty() && line.find("\"kind\":\"drill\"") != std::string::npos) lines.drill = line;
        if (lines.guided.empty() && line.find("\"kind\":\"guided\"") != std::string::npos)
            lines.guided = line;
    }
    return lines;
}

// An array in an array ... levels deep.
nlohmann::ordered_json nested(int levels) {
    // The empty array counts as the first level, so the loop starts at 1 and wraps levels - 1
    // times: nested(1) is [] and nested(3) is [[[]]].
    nlohmann::ordered_json value = nlohmann::ordered_json::array();
    // array() says outright that the value is to be wrapped; a bare brace list of one JSON value
    // can be taken as a copy of that value, which would add no level.
    for (int i = 1; i < levels; ++i) value = nlohmann::ordered_json::array({value});
    return value;
}

// Parses the line, lets edit change the tree and writes it out compactly again. The ordered JSON
// type keeps the fields in their written order, so the result differs from the line just where
// edit touched it. The line must be valid JSON, as parse throws otherwise. What a JSON tree cannot
// hold, such as a key given twice or a stray byte, is made with replaced in the test instead.
std::string edited(const std::string& line, const std::function<void(ordered&)>& edit) {
    ordered j = ordered::parse(line);
    edit(j);
    return j.dump();
}

// What each reader made of a history of the one line: taken, or skipped with
// one warning that names line 1.
struct verdict {
    // True when that reader gave exactly one game and no warning; one game together with a warning
    // does not count as taken.
    bool full = false, fast = false;
    // The reader's first warning, kept for the failure message; empty when the line was taken.
    std::string full_warning, fast_warning;
};
// Writes the line as the whole history of dir, runs both readers over it and checks that a refusal
// is clean: nothing read and a single warning. Whether the line should have been taken is left to
// the caller. The checks are EXPECTs, since a function that returns a value cannot use ASSERT.
verdict read_by_both(const std::string& dir, const std::string& line) {
    const history_place place{dir};
    // Truncating lets one folder serve case after case. The stream is a temporary, closed at the
    // end of this statement, so the line is on disk before the readers open the file.
    std::ofstream(place.history_file(), std::ios::binary | std::ios::trunc) << line << "\n";
    verdict v;
    const progress::read_history_result full = progress::read_history(place);
    const progress::history_report fast = progress::read_report(place, {});
    v.full = full.entries.size() == 1 && full.warnings.empty();
    v.fast = fast.report.games.size() == 1 && fast.warnings.empty();
    // The prefix stops at the opening bracket: file, line number and wording must agree between
    // the readers, while the reason that follows may differ.
    const std::string where = place.history_file() + ":1: skipped, not a whole history line (";
    if (!v.full) {
        EXPECT_TRUE(full.entries.empty() && full.warnings.size() == 1) << line;
        if (!full.warnings.empty()) v.full_warning = full.warnings[0];
        EXPECT_EQ(v.full_warning.substr(0, where.size()), where);
    }
    // A line is judged whole before the filter looks at it, and a line
    // refused leaves nothing of itself in the key tables.
    const progress::history_report filtered =
        progress::read_report(place, progress::game_filter{"NONE.DAT", 0, ""});
    // The filter names a file that the fixture's games do not have, so no game passes it. A
    // refused line must still give its one warning here and a taken line none; a reader that
    // filtered first would drop the warning.
    EXPECT_EQ(filtered.warnings.size(), fast.warnings.size()) << line;
    if (!v.fast) {
        // The key table is checked as well as the games, because a line can fail late. In the case
        // where the last key's count is a fraction, the keys before it have already been read when
        // the refusal comes.
        EXPECT_TRUE(fast.report.games.empty() && fast.report.keys.empty() && fast.warnings.size() == 1)
            << line;
        if (!fast.warnings.empty()) v.fast_warning = fast.warnings[0];
        EXPECT_EQ(v.fast_warning.substr(0, where.size()), where);
    }
    return v;
}

}  // namespace

TEST(HistoryReaders, TakeAndRefuseTheSameLines) {
    const good_lines good = fixture_lines();
    // Without these two checks an empty line would reach parse, which throws on it, and the
    // failure would not point to the fixture.
    ASSERT_FALSE(good.drill.empty());
    ASSERT_FALSE(good.guided.empty());
    const std::string& d = good.drill;
    auto drill = [&](const std::function<void(ordered&)>& edit) { return edited(d, edit); };
    auto guided = [&](const std::function<void(ordered&)>& edit) { return edited(good.guided, edit); };
    // The return type is spelled out so that the lambda gives a reference into j. With a deduced
    // type it would return a copy, and the edits below would change nothing.
    auto key_a = [](ordered& j) -> ordered& { return j["keys"]["a"]; };
    // Changes the first occurrence of from, in a copy of the line. A missing from fails the test,
    // so a changed fixture cannot quietly turn a case into the unedited line; the line is then
    // returned as it is, since replace would throw on npos.
    auto replaced = [](std::string line, const std::string& from, const std::string& to) {
        const std::size_t at = line.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? line : line.replace(at, from.size(), to);
    };
    // One line and the verdict expected of both readers; what is the name shown when either
    // disagrees.
    struct line_case {
        std::string what;
        std::string line;
        bool taken;
    };
    // In the 1e-400 case the place is found in the unedited line and used in the edited one. That
    // holds because the text before end_s is the same in both; the 8 skips the quoted name (7
    // characters) and its colon, to reach the single 0.
    std::vector<line_case> cases = {
        {"a drill game as the game writes it", d, true},
        {"guided practice, without the drill's figures", good.guided, true},
        {"a field the reader does not know", drill([](ordered& j) {
             j["later"] = {1, 2};
         }),
         true},
        {"a guided line without a measure", guided([](ordered& j) { j["lines"][0].erase("measured"); }),
         true},
        {"a key never timed",
         drill([&](ordered& j) { key_a(j)["median_ms"] = key_a(j)["mean_ms"] = nullptr; }), true},
        {"no files", drill([](ordered& j) { j.erase("files"); }), true},
        {"the folder's listings", drill([](ordered& j) {
             // The braces decide the JSON: a list made up of pairs that each begin with a string
             // becomes an object, and the outer pair of braces makes the array that holds it.
             j["listed"] = {{{"template", "*.DAT"}, {"names", {"GOLDEN.DAT", "a.dat"}}}};
         }),
         true},
        {"no timed", drill([&](ordered& j) { key_a(j).erase("timed"); }), true},
        {"a whole number of seconds", drill([](ordered& j) { j["start_s"] = 9; }), true},
        {"a line ended by a carriage return", d + "\r", true},
        {"a number too small to hold, read as 0",
         drill([](ordered& j) { j["end_s"] = 0; }).replace(d.find("\"end_s\"") + 8, 1, "1e-400"), true},

        // Wrong types and out-of-range numbers.
        {"format as a string", drill([](ordered& j) { j["format"] = "1"; }), false},
        {"format 1.0", replaced(d, "\"format\":1,", "\"format\":1.0,"), false},
        {"version a number", drill([](ordered& j) { j["version"] = 2; }), false},
        {"where null", drill([](ordered& j) { j["where"] = nullptr; }), false},
        {"text a number", drill([](ordered& j) { j["text"] = 5; }), false},
        {"start_s a string", drill([](ordered& j) { j["start_s"] = "9.3"; }), false},
        {"end_s true", drill([](ordered& j) { j["end_s"] = true; }), false},
        {"start_s null", drill([](ordered& j) { j["start_s"] = nullptr; }), false},
        {"level a fraction", drill([](ordered& j) { j["level"] = 2.5; }), false},
        {"typed a string", drill([](ordered& j) { j["typed"] = "41"; }), false},
        {"best_burst true", drill([](ordered& j) { j["best_burst"] = true; }), false},
        {"lines an object", drill([](ordered& j) { j["lines"] = ordered::object(); }), false},
        {"lines null", drill([](ordered& j) { j["lines"] = nullptr; }), false},
        {"lines a string", drill([](ordered& j) { j["lines"] = "x"; }), false},
        {"a line a number", drill([](ordered& j) { j["lines"][0] = 3; }), false},
        {"a line's result a number", drill([](ordered& j) { j["lines"][0]["result"] = 1; }), false},
        {"a line's pct too large", drill([](ordered& j) { j["lines"][0]["pct"] = 1e300; }), false},
        {"a line's errors beyond an int", drill([](ordered& j) { j["lines"][1]["errors"] = -4294967296LL; }),
         false},
        {"a line's measure null", drill([](ordered& j) { j["lines"][0]["measured"] = nullptr; }), false},
        {"a line's measure an array", guided([](ordered& j) {
             // A missing measure is taken, as a case above shows, but a measure that is there must
             // be an object: neither null nor an array passes for a missing one.
             j["lines"][0]["measured"] = {1, 2};
         }),
         false},
        {"a measure's gross_wpm a string",
         guided([](ordered& j) { j["lines"][1]["measured"]["gross_wpm"] = "x"; }), false},
        {"keys an array", drill([](ordered& j) {
             j["keys"] = {1, 2};
         }),
         false},
        {"keys null", drill([](ordered& j) { j["keys"] = nullptr; }), false},
        {"a key an array", drill([&](ordered& j) { key_a(j) = {1}; }), false},
        {"a key's wrong a fraction", drill([&](ordered& j) { key_a(j)["wrong"] = 2.5; }), false},
        {"a key's timed a fraction", drill([&](ordered& j) { key_a(j)["timed"] = 1.5; }), false},
        {"a key's median a string", drill([&](ordered& j) { key_a(j)["median_ms"] = "300"; }), false},
        {"a key's instead an array", drill([&](ordered& j) { key_a(j)["instead"] = {2}; }), false},
        {"a key's instead null", drill([&](ordered& j) { key_a(j)["instead"] = nullptr; }), false},
        {"a key's instead count a string", drill([&](ordered& j) { key_a(j)["instead"]["s"] = "2"; }), false},
        {"the last key's count a fraction", drill([](ordered& j) { j["keys"][" "]["presses"] = 0.5; }),
         false},
        {"wrong_keys an array", drill([](ordered& j) {
             j["wrong_keys"] = {2, 3};
         }),
         false},
        {"wrong_keys null", drill([](ordered& j) { j["wrong_keys"] = nullptr; }), false},
        {"a wrong key's count too large", drill([](ordered& j) { j["wrong_keys"]["a"] = 1e300; }), false},
        {"files an array", drill([](ordered& j) { j["files"] = {"GOLDEN.DAT"}; }), false},
        {"a file's hash a number", drill([](ordered& j) { j["files"]["GOLDEN.DAT"] = 1; }), false},
        {"listed an object", drill([](ordered& j) {
             // One pair of braces fewer than in the cases around it, which makes listed itself the
             // object instead of an array holding one.
             j["listed"] = {{"template", "*.DAT"}};
         }),
         false},
        {"a listing an array", drill([](ordered& j) { j["listed"] = {{"*.DAT"}}; }), false},
        {"a listing without names", drill([](ordered& j) {
             j["listed"] = {{{"template", "*.DAT"}}};
         }),
         false},
        {"a listing's template a number", drill([](ordered& j) {
             j["listed"] = {{{"template", 1}, {"names", ordered::array()}}};
         }),
         false},
        {"a listing's names a string", drill([](ordered& j) {
             j["listed"] = {{{"template", "*.DAT"}, {"names", "A.DAT"}}};
         }),
         false},
        {"a listed name a number", drill([](ordered& j) {
             j["listed"] = {{{"template", "*.DAT"}, {"names", {1}}}};
         }),
         false},
        {"guided, a level a string", guided([](ordered& j) { j["level"] = "2"; }), false},
        {"guided, a pct a string", guided([](ordered& j) { j["lines"][0]["pct"] = "x"; }), false},
        {"an integer too long for any int",
         replaced(d, "\"start_s\":9.3", "\"start_s\":100000000000000000000000"), false},

        // Nesting: the line itself is one level, an unknown field's arrays
        // the rest; 1,024 levels in all are read, one more is not.
        {"an unknown field 1,024 levels deep in all", drill([](ordered& j) { j["later"] = nested(1023); }),
         true},
        {"an unknown field 1,025 levels deep in all", drill([](ordered& j) { j["later"] = nested(1024); }),
         false},

        // Trailing garbage, and JSON that is no object.
        {"a word after the object", d + " x", false},
        {"a brace too many", d + "}", false},
        {"two objects on a line", d + d, false},
        {"an array", "[" + d + "]", false},
        {"a NUL after the object", d + std::string(1, '\0'), false},
        {"a NUL and a word after the object", d + std::string(1, '\0') + " x", false},
        {"a byte order mark before the object", "\xEF\xBB\xBF" + d, false},
        {"a control character in a string", replaced(d, "\"VGA\"", "\"V\tGA\""), false},
        {"a lone surrogate", replaced(d, "\"VGA\"", "\"\\ud800\""), false},
        {"a byte that is not UTF-8", replaced(d, "\"VGA\"", "\"V\xff\""), false},

        // A key twice: one reader would read its first, the other its last.
        {"when twice", replaced(d, "\"version\"", "\"when\":\"2030-01-01T00:00:00+00:00\",\"version\""),
         false},
        {"lines twice", replaced(d, "\"best_burst\"", "\"lines\":[],\"best_burst\""), false},
        {"a key twice in keys", replaced(d, "\"t\":{\"presses\"", "\"a\":{\"presses\""), false},
        {"a field twice in a key", replaced(d, "\"wrong\":2,", "\"wrong\":2,\"wrong\":0,"), false},
        {"a count twice in instead", replaced(d, "\"instead\":{\"s\":2}", "\"instead\":{\"s\":2,\"s\":9}"),
         false},
        {"a field twice in a line", replaced(d, "\"pct\":83,", "\"pct\":83,\"pct\":84,"), false},
        {"a field twice in an unknown field", drill([](ordered& j) {
             // This must stay the last entry of the table: the next statement builds its case from
             // cases.back().
             j["later"] = {{"x", 1}};
         }),
         true},
    };
    // The same line with x given a second time. Its twin above is taken, so the refusal can come
    // only from the repeated key, and it shows that even fields the reader does not know are
    // searched for repeats.
    cases.push_back({"a field twice in an unknown field",
                     replaced(cases.back().line, "{\"x\":1}", "{\"x\":1,\"x\":2}"), false});
    // Each required field is removed in turn. The optional ones, files and listed, are not in the
    // list. If the fixture lacked a name given here, erase would do nothing, the line would be
    // taken and the case would fail.
    for (const char* required :
         {"format", "when", "version", "where", "kind", "file", "text", "level", "mode", "record", "start_s",
          "end_s", "ended", "lines", "best_burst", "typed", "wrong_keys", "keys"})
        cases.push_back(
            {std::string("no ") + required, drill([&](ordered& j) { j.erase(required); }), false});
    // A line's measured is left out of this list because it is optional.
    for (const char* required : {"result", "pct", "burst", "average", "best", "correct", "errors"})
        cases.push_back({std::string("a line without ") + required,
                         drill([&](ordered& j) { j["lines"][1].erase(required); }), false});
    // These come from the guided line, whose first line has a measure to take fields from.
    for (const char* required : {"first_key_s", "enter_s", "gross_wpm", "net_wpm"})
        cases.push_back({std::string("a measure without ") + required,
                         guided([&](ordered& j) { j["lines"][0]["measured"].erase(required); }), false});
    // The field timed is not here: a key without it is taken, as a case above expects.
    for (const char* required : {"presses", "wrong", "instead", "median_ms", "mean_ms"})
        cases.push_back({std::string("a key without ") + required,
                         drill([&](ordered& j) { key_a(j).erase(required); }), false});

    const std::string dir = scratch_dir();
    // Each reader is held to the expected verdict on its own, so a failure tells which one
    // strayed, and EXPECT lets the remaining cases run.
    for (const line_case& c : cases) {
        const verdict v = read_by_both(dir, c.line);
        EXPECT_EQ(v.full, c.taken) << c.what << ": the full reader\n" << c.line << "\n" << v.full_warning;
        EXPECT_EQ(v.fast, c.taken) << c.what << ": the fast reader\n" << c.line << "\n" << v.fast_warning;
    }
    fs::remove_all(dir);
}
