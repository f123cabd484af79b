// The program's start and loop: the machine set up as at the program's start, frames through
// the loop.
#include <cstring>
#include <filesystem>

#include "common/frontend_fixture.h"
#include "frontend/button_poll.h"
#include "frontend/program.h"
#include "frontend/screen_output.h"

namespace {

using FrontendInit = FrontendTest;

// C-BIOS's MSX2 ROMs under the names machine start looks for.
bool copy_msx2_roms(const std::string& dir) {
    std::error_code ec;
    std::filesystem::copy_file(MSX_CBIOS_DIR "/cbios_main_msx2.rom", dir + "/msx2.rom", ec);
    if (!ec) std::filesystem::copy_file(MSX_CBIOS_DIR "/cbios_sub.rom", dir + "/msx2ext.rom", ec);
    return !ec;
}

TEST_F(FrontendInit, MachineInitSetsUpTheMachine) {
    Machine& m = f->machine;
    const std::string roms = temp_folder("roms");
    ASSERT_TRUE(copy_msx2_roms(roms));
    m.config.rom_dir = roms;
    std::memset(m.key_matrix, 0, sizeof m.key_matrix);
    m.joystick_state = 0x3F;
    f->settings.msx_render_mode = 0;
    f->settings.psp_skip_max_frame = 3;
    machine_init(*f);
    EXPECT_EQ(m.config.disk[0], "drivea.dsk");
    EXPECT_EQ(m.config.disk[1], "driveb.dsk");
    EXPECT_EQ(m.config.model, f->settings.msx_version);
    EXPECT_EQ(m.config.ram_pages, f->settings.msx_ram_pages);
    for (uint8_t row : m.key_matrix)
        EXPECT_EQ(row, 0xFF);
    EXPECT_EQ(m.joystick_state, 0);
    EXPECT_EQ(m.render.screen_eight_colors[0xFF], map_rgb(f->video, 255, 255, 255));
    // The defaults: fit mode draws into the emulator surface; skipping survives the reset.
    EXPECT_EQ(f->settings.msx_render_mode, RENDER_FIT);
    EXPECT_EQ(m.render.frame.origin, static_cast<uint16_t*>(f->video.emulator->pixels));
    EXPECT_EQ(f->settings.psp_skip_max_frame, 3);
    EXPECT_EQ(f->settings.msx_auto_fire_period, 10);
    EXPECT_EQ(f->GameName, "carta");
    EXPECT_EQ(f->platform.cpu_clock, 336);
    // Audio: chips exist, the software gain follows the platform's volume.
    ASSERT_NE(m.audio, nullptr);
    EXPECT_TRUE(m.audio->chips_created);
    EXPECT_EQ(m.audio->output_volume, &f->platform.volume);
    EXPECT_GE(clock.slept_ms, 1000u); // the device's start delay went through the clock
    // The machine started from the ROMs.
    EXPECT_TRUE(m.start_error.empty()) << m.start_error;
    EXPECT_FALSE(m.roms.main.empty());
    // Its palette went through the screen's format.
    EXPECT_EQ(m.vdp.pixel_format.rshift, f->video.screen->format->Rshift);
}

// A few real frames through the program's loop: the poll at each poll point, each drawn frame
// presented at its end.
TEST_F(FrontendInit, FramesReachTheScreenThroughTheLoop) {
    const std::string roms = temp_folder("roms");
    ASSERT_TRUE(copy_msx2_roms(roms));
    f->machine.config.rom_dir = roms;
    machine_init(*f);
    f->first_poll = false; // the main menu of the first frame would wait for a button
    f->settings.msx_speed_limiter = 0;
    f->machine.state.draw_percent = 100;
    fill_screen(f->video, 0x1234);
    int polls = 0, presented = 0;
    while (f->machine.frame_count < 120) {
        switch (run_until_stop(f->machine)) {
        case Stop::Poll: ++polls, poll_keys(*f); break;
        case Stop::FrameDrawn: ++presented, present_frame(*f); break;
        case Stop::FrameSkipped: break;
        }
    }
    EXPECT_EQ(polls, 120);
    EXPECT_EQ(presented, 119); // the first frame was not drawn whole
    // C-BIOS has drawn its start screen by now; fit mode fills the whole screen with it.
    int changed = 0, text = 0;
    const uint16_t background = screen_pixel(0, 0);
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            changed += screen_pixel(x, y) != 0x1234;
            text += screen_pixel(x, y) != background;
        }
    EXPECT_EQ(changed, SCREEN_WIDTH * SCREEN_HEIGHT);
    EXPECT_GT(text, 500); // its text lines
}

} // namespace
