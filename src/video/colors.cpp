#include "video/frame.h"

void build_screen_eight_colors(ScreenEightColors& colors, const PixelFormat& format) {
    // Only the top two bits of the 3-bit green and red fields change the colour.
    for (int r = 0; r < 4; ++r)
        for (int g = 0; g < 4; ++g)
            for (int b = 0; b < 4; ++b) {
                uint16_t pixel = map_rgb(format, r * 85, g * 85, b * 85);
                int base = g * 64 + r * 8 + b;
                for (int extra : {0, 4, 32, 36}) colors[base + extra] = pixel;
            }
}
