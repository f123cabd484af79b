// Hot-path workload: 100 frames of a 212-line SCREEN 5 or SCREEN 8 picture with eight sprites on
// every line, checked pixel by pixel against the VRAM it shows. For the instruction count per
// output pixel run it under callgrind and collect only inside the renderer:
//   valgrind --tool=callgrind --toggle-collect='render_graphic4*'
//   --toggle-collect='render_graphic7*'
//       build/tests/test_video --gtest_filter='RenderBench*'
// and divide the Ir total by 100 frames x 320 x 240 pixels x number of cases.
#include <cstdlib>
#include <functional>

#include "common/test_machine.h"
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
        // MSX_BENCH_PLAIN=1 measures the plain loops the handheld runs.
        if (std::getenv("MSX_BENCH_PLAIN")) m.render.wide_vectors = false;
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

// --- Frames left as drawn ---
// With RenderState::reuse_frames set, a frame whose VRAM, registers and palette did not change
// since the last full drawing is left as that drawing left it; each frame still shows exactly
// what drawing it anew shows.

namespace {

struct RunningMachine {
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    std::vector<uint16_t> frame = std::vector<uint16_t>(FRAME_WIDTH * FRAME_HEIGHT, 0);

    RunningMachine(const std::string& rom_dir, const char* rom, bool reuse) {
        MachineConfig config = testutil::bare_config(rom_dir, MODEL_MSX2);
        if (rom) config.cartridge[0] = std::string(MSX_TEST_DATA) + "/roms/" + rom;
        m->render.frame = FrameTarget{frame.data(), FRAME_WIDTH, FRAME_HEIGHT};
        m->render.reuse_frames = reuse;
        EXPECT_TRUE(machine_start(*m, config)) << m->start_error;
        m->state.draw_percent = 100;
    }
};

TEST(FrameReuse, EveryFrameMatchesAFullDrawing) {
    testutil::TempDir dir;
    testutil::install_cbios(dir.path());
    for (const char* rom : {(const char*)nullptr, "msxgl-sprite.rom", "transball-en.rom"}) {
        SCOPED_TRACE(rom ? rom : "C-BIOS alone");
        RunningMachine reusing(dir.path(), rom, true), drawing(dir.path(), rom, false);
        int differing = 0, unchanged = 0;
        std::vector<uint16_t> previous;
        for (int f = 0; f < 400; ++f) {
            run_frames(*reusing.m, 1);
            run_frames(*drawing.m, 1);
            if (reusing.frame != drawing.frame) ++differing;
            if (reusing.frame == previous) ++unchanged;
            previous = reusing.frame;
        }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(unchanged, 0); // frames the reuse could leave as they were
    }
}

// A picture pixel overwritten behind the renderers' back shows whether a frame was drawn.
TEST(FrameReuse, UnchangedFramesAreLeftAndEveryKindOfChangeDrawsAgain) {
    testutil::TempDir dir;
    testutil::install_cbios(dir.path());
    constexpr size_t PROBE = 100 * FRAME_WIDTH + 100;
    constexpr uint16_t MARK = 0xDEAD;
    struct Change {
        const char* what;
        std::function<void(Machine&)> apply;
        bool draws;
    };
    const Change changes[] = {
        {"nothing", [](Machine&) {}, false},
        {"status register pointer", [](Machine& m) { write_vdp_register(m.vdp, 15, 2); }, false},
        {"VRAM byte written with its own value",
         [](Machine& m) {
             write_vdp_port(m.vdp, 1, 0x00);
             write_vdp_port(m.vdp, 1, 0x00); // read address 0: the read-ahead takes byte 0
             const uint8_t b = read_vdp_port(m.vdp, 0);
             write_vdp_port(m.vdp, 1, 0x00);
             write_vdp_port(m.vdp, 1, 0x40);
             write_vdp_port(m.vdp, 0, b);
         },
         false},
        {"VRAM byte",
         [](Machine& m) {
             write_vdp_port(m.vdp, 1, 0x00);
             write_vdp_port(m.vdp, 1, 0x58); // name table at 1800h
             write_vdp_port(m.vdp, 0, uint8_t(m.vdp.Vram[0x1800] + 1));
         },
         true},
        {"display register", [](Machine& m) { write_vdp_register(m.vdp, 23, 1); }, true},
        {"palette entry",
         [](Machine& m) {
             write_vdp_register(m.vdp, 16, 4);
             write_vdp_port(m.vdp, 2, 0x77);
             write_vdp_port(m.vdp, 2, 0x07);
         },
         true},
        {"machine reset", [](Machine& m) { machine_reset(m, false); }, true},
        {"frame memory drawn over", [](Machine& m) { forget_kept_frame(m.render); }, true},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        RunningMachine r(dir.path(), nullptr, true);
        run_frames(*r.m, 300); // C-BIOS at rest on its start screen
        ASSERT_FALSE(r.m->vdp.display_changed);
        r.frame[PROBE] = MARK;
        run_frames(*r.m, 2);
        EXPECT_EQ(r.frame[PROBE], MARK) << "an unchanged frame was drawn";
        c.apply(*r.m);
        run_frames(*r.m, 2);
        EXPECT_EQ(r.frame[PROBE] != MARK, c.draws);
    }
}

} // namespace
