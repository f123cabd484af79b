#pragma once
// A machine with a 320 x 240 frame and sixteen distinct display colours, for renderer tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/machine.h"
#include "video/render.h"
#include "video/vdp.h"

namespace rendertest {

constexpr int W = FRAME_WIDTH;
constexpr int H = FRAME_HEIGHT;
constexpr uint16_t UNTOUCHED = 0xDEAD; // frame memory the renderers must not write
constexpr uint16_t COLOUR0 = 0x0AAA;   // Color0Display: palette entry 0 itself

// Display pixel of palette entry i (1..15) in these tests.
constexpr uint16_t pal(int i) {
    return uint16_t(0x1100 + i);
}

// R#0 and R#1 mode bits of each ScrMode (R#1 also gets the screen enable bit).
struct ModeBits {
    uint8_t r0, r1;
};
inline ModeBits mode_bits(int scr_mode) {
    switch (scr_mode) {
    case scr::TEXT1: return {0x00, 0x10};
    case scr::GRAPHIC1: return {0x00, 0x00};
    case scr::GRAPHIC2: return {0x02, 0x00};
    case scr::MULTICOLOR: return {0x00, 0x08};
    case scr::GRAPHIC3: return {0x04, 0x00};
    case scr::GRAPHIC4: return {0x06, 0x00};
    case scr::GRAPHIC5: return {0x08, 0x00};
    case scr::GRAPHIC6: return {0x0A, 0x00};
    case scr::GRAPHIC7: return {0x0E, 0x00};
    case scr::TEXT2: return {0x04, 0x10};
    }
    return {0, 0};
}

// A machine, not started: its VDP and renderer state, and its scanline step for the tests that
// run whole frames.
class RenderTest : public ::testing::Test {
  protected:
    Machine m;
    Vdp& vdp = m.vdp;
    VdpState& v = m.vdp;
    RenderState& rs = m.render;
    std::vector<uint16_t> frame = std::vector<uint16_t>(W * H, UNTOUCHED);

    RenderTest() {
        rs.frame = FrameTarget{frame.data(), W, H};
        build_screen_eight_colors(rs.screen_eight_colors, vdp.pixel_format);
        v.Color0Display = COLOUR0;
        v.DisplayColors[0] = COLOUR0;
        for (int i = 1; i < 16; ++i)
            v.DisplayColors[i] = pal(i);
    }

    void reg(int r, uint8_t value) { write_vdp_register(vdp, r, value); }

    // Selects a screen mode with the screen enabled; `r1_extra` adds R#1 bits (sprite size).
    void set_mode(int scr_mode, uint8_t r1_extra = 0) {
        const ModeBits b = mode_bits(scr_mode);
        reg(0, b.r0);
        reg(1, uint8_t(b.r1 | vdpbit::R1_BL | r1_extra));
        ASSERT_EQ(v.ScrMode, scr_mode);
    }

    void poke(uint32_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            v.Vram[address++ & vram_mask(v)] = b;
    }
    void fill(uint32_t address, uint32_t count, uint8_t value) {
        for (uint32_t i = 0; i < count; ++i)
            v.Vram[(address + i) & vram_mask(v)] = value;
    }

    // Renders display line y with the renderer the scanline step would pick.
    void render(int y) {
        if ((v.ScrMode == scr::GRAPHIC6 || v.ScrMode == scr::GRAPHIC7) &&
            (v.Regs[25] & vdpbit::R25_YJK)) {
            if (v.Regs[25] & vdpbit::R25_YAE)
                render_yae(v, rs, y);
            else
                render_yjk(v, rs, y);
        } else {
            kRenderers[v.ScrMode](v, rs, y);
        }
    }
    void render_frame() {
        const int lines = (v.Regs[9] & vdpbit::R9_LN) ? 212 : 192;
        for (int y = 0; y < lines; ++y)
            render(y);
    }

    uint16_t at(int x, int row) const { return frame[size_t(row) * W + size_t(x)]; }
    // Picture pixel x of display line y with R#18 = 0 and 192 lines.
    uint16_t pic(int x, int y) const { return at(32 + x, 18 + y); }
    // The 256 picture pixels of display line y (R#18 = 0, 192 lines).
    std::vector<uint16_t> picture_row(int y) const {
        return std::vector<uint16_t>(frame.begin() + (18 + y) * W + 32,
                                     frame.begin() + (18 + y) * W + 288);
    }
    void expect_pixels(int y, int x0, std::initializer_list<uint16_t> expect) {
        int x = x0;
        for (uint16_t e : expect) {
            EXPECT_EQ(pic(x, y), e) << "line " << y << " pixel " << x;
            ++x;
        }
    }
    uint16_t eight(int grb) const { return rs.screen_eight_colors[size_t(grb)]; }
};

} // namespace rendertest
