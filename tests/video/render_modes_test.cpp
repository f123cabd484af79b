// Exact pixels of every screen mode from small VRAM fixtures.
#include <algorithm>

#include "render_test_util.h"

using namespace rendertest;

namespace {

class RenderModes : public RenderTest {};

TEST_F(RenderModes, Text40) {
    set_mode(scr::TEXT1);
    reg(2, 0x00); // names 0
    reg(4, 0x01); // patterns 0x0800
    reg(7, 0xF4);
    fill(0, 40, 3);
    poke(0, {1});
    poke(39, {2});
    poke(0x800 + 1 * 8, {0xB5}); // 1011 01(01): bits 1..0 are not shown
    poke(0x800 + 2 * 8, {0xFC});
    poke(0x800 + 3 * 8, {0x03});
    render(0);
    const uint16_t f = pal(15), b = pal(4);
    expect_pixels(0, 0, {b, b, b, b, b, b, b, b, b, f, b, f, f, b, f, b, b, b, b, b, b});
    expect_pixels(0, 243, {f, f, f, f, f, f, b, b, b, b, b, b, b});
}

TEST_F(RenderModes, Text80WithBlink) {
    set_mode(scr::TEXT2);
    reg(2, 0x03); // names 0, no mask bits cleared
    reg(3, 0x27); // blink attributes 0x0800
    reg(4, 0x02); // patterns 0x1000
    reg(7, 0xF4);
    v.BlinkForeColor = 1;
    v.BlinkBackColor = 14;
    fill(0, 80, 0);
    poke(0, {1, 1});
    poke(79, {2});
    poke(0x800, {0x40});      // column 1 blinks
    poke(0x1000 + 8, {0x92}); // 10 01 00 10: either dot of a pair lights the pixel
    poke(0x1000 + 16, {0xFF});
    render(0);
    const uint16_t f = pal(15), b = pal(4), bf = pal(1), bb = pal(14);
    expect_pixels(0, 0, {b, b, b, b, b, b, b, b, b, f, f, b, bf, bf, bb, b, b, b});
    expect_pixels(0, 246, {f, f, f, b, b, b, b, b, b, b});

    // R#2 bit 1 clear masks address bit 11 of the name row: row 26 (offset 2080) reads 32.
    reg(2, 0x01);
    fill(32, 80, 2);
    fill(2080, 80, 0);
    render(208);
    expect_pixels(208, 9, {f, f, f});
}

TEST_F(RenderModes, Graphic1) {
    set_mode(scr::GRAPHIC1);
    reg(2, 0x06); // names 0x1800
    reg(3, 0x80); // colours 0x2000
    reg(4, 0x00); // patterns 0
    reg(7, 0x04);
    reg(8, vdpbit::R8_SPD);
    fill(0x1800, 64, 0);
    poke(0x1800, {9});
    poke(9 * 8, {0xA5});
    poke(9 * 8 + 1, {0x0F});
    poke(0, {0xFF, 0x81});
    poke(0x2000, {0xF1, 0x3C});
    render(0);
    render(1);
    const uint16_t f = pal(3), b = pal(12);
    expect_pixels(0, 0, {f, b, f, b, b, f, b, f, pal(15)});
    expect_pixels(1, 0, {b, b, b, b, f, f, f, f, pal(15), pal(1)});
    expect_pixels(0, 248, {pal(15), pal(15), pal(15), pal(15), pal(15), pal(15), pal(15), pal(15)});
}

TEST_F(RenderModes, Graphic2ThirdsAndMasks) {
    set_mode(scr::GRAPHIC2);
    reg(2, 0x06); // names 0x1800
    reg(3, 0xFF); // colours 0x2000, no mask bits cleared
    reg(4, 0x03); // patterns 0, no mask bits cleared
    reg(8, vdpbit::R8_SPD);
    // Line 70 is in the second third: pattern and colour offset 2048 + 5 * 8 + 6.
    poke(0x1800 + 8 * 32, {5});
    poke(2048 + 46, {0xF0});
    poke(0x2000 + 2048 + 46, {0x9A});
    poke(46, {0x0F});
    poke(0x2000 + 46, {0x27});
    render(70);
    expect_pixels(70, 0, {pal(9), pal(9), pal(9), pal(9), pal(10), pal(10), pal(10), pal(10)});
    // R#4 and R#3 with their mask bits clear fold every third onto the first.
    reg(4, 0x00);
    reg(3, 0x9F);
    render(70);
    expect_pixels(70, 0, {pal(7), pal(7), pal(7), pal(7), pal(2), pal(2), pal(2), pal(2)});
    set_mode(scr::GRAPHIC3);
    render(70);
    EXPECT_EQ(pic(0, 70), pal(7));
    EXPECT_EQ(pic(4, 70), pal(2));
}

TEST_F(RenderModes, Multicolor) {
    set_mode(scr::MULTICOLOR);
    reg(2, 0x02); // names 0x0800
    reg(4, 0x00); // patterns 0
    reg(8, vdpbit::R8_SPD);
    poke(0x800 + 32, {2}); // line 13: name row 1, pattern byte 3
    poke(2 * 8 + 3, {0x5A});
    render(13);
    expect_pixels(13, 0, {pal(5), pal(5), pal(5), pal(5), pal(10), pal(10), pal(10), pal(10)});
}

TEST_F(RenderModes, Graphic4) {
    set_mode(scr::GRAPHIC4);
    reg(2, 0x1F);
    reg(8, vdpbit::R8_SPD);
    poke(3 * 128, {0x12, 0x3F});
    poke(3 * 128 + 127, {0xE7});
    render(3);
    expect_pixels(3, 0, {pal(1), pal(2), pal(3), pal(15), COLOUR0});
    expect_pixels(3, 254, {pal(14), pal(7)});
    // Page 1, and R#2 bit 0 clear folding line 8 onto line 0.
    reg(2, 0x3F);
    poke(0x8000 + 3 * 128, {0x9C});
    render(3);
    expect_pixels(3, 0, {pal(9), pal(12)});
    reg(2, 0x1E);
    poke(0, {0x44});
    poke(8 * 128, {0x55});
    render(8);
    expect_pixels(8, 0, {pal(4), pal(4)});
}

// The mean of two display pixels of a format, channel by channel, rounded down.
uint16_t channel_mean(const PixelFormat& f, uint16_t a, uint16_t b) {
    unsigned out = 0;
    for (const auto& [shift, bits] :
         {std::pair{f.rshift, 8 - f.rloss}, std::pair{f.gshift, 8 - f.gloss},
          std::pair{f.bshift, 8 - f.bloss}}) {
        const unsigned m = (1u << bits) - 1;
        out |= ((((a >> shift) & m) + ((b >> shift) & m)) / 2) << shift;
    }
    return uint16_t(out);
}

// 512 chip pixels per line: each display pixel shows the mean of the two it stands for.
TEST_F(RenderModes, Graphic5ShowsTheMeanOfEachPixelPair) {
    set_mode(scr::GRAPHIC5);
    reg(2, 0x1F);
    reg(7, 0x06);
    reg(8, vdpbit::R8_SPD);
    poke(0, {0xE4, 0x1B}); // chip pixels 3 2 1 0, 0 1 2 3
    render(0);
    // Colour 0 shows the whole backdrop colour; the border takes only its low two bits.
    const PixelFormat f;
    const uint16_t c0 = pal(6);
    expect_pixels(0, 0,
                  {channel_mean(f, pal(3), pal(2)), channel_mean(f, pal(1), c0),
                   channel_mean(f, c0, pal(1)), channel_mean(f, pal(2), pal(3)), c0});
    EXPECT_EQ(at(0, 18), pal(2));
}

TEST_F(RenderModes, Graphic6ShowsTheMeanOfEachPixelPair) {
    set_mode(scr::GRAPHIC6);
    reg(2, 0x1F);
    reg(8, vdpbit::R8_SPD);
    poke(5 * 256, {0x5A, 0xC3, 0x77});
    poke(5 * 256 + 255, {0xF0});
    render(5);
    const PixelFormat f;
    expect_pixels(
        5, 0,
        {channel_mean(f, pal(5), pal(10)), channel_mean(f, pal(12), pal(3)), pal(7), COLOUR0});
    EXPECT_EQ(pic(255, 5), channel_mean(f, pal(15), COLOUR0));
}

// One-pixel vertical lines at even and odd chip columns, in the real colours of two display
// formats: every line shows in every display line, neither as the background nor as the
// line's own colour but as their mean.
TEST_F(RenderModes, FineBitmapModesShowOnePixelLines) {
    PixelFormat f555;
    f555.rshift = 10;
    f555.gloss = 3;
    for (const PixelFormat& f : {PixelFormat{}, f555}) {
        for (int i = 0; i < 16; ++i)
            v.DisplayColors[i] =
                map_rgb(f, kDefaultPalette[i][0], kDefaultPalette[i][1], kDefaultPalette[i][2]);
        v.Color0Display = v.DisplayColors[0];
        m.render.blend_mask = blend_mask_of(f);
        struct Case {
            int mode, line_colour, background;
        };
        for (const Case c : {Case{scr::GRAPHIC6, 15, 4}, Case{scr::GRAPHIC5, 3, 1}}) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " green shift " << int(f.gshift)
                                            << " red shift " << int(f.rshift));
            set_mode(c.mode);
            reg(2, 0x1F);
            reg(7, 0x00);
            reg(8, vdpbit::R8_SPD);
            reg(9, vdpbit::R9_LN);
            const int bits = c.mode == scr::GRAPHIC6 ? 4 : 2, per_byte = 8 / bits;
            const uint32_t width = c.mode == scr::GRAPHIC6 ? 256 : 128;
            auto put = [&](uint32_t line, int chip_x, int colour) {
                const uint32_t a = line * width + uint32_t(chip_x / per_byte);
                const int shift = 8 - bits * (chip_x % per_byte + 1);
                const int m = (1 << bits) - 1;
                v.Vram[a] = uint8_t((v.Vram[a] & ~(m << shift)) | (colour << shift));
            };
            const int columns[] = {100, 301, 0, 511}; // even, odd, both picture edges
            for (uint32_t line = 0; line < 212; ++line) {
                for (int x = 0; x < 512; ++x)
                    put(line, x, c.background);
                for (const int x : columns)
                    put(line, x, c.line_colour);
            }
            render_frame();
            const uint16_t bg = v.DisplayColors[c.background], fg = v.DisplayColors[c.line_colour];
            const uint16_t mean = channel_mean(f, bg, fg);
            ASSERT_NE(mean, bg);
            ASSERT_NE(mean, fg);
            int wrong = 0;
            for (int y = 0; y < 212; ++y)
                for (int x = 0; x < 256; ++x) {
                    const bool on = std::find(std::begin(columns), std::end(columns), 2 * x) !=
                                        std::end(columns) ||
                                    std::find(std::begin(columns), std::end(columns), 2 * x + 1) !=
                                        std::end(columns);
                    if (at(32 + x, 8 + y) != (on ? mean : bg)) ++wrong;
                }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST_F(RenderModes, Graphic7) {
    set_mode(scr::GRAPHIC7);
    reg(2, 0x1F);
    reg(7, 0x49);
    reg(8, vdpbit::R8_SPD);
    poke(0, {0x00, 0xFF, 0x1C, 0x49, 0xE3});
    poke(255, {0x02});
    render(0);
    expect_pixels(0, 0, {eight(0x00), eight(0xFF), eight(0x1C), eight(0x49), eight(0xE3)});
    EXPECT_EQ(pic(255, 0), eight(0x02));
    EXPECT_EQ(at(0, 18), eight(0x49));
    EXPECT_NE(eight(0xFF), eight(0x00));
}

// The 64K pair table follows a change of the colour table at the next frame.
TEST_F(RenderModes, Graphic7FollowsColourTableChange) {
    set_mode(scr::GRAPHIC7);
    reg(2, 0x1F);
    reg(8, vdpbit::R8_SPD);
    poke(0, {0x1C, 0xE0});
    render(0);
    PixelFormat bgr;
    bgr.rshift = 0;
    bgr.bshift = 11;
    build_screen_eight_colors(rs.screen_eight_colors, bgr);
    render(0);
    expect_pixels(0, 0, {map_rgb(bgr, 255, 0, 0), map_rgb(bgr, 0, 255, 0)});
}

class RenderYjk : public RenderTest {
  protected:
    void SetUp() override {
        set_mode(scr::GRAPHIC7);
        reg(2, 0x1F);
        reg(7, 0x03);
        reg(8, vdpbit::R8_SPD);
        reg(25, vdpbit::R25_YJK);
    }
    // Luminance 5 bits, chroma J and K: the four bytes of one group.
    static void group(uint8_t* b, const int (&lum)[4], int j, int k) {
        const unsigned uj = unsigned(j) & 63, uk = unsigned(k) & 63;
        const unsigned low[4] = {uk & 7, uk >> 3, uj & 7, uj >> 3};
        for (int i = 0; i < 4; ++i)
            b[i] = uint8_t(lum[i] << 3 | low[i]);
    }
    void put_group(uint32_t address, const int (&lum)[4], int j, int k) {
        uint8_t b[4];
        group(b, lum, j, k);
        poke(address, {b[0], b[1], b[2], b[3]});
    }
};

// A YJK result of 5-bit R, G and B in the tests' 5-6-5 display format (G widened).
constexpr uint16_t rgb5(int r, int g, int b) {
    return uint16_t(r << 11 | (g << 1 | g >> 4) << 5 | b);
}

// Results worked out by hand from R = Y + J, G = Y + K, B = (5Y - 2J - K) / 4, clamped to 0..31.
const uint16_t GREY = rgb5(16, 16, 20); // Y 16, J 0, K 0
const uint16_t TEAL = rgb5(15, 26, 26); // Y 20, J -5, K 6
const uint16_t LEMON = rgb5(31, 31, 0); // Y 0, J 31, K 31: blue below 0

// Each pixel shows its 5-bit R, G and B, not a colour of the SCREEN 8 table.
TEST_F(RenderYjk, ColourConversion) {
    ASSERT_EQ(m.vdp.pixel_format.rshift, 11);
    ASSERT_EQ(m.vdp.pixel_format.gloss, 2);
    put_group(0, {16, 16, 16, 16}, 0, 0);
    put_group(4, {0, 10, 10, 31}, -32, 31); // R clamps at 0, G at 31, B 8, 20, 20, 47 -> 31
    put_group(8, {0, 0, 0, 0}, 31, 31);
    put_group(12, {20, 20, 20, 20}, -5, 6);
    put_group(16, {1, 7, 25, 30}, 2, -3);   // (3, 0, 1) (9, 4, 8) (27, 22, 31) (31, 27, 31)
    put_group(244, {16, 16, 16, 16}, 0, 0); // the last shown group: pixels 248..251
    put_group(248, {0, 0, 0, 0}, 31, 31);   // pixels 252..255
    put_group(252, {16, 16, 16, 16}, 0, 0); // never shown
    render(0);
    const uint16_t border = eight(0x03);
    expect_pixels(0, 0,
                  {border, border, border, border, GREY, GREY, GREY, GREY, rgb5(0, 31, 8),
                   rgb5(0, 31, 20), rgb5(0, 31, 20), rgb5(0, 31, 31)});
    expect_pixels(0, 12, {LEMON, LEMON, LEMON, LEMON, TEAL, TEAL, TEAL, TEAL});
    expect_pixels(0, 20, {rgb5(3, 0, 1), rgb5(9, 4, 8), rgb5(27, 22, 31), rgb5(31, 27, 31)});
    expect_pixels(0, 248, {GREY, GREY, GREY, GREY, LEMON, LEMON, LEMON, LEMON});
    EXPECT_EQ(at(0, 18), border);
}

// Another display format: its own fields (blue on top; then 5-5-5, green not widened).
TEST_F(RenderYjk, ResultsInTheDisplayFormat) {
    put_group(0, {20, 20, 20, 20}, -5, 6); // 15, 26, 26
    put_group(4, {16, 16, 16, 16}, 0, 0);  // 16, 16, 20
    PixelFormat bgr;
    bgr.rshift = 0;
    bgr.bshift = 11;
    PixelFormat f555;
    f555.rshift = 10;
    f555.gloss = 3;
    struct Case {
        PixelFormat format;
        uint16_t teal, grey;
    };
    const Case cases[] = {
        {bgr, uint16_t(26 << 11 | 53 << 5 | 15), uint16_t(20 << 11 | 33 << 5 | 16)},
        {f555, uint16_t(15 << 10 | 26 << 5 | 26), uint16_t(16 << 10 | 16 << 5 | 20)},
    };
    for (const Case& c : cases) {
        build_screen_eight_colors(m.render.screen_eight_colors, c.format);
        render(0);
        expect_pixels(0, 4, {c.teal, c.teal, c.teal, c.teal, c.grey});
    }
}

TEST_F(RenderYjk, PaletteAttribute) {
    reg(25, vdpbit::R25_YJK | vdpbit::R25_YAE);
    reg(26, 1); // no horizontal scroll in this mode
    put_group(0, {16, 16, 16, 16}, 0, 0);
    poke(0, {0x98}); // attribute bit set: palette colour 9
    poke(3, {0xF8}); // attribute bit set: palette colour 15
    render(0);
    expect_pixels(0, 4, {pal(9), GREY, GREY, pal(15)});
}

TEST_F(RenderYjk, HorizontalScroll) {
    put_group(0, {16, 16, 16, 16}, 0, 0);
    put_group(8, {20, 20, 20, 20}, -5, 6);
    put_group(0x10000, {0, 0, 0, 0}, 31, 31);
    struct Case {
        uint8_t r25, r26, r27;
        uint16_t expect;
    };
    const Case cases[] = {
        {vdpbit::R25_YJK, 1, 0, TEAL},                       // 8 bytes on
        {vdpbit::R25_YJK, 1, 3, TEAL},                       // the low two bits do not count
        {vdpbit::R25_YJK, 0x20, 0, GREY},                    // 256: same half without SP2
        {vdpbit::R25_YJK | vdpbit::R25_SP2, 0x20, 0, LEMON}, // the other 64 KB half
    };
    for (const Case& c : cases) {
        reg(25, c.r25);
        reg(26, c.r26);
        reg(27, c.r27);
        render(0);
        EXPECT_EQ(pic(4, 0), c.expect) << int(c.r25) << " " << int(c.r26) << " " << int(c.r27);
    }
}

// Group data that runs past the end of VRAM wraps to its start.
TEST_F(RenderYjk, ReadsPastVramEndWrap) {
    reg(2, 0x3F); // names 0x10000: line 255 at 0x1FF00
    reg(23, 255);
    reg(26, 31);
    reg(27, 4); // offset 252: data from 0x1FFFC
    put_group(0x1FFFC, {20, 20, 20, 20}, -5, 6);
    put_group(0, {0, 0, 0, 0}, 31, 31);
    render(0);
    expect_pixels(0, 4, {TEAL, TEAL, TEAL, TEAL, LEMON});
}

// A 32 KB VRAM with every table register pointing high: every access folds into VRAM, so the
// picture mirrors the low 32 KB.
TEST_F(RenderModes, SmallVramMirrors) {
    v.VramPages = 2;
    v.Vram.assign(2 * VRAM_PAGE_SIZE, 0);
    for (uint32_t i = 0; i < v.Vram.size(); ++i)
        v.Vram[i] = uint8_t(i * 7 + (i >> 8));
    for (int r : {2, 3, 4, 5, 6, 10, 11})
        reg(r, 0xFF);
    for (int mode : {0, 1, 2, 3, 4, 5, 6, 7, 8, 13}) {
        set_mode(mode, vdpbit::R1_SI);
        for (int r25 : {0, 0x08, 0x18, 0x09})
            if (r25 == 0 || mode == 7 || mode == 8) {
                reg(25, uint8_t(r25));
                reg(26, 0x3F);
                reg(27, 7);
                for (int y = 0; y < 256; ++y) {
                    reg(23, uint8_t(y * 3));
                    render(y);
                }
            }
    }
    reg(25, 0);
    reg(23, 0);
    reg(8, vdpbit::R8_SPD);
    set_mode(scr::GRAPHIC7);
    render(1); // names at 0x10000 + 256, folded to 256
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(pic(x, 1), eight(v.Vram[256 + x])) << x;
}

// The 32-byte vector paths of GRAPHIC4 and GRAPHIC7 draw what the plain table loops draw:
// random VRAM, colours whose low and high bytes all differ, an adjust and a scroll.
TEST_F(RenderModes, WideVectorPathsDrawThePlainPixels) {
    if (!render_detail::wide_vectors_available()) GTEST_SKIP() << "no 32-byte vectors here";
    uint32_t seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (uint32_t i = 0; i < v.Vram.size(); ++i)
        v.Vram[i] = uint8_t(next());
    for (int i = 0; i < 16; ++i)
        v.DisplayColors[i] = uint16_t(next());
    v.Color0Display = v.DisplayColors[0];
    for (const int mode : {scr::GRAPHIC4, scr::GRAPHIC7}) {
        SCOPED_TRACE(mode);
        set_mode(mode);
        reg(2, 0x1F);
        reg(8, vdpbit::R8_SPD);
        reg(9, vdpbit::R9_LN);
        reg(18, 0x0D);
        reg(23, 37);
        std::vector<uint16_t> wide;
        for (const bool w : {true, false}) {
            rs.wide_vectors = w;
            std::fill(frame.begin(), frame.end(), UNTOUCHED);
            render_frame();
            if (w) wide = frame;
        }
        EXPECT_EQ(wide, frame);
        EXPECT_EQ(std::count(frame.begin(), frame.end(), UNTOUCHED), 0);
    }
}

// The two pixel paths (eight-pixel vectors where the processor has 16-byte registers, 32-bit
// pixel pairs where it has not) draw the same frames and raise the same sprite status in every
// mode: random VRAM (sprites included, a quarter of the bytes 0x00 and a quarter 0xFF), every
// sprite size, both parities of the horizontal adjust, the screen disabled, and a frame whose
// rows start off the word boundaries on every second row.
TEST_F(RenderModes, PixelPathsDrawTheSamePixels) {
    uint32_t seed = 11;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (uint32_t i = 0; i < v.Vram.size(); ++i) {
        const uint32_t r = next();
        v.Vram[i] = (r & 3) == 0 ? 0x00 : (r & 3) == 1 ? 0xFF : uint8_t(r >> 2);
    }
    for (int i = 0; i < 16; ++i)
        v.DisplayColors[i] = uint16_t(next());
    v.Color0Display = v.DisplayColors[0];
    struct Mode {
        int scr;
        uint8_t r25;
    };
    const Mode modes[] = {{scr::TEXT1, 0},
                          {scr::GRAPHIC1, 0},
                          {scr::GRAPHIC2, 0},
                          {scr::MULTICOLOR, 0},
                          {scr::GRAPHIC3, 0},
                          {scr::GRAPHIC4, 0},
                          {scr::GRAPHIC5, 0},
                          {scr::GRAPHIC6, 0},
                          {scr::GRAPHIC7, 0},
                          {scr::TEXT2, 0},
                          {scr::GRAPHIC7, vdpbit::R25_YJK},
                          {scr::GRAPHIC7, vdpbit::R25_YJK | vdpbit::R25_YAE},
                          {scr::GRAPHIC6, vdpbit::R25_YJK | vdpbit::R25_SP2}};
    // Rows of 321 pixels from the second pixel of the buffer: odd rows start off a word.
    std::vector<uint16_t> odd_rows(size_t(321) * H + 1);
    const FrameTarget targets[] = {{frame.data(), W, H}, {odd_rows.data() + 1, 321, H}};
    using render_detail::kPathRenderers;
    using render_detail::PixelPath;
    for (const Mode& mode : modes)
        for (const uint8_t r1 : {0, 0x02, 0x03, 0x01, 0x80}) // 0x80: screen disabled
            for (const uint8_t r18 : {0x00, 0x0D, 0x37})
                for (const FrameTarget& target : targets) {
                    SCOPED_TRACE(testing::Message()
                                 << "mode " << mode.scr << " R#25 " << int(mode.r25) << " R#1 "
                                 << int(r1) << " R#18 " << int(r18) << " stride " << target.stride);
                    set_mode(mode.scr, r1 & 0x03);
                    if (r1 & 0x80) reg(1, uint8_t(v.Regs[1] & ~vdpbit::R1_BL));
                    reg(2, 0x1F);
                    reg(7, 0x4B); // TEXT1 and TEXT2 colours; TEXT2 blinks in 6 and 13
                    v.BlinkForeColor = 6;
                    v.BlinkBackColor = 13;
                    reg(5, 0xEF);
                    reg(6, 0x0B);
                    reg(9, vdpbit::R9_LN);
                    reg(18, r18);
                    reg(23, 37);
                    reg(25, mode.r25);
                    reg(26, 0x21);
                    reg(27, 5);
                    const bool yjk = mode.r25 & vdpbit::R25_YJK;
                    const int index = yjk ? ((mode.r25 & vdpbit::R25_YAE) ? 10 : 12) : mode.scr;
                    std::vector<uint16_t> frames[2];
                    std::vector<uint8_t> status[2];
                    for (const PixelPath path : {PixelPath::Vectors, PixelPath::Words}) {
                        const int p = int(path);
                        std::vector<uint16_t>& memory = target.stride == W ? frame : odd_rows;
                        std::fill(memory.begin(), memory.end(), UNTOUCHED);
                        m.render.frame = target;
                        m.render.sprite_selection = SpriteSelectionCache{};
                        v.Status[0] = 0;
                        for (int y = 0; y < 212; ++y) {
                            kPathRenderers[p][index](v, m.render, y);
                            status[p].push_back(v.Status[0]);
                            if (y % 53 == 52) v.Status[0] = 0; // the program reads S#0
                        }
                        frames[p] = memory;
                    }
                    EXPECT_EQ(frames[0], frames[1]);
                    EXPECT_EQ(status[0], status[1]);
                    if (target.stride == W) { // every pixel of this frame is drawn
                        EXPECT_EQ(std::count(frames[1].begin(), frames[1].end(), UNTOUCHED), 0);
                    }
                }
}

} // namespace
