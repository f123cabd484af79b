#pragma once
#include <cstdint>

// The built-in bitmap font: one glyph per byte value (the upper half Latin-1), one byte per
// pixel row from the top, bit 5 the leftmost pixel and bit 0 the rightmost.
constexpr int FONT_WIDTH = 6;
constexpr int FONT_HEIGHT = 10;
extern const uint8_t kFont6x10[256][FONT_HEIGHT];
