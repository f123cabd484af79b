/*
 * Opens the SDL window and draws text, rectangles, images and the splash picture straight into its
 * 16-bit pixels. A Video struct carries the shared state: open_video fills it, the drawing
 * functions work on its screen surface, and video_release frees what it owns. Text goes through
 * layout_text, which decodes and places the glyphs while each caller supplies the painting of one
 * cell. The last background drawn stays in current_background, so that text and restored
 * rectangles can bring its pixels back. What is drawn counts as shown only after flip_screen, and
 * map_rgb and create_surface need the screen to exist.
 */
#include "frontend/draw.h"

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/font.h"
#include "frontend/platform.h"

namespace {

// A line breaks once the next cell would start here or further right. Text from x = 0 holds 66
// glyphs: the last starts at 390, and the following x, 396, wraps.
constexpr int TEXT_WRAP_X = SCREEN_WIDTH - FONT_WIDTH; // 394
constexpr int GAME_TITLE_Y = 5;
constexpr int SPLASH_VERSION_X = 180;
constexpr int SPLASH_VERSION_Y = 224;
constexpr int SPLASH_BUTTON_READS = 50;
constexpr uint8_t UTF8_LEAD_C2 = 0xC2; // U+0080..U+00BF: the second byte is the character
// For example C3 A9 gives A9 | 40 = E9, the Latin-1 code of e with an acute accent.
constexpr uint8_t UTF8_LEAD_C3 = 0xC3; // U+00C0..U+00FF: the second byte plus 0x40

void fill_surface(SDL_Surface* s, uint16_t colour) {
    if (!is_16bit(s)) return;
    // Filled row by row, because the pitch may be larger than the visible width and leave padding
    // between rows.
    for (int y = 0; y < s->h; ++y)
        std::fill_n(surface_row(s, y), s->w, colour);
}

// The pixel of the current background image under a screen position; black outside it.
uint16_t background_pixel(const Video& v, int x, int y) {
    // Reads the stored image, not the screen, so the result does not depend on text already drawn
    // there. An image that is missing or not 16-bit counts as black.
    const SDL_Surface* bg = v.current_background;
    if (!is_16bit(bg) || x < 0 || y < 0 || x >= bg->w || y >= bg->h) return 0;
    return surface_row(bg, y)[x];
}

// Loads an image and converts it to the screen's format; null when it cannot be read.
SDL_Surface* load_image(const Video& v, const char* path) {
    SDL_Surface* raw = IMG_Load(path);
    if (!raw || !v.screen) return raw;
    SDL_Surface* converted = SDL_ConvertSurface(raw, v.screen->format, SDL_SWSURFACE);
    // The unconverted image still serves for blitting, as SDL converts while it copies. Either way
    // the caller owns exactly one surface, since the raw one is freed only after a successful
    // conversion.
    if (!converted) return raw;
    SDL_FreeSurface(raw);
    return converted;
}

// Takes the screen's depth and colour masks, so pixels can be copied between the two without
// conversion. The screen must already be set; the result is null when SDL cannot create the
// surface.
SDL_Surface* create_surface(const Video& v, int w, int h) {
    const SDL_PixelFormat* f = v.screen->format;
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask,
                                0);
}

// Lays out `text` and hands each glyph cell that fits to `paint(glyph_rows, x, y)`.
template <class Paint>
void layout_text(const Video& v, int x, int y, const char* text, Paint paint) {
    if (!is_16bit(v.screen) || !text || !v.font) return;
    const int start_x = x;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        unsigned code = *p++;
        // A lead byte that ends the string is drawn as a character of its own; without the test on
        // *p the loop would step past the terminator.
        if ((code == UTF8_LEAD_C2 || code == UTF8_LEAD_C3) && *p) {
            code = code == UTF8_LEAD_C2 ? *p : (*p | 0x40u);
            ++p;
        }
        // The first cell that does not fit ends the whole text; nothing after it is drawn, even if
        // a later line would fit. A negative start therefore draws nothing.
        if (x < 0 || y < 0 || x + FONT_WIDTH > v.screen->w || y + FONT_HEIGHT > v.screen->h) return;
        paint(v.font[code & 0xFF], x, y);
        x += FONT_WIDTH;
        if (x >= TEXT_WRAP_X) {
            // Further lines start under the first character, not at the left edge of the screen.
            x = start_x;
            y += TEXT_LINE_HEIGHT;
        }
    }
}

// Bytes of the character at `i`: 2 for a UTF-8 Latin-1 pair, else 1 (as layout_text reads).
size_t glyph_bytes(const std::string& s, size_t i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    return (c == UTF8_LEAD_C2 || c == UTF8_LEAD_C3) && i + 1 < s.size() && s[i + 1] ? 2 : 1;
}

constexpr bool glyph_bit(uint8_t row, int column) {
    // Column 0 is the leftmost pixel and sits in bit 5 of the row byte: 0x20 lights only the left
    // column, 0x01 only the right one.
    return (row >> (FONT_WIDTH - 1 - column)) & 1;
}

// Only the glyph pixels (the splash screen's version text).
void draw_text_glyphs(Video& v, int x, int y, const char* text, uint16_t colour) {
    layout_text(v, x, y, text, [&](const uint8_t* glyph, int gx, int gy) {
        for (int r = 0; r < FONT_HEIGHT; ++r) {
            uint16_t* dst = surface_row(v.screen, gy + r) + gx;
            for (int c = 0; c < FONT_WIDTH; ++c)
                if (glyph_bit(glyph[r], c)) dst[c] = colour;
        }
    });
}

} // namespace

// The pitch is in bytes, so the offset is added before the cast to 16-bit pixels. The row is not
// range-checked: callers clip y first.
uint16_t* surface_row(SDL_Surface* s, int y) {
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch);
}

const uint16_t* surface_row(const SDL_Surface* s, int y) {
    return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(s->pixels) +
                                             size_t(y) * s->pitch);
}

bool is_16bit(const SDL_Surface* s) {
    return s && s->pixels && s->format->BytesPerPixel == 2;
}

// Copies what is needed to pack a colour without SDL: each 8-bit channel is shifted right by its
// loss, then left by its shift. In RGB565 red has loss 3 and shift 11.
PixelFormat pixel_format_of(const SDL_PixelFormat* format) {
    PixelFormat p;
    p.rshift = format->Rshift;
    p.gshift = format->Gshift;
    p.bshift = format->Bshift;
    p.rloss = format->Rloss;
    p.gloss = format->Gloss;
    p.bloss = format->Bloss;
    return p;
}

// On failure, whatever was created so far stays in `v`, where video_release can free it.
bool open_video(Video& v) {
#ifndef MSX_HANDHELD
    // A 400 x 240 window is small on a desktop: let the SDL runtime show it twice as large,
    // with sharp pixels, unless the user chose otherwise.
    setenv("SDL12COMPAT_WINDOW_SCALING", "2", 0);
    setenv("SDL12COMPAT_SCALE_METHOD", "nearest", 0);
    // The picture reaches the window through SDL's software renderer and the window's own
    // framebuffer: scaling a 400 x 240 picture costs little, while the OpenGL path costs a third
    // of a core where OpenGL itself runs in software (no graphics hardware, or a remote
    // display), its worker threads meeting on every frame. Each can still be set otherwise.
    setenv("SDL12COMPAT_OPENGL_SCALING", "0", 0);
    setenv("SDL_RENDER_DRIVER", "software", 0);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
#endif
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        // A machine without a sound device still gets a picture; the emulation runs silent.
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) return false;
    }
    SDL_JoystickEventState(SDL_ENABLE);
    if (SDL_NumJoysticks() > 0) v.joystick = SDL_JoystickOpen(0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) return false;
    v.font = kFont6x10;
    v.screen = SDL_SetVideoMode(SCREEN_WIDTH, SCREEN_HEIGHT, SCREEN_BPP, SDL_SWSURFACE);
    if (!v.screen) return false;
    SDL_WM_SetCaption("MSX", "MSX");
    // Created after the video mode is set, because create_surface copies the format of the screen.
    v.emulator = create_surface(v, EMULATOR_WIDTH, EMULATOR_HEIGHT);
    if (!v.emulator) return false;
    SDL_ShowCursor(SDL_DISABLE);
    for (SDL_Surface*& thumbnail : v.thumbnails) {
        thumbnail = create_surface(v, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
        if (!thumbnail) return false;
    }
    v.preview = create_surface(v, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
    return v.preview != nullptr;
}

// Frees the surfaces and resets the pointers, so a second call finds nothing left to free.
// Clearing the loaded flags lets the next draw load its images again.
void video_release(Video& v) {
    SDL_Surface** owned[] = {&v.emulator,    &v.preview,         &v.splash_image,
                             &v.thumb_image, &v.main_background, &v.menu_background};
    for (SDL_Surface** s : owned) {
        if (*s) SDL_FreeSurface(*s);
        *s = nullptr;
    }
    for (SDL_Surface*& s : v.thumbnails) {
        if (s) SDL_FreeSurface(s);
        s = nullptr;
    }
    if (v.joystick) SDL_JoystickClose(v.joystick);
    v.joystick = nullptr;
    v.current_background = nullptr;
    // Only forgotten, not freed: the surface from SDL_SetVideoMode belongs to SDL.
    v.screen = nullptr;
    v.splash_loaded = v.main_images_loaded = v.menu_background_loaded = false;
}

uint16_t map_rgb(const Video& v, int r, int g, int b) {
    return uint16_t(SDL_MapRGB(v.screen->format, uint8_t(r), uint8_t(g), uint8_t(b)));
}

void flip_screen(Video& v) {
    // With `present` off, drawing still changes the screen surface but nothing is shown.
    if (v.screen && v.present) SDL_Flip(v.screen);
}

void clear_screen(Video& v) {
    // Done twice so that with two display buffers neither keeps an old picture.
    for (int buffer = 0; buffer < 2; ++buffer) {
        fill_screen(v, 0);
        flip_screen(v);
    }
}

void fill_screen(Video& v, uint16_t colour) {
    fill_surface(v.screen, colour);
}

void fill_emulator_surface(Video& v, uint16_t colour) {
    fill_surface(v.emulator, colour);
}

void fill_rect(Video& v, int x, int y, int w, int h, uint16_t colour) {
    if (!is_16bit(v.screen) || w < 0 || h < 0) return;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The right and bottom edges are included: x = 10 and w = 5 paint columns 10 to 15, six
    // pixels, and a width of 0 still paints one column. Clipping to the last column and row keeps
    // the writes inside the surface.
    const int x1 = std::min(x + w, v.screen->w - 1), y1 = std::min(y + h, v.screen->h - 1);
    for (int row = y0; row <= y1; ++row)
        if (x1 >= x0) std::fill_n(surface_row(v.screen, row) + x0, x1 - x0 + 1, colour);
}

void restore_background_rect(Video& v, int x, int y, int w, int h) {
    if (!is_16bit(v.screen) || w < 0 || h < 0) return;
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // Same inclusive edges as fill_rect, so equal arguments restore exactly the area that call
    // painted.
    const int x1 = std::min(x + w, v.screen->w - 1), y1 = std::min(y + h, v.screen->h - 1);
    for (int row = y0; row <= y1; ++row) {
        uint16_t* dst = surface_row(v.screen, row);
        for (int col = x0; col <= x1; ++col)
            dst[col] = background_pixel(v, col, row);
    }
}

void blit_at(Video& v, int x, int y, SDL_Surface* image) {
    if (!image || !v.screen) return;
    // A local rectangle, because SDL writes the clipped area back into it. SDL also clips images
    // that reach past the screen.
    SDL_Rect at{int16_t(x), int16_t(y), 0, 0};
    SDL_BlitSurface(image, nullptr, v.screen, &at);
}

void draw_menu_background(Video& v) {
    if (!v.menu_background_loaded) {
        v.menu_background = load_image(v, MENU_BACKGROUND_IMAGE);
        // Set even when loading failed, so a missing file is tried once and not on each redraw.
        v.menu_background_loaded = true;
    }
    // Without the image the previous screen stays and text cells are black.
    v.current_background = v.menu_background;
    if (v.menu_background) blit_at(v, 0, 0, v.menu_background);
}

void draw_main_background(Video& v) {
    if (!v.main_images_loaded) {
        v.main_background = load_image(v, MAIN_BACKGROUND_IMAGE);
        // Loaded along with the background but not drawn here; it stays in `v` for other code to
        // use.
        v.thumb_image = load_image(v, THUMB_IMAGE);
        v.main_images_loaded = true;
    }
    v.current_background = v.main_background;
    if (v.main_background)
        blit_at(v, 0, 0, v.main_background);
    else
        fill_screen(v, 0);
}

void draw_text(Video& v, int x, int y, const char* text, uint16_t colour) {
    layout_text(v, x, y, text, [&](const uint8_t* glyph, int gx, int gy) {
        for (int r = 0; r < FONT_HEIGHT; ++r) {
            uint16_t* dst = surface_row(v.screen, gy + r) + gx;
            // Unlit pixels take the background image back, so new text replaces older text in the
            // same cells without a separate erase.
            for (int c = 0; c < FONT_WIDTH; ++c)
                dst[c] = glyph_bit(glyph[r], c) ? colour : background_pixel(v, gx + c, gy + r);
        }
    });
}

void draw_text_opaque(Video& v, int x, int y, const char* text, uint16_t foreground,
                      uint16_t background) {
    layout_text(v, x, y, text, [&](const uint8_t* glyph, int gx, int gy) {
        for (int r = 0; r < FONT_HEIGHT; ++r) {
            uint16_t* dst = surface_row(v.screen, gy + r) + gx;
            for (int c = 0; c < FONT_WIDTH; ++c)
                dst[c] = glyph_bit(glyph[r], c) ? foreground : background;
        }
    });
}

void draw_game_title(Video& v, const std::string& game, int right, int max_chars) {
    // Counted in glyphs (a two-byte Latin-1 character is one) and cut between characters.
    const std::string title = "Game: " + game;
    std::string shown;
    int glyphs = 0, total = 0;
    for (size_t i = 0; i < title.size(); i += glyph_bytes(title, i))
        ++total;
    // Room is kept for the two dots. With max_chars = 10, "Game: ABCDEFGH" has 14 glyphs, so 8 are
    // kept and "Game: AB.." is shown.
    const int keep = total > max_chars ? std::max(max_chars - 2, 0) : total;
    for (size_t i = 0; i < title.size() && glyphs < keep; ++glyphs) {
        const size_t n = glyph_bytes(title, i);
        shown.append(title, i, n);
        i += n;
    }
    if (total > max_chars) {
        shown += "..";
        glyphs += 2;
    }
    // Aligned by its right edge: 10 glyphs start 60 pixels left of `right`. That edge must stay
    // below 400, or layout_text wraps the last glyph onto the next line.
    draw_text(v, right - FONT_WIDTH * glyphs, GAME_TITLE_Y, shown.c_str(),
              map_rgb(v, 255, 255, 255));
}

// Pads with blanks, or cuts, to exactly n characters: "AB" with n = 5 becomes "AB" and three
// blanks. The buffer must hold n + 1 bytes, as the terminator goes to index n.
void pad_text(char* buffer, int n) {
    if (n < 0) return;
    int length = int(strnlen(buffer, size_t(n)));
    while (length < n)
        buffer[length++] = ' ';
    buffer[n] = 0;
}

void show_splash(Video& v, PlatformState& p) {
    if (!v.splash_loaded) {
        v.splash_image = load_image(v, SPLASH_IMAGE);
        v.splash_loaded = true;
    }
    for (int buffer = 0; buffer < 2; ++buffer) {
        if (v.splash_image) blit_at(v, 0, 0, v.splash_image);
        // Only lit pixels are painted, which leaves the splash picture visible around the letters;
        // current_background is not set here.
        draw_text_glyphs(v, SPLASH_VERSION_X, SPLASH_VERSION_Y, SPLASH_VERSION_TEXT,
                         map_rgb(v, 160, 160, 160));
        flip_screen(v);
    }
    ButtonReading reading;
    // Ends early on START or B, otherwise after 50 readings. The loop has no delay of its own, so
    // the time it lasts depends on read_buttons.
    for (int k = 0; k < SPLASH_BUTTON_READS; ++k) {
        read_buttons(p, reading);
        if (reading.mask & (button::START | button::B)) break;
    }
}
