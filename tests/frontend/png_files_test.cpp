// 16-bit surfaces as PNG files: every 5-6-5 value kept, the files of other kinds, the refusals,
// thumbnails and screenshots.
#include <SDL/SDL.h>
#include <SDL/SDL_image.h>
#include <png.h>

#include <cstdio>
#include <string>

#include "common/button_script.h"
#include "common/frontend_fixture.h"
#include "frontend/png_files.h"
#include "frontend/screen_output.h"
#include "video/png_io.h"

namespace {

using PngFiles = FrontendTest;

// Makes a 16-bit 5-6-5 surface without alpha. The caller frees it.
SDL_Surface* surface(int w, int h) {
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
}

// Writes a PNG with libpng directly: palette (with a 2-bit depth), grey or grey+alpha.
void write_test_png(const std::string& path, int w, int h, int type, int depth) {
    FILE* file = std::fopen(path.c_str(), "wb");
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_NE(file, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, w, h, depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (type == PNG_COLOR_TYPE_PALETTE) {
        png_color palette[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {200, 100, 50}};
        png_set_PLTE(png, info, palette, 4);
    }
    png_write_info(png, info);
    // Four bytes a pixel is more than these formats need: grey with alpha takes two, a palette
    // index a quarter.
    std::vector<png_byte> row(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        // Cleared for each row because the palette pixels are ORed into their bytes.
        std::fill(row.begin(), row.end(), 0);
        // Palette pixels go four to a byte, the leftmost in the top bits: indexes 0, 1, 2, 3 make
        // 0x1B. Grey is x * 2, which fits a byte up to a width of 128.
        for (int x = 0; x < w; ++x) {
            if (type == PNG_COLOR_TYPE_PALETTE) // 2 bits a pixel, index x mod 4
                row[x / 4] |= png_byte((x % 4) << (6 - 2 * (x % 4)));
            else if (type == PNG_COLOR_TYPE_GRAY)
                row[x] = png_byte(x * 2);
            else { // grey and alpha
                row[2 * x] = png_byte(x * 2);
                // A partly transparent alpha, so a loader that blended it in would darken the grey
                // the test expects.
                row[2 * x + 1] = 0x55;
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    // Frees the info struct too. libpng does not close a file handed to png_init_io, so that
    // follows separately.
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

TEST_F(PngFiles, PngKeepsEvery565Value) {
    // 256 by 256 pixels hold each 16-bit value exactly once, the row as high byte and the column
    // as low byte.
    SDL_Surface* all = surface(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            pixel(all, x, y) = uint16_t(y << 8 | x);
    const std::string path = temp_folder("png") + "/all.png";
    ASSERT_TRUE(write_png(all, path.c_str()));
    SDL_Surface* back = surface(256, 256);
    ASSERT_TRUE(load_png_into(back, path.c_str()));
    // Counted rather than checked pixel by pixel, so a broken conversion gives one number and not
    // thousands of failures.
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            wrong += pixel(back, x, y) != uint16_t(y << 8 | x);
    EXPECT_EQ(wrong, 0);
    // The file holds 8-bit RGB with the fields shifted, not rounded: 0xFFFF is (248, 252, 248).
    SDL_Surface* seen = IMG_Load(path.c_str());
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->format->BytesPerPixel, 3);
    uint8_t r, g, b;
    // The last pixel, whose value is 0xFFFF. Rows are stepped by pitch because SDL may pad them.
    const uint8_t* p = static_cast<uint8_t*>(seen->pixels) + 255 * seen->pitch + 255 * 3;
    uint32_t value = p[0] | p[1] << 8 | p[2] << 16;
    SDL_GetRGB(value, seen->format, &r, &g, &b);
    EXPECT_EQ(r, 248);
    EXPECT_EQ(g, 252);
    EXPECT_EQ(b, 248);
    SDL_FreeSurface(seen);
    SDL_FreeSurface(all);
    SDL_FreeSurface(back);
}

TEST_F(PngFiles, PaletteAndGreyPngs) {
    const std::string dir = temp_folder("png");
    write_test_png(dir + "/palette.png", 8, 2, PNG_COLOR_TYPE_PALETTE, 2);
    SDL_Surface* s = surface(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
    ASSERT_TRUE(load_png_into(s, (dir + "/palette.png").c_str()));
    const uint16_t palette[4] = {pixel_565(255, 0, 0), pixel_565(0, 255, 0), pixel_565(0, 0, 255),
                                 pixel_565(200, 100, 50)};
    // Indexes repeat every four pixels, so eight columns read two packed bytes; the second row
    // shows that rows are stepped correctly.
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(pixel(s, x, 0), palette[x % 4]) << x;
        EXPECT_EQ(pixel(s, x, 1), palette[x % 4]) << x;
    }
    // Both kinds must load to the same grey: the alpha channel has no effect on the result.
    for (int type : {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA}) {
        write_test_png(dir + "/grey.png", 100, 3, type, 8);
        ASSERT_TRUE(load_png_into(s, (dir + "/grey.png").c_str()));
        for (int x = 0; x < 100; x += 9)
            EXPECT_EQ(pixel(s, x, 2), pixel_565(x * 2, x * 2, x * 2));
    }
    SDL_FreeSurface(s);
}

TEST_F(PngFiles, OversizedMissingAndForeignFilesAreRefused) {
    const std::string dir = temp_folder("png");
    // One pixel wider than a thumbnail, the smallest excess that must be refused.
    SDL_Surface* big = surface(161, 120);
    SDL_Surface* fits = surface(160, 120);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            pixel(fits, x, y) = uint16_t(x + y);
    ASSERT_TRUE(write_png(big, (dir + "/wide.png").c_str()));
    ASSERT_TRUE(write_png(fits, (dir + "/fits.png").c_str()));
    std::ofstream(dir + "/not.png") << "this is not a picture";

    // Filled with one known value, so a refused load that had already changed part of the picture
    // would show.
    SDL_Surface* thumb = f->video.thumbnails[0];
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            pixel(thumb, x, y) = 0x7777;
    EXPECT_FALSE(load_png_into(thumb, (dir + "/wide.png").c_str()));
    EXPECT_FALSE(load_png_into(thumb, (dir + "/not.png").c_str()));
    EXPECT_FALSE(load_png_into(thumb, (dir + "/missing.png").c_str()));
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            ASSERT_EQ(pixel(thumb, x, y), 0x7777);
    EXPECT_TRUE(load_png_into(thumb, (dir + "/fits.png").c_str()));
    // The pattern is x + y, so the far corner holds 278 only if the whole picture arrived.
    EXPECT_EQ(pixel(thumb, 159, 119), 159 + 119);
    // The write fails because the folder does not exist; the error comes back as false.
    EXPECT_FALSE(write_png(fits, (dir + "/no_such_folder/x.png").c_str()));

    // A smaller image fills the top-left corner and leaves the rest.
    write_test_png(dir + "/small.png", 8, 2, PNG_COLOR_TYPE_PALETTE, 2);
    EXPECT_TRUE(load_png_into(thumb, (dir + "/small.png").c_str()));
    // The small picture is 8 by 2, so this is the first pixel to its right and the next check the
    // first row below it. Both still hold x + y from the picture loaded before.
    EXPECT_EQ(pixel(thumb, 8, 0), 8);
    EXPECT_EQ(pixel(thumb, 0, 2), 2);
    SDL_FreeSurface(big);
    SDL_FreeSurface(fits);
}

TEST_F(PngFiles, ThumbnailTakesEverySecondPixel) {
    // The values run past 16 bits and wrap, but neighbouring pixels still differ, so taking the
    // wrong one of a pair shows.
    for (int y = 0; y < EMULATOR_HEIGHT; ++y)
        for (int x = 0; x < EMULATOR_WIDTH; ++x)
            pixel(f->video.emulator, x, y) = uint16_t(y * 320 + x);
    const std::string path = temp_folder("thumb") + "/sav_carta_1.png";
    ASSERT_TRUE(write_thumbnail(f->video, f->video.thumbnails[1], path.c_str()));
    for (int y = 0; y < THUMBNAIL_HEIGHT; y += 11)
        for (int x = 0; x < THUMBNAIL_WIDTH; x += 13)
            ASSERT_EQ(pixel(f->video.thumbnails[1], x, y), uint16_t(2 * y * 320 + 2 * x));
    SDL_Surface* back = surface(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
    ASSERT_TRUE(load_png_into(back, path.c_str()));
    // Thumbnail pixel (159, 119) comes from (318, 238): 238 * 320 + 318 is 76478, which wraps to
    // 10942.
    EXPECT_EQ(pixel(back, 159, 119), uint16_t(238 * 320 + 318));
    // The slot's record points at this very surface, so writing the thumbnail also updates the
    // slot's picture.
    EXPECT_EQ(f->slots[1].thumbnail, f->video.thumbnails[1]);
    SDL_FreeSurface(back);
}

// Screenshots go on past 9 and never replace a file: the numbers start after the highest one
// in scr/, so a second run of the program keeps the first run's.
TEST_F(PngFiles, ScreenshotsNeverReplaceAFile) {
    f->HomeDir = temp_folder("shots");
    ASSERT_TRUE(testutil::make_dirs({f->HomeDir + "/scr"}));
    // In fit mode the machine's picture is in the emulator surface, the one filled below.
    set_render_mode(*f, RENDER_FIT);
    const auto shot_path = [&](int n) {
        return f->HomeDir + "/scr/screenshot_" + std::to_string(n) + ".png";
    };
    SDL_Surface* back = surface(EMULATOR_WIDTH, EMULATOR_HEIGHT);
    // Twelve shots take the numbers into two digits, and a colour of its own for each shows which
    // shot a file holds.
    for (int shot = 0; shot < 12; ++shot) {
        fill_emulator_surface(f->video, uint16_t(1000 + shot));
        EXPECT_TRUE(take_screenshot(f->video, f->HomeDir));
        EXPECT_EQ(f->video.screenshot_number, shot + 1);
    }
    // Read back only after the last shot, so a file replaced by a later one would have the wrong
    // colour.
    for (int shot = 0; shot < 12; ++shot) {
        ASSERT_TRUE(load_png_into(back, shot_path(shot).c_str())) << shot;
        EXPECT_EQ(pixel(back, 319, 239), uint16_t(1000 + shot));
    }
    // A second run starts at 0 and goes on after the highest file; names that are not the
    // program's own ("screenshot_x.png", "screenshot_99.png.bak") do not count.
    write_file(f->HomeDir + "/scr/screenshot_x.png", "x");
    write_file(f->HomeDir + "/scr/screenshot_99.png.bak", "x");
    // Puts the counter back to its value at program start, so the next number has to come from the
    // files: 11 is the highest, giving 12.
    f->video.screenshot_number = 0;
    EXPECT_EQ(next_screenshot_number(f->video, f->HomeDir), 12);
    EXPECT_TRUE(take_screenshot(f->video, f->HomeDir));
    EXPECT_TRUE(file_exists(shot_path(12)));
    // This file turns up between two shots of the same run, so a number counted up from the last
    // shot is not enough: the name must be found free at each shot.
    write_file(shot_path(13), "someone else's");
    fill_emulator_surface(f->video, 0x2222);
    EXPECT_TRUE(take_screenshot(f->video, f->HomeDir)); // 13 is taken: 14
    EXPECT_EQ(read_file(shot_path(13)), "someone else's");
    ASSERT_TRUE(load_png_into(back, shot_path(14).c_str()));
    EXPECT_EQ(pixel(back, 0, 0), 0x2222);
    // The counter moves past the number actually used, 14, and not just one on from 13.
    EXPECT_EQ(f->video.screenshot_number, 15);
    SDL_FreeSurface(back);
}

} // namespace
