// Start-up: registration of the linked drivers and font, the welcome notice,
// the command line, the practice text, the choice of display and the opening
// of graphics, in that order, then the hand-over to the game loop.
#include "app/startup.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/game_loop.h"
#include "effects/star_field.h"
#include "platform/console.h"
#include "platform/graphics.h"
#include "platform/runtime.h"
#include "platform/speaker.h"
#include "state/program_state.h"
#include "state/settings.h"
#include "text/practice_file.h"

namespace driftkey {

namespace {

// Driver, mode and star count of each display kind, by display_kind.
struct display_row {
    int graph_driver;
    int graph_mode;
    std::int16_t star_count;
};

constexpr display_row display_table[] = {
    {0, 0, 0},                            // 0: no supported display
    {pc::CGA, pc::CGAHI, 100},            // 1: CGA
    {pc::EGA, pc::EGAHI, 266},            // 2: EGA
    {pc::HERCMONO, pc::HERCMONOHI, 400},  // 3: Hercules monochrome
    {pc::VGA, pc::VGAHI, 300},            // 4: VGA
};

constexpr std::int16_t starting_pace_count = 640;
constexpr std::size_t practice_text_bytes = practice_slot_count * practice_slot_bytes;

// Copies text into an 80-byte line buffer, cut to 79 characters.
void copy_to_line(char (&line)[line_buffer_bytes], const char* text) {
    std::strncpy(line, text, line_buffer_bytes - 1);
    line[line_buffer_bytes - 1] = '\0';
}

// Ends the program at once, silently, when a linked driver or the font cannot
// be registered.
void register_linked_graphics() {
    if (pc::registerbgidriver(pc::CGA_driver) < 0 || pc::registerbgidriver(pc::EGAVGA_driver) < 0 ||
        pc::registerbgidriver(pc::Herc_driver) < 0) {
        pc::exit(1);
    }
    if (pc::registerbgifont(pc::triplex_font) != pc::TRIPLEX_FONT) {
        pc::exit(1);
    }
}

// Sets display_kind from what detection reports; any adapter outside the
// table (MCGA, a 64K or monochrome EGA, 8514, AT&T, 3270, none) gives 0.
void detect_display() {
    pc::detectgraph(&graph_driver, &graph_mode);
    display_kind = 0;
    if (graph_driver == pc::CGA) {
        display_kind = 1;
    } else if (graph_driver == pc::EGA) {
        display_kind = 2;
    } else if (graph_driver == pc::VGA) {
        display_kind = 4;
    } else if (graph_driver == pc::HERCMONO) {
        display_kind = 3;
    }
}

[[noreturn]] void end_with_usage() {
    show_usage();
    pc::exit(0);
}

// A name argument: the practice file to load, unless it asks for help.
void take_file_name(const char* argument) {
    copy_to_line(practice_file_name, argument);
    pc::strupr(practice_file_name);
    if (std::strcmp(practice_file_name, "HELP") == 0 || std::strcmp(practice_file_name, "?") == 0) {
        end_with_usage();
    }
}

// A switch argument: its second character picks the display kind; anything
// else, the end of the text included, asks for the usage text.
void take_display_switch(const char* argument) {
    copy_to_line(scratch_line, argument);
    pc::strupr(scratch_line);
    switch (scratch_line[1]) {
        case 'C': display_kind = 1; break;
        case 'E': display_kind = 2; break;
        case 'H':
        case 'M': display_kind = 3; break;
        case 'V': display_kind = 4; break;
        default: end_with_usage();
    }
}

void read_command_line(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            take_display_switch(argv[i]);
        } else {
            take_file_name(argv[i]);
        }
    }
}

void allocate_practice_text() {
    practice_text = static_cast<practice_line*>(pc::malloc(practice_text_bytes));
    if (practice_text == nullptr) {
        pc::printf("No RAM for text buffer!\n");
        pc::exit(1);
    }
}

// Loads the practice file; when it is missing, waits for Enter after the
// loader's notice, then shows the usage text and ends the program.
void load_start_practice_file() {
    line_count = 0;
    if (load_practice_file(practice_text, &line_count, practice_file_name) == practice_file_missing) {
        pc::printf("Press ENTER to continue...");
        // The reply is thrown away; at the end of the input there is none.
        pc::gets(scratch_line, sizeof scratch_line);
        pc::clrscr();
        end_with_usage();
    }
}

// Takes driver, mode and star count from the display table; with no supported
// display the program ends after the usage text and a word on what it needs.
void select_display() {
    if (display_kind == 0) {
        show_usage();
        pc::printf("VGA, EGA, CGA, or HERC required to play %s, by Ozo*Fen.\n", program_title);
        pc::exit(1);
    }
    const display_row& row = display_table[display_kind];
    graph_driver = row.graph_driver;
    graph_mode = row.graph_mode;
    star_count = row.star_count;
}

void print_box_border(char left, char right) {
    const std::string rule(welcome_box_text_columns + 1, '\xC4');
    pc::printf("%c%s%c\n", left, rule.c_str(), right);
}

// The author's box: 26 columns of code page 437 single-line box characters
// around the four box texts.
void print_welcome_box() {
    print_box_border('\xDA', '\xBF');
    for (const char* text : welcome_box_lines) {
        pc::printf("\xB3 %-*s\xB3\n", welcome_box_text_columns, text);
    }
    print_box_border('\xC0', '\xD9');
}

}  // namespace

void show_welcome_notice() {
    pc::clrscr();
    pc::printf("%s\n", program_banner);
    pc::printf("\n");
    pc::printf("Enter DRIFTKEY HELP if you need information\n");
    pc::printf("about various graphics modes, and custom\n");
    pc::printf("typing practice sessions.\n");
    pc::printf("\n");
    pc::printf("\n");
    pc::printf("%s\n", copyright_line);
    pc::printf("\n");
    pc::printf("\n");
    print_welcome_box();
    pc::printf("Thank You, Press [ENTER] to continue...");
    // One key, whichever: an extended key's scan code is taken with it so that
    // it does not reach the next key read as a key of its own.
    if (pc::getch() == 0) {
        pc::getch();
    }
    pc::clrscr();
}

void show_usage() {
    pc::printf("Call format for %s is as follows:\n", program_title);
    pc::printf("DRIFTKEY [file] [-mode]\n");
    pc::printf("File is the name of a text practice typing file.\n");
    pc::printf("\n");
    pc::printf("Mode is '-C' for CGA, '-E' for EGA, '-V' for VGA, or '-H'\n");
    pc::printf("or '-M' for hercules/monochrome graphics.\n");
    pc::printf("\n");
    pc::printf("If no mode is specified, the highest resloution\n");
    pc::printf("of your computer is selected automatically.\n");
    pc::printf("\n");
    pc::printf("%s does not provide an editor for creating your typing\n", program_title);
    pc::printf("practice files.\n");
    pc::printf("\n");
    pc::printf("They can be up to 40 lines of practice text, 80 characters per\n");
    pc::printf("line maximum.\n");
    pc::printf("\n");
    pc::printf("They should be simple text, ASCII, files; not\n");
    pc::printf("word processor files.  See the typing practice file DRIFTKEY.DAT\n");
    pc::printf("for more details on what the file format should look like.\n");
}

std::string practice_file_argument(const std::vector<std::string>& args) {
    std::string name = "DRIFTKEY.DAT";
    for (const std::string& arg : args) {
        if (!arg.empty() && arg[0] != '-') name = arg;
    }
    return name;
}

int driftkey_main(int argc, char** argv) {
    register_linked_graphics();
    detect_display();
    show_welcome_notice();
    copy_to_line(practice_file_name, "DRIFTKEY.DAT");
    read_command_line(argc, argv);
    allocate_practice_text();
    load_start_practice_file();
    pace_count = starting_pace_count;
    select_display();
    open_graphics();
    // The low 16 bits of the calendar time: two starts give two star fields.
    pc::srand(static_cast<std::uint16_t>(pc::time(nullptr)));
    pc::nosound();
    scatter_stars(star_count);
    return game_loop();
}

}  // namespace driftkey
