// Helpers for the game's tests: scratch folders, state resets, whole runs and
// the fixed texts of the text screens.
#include "game_test_support.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "effects/star_field.h"
#include "platform/graphics.h"
#include "state/program_state.h"
#include "state/settings.h"
#include "text/practice_file_chooser.h"

namespace game_test {

scratch_dir::scratch_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "driftkey-game-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a scratch folder from " << pattern;
    }
    path_ = pattern;
}

scratch_dir::~scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void scratch_dir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream file(path_ / name, std::ios::binary);
    file << bytes;
    ASSERT_TRUE(file.good()) << "cannot write fixture " << name;
}

void reset_game_state() {
    reset_program_state();
    reset_star_field();
    reset_file_list();
}

pc::sim::options machine_options(pc::adapter detected, const scratch_dir& dir) {
    pc::sim::options options;
    options.machine.detected = detected;
    options.machine.working_dir = dir.path().string();
    options.machine.capture_stdout = true;
    options.idle_s = 5.0;
    return options;
}

pc::sim::result run_driftkey(const pc::sim::options& options, const std::vector<std::string>& args) {
    reset_game_state();
    std::vector<std::string> words{"DRIFTKEY"};
    words.insert(words.end(), args.begin(), args.end());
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
        return 0;
    });
}

namespace {

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

}  // namespace

std::string welcome_notice_text() {
    std::string box = "┌" + repeated("─", 24) + "┐\n";
    for (const char* line : welcome_box_lines) {
        std::string text = line;
        text.resize(23, ' ');
        box += "│ " + text + "│\n";
    }
    box += "└" + repeated("─", 24) + "┘\n";
    return std::string(program_banner) +
           "\n"
           "\n"
           "Enter DRIFTKEY HELP if you need information\n"
           "about various graphics modes, and custom\n"
           "typing practice sessions.\n"
           "\n"
           "\n" +
           copyright_line +
           "\n"
           "\n"
           "\n" +
           box + "Thank You, Press [ENTER] to continue...";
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

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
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
    pc::registerbgidriver(pc::EGAVGA_driver);
    pc::registerbgidriver(pc::Herc_driver);
}

}  // namespace game_test
