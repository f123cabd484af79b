// Both sprite modes as one table: where a sprite lands with and without magnification (both
// sizes, the picture edges with and without the early clock, the top and bottom lines, mode 2's
// colour rows), and the fifth (mode 1) or ninth (mode 2) sprite status in S#0, on drawn lines
// and on lines that no renderer draws.
#include <cstring>
#include <functional>
#include <set>

#include "render_test_util.h"

using namespace rendertest;

namespace {

struct Mode {
    const char* name;
    int number;                // sprite mode 1 or 2
    int scr_mode;              // a screen mode with that sprite mode
    int limit;                 // sprites shown on one line
    uint8_t end;               // Y byte that ends the attribute table
    uint32_t sat, sct, sprgen; // attribute, colour (mode 2) and pattern tables
};
const Mode kModes[] = {
    {"sprite mode 1", 1, scr::GRAPHIC2, 4, 208, 0x1B00, 0, 0x3800},
    {"sprite mode 2", 2, scr::GRAPHIC4, 8, 216, 0x7600, 0x7400, 0x7800},
};

constexpr uint8_t PATTERN = 8;        // the shape below: pattern 8 (16x16: 8..11)
constexpr uint8_t SOLID = 0;          // 8x8 solid
constexpr uint16_t BACKDROP = pal(4); // what the picture shows everywhere

// Pixel k of pattern row r (0..15) of the shape: three or four pixels per row, no two rows
// alike, so a pixel out of place or a row repeated shows.
bool shape(int k, int r) {
    return (k * 7 + r * 3) % 5 == 0;
}

// Colour of a sprite: mode 1 one colour; mode 2 one per pattern row (never the backdrop).
uint8_t row_colour(int mode, int r) {
    return mode == 1 ? 12 : uint8_t(5 + r % 10);
}

class SpriteBothModes : public RenderTest {
  protected:
    const Mode* mode = nullptr;

    void select(const Mode& md, uint8_t sprite_bits) {
        mode = &md;
        set_mode(md.scr_mode, sprite_bits);
        reg(7, 0x04); // picture colour 0 shows backdrop 4
        reg(8, 0);
        reg(23, 0);
        if (md.number == 1) {
            reg(2, 0x06); // names 0x1800 (all 0), colours 0x2000 (0: the backdrop)
            reg(3, 0xFF);
            reg(4, 0x03);
            reg(5, 0x36);
            reg(6, 0x07);
        } else {
            reg(2, 0x1F); // picture bytes 0: the backdrop
            reg(5, 0xEF);
            reg(6, 0x0F);
        }
        fill(0, 0x8000, 0);
        fill(md.sprgen, 8, 0xFF);
        for (int r = 0; r < 16; ++r) {
            uint8_t left = 0, right = 0;
            for (int k = 0; k < 8; ++k) {
                if (shape(k, r)) left |= uint8_t(0x80 >> k);
                if (shape(k + 8, r)) right |= uint8_t(0x80 >> k);
            }
            poke(md.sprgen + PATTERN * 8 + uint32_t(r), {left});
            poke(md.sprgen + PATTERN * 8 + 16 + uint32_t(r), {right});
        }
        end_table(0);
    }
    // Sprite n; `colour` may carry the early clock bit. Mode 2 takes the colour for every row,
    // or row_colour when `rows` is set.
    void sprite(int n, uint8_t y, uint8_t x, uint8_t pattern, uint8_t colour, bool rows = false) {
        const uint32_t a = mode->sat + uint32_t(n) * 4;
        if (mode->number == 1) {
            poke(a, {y, x, pattern, colour});
            return;
        }
        poke(a, {y, x, pattern, 0});
        for (int r = 0; r < 16; ++r)
            poke(mode->sct + uint32_t(n) * 16 + uint32_t(r),
                 {rows ? uint8_t((colour & 0x80) | row_colour(2, r)) : colour});
    }
    void end_table(int n) { poke(mode->sat + uint32_t(n) * 4, {mode->end}); }

    // Runs the scanline step until `frames` more frames have begun.
    void step_frames(int frames) {
        const uint64_t target = m.frame_count + uint64_t(frames);
        for (int guard = 0; m.frame_count < target && guard < 2000 * frames; ++guard)
            m.scanline_step();
        ASSERT_EQ(m.frame_count, target);
    }
};

// One sprite of the shape, every display line and every picture pixel, against the rule: a
// sprite of S x S pattern bits covers S' = S (2 S magnified) lines y+1 .. y+S' (y = Y byte,
// less 256 above 256 - S') and S' pixels from X (X - 32 with the early clock) on; screen pixel
// (x, line) shows pattern bit ((x - X) / m, (line - y - 1) / m), m = 2 when magnified.
TEST_F(SpriteBothModes, SpriteLandsOnExactlyTheExpectedPixels) {
    struct Case {
        const char* what;
        uint8_t y, x;
        bool early_clock;
    };
    const Case cases[] = {
        {"in the middle", 50, 100, false},
        {"early clock, 4 pixels off the left", 50, 28, true},
        {"early clock, 22 pixels off the left", 50, 10, true},
        {"early clock, wholly off the left", 50, 0, true},
        {"off the right edge", 50, 250, false},
        {"across the bottom line", 186, 60, false},
        {"across the top line", 250, 140, false},
    };
    for (const Mode& md : kModes)
        for (const bool big : {false, true})
            for (const bool mag : {false, true})
                for (const Case& c : cases) {
                    SCOPED_TRACE(testing::Message() << md.name << (big ? " 16x16" : " 8x8")
                                                    << (mag ? " magnified " : " ") << c.what);
                    select(md, uint8_t((big ? vdpbit::R1_SI : 0) | (mag ? vdpbit::R1_MAG : 0)));
                    const uint8_t ec = c.early_clock ? 0x80 : 0;
                    sprite(0, c.y, c.x, PATTERN, uint8_t(ec | row_colour(md.number, 0)), true);
                    end_table(1);
                    std::fill(frame.begin(), frame.end(), UNTOUCHED);
                    render_frame();

                    const int size = big ? 16 : 8, scale = mag ? 2 : 1, covered = size * scale;
                    const int y = c.y > 256 - covered ? c.y - 256 : c.y;
                    const int x0 = c.x - (c.early_clock ? 32 : 0);
                    int wrong = 0, lit = 0;
                    for (int line = 0; line < 192; ++line)
                        for (int x = 0; x < 256; ++x) {
                            uint16_t want = BACKDROP;
                            const int dy = line - y - 1, dx = x - x0;
                            if (dy >= 0 && dy < covered && dx >= 0 && dx < covered &&
                                shape(dx / scale, dy / scale))
                                want = pal(row_colour(md.number, dy / scale));
                            if (want != BACKDROP) ++lit;
                            if (pic(x, line) != want && wrong++ == 0)
                                ADD_FAILURE() << "first wrong pixel " << x << ", line " << line;
                        }
                    EXPECT_EQ(wrong, 0);
                    if (x0 + covered > 0) {
                        EXPECT_GT(lit, 0); // some of the sprite is shown
                    }
                    // Borders, above and below the picture, stay the backdrop.
                    for (int row = 0; row < H; ++row)
                        for (int x = 0; x < W; ++x)
                            if ((row < 18 || row >= 210 || x < 32 || x >= 288) &&
                                at(x, row) != BACKDROP && wrong++ == 0)
                                ADD_FAILURE() << "border pixel " << x << ", row " << row;
                }
}

// The first `limit` sprites of a line are shown; the next one sets S#0 bit 6 with its number,
// which stay until S#0 is read. Without an overflow every line leaves the number of the entry
// at which the chip's walk ended: the table end, or 31 after all 32 entries. Magnified sprites
// are on the lines they cover magnified.
TEST_F(SpriteBothModes, FifthOrNinthSpriteStatus) {
    constexpr int LINE = 20;
    for (const Mode& md : kModes)
        for (const bool mag : {false, true}) {
            SCOPED_TRACE(testing::Message() << md.name << (mag ? " magnified" : ""));
            select(md, mag ? vdpbit::R1_MAG : 0);
            // On LINE: unmagnified Y 17 covers lines 18..25; magnified Y 8 covers 9..24, where
            // the unmagnified sprite (9..16) would not reach.
            const uint8_t on = mag ? 8 : 17, off = 100;
            const int limit = md.limit, hidden = limit + 2; // first sprite not shown
            // Sprite n (2..) at 240 - 24 (n - 2): its leftmost pixel is its own.
            auto x_of = [](int n) { return 240 - 24 * (n - 2); };
            auto colour = [](int n) { return uint8_t(n < 3 ? n + 1 : n + 2); }; // never 4
            sprite(0, off, 0, SOLID, 1);
            sprite(1, off, 0, SOLID, 1);
            for (int n = 2; n <= limit + 3; ++n)
                sprite(n, on, uint8_t(x_of(n)), SOLID, colour(n));
            end_table(limit + 4);

            v.Status[0] = 0;
            render(LINE);
            for (int n = 2; n < hidden; ++n)
                EXPECT_EQ(pic(x_of(n), LINE), pal(colour(n))) << n;
            EXPECT_EQ(pic(x_of(hidden), LINE), BACKDROP);
            EXPECT_EQ(pic(x_of(hidden + 1), LINE), BACKDROP);
            EXPECT_EQ(v.Status[0], vdpbit::S0_5S | hidden);

            // Neither a line without sprites nor another overflow overwrites them.
            render(150);
            EXPECT_EQ(v.Status[0], vdpbit::S0_5S | hidden);
            sprite(0, on, 250, SOLID, 1);
            sprite(1, on, 250, SOLID, 1); // now sprite `limit` is the first not shown
            render(LINE);
            EXPECT_EQ(v.Status[0], vdpbit::S0_5S | hidden);

            // A status read clears bit 6 with F and C; the number stays until a line writes it.
            reg(15, 0);
            v.Status[0] |= vdpbit::S0_F | vdpbit::S0_C;
            EXPECT_EQ(read_vdp_port(m.vdp, 1), vdpbit::S0_F | vdpbit::S0_5S | vdpbit::S0_C | hidden);
            EXPECT_EQ(v.Status[0], hidden);
            render(LINE);
            EXPECT_EQ(v.Status[0], vdpbit::S0_5S | limit);
            read_vdp_port(m.vdp, 1);

            // Exactly `limit` sprites on the line: all shown, no flag, the table end's number.
            sprite(0, off, 0, SOLID, 1);
            sprite(1, off, 0, SOLID, 1);
            sprite(hidden, off, 0, SOLID, 1);
            sprite(hidden + 1, off, 0, SOLID, 1);
            render(LINE);
            for (int n = 2; n < hidden; ++n)
                EXPECT_EQ(pic(x_of(n), LINE), pal(colour(n))) << n;
            EXPECT_EQ(v.Status[0], limit + 4);
            // Without a table end: 31.
            for (int n = limit + 4; n < 32; ++n)
                sprite(n, off, 0, SOLID, 1);
            render(LINE);
            EXPECT_EQ(v.Status[0], 31);

            // Sprites disabled: nothing is selected and S#0 stays.
            sprite(hidden, on, uint8_t(x_of(hidden)), SOLID, 1);
            reg(8, vdpbit::R8_SPD);
            v.Status[0] = 0;
            render(LINE);
            EXPECT_EQ(v.Status[0], 0);
            reg(8, 0);
            render(LINE);
            EXPECT_EQ(v.Status[0], vdpbit::S0_5S | hidden);
        }
}

// Programs poll the flag whatever the frame-skip setting: lines of a skipped frame, of a frame
// left as it was drawn, or without frame memory raise it as drawn lines do.
TEST_F(SpriteBothModes, StatusOfLinesThatAreNotDrawn) {
    constexpr size_t PROBE = 68 * W + 100; // line 50, picture pixel 68
    struct Case {
        const char* what;
        std::function<void()> prepare;
        bool drawn; // the last frame's lines were drawn
    };
    const Case cases[] = {
        {"every frame drawn", [] {}, true},
        {"frames skipped", [this] { m.state.draw_percent = 0; }, false},
        {"frame left as drawn",
         [this] {
             m.render.reuse_frames = true;
             step_frames(3); // drawn once, then kept
         },
         false},
        {"no frame memory", [this] { m.render.frame.origin = nullptr; }, false},
    };
    for (const Mode& md : kModes)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << md.name << ", " << c.what);
            m.state.draw_percent = 100;
            m.state.frame_credit = 0;
            m.render.reuse_frames = false;
            m.render.frame = FrameTarget{frame.data(), W, H};
            select(md, 0);
            for (int n = 0; n <= md.limit; ++n)
                sprite(n, 49, uint8_t(n * 20), SOLID, 15);
            end_table(md.limit + 1);
            c.prepare();
            step_frames(1);
            v.Status[0] = 0;
            frame[PROBE] = UNTOUCHED;
            step_frames(2);
            EXPECT_EQ(frame[PROBE] != UNTOUCHED, c.drawn);
            EXPECT_EQ(v.Status[0] & ~vdpbit::S0_F, vdpbit::S0_5S | md.limit);
        }
}

} // namespace

namespace {

// Scenarios that hold in both sprite modes alike, as one table over the mode: the limit per
// line, priority, clipping with and without the early clock, vertical scroll, and the table
// end and R#8's disable. What only one mode has stays with that mode's own tests.
class SpriteModes : public SpriteBothModes {
  protected:
    void select(const Mode& md, uint8_t sprite_bits) {
        SpriteBothModes::select(md, sprite_bits);
        v.Status[0] = 0; // as after a read: the last case's fifth (ninth) sprite is not kept
        fill(md.sprgen, 32, 0xFF);   // pattern 0: solid 8x8 (0..3 solid 16x16)
        for (int r = 0; r < 16; ++r) // pattern 4..7: row r lights pixel r (a diagonal)
            poke(md.sprgen + 4 * 8 + uint32_t(r) + (r >= 8 ? 16 : 0), {uint8_t(0x80 >> (r & 7))});
    }
    // Picture pixels of line y that are not the backdrop.
    std::set<int> lit(int y) {
        std::set<int> s;
        for (int x = 0; x < 256; ++x)
            if (pic(x, y) != BACKDROP) s.insert(x);
        return s;
    }
    static std::set<int> range(int first, int last) {
        std::set<int> s;
        for (int x = first; x <= last; ++x)
            s.insert(x);
        return s;
    }
};

// The first four (mode 1) or eight (mode 2) sprites of a line are drawn, the next one is not;
// S#0 reports it (the status rules: FifthOrNinthSpriteStatus).
TEST_F(SpriteModes, LimitPerLineAndTheNextInStatus) {
    for (const Mode& md : kModes) {
        SCOPED_TRACE(md.name);
        select(md, 0);
        for (int n = 0; n <= md.limit; ++n)
            sprite(n, 9, uint8_t(n * 20), SOLID, uint8_t(n + 1));
        end_table(md.limit + 1);
        const uint8_t s0 = v.Status[0];
        render(10);
        for (int n = 0; n < md.limit; ++n)
            EXPECT_EQ(pic(n * 20, 10), pal(n + 1)) << n;
        EXPECT_EQ(pic(md.limit * 20, 10), BACKDROP);
        EXPECT_EQ(v.Status[0], uint8_t((s0 & vdpbit::S0_F) | vdpbit::S0_5S | md.limit));
        if (md.number == 2) {
            SpriteLine buffer;
            build_sprite_line(v, 10, buffer);
            EXPECT_EQ(buffer.entry[SPRITE_LINE_LEFT + 140], 8);
            EXPECT_EQ(buffer.entry[SPRITE_LINE_LEFT + 160], 0);
        }
    }
}

TEST_F(SpriteModes, LowerNumberOnTopAndColourZeroTransparent) {
    for (const Mode& md : kModes) {
        SCOPED_TRACE(md.name);
        select(md, 0);
        sprite(0, 9, 10, SOLID, 2);
        sprite(1, 9, 14, SOLID, 3);
        sprite(2, 9, 30, SOLID, 0); // colour 0: not drawn over sprite 3
        sprite(3, 9, 30, SOLID, 5);
        end_table(4);
        render(10);
        EXPECT_EQ(pic(13, 10), pal(2));
        EXPECT_EQ(pic(17, 10), pal(2));
        EXPECT_EQ(pic(18, 10), pal(3));
        EXPECT_EQ(pic(30, 10), pal(5));
    }
}

// The early clock (bit 7 of the attribute or colour byte) and both picture edges, 8x8 and
// 16x16; the borders stay untouched.
TEST_F(SpriteModes, EarlyClockAndClipping) {
    struct Case {
        uint8_t r1, x, colour;
        int first, last; // lit pixels; first > last: none
    };
    const Case cases[] = {
        {0, 250, 0x0F, 250, 255},
        {0, 255, 0x0F, 255, 255},
        {0, 28, 0x8F, 0, 3},
        {0, 24, 0x8F, 1, 0},
        {0, 0, 0x8F, 1, 0},
        {vdpbit::R1_SI, 245, 0x0F, 245, 255},
        {vdpbit::R1_SI, 20, 0x8F, 0, 3},
        {vdpbit::R1_SI, 16, 0x8F, 1, 0},
        {vdpbit::R1_SI, 0, 0x8F, 1, 0},
    };
    for (const Mode& md : kModes)
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << md.name << " x=" << int(c.x) << " colour="
                                            << int(c.colour) << (c.r1 ? " 16x16" : " 8x8"));
            select(md, c.r1);
            sprite(0, 9, c.x, SOLID, c.colour);
            end_table(1);
            std::fill(frame.begin(), frame.end(), UNTOUCHED);
            render(10);
            EXPECT_EQ(lit(10), c.first <= c.last ? range(c.first, c.last) : std::set<int>{});
            for (int x = 0; x < 32; ++x)
                EXPECT_EQ(at(x, 28), BACKDROP) << x;
            for (int x = 288; x < 320; ++x)
                EXPECT_EQ(at(x, 28), BACKDROP) << x;
        }
}

// With R#23 = 100 a sprite with Y byte 139 covers display lines 40..47.
TEST_F(SpriteModes, VerticalScroll) {
    for (const Mode& md : kModes) {
        SCOPED_TRACE(md.name);
        select(md, 0);
        sprite(0, 139, 50, 4, 0x0C);
        end_table(1);
        reg(23, 100);
        for (int y = 38; y <= 49; ++y) {
            const std::set<int> expect =
                (y >= 40 && y <= 47) ? std::set<int>{50 + y - 40} : std::set<int>{};
            render(y);
            EXPECT_EQ(lit(y), expect) << y;
        }
    }
}

// The Y byte 208 ends the table in mode 1 and 216 in mode 2 (the sprites after it are not
// looked at); the other one is an ordinary Y byte. R#8's SPD shows no sprite at all.
TEST_F(SpriteModes, TableEndAndDisable) {
    for (const Mode& md : kModes) {
        SCOPED_TRACE(md.name);
        select(md, 0);
        const uint8_t other_end = md.number == 1 ? 216 : 208;
        sprite(0, md.end, 0, SOLID, 0x0F);
        sprite(1, 9, 40, SOLID, 0x0F);
        end_table(2);
        render(10);
        EXPECT_TRUE(lit(10).empty());
        sprite(0, other_end, 0, SOLID, 0x0F);
        render(10);
        EXPECT_EQ(lit(10), range(40, 47));
        reg(8, vdpbit::R8_SPD);
        render(10);
        EXPECT_TRUE(lit(10).empty());
        if (md.number == 2) {
            SpriteLine buffer;
            std::memset(buffer.entry, 0x55, sizeof buffer.entry);
            EXPECT_EQ(build_sprite_line(v, 10, buffer), 0u);
            for (int i = SPRITE_LINE_LEFT; i < SPRITE_LINE_LEFT + 256; ++i)
                ASSERT_EQ(buffer.entry[i], 0);
        }
    }
}

} // namespace
