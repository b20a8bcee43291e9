// The logo drawn as rows of palette letters and encoded as a 16-colour BMP; see product_logo.h.
// Letters: '.' background (silver), '#' outline (navy), 'w' highlight (white), 'b' shield
// (blue), 'y' keyhole (yellow), 'o' keyhole shadow (olive).
#include "store/product_logo.h"

#include <array>
#include <cstdint>
#include <stdexcept>

namespace warden::store {
namespace {

constexpr std::array<std::string_view, kLogoSize> kDrawing{
    "................................", "................................",
    "................................", "...##########################...",
    "...#wwwwwwwwwwwwwwwwwwwwwwww#...", "...#wbbbbbbbbbbbbbbbbbbbbbbb#...",
    "...#wbbbbbbbbbbbbbbbbbbbbbbb#...", "...#wbbbbbbbbbbbbbbbbbbbbbbb#...",
    "...#wbbbbbbbbbbbbbbbbbbbbbbb#...", "...#wbbbbbbbbbyyyybbbbbbbbbb#...",
    "...#wbbbbbbbbyyyyyybbbbbbbbb#...", "...#wbbbbbbbbyyyyyyobbbbbbbb#...",
    "...#wbbbbbbbyyyyyyyybbbbbbbb#...", "...#wbbbbbbbbyyyyyyoobbbbbbb#...",
    "...#wbbbbbbbbyyyyyyobbbbbbbb#...", "...#wbbbbbbbbbyyyyoobbbbbbbb#...",
    "...#wbbbbbbbbbyyyyobbbbbbbbb#...", "...#wbbbbbbbbbyyyyobbbbbbbbb#...",
    "....#wbbbbbbbbyyyyobbbbbbbb#....", ".....#wbbbbbbbyyyyobbbbbbb#.....",
    "......#wbbbbbbyyyyobbbbbb#......", ".......#wbbbbyyyyyybbbbb#.......",
    "........#wbbbyyyyyyobbb#........", ".........#wbbboooooobb#.........",
    "..........#wbbbbbbbbb#..........", "...........#wbbbbbbb#...........",
    "............#wbbbbb#............", ".............#wbbb#.............",
    "..............#wb#..............", "...............##...............",
    "................................", "................................",
};

// The 16 colours of the palette, as blue, green, red.
constexpr std::array<std::array<std::uint8_t, 3>, 16> kPalette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0x80},
    {0x00, 0x80, 0x00},
    {0x00, 0x80, 0x80},
    {0x80, 0x00, 0x00},
    {0x80, 0x00, 0x80},
    {0x80, 0x80, 0x00},
    {0xC0, 0xC0, 0xC0},
    {0x80, 0x80, 0x80},
    {0x00, 0x00, 0xFF},
    {0x00, 0xFF, 0x00},
    {0x00, 0xFF, 0xFF},
    {0xFF, 0x00, 0x00},
    {0xFF, 0x00, 0xFF},
    {0xFF, 0xFF, 0x00},
    {0xFF, 0xFF, 0xFF},
}};

std::uint8_t paletteIndex(char letter) {
    switch (letter) {
        case '.':
            return 7;  // silver
        case '#':
            return 4;  // navy
        case 'w':
            return 15;  // white
        case 'b':
            return 12;  // blue
        case 'y':
            return 11;  // yellow
        case 'o':
            return 3;  // olive
        default:
            throw std::logic_error("unknown letter in the logo drawing");
    }
}

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

}  // namespace

std::string logoBitmap() {
    constexpr std::uint32_t kRowBytes = kLogoSize / 2;  // two pixels a byte; a multiple of 4
    constexpr std::uint32_t kPixelBytes = kRowBytes * kLogoSize;
    constexpr std::uint32_t kHeaderBytes = 14 + 40 + 16 * 4;
    std::string out;
    out += "BM";
    put32(out, kHeaderBytes + kPixelBytes);  // file size
    put32(out, 0);                           // reserved
    put32(out, kHeaderBytes);                // offset of the pixels
    put32(out, 40);                          // size of the information header
    put32(out, kLogoSize);                   // width
    put32(out, kLogoSize);                   // height: positive, so rows run bottom-up
    put16(out, 1);                           // planes
    put16(out, 4);                           // bits per pixel
    put32(out, 0);                           // no compression
    put32(out, kPixelBytes);
    put32(out, 2835);  // 72 dots per inch, horizontally
    put32(out, 2835);  // and vertically
    put32(out, 16);    // colours used
    put32(out, 0);     // all of them important
    for (const auto& colour : kPalette) {
        out += static_cast<char>(colour[0]);
        out += static_cast<char>(colour[1]);
        out += static_cast<char>(colour[2]);
        out += '\0';
    }
    for (int row = kLogoSize - 1; row >= 0; --row) {
        const std::string_view line = kDrawing[static_cast<std::size_t>(row)];
        for (std::size_t x = 0; x < line.size(); x += 2) {
            out += static_cast<char>((paletteIndex(line[x]) << 4) | paletteIndex(line[x + 1]));
        }
    }
    return out;
}

}  // namespace warden::store
