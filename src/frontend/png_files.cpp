#include "frontend/png_files.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cstdio>

#include "frontend/draw.h"
#include "video/png_io.h"

bool load_png_into(SDL_Surface* surface, const char* path) {
    if (!is_16bit(surface)) return false;
    return png_read_565(path, static_cast<uint16_t*>(surface->pixels), surface->w, surface->h,
                        surface->pitch / 2);
}

bool write_png(SDL_Surface* surface, const char* path) {
    if (!is_16bit(surface)) return false;
    return png_write_565(path, static_cast<const uint16_t*>(surface->pixels), surface->w,
                         surface->h, surface->pitch / 2);
}

bool write_thumbnail(Video& v, SDL_Surface* thumbnail, const char* path) {
    if (!is_16bit(thumbnail) || !is_16bit(v.emulator)) return false;
    const int w = std::min(thumbnail->w, v.emulator->w / 2);
    const int h = std::min(thumbnail->h, v.emulator->h / 2);
    for (int y = 0; y < h; ++y) {
        const uint16_t* src = surface_row(v.emulator, 2 * y);
        uint16_t* dst = surface_row(thumbnail, y);
        for (int x = 0; x < w; ++x)
            dst[x] = src[2 * x];
    }
    return write_png(thumbnail, path);
}

bool take_screenshot(Video& v, const std::string& home) {
    char path[4096];
    std::snprintf(path, sizeof path, "%s/scr/screenshot_%d.png", home.c_str(), v.screenshot_number);
    if (++v.screenshot_number >= SCREENSHOT_COUNT) v.screenshot_number = 0;
    return write_png(v.emulator, path);
}
