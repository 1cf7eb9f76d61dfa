// The practice file chooser's dialogue as the player sees it on standard
// output, run on the headless machine from a key script, and the list of
// names its directory search keeps.
#include "text/practice_file_chooser.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game_test_support.h"
#include "platform/graphics.h"
#include "state/program_state.h"

namespace driftkey {

namespace {

using game_test::machine_options;
using game_test::run_inside;
using game_test::scratch_dir;

const std::string no_match_start =
    "No files matching the template *.DAT found.\n"
    "Enter new directory path, or press [ENTER] to cancel ? \n";
const std::string name_prompt = "\nName of Data file to practice typing ? ";

// What the chooser left: its output and the caller's variables after it.
struct chooser_run {
    pc::sim::result run;
    std::string name;
    std::int16_t line_count = -1;
    std::string first_line;
    std::int16_t max_y = 0;
    int color = -1;
};

struct chooser_setup {
    pc::adapter adapter = pc::adapter::vga;
    int driver = pc::VGA;
    int mode = pc::VGAHI;
    std::vector<int> refused_allocations;
    std::string working_subdir;  // the current directory, inside the scratch folder
};

// The script line that types text and Enter; backslashes are escaped.
std::string type_line(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return "type \"" + escaped + "\\r\"\n";
}

// Runs the chooser from graphics, as the level menu calls it, over a practice
// text of one line "old" loaded from DRIFTKEY.DAT, with the keys of script.
chooser_run choose(const scratch_dir& dir, const std::string& script, const chooser_setup& setup = {}) {
    pc::sim::options options = machine_options(setup.adapter, dir);
    options.script = script;
    options.machine.refused_allocations = setup.refused_allocations;
    options.machine.working_dir = (dir.path() / setup.working_subdir).string();
    chooser_run out;
    practice_line slots[practice_slot_count];
    std::strcpy(slots[0], "old\r");
    out.run = run_inside(options, [&] {
        game_test::register_linked_drivers();
        graph_driver = setup.driver;
        graph_mode = setup.mode;
        open_graphics();
        std::int16_t count = 1;
        choose_practice_file(slots, &count, practice_file_name);
        out.name = practice_file_name;
        out.line_count = count;
        out.max_y = max_y;
        out.color = pc::getcolor();
    });
    out.first_line = slots[0];
    return out;
}

// The listing of names as the chooser prints it: 15 columns each, five to a row.
std::string listing(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += std::string(names[i].size() < 15 ? 15 - names[i].size() : 0, ' ') + names[i];
        if ((i + 1) % 5 == 0) text += "\n";
    }
    return text;
}

TEST(PracticeFileChooser, NoMatchThenAnEmptyAnswerChangesNothing) {
    scratch_dir dir;
    dir.write("notes.txt", "x\n");
    const chooser_run r = choose(dir, "key Enter");
    EXPECT_EQ(r.run.stdout_text, no_match_start + "\n");
    EXPECT_EQ(r.name, "DRIFTKEY.DAT");
    EXPECT_EQ(r.line_count, 1);
    EXPECT_EQ(r.first_line, "old\r");
    // The dialogue is held in text mode, and graphics come back freshly opened.
    const auto text_at = r.run.trace.find("mode text");
    ASSERT_NE(text_at, std::string::npos);
    EXPECT_NE(r.run.trace.find("mode graphics VGA VGAHI 640x480", text_at), std::string::npos);
    EXPECT_EQ(r.max_y, 479);
    EXPECT_EQ(r.color, pc::WHITE);
}

TEST(PracticeFileChooser, ADirectoryAnswerIsTheTemplateExactlyAsTyped) {
    scratch_dir dir;
    dir.write("notes.txt", "x\n");
    std::filesystem::create_directories(dir.path() / "Lessons");
    dir.write("Lessons/week1.dat", "one\ntwo\n");
    // A directory alone matches nothing; with the start template it lists the
    // bare names there, and the path has to be typed again to open one.
    const chooser_run r = choose(dir,
                                 "type \"lessons\\r\"\n"
                                 "type \"lessons\\\\*.dat\\r\"\n"
                                 "type \"lessons\\\\week1\\r\"\n");
    EXPECT_EQ(r.run.stdout_text, no_match_start + "lessons\n" +
                                     "No files matching the template lessons found.\n"
                                     "Enter new directory path, or press [ENTER] to cancel ? \n"
                                     "lessons\\*.dat\n" +
                                     listing({"week1.dat"}) + name_prompt + "lessons\\week1\n");
    EXPECT_EQ(r.name, "LESSONS\\WEEK1.DAT");
    EXPECT_EQ(r.line_count, 2);
    EXPECT_EQ(r.first_line, "one\r");
}

TEST(PracticeFileChooser, NamesStandInRowsOfFiveInFifteenColumns) {
    struct rows_case {
        const char* title;
        std::vector<std::string> names;
        std::string shown;
    };
    const rows_case cases[] = {
        {"five names fill a row; an empty line before the prompt",
         {"a.dat", "b.dat", "c.dat", "d.dat", "DRIFTKEY.DAT"},
         "          a.dat          b.dat          c.dat          d.dat   DRIFTKEY.DAT\n"},
        {"six names give a second row of one",
         {"a.dat", "b.dat", "c.dat", "d.dat", "e.dat", "f.dat"},
         "          a.dat          b.dat          c.dat          d.dat          e.dat\n"
         "          f.dat"},
        {"a long host name is listed whole, its column grown",
         {"a-much-longer-lesson.dat", "b.dat"},
         "a-much-longer-lesson.dat          b.dat"},
    };
    for (const rows_case& c : cases) {
        SCOPED_TRACE(c.title);
        scratch_dir dir;
        for (const std::string& name : c.names) dir.write(name, "x\n");
        const chooser_run r = choose(dir, "key Enter");
        EXPECT_EQ(r.run.stdout_text, c.shown + name_prompt + "\n");
    }
}

TEST(PracticeFileChooser, TheNameAnswerIsUpperCasedAndGetsDatWhenItHasNoDot) {
    struct name_case {
        const char* answer;
        const char* host_file;  // holds "new\n"
        const char* name_after;
        bool loads;
    };
    // Without a dot, 75 characters and ".DAT" fill the 79 of the name right
    // to the line; 76 leave no room for the extension, and the name cannot
    // be completed (nor opened, though the file is there).
    const std::string on_the_line(75, 'n');
    const std::string on_the_line_file = on_the_line + ".dat";
    const std::string on_the_line_name = std::string(75, 'N') + ".DAT";
    const std::string over(76, 'n');
    const std::string over_file = over + ".dat";
    const std::string over_name(76, 'N');
    const name_case cases[] = {
        {"lesson", "LESSON.DAT", "LESSON.DAT", true},
        {"lesson", "lesson.dat", "LESSON.DAT", true},
        {"lesson.txt", "lesson.txt", "LESSON.TXT", true},
        {"lesson.", "lesson", "LESSON.", true},  // the dot stays, and no ".DAT" is added
        {"a-much-longer-lesson.dat", "a-much-longer-lesson.dat", "A-MUCH-LONGER-LESSON.DAT", true},
        {on_the_line.c_str(), on_the_line_file.c_str(), on_the_line_name.c_str(), true},
        {over.c_str(), over_file.c_str(), over_name.c_str(), false},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(std::string(c.answer) + " with " + c.host_file);
        scratch_dir dir;
        dir.write("other.dat", "x\n");
        dir.write(c.host_file, "new\n");
        // After a failed open: Enter, then an empty name answer.
        const chooser_run r = choose(dir, type_line(c.answer) + "key Enter Enter");
        EXPECT_EQ(r.first_line, c.loads ? "new\r" : "old\r");
        const bool failed = r.run.stdout_text.find("Cannot open file " + std::string(c.name_after) + ".") !=
                            std::string::npos;
        EXPECT_EQ(failed, !c.loads);
        if (c.loads) {
            EXPECT_EQ(r.name, c.name_after);
        }
    }
}

TEST(PracticeFileChooser, ADotInTheDirectoryPartKeepsDatAway) {
    scratch_dir dir;
    std::filesystem::create_directories(dir.path() / "work");
    dir.write("work/drill.dat", "x\n");
    dir.write("lesson", "new\n");
    chooser_setup setup;
    setup.working_subdir = "work";
    const chooser_run r = choose(dir, type_line("..\\lesson"), setup);
    EXPECT_EQ(r.name, "..\\LESSON");
    EXPECT_EQ(r.first_line, "new\r");
}

TEST(PracticeFileChooser, AFileThatWillNotOpenIsNamedAndTheListComesAgain) {
    scratch_dir dir;
    dir.write("drill.dat", "x\n");
    const chooser_run r = choose(dir, "type \"lesson\\r\\r\\r\"");
    const std::string list = listing({"drill.dat"}) + name_prompt;
    EXPECT_EQ(
        r.run.stdout_text,
        list + "lesson\n" + "Cannot open file LESSON.DAT. Press [ENTER] to continue.\n" + "\n" + list + "\n");
    // The empty answer at the second prompt leaves the name empty, the text as it was.
    EXPECT_EQ(r.name, "");
    EXPECT_EQ(r.line_count, 1);
    EXPECT_EQ(r.first_line, "old\r");
}

TEST(PracticeFileChooser, AfterAnEmptyNameTheMenuShowsNoNameAndTheOldTextIsPlayed) {
    scratch_dir dir;
    dir.write("DRIFTKEY.DAT", "old\n");
    dir.write("other.dat", "x\n");
    pc::sim::options options = machine_options(pc::adapter::vga, dir);
    // The chooser, an empty name, then guided practice.
    options.script = std::string(game_test::to_the_menu) +
                     "key 1\nwait 1s\nkey Enter\nwait 2s\nkey 5\nwait 3s\n" + "key Esc\nwait 1s\nkey Esc\n";
    const auto run = game_test::run_driftkey(options, {});
    EXPECT_EQ(run.status, 0);
    std::vector<std::string> menu_lines;
    bool old_text_shown = false;
    for (const game_test::drawn_text& t : game_test::drawn_texts(run.trace)) {
        if (t.x == 30 && t.y == 47) menu_lines.push_back(t.text);
        old_text_shown = old_text_shown || t.text == "old";
    }
    EXPECT_EQ(menu_lines, (std::vector<std::string>{"Practice file: DRIFTKEY.DAT",
                                                    "Practice file: ", "Practice file: "}));
    EXPECT_TRUE(old_text_shown) << "guided practice plays the text loaded before";
}

TEST(PracticeFileChooser, AFileWithoutPracticeLinesIsStillLoaded) {
    scratch_dir dir;
    dir.write("empty.dat", "; nothing to type\n");
    const chooser_run r = choose(dir, "type \"empty\\r\"");
    EXPECT_EQ(r.name, "EMPTY.DAT");
    EXPECT_EQ(r.line_count, 0);
}

TEST(PracticeFileChooser, TheEndOfTheInputEndsTheDialogueAsAnEmptyAnswer) {
    struct end_case {
        const char* title;
        bool any_dat;
        std::string script;
        const char* name_after;
    };
    const end_case cases[] = {
        {"at the directory prompt", false, "", "DRIFTKEY.DAT"},
        {"at the directory prompt, halfway through a line", false, "type \"less\"", "DRIFTKEY.DAT"},
        {"at the name prompt", true, "", ""},
        {"at the Enter after a failed open", true, "type \"missing\\r\"", ""},
    };
    for (const end_case& c : cases) {
        SCOPED_TRACE(c.title);
        scratch_dir dir;
        if (c.any_dat) dir.write("drill.dat", "x\n");
        const chooser_run r = choose(dir, c.script);
        EXPECT_EQ(r.run.status, 0);
        EXPECT_EQ(r.name, c.name_after);
        EXPECT_EQ(r.line_count, 1);
        EXPECT_EQ(r.first_line, "old\r");
        EXPECT_NE(r.run.trace.find("mode graphics"), std::string::npos);
    }
}

TEST(PracticeFileChooser, LongAnswersNeverOverrunTheirBuffers) {
    scratch_dir dir;
    dir.write("drill.dat", "x\n");
    // 90 keys: the line holds the first 79. A name of 79 characters has no
    // room left for ".DAT", so it cannot name a file that opens.
    const std::string typed(90, 'n');
    const chooser_run r = choose(dir, "type \"" + typed + "\\r\\r\\r\"");
    const std::string held(79, 'N');
    EXPECT_NE(r.run.stdout_text.find("Cannot open file " + held + ". Press [ENTER] to continue.\n"),
              std::string::npos);
    EXPECT_EQ(r.name, "");

    // A template of 79 characters is searched as typed.
    scratch_dir none;
    const chooser_run t = choose(none, "type \"" + std::string(90, 't') + "\\r\\r\"");
    EXPECT_NE(t.run.stdout_text.find("template " + std::string(79, 't') + " found."), std::string::npos);
}

TEST(PracticeFileChooser, GraphicsReopenInTheDisplayTheyCameFrom) {
    scratch_dir dir;
    dir.write("lesson.dat", "new\n");
    chooser_setup cga;
    cga.adapter = pc::adapter::cga;
    cga.driver = pc::CGA;
    cga.mode = pc::CGAHI;
    const chooser_run r = choose(dir, "type \"lesson\\r\"", cga);
    const auto reopened = r.run.trace.rfind("mode graphics CGA CGAHI 640x200");
    ASSERT_NE(reopened, std::string::npos);
    EXPECT_LT(r.run.trace.find("mode text"), reopened);
    EXPECT_EQ(r.max_y, 199);
    EXPECT_EQ(r.name, "LESSON.DAT");
}

// The list of found names through the chooser's own two routines.
std::vector<std::string> names_of(char** list, std::int16_t count) {
    std::vector<std::string> names;
    for (std::int16_t i = 0; i < count; ++i) names.emplace_back(list[i]);
    return names;
}

TEST(PracticeFileChooser, WhenMemoryRunsOutTheListHoldsTheNamesCopiedBefore) {
    scratch_dir dir;
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) dir.write(name, "x\n");
    // Each match grows the array (realloc), then copies its name (malloc):
    // allocation 3 is the array for the second name, 4 its copy.
    struct refusal_case {
        int refused;
        std::vector<std::string> names;
    };
    const refusal_case cases[] = {
        {1, {}}, {2, {}}, {3, {"a.dat"}}, {4, {"a.dat"}}, {5, {"a.dat", "b.dat"}}, {6, {"a.dat", "b.dat"}},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE("allocation " + std::to_string(c.refused) + " refused");
        pc::sim::options options = machine_options(pc::adapter::vga, dir);
        options.machine.refused_allocations = {c.refused};
        std::vector<std::string> found;
        std::vector<std::string> found_again;
        const auto run = run_inside(options, [&] {
            std::int16_t count = -1;
            char** list = list_matching_files("*.DAT", &count);
            found = names_of(list, count);
            // A later search (allocations from 7 on) finds all three again.
            list = list_matching_files("*.DAT", &count);
            found_again = names_of(list, count);
            free_file_list();
        });
        EXPECT_EQ(found, c.names);
        EXPECT_EQ(found_again.size(), 3u);
        EXPECT_NE(run.trace.find(" refused"), std::string::npos);
    }
}

TEST(PracticeFileChooser, TheListStopsWhereItsSixteenBitCountEnds) {
    // A host directory can hold more matches than a 16-bit count can number;
    // past 32767 the count would turn negative and the names be lost.
    scratch_dir dir;
    constexpr int files = 32768;
    for (int i = 0; i < files; ++i) dir.write("f" + std::to_string(i) + ".dat", "");
    pc::sim::options options = machine_options(pc::adapter::vga, dir);
    options.idle_s = 600.0;  // every search call and allocation costs machine time
    std::int16_t count = -1;
    std::string last;
    run_inside(options, [&] {
        char** list = list_matching_files("*.DAT", &count);
        if (count > 0) last = list[count - 1];
        free_file_list();
    });
    EXPECT_EQ(count, 32767);
    EXPECT_EQ(last, "f9998.dat");  // in name order, only the last, f9999.dat, is left out
}

}  // namespace

}  // namespace driftkey
