// Sprite mode 1 (screen modes 1..3): selection, limit of four, priority, clipping, scroll.
// Magnification and the fifth sprite status of both sprite modes: sprite_both_modes_test.cpp.
#include <set>

#include "render_test_util.h"

using namespace rendertest;

namespace {

constexpr uint32_t SAT = 0x1B00;    // R#5 = 0x36
constexpr uint32_t SPRGEN = 0x3800; // R#6 = 0x07

class SpriteMode1 : public RenderTest {
  protected:
    void SetUp() override {
        set_mode(scr::GRAPHIC2);
        reg(2, 0x06);
        reg(3, 0xFF);
        reg(4, 0x03);
        reg(5, 0x36);
        reg(6, 0x07);
        reg(7, 0x04); // picture (all colour 0) shows backdrop 4
        fill(SAT, 128, 0);
        poke(SAT + 5 * 4, {208});    // table end after five sprites unless a test moves it
        fill(SPRGEN, 8, 0xFF);       // pattern 0: solid 8x8
        for (int r = 0; r < 16; ++r) // pattern 4..7: row r lights pixel r (a diagonal)
            poke(SPRGEN + 4 * 8 + r + (r >= 8 ? 16 : 0), {uint8_t(0x80 >> (r & 7))});
    }
    void sprite(int n, uint8_t y, uint8_t x, uint8_t pattern, uint8_t attr) {
        poke(SAT + uint32_t(n) * 4, {y, x, pattern, attr});
    }
    // Picture pixels of line y that are not the backdrop.
    std::set<int> lit(int y) {
        std::set<int> s;
        for (int x = 0; x < 256; ++x)
            if (pic(x, y) != pal(4)) s.insert(x);
        return s;
    }
};

std::set<int> range(int first, int last) {
    std::set<int> s;
    for (int x = first; x <= last; ++x)
        s.insert(x);
    return s;
}

// The fifth sprite is not drawn; S#0 reports it (the status rules: sprite_both_modes_test.cpp).
TEST_F(SpriteMode1, FourPerLineAndTheFifthInStatus) {
    for (int n = 0; n < 5; ++n)
        sprite(n, 9, uint8_t(n * 20), 0, uint8_t(n + 1));
    const uint8_t s0 = v.Status[0];
    render(10);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(pic(n * 20, 10), pal(n + 1)) << n;
    EXPECT_EQ(pic(80, 10), pal(4));
    EXPECT_EQ(v.Status[0], uint8_t((s0 & vdpbit::S0_F) | vdpbit::S0_5S | 4));
}

TEST_F(SpriteMode1, LowerNumberOnTopAndColourZeroTransparent) {
    sprite(0, 9, 10, 0, 2);
    sprite(1, 9, 14, 0, 3);
    sprite(2, 9, 30, 0, 0); // colour 0: not drawn over sprite 3
    sprite(3, 9, 30, 0, 5);
    render(10);
    EXPECT_EQ(pic(13, 10), pal(2));
    EXPECT_EQ(pic(17, 10), pal(2));
    EXPECT_EQ(pic(18, 10), pal(3));
    EXPECT_EQ(pic(30, 10), pal(5));
}

// Early clock and both picture edges, 8x8 and 16x16.
TEST_F(SpriteMode1, Clipping) {
    struct Case {
        uint8_t r1, x, attr;
        int first, last; // lit pixels; first > last: none
    };
    const Case cases[] = {
        {0, 250, 0x0F, 250, 255},
        {0, 28, 0x8F, 0, 3},
        {0, 24, 0x8F, 1, 0},
        {0, 0, 0x8F, 1, 0},
        {vdpbit::R1_SI, 245, 0x0F, 245, 255},
        {vdpbit::R1_SI, 20, 0x8F, 0, 3},
        {vdpbit::R1_SI, 16, 0x8F, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x=" << int(c.x) << " attr=" << int(c.attr));
        set_mode(scr::GRAPHIC2, c.r1);
        fill(SPRGEN, 32, 0xFF);
        sprite(0, 9, c.x, 0, c.attr);
        std::fill(frame.begin(), frame.end(), UNTOUCHED);
        render(10);
        EXPECT_EQ(lit(10), c.first <= c.last ? range(c.first, c.last) : std::set<int>{});
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(at(x, 28), pal(4)) << x; // borders untouched
        for (int x = 288; x < 320; ++x)
            EXPECT_EQ(at(x, 28), pal(4)) << x;
    }
}

// 16x16: the pattern number loses its low two bits, the right half is 16 bytes further on.
TEST_F(SpriteMode1, SixteenBySixteenPattern) {
    set_mode(scr::GRAPHIC2, vdpbit::R1_SI);
    fill(SPRGEN + 4 * 8, 32, 0);
    poke(SPRGEN + 4 * 8 + 3, {0xC0});
    poke(SPRGEN + 4 * 8 + 16 + 3, {0x01});
    sprite(0, 19, 100, 7, 0x09);
    render(23);
    EXPECT_EQ(lit(23), (std::set<int>{100, 101, 115}));
}

// With R#23 = 100 a sprite with Y byte 139 covers display lines 40..47.
TEST_F(SpriteMode1, VerticalScroll) {
    sprite(0, 139, 50, 4, 0x0C);
    reg(23, 100);
    for (int y = 38; y <= 49; ++y) {
        const std::set<int> expect =
            (y >= 40 && y <= 47) ? std::set<int>{50 + y - 40} : std::set<int>{};
        render(y);
        EXPECT_EQ(lit(y), expect) << y;
    }
}

TEST_F(SpriteMode1, TableEndAndDisable) {
    sprite(0, 208, 0, 0, 0x0F); // ends the table: sprite 1 is not looked at
    sprite(1, 9, 40, 0, 0x0F);
    render(10);
    EXPECT_TRUE(lit(10).empty());
    sprite(0, 216, 0, 0, 0x0F); // only mode 2 ends at 216
    render(10);
    EXPECT_EQ(lit(10), range(40, 47));
    reg(8, vdpbit::R8_SPD);
    render(10);
    EXPECT_TRUE(lit(10).empty());
}

// Every Y byte against every sprite line, 8x8 and 16x16: the sprite shows on line L exactly
// when y < L <= y + S (y = Y byte, less 256 above 256 - S), with pattern row L - y - 1.
TEST_F(SpriteMode1, SelectionMatchesPositionRule) {
    std::vector<uint16_t> line(256 + 64, UNTOUCHED);
    uint16_t* picture = line.data() + 32;
    for (const int size : {8, 16}) {
        set_mode(scr::GRAPHIC2, size == 16 ? vdpbit::R1_SI : 0);
        int mismatches = 0;
        for (int yb = 0; yb < 256; ++yb) {
            if (yb == 208) continue;
            sprite(0, uint8_t(yb), 100, 4, 0x0F);
            const int y = yb > 256 - size ? yb - 256 : yb;
            for (int l = 0; l < 256; ++l) {
                std::fill(line.begin(), line.end(), UNTOUCHED);
                draw_sprites_mode1(v, l, picture);
                const bool on = y < l && y + size >= l;
                for (int x = 0; x < 256; ++x) {
                    const bool want = on && x == 100 + (l - y - 1);
                    if ((picture[x] == pal(15)) != want) ++mismatches;
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << size;
    }
}

} // namespace
