#pragma once
// The desktop window: its scale, its title and full screen.
#include <string>

struct Video;

constexpr int WINDOW_SCALE_MIN = 1, WINDOW_SCALE_MAX = 4, WINDOW_SCALE_DEFAULT = 2;
constexpr const char* WINDOW_TITLE = "MSX";

// The window shows each screen pixel as scale x scale pixels (before the screen opens).
void set_window_scale(int scale);
// Full screen on or off; false when the display cannot switch.
bool toggle_full_screen(Video& v);
// "MSX", or "MSX - GAME" while a game other than the default one is loaded.
std::string window_title(const std::string& game);
void set_window_title(const std::string& game);
