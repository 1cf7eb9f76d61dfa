// Helpers for the game's tests: scratch folders, state resets, whole runs and
// the fixed texts of the text screens, screens and trace readings.
#include "game_test_support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "app/game_reset.h"
#include "app/startup.h"
#include "effects/star_field.h"
#include "platform/graphics.h"
#include "state/program_state.h"
#include "state/settings.h"
#include "text/practice_file.h"

namespace driftkey {

namespace game_test {

scratch_dir::scratch_dir() {
    // mkdtemp replaces the six trailing Xs in place, so it is given pattern's own writable buffer;
    // on success pattern holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "driftkey-game-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        // ADD_FAILURE records the failure and goes on, as the ASSERT macros cannot be used in a
        // constructor.
        ADD_FAILURE() << "cannot make a scratch folder from " << pattern;
    }
    path_ = pattern;
}

scratch_dir::~scratch_dir() {
    // With an error_code, remove_all does not report a failed deletion by an exception, which
    // would end the whole test process if it left this destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void scratch_dir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream file(path_ / name, std::ios::binary);
    file << bytes;
    // A failed ASSERT_TRUE returns from write alone; the calling test goes on.
    ASSERT_TRUE(file.good()) << "cannot write fixture " << name;
}

// The options keep only the folder's path, so dir must outlive the run: its destructor removes the
// folder.
pc::sim::options machine_options(pc::adapter detected, const scratch_dir& dir) {
    pc::sim::options options;
    options.machine.detected = detected;
    options.machine.working_dir = dir.path().string();
    options.machine.capture_stdout = true;
    options.idle_s = 5.0;
    return options;
}

// State is reset before the run and not after it, so a test can still read globals such as
// best_burst or practice_file_name as the program left them.
pc::sim::result run_driftkey(const pc::sim::options& options, const std::vector<std::string>& args) {
    reset_game_state();
    std::vector<std::string> words{"DRIFTKEY"};
    words.insert(words.end(), args.begin(), args.end());
    // These pointers lead into the strings of words, so words must be complete before the first is
    // taken: a later insertion could move the strings. With no arguments argc is 1, and argv holds
    // the program's name and the closing null, which argc leaves out.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return pc::sim::run(options, [&] { return driftkey_main(static_cast<int>(words.size()), argv.data()); });
}

pc::sim::result run_inside(const pc::sim::options& options, const std::function<void()>& body) {
    reset_game_state();
    return pc::sim::run(options, [&] {
        body();
        // The body has no exit code of its own, so reaching its end gives status 0; tests assert
        // on that status to know that the body returned.
        return 0;
    });
}

const screen_case every_screen[4] = {
    {"CGA 640x200", pc::adapter::cga, pc::CGA, pc::CGAHI, 100},
    {"EGA 640x350", pc::adapter::ega, pc::EGA, pc::EGAHI, 266},
    {"VGA 640x480", pc::adapter::vga, pc::VGA, pc::VGAHI, 300},
    {"Hercules 720x348", pc::adapter::herc, pc::HERCMONO, pc::HERCMONOHI, 400},
};
// These names are references to table elements by position, so reordering every_screen would
// silently make them mean other displays.
const screen_case& cga_screen = every_screen[0];
const screen_case& ega_screen = every_screen[1];
const screen_case& vga_screen = every_screen[2];
const screen_case& herc_screen = every_screen[3];

// open_graphics takes no arguments: the drivers must be registered and the driver and mode stored
// in the globals before it is called. The star count comes from the table because this path does
// not go through start-up's own choice.
void open_screen(const screen_case& screen) {
    register_linked_drivers();
    graph_driver = screen.driver;
    graph_mode = screen.mode;
    open_graphics();
    star_count = screen.stars;
    scatter_stars(star_count);
}

namespace {

// Hands each trace line to take: its time, its event word, and the rest.
void for_each_event(const std::string& trace,
                    const std::function<void(std::uint64_t, const std::string&, std::istringstream&)>& take) {
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::uint64_t at_us = 0;
        std::string what;
        // The stream is left just behind the event word, so take can read fields with >> or fetch
        // the remainder, leading space included, with getline. A line that does not begin with a
        // number is still handed on, with time 0 and an empty event word.
        words >> at_us >> what;
        take(at_us, what, words);
    }
}

// Undoes the trace's C escapes of a quoted string (quotes included).
std::string unquoted(const std::string& quoted) {
    std::string text;
    // The bounds step over the opening and closing quotes. Written as i + 1 < size, the test also
    // holds for an empty string, where size - 1 would wrap round.
    for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] != '\\') {
            text += quoted[i];
            continue;
        }
        const char escape = quoted[++i];
        switch (escape) {
            case 'r': text += '\r'; break;
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'x':
                // Exactly two hex digits are read: for \x80, i stands on the x, substr gives 80
                // and the byte is 128. Adding 2 leaves i on the last digit, and the loop's own
                // step moves past it.
                text += static_cast<char>(std::stoi(quoted.substr(i + 1, 2), nullptr, 16));
                i += 2;
                break;
            default: text += escape;
        }
    }
    return text;
}

}  // namespace

std::vector<tone_change> speaker_changes(const std::string& trace) {
    std::vector<tone_change> changes;
    for_each_event(trace, [&](std::uint64_t at_us, const std::string& what, std::istringstream& words) {
        if (what == "sound") {
            int freq_hz = 0;
            words >> freq_hz;
            changes.push_back({at_us, freq_hz});
        } else if (what == "nosound") {
            // Silence is kept as a change to 0, so the end of a tone has its own time in the list.
            changes.push_back({at_us, 0});
        }
    });
    return changes;
}

std::vector<drawn_text> drawn_texts(const std::string& trace) {
    std::vector<drawn_text> texts;
    for_each_event(trace, [&](std::uint64_t at_us, const std::string& what, std::istringstream& words) {
        if (what != "text") {
            return;
        }
        drawn_text drawn{};
        drawn.at_us = at_us;
        std::string rest;
        // The reads follow the order of the trace line, as in: text 0 40 DEFAULT_FONT 1 LEFT_TEXT
        // TOP_TEXT 15, then the quoted string.
        words >> drawn.x >> drawn.y >> drawn.font >> drawn.size >> drawn.horiz >> drawn.vert >> drawn.colour;
        // The string may hold spaces, so the whole remainder is taken and its first quote marks
        // the start. A text line without a quote would make substr throw.
        std::getline(words, rest);
        drawn.text = unquoted(rest.substr(rest.find('"')));
        texts.push_back(drawn);
    });
    return texts;
}

std::vector<drawn_text> texts_of(const std::string& trace, const std::string& text) {
    std::vector<drawn_text> found;
    for (const drawn_text& t : drawn_texts(trace)) {
        // The unescaped string must match whole: a search for hi does not find a drawing of hi
        // followed by a carriage return.
        if (t.text == text) found.push_back(t);
    }
    return found;
}

int tones_of(const std::string& trace, int freq_hz) {
    // The closing line end keeps a search for 30 from counting sound 300.
    const std::string wanted = " sound " + std::to_string(freq_hz) + "\n";
    int count = 0;
    for (auto at = trace.find(wanted); at != std::string::npos; at = trace.find(wanted, at + 1)) ++count;
    return count;
}

std::uint64_t first_event_us(const std::string& trace, const std::string& what) {
    std::uint64_t first_us = 0;
    for_each_event(trace, [&](std::uint64_t at_us, const std::string& event, std::istringstream& words) {
        std::string rest;
        std::getline(words, rest);
        // The rest keeps its leading space, so event and rest join to the line as written, less
        // its time. rfind from position 0 can match only at the start, which makes this a prefix
        // test.
        if (first_us == 0 && (event + rest).rfind(what, 0) == 0) {
            first_us = at_us;
        }
    });
    return first_us;
}

const char* const to_the_menu = "key Enter\nkey Enter\nkey Esc\nwait 2s\n";

std::string welcome_notice_text() {
    // Written out in full: a wrong banner, copyright or box line in the
    // program's settings must fail here, not be copied into the expectation.
    return "DRIFT-KEY 2  Version 2  by Ozo*Fen\n"
           "\n"
           "Enter DRIFTKEY HELP if you need information\n"
           "about various graphics modes, and custom\n"
           "typing practice sessions.\n"
           "\n"
           "\n"
           "Copyright (C) 1988 Ozo*Fen and Drift-Key Software\n"
           "\n"
           "\n"
           "┌────────────────────────┐\n"
           "│ Author: Ozo*Fen        │\n"
           "│ Drift-Key Software     │\n"
           "│ 12 Imaginary Lane      │\n"
           "│ Nowhere, ZZ 00000      │\n"
           "└────────────────────────┘\n"
           "Thank You, Press [ENTER] to continue...";
}

std::string usage_text() {
    return "Call format for DRIFT-KEY 2 is as follows:\n"
           "DRIFTKEY [file] [-mode]\n"
           "File is the name of a text practice typing file.\n"
           "\n"
           "Mode is '-C' for CGA, '-E' for EGA, '-V' for VGA, or '-H'\n"
           "or '-M' for hercules/monochrome graphics.\n"
           "\n"
           "If no mode is specified, the highest resloution\n"
           "of your computer is selected automatically.\n"
           "\n"
           "DRIFT-KEY 2 does not provide an editor for creating your typing\n"
           "practice files.\n"
           "\n"
           "They can be up to 40 lines of practice text, 80 characters per\n"
           "line maximum.\n"
           "\n"
           "They should be simple text, ASCII, files; not\n"
           "word processor files.  See the typing practice file DRIFTKEY.DAT\n"
           "for more details on what the file format should look like.\n";
}

std::vector<std::string> lines_loaded(const scratch_dir& dir, const char* name) {
    practice_line slots[practice_slot_count];
    std::int16_t count = 0;
    // The load happens inside a run so that name is looked up in dir, the machine's current
    // directory. Since count starts at 0, a load that stores no count gives an empty list, and the
    // uninitialised slots are not read here.
    run_inside(machine_options(pc::adapter::vga, dir), [&] { load_practice_file(slots, &count, name); });
    std::vector<std::string> held;
    // Taking one off the length drops the carriage return: ab with its return is 3 bytes, of which
    // 2 are kept. This relies on no slot below count being empty, as the length would then wrap.
    for (int i = 0; i < count; ++i) held.emplace_back(slots[i], std::strlen(slots[i]) - 1);
    return held;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    // Empty lines in the middle are kept: a, two line ends and b give a, an empty string and b.
    // After a final line end start equals the size, so the loop stops without adding a line; empty
    // text gives no lines.
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

void register_linked_drivers() {
    pc::registerbgidriver(pc::CGA_driver);
    // One driver serves both EGA and VGA, so three registrations cover the four displays.
    pc::registerbgidriver(pc::EGAVGA_driver);
    pc::registerbgidriver(pc::Herc_driver);
}

}  // namespace game_test

}  // namespace driftkey
