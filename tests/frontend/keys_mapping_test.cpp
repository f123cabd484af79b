// Key events, button dispatch with layers, the frame poll's edges and auto-fire, the commands
// and the ".kbd" file.
#include <fstream>
#include <sstream>

#include "keys_fixture.h"

namespace {

using KeyEvent = KeysTest;
using Dispatch = KeysTest;
using FramePoll = KeysTest;
using AutoFire = KeysTest;
using Commands = KeysTest;
using KbdFile = KeysTest;

constexpr MsxKey K_a = 27, K_A = 53, K_c = 29, K_z = 52, K_DELETE = 13, K_F6 = 96;
constexpr MsxKey K_UP = 87, K_RIGHT = 88, K_SPACE = 85, K_JOY_FIRE2 = 128;

TEST_F(KeyEvent, MatrixKeysClearTheirBitsAndShiftGoesAroundThem) {
    struct Case {
        MsxKey code;
        int row;
        uint8_t mask;
        bool shift;
    };
    for (const Case& c :
         {Case{K_a, 2, 0x40, false}, Case{K_c, 3, 0x01, false}, Case{K_z, 5, 0x80, false},
          Case{K_A, 2, 0x40, true}, Case{K_F6, 6, 0x20, true}, Case{K_DELETE, 7, 0x20, false}}) {
        uint8_t* matrix = f->machine.key_matrix;
        EXPECT_TRUE(msx_key_event(*f, c.code, 1));
        EXPECT_EQ(matrix[c.row] & c.mask, 0) << c.code;
        EXPECT_EQ(shift_down(), c.shift) << c.code;
        EXPECT_TRUE(msx_key_event(*f, c.code, 0));
        for (int row = 0; row < 9; ++row)
            EXPECT_EQ(matrix[row], 0xFF) << "key " << c.code << " row " << row;
    }
    // Keys that change no bit.
    for (MsxKey code : {83, 90}) {
        msx_key_event(*f, code, 1);
        for (int row = 0; row < 9; ++row)
            EXPECT_EQ(f->machine.key_matrix[row], 0xFF) << code;
    }
}

TEST_F(KeyEvent, JoystickBitsCommandsAndCodesOutOfRange) {
    msx_key_event(*f, 127, 1);
    msx_key_event(*f, K_JOY_FIRE2, 1);
    msx_key_event(*f, 124, 1);
    EXPECT_EQ(f->machine.joystick_state, 0x32);
    msx_key_event(*f, 127, 0);
    EXPECT_EQ(f->machine.joystick_state, 0x22);
    // A command acts on the press only.
    msx_key_event(*f, 129, 1);
    EXPECT_EQ(f->settings.msx_view_fps, 1);
    msx_key_event(*f, 129, 0);
    EXPECT_EQ(f->settings.msx_view_fps, 1);
    for (int code : {-1, -2, -3, -1000, 139, 100000}) {
        EXPECT_FALSE(msx_key_event(*f, code, 1)) << code;
        EXPECT_FALSE(msx_key_event(*f, code, 0)) << code;
    }
    EXPECT_EQ(f->machine.joystick_state, 0x22);
    for (int row = 0; row < 9; ++row)
        EXPECT_EQ(f->machine.key_matrix[row], 0xFF);
}

TEST_F(Dispatch, DirectionButtonsDriveTheJoystickUnlessSwapped) {
    dispatch_button(*f, SLOT_UP, 1);
    EXPECT_EQ(f->machine.joystick_state, joybit::UP);
    EXPECT_FALSE(key_down(K_UP));
    dispatch_button(*f, SLOT_UP, 0);
    EXPECT_EQ(f->machine.joystick_state, 0);
    f->settings.psp_reverse_analog = 1;
    dispatch_button(*f, SLOT_RIGHT, 1);
    EXPECT_TRUE(key_down(K_RIGHT));
    EXPECT_EQ(f->machine.joystick_state, 0);
    dispatch_button(*f, SLOT_RIGHT, 0);
    EXPECT_FALSE(key_down(K_RIGHT));
    // The joystick slots themselves then drive the joystick.
    dispatch_button(*f, SLOT_JOY_LEFT, 1);
    EXPECT_EQ(f->machine.joystick_state, joybit::LEFT);
}

TEST_F(Dispatch, ReleaseGoesToTheKeyThePressPressed) {
    // RTRIGGER held: A is the second fire button. RTRIGGER goes first, then A: the fire button
    // pressed is the one released, the standard layer's first fire button is never touched.
    dispatch_button(*f, SLOT_RTRIGGER, 1);
    EXPECT_EQ(f->keys.right_layer, 1);
    dispatch_button(*f, SLOT_A, 1);
    EXPECT_EQ(f->machine.joystick_state, joybit::FIRE_B);
    dispatch_button(*f, SLOT_RTRIGGER, 0);
    EXPECT_EQ(f->keys.right_layer, 0);
    f->machine.joystick_state |= joybit::FIRE_A;
    dispatch_button(*f, SLOT_A, 0);
    EXPECT_EQ(f->machine.joystick_state, joybit::FIRE_A);
    // A layer button cancels the other layer.
    dispatch_button(*f, SLOT_RTRIGGER, 1);
    dispatch_button(*f, SLOT_LTRIGGER, 1);
    EXPECT_EQ(f->keys.left_layer, 1);
    EXPECT_EQ(f->keys.right_layer, 0);
    // Unassigned and out-of-range slot values press nothing.
    f->keys.current.slot[LAYER_LEFT][SLOT_X] = 500;
    dispatch_button(*f, SLOT_X, 1);
    dispatch_button(*f, SLOT_X, 0);
    for (int row = 0; row < 9; ++row)
        EXPECT_EQ(f->machine.key_matrix[row], 0xFF);
}

TEST_F(Dispatch, BWithLTriggerSavesAStateIntoTheCurrentSlot) {
    f->menu.current_slot = 2;
    dispatch_button(*f, SLOT_LTRIGGER, 1);
    dispatch_button(*f, SLOT_B, 1);
    EXPECT_TRUE(exists("save/sav_knight_2.sta"));
    EXPECT_TRUE(f->slots[2].used);
    EXPECT_TRUE(exists("save/sav_knight_2.png"));
    EXPECT_FALSE(key_down(K_SPACE));
}

// Buttons reach the machine through the frame poll: a press in the frame it is seen, a release
// one frame after it is seen.
TEST_F(FramePoll, PressAtOnceReleaseOneFrameLater) {
    push_button(true, button::B); // SPACE
    push_button(false, button::B);
    frame();
    EXPECT_TRUE(key_down(K_SPACE));
    frame(); // the release is seen here ...
    EXPECT_TRUE(key_down(K_SPACE));
    EXPECT_EQ(f->keys.pending_release, 1);
    frame(); // ... and delivered here
    EXPECT_FALSE(key_down(K_SPACE));
    EXPECT_EQ(f->keys.pending_release, 0);
    // Two buttons together, one released: the other stays.
    hold(button::B | button::Y);
    frame();
    EXPECT_TRUE(key_down(K_SPACE));
    EXPECT_TRUE(key_down(K_DELETE));
    hold(button::Y);
    frame();
    frame();
    EXPECT_FALSE(key_down(K_SPACE));
    EXPECT_TRUE(key_down(K_DELETE));
}

TEST_F(FramePoll, LayersThroughTheTriggers) {
    // LTRIGGER held, then Y: the fps command; then X: load (the slot is empty: nothing).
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
    // Presses of one frame go out in bit order, so a layer button pressed in the same frame as
    // DOWN comes too late for it: DOWN is the standard JOY_DOWN.
    hold(button::RTRIGGER | button::DOWN);
    frame();
    EXPECT_EQ(f->machine.joystick_state, joybit::DOWN);
    hold(0);
    frame();
    frame();
    EXPECT_EQ(f->machine.joystick_state, 0);
    // RTRIGGER first, then DOWN: the right layer's JOY_DOWN slot is the cursor key DOWN.
    hold(button::RTRIGGER);
    frame();
    hold(button::RTRIGGER | button::DOWN);
    frame();
    EXPECT_TRUE(key_down(89));
    hold(0);
    frame();
    frame();
    EXPECT_FALSE(key_down(89));
}

TEST_F(FramePoll, FirstPollOpensTheMainMenu) {
    f->keys.first_poll = true;
    f->keys.left_layer = 1;
    f->keys.pressed_edge[3] = 1;
    f->keys.pending_release = 1;
    // The menu is left with SELECT; without the menu the script would still be pending.
    script.tap(button::SELECT);
    frame();
    EXPECT_TRUE(script.done());
    EXPECT_FALSE(f->keys.first_poll);
    EXPECT_EQ(f->keys.left_layer, 0);
    EXPECT_EQ(f->keys.pressed_edge[3], 0);
    EXPECT_EQ(f->keys.pending_release, 0);
}

// The fire button changes state at the first poll more than 1,000,000 / (period + 1) us after
// the last change; polled every millisecond, that is the next whole millisecond.
TEST_F(AutoFire, ToggleIntervalsFollowThePeriod) {
    script.now += 5000;
    struct Case {
        int period;
        uint32_t interval_us;
    };
    for (const Case& c : {Case{0, 1001000}, Case{6, 143000}, Case{10, 91000}, Case{19, 51000},
                          Case{-1, 1001000}, Case{25, 51000}}) {
        f->keys = KeyMapping{};
        f->keys.first_poll = false;
        f->machine.joystick_state = 0;
        f->settings.msx_auto_fire_period = c.period;
        set_auto_fire(*f, 1);
        // The last toggle time starts at -1: the first poll toggles once the time is past the
        // interval, which a clock beyond a second always is.
        ASSERT_GT(script.now, 1001u);
        std::vector<uint32_t> toggles;
        const uint32_t start = script.now;
        bool fire = false;
        for (int ms = 0; ms < 4500 && toggles.size() < 4; ++ms) {
            const uint32_t before = f->keys.last_fire_toggle;
            script.now = start + uint32_t(ms);
            poll_keys(*f);
            if (f->keys.last_fire_toggle != before) {
                toggles.push_back(f->keys.last_fire_toggle);
                // The first toggle releases, the second presses, and so on.
                EXPECT_EQ((f->machine.joystick_state & joybit::FIRE_A) != 0, fire);
                fire = !fire;
            }
        }
        ASSERT_EQ(toggles.size(), 4u) << "period " << c.period;
        EXPECT_EQ(toggles[0], start * 1000) << "the first poll toggles at once";
        for (size_t i = 1; i < toggles.size(); ++i)
            EXPECT_EQ(toggles[i] - toggles[i - 1], c.interval_us) << "period " << c.period;
        set_auto_fire(*f, 0);
    }
}

TEST_F(AutoFire, SwitchingOffReleasesTheFireButton) {
    set_auto_fire(*f, 1);
    frame(); // the first toggle releases
    EXPECT_EQ(f->machine.joystick_state, 0);
    frame(200); // the second presses
    EXPECT_EQ(f->machine.joystick_state, joybit::FIRE_A);
    // Switched off while auto-fire holds the button: it is released, not left pressed.
    run_command(*f, 135);
    EXPECT_EQ(f->keys.auto_fire, 0);
    EXPECT_EQ(f->machine.joystick_state, 0);
    frame(2000);
    EXPECT_EQ(f->machine.joystick_state, 0);
    // Off after a release: the phase goes back to 0, so switched on again the first toggle is
    // a release.
    set_auto_fire(*f, 1);
    frame(2000);
    EXPECT_EQ(f->keys.auto_fire_phase, 1);
    set_auto_fire(*f, 0);
    EXPECT_EQ(f->keys.auto_fire_phase, 0);
    set_auto_fire(*f, 1);
    frame(2000);
    EXPECT_EQ(f->machine.joystick_state, 0);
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

TEST_F(KbdFile, WritesFiftyOneLinesInSlotOrder) {
    f->keys.current.slot[LAYER_RIGHT][SLOT_Y] = -1;
    const std::string path = at_home("kbd/out.kbd");
    ASSERT_TRUE(save_key_mapping(*f, path.c_str()));
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_EQ(lines[0], "UP=87");
    EXPECT_EQ(lines[8], "SELECT=-1");
    EXPECT_EQ(lines[10], "LTRIGGER=-2");
    EXPECT_EQ(lines[16], "JOY_LEFT=125");
    EXPECT_EQ(lines[17 + 4], "L_X=132");
    EXPECT_EQ(lines[17 + 13], "L_JOY_UP=10");
    EXPECT_EQ(lines[34 + 7], "R_Y=-1");
    EXPECT_EQ(lines[50], "R_JOY_LEFT=86");
    // Reading it back gives the same mapping.
    reset_key_mapping(*f);
    ASSERT_TRUE(load_key_mapping(*f, path.c_str()));
    EXPECT_EQ(f->keys.current.slot[LAYER_RIGHT][SLOT_Y], -1);
    EXPECT_EQ(std::memcmp(f->keys.current.slot[LAYER_STANDARD], kDefaultKeyLayers.slot[0],
                          sizeof kDefaultKeyLayers.slot[0]),
              0);
    EXPECT_FALSE(save_key_mapping(*f, at_home("no/such/folder.kbd").c_str()));
}

TEST_F(KbdFile, ReadsOverTheDefaultsWhateverTheLinesHold) {
    // The current mapping is not the base: a slot missing from the file gets its default.
    f->keys.current.slot[LAYER_STANDARD][SLOT_B] = 5;
    f->keys.left_layer = 1;
    const std::string path = at_home("kbd/knight.kbd");
    {
        std::ofstream out(path, std::ios::binary);
        out << "# comment=1\n"
            << "L_X=85\r\n"
            << "up=10\n"
            << "r_joy_left=+7 trailing\n"
            << "no equals sign\n"
            << "UNKNOWN=3\n"
            << "Y=999\n"
            << "X=-50\n"
            << "JOY_FIRE\n"
            << std::string(1000, 'A') << "=4\n"
            << "START=2";
    }
    ASSERT_TRUE(load_key_mapping(*f, path.c_str()));
    EXPECT_EQ(f->keys.left_layer, 0);
    KeyLayers expected = kDefaultKeyLayers;
    expected.slot[LAYER_LEFT][SLOT_X] = 85;
    expected.slot[LAYER_STANDARD][SLOT_UP] = 10;
    expected.slot[LAYER_RIGHT][SLOT_JOY_LEFT] = 7;
    expected.slot[LAYER_STANDARD][SLOT_Y] = 999;
    expected.slot[LAYER_STANDARD][SLOT_X] = -50;
    expected.slot[LAYER_STANDARD][SLOT_START] = 2;
    for (int l = 0; l < KEY_LAYER_COUNT; ++l)
        for (int s = 0; s < KEY_SLOT_COUNT; ++s)
            EXPECT_EQ(f->keys.current.slot[l][s], expected.slot[l][s])
                << "layer " << l << " slot " << kKeySlotNames[s];
    // An out-of-range value presses nothing and shows as a number.
    dispatch_button(*f, SLOT_Y, 1);
    for (int row = 0; row < 9; ++row)
        EXPECT_EQ(f->machine.key_matrix[row], 0xFF);
    char text[32];
    key_value_text(999, text, sizeof text);
    EXPECT_STREQ(text, "KEY 999");
    // A missing file changes nothing but the layer flags.
    f->keys.right_layer = 1;
    EXPECT_FALSE(load_key_mapping(*f, at_home("kbd/none.kbd").c_str()));
    EXPECT_EQ(f->keys.right_layer, 0);
    EXPECT_EQ(f->keys.current.slot[LAYER_STANDARD][SLOT_Y], 999);
}

TEST_F(KbdFile, ResetAndRestoreHotkeys) {
    KeyLayers& c = f->keys.current;
    c.slot[LAYER_LEFT][SLOT_X] = 5;      // was C_LOAD
    c.slot[LAYER_RIGHT][SLOT_RIGHT] = 6; // was C_INCFIRE
    c.slot[LAYER_STANDARD][SLOT_X] = 7;  // was RETURN
    c.slot[LAYER_STANDARD][SLOT_SELECT] = 130;
    restore_hotkeys(*f);
    EXPECT_EQ(c.slot[LAYER_LEFT][SLOT_X], 132);
    EXPECT_EQ(c.slot[LAYER_RIGHT][SLOT_RIGHT], 136);
    EXPECT_EQ(c.slot[LAYER_STANDARD][SLOT_X], 7);
    EXPECT_EQ(c.slot[LAYER_STANDARD][SLOT_SELECT], 130);
    reset_key_mapping(*f);
    EXPECT_EQ(std::memcmp(&c, &kDefaultKeyLayers, sizeof c), 0);
}

TEST(KeyValueText, NamesAndSpecialValues) {
    struct Case {
        int value;
        const char* text;
    };
    char text[32];
    for (const Case& c :
         {Case{87, "UP"}, Case{26, "TAB  "}, Case{138, "C_SCREEN"}, Case{-1, "UNASSIGNED"},
          Case{-2, "L MAPPING"}, Case{-3, "R MAPPING"}, Case{-4, "KEY -4"}, Case{139, "KEY 139"}}) {
        key_value_text(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

} // namespace
