// Sprite mode 1 (screen modes 1..3): the 16x16 pattern and selection by position. Limit per
// line, priority, clipping, scroll, table end, magnification and the fifth sprite status, as
// tables over both sprite modes: sprite_both_modes_test.cpp.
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
