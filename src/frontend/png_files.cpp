/*
 * Moves 16-bit surfaces to and from PNG files and picks the numbers of screenshot files. Surfaces
 * of another depth are refused before their pixels are cast. A screenshot first scans the folder
 * for the highest number, then probes upwards for a free name and stores the following number in
 * the video record.
 */
#include "frontend/png_files.h"

#include <SDL/SDL.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "frontend/draw.h"
#include "video/png_io.h"

bool load_png_into(SDL_Surface* surface, const char* path) {
    if (!is_16bit(surface)) return false;
    // SDL gives the pitch in bytes, while the reader counts in 16-bit pixels.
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
    // The smaller size keeps both 2 * x and 2 * y inside the emulator surface. A larger thumbnail
    // keeps its old pixels beyond this area, and they are written too.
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

int next_screenshot_number(Video& v, const std::string& home) {
    // Stays -1 when the folder is missing or has no match, so numbering can start at 0.
    int highest = -1;
    if (DIR* dir = opendir((home + "/scr").c_str())) {
        while (const dirent* e = readdir(dir)) {
            const std::string_view name = e->d_name;
            constexpr std::string_view prefix = "screenshot_", suffix = ".png";
            if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
                !name.ends_with(suffix))
                continue;
            const std::string_view digits =
                name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
            int n = 0;
            const auto [end, error] = std::from_chars(digits.begin(), digits.end(), n);
            // The whole middle part must be a number in range: "12a" and "-5" are skipped, "007"
            // counts as 7.
            if (error == std::errc() && end == digits.end() && n >= 0 && n < SCREENSHOT_NUMBER_MAX)
                highest = std::max(highest, n);
        }
        closedir(dir);
    }
    // With files 3 and 7 and a counter of 5 the result is 8. At the maximum, take_screenshot finds
    // no number to try and returns false.
    v.screenshot_number =
        std::clamp(std::max(v.screenshot_number, highest + 1), 0, SCREENSHOT_NUMBER_MAX);
    return v.screenshot_number;
}

bool take_screenshot(Video& v, const std::string& home) {
    // After the highest number in the folder, and past any file that took the number since
    // (another program, a name written by hand): an earlier screenshot is never replaced.
    char path[4096];
    for (int n = next_screenshot_number(v, home); n < SCREENSHOT_NUMBER_MAX; ++n) {
        std::snprintf(path, sizeof path, "%s/scr/screenshot_%d.png", home.c_str(), n);
        struct stat st;
        if (stat(path, &st) == 0) continue;
        // Advanced before the write, so a failed write uses up its number too.
        v.screenshot_number = n + 1;
        return write_png(v.emulator, path);
    }
    return false;
}
