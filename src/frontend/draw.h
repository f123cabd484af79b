#pragma once
// The drawing layer: the display and its work surfaces, fills, blits, the menu backgrounds,
// text in the built-in font, the splash screen.
#include <cstdint>
#include <string>

#include "frontend/font.h"
#include "video/frame.h"

struct SDL_Surface;
struct SDL_PixelFormat;
struct _SDL_Joystick;
struct PlatformState;

constexpr int SCREEN_WIDTH = 400;
constexpr int SCREEN_HEIGHT = 240;
constexpr int SCREEN_BPP = 16;
constexpr int EMULATOR_WIDTH = 320;
constexpr int EMULATOR_HEIGHT = 240;
constexpr int THUMBNAIL_WIDTH = 160;
constexpr int THUMBNAIL_HEIGHT = 120;
constexpr int THUMBNAIL_COUNT = 5;
constexpr int TEXT_LINE_HEIGHT = 10;
constexpr int SCREENSHOT_NUMBER_MAX = 1000000; // screenshot numbers stop below it

// Images the program reads from its folder, and the version shown on the splash screen.
constexpr const char* SPLASH_IMAGE = "./splash.png";
constexpr const char* MAIN_BACKGROUND_IMAGE = "./background.png";
constexpr const char* THUMB_IMAGE = "./thumb.png";
constexpr const char* MENU_BACKGROUND_IMAGE = "./help.png";
constexpr const char* SPLASH_VERSION_TEXT = "1.1.0";

// The display, the work surfaces and the menu images. All surfaces are 16 bits per pixel in
// the screen's format; they live until the process ends.
struct Video {
    SDL_Surface* screen = nullptr;                 // 400 x 240, every primitive draws here
    SDL_Surface* emulator = nullptr;               // 320 x 240, the emulated picture
    SDL_Surface* thumbnails[THUMBNAIL_COUNT] = {}; // 160 x 120, one per save slot
    SDL_Surface* preview = nullptr;                // 160 x 120, the file selector's thumbnail
    _SDL_Joystick* joystick = nullptr;
    const uint8_t (*font)[FONT_HEIGHT] = nullptr;

    // Images, loaded on first use and converted to the screen's format (null when missing).
    SDL_Surface* splash_image = nullptr;
    SDL_Surface* main_background = nullptr;
    SDL_Surface* thumb_image = nullptr;
    SDL_Surface* menu_background = nullptr;
    bool splash_loaded = false, main_images_loaded = false, menu_background_loaded = false;
    // The image last blitted as a menu background; text cells take their pixels from it.
    SDL_Surface* current_background = nullptr;

    int screenshot_number = 0;
    // False: frames are drawn but never handed to the display (the fuzz targets, where the
    // dummy driver's copy of each frame would cost most of the run).
    bool present = true;
};

// SDL, the joystick, the screen and the work surfaces. False when SDL, its video, the video
// mode or a surface cannot be made.
bool open_video(Video& v);
// Frees the work surfaces and images (the screen belongs to SDL). Tests use it; the program
// keeps everything until it ends.
void video_release(Video& v);

// The core's description of an SDL pixel format, so its colours equal SDL_MapRGB's.
PixelFormat pixel_format_of(const SDL_PixelFormat* format);
// Row `y` of a surface of 16-bit pixels.
uint16_t* surface_row(SDL_Surface* s, int y);
const uint16_t* surface_row(const SDL_Surface* s, int y);
// The surface has 16-bit pixels in memory.
bool is_16bit(const SDL_Surface* s);

uint16_t map_rgb(const Video& v, int r, int g, int b);
void flip_screen(Video& v);
void clear_screen(Video& v); // both buffers of a double-buffered display
void fill_screen(Video& v, uint16_t colour);
void fill_emulator_surface(Video& v, uint16_t colour);
// Fills the (w + 1) x (h + 1) pixels from (x, y) to (x + w, y + h), clipped to the screen.
void fill_rect(Video& v, int x, int y, int w, int h, uint16_t colour);
// Copies the same inclusive rectangle from the current background image (black without one).
void restore_background_rect(Video& v, int x, int y, int w, int h);
void blit_at(Video& v, int x, int y, SDL_Surface* image);
void draw_menu_background(Video& v);
void draw_main_background(Video& v);

// Text, 6 pixels a character: 0xC2 b draws glyph b and 0xC3 b glyph b | 0x40 (UTF-8 Latin-1),
// other bytes their own glyph. At x 394 or more the text goes on at the starting x one line
// lower; it stops before a glyph that would not fit on the screen. draw_text keeps the current
// background image around the glyph pixels.
void draw_text(Video& v, int x, int y, const char* text, uint16_t colour);
void draw_text_opaque(Video& v, int x, int y, const char* text, uint16_t foreground,
                      uint16_t background);
// "Game: %s" with the game's name, at most `max_chars` characters (a longer name ends in ".."),
// white, right-aligned to x `right` at y 5.
constexpr int GAME_TITLE_RIGHT = 360, GAME_TITLE_MAX = 29;
void draw_game_title(Video& v, const std::string& game, int right = GAME_TITLE_RIGHT,
                     int max_chars = GAME_TITLE_MAX);
// Blanks up to n characters and the terminating zero at n (room for n + 1 bytes).
void pad_text(char* buffer, int n);

// The splash image with the version on both display buffers, then up to 50 readings of the
// buttons (fewer when START or B is held).
void show_splash(Video& v, PlatformState& p);
