// The program's frame poll: the buttons read from SDL through the key mapping, the hotkeys'
// commands, the main menu at the first poll.
#include "common/keys_fixture.h"
#include "frontend/screen_output.h"

namespace {

using Dispatch = KeysTest;
using FramePoll = KeysTest;
using Commands = KeysTest;

constexpr MsxKey K_SPACE = 85, K_DELETE = 13;

TEST_F(Dispatch, BWithLTriggerSavesAStateIntoTheCurrentSlot) {
    f->menu.current_slot = 2;
    dispatch_button(key_input(*f), SLOT_LTRIGGER, 1);
    dispatch_button(key_input(*f), SLOT_B, 1);
    EXPECT_TRUE(exists("save/sav_knight_2.sta"));
    EXPECT_TRUE(f->slots[2].used);
    EXPECT_TRUE(exists("save/sav_knight_2.png"));
    EXPECT_FALSE(key_down(K_SPACE));
}

TEST_F(FramePoll, HotkeysThroughTheTriggers) {
    // LTRIGGER held, then Y: the fps command.
    hold(button::LTRIGGER);
    frame();
    EXPECT_EQ(f->keys.left_layer, 1);
    hold(button::LTRIGGER | button::Y);
    frame();
    EXPECT_EQ(f->settings.msx_view_fps, 1);
    hold(0);
    frame();
    frame();
    EXPECT_EQ(f->keys.left_layer, 0);
}

// Buttons reach the machine through the reader and the poll: a press in the frame it is seen,
// a release one frame after it is seen.
TEST_F(FramePoll, ButtonEventsReachTheMachine) {
    push_button(true, button::B); // SPACE
    push_button(false, button::B);
    frame();
    EXPECT_TRUE(key_down(K_SPACE));
    frame(); // the release is seen here ...
    EXPECT_TRUE(key_down(K_SPACE));
    frame(); // ... and delivered here
    EXPECT_FALSE(key_down(K_SPACE));
    hold(button::Y);
    frame();
    EXPECT_TRUE(key_down(K_DELETE));
}

TEST_F(FramePoll, FirstPollOpensTheMainMenu) {
    f->first_poll = true;
    f->keys.left_layer = 1;
    f->keys.pressed_edge[3] = 1;
    f->keys.pending_release = 1;
    // The menu is left with SELECT; without the menu the script would still be pending.
    script.tap(button::SELECT);
    frame();
    EXPECT_TRUE(script.done());
    EXPECT_FALSE(f->first_poll);
    EXPECT_EQ(f->keys.left_layer, 0);
    EXPECT_EQ(f->keys.pressed_edge[3], 0);
    EXPECT_EQ(f->keys.pending_release, 0);
}

TEST_F(Commands, SettingsToggleAndStep) {
    EmulatorSettings& s = f->settings;
    run_command(*f, 129);
    run_command(*f, 130);
    EXPECT_EQ(s.msx_view_fps, 1);
    EXPECT_EQ(s.psp_reverse_analog, 1);
    run_command(*f, 129);
    run_command(*f, 130);
    EXPECT_EQ(s.msx_view_fps, 0);
    EXPECT_EQ(s.psp_reverse_analog, 0);
    // C_INCFIRE / C_DECFIRE stop at 19 and 0; a value from a file is clamped first.
    struct Step {
        int from, command, to;
    };
    for (const Step& c :
         {Step{18, 136, 19}, Step{19, 136, 19}, Step{1, 137, 0}, Step{0, 137, 0}, Step{-1, 136, 1},
          Step{-1, 137, 0}, Step{40, 136, 19}, Step{40, 137, 18}}) {
        s.msx_auto_fire_period = c.from;
        run_command(*f, c.command);
        EXPECT_EQ(s.msx_auto_fire_period, c.to) << c.from << " " << c.command;
    }
    run_command(*f, 135);
    EXPECT_EQ(f->keys.auto_fire, 1);
    run_command(*f, 138);
    EXPECT_EQ(f->output.screenshot_countdown, SCREENSHOT_DELAY_FRAMES);
}

TEST_F(Commands, RenderModeCyclesAndClearsTheScreen) {
    set_render_mode(*f, RENDER_NORMAL);
    for (int expected : {RENDER_FIT, RENDER_FAST, RENDER_NORMAL}) {
        fill_screen(f->video, 0x1234);
        run_command(*f, 131);
        EXPECT_EQ(f->settings.msx_render_mode, expected);
        EXPECT_EQ(screen_pixel(10, 10), 0);
        EXPECT_EQ(f->output.direct_rendering, expected == RENDER_FAST);
    }
}

TEST_F(Commands, SaveLoadAndReset) {
    f->menu.current_slot = 1;
    // Load with an empty slot does nothing.
    f->machine.cpu.pc = 0x4321;
    run_command(*f, 132);
    EXPECT_EQ(f->machine.cpu.pc, 0x4321);
    run_command(*f, 133);
    ASSERT_TRUE(f->slots[1].used);
    EXPECT_TRUE(exists("save/sav_knight_1.sta"));
    f->machine.cpu.pc = 0x1111;
    run_command(*f, 132);
    EXPECT_EQ(f->machine.cpu.pc, 0x4321);
    // Reset: the machine starts over and the game name is gone.
    fill_screen(f->video, 0x1234);
    f->machine.cpu.pc = 0x1111;
    run_command(*f, 134);
    EXPECT_EQ(f->machine.cpu.pc, 0);
    EXPECT_EQ(f->GameName, "carta");
    EXPECT_FALSE(f->slots[1].used);
    EXPECT_EQ(screen_pixel(200, 120), 0);
}

} // namespace
