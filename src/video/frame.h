#pragma once
#include <array>
#include <cstdint>

// Pixel layout of the 16-bit display: how 8-bit components are packed (as a video surface
// describes it with shifts and lost bits). The default is 5-6-5.
struct PixelFormat {
    uint8_t rshift = 11, gshift = 5, bshift = 0;
    uint8_t rloss = 3, gloss = 2, bloss = 3;
};

inline uint16_t map_rgb(const PixelFormat& f, int r, int g, int b) {
    return uint16_t(((unsigned(r & 0xFF) >> f.rloss) << f.rshift) |
                    ((unsigned(g & 0xFF) >> f.gloss) << f.gshift) |
                    ((unsigned(b & 0xFF) >> f.bloss) << f.bshift));
}

constexpr int FRAME_WIDTH = 320;
constexpr int FRAME_HEIGHT = 240;

// Where the renderers draw: row 0 pixel 0 of the 320 x 240 frame, the row stride in pixels and
// the number of frame rows that exist in memory there (a frame placed inside the screen surface
// loses its last rows below the screen; those rows are never written).
struct FrameTarget {
    uint16_t* origin = nullptr;
    int stride = FRAME_WIDTH;
    int rows = FRAME_HEIGHT;
};

// Display pixel of each GRB 3-3-2 byte, for SCREEN 8 (the YJK modes take their display fields
// from its pure red, green and blue).
using ScreenEightColors = std::array<uint16_t, 256>;

void build_screen_eight_colors(ScreenEightColors& colors, const PixelFormat& format);
