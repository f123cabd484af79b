// The drawing layer: the pixel format, the font and text, fills and rectangles, the menu
// backgrounds.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "common/frontend_fixture.h"
#include "frontend/font.h"

namespace {

class DrawTest : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        if (HasFatalFailure()) return;
        fill_screen(f->video, kFill);
        white = map_rgb(f->video, 255, 255, 255);
    }

    // Whether the 6 x 10 cell at (x, y) shows `glyph` in `fg` over `bg(px, py)`.
    template <class Bg> bool cell_over(int x, int y, unsigned glyph, uint16_t fg, Bg bg) {
        for (int r = 0; r < FONT_HEIGHT; ++r)
            for (int c = 0; c < FONT_WIDTH; ++c) {
                const bool on = (kFont6x10[glyph][r] >> (5 - c)) & 1;
                if (screen_pixel(x + c, y + r) != (on ? fg : bg(x + c, y + r))) return false;
            }
        return true;
    }
    bool cell_is(int x, int y, unsigned glyph, uint16_t fg, uint16_t bg = 0) {
        return cell_over(x, y, glyph, fg, [bg](int, int) { return bg; });
    }
    int pixels_not(uint16_t value) {
        int n = 0;
        for (int y = 0; y < SCREEN_HEIGHT; ++y)
            for (int x = 0; x < SCREEN_WIDTH; ++x)
                n += screen_pixel(x, y) != value;
        return n;
    }

    static constexpr uint16_t kFill = 0x1234;
    uint16_t white = 0;
};

TEST_F(DrawTest, PixelFormatOfTheScreenMatchesSdl) {
    const PixelFormat& core = f->machine.vdp.pixel_format;
    for (int r : {0, 7, 8, 100, 255})
        for (int g : {0, 3, 4, 129, 255})
            for (int b : {0, 9, 200, 255})
                EXPECT_EQ(map_rgb(core, r, g, b), map_rgb(f->video, r, g, b))
                    << r << "," << g << "," << b;
}

TEST_F(DrawTest, FontLayoutAndDiamond) {
    // Bits 6 and 7 are never used; 'A' and glyph 1 (a diamond) have their shapes.
    for (int g = 0; g < 256; ++g)
        for (int r = 0; r < FONT_HEIGHT; ++r)
            ASSERT_EQ(kFont6x10[g][r] & 0xC0, 0) << g;
    const uint8_t diamond[FONT_HEIGHT] = {0, 0, 0x08, 0x1C, 0x3E, 0x1C, 0x08, 0, 0, 0};
    EXPECT_EQ(std::memcmp(kFont6x10[1], diamond, FONT_HEIGHT), 0);
    const uint8_t a[FONT_HEIGHT] = {0, 0x08, 0x14, 0x22, 0x22, 0x3E, 0x22, 0x22, 0, 0};
    EXPECT_EQ(std::memcmp(kFont6x10['A'], a, FONT_HEIGHT), 0);
}

// The checked-in table is what the conversion script makes from the font.
TEST(FontTable, MatchesTheConversionScript) {
    const std::string out = temp_folder("font") + "/font.cpp";
    const std::string cmd =
        "/usr/bin/python3 " MSX_SOURCE_DIR
        "/assets/make_font.py /usr/share/fonts/X11/misc/6x10-ISO8859-1.pcf.gz '" +
        out + "' && cmp -s '" + out + "' " MSX_SOURCE_DIR "/src/frontend/font_6x10.cpp";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(DrawTest, TextCellsAndUtf8) {
    // u-umlaut as UTF-8, the copyright sign (0xC2 0xA9), then a lone 0xC3 at the end.
    draw_text(f->video, 10, 20, "A\xC3\xBC\xC2\xA9z\xC3", white);
    const unsigned expected[] = {'A', 0xFC, 0xA9, 'z', 0xC3};
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(cell_is(10 + 6 * k, 20, expected[k], white)) << k;
    EXPECT_EQ(screen_pixel(40, 20), kFill); // nothing past the fifth glyph
    EXPECT_EQ(screen_pixel(9, 20), kFill);
}

TEST_F(DrawTest, WrapsAt394AndStopsAtTheEdges) {
    draw_text(f->video, 380, 0, "ABCD", white);
    EXPECT_TRUE(cell_is(380, 0, 'A', white));
    EXPECT_TRUE(cell_is(386, 0, 'B', white));
    EXPECT_TRUE(cell_is(392, 0, 'C', white)); // 392 + 6 = 398: C fits, then the line wraps
    EXPECT_TRUE(cell_is(380, 10, 'D', white));
    EXPECT_EQ(screen_pixel(398, 0), kFill);

    fill_screen(f->video, kFill);
    draw_text(f->video, 395, 0, "X", white); // would end at 401
    draw_text(f->video, 0, 231, "X", white); // would end at row 240
    draw_text(f->video, -1, 0, "X", white);
    EXPECT_EQ(pixels_not(kFill), 0);

    // A text that wraps below the screen's last full line stops there.
    std::string long_text(200, 'W');
    draw_text(f->video, 0, 220, long_text.c_str(), white);
    EXPECT_TRUE(cell_is(0, 220, 'W', white));
    EXPECT_TRUE(cell_is(0, 230, 'W', white));
    EXPECT_TRUE(cell_is(390, 230, 'W', white));
}

TEST_F(DrawTest, OpaqueAndBackgroundText) {
    const uint16_t fg = map_rgb(f->video, 0, 255, 255), bg = map_rgb(f->video, 0, 0, 255);
    draw_text_opaque(f->video, 0, 0, "Hi", fg, bg);
    EXPECT_TRUE(cell_is(0, 0, 'H', fg, bg));
    EXPECT_TRUE(cell_is(6, 0, 'i', fg, bg));

    // Without a background image the cell around the glyph is black.
    draw_text(f->video, 100, 100, "g", white);
    EXPECT_TRUE(cell_is(100, 100, 'g', white, 0));

    // With one, the cell takes the image's pixels at the same screen position.
    SDL_Surface* image = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, 16,
                                              0xF800, 0x07E0, 0x001F, 0);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x)
            pixel(image, x, y) = uint16_t(x * 7 + y * 131);
    f->video.current_background = image;
    draw_text(f->video, 200, 50, "q", white);
    EXPECT_TRUE(
        cell_over(200, 50, 'q', white, [](int x, int y) { return uint16_t(x * 7 + y * 131); }));
    restore_background_rect(f->video, 10, 10, 3, 2);
    for (int y = 10; y <= 12; ++y)
        for (int x = 10; x <= 13; ++x)
            EXPECT_EQ(screen_pixel(x, y), uint16_t(x * 7 + y * 131));
    EXPECT_EQ(screen_pixel(14, 10), kFill);
    EXPECT_EQ(screen_pixel(10, 13), kFill);
    f->video.current_background = nullptr;
    restore_background_rect(f->video, 10, 10, 3, 2);
    EXPECT_EQ(screen_pixel(13, 12), 0);
    SDL_FreeSurface(image);
}

TEST_F(DrawTest, GameTitleIsRightAlignedAndCut) {
    f->GameName = "carta";
    draw_game_title(f->video, f->GameName);
    // "Game: carta" is 11 characters: x = 360 - 66.
    EXPECT_TRUE(cell_is(294, 5, 'G', white));
    EXPECT_TRUE(cell_is(354, 5, 'a', white));
    f->GameName = "a_very_long_game_name_that_goes_on";
    draw_game_title(f->video, f->GameName);
    // 29 characters: "Game: ", the first 21 of the name and "..", from x = 186.
    EXPECT_TRUE(cell_is(186, 5, 'G', white));
    EXPECT_TRUE(cell_is(342, 5, f->GameName[20], white));
    EXPECT_TRUE(cell_is(348, 5, '.', white));
    EXPECT_TRUE(cell_is(354, 5, '.', white));
    // A narrower place, and a two-byte character counted as one.
    f->GameName = "ma\xC3\xB1"
                  "ana";
    draw_game_title(f->video, f->GameName, 300, 29);
    EXPECT_TRUE(cell_is(300 - 6 * 12, 5, 'G', white));
    EXPECT_TRUE(cell_is(300 - 6 * 4, 5, 0xF1, white));
}

TEST(PadText, PadsAndCuts) {
    char a[8] = "ab";
    pad_text(a, 5);
    EXPECT_STREQ(a, "ab   ");
    char b[16] = "abcdefg";
    pad_text(b, 3);
    EXPECT_STREQ(b, "abc");
    char c[4] = "";
    pad_text(c, 0);
    EXPECT_STREQ(c, "");
}

TEST_F(DrawTest, FillsAndInclusiveRectangles) {
    fill_screen(f->video, 0xBEEF);
    EXPECT_EQ(pixels_not(0xBEEF), 0);
    fill_emulator_surface(f->video, 0x0F0F);
    for (int y = 0; y < EMULATOR_HEIGHT; y += 7)
        for (int x = 0; x < EMULATOR_WIDTH; x += 3)
            ASSERT_EQ(pixel(f->video.emulator, x, y), 0x0F0F);
    EXPECT_EQ(pixel(f->video.emulator, 319, 239), 0x0F0F);

    // The text cursor: w = 0, h = 10 is one pixel wide and eleven high.
    fill_rect(f->video, 50, 60, 0, 10, 0x1111);
    EXPECT_EQ(pixels_not(0xBEEF), 11);
    for (int y = 60; y <= 70; ++y)
        EXPECT_EQ(screen_pixel(50, y), 0x1111);
    fill_rect(f->video, 100, 100, 4, 2, 0x2222);
    EXPECT_EQ(pixels_not(0xBEEF), 11 + 15);
    EXPECT_EQ(screen_pixel(104, 102), 0x2222);
    EXPECT_EQ(screen_pixel(105, 102), 0xBEEF);
    // Clipped at the screen's edges.
    fill_rect(f->video, 395, 235, 10, 10, 0x3333);
    EXPECT_EQ(pixels_not(0xBEEF), 11 + 15 + 25);
    fill_rect(f->video, -3, -3, 4, 4, 0x4444);
    EXPECT_EQ(screen_pixel(0, 0), 0x4444);
    EXPECT_EQ(screen_pixel(1, 1), 0x4444);
    EXPECT_EQ(screen_pixel(2, 2), 0xBEEF);
}

TEST_F(DrawTest, MenuBackgroundsFromTheRunFolder) {
    // No images in the test's folder: the main menu is black, the sub-menus leave the screen.
    draw_main_background(f->video);
    EXPECT_EQ(pixels_not(0), 0);
    EXPECT_EQ(f->video.current_background, nullptr);
    fill_screen(f->video, kFill);
    draw_menu_background(f->video);
    EXPECT_EQ(pixels_not(kFill), 0);

    // The project's art, drawn afresh, loaded on first use and made the current background.
    const std::string art = temp_folder("art");
    const std::string draw = "/usr/bin/python3 " MSX_SOURCE_DIR "/assets/make_art.py '" + art + "'";
    ASSERT_EQ(std::system(draw.c_str()), 0);
    Video& v = f->video;
    v.main_images_loaded = v.menu_background_loaded = false;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(art.c_str()), 0);
    draw_main_background(v);
    draw_menu_background(v);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_NE(v.main_background, nullptr);
    ASSERT_NE(v.thumb_image, nullptr);
    ASSERT_NE(v.menu_background, nullptr);
    EXPECT_EQ(v.current_background, v.menu_background);
    EXPECT_EQ(v.thumb_image->w, THUMBNAIL_WIDTH);
    EXPECT_EQ(v.thumb_image->h, THUMBNAIL_HEIGHT);
    EXPECT_EQ(screen_pixel(100, 100), pixel(v.menu_background, 100, 100));
    EXPECT_GT(pixels_not(screen_pixel(0, 0)), 1000); // a picture, not a flat fill
}

} // namespace
