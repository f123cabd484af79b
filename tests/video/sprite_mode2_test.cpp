// Sprite mode 2 (screen modes 4..12): colour rows, CC, selection, the line buffer and the
// colours each mode gives a sprite. Limit per line, priority, early clock, clipping, scroll,
// table end, magnification and the ninth sprite status, as tables over both sprite modes:
// sprite_both_modes_test.cpp.
#include <functional>
#include <set>

#include "render_test_util.h"

using namespace rendertest;

namespace {

constexpr uint32_t SAT = 0x7600;    // R#5 = 0xEF
constexpr uint32_t SCT = 0x7400;    // colour table: 512 bytes below
constexpr uint32_t SPRGEN = 0x7800; // R#6 = 0x0F

class SpriteMode2 : public RenderTest {
  protected:
    void SetUp() override { screen5(); }
    void screen5(uint8_t r1_extra = 0) {
        set_mode(scr::GRAPHIC4, r1_extra);
        reg(2, 0x1F);
        reg(5, 0xEF);
        reg(6, 0x0F);
        reg(7, 0x04);
        reg(8, 0);
        fill(0, 0x7400, 0); // picture colour 0: the backdrop
        fill(SAT, 128, 0);
        poke(SAT, {216}); // empty table
        fill(SCT, 512, 0);
        fill(SPRGEN, 32, 0xFF);      // pattern 0: solid 8x8 (0..3 solid 16x16)
        for (int r = 0; r < 16; ++r) // pattern 4..7: row r lights pixel r (a diagonal)
            poke(SPRGEN + 4 * 8 + r + (r >= 8 ? 16 : 0), {uint8_t(0x80 >> (r & 7))});
    }
    // Sprite n at (x, y) with pattern p and the same colour byte on all 16 rows.
    void sprite(int n, uint8_t y, uint8_t x, uint8_t pattern, uint8_t colour) {
        poke(SAT + uint32_t(n) * 4, {y, x, pattern, 0});
        fill(SCT + uint32_t(n) * 16, 16, colour);
    }
    void end_table(int n) { poke(SAT + uint32_t(n) * 4, {216}); }
    std::set<int> lit(int y) {
        std::set<int> s;
        for (int x = 0; x < 256; ++x)
            if (pic(x, y) != pal(4)) s.insert(x);
        return s;
    }
};

TEST_F(SpriteMode2, SixteenBySixteenEightPerLine) {
    screen5(vdpbit::R1_SI);
    for (int n = 0; n < 9; ++n)
        sprite(n, 0, uint8_t(n * 28), 0, uint8_t(n + 1));
    end_table(9);
    render(16); // the last row
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(pic(n * 28, 16), pal(n + 1)) << n;
        EXPECT_EQ(pic(n * 28 + 15, 16), pal(n + 1)) << n;
    }
    EXPECT_EQ(pic(8 * 28, 16), pal(4)); // the ninth sprite
}

// Each row of a sprite takes its own colour byte.
TEST_F(SpriteMode2, ColourTableRows) {
    sprite(0, 19, 60, 0, 0);
    for (int r = 0; r < 8; ++r)
        poke(SCT + uint32_t(r), {uint8_t(r + 1)});
    end_table(1);
    for (int y = 20; y < 28; ++y)
        render(y);
    for (int y = 20; y < 28; ++y)
        EXPECT_EQ(pic(60, y), pal(y - 19)) << y;
}

// CC: a sprite whose next higher selected sprite has CC set ORs its colour into that one's.
TEST_F(SpriteMode2, ColourMerge) {
    struct Case {
        uint8_t c0, c1, c2;
        int x1;
        // Expected pixels at 10 (sprite 0 alone), 16 (0 over 1), 20 (1 alone).
        int alone0, both, alone1;
    };
    const Case cases[] = {
        {2, 0x41, 0, 14, 2, 3, 1},        // sprite 1 CC: 2 | 1 where they overlap
        {0x42, 1, 0, 14, 2, 2, 1},        // CC on the lowest sprite changes nothing
        {2, 0x41, 0x40 | 4, 14, 2, 3, 5}, // sprite 2 CC makes sprite 1 merge into sprite 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.c0) << " " << int(c.c1) << " " << int(c.c2));
        sprite(0, 9, 10, 0, c.c0);
        sprite(1, 9, uint8_t(c.x1), 0, c.c1);
        sprite(2, 9, 20, 0, c.c2);
        end_table(3);
        render(10);
        EXPECT_EQ(pic(10, 10), pal(c.alone0));
        EXPECT_EQ(pic(16, 10), pal(c.both));
        EXPECT_EQ(pic(20, 10), pal(c.alone1));
        SpriteLine buffer;
        build_sprite_line(v, 10, buffer);
        EXPECT_EQ(buffer.entry[SPRITE_LINE_LEFT + 16], c.both);
    }
    // A colour 0 sprite draws nothing but passes its CC bit on.
    sprite(0, 9, 10, 0, 1);
    sprite(1, 9, 200, 0, 0x40);
    sprite(2, 9, 10, 0, 4);
    render(10);
    EXPECT_EQ(pic(10, 10), pal(5));
}

// Every Y byte against every display line for three scroll values, 8x8 and 16x16: the entry
// X + 32 + r holds the colour exactly when y < Y <= y + S with y = (Y byte - R#23) AND 255
// (less 256 above 256 - S) and r = Y - 1 - y. The drawing path, which keeps its selection from
// line to line, lights the same pixel.
TEST_F(SpriteMode2, SelectionMatchesPositionRule) {
    std::vector<uint16_t> scratch(256 + 64, 0);
    uint16_t* picture = scratch.data() + 32;
    for (const int size : {8, 16}) {
        screen5(size == 16 ? vdpbit::R1_SI : 0);
        end_table(1);
        for (const int scroll : {0, 100, 255}) {
            reg(23, uint8_t(scroll));
            int mismatches = 0;
            for (int yb = 0; yb < 256; ++yb) {
                if (yb == 216) continue;
                sprite(0, uint8_t(yb), 100, 4, 7);
                int y = (yb - scroll) & 0xFF;
                if (y > 256 - size) y -= 256;
                for (int line = 0; line < 256; ++line) {
                    SpriteLine buffer;
                    const uint32_t groups = build_sprite_line(v, line, buffer);
                    std::fill(scratch.begin(), scratch.end(), 0);
                    draw_sprites_mode2(v, line, picture, v.DisplayColors,
                                       rs.sprite_selection);
                    const bool on = y < line && y + size >= line;
                    for (int x = 0; x < 256; ++x) {
                        const bool want = on && x == 100 + (line - 1 - y);
                        if ((buffer.entry[SPRITE_LINE_LEFT + x] == 7) != want) ++mismatches;
                        if ((picture[x] == pal(7)) != want) ++mismatches;
                    }
                    if ((groups != 0) != on) ++mismatches;
                }
            }
            EXPECT_EQ(mismatches, 0) << size << " " << scroll;
        }
    }
}

// The selection kept from the previous line follows every change of the attribute table, R#23
// and the sprite size between lines.
TEST_F(SpriteMode2, SelectionFollowsChangesBetweenLines) {
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"nothing", [] {}},
        {"selected sprite moves off", [this] { poke(SAT + 3 * 4, {100}); }},
        {"earlier sprite moves onto the line", [this] { poke(SAT + 0 * 4, {15}); }},
        {"table end moves up", [this] { poke(SAT + 4 * 4, {216}); }},
        {"X changes", [this] { poke(SAT + 1 * 4 + 1, {200}); }},
        {"scroll changes", [this] { reg(23, 3); }},
        {"size changes", [this] { reg(1, uint8_t(v.Regs[1] ^ vdpbit::R1_SI)); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        screen5();
        sprite(0, 150, 0, 4, 15);
        for (int n = 1; n < 10; ++n)
            sprite(n, 12, uint8_t(n * 24), 4, uint8_t(n)); // 13..20
        end_table(10);
        render(14);
        render(15);
        c.apply();
        for (int y : {16, 17}) {
            render(y);
            SpriteLine buffer;
            build_sprite_line(v, y, buffer);
            const std::vector<uint16_t> got = picture_row(y);
            for (int x = 0; x < 256; ++x) {
                const uint8_t e = buffer.entry[SPRITE_LINE_LEFT + x];
                ASSERT_EQ(got[size_t(x)], e ? pal(e) : pal(4)) << "line " << y << " x " << x;
            }
        }
    }
}

// SCREEN 8 shows sprite colours through the fixed GRB table; the YJK modes use the palette.
TEST_F(SpriteMode2, ColoursOfScreenEightAndYjk) {
    set_mode(scr::GRAPHIC7);
    reg(2, 0x1F);
    reg(5, 0xEF);
    reg(7, 0x00);
    fill(0, 256 * 16, 0);
    sprite(0, 9, 0, 0, 15);
    sprite(1, 9, 100, 0, 3);
    end_table(2);
    render(10);
    EXPECT_EQ(pic(0, 10), eight(219));
    EXPECT_EQ(pic(100, 10), eight(18));
    EXPECT_EQ(pic(8, 10), eight(0));

    reg(25, vdpbit::R25_YJK); // sprites over the border pixels 0..3 too
    render(10);
    EXPECT_EQ(pic(0, 10), pal(15));
    EXPECT_EQ(pic(3, 10), pal(15));
    EXPECT_EQ(pic(100, 10), pal(3));
    reg(25, vdpbit::R25_YJK | vdpbit::R25_YAE);
    render(10);
    EXPECT_EQ(pic(2, 10), pal(15));
}

// The straight drawing and the colour-index buffer give the same picture: random tables,
// every line, both sizes, magnified or not, compared with the picture composed from
// build_sprite_line.
TEST_F(SpriteMode2, DirectAndBufferedPathsAgree) {
    uint32_t seed = 12345;
    auto rnd = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return uint8_t(seed >> 16);
    };
    for (int round = 0; round < 40; ++round) {
        screen5(uint8_t((round & 1 ? vdpbit::R1_SI : 0) | (round & 2 ? vdpbit::R1_MAG : 0)));
        for (uint32_t i = 0; i < 128 * 128; ++i)
            v.Vram[i] = rnd(); // picture, 128 lines
        for (uint32_t i = 0; i < 2048; ++i)
            v.Vram[SPRGEN + i] = rnd();
        for (int n = 0; n < 32; ++n) {
            const uint8_t y = uint8_t(rnd() % 120), x = rnd(), p = rnd();
            poke(SAT + uint32_t(n) * 4, {y == 216 ? uint8_t(0) : y, x, p, 0});
            for (int r = 0; r < 16; ++r) {
                // Mostly without CC, so both ways of drawing are taken.
                const uint8_t c = rnd();
                v.Vram[SCT + uint32_t(n) * 16 + uint32_t(r)] =
                    uint8_t((c & 0x8F) | ((round & 4) && (c & 0x40) ? 0x40 : 0));
            }
        }
        reg(23, uint8_t(round * 7));
        for (int line = 0; line < 128; ++line) {
            render(line);
            SpriteLine buffer;
            build_sprite_line(v, line, buffer);
            const std::vector<uint16_t> got = picture_row(line);
            const uint32_t row = uint32_t((line + v.Regs[23]) & 0xFF) * 128;
            for (int x = 0; x < 256; ++x) {
                const uint8_t b = v.Vram[(row + uint32_t(x) / 2) & 0x7FFF];
                const uint8_t s = buffer.entry[SPRITE_LINE_LEFT + x];
                const uint16_t want =
                    s ? v.DisplayColors[s] : v.DisplayColors[x & 1 ? b & 15 : b >> 4];
                ASSERT_EQ(got[size_t(x)], want)
                    << "round " << round << " line " << line << " x " << x;
            }
        }
    }
}

} // namespace
