// The line procedure every mode shares: borders, top border and adjust, bottom fill, colour 0,
// screen disable, vertical scroll and the frame bounds.
#include "render_test_util.h"

using namespace rendertest;

namespace {

class RenderLine : public RenderTest {
  protected:
    // SCREEN 5 with page 0 shown, every picture pixel colour 5, backdrop colour 4.
    void screen5_fixture() {
        set_mode(scr::GRAPHIC4);
        reg(2, 0x1F);
        reg(5, 0xEF);
        reg(6, 0x0F);
        reg(7, 0x04);
        reg(8, vdpbit::R8_SPD);
        fill(0, 0x6A00, 0x55);
    }
};

struct LayoutCase {
    uint8_t r9, r18;
    int top, left, lines;
};

// Every pixel of the frame is border or picture, at the rows and columns the adjusts give.
TEST_F(RenderLine, BorderAndPictureLayout) {
    const LayoutCase cases[] = {
        {0x00, 0x00, 18, 32, 192}, {0x00, 0x07, 18, 25, 192}, {0x00, 0x08, 18, 40, 192},
        {0x00, 0x10, 17, 32, 192}, {0x00, 0xF9, 19, 39, 192}, {0x80, 0x00, 8, 32, 212},
        {0x80, 0x7F, 1, 33, 212},  {0x80, 0x88, 16, 40, 212},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "R#9=" << int(c.r9) << " R#18=" << int(c.r18));
        std::fill(frame.begin(), frame.end(), UNTOUCHED);
        screen5_fixture();
        reg(9, c.r9);
        reg(18, c.r18);
        render_frame();
        EXPECT_EQ(rs.top_border, c.top);
        int wrong = 0;
        for (int row = 0; row < H; ++row)
            for (int x = 0; x < W; ++x) {
                const bool inside =
                    row >= c.top && row < c.top + c.lines && x >= c.left && x < c.left + 256;
                if (at(x, row) != (inside ? pal(5) : pal(4))) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// 212 lines: picture on rows 8..219, the bottom border from row 220 on.
TEST_F(RenderLine, TwoHundredTwelveLines) {
    screen5_fixture();
    reg(9, vdpbit::R9_LN);
    render_frame();
    EXPECT_EQ(at(100, 7), pal(4));
    EXPECT_EQ(at(100, 8), pal(5));
    EXPECT_EQ(at(100, 219), pal(5));
    EXPECT_EQ(at(100, 220), pal(4));
    EXPECT_EQ(at(319, 239), pal(4));
}

// A line whose frame row is 240 or more is not drawn, and rows at or past `rows` are never
// written (a frame inside the 400-wide screen with its last rows cut off).
TEST_F(RenderLine, FrameBoundsAndStride) {
    constexpr int stride = 400, rows = 234;
    std::vector<uint16_t> screen(size_t(stride) * rows + 16, UNTOUCHED);
    rs.frame = FrameTarget{screen.data(), stride, rows};
    screen5_fixture();
    reg(9, vdpbit::R9_LN);
    reg(18, 0x80); // top border 16: lines 0..211 on rows 16..227
    render_frame();
    for (int y = 212; y < 256; ++y)
        render(y); // rows 228..271
    for (int row = 0; row < rows; ++row) {
        const uint16_t expect = (row >= 16 && row < 228) ? pal(5) : pal(4);
        EXPECT_EQ(screen[size_t(row) * stride + 100], expect) << row;
        EXPECT_EQ(screen[size_t(row) * stride + 319], pal(4)) << row;
        EXPECT_EQ(screen[size_t(row) * stride + 320], UNTOUCHED) << row;
        EXPECT_EQ(screen[size_t(row) * stride + 399], UNTOUCHED) << row;
    }
    for (size_t i = size_t(stride) * rows; i < screen.size(); ++i)
        EXPECT_EQ(screen[i], UNTOUCHED);
}

// No frame yet (a machine that runs headless without output): nothing is drawn, nothing fails.
TEST_F(RenderLine, NoFrameTarget) {
    screen5_fixture();
    rs.frame = FrameTarget{nullptr, W, H};
    for (int mode = 0; mode < 14; ++mode)
        kRenderers[mode](v, rs, 0);
    render_yjk(v, rs, 5);
    render_yae(v, rs, 5);
    for (uint16_t p : frame)
        ASSERT_EQ(p, UNTOUCHED);
}

// Colour 0 shows the backdrop unless TP is set; with backdrop 0 it is palette colour 0.
TEST_F(RenderLine, ColourZeroAndTransparency) {
    struct Case {
        uint8_t back, r8;
        uint16_t expect;
    };
    const Case cases[] = {{4, 0, pal(4)}, {4, vdpbit::R8_TP, COLOUR0}, {0, 0, COLOUR0}};
    for (const Case& c : cases) {
        screen5_fixture();
        fill(0, 128, 0x05); // pixel pairs: colour 0, colour 5
        reg(7, c.back);
        reg(8, uint8_t(c.r8 | vdpbit::R8_SPD));
        render(0);
        EXPECT_EQ(pic(0, 0), c.expect) << int(c.back) << " " << int(c.r8);
        EXPECT_EQ(pic(1, 0), pal(5));
        EXPECT_EQ(v.DisplayColors[0], c.expect);
    }
}

// With the screen disabled the picture shows the blank colour of the mode and no sprite.
TEST_F(RenderLine, ScreenDisabled) {
    struct Case {
        int mode;
        uint8_t r7;
        uint16_t border, blank;
    };
    const Case cases[] = {
        {scr::TEXT1, 0xF4, pal(4), pal(4)},      {scr::TEXT2, 0xF4, pal(4), pal(4)},
        {scr::GRAPHIC1, 0x04, pal(4), pal(4)},   {scr::GRAPHIC2, 0x04, pal(4), pal(4)},
        {scr::MULTICOLOR, 0x04, pal(4), pal(4)}, {scr::GRAPHIC3, 0x04, pal(4), pal(4)},
        {scr::GRAPHIC4, 0x04, pal(4), pal(4)},   {scr::GRAPHIC5, 0x06, pal(2), pal(2)},
        {scr::GRAPHIC6, 0x0B, pal(11), pal(11)}, {scr::GRAPHIC7, 0x1C, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        std::fill(frame.begin(), frame.end(), UNTOUCHED);
        set_mode(c.mode);
        reg(7, c.r7);
        reg(8, 0);
        // Patterns, names and colours all 0x3F; sprite 0 (colour 15 in both sprite modes)
        // covers line 1.
        fill(0, 0x20000, 0x3F);
        poke(v.SprTab, {0, 0, 0, 0x0F});
        reg(1, uint8_t(v.Regs[1] & ~vdpbit::R1_BL));
        render(0);
        render(1);
        const uint16_t border = c.mode == scr::GRAPHIC7 ? eight(c.r7) : c.border;
        const uint16_t blank = c.mode == scr::GRAPHIC7 ? eight(c.r7) : c.blank;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 256; ++x)
                ASSERT_EQ(pic(x, y), blank) << x;
            EXPECT_EQ(at(0, 18 + y), border);
            EXPECT_EQ(at(319, 18 + y), border);
        }
        EXPECT_EQ(at(5, 0), border);
    }
}

// Modes 1..5 and 7 blank with the colour after colour 0 is refreshed, while the border is the
// entry as the line found it.
TEST_F(RenderLine, BorderTakenBeforeColourZeroRefresh) {
    screen5_fixture();
    reg(1, 0x00); // GRAPHIC4, screen off
    reg(7, 0x00);
    v.DisplayColors[0] = pal(9); // left over from a previous line with backdrop 9
    render(3);
    EXPECT_EQ(at(0, 21), pal(9));
    EXPECT_EQ(pic(0, 3), COLOUR0);
    EXPECT_EQ(v.DisplayColors[0], COLOUR0);
}

// The vertical scroll: bitmap and pattern modes read line (Y + R#23) AND 255; the text modes
// keep the name row of Y and only take the pattern row from the scrolled line.
TEST_F(RenderLine, VerticalScroll) {
    screen5_fixture();
    for (int row = 0; row < 256; ++row)
        fill(uint32_t(row) * 128, 128, uint8_t(row & 15) * 0x11);
    reg(23, 10);
    render(0);
    render(100);
    EXPECT_EQ(pic(0, 0), pal(10));
    EXPECT_EQ(pic(0, 100), pal(110 & 15));
    reg(23, 200);
    render(100); // wraps to row 44
    EXPECT_EQ(pic(0, 100), pal(44 & 15));
    reg(23, 0);

    // GRAPHIC1, R#23 = 8: line 0 shows name row 1.
    set_mode(scr::GRAPHIC1);
    reg(2, 0x06); // names 0x1800
    reg(3, 0x80); // colours 0x2000
    reg(4, 0x00); // patterns 0x0000
    reg(7, 0x04);
    fill(0x1800, 32, 0);
    fill(0x1800 + 32, 32, 1);
    fill(0, 16, 0x00);
    fill(8, 8, 0xFF); // character 1 solid
    fill(0x2000, 1, 0x7E);
    reg(23, 8);
    render(0);
    EXPECT_EQ(pic(0, 0), pal(7));

    // TEXT1, R#23 = 4: line 5 keeps name row 0 and shows pattern row 1.
    set_mode(scr::TEXT1);
    reg(2, 0x00);
    reg(4, 0x01); // patterns 0x0800
    reg(7, 0xF4);
    fill(0, 40, 2);
    fill(40, 40, 3);
    fill(0x800 + 2 * 8, 8, 0x00);
    poke(0x800 + 2 * 8 + 1, {0x80});
    fill(0x800 + 3 * 8, 8, 0xFC);
    reg(23, 4);
    render(5);
    EXPECT_EQ(pic(9, 5), pal(15));
    EXPECT_EQ(pic(10, 5), pal(4));
}

} // namespace
