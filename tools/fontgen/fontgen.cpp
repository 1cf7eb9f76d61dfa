// fontgen: converts Debian's console fonts and Hershey font data into the C++
// glyph tables of the virtual PC's fonts (src/platform/fonts/font_data.h).
// The build runs it; it checks that every input is the font it expects and
// stops with a plain message when one is not.
//
//   fontgen --graphics-font cp865-8x8.psf.gz --graphics-patch cp850-8x8.psf.gz
//           --text-font default8x16.psf.gz --stroked-font rowmant.jhf
//           --output font_data.cpp

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

#include "platform/code_page.h"

namespace {

// A problem with the command line or an input file; main prints it and fails.
struct conversion_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& what) { throw conversion_error(what); }

using bytes = std::vector<std::uint8_t>;
using code_page = std::array<char32_t, 256>;

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string code_name(unsigned code) { return "0x" + hex(code, 2); }
std::string char_name(char32_t ch) { return "U+" + hex(static_cast<unsigned>(ch), 4); }

// ---------------------------------------------------------------------------
// Code pages. Codes below 32 and 127 are the PC's graphic symbols, as the
// screen shows them; code 0 (NUL) has no character.

constexpr code_page cp437 = pc::cp437_unicode;

// The upper half of code page 850 (multilingual Latin 1); its lower half is 437's.
constexpr std::array<char32_t, 128> cp850_upper = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Code page 865 (Nordic) is 437 with o-slash, O-slash and the currency sign
// in place of cent, yen and the right guillemet.
code_page make_cp865() {
    code_page page = cp437;
    page[0x9B] = 0x00F8;
    page[0x9D] = 0x00D8;
    page[0xAF] = 0x00A4;
    return page;
}

code_page make_cp850() {
    code_page page = cp437;
    std::copy(cp850_upper.begin(), cp850_upper.end(), page.begin() + 128);
    return page;
}

const code_page cp865 = make_cp865();
const code_page cp850 = make_cp850();

// ---------------------------------------------------------------------------
// Input files.

bytes read_gzip(const std::string& path) {
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr) fail(path + ": cannot open the file");
    bytes data;
    std::array<std::uint8_t, 1 << 16> chunk{};
    int got = 0;
    while ((got = gzread(file, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
        data.insert(data.end(), chunk.begin(), chunk.begin() + got);
    }
    gzclose(file);
    if (got < 0) fail(path + ": cannot be read as a gzip file");
    return data;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path + ": cannot open the file");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Reads little-endian fields from a loaded file, failing at its end.
class byte_reader {
public:
    byte_reader(const bytes& data, std::size_t at, std::string path)
        : data_(data), at_(at), path_(std::move(path)) {}

    bool at_end() const { return at_ >= data_.size(); }
    std::uint8_t u8() {
        if (at_end()) fail(path_ + ": the file ends early");
        return data_[at_++];
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | (u8() << 8)); }
    std::uint32_t u32() { return u16() | (static_cast<std::uint32_t>(u16()) << 16); }
    std::size_t at() const { return at_; }

private:
    const bytes& data_;
    std::size_t at_;
    std::string path_;
};

// ---------------------------------------------------------------------------
// PC Screen Font files, version 1 or 2, of glyphs 8 dots wide.

using glyph = bytes;  // one byte a row, bit 7 leftmost

struct psf_font {
    std::string path;
    int height = 0;
    std::vector<glyph> glyphs;
    // The characters each glyph shows, from the file's unicode table; empty
    // when the file has none.
    std::vector<std::vector<char32_t>> chars;

    bool has_table() const { return !chars.empty(); }
};

constexpr std::uint8_t psf1_magic[2] = {0x36, 0x04};
constexpr std::uint8_t psf2_magic[4] = {0x72, 0xB5, 0x4A, 0x86};

std::vector<glyph> read_glyphs(const bytes& data, std::size_t at, std::size_t count, std::size_t size,
                               const std::string& path) {
    if (data.size() < at + count * size) fail(path + ": the file ends inside its glyphs");
    std::vector<glyph> glyphs;
    for (std::size_t i = 0; i < count; ++i) {
        auto first = data.begin() + static_cast<std::ptrdiff_t>(at + i * size);
        glyphs.emplace_back(first, first + static_cast<std::ptrdiff_t>(size));
    }
    return glyphs;
}

// A version 1 table lists 16-bit characters for each glyph up to 0xFFFF;
// after 0xFFFE come character sequences, which a single code never shows.
std::vector<std::vector<char32_t>> read_psf1_table(byte_reader& in, std::size_t count) {
    std::vector<std::vector<char32_t>> chars(count);
    for (auto& list : chars) {
        bool in_sequences = false;
        for (std::uint16_t ch = in.u16(); ch != 0xFFFF; ch = in.u16()) {
            if (ch == 0xFFFE)
                in_sequences = true;
            else if (!in_sequences)
                list.push_back(ch);
        }
    }
    return chars;
}

char32_t read_utf8(byte_reader& in, std::uint8_t lead, const std::string& path) {
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (lead >= 0x80 && extra == 0) fail(path + ": bad UTF-8 in the unicode table");
    char32_t ch = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        std::uint8_t next = in.u8();
        if ((next & 0xC0) != 0x80) fail(path + ": bad UTF-8 in the unicode table");
        ch = (ch << 6) | (next & 0x3F);
    }
    return ch;
}

// A version 2 table lists UTF-8 characters for each glyph up to 0xFF; after
// 0xFE come character sequences.
std::vector<std::vector<char32_t>> read_psf2_table(byte_reader& in, std::size_t count,
                                                   const std::string& path) {
    std::vector<std::vector<char32_t>> chars(count);
    for (auto& list : chars) {
        bool in_sequences = false;
        for (std::uint8_t lead = in.u8(); lead != 0xFF; lead = in.u8()) {
            if (lead == 0xFE) {
                in_sequences = true;
                continue;
            }
            char32_t ch = read_utf8(in, lead, path);
            if (!in_sequences) list.push_back(ch);
        }
    }
    return chars;
}

psf_font parse_psf1(const bytes& data, const std::string& path) {
    if (data.size() < 4) fail(path + ": the file ends inside its header");
    const std::uint8_t mode = data[2];
    psf_font font{path, data[3], {}, {}};
    const std::size_t count = (mode & 0x01) != 0 ? 512 : 256;
    font.glyphs = read_glyphs(data, 4, count, static_cast<std::size_t>(font.height), path);
    if ((mode & 0x06) != 0) {
        byte_reader in(data, 4 + count * static_cast<std::size_t>(font.height), path);
        font.chars = read_psf1_table(in, count);
    }
    return font;
}

psf_font parse_psf2(const bytes& data, const std::string& path) {
    byte_reader in(data, 4, path);
    in.u32();  // version
    const std::uint32_t header_size = in.u32();
    const std::uint32_t flags = in.u32();
    const std::uint32_t count = in.u32();
    const std::uint32_t glyph_size = in.u32();
    const std::uint32_t height = in.u32();
    const std::uint32_t width = in.u32();
    if (width != 8) fail(path + ": glyphs are " + std::to_string(width) + " dots wide, not 8");
    if (glyph_size != height || count > 65536) fail(path + ": the header does not add up");
    psf_font font{path, static_cast<int>(height), {}, {}};
    font.glyphs = read_glyphs(data, header_size, count, glyph_size, path);
    if ((flags & 0x01) != 0) {
        byte_reader table(data, header_size + std::size_t{count} * glyph_size, path);
        font.chars = read_psf2_table(table, count, path);
    }
    return font;
}

psf_font load_psf(const std::string& path, int height) {
    const bytes data = read_gzip(path);
    psf_font font;
    if (data.size() >= 2 && std::equal(psf1_magic, psf1_magic + 2, data.begin())) {
        font = parse_psf1(data, path);
    } else if (data.size() >= 4 && std::equal(psf2_magic, psf2_magic + 4, data.begin())) {
        font = parse_psf2(data, path);
    } else {
        fail(path + ": not a PC Screen Font (PSF1 or PSF2) file");
    }
    if (font.height != height) {
        fail(path + ": glyphs are " + std::to_string(font.height) + " rows high, not " +
             std::to_string(height));
    }
    if (font.glyphs.size() < 256) fail(path + ": fewer than 256 glyphs");
    return font;
}

bool is_blank(const glyph& g) {
    return std::all_of(g.begin(), g.end(), [](std::uint8_t row) { return row == 0; });
}

bool shows(const psf_font& font, std::size_t index, char32_t ch) {
    const auto& list = font.chars[index];
    return std::find(list.begin(), list.end(), ch) != list.end();
}

// When a file has a unicode table, each of its first 256 glyphs must show the
// character of its code in `page` (NUL aside).
void check_table_order(const psf_font& font, const code_page& page, const std::string& page_name) {
    if (!font.has_table()) return;
    for (unsigned code = 1; code < 256; ++code) {
        if (!shows(font, code, page[code])) {
            fail(font.path + ": glyph " + code_name(code) + " is not " + char_name(page[code]) +
                 ", so the file is not in code page " + page_name + " order");
        }
    }
}

// ---------------------------------------------------------------------------
// The 8x8 graphics font: the code page 865 font with the three glyphs where
// 865 differs from 437 taken from the code page 850 font of the same family.

// Debian's 8x8 files carry no unicode table, so their code pages are checked
// against each other: wherever the two pages hold the same character the two
// files must have the same glyph, and wherever the pages differ at a code the
// files must differ there too. Only two files of one family, in code pages
// 865 and 850, pass both tests.
void check_one_family(const psf_font& nordic, const psf_font& latin) {
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned b = 0; b < 256; ++b) {
            if (cp865[a] == cp850[b] && nordic.glyphs[a] != latin.glyphs[b]) {
                fail(nordic.path + " glyph " + code_name(a) + " and " + latin.path + " glyph " +
                     code_name(b) + " should both be " + char_name(cp865[a]) +
                     ", but they differ: the files are not code page 865 and 850 fonts of one family");
            }
        }
        if (cp865[a] != cp850[a] && nordic.glyphs[a] == latin.glyphs[a]) {
            fail(nordic.path + " and " + latin.path + " have the same glyph at " + code_name(a) +
                 ", where code pages 865 and 850 differ: they are not the expected code pages");
        }
    }
}

std::size_t find_code(const code_page& page, char32_t ch) {
    return static_cast<std::size_t>(std::find(page.begin(), page.end(), ch) - page.begin());
}

std::vector<glyph> build_graphics_font(const psf_font& nordic, const psf_font& latin) {
    check_table_order(nordic, cp865, "865");
    check_table_order(latin, cp850, "850");
    check_one_family(nordic, latin);
    std::vector<glyph> glyphs(nordic.glyphs.begin(), nordic.glyphs.begin() + 256);
    for (unsigned code = 0; code < 256; ++code) {
        if (cp865[code] == cp437[code]) continue;
        const std::size_t from = find_code(cp850, cp437[code]);
        if (from == 256 || is_blank(latin.glyphs[from])) {
            fail(latin.path + ": no glyph for " + char_name(cp437[code]));
        }
        glyphs[code] = latin.glyphs[from];
    }
    return glyphs;
}

// ---------------------------------------------------------------------------
// The 8x16 text-screen font, put into code page 437 order by its unicode
// table. NUL shows as a blank.

std::vector<glyph> build_text_font(const psf_font& font, bool& reordered) {
    if (!font.has_table()) fail(font.path + ": has no unicode table to check its glyph order by");
    std::vector<glyph> glyphs(256, glyph(16, 0));
    reordered = false;
    for (unsigned code = 1; code < 256; ++code) {
        std::size_t index = 0;
        while (index < font.glyphs.size() && !shows(font, index, cp437[code])) ++index;
        if (index == font.glyphs.size()) {
            fail(font.path + ": no glyph for " + char_name(cp437[code]) + " (code page 437 " +
                 code_name(code) + ")");
        }
        glyphs[code] = font.glyphs[index];
        reordered = reordered || index != code;
    }
    return glyphs;
}

// ---------------------------------------------------------------------------
// The stroked font, from Hershey data in James Hurt's format: one record a
// glyph, a 5-column glyph number, a 3-column vertex count, then two
// characters a vertex, each coordinate being the character less 'R'. The
// first vertex holds the left and right bounds; " R" lifts the pen. A long
// record may run on over the following lines.

struct vertex {
    int x;
    int y;
    bool draw;
};

struct hershey_glyph {
    int left = 0;
    int right = 0;
    std::vector<vertex> vertices;
};

constexpr int ascii_first = 32;
constexpr int ascii_count = 95;
constexpr int triplex_cap_height = 21;

int parse_field(const std::string& field, const std::string& where) {
    const auto digits = field.find_first_not_of(' ');
    if (digits == std::string::npos || field.find_first_not_of("0123456789", digits) != std::string::npos) {
        fail(where + ": \"" + field + "\" is not a number");
    }
    return std::stoi(field.substr(digits));
}

int coordinate(char c, const std::string& where) {
    if (c < '!' || c > '~') fail(where + ": a coordinate outside the format's characters");
    return c - 'R';
}

hershey_glyph decode_record(const std::string& pairs, const std::string& where) {
    hershey_glyph g;
    g.left = coordinate(pairs[0], where);
    g.right = coordinate(pairs[1], where);
    bool pen_down = false;
    for (std::size_t i = 2; i + 1 < pairs.size(); i += 2) {
        if (pairs[i] == ' ' && pairs[i + 1] == 'R') {
            pen_down = false;
            continue;
        }
        g.vertices.push_back({coordinate(pairs[i], where), coordinate(pairs[i + 1], where), pen_down});
        pen_down = true;
    }
    return g;
}

std::vector<hershey_glyph> parse_hershey(const std::string& path) {
    const std::vector<std::string> lines = read_lines(path);
    std::vector<hershey_glyph> glyphs;
    std::size_t next = 0;
    while (next < lines.size() && glyphs.size() < ascii_count) {
        const std::string& head = lines[next++];
        if (head.find_first_not_of(' ') == std::string::npos) continue;
        const std::string where = path + ":" + std::to_string(next);
        if (head.size() < 10) fail(where + ": a record too short to hold its header and bounds");
        parse_field(head.substr(0, 5), where);
        const auto count = static_cast<std::size_t>(parse_field(head.substr(5, 3), where));
        std::string pairs = head.substr(8);
        while (pairs.size() < 2 * count && next < lines.size()) pairs += lines[next++];
        if (count == 0 || pairs.size() != 2 * count) {
            fail(where + ": the record does not hold the " + std::to_string(count) +
                 " vertices its header gives");
        }
        glyphs.push_back(decode_record(pairs, where));
    }
    if (glyphs.size() < ascii_count) fail(path + ": fewer than 95 glyphs (ASCII 32 to 126)");
    return glyphs;
}

// A glyph whose bounds give it no advance is a fault in the data (this
// font's 'J' has its right bound on its left one); it gets the side bearing
// of its left side on its right as well.
void repair_bounds(hershey_glyph& g, int code, const std::string& path) {
    if (g.right > g.left) return;
    if (g.vertices.empty()) fail(path + ": glyph " + code_name(code) + " is empty and has no advance");
    int min_x = g.vertices.front().x;
    int max_x = min_x;
    for (const vertex& v : g.vertices) {
        min_x = std::min(min_x, v.x);
        max_x = std::max(max_x, v.x);
    }
    g.right = max_x + std::max(min_x - g.left, 0);
    if (g.right <= g.left) fail(path + ": glyph " + code_name(code) + " has no advance");
}

struct vertical_extent {
    int top;
    int bottom;
};

vertical_extent extent_of(const std::vector<hershey_glyph>& glyphs, char first, char last) {
    vertical_extent extent{1000, -1000};
    for (char c = first; c <= last; ++c) {
        for (const vertex& v : glyphs[static_cast<std::size_t>(c - ascii_first)].vertices) {
            extent.top = std::min(extent.top, v.y);
            extent.bottom = std::max(extent.bottom, v.y);
        }
    }
    return extent;
}

// The triplex font draws the stem of 'I' as three upright strokes side by
// side (simplex has one, duplex two).
int upright_stems(const hershey_glyph& g) {
    int stems = 0;
    for (std::size_t i = 1; i < g.vertices.size(); ++i) {
        const vertex& from = g.vertices[i - 1];
        const vertex& to = g.vertices[i];
        if (to.draw && to.x == from.x && 2 * std::abs(to.y - from.y) > triplex_cap_height) ++stems;
    }
    return stems;
}

struct stroked_font {
    std::vector<hershey_glyph> glyphs;
    int cap_top = 0;
    int descender_bottom = 0;
    std::vector<int> repaired;  // codes whose bounds were repaired
};

stroked_font build_stroked_font(const std::string& path) {
    stroked_font font{parse_hershey(path), 0, 0, {}};
    for (int code = ascii_first; code < ascii_first + ascii_count; ++code) {
        hershey_glyph& g = font.glyphs[static_cast<std::size_t>(code - ascii_first)];
        if (g.right <= g.left) font.repaired.push_back(code);
        repair_bounds(g, code, path);
    }
    const vertical_extent capitals = extent_of(font.glyphs, 'A', 'Z');
    const vertical_extent h = extent_of(font.glyphs, 'H', 'H');
    if (h.bottom - h.top != triplex_cap_height || h.top != capitals.top) {
        fail(path + ": its 'H' is " + std::to_string(h.bottom - h.top) +
             " units high, not the triplex font's 21");
    }
    const int stems = upright_stems(font.glyphs['I' - ascii_first]);
    if (stems != 3) {
        fail(path + ": its 'I' has " + std::to_string(stems) +
             " upright strokes, not the triplex font's three");
    }
    font.cap_top = capitals.top;
    font.descender_bottom = extent_of(font.glyphs, 'a', 'z').bottom;
    return font;
}

// ---------------------------------------------------------------------------
// The generated source.

struct inputs {
    std::string graphics_font;
    std::string graphics_patch;
    std::string text_font;
    std::string stroked_font;
    std::string output;
};

void write_bitmap_table(std::ostream& out, const char* name, const std::vector<glyph>& glyphs) {
    const std::size_t rows = glyphs.front().size();
    out << "const std::uint8_t " << name << "[256][" << rows << "] = {\n";
    for (unsigned code = 0; code < 256; ++code) {
        out << "    {";
        for (std::size_t row = 0; row < rows; ++row) {
            out << (row == 0 ? "" : ", ") << "0x" << hex(glyphs[code][row], 2);
        }
        out << "},  // " << code_name(code) << "\n";
    }
    out << "};\n\n";
}

void write_stroked_tables(std::ostream& out, const stroked_font& font) {
    out << "const stroked_glyph stroked_glyphs[stroked_glyph_count] = {\n";
    std::size_t first = 0;
    for (std::size_t i = 0; i < font.glyphs.size(); ++i) {
        const hershey_glyph& g = font.glyphs[i];
        out << "    {" << g.left << ", " << g.right << ", " << first << ", " << g.vertices.size() << "},  // "
            << code_name(static_cast<unsigned>(i + ascii_first)) << " '" << static_cast<char>(i + ascii_first)
            << "'\n";
        first += g.vertices.size();
    }
    out << "};\n\nconst stroked_vertex stroked_vertices[] = {\n";
    for (const hershey_glyph& g : font.glyphs) {
        for (std::size_t i = 0; i < g.vertices.size(); ++i) {
            const vertex& v = g.vertices[i];
            out << (i % 8 == 0 ? "    " : " ") << "{" << v.x << ", " << v.y << ", "
                << (v.draw ? "true" : "false") << "},";
            if (i % 8 == 7 || i + 1 == g.vertices.size()) out << "\n";
        }
    }
    out << "};\n\n";
    out << "const int stroked_cap_top = " << font.cap_top << ";\n";
    out << "const int stroked_descender_bottom = " << font.descender_bottom << ";\n\n";
}

std::string generate(const inputs& in) {
    const psf_font nordic = load_psf(in.graphics_font, 8);
    const psf_font latin = load_psf(in.graphics_patch, 8);
    const std::vector<glyph> graphics = build_graphics_font(nordic, latin);
    bool reordered = false;
    const std::vector<glyph> text = build_text_font(load_psf(in.text_font, 16), reordered);
    const stroked_font stroked = build_stroked_font(in.stroked_font);

    std::ostringstream out;
    out << "// Glyph tables generated by tools/fontgen at build time; never edit or commit.\n"
        << "// 8x8 graphics font: " << in.graphics_font << ", with 0x9B, 0x9D and 0xAF\n"
        << "//   (cent, yen, right guillemet) from " << in.graphics_patch << ".\n"
        << "// 8x16 text font: " << in.text_font
        << (reordered ? ", reordered into code page 437 order.\n" : ", stored in code page 437 order.\n")
        << "// Stroked font: " << in.stroked_font << ", ASCII 32 to 126.\n";
    for (int code : stroked.repaired) {
        out << "//   Glyph " << code_name(static_cast<unsigned>(code))
            << " had no advance; its right bound was repaired.\n";
    }
    out << "#include \"platform/fonts/font_data.h\"\n\nnamespace pc::fonts::data {\n\n";
    write_bitmap_table(out, "graphics_font", graphics);
    write_bitmap_table(out, "text_font", text);
    write_stroked_tables(out, stroked);
    out << "}  // namespace pc::fonts::data\n";
    return out.str();
}

// Writes beside the target and renames, so a failed run never leaves a
// half-written source that the build would take as up to date.
void write_file(const std::string& path, const std::string& text) {
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) fail(partial + ": cannot write the file");
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) fail(path + ": cannot write the file: " + error.message());
}

inputs parse_arguments(int argc, char** argv) {
    const std::map<std::string, std::string inputs::*> options = {
        {"--graphics-font", &inputs::graphics_font},
        {"--graphics-patch", &inputs::graphics_patch},
        {"--text-font", &inputs::text_font},
        {"--stroked-font", &inputs::stroked_font},
        {"--output", &inputs::output},
    };
    inputs in;
    for (int i = 1; i < argc; i += 2) {
        const auto option = options.find(argv[i]);
        if (option == options.end() || i + 1 >= argc) fail(std::string("bad argument: ") + argv[i]);
        in.*(option->second) = argv[i + 1];
    }
    for (const auto& [name, member] : options) {
        if ((in.*member).empty()) fail("missing " + name);
    }
    return in;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const inputs in = parse_arguments(argc, argv);
        write_file(in.output, generate(in));
        return 0;
    } catch (const conversion_error& error) {
        std::cerr << "fontgen: " << error.what() << "\n";
        return 1;
    }
}
