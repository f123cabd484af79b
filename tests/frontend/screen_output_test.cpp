#include <cstring>
#include <set>

#include "common/frontend_fixture.h"
#include "frontend/audio_device.h"
#include "frontend/font.h"
#include "frontend/png_files.h"
#include "frontend/screen_output.h"
#include "sound/sound_ring.h"
#include "video/vdp.h"

namespace {

class ScreenOutputTest : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        if (HasFatalFailure()) return;
        f->settings.msx_speed_limiter = 0;
        f->settings.msx_view_fps = 0;
        f->settings.psp_skip_max_frame = 0;
    }
    uint16_t& emu(int x, int y) { return pixel(f->video.emulator, x, y); }
    // White glyphs on black from (0, 0).
    bool shows_at_top_left(const char* text) {
        const uint16_t white = map_rgb(f->video, 255, 255, 255);
        for (int k = 0; text[k]; ++k)
            for (int r = 0; r < FONT_HEIGHT; ++r)
                for (int c = 0; c < FONT_WIDTH; ++c) {
                    const bool on = (kFont6x10[uint8_t(text[k])][r] >> (5 - c)) & 1;
                    if (screen_pixel(6 * k + c, r) != (on ? white : 0)) return false;
                }
        return true;
    }
};

TEST_F(ScreenOutputTest, FitStretchesFrameColumns10To309) {
    set_render_mode(*f, RENDER_FIT);
    EXPECT_FALSE(f->output.direct_rendering);
    EXPECT_EQ(f->machine.render.frame.origin, static_cast<uint16_t*>(f->video.emulator->pixels));
    EXPECT_EQ(f->machine.render.frame.stride, 320);
    EXPECT_EQ(f->machine.render.frame.rows, 240);
    for (int y = 0; y < EMULATOR_HEIGHT; ++y)
        for (int x = 0; x < EMULATOR_WIDTH; ++x)
            emu(x, y) = uint16_t(y << 9 | x);
    present_frame(*f);
    // Centred: 24 rows above a 192-line picture (frame rows 18..209) and 24 below.
    EXPECT_EQ(screen_pixel(0, 0), 10);
    EXPECT_EQ(screen_pixel(399, 0), 309);
    EXPECT_EQ(screen_pixel(399, 5), 309);
    EXPECT_EQ(screen_pixel(399, 6), 309);
    EXPECT_EQ(screen_pixel(399, 7), uint16_t(1 << 9 | 309));
    EXPECT_EQ(screen_pixel(0, 24), uint16_t(18 << 9 | 10));
    EXPECT_EQ(screen_pixel(399, 239), uint16_t(233 << 9 | 309));
    for (int x = 0; x < SCREEN_WIDTH; ++x)
        ASSERT_EQ(screen_pixel(x, 106), uint16_t(100 << 9 | (((x * 3) >> 2) + 10)));
    EXPECT_EQ(fit_source_column(4), 13);
}

TEST_F(ScreenOutputTest, NormalCopiesTheVisibleRowsAt40And5) {
    set_render_mode(*f, RENDER_NORMAL);
    fill_screen(f->video, 0xAAAA);
    for (int y = 0; y < EMULATOR_HEIGHT; ++y)
        for (int x = 0; x < EMULATOR_WIDTH; ++x)
            emu(x, y) = uint16_t(y << 9 | x);
    present_frame(*f);
    EXPECT_EQ(screen_pixel(40, 5), 0);
    EXPECT_EQ(screen_pixel(359, 5), 319);
    EXPECT_EQ(screen_pixel(40, 239), uint16_t(234 << 9));
    EXPECT_EQ(screen_pixel(39, 100), 0xAAAA);
    EXPECT_EQ(screen_pixel(360, 100), 0xAAAA);
    EXPECT_EQ(screen_pixel(100, 4), 0xAAAA);
}

// The screen surface with spare rows below it that must never change, standing in for the
// memory after a real screen.
class GuardedScreenTest : public ScreenOutputTest {
  protected:
    static constexpr int kGuardRows = 16;
    static constexpr uint16_t kGuard = 0xDEAD;
    void SetUp() override {
        ScreenOutputTest::SetUp();
        if (HasFatalFailure()) return;
        memory.assign(size_t(SCREEN_WIDTH) * (SCREEN_HEIGHT + kGuardRows), kGuard);
        real_screen = f->video.screen;
        f->video.screen = SDL_CreateRGBSurfaceFrom(memory.data(), SCREEN_WIDTH, SCREEN_HEIGHT, 16,
                                                   SCREEN_WIDTH * 2, 0xF800, 0x07E0, 0x001F, 0);
        ASSERT_NE(f->video.screen, nullptr);
    }
    void TearDown() override {
        if (f && f->video.screen != real_screen) {
            SDL_FreeSurface(f->video.screen);
            f->video.screen = real_screen;
        }
        ScreenOutputTest::TearDown();
    }
    int guard_changes() const {
        int n = 0;
        for (size_t k = size_t(SCREEN_WIDTH) * SCREEN_HEIGHT; k < memory.size(); ++k)
            n += memory[k] != kGuard;
        return n;
    }

    std::vector<uint16_t> memory;
    SDL_Surface* real_screen = nullptr;
};

TEST_F(GuardedScreenTest, FastModeFrameHas234RowsInsideTheScreen) {
    set_render_mode(*f, RENDER_FAST);
    const FrameTarget& t = f->machine.render.frame;
    EXPECT_TRUE(f->output.direct_rendering);
    EXPECT_EQ(t.origin, memory.data() + 6 * 400 + 40); // 4880 bytes in
    EXPECT_EQ(f->output.frame_origin, t.origin);
    EXPECT_EQ(t.stride, 400);
    EXPECT_EQ(t.rows, 234);
    // Everything a renderer may write, then a frame end and the copy for a screenshot.
    for (int r = 0; r < t.rows; ++r)
        for (int x = 0; x < FRAME_WIDTH; ++x)
            t.origin[r * t.stride + x] = uint16_t(r);
    f->settings.msx_view_fps = 1;
    present_frame(*f);
    for (int y = 0; y < EMULATOR_HEIGHT; ++y)
        emu(0, y) = 0x5555;
    copy_frame_to_emulator_surface(*f);
    EXPECT_EQ(guard_changes(), 0);
    EXPECT_EQ(emu(0, 0), 0);
    EXPECT_EQ(emu(319, 233), 233);
    EXPECT_EQ(emu(0, 234), 0x5555); // rows below the screen are not read
    EXPECT_EQ(emu(0, 239), 0x5555);
}

TEST_F(GuardedScreenTest, NormalModeCopiesOnly235Rows) {
    set_render_mode(*f, RENDER_NORMAL);
    for (int y = 0; y < EMULATOR_HEIGHT; ++y)
        for (int x = 0; x < EMULATOR_WIDTH; ++x)
            emu(x, y) = uint16_t(y);
    present_frame(*f);
    EXPECT_EQ(guard_changes(), 0);
    EXPECT_EQ(screen_pixel(40, 239), 234);
}

// The machine's own renderers drawing a whole frame straight into the screen.
TEST_F(GuardedScreenTest, RenderersDrawingIntoTheScreenStayInside) {
    set_render_mode(*f, RENDER_FAST);
    Machine& m = f->machine;
    build_screen_eight_colors(*f);
    for (size_t k = 0; k < m.vdp.Vram.size(); ++k)
        m.vdp.Vram[k] = uint8_t(k * 37);
    const struct {
        uint8_t r0, r1;
    } modes[] = {{0x00, 0x50}, {0x00, 0x40}, {0x02, 0x40},
                 {0x06, 0x40}, {0x0A, 0x40}, {0x0E, 0x40}};
    for (const auto& mode : modes) {
        write_vdp_register(m.vdp, 0, mode.r0);
        write_vdp_register(m.vdp, 1, mode.r1);
        write_vdp_register(m.vdp, 7, 0x1F);
        for (uint8_t r9 : {uint8_t(0x00), uint8_t(0x80)}) { // 192 and 212 lines
            write_vdp_register(m.vdp, 9, r9);
            for (int line = 0; line < 256; ++line) {
                const int s = m.vdp.ScrMode;
                kRenderers[s < 14 ? s : 0](m.vdp, m.render, line);
            }
        }
    }
    EXPECT_EQ(guard_changes(), 0);
}

// Frames reach the screen as one of every N + 1 rendered ones; which one shows is seen from the
// colour each frame leaves in the emulator surface.
TEST_F(ScreenOutputTest, ShownFrameSkipPattern) {
    set_render_mode(*f, RENDER_FIT);
    f->settings.psp_skip_max_frame = 2;
    std::vector<int> shown;
    for (int frame = 0; frame < 10; ++frame) {
        fill_emulator_surface(f->video, uint16_t(100 + frame));
        present_frame(*f);
        if (screen_pixel(200, 100) == uint16_t(100 + frame)) shown.push_back(frame);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 3, 6, 9}));
    // Skipped frames do not count down a screenshot.
    f->output.screenshot_countdown = 3;
    present_frame(*f); // frame 10 is skipped
    EXPECT_EQ(f->output.screenshot_countdown, 3);
    // Skipping switched off while a count is left: the next frame shows.
    f->settings.psp_skip_max_frame = 0;
    fill_emulator_surface(f->video, 0x4321);
    present_frame(*f);
    EXPECT_EQ(screen_pixel(200, 100), 0x4321);
    EXPECT_EQ(f->output.screenshot_countdown, 2);
}

// A minute of frames at 50 and 60 fps ends exactly a minute later: the deadlines are whole
// microseconds with the remainder carried. The wait is a sleep, with only a short busy wait
// before the deadline.
TEST_F(ScreenOutputTest, LimiterKeepsExactRatesOverAMinuteMostlyAsleep) {
    for (int fps : {50, 60}) {
        clock.now = 0;
        clock.sub_ms_us = 0;
        clock.step_per_read = 0;
        clock.us_per_read = 1;
        clock.slept_us = 0;
        f->output = ScreenOutput{};
        f->settings.msx_speed_limiter = fps;
        pace_frame(*f); // the first frame sets the deadlines from now
        const uint64_t start = clock.ticks_us();
        std::vector<uint64_t> ends;
        for (int frame = 0; frame < 60 * fps; ++frame) {
            pace_frame(*f);
            ends.push_back(clock.ticks_us());
        }
        const uint64_t minute = ends.back() - start;
        EXPECT_GE(minute, 60000000u - 1000u / fps) << fps;
        EXPECT_LE(minute, 60000000u + 20u) << fps;
        for (size_t k = 1; k < ends.size(); ++k) {
            const uint64_t gap = ends[k] - ends[k - 1];
            EXPECT_GE(gap, 1000000u / fps - 5) << fps << " frame " << k;
            EXPECT_LE(gap, 1000000u / fps + 5) << fps << " frame " << k;
        }
        EXPECT_GT(clock.slept_us, minute * 98 / 100) << fps;
    }
}

TEST_F(ScreenOutputTest, LateFrameCountsTheNextDeadlineFromNow) {
    clock.step_per_read = 0;
    clock.us_per_read = 1;
    f->settings.msx_speed_limiter = 50;
    pace_frame(*f);
    pace_frame(*f);
    clock.now += 100; // 100 ms late
    const uint64_t late = clock.ticks_us();
    const uint64_t slept = clock.slept_us;
    pace_frame(*f);
    EXPECT_EQ(clock.slept_us, slept); // no wait now
    EXPECT_GE(f->output.next_frame_time, late + 20000);
    EXPECT_LE(f->output.next_frame_time, late + 20010);
    pace_frame(*f);
    EXPECT_GE(clock.ticks_us(), late + 20000);
    EXPECT_LE(clock.ticks_us(), late + 20010);
}

// With the sound device playing, a frame's wait ends when the device would otherwise run dry
// (one block left), and the deadlines count on from then; without sound the deadline holds.
TEST_F(ScreenOutputTest, WaitEndsBeforeTheSoundRunsDry) {
    clock.step_per_read = 0;
    clock.us_per_read = 1;
    f->settings.msx_speed_limiter = 50;
    enable_sound(f->machine, 44100);
    AudioOutput& a = *f->machine.audio;
    sound_ring_init(a.ring, 8192);
    a.buffer_frames = 512;
    a.device_open = true;
    a.rendering = true;
    pace_frame(*f);
    // 600 frames waiting (below the latency limit): 88 beyond one block, 1995 us.
    const std::vector<int16_t> frames(2 * 600, 0);
    sound_ring_push(a.ring, frames.data(), 600);
    ASSERT_EQ(audio_backlog(a), 600u);
    const uint64_t start = clock.ticks_us();
    pace_frame(*f);
    const uint64_t waited = clock.ticks_us() - start;
    EXPECT_GE(waited, 1990u);
    EXPECT_LE(waited, 2100u);
    // Sound off: the device is paused and the 20 ms deadline paces.
    f->settings.msx_snd_enable = 0;
    const uint64_t again = clock.ticks_us();
    pace_frame(*f);
    EXPECT_GE(clock.ticks_us() - again, 19990u);
    EXPECT_LE(clock.ticks_us() - again, 20100u);
    a.device_open = false;
}

// A sleep that wakes late widens the busy wait before the next deadlines, so frames still end
// on time.
class LateWaker final : public Clock {
  public:
    uint32_t ticks_ms() override { return uint32_t(ticks_us() / 1000); }
    void delay_ms(uint32_t ms) override { delay_us(ms * 1000); }
    uint64_t ticks_us() override { return now++; }
    void delay_us(uint32_t us) override { now += us + late_us; }
    uint64_t now = 0;
    uint32_t late_us = 3000;
};

TEST_F(ScreenOutputTest, LateWakeUpsWidenTheBusyWait) {
    LateWaker late;
    f->platform.clock = &late;
    f->settings.msx_speed_limiter = 50;
    pace_frame(*f);
    std::vector<uint64_t> ends;
    for (int frame = 0; frame < 20; ++frame) {
        pace_frame(*f);
        ends.push_back(late.now);
    }
    f->platform.clock = &clock;
    // The first sleep overshoots; from then on every frame ends on its 20 ms.
    for (size_t k = 2; k < ends.size(); ++k) {
        EXPECT_GE(ends[k] - ends[k - 1], 19990u) << k;
        EXPECT_LE(ends[k] - ends[k - 1], 20010u) << k;
    }
    EXPECT_GE(f->output.sleep_overshoot_us, 2000u);
}

TEST_F(ScreenOutputTest, NoLimitNoWaiting) {
    clock.step_per_read = 0;
    clock.now = 0;
    f->output.next_frame_time = 5000;
    const uint64_t reads = clock.reads;
    for (int k = 0; k < 10; ++k)
        present_frame(*f);
    EXPECT_EQ(clock.reads - reads, 10u);
}

// Frames every 20 ms, each ending a few microseconds before or after its 20 ms: the counter
// says 50 at every update (a count of the frames until a second has passed said 51 whenever a
// second ended just after a frame).
TEST_F(ScreenOutputTest, FpsCounterReadsFiftyAtFiftyFrames) {
    f->settings.msx_view_fps = 1;
    f->settings.msx_speed_limiter = 0;
    clock.step_per_read = 0;
    clock.us_per_read = 0;
    std::vector<int> shown;
    for (int k = 1; k <= 500; ++k) {
        const uint64_t at = uint64_t(k) * 20000u + (k % 3 == 0 ? 4u : 0u) - (k % 5 == 0 ? 3u : 0u);
        clock.now = uint32_t(at / 1000u);
        clock.sub_ms_us = uint32_t(at % 1000u);
        const uint64_t update = f->output.next_fps_time;
        present_frame(*f);
        if (k > 60 && f->output.next_fps_time != update) shown.push_back(f->output.measured_fps);
    }
    ASSERT_GE(shown.size(), 8u);
    for (int fps : shown) EXPECT_EQ(fps, 50);
}

TEST_F(ScreenOutputTest, FpsLineAndCounter) {
    set_render_mode(*f, RENDER_FIT);
    f->settings.msx_view_fps = 1;
    clock.step_per_read = 0;
    // 50 frames between two counter updates.
    clock.now = 5;
    present_frame(*f);
    EXPECT_EQ(f->output.measured_fps, 1);
    clock.now = 500;
    for (int k = 0; k < 49; ++k)
        present_frame(*f);
    EXPECT_EQ(f->output.measured_fps, 1);
    clock.now = 1006;
    present_frame(*f);
    EXPECT_EQ(f->output.measured_fps, 50);
    // The next shown frame prints the applied clock and that count.
    fill_emulator_surface(f->video, 0x1234);
    present_frame(*f);
    EXPECT_TRUE(shows_at_top_left("336  50"));
    EXPECT_EQ(screen_pixel(42, 0), 0x1234);
    // A clock below 100 MHz keeps three digits.
    f->platform.cpu_clock = 99;
    present_frame(*f);
    EXPECT_TRUE(shows_at_top_left("099  50"));
}

TEST_F(ScreenOutputTest, ScreenshotOnTheTenthShownFrame) {
    f->HomeDir = temp_folder("countdown");
    ASSERT_TRUE(testutil::make_dirs({f->HomeDir + "/scr"}));
    set_render_mode(*f, RENDER_FIT);
    f->output.screenshot_countdown = SCREENSHOT_DELAY_FRAMES;
    for (int frame = 1; frame <= 10; ++frame) {
        EXPECT_EQ(f->video.screenshot_number, 0) << frame;
        present_frame(*f);
    }
    EXPECT_EQ(f->video.screenshot_number, 1);
    EXPECT_EQ(f->output.screenshot_countdown, 0);
    present_frame(*f);
    EXPECT_EQ(f->video.screenshot_number, 1);
}

// GRB 3-3-2: every 3-bit level k of green and red is k x 255 / 7 rounded, every 2-bit level of
// blue k x 85; all 256 colour bytes show apart.
TEST_F(ScreenOutputTest, ScreenEightColoursInTheScreenFormat) {
    build_screen_eight_colors(*f);
    const ScreenEightColors& c = f->machine.render.screen_eight_colors;
    struct Case {
        int grb, r, g, b;
    };
    const Case cases[] = {
        {0xFF, 255, 255, 255}, {0x00, 0, 0, 0},       {0x1C, 255, 0, 0},     {0xE0, 0, 255, 0},
        {0x03, 0, 0, 255},     {0x24, 36, 36, 0},     {0x49, 73, 73, 85},    {0x6D, 109, 109, 85},
        {0x92, 146, 146, 170}, {0xB6, 182, 182, 170}, {0xDB, 219, 219, 255}, {0x04, 36, 0, 0},
        {0x20, 0, 36, 0},      {0x14, 182, 0, 0},     {0xA0, 0, 182, 0},     {0x02, 0, 0, 170},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c[size_t(k.grb)], map_rgb(f->video, k.r, k.g, k.b)) << k.grb;
    const int levels[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    for (int grb = 0; grb < 256; ++grb)
        ASSERT_EQ(c[size_t(grb)],
                  map_rgb(f->video, levels[(grb >> 2) & 7], levels[grb >> 5], (grb & 3) * 85))
            << grb;
    EXPECT_EQ(std::set<uint16_t>(c.begin(), c.end()).size(), 256u);
}

// The screenshot a countdown ends in takes the picture as shown, from the screen in fast mode.
TEST_F(ScreenOutputTest, ScreenshotInFastModeHoldsTheCurrentPicture) {
    f->HomeDir = temp_folder("shots");
    ASSERT_TRUE(testutil::make_dirs({f->HomeDir + "/scr"}));
    set_render_mode(*f, RENDER_FAST);
    fill_emulator_surface(f->video, 0x0001); // an older copy
    fill_screen(f->video, 0x0F00);           // the picture the renderers drew
    f->output.screenshot_countdown = 1;
    present_frame(*f);
    EXPECT_EQ(f->output.screenshot_countdown, 0);
    EXPECT_EQ(f->video.screenshot_number, 1);
    const SDL_PixelFormat* fmt = f->video.screen->format;
    SDL_Surface* back = SDL_CreateRGBSurface(SDL_SWSURFACE, EMULATOR_WIDTH, EMULATOR_HEIGHT, 16,
                                             fmt->Rmask, fmt->Gmask, fmt->Bmask, 0);
    ASSERT_TRUE(load_png_into(back, (f->HomeDir + "/scr/screenshot_0.png").c_str()));
    EXPECT_EQ(pixel(back, 0, 0), 0x0F00);
    EXPECT_EQ(pixel(back, 319, 233), 0x0F00);
    SDL_FreeSurface(back);
}

} // namespace
