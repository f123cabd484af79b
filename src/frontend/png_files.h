#pragma once
// 16-bit surfaces as 5-6-5 PNG files: the save slots' thumbnails, the file selector's preview,
// screenshots.
#include <string>

struct SDL_Surface;
struct Video;

bool load_png_into(SDL_Surface* surface, const char* path);
bool write_png(SDL_Surface* surface, const char* path);
// Halves the emulator surface into `thumbnail` (pixel (x, y) from (2x, 2y)) and writes it.
bool write_thumbnail(Video& v, SDL_Surface* thumbnail, const char* path);
// The number the next screenshot takes: after the highest "screenshot_%d.png" in <home>/scr and
// not below the one the program counted to (stored in the video record).
int next_screenshot_number(Video& v, const std::string& home);
// The emulator surface as "<home>/scr/screenshot_%d.png" with that number, or the first one
// after it that no file holds; the number then moves on. A file is never replaced.
bool take_screenshot(Video& v, const std::string& home);
