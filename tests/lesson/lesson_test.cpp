// The lesson maker: the weak keys of a kept history, ranked; the practice
// file that drills them (its share of each key, its word rules, the game's
// loader's verdict on it); and driftkey-lesson's command line.
#include "progress/lesson.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "progress/history.h"
#include "progress/recent_games.h"
#include "text/practice_file_check.h"

namespace fs = std::filesystem;

namespace {

// Makes an empty folder of its own under /tmp for one test. mkdtemp writes the chosen name over
// the X's, so the pattern has to be a writable array; whoever asks for the folder removes it.
std::string scratch_dir() {
    char pattern[] = "/tmp/driftkey-lesson-test-XXXXXX";
    return ::mkdtemp(pattern);
}

// Reads the bytes as they stand, with no newline changes. A file that cannot be opened gives an
// empty string, so its absence shows up in the caller's expectations.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces whatever the file held. The temporary stream is closed at the end of the statement, so
// the text is on hand for a program started right after.
void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Keeps empty lines within the text, but a newline at the very end adds no empty line after it.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines to be typed, in file order. An empty line counts as one of them, so a stray blank in a
// lesson is compared and not passed over.
std::vector<std::string> practice_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : split_lines(text))
        if (line.empty() || line[0] != ';') lines.push_back(line);
    return lines;
}

// The heading lines, in file order: the tests take the first as the title and the last as the
// command that makes the lesson again.
std::vector<std::string> comment_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : split_lines(text))
        if (!line.empty() && line[0] == ';') lines.push_back(line);
    return lines;
}

// The part of all characters that are this key, capitals apart from small letters and line ends
// left out: "aba" gives 2/3 for a. Without any characters the result is 0/0, a NaN, which fails
// the EXPECT_GE it is used in.
double share_of(const std::vector<std::string>& lines, char key) {
    double total = 0, times = 0;
    for (const std::string& line : lines) {
        total += static_cast<double>(line.size());
        for (const char c : line) times += c == key;
    }
    return times / total;
}

// The words of a line as a reader takes them: runs of letters and digits
// (don't is one word), in small letters, whatever stands around them.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // Ends the word being gathered. Apostrophes at its end are closing quotes and not part of it,
    // and two separators in a row add no empty word.
    auto close = [&] {
        while (!word.empty() && word.back() == '\'') word.pop_back();
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (const char c : line) {
        // An apostrophe joins only a word already begun, so an opening quote is dropped: 'Don't'
        // 50% gives don't and 50.
        if (std::isalnum(static_cast<unsigned char>(c)) || (c == '\'' && !word.empty())) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            close();
        }
    }
    // The last word of a line has no separator after it to close it.
    close();
    return words;
}

// Everything a lesson of keys must be: loaded whole and clean by the game's
// loader, in the format's bounds, each key at twice its ordinary share or
// more, weak and common lines in turn, and no word again within ten words.
void expect_drills(const std::string& text, const std::string& keys) {
    const practice_file_report report = check_practice_file(text);
    for (const practice_file_warning& warning : report.warnings)
        ADD_FAILURE() << "line " << warning.line << ": " << warning.message;
    const std::vector<std::string> lines = practice_lines(text);
    // Compared whole, so a line the loader dropped, cut or altered fails here even if it gave no
    // warning.
    EXPECT_EQ(report.held, lines);
    EXPECT_LE(lines.size(), 40u);
    // Runs over the heading too, not just the practice lines: every line has to fit 78 columns of
    // printable ASCII.
    for (const std::string& line : split_lines(text)) {
        EXPECT_LE(line.size(), 78u) << line;
        for (const char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
    }
    // Space gets what words of one and two letters give, a little short of twice.
    for (const char key : keys) {
        EXPECT_GE(share_of(lines, key),
                  (key == ' ' ? 1.8 : 2.0) * progress::ordinary_share(progress::built_in_words(), key))
            << "key '" << key << "' in\n"
            << text;
    }

    const progress::word_table& table = progress::built_in_words();
    // The first 300 words of the table, or all of a shorter one; lines with an odd index may use
    // no others.
    std::set<std::string> commonest;
    for (std::size_t i = 0; i < 300 && i < table.size; ++i) commonest.insert(table.words[i].text);
    const bool space = keys == " ";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // "salt & pepper" is one piece with its key.
        std::string line = lines[i];
        // Left as three pieces, "salt & pepper" would count one piece with the key out of three
        // and pull its line below the share asked for further down.
        for (std::size_t at; (at = line.find(" & ")) != std::string::npos;) line.replace(at, 3, "&");
        std::istringstream pieces(line);
        int with_key = 0, all = 0;
        for (std::string piece; pieces >> piece; ++all) {
            // The piece is looked up just as it stands, with its case and any punctuation, so a
            // common line has to be made of bare table words.
            if (i % 2 == 1) {
                EXPECT_TRUE(commonest.count(piece) == 1) << piece << " in " << lines[i];
            }
            // Space is drilled by short words, which put more spaces in a line; this holds for
            // weak and common lines alike.
            if (space) {
                EXPECT_LE(piece.size(), 3u) << lines[i];
            }
            with_key += piece.find_first_of(keys) != std::string::npos;
        }
        // At least 80 percent of the pieces hold one of the keys, reckoned in whole numbers: 8 of
        // 10 passes (80 against 80), 7 of 9 fails (70 against 72). Space is left out because
        // pieces are split at blanks and so never contain one.
        if (i % 2 == 0 && !space) {
            EXPECT_GE(with_key * 10, all * 8) << "few weak keys in " << lines[i];
        }
    }

    // One run of words over all lines, so a word that ends one line and starts the next counts as
    // a repeat.
    std::vector<std::string> words;
    for (const std::string& line : lines)
        for (const std::string& word : words_of(line)) words.push_back(word);
    // Word 0 is compared with words 1 to 10 and may come again at 11. words_of has made the
    // letters small, so The and the are the same word.
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (std::size_t j = i + 1; j < words.size() && j <= i + 10; ++j)
            EXPECT_NE(words[i], words[j]) << "word " << i << " again at " << j << " in\n" << text;
    }
}

// The whole text of a lesson, heading included, straight from the maker and without the command
// line.
std::string lesson_of(const std::string& keys, std::uint64_t seed, int lines = 20) {
    progress::lesson_request request;
    request.keys = keys;
    request.seed = seed;
    request.lines = lines;
    return progress::make_lesson(request, progress::built_in_words());
}

// A set of keys to drill together; the title names the set when an expectation fails.
struct keys_case {
    const char* title;
    std::string keys;
};

const keys_case keys_cases[] = {
    {"rare letters", "qzj"},
    {"common letters", "et"},
    {"capitals, one with few words to start", "QXA"},
    {"digits", "507"},
    {"symbols after, around and between words", ";(\"-&"},
    {"symbols beside numbers, and a quote", "$%+'"},
    {"Space", " "},
    {"a mix", "kS8,/"},
};

TEST(Lesson, DrillsTheKeysGivenOfEachClass) {
    for (const keys_case& c : keys_cases) {
        SCOPED_TRACE(c.title);
        // Two seeds for each set, so that the rules do not hold by the luck of one draw.
        for (const std::uint64_t seed : {1u, 77u}) expect_drills(lesson_of(c.keys, seed), c.keys);
    }
}

TEST(Lesson, FortyLinesStayInTheFormat) { expect_drills(lesson_of("xy)", 3, 40), "xy)"); }

TEST(Lesson, TheSameSeedGivesTheSameFile) {
    EXPECT_EQ(lesson_of("qz;", 42), lesson_of("qz;", 42));
    // Only the practice lines are compared: a difference in the headings alone would let this pass
    // with the same drills.
    EXPECT_NE(practice_lines(lesson_of("qz;", 42)), practice_lines(lesson_of("qz;", 43)));
}

TEST(Lesson, KeysGivenAreChecked) {
    // An empty answer means the keys are accepted. Refused are no keys at all, a control
    // character, a byte beyond ASCII, a key given twice and a set of eleven.
    EXPECT_EQ(progress::lesson_keys_problem("qz; "), "");
    for (const std::string& bad : {std::string(), std::string("\t"), std::string("q\xE9"), std::string("aba"),
                                   std::string("abcdefghijk")})
        EXPECT_NE(progress::lesson_keys_problem(bad), "") << bad;
}

// A kept game with these keys: {key, presses, wrong, mean_ms (0: no time)}.
struct key_figures {
    std::string key;
    int presses, wrong;
    double mean_ms;
};

// Builds a kept game in which only the keys, the file and the time vary; the other fields are
// fixed, as the ranking tests do not turn on them.
progress::history_entry game(const std::vector<key_figures>& keys, const std::string& file = "LESSON.DAT",
                             const std::string& when = "2026-12-20T10:00:00+01:00") {
    progress::history_entry entry;
    entry.when = when;
    entry.version = "2.0";
    entry.where = "simulator";
    entry.kind = "drill";
    entry.file = file;
    entry.level = 2;
    entry.mode = "VGA";
    entry.ended = "report";
    for (const key_figures& k : keys) {
        progress::key_entry& key = entry.keys[k.key];
        key.presses = k.presses;
        key.wrong = k.wrong;
        // A mean of 0 stands for no timed press; otherwise every press counts as timed, so presses
        // are the weights when games are averaged.
        key.timed = k.mean_ms > 0 ? k.presses : 0;
        key.mean_ms = k.mean_ms;
        key.median_ms = k.mean_ms;
    }
    return entry;
}

// The ranking as a string, weakest key first, so that a test can compare the whole order at once.
std::string ranked_keys(const std::vector<progress::history_entry>& entries,
                        progress::games_choice choice = {}) {
    std::string keys;
    for (const progress::key_record& record : progress::rank_weak_keys(entries, choice).keys)
        keys += record.key;
    return keys;
}

TEST(WeakKeys, RankedByErrorsPerHundredThenByTime) {
    // Over both games: q 6 of 20 (30), z 3 of 10 (30, but faster), ; 2 of 20,
    // e none wrong but slow, a none and fast, k no time known.
    const std::vector<progress::history_entry> entries{
        game({{"q", 10, 2, 300}, {"z", 5, 2, 200}, {";", 10, 1, 250}, {"e", 50, 0, 400}, {"a", 40, 0, 150}}),
        game({{"q", 10, 4, 300}, {"z", 5, 1, 200}, {";", 10, 1, 250}, {"k", 8, 0, 0}, {"a", 10, 0, 150}}),
    };
    // The tie at 30 goes to the slower q, 300 ms against 200. Among the keys without errors e at
    // 400 ms comes before a at 150, and k, with no time, comes last.
    EXPECT_EQ(ranked_keys(entries), "qz;eak");
    const progress::key_ranking ranking = progress::rank_weak_keys(entries, {});
    // Sums over both games: 10 + 10 presses and 2 + 4 wrong, so 600 / 20 = 30 errors per hundred.
    EXPECT_EQ(ranking.keys[0].presses, 20);
    EXPECT_EQ(ranking.keys[0].wrong, 6);
    EXPECT_DOUBLE_EQ(ranking.keys[0].errors_per_100(), 30);
}

TEST(WeakKeys, WithoutErrorsTheSlowestComeFirst) {
    // Time a key is the mean over every timed press of the games.
    const std::vector<progress::history_entry> entries{
        game({{"a", 10, 0, 100}, {"b", 10, 0, 500}, {"c", 30, 0, 200}}),
        game({{"a", 30, 0, 900}, {"b", 10, 0, 500}, {"c", 10, 0, 200}}),
    };
    // The weights matter: a plain mean of the two games' means would put a at 500 ms, level with
    // b, instead of ahead of it.
    EXPECT_EQ(ranked_keys(entries), "abc");  // a: (1000 + 27000) / 40 = 700 ms
}

TEST(WeakKeys, OnlyKeysThatCanBeDrilledAndWerePressedEnough) {
    const std::vector<progress::history_entry> entries{game(
        {{"\r", 20, 10, 300}, {"x", 2, 2, 300}, {"m", 3, 1, 300}, {"\x7f", 9, 9, 300}, {" ", 9, 2, 100}})};
    // Return and 0x7F are not drilled however often they go wrong. Two presses of x are too few,
    // while three of m are enough: m has 1 of 3 wrong (33.3) and Space 2 of 9 (22.2).
    EXPECT_EQ(ranked_keys(entries), "m ");
}

TEST(WeakKeys, TheGamesChosen) {
    std::vector<progress::history_entry> entries{
        game({{"x", 10, 9, 300}}, "OLD.DAT", "2026-11-01T10:00:00+01:00"),
        game({{"y", 10, 5, 300}, {"x", 10, 0, 300}}, "OLD.DAT", "2026-12-01T10:00:00+01:00"),
        game({{"w", 10, 1, 300}}, "LESSON.DAT", "2026-12-02T10:00:00+01:00"),
    };
    EXPECT_EQ(ranked_keys(entries, {1, ""}), "w");
    // The oldest game falls outside the last two, so x counts 0 of 10 and not 9 of 20, and ends
    // behind w with 1 of 10.
    EXPECT_EQ(ranked_keys(entries, {2, ""}), "ywx");
    EXPECT_EQ(ranked_keys(entries, {20, "old"}), "yx");  // y 5 of 10, x 9 of 20; any case, .DAT understood
    const progress::key_ranking ranking = progress::rank_weak_keys(entries, {20, "old.dat"});
    // Twenty games are asked for and two match. The dates are those of the games chosen, so the
    // later LESSON.DAT game does not move last_when.
    EXPECT_EQ(ranking.games, 2u);
    EXPECT_EQ(ranking.first_when, entries[0].when);
    EXPECT_EQ(ranking.last_when, entries[1].when);
    EXPECT_EQ(progress::rank_weak_keys(entries, {20, "NONE"}).games, 0u);
}

// The last games, read back from the end of a history of several blocks,
// are those a whole read ends with; a garbled line among them is named by
// its number, one outside them is never read.
TEST(RecentGames, TheLastGamesOfALongHistory) {
    const std::string dir = scratch_dir();
    const progress::history_place place{dir};
    std::string lines;
    // The line number i doubles as the presses of a and as part of the time, so any entry read
    // back tells which line it came from.
    for (int i = 1; i <= 6000; ++i) {
        if (i == 100 || i == 5995) {
            lines += "{\"format\":1,\"when\":\n";  // garbled
            continue;
        }
        const std::string when = "2026-12-01T10:00:" + std::to_string(i) + "+01:00";
        // Every thousandth line is a RARE.DAT game, six in all, spread over the whole file.
        lines += progress::to_json_line(
                     game({{"a", i, 0, 100}}, i % 1000 == 0 ? "RARE.DAT" : "LESSON.DAT", when)) +
                 "\n";
    }
    write_file(place.history_file(), lines);
    // Makes sure the file is over 2 MiB; a small one might be read in one go and never test the
    // joins between blocks.
    ASSERT_GT(lines.size(), 2u << 20);

    const progress::recent_games_result recent = progress::read_recent_games(place, {20, ""});
    const progress::read_history_result whole = progress::read_history(place);
    ASSERT_EQ(recent.entries.size(), 20u);
    for (std::size_t i = 0; i < 20; ++i)
        EXPECT_EQ(recent.entries[i].when, whole.entries[whole.entries.size() - 20 + i].when);
    ASSERT_EQ(recent.warnings.size(), 1u);
    EXPECT_NE(recent.warnings[0].find("history.jsonl:5995: skipped"), std::string::npos)
        << recent.warnings[0];

    const progress::recent_games_result rare = progress::read_recent_games(place, {3, "rare"});
    ASSERT_EQ(rare.entries.size(), 3u);
    EXPECT_EQ(rare.entries[0].keys.at("a").presses, 4000);
    EXPECT_EQ(rare.entries[2].keys.at("a").presses, 6000);
    // Asking for more games than match gives those there are.
    EXPECT_EQ(progress::read_recent_games(place, {20, "RARE.DAT"}).entries.size(), 6u);

    EXPECT_TRUE(progress::read_recent_games({dir + "/none"}, {}).missing);
    fs::remove_all(dir);
}

// driftkey-lesson itself, run in a folder of its own.
class LessonProgram : public testing::Test {
protected:
    void SetUp() override { dir_ = scratch_dir(); }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program in the folder with args, the player's data folder in
    // it (data/); its status, and what it printed on either stream.
    int run(const std::string& args, std::string* printed = nullptr) {
        // The arguments go to the shell as they stand, so a test can pass its own quoting, and the
        // heading's command is read as a player's shell would read it. XDG_DATA_HOME keeps the
        // player's real data folder out of the test.
        const std::string out = dir_ + "/printed";
        const std::string command = "cd '" + dir_ + "' && XDG_DATA_HOME='" + dir_ +
                                    "/data' '" DRIFTKEY_LESSON "' " + args + " >'" + out + "' 2>&1";
        const int status = std::system(command.c_str());
        if (printed != nullptr) *printed = read_file(out);
        // Removed after each run, so the folder is left with what the test and the program put
        // there.
        fs::remove(out);
        // A program ended by a signal has no exit status; -1 cannot be mistaken for one.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Replaces the history with these games. An empty list still writes a file, which is a
    // different case from no history at all.
    void keep(const std::vector<progress::history_entry>& entries) {
        fs::create_directories(dir_ + "/history");
        std::string lines;
        for (const progress::history_entry& entry : entries) lines += progress::to_json_line(entry) + "\n";
        write_file(dir_ + "/history/history.jsonl", lines);
    }

    std::string dir_;
};

TEST_F(LessonProgram, DrillsTheWorstKeysOfTheHistory) {
    std::vector<progress::history_entry> entries;
    // Five equal games add up to q 15 of 40 (37.5), z 10 of 30 (33.3), the comma 10 of 50 (20) and
    // p 10 of 100 (10). With 5 of 300 (1.7), e is left out of the lesson although it has errors.
    for (int i = 0; i < 5; ++i) {
        entries.push_back(game({{"q", 8, 3, 400},
                                {"z", 6, 2, 350},
                                {"p", 20, 2, 300},
                                {",", 10, 2, 250},
                                {"e", 60, 1, 180},
                                {"a", 50, 0, 170},
                                {" ", 80, 0, 120}}));
    }
    keep(entries);
    std::string printed;
    ASSERT_EQ(run("--history history --seed 5", &printed), 0) << printed;
    EXPECT_EQ(printed, "");  // quiet on success
    const std::string text = read_file(dir_ + "/WEAK.DAT");
    expect_drills(text, "qz,p");
    const std::vector<std::string> comments = comment_lines(text);
    ASSERT_GE(comments.size(), 4u);
    EXPECT_EQ(comments[0], "; WEAK.DAT - practice of your weakest keys: q z , p");
    EXPECT_NE(comments[1].find("last 5 games (2026-12-20)"), std::string::npos) << comments[1];
    EXPECT_EQ(comments[3], ";   q: 37.5 (15 of 40 wrong), 400 ms a key");

    // The heading's command makes the same practice lines again.
    const std::string again = comments.back().substr(comments.back().find("driftkey-lesson ") + 16);
    // Another name is needed because WEAK.DAT is there and would not be written over without
    // --force. Only practice lines are compared, since the title line names its file.
    ASSERT_EQ(run(again + " -o AGAIN.DAT", &printed), 0) << again << ": " << printed;
    EXPECT_EQ(practice_lines(read_file(dir_ + "/AGAIN.DAT")), practice_lines(text));
}

// Any key a shell treats as its own stands quoted in the heading's command.
TEST_F(LessonProgram, TheHeadingsCommandQuotesEveryKey) {
    // Past the C++ escapes the shell gets "'\\\"\$ " in double quotes, which it reads as five
    // keys: apostrophe, backslash, double quote, dollar and Space.
    ASSERT_EQ(run("--keys \"'\\\\\\\"\\$ \" --seed 3 --lines 4"), 0);
    const std::string text = read_file(dir_ + "/WEAK.DAT");
    EXPECT_EQ(comment_lines(text)[0], "; WEAK.DAT - practice of the keys ' \\ \" $ Space");
    const std::string again = comment_lines(text).back();
    std::string printed;
    ASSERT_EQ(run(again.substr(again.find("driftkey-lesson ") + 16) + " -o AGAIN.DAT", &printed), 0)
        << printed;
    EXPECT_EQ(practice_lines(read_file(dir_ + "/AGAIN.DAT")), practice_lines(text));
}

TEST_F(LessonProgram, AHistoryWithoutGamesIsSaidSo) {
    std::string printed;
    EXPECT_EQ(run("--history history", &printed), 1);
    EXPECT_NE(printed.find("no games kept in history/history.jsonl"), std::string::npos) << printed;
    // The history file now exists but is empty; the answer is still status 1, with the advice to
    // name keys.
    keep({});
    EXPECT_EQ(run("--history history", &printed), 1);
    EXPECT_NE(printed.find("give the keys to drill with --keys"), std::string::npos) << printed;
    keep({game({{"q", 8, 3, 400}})});
    EXPECT_EQ(run("--history history --file OTHER", &printed), 1);
    EXPECT_NE(printed.find("was played with OTHER"), std::string::npos) << printed;
    // None of the three failed runs may leave a lesson behind.
    EXPECT_FALSE(fs::exists(dir_ + "/WEAK.DAT"));
}

// By default the lesson goes where the game started here with no file named
// plays: here while this folder holds a practice file, else the player's
// lesson folder once it exists.
TEST_F(LessonProgram, GoesWhereTheGameStartedHereWouldPlay) {
    // Lies under the data folder that run() names in XDG_DATA_HOME.
    const std::string lessons = dir_ + "/data/driftkey/lessons";
    fs::create_directories(lessons);
    ASSERT_EQ(run("--keys q"), 0);
    EXPECT_TRUE(fs::exists(lessons + "/WEAK.DAT"));
    EXPECT_FALSE(fs::exists(dir_ + "/WEAK.DAT"));
    // One practice file here is enough to turn the next lesson to this folder, though the lesson
    // folder still exists.
    write_file(dir_ + "/MINE.DAT", "mine\n");
    ASSERT_EQ(run("--keys z"), 0);
    EXPECT_TRUE(fs::exists(dir_ + "/WEAK.DAT"));
}

TEST_F(LessonProgram, WritesOverAFileOnlyWhenForced) {
    write_file(dir_ + "/WEAK.DAT", "mine\n");
    std::string printed;
    EXPECT_EQ(run("--keys q", &printed), 1);
    EXPECT_NE(printed.find("WEAK.DAT is there already: give --force"), std::string::npos) << printed;
    // The refusal has to come before the file is opened for writing, or the player's text would be
    // lost already.
    EXPECT_EQ(read_file(dir_ + "/WEAK.DAT"), "mine\n");
    EXPECT_EQ(run("--keys q --force"), 0);
    EXPECT_NE(read_file(dir_ + "/WEAK.DAT"), "mine\n");
}

TEST_F(LessonProgram, WrongCommandLinesAndUnwritableFiles) {
    struct failing {
        std::string args;
        std::string says;
    };
    // Each of these ends with status 2, unlike the 1 given for a history without games or a file
    // already there.
    const failing cases[] = {
        {"--keys q -o no/such/folder/W.DAT", "cannot write no/such/folder/W.DAT: No such file or directory"},
        {"--keys aa", "--keys: the key a is given twice"},
        {"--keys q --games 3", "excludes"},
        {"--lines 41 --keys q", "--lines"},
        {"--bogus", "bogus"},
        {"--history fifo", "fifo/history.jsonl is not an ordinary file"},
    };
    fs::create_directories(dir_ + "/fifo");
    // A plain open of a FIFO for reading waits for a writer, and none comes here, so the program
    // has to look at the kind of file first or this test would hang.
    ASSERT_EQ(::mkfifo((dir_ + "/fifo/history.jsonl").c_str(), 0600), 0);
    for (const failing& c : cases) {
        std::string printed;
        EXPECT_EQ(run(c.args, &printed), 2) << c.args;
        EXPECT_NE(printed.find(c.says), std::string::npos) << c.args << ": " << printed;
    }
    std::string help;
    EXPECT_EQ(run("--help", &help), 0);
    EXPECT_NE(help.find("--keys"), std::string::npos);
}

// The simulator plays the lesson at level 2, every line typed right.
TEST_F(LessonProgram, TheGamePlaysIt) {
    // The single quotes keep the shell from taking the ; and ( as its own.
    ASSERT_EQ(run("--keys 'Qz;(7' --seed 9 --lines 6"), 0);
    const std::vector<std::string> lines = practice_lines(read_file(dir_ + "/WEAK.DAT"));
    // The script does not look at the screen: the waits give the game time to reach each place
    // where it takes a key, and the typed text then comes at one key every 100 ms.
    std::string script =
        "key Enter\nwait 2s\nkey x\nwait 20s\nkey Esc\nwait 2s\nkey 2\nwait 1s\nevery 100ms\n";
    std::size_t keys = 0;
    for (const std::string& line : lines) {
        std::string escaped;
        // The script's type command takes a quoted string, so a quote or backslash in the lesson
        // needs a backslash before it.
        for (const char c : line)
            escaped += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        script += "type \"" + escaped + "\\r\"\nwait 2s\n";
        keys += line.size() + 1;  // and its Enter
    }
    script += "wait 5s\nkey n\n";
    write_file(dir_ + "/play.script", script);
    const std::string command = "cd '" + dir_ +
                                "' && '" DRIFTKEY_SIM
                                "' --script play.script --trace play.trace -- WEAK.DAT >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string trace = read_file(dir_ + "/play.trace");
    // The search starts with the quotation mark that opens the shown text, so a count of 240 is
    // not found inside 1240.
    EXPECT_NE(trace.find("\"" + std::to_string(keys) + " typed with 0 errors"), std::string::npos) << trace;
}

}  // namespace
