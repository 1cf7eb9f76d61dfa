// icon: makes the desktop icon out of a screenshot of the game's title screen.
// The build runs it on the simulator's picture: it cuts the given pieces out
// of the screen, stacks them one above the other, centred on a black square,
// and scales the square to the icon's size by averaging the pixels each icon
// pixel covers, so that the title's thin strokes stay smooth when small.
//
//   icon --shot title.png --output driftkey.png --size 128
//        --piece X,Y,WIDTH,HEIGHT [--piece ...]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <png.h>

namespace {

struct piece {
    int x, y, width, height;
};

struct picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // 3 bytes a pixel, row after row

    unsigned char* at(int px, int py) { return &rgb[(static_cast<std::size_t>(py) * width + px) * 3]; }
};

int fail(const std::string& why) {
    std::fprintf(stderr, "icon: %s\n", why.c_str());
    return 1;
}

bool read_png(const char* path, picture* out, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path) == 0) {
        *error = std::string(path) + ": " + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    out->width = static_cast<int>(image.width);
    out->height = static_cast<int>(image.height);
    out->rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) == 0) {
        *error = std::string(path) + ": " + image.message;
        return false;
    }
    return true;
}

bool write_png(const char* path, const picture& in, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(in.width);
    image.height = static_cast<png_uint_32>(in.height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path, 0, in.rgb.data(), 0, nullptr) == 0) {
        *error = std::string(path) + ": " + image.message;
        return false;
    }
    return true;
}

bool parse_piece(const char* text, piece* out) {
    char tail = 0;
    return std::sscanf(text, "%d,%d,%d,%d%c", &out->x, &out->y, &out->width, &out->height, &tail) == 4 &&
           out->x >= 0 && out->y >= 0 && out->width > 0 && out->height > 0;
}

// The pieces one above the other, each centred across, with a gap of a
// quarter of the tallest piece between them and around them.
picture stack_pieces(picture& shot, const std::vector<piece>& pieces) {
    int widest = 0, tallest = 0, total_height = 0;
    for (const piece& p : pieces) {
        widest = std::max(widest, p.width);
        tallest = std::max(tallest, p.height);
        total_height += p.height;
    }
    const int gap = std::max(1, tallest / 4);
    total_height += gap * static_cast<int>(pieces.size() - 1);
    picture square;
    square.width = square.height = std::max(widest, total_height) + 2 * gap;
    square.rgb.assign(static_cast<std::size_t>(square.width) * square.height * 3, 0);
    int top = (square.height - total_height) / 2;
    for (const piece& p : pieces) {
        const int left = (square.width - p.width) / 2;
        for (int row = 0; row < p.height; ++row) {
            std::memcpy(square.at(left, top + row), shot.at(p.x, p.y + row),
                        static_cast<std::size_t>(p.width) * 3);
        }
        top += p.height + gap;
    }
    return square;
}

// Each icon pixel is the average of the square's pixels under it, a pixel cut
// by the icon pixel's edge counting with the part of it that lies inside.
picture scale_to(picture& square, int size) {
    picture icon;
    icon.width = icon.height = size;
    icon.rgb.resize(static_cast<std::size_t>(size) * size * 3);
    const double step = static_cast<double>(square.width) / size;
    // The first and one past the last square pixel under [from, to).
    const auto covered = [&](double from, double to) {
        return std::pair<int, int>(static_cast<int>(from),
                                   std::min(square.width, static_cast<int>(std::ceil(to))));
    };
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double sum[3] = {0, 0, 0};
            const double x0 = x * step, x1 = (x + 1) * step, y0 = y * step, y1 = (y + 1) * step;
            const auto [first_row, end_row] = covered(y0, y1);
            const auto [first_column, end_column] = covered(x0, x1);
            for (int sy = first_row; sy < end_row; ++sy) {
                const double wy = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
                for (int sx = first_column; sx < end_column; ++sx) {
                    const double w = wy * (std::min<double>(sx + 1, x1) - std::max<double>(sx, x0));
                    const unsigned char* source = square.at(sx, sy);
                    for (int c = 0; c < 3; ++c) sum[c] += w * source[c];
                }
            }
            for (int c = 0; c < 3; ++c) {
                icon.at(x, y)[c] = static_cast<unsigned char>(std::lround(sum[c] / (step * step)));
            }
        }
    }
    return icon;
}

}  // namespace

int main(int argc, char** argv) {
    const char* shot_path = nullptr;
    const char* output_path = nullptr;
    int size = 0;
    std::vector<piece> pieces;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return fail(option + " needs a value");
        const char* value = argv[++i];
        if (option == "--shot") {
            shot_path = value;
        } else if (option == "--output") {
            output_path = value;
        } else if (option == "--size") {
            size = std::atoi(value);
        } else if (option == "--piece") {
            piece p{};
            if (!parse_piece(value, &p))
                return fail(std::string("--piece takes X,Y,WIDTH,HEIGHT, not ") + value);
            pieces.push_back(p);
        } else {
            return fail("unknown option " + option);
        }
    }
    if (shot_path == nullptr || output_path == nullptr || size < 1 || size > 1024 || pieces.empty()) {
        return fail("usage: icon --shot SHOT.png --output ICON.png --size N --piece X,Y,WIDTH,HEIGHT...");
    }
    picture shot;
    std::string error;
    if (!read_png(shot_path, &shot, &error)) return fail(error);
    for (const piece& p : pieces) {
        if (p.x + p.width > shot.width || p.y + p.height > shot.height) {
            return fail("a piece reaches past the " + std::to_string(shot.width) + "x" +
                        std::to_string(shot.height) + " screenshot");
        }
    }
    picture square = stack_pieces(shot, pieces);
    if (!write_png(output_path, scale_to(square, size), &error)) return fail(error);
    return 0;
}
