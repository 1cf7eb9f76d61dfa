// The virtual PC's graphics library: adapters, modes, drawing and text on the
// indexed framebuffer. Game code draws only through these calls.
#pragma once

#include <cstdint>

namespace pc {

// Graphics drivers, as detectgraph reports them and initgraph takes them.
enum graphics_driver : int {
    DETECT = 0,
    CGA = 1,
    MCGA = 2,
    EGA = 3,
    EGA64 = 4,
    EGAMONO = 5,
    IBM8514 = 6,
    HERCMONO = 7,
    ATT400 = 8,
    VGA = 9,
    PC3270 = 10,
};

// Graphics modes of the drivers above.
enum graphics_mode : int {
    CGAHI = 4,
    MCGAHI = 5,
    EGAHI = 1,
    VGAHI = 2,
    HERCMONOHI = 0,
};

// graphresult codes.
enum graphics_error : int {
    grOk = 0,
    grNoInitGraph = -1,
    grNotDetected = -2,
    grInvalidDriver = -4,
    grInvalidMode = -10,
    grInvalidFont = -13,
};

enum colours : int {
    BLACK,
    BLUE,
    GREEN,
    CYAN,
    RED,
    MAGENTA,
    BROWN,
    LIGHTGRAY,
    DARKGRAY,
    LIGHTBLUE,
    LIGHTGREEN,
    LIGHTCYAN,
    LIGHTRED,
    LIGHTMAGENTA,
    YELLOW,
    WHITE,
};

enum fill_patterns : int { EMPTY_FILL = 0, SOLID_FILL = 1 };
enum write_modes : int { COPY_PUT = 0 };
enum font_names : int { DEFAULT_FONT = 0, TRIPLEX_FONT = 1 };
enum directions : int { HORIZ_DIR = 0, VERT_DIR = 1 };
enum justifications : int {
    LEFT_TEXT = 0,
    CENTER_TEXT = 1,
    RIGHT_TEXT = 2,
    BOTTOM_TEXT = 0,
    TOP_TEXT = 2,
};

struct textsettingstype {
    int font;
    int direction;
    int charsize;
    int horiz;
    int vert;
};

// What the linker puts in the program: one token per driver or font that
// registerbgidriver / registerbgifont accept.
struct linked_driver {
    const char* name;
};
struct linked_font {
    const char* name;
    int font;
};
extern const linked_driver CGA_driver;
extern const linked_driver EGAVGA_driver;
extern const linked_driver Herc_driver;
extern const linked_font triplex_font;

// Registers a driver linked into the program. Returns its driver number, or a
// negative graphics error when the machine refuses it.
int registerbgidriver(const linked_driver& driver);
// Registers a stroked font linked into the program. Returns its font number
// (TRIPLEX_FONT for the triplex font), or a negative graphics error.
int registerbgifont(const linked_font& font);

// Reports the adapter the machine has and its highest mode. An unknown
// adapter gives *driver = grNotDetected.
void detectgraph(int* driver, int* mode);
// Opens graphics in the given driver and mode (DETECT detects first) and
// resets the drawing state to its defaults. path is ignored: every driver is
// linked in. Sets graphresult.
void initgraph(int* driver, int* mode, const char* path);
// Leaves graphics for the text mode; drawing afterwards is an error.
void closegraph();
// Shows the text mode that was in force before graphics were opened.
void restorecrtmode();
int graphresult();

int getmaxx();
int getmaxy();
int getmaxcolor();
int getbkcolor();

void setcolor(int colour);
int getcolor();
void setfillstyle(int pattern, int colour);
// Sets the write mode of lines. Only COPY_PUT is offered, the mode every
// drawing uses: each pixel drawn replaces the one there.
void setwritemode(int mode);
void settextstyle(int font, int direction, int size);
void settextjustify(int horiz, int vert);
void gettextsettings(textsettingstype* settings);
int textwidth(const char* text);
int textheight(const char* text);

void cleardevice();
void putpixel(int x, int y, int colour);
int getpixel(int x, int y);
// Draws from (x1, y1) to (x2, y2), both ends included, in the current colour.
void line(int x1, int y1, int x2, int y2);
// Fills the inclusive rectangle with the fill colour; no outline.
void bar(int left, int top, int right, int bottom);
// Fills the face like bar, then outlines it in the current colour. Only the
// flat box of depth 0 is offered, so topflag changes nothing.
void bar3d(int left, int top, int right, int bottom, int depth, int topflag);
// Draws text at (x, y) in the current font, size, justification and colour.
void outtextxy(int x, int y, const char* text);

// Bytes that getimage needs for the inclusive rectangle.
unsigned imagesize(int left, int top, int right, int bottom);
// Copies the inclusive rectangle into block (imagesize bytes).
void getimage(int left, int top, int right, int bottom, void* block);
// Copies a block back with its top-left corner at (x, y), replacing each
// pixel; op must be COPY_PUT, the only mode offered. What lies past an edge
// of the screen is cut off.
void putimage(int x, int y, const void* block, int op);

}  // namespace pc
