// The simulator's script language and a whole run of driftkey-sim.
#include "platform/headless/script.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <png.h>

namespace fs = std::filesystem;

namespace pc::sim {
namespace {

TEST(Script, KeysArePlacedAtTheScriptClockWhichMovesOnByTheSpacing) {
    script s;
    std::string error;
    ASSERT_TRUE(
        parse_script("# a comment\nwait 2s\nevery 50ms\ntype \"a\\r\"  # the Enter key\n"
                     "hold left\nkey Esc F1 0x1234 #\nshot out.png\n",
                     &s, &error))
        << error;
    ASSERT_EQ(s.events.size(), 7u);
    EXPECT_EQ(s.events[0].at_us, 2'000'000u);
    EXPECT_EQ(s.events[0].word, 0x1E61);
    EXPECT_EQ(s.events[1].at_us, 2'050'000u);
    EXPECT_EQ(s.events[1].word, 0x1C0D);
    EXPECT_EQ(s.events[2].what, script_event::kind::shift);
    EXPECT_EQ(s.events[2].flags, 2);
    EXPECT_EQ(s.events[3].word, 0x011B);
    EXPECT_EQ(s.events[4].word, 0x3B00);
    EXPECT_EQ(s.events[5].word, 0x1234);
    EXPECT_EQ(s.events[6].what, script_event::kind::shot);
    EXPECT_EQ(s.events[6].at_us, 2'250'000u);
    EXPECT_EQ(s.end_us, 2'250'000u);
}

TEST(Script, EscapesGiveTheirKeys) {
    script s;
    std::string error;
    ASSERT_TRUE(parse_script("type \"\\e\\t\\b\\\\\\\"\\x41#\"", &s, &error)) << error;
    const std::uint16_t expected[] = {0x011B, 0x0F09, 0x0E08, 0x2B5C, 0x2822, 0x1E41, 0x0423};
    ASSERT_EQ(s.events.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(s.events[i].word, expected[i]) << i;
}

TEST(Script, BadLinesAreReportedWithTheirNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"wait soon", "line 1: a duration"},
        {"\njump 3", "line 2: unknown command jump"},
        {"type abc", "line 1: a text in double quotes"},
        {"type \"abc", "line 1: the closing quote"},
        {"key Hyper", "line 1: unknown key Hyper"},
        {"hold middle", "line 1: hold takes"},
        {"type \"\\q\"", "line 1: unknown escape"},
    };
    for (const auto& [text, message] : cases) {
        script s;
        std::string error;
        EXPECT_FALSE(parse_script(text, &s, &error)) << text;
        EXPECT_EQ(error.rfind(message, 0), 0u) << error;
    }
}

// Reads a PNG's size and colour type; false when it is not a PNG.
bool png_shape(const std::string& path, png_uint_32* width, png_uint_32* height, int* colour_type) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    *width = image.width;
    *height = image.height;
    *colour_type = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0 ? PNG_COLOR_TYPE_PALETTE : -1;
    png_image_free(&image);
    return true;
}

std::string slurp(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(Simulator, ARoundTripGivesScreenshotsDumpAndTrace) {
    const fs::path dir = fs::temp_directory_path() / ("driftkey-sim-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "play.txt") << "wait 1s\nshot " << (dir / "welcome.png").string() << "\n"
                                    << "dump " << (dir / "welcome.txt").string() << "\nkey Enter\n";
    const std::string command = std::string(DRIFTKEY_SIM_PATH) + " --script " + (dir / "play.txt").string() +
                                " --dir " + DRIFTKEY_SOURCE_DIR + "/data --trace " +
                                (dir / "trace.txt").string() + " --final-shot " +
                                (dir / "final.png").string() + " -- help > " + (dir / "out.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0);

    png_uint_32 width = 0, height = 0;
    int colour_type = 0;
    ASSERT_TRUE(png_shape((dir / "welcome.png").string(), &width, &height, &colour_type));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 400u);
    EXPECT_EQ(colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_TRUE(png_shape((dir / "final.png").string(), &width, &height, &colour_type));

    EXPECT_NE(slurp(dir / "welcome.txt").find("DRIFT-KEY 2"), std::string::npos);
    const std::string trace = slurp(dir / "trace.txt");
    EXPECT_NE(trace.find(" key 0x1C0D\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" exit 0\n"), std::string::npos);
    EXPECT_NE(slurp(dir / "out.txt").find("Call format for DRIFT-KEY 2 is as follows:"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace pc::sim
