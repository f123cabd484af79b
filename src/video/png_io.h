#pragma once
#include <cstdint>

// PNG files of 16-bit 5-6-5 pixels (red in bits 15..11, green 10..5, blue 4..0), for save-state
// thumbnails and screenshots. No SDL: the headless runner writes screenshots with it too.

// Writes `width` x `height` pixels (rows `stride` pixels apart) as an 8-bit RGB image without
// interlace. Each field is widened by shifting (red << 3, green << 2, blue << 3), so reading the
// file back gives every 5-6-5 value exactly. False when the file or the encoder cannot be made
// or a write fails.
bool png_write_565(const char* path, const uint16_t* pixels, int width, int height, int stride);

// Reads a PNG into `pixels` (room for `max_width` x `max_height`, rows `stride` pixels apart),
// from the top-left corner; the pixels outside the image are left as they were. Each pixel
// keeps the top 5/6/5 bits of its red, green and blue (grey images: the grey value for all
// three; alpha is ignored). False, with nothing written, when the file is missing, is no PNG,
// cannot be decoded or is wider or taller than the room. `width` / `height` receive the size
// read when given.
bool png_read_565(const char* path, uint16_t* pixels, int max_width, int max_height, int stride,
                  int* width = nullptr, int* height = nullptr);

// The 8-bit components a 5-6-5 pixel is written with, and the pixel read back from them.
inline void rgb_of_565(uint16_t p, uint8_t& r, uint8_t& g, uint8_t& b) {
    r = uint8_t((p >> 11) << 3);
    g = uint8_t(((p >> 5) & 0x3F) << 2);
    b = uint8_t((p & 0x1F) << 3);
}
inline uint16_t pixel_565(uint8_t r, uint8_t g, uint8_t b) {
    return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}
