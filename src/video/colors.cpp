#include <cstddef>

#include "video/frame.h"

// The chip shows all 256 GRB 3-3-2 colours: each 3-bit level k of green and red is k x 255 / 7
// and each 2-bit level of blue k x 255 / 3, rounded to the nearest integer (no floating point:
// the handheld has no FPU).
void build_screen_eight_colors(ScreenEightColors& colors, const PixelFormat& format) {
    for (int grb = 0; grb < 256; ++grb) {
        const int g = grb >> 5, r = (grb >> 2) & 7, b = grb & 3;
        colors[std::size_t(grb)] = map_rgb(format, (r * 255 + 3) / 7, (g * 255 + 3) / 7, b * 85);
    }
}
