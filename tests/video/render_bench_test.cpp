// Hot-path workload: 100 frames of a 212-line SCREEN 5 or SCREEN 8 picture with eight sprites on
// every line, checked pixel by pixel against the VRAM it shows. For the instruction count per
// output pixel run it under callgrind and collect only inside the renderer:
//   valgrind --tool=callgrind --toggle-collect='render_graphic4*'
//   --toggle-collect='render_graphic7*'
//       build/tests/test_video --gtest_filter='RenderBench*'
// and divide the Ir total by 100 frames x 320 x 240 pixels x number of cases.
#include "render_test_util.h"

using namespace rendertest;

namespace {

constexpr uint32_t SAT = 0x1FA00;    // R#5 = 0xF7, R#11 = 3
constexpr uint32_t SCT = SAT - 512;  // sprite colours
constexpr uint32_t SPRGEN = 0x1F000; // R#6 = 0x3E
constexpr int FRAMES = 100;
constexpr int LINES = 212;

struct BenchCase {
    int mode;
    int sprite_size; // 0: no sprites (the table ends at entry 0)
};

class RenderBench : public RenderTest, public testing::WithParamInterface<BenchCase> {
  protected:
    int size = 16;
    bool sprites = true;

    void SetUp() override {
        const BenchCase c = GetParam();
        sprites = c.sprite_size != 0;
        size = c.sprite_size == 8 ? 8 : 16;
        set_mode(c.mode, size == 16 ? vdpbit::R1_SI : 0);
        reg(2, 0x1F);
        reg(5, 0xF7);
        reg(11, 3);
        reg(6, 0x3E);
        reg(7, 0x04);
        reg(8, 0);
        reg(9, vdpbit::R9_LN);
        uint32_t seed = 99;
        for (uint32_t i = 0; i < 0xD400; ++i) { // 212 lines of either mode
            seed = seed * 1103515245u + 12345u;
            v.Vram[i] = uint8_t(seed >> 16);
        }
        // Pattern 0: a ball of 16 x 16 (8 x 8 uses its top-left quarter).
        for (int r = 0; r < 16; ++r) {
            uint32_t bits = 0;
            for (int x = 0; x < 16; ++x) {
                const int dx = 2 * x - 15, dy = 2 * r - 15;
                if (dx * dx + dy * dy <= 15 * 15) bits |= 0x8000u >> x;
            }
            v.Vram[SPRGEN + uint32_t(r)] = uint8_t(bits >> 8);
            v.Vram[SPRGEN + 16 + uint32_t(r)] = uint8_t(bits);
        }
        for (int n = 0; n < 32; ++n) {
            // Four groups of eight side by side, one group per band of `size` lines.
            const uint32_t a = SAT + uint32_t(n) * 4;
            v.Vram[a + 1] = uint8_t((n % 8) * 32 + 3 + (n / 8) * 5);
            v.Vram[a + 2] = 0;
            for (int r = 0; r < 16; ++r)
                v.Vram[SCT + uint32_t(n) * 16 + uint32_t(r)] = uint8_t(1 + (n + r) % 15);
        }
    }

    // Moves the group of band b onto lines b x S .. b x S + S - 1 (the program's job between
    // lines; the renderer only sees the table as it is).
    void place_band(int b) {
        if (!sprites) {
            v.Vram[SAT] = 216;
            return;
        }
        const int group = b % 4;
        for (int i = 0; i < 8; ++i)
            v.Vram[SAT + uint32_t(group * 8 + i) * 4] = uint8_t(b * size - 1);
    }

    // Checks the line just drawn: sprite pixels where the ball is, VRAM pixels elsewhere.
    int wrong_pixels(int y) {
        const int band = y / size, group = band % 4, row = y - band * size;
        std::vector<int> sprite(256, 0);
        for (int i = sprites ? 7 : -1; i >= 0; --i) {
            const int n = group * 8 + i;
            const uint32_t a = SAT + uint32_t(n) * 4;
            const uint8_t colour = v.Vram[SCT + uint32_t(n) * 16 + uint32_t(row)];
            const uint32_t bits = uint32_t(v.Vram[SPRGEN + uint32_t(row)]) << 8 |
                                  (size == 16 ? v.Vram[SPRGEN + 16 + uint32_t(row)] : 0);
            for (int k = 0; k < size; ++k)
                if ((bits & (0x8000u >> k)) && v.Vram[a + 1] + k < 256)
                    sprite[size_t(v.Vram[a + 1] + k)] = colour;
        }
        int wrong = 0;
        for (int x = 0; x < 256; ++x) {
            uint16_t want;
            if (v.ScrMode == scr::GRAPHIC4) {
                const uint8_t b = v.Vram[uint32_t(y) * 128 + uint32_t(x) / 2];
                want = sprite[size_t(x)] ? v.DisplayColors[sprite[size_t(x)]]
                                         : v.DisplayColors[x & 1 ? b & 15 : b >> 4];
            } else {
                want = sprite[size_t(x)] ? eight(SpriteEightColors[sprite[size_t(x)]])
                                         : eight(v.Vram[uint32_t(y) * 256 + uint32_t(x)]);
            }
            if (at(32 + x, 8 + y) != want) ++wrong;
        }
        return wrong;
    }
};

TEST_P(RenderBench, HundredFramesEightSpritesPerLine) {
    int wrong = 0;
    for (int f = 0; f < FRAMES; ++f) {
        for (int b = 0; b < 4; ++b)
            place_band(b);
        for (int y = 0; y < LINES; ++y) {
            if (y % size == 0 && y / size >= 4) place_band(y / size);
            render(y);
            if (f == 0 || f == FRAMES - 1) wrong += wrong_pixels(y);
        }
    }
    EXPECT_EQ(wrong, 0);
    const uint16_t border = v.ScrMode == scr::GRAPHIC4 ? pal(4) : eight(0x04);
    EXPECT_EQ(at(0, 0), border); // borders of the 212-line frame
    EXPECT_EQ(at(319, 239), border);
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderBench,
                         testing::Values(BenchCase{scr::GRAPHIC4, 16}, BenchCase{scr::GRAPHIC4, 8},
                                         BenchCase{scr::GRAPHIC4, 0}, BenchCase{scr::GRAPHIC7, 16},
                                         BenchCase{scr::GRAPHIC7, 8}, BenchCase{scr::GRAPHIC7, 0}),
                         [](const testing::TestParamInfo<BenchCase>& i) {
                             return std::string(i.param.mode == scr::GRAPHIC4 ? "Screen5"
                                                                              : "Screen8") +
                                    (i.param.sprite_size
                                         ? "Sprites" + std::to_string(i.param.sprite_size)
                                         : "NoSprites");
                         });

} // namespace
