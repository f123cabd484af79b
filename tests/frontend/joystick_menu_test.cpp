// The "Joystick" menu.
#include "common/settings_script.h"
#include "frontend/joystick_menu.h"
#include "input/key_mapping.h"

namespace {

using namespace settings_test;
using JoystickMenu = OptionsTest;

constexpr int LABEL_X = 50, VALUE_X = 190;
constexpr int MESSAGE_X = 220, MESSAGE_Y = 80;
// The index is also the menu's cursor value: 0 swap, 1 period, 2 mode, 3 load, 4 save, 5 reset, 6
// back. Tests below set the cursor or count DOWN taps by these numbers, so a new line would shift
// them.
constexpr int kLineY[7] = {15, 25, 35, 55, 65, 75, 95};

TEST_F(JoystickMenu, DrawsItsLines) {
    const char* labels[7] = {
        "Swap Analog/Cursor :", "Auto fire period   :", "Auto fire mode     :", "Load joystick",
        "Save joystick",        "Reset joystick",       "Back to Menu"};
    f->settings.msx_auto_fire_period = 6;
    f->settings.psp_reverse_analog = 1;
    f->joystick_ui.cursor = 1;
    // Set at the end of the scripted look, so the test fails if the look never ran and its checks
    // were skipped.
    bool looked = false;
    script.then([&] {
        for (int i = 0; i < 7; ++i) {
            const std::string label = labels[i];
            EXPECT_EQ(text(LABEL_X, kLineY[i], int(label.size()), i == 1 ? cyan() : grey()), label);
        }
        EXPECT_EQ(text(VALUE_X, kLineY[0], 4, grey()), "yes ");
        EXPECT_EQ(text(VALUE_X, kLineY[1], 7, cyan()), "7      "); // period 6 shows 7
        EXPECT_EQ(text(VALUE_X, kLineY[2], 4, grey()), "no  ");
        // The title ends at the right edge: 12 characters of 6 pixels start at 360 - 72 = 288.
        EXPECT_EQ(text(360 - 6 * 12, 5, 12, rgb(255, 255, 255)), "Game: knight");
        looked = true;
    });
    script.tap(button::Y);
    joystick_menu(*f);
    EXPECT_TRUE(looked);
}

TEST_F(JoystickMenu, PeriodStopsAtOneAndTwenty) {
    f->joystick_ui.cursor = 1;
    std::vector<std::string> shown;
    auto look = [&] { shown.push_back(text(VALUE_X, kLineY[1], 7, cyan())); };
    // The setting is stored one below what is shown: 18 reads 19, the first RIGHT gives 20, and
    // the second is held there, leaving 19 stored.
    f->settings.msx_auto_fire_period = 18;
    script.then(look).tap(button::RIGHT).then(look).tap(button::RIGHT).then(look);
    script.tap(button::SELECT);
    joystick_menu(*f);
    EXPECT_EQ(shown, (std::vector<std::string>{"19     ", "20     ", "20     "}));
    EXPECT_EQ(f->settings.msx_auto_fire_period, 19);

    // At the other end the stored value stops at 0, shown as 1.
    f->settings.msx_auto_fire_period = 1;
    script.tap(button::LEFT).tap(button::A).tap(button::B).tap(button::SELECT);
    joystick_menu(*f);
    EXPECT_EQ(f->settings.msx_auto_fire_period, 0);
}

TEST_F(JoystickMenu, YKeepsTheSwapAndSelectAppliesIt) {
    // A flips the swap in the menu's edit copy only, and Y leaves without writing that copy back.
    script.tap(button::A).tap(button::Y);
    joystick_menu(*f);
    EXPECT_EQ(f->settings.psp_reverse_analog, 0);
    // The second run must start from the setting again: had the dropped edit survived, RIGHT would
    // flip it back to 0.
    script.tap(button::RIGHT).tap(button::SELECT);
    joystick_menu(*f);
    EXPECT_EQ(f->settings.psp_reverse_analog, 1);
    EXPECT_EQ(static_cast<uint16_t*>(f->video.screen->pixels)[0], 0); // cleared on leaving
}

// Switching auto-fire off while it holds the fire button lets go of it when the menu applies;
// switching it on calls the key poll's switch.
TEST_F(JoystickMenu, AutoFireModeGoesThroughTheKeyPoll) {
    fire_held_by_auto_fire(*f);
    f->joystick_ui.cursor = 2;
    script.tap(button::B).tap(button::DOWN).taps(button::DOWN, 3).tap(button::A); // "Back to Menu"
    joystick_menu(*f);
    EXPECT_EQ(f->keys.auto_fire, 0);
    EXPECT_EQ(f->keys.auto_fire_phase, 0);
    EXPECT_EQ(f->machine.joystick_state & JOY_FIRE1_BIT, 0);
    EXPECT_EQ(f->joystick_ui.cursor, 6);

    f->joystick_ui.cursor = 2;
    script.tap(button::LEFT).tap(button::SELECT);
    joystick_menu(*f);
    EXPECT_EQ(f->keys.auto_fire, 1);
}

TEST_F(JoystickMenu, CursorWrapsBetweenFirstAndLastLine) {
    script.tap(button::UP).tap(button::Y);
    joystick_menu(*f);
    EXPECT_EQ(f->joystick_ui.cursor, 6);
    script.tap(button::DOWN).tap(button::Y);
    joystick_menu(*f);
    EXPECT_EQ(f->joystick_ui.cursor, 0);
}

TEST_F(JoystickMenu, SaveAndResetShowTheirMessages) {
    f->settings.msx_auto_fire_period = 4;
    f->joystick_ui.cursor = 0;
    std::vector<std::string> messages;
    // A message stays up for a 1000 ms delay, so the screen is read during that delay; other
    // delays are ignored.
    script.on_delay = [&](uint32_t ms) {
        if (ms != 1000) return;
        // Yellow is tried first, then red, so the colour is checked along with the words; a text
        // in neither colour ends up as a mismatch in the list.
        const std::string saved = text(MESSAGE_X, MESSAGE_Y, 12, yellow());
        messages.push_back(saved == "File saved !" ? saved : text(MESSAGE_X, MESSAGE_Y, 16, red()));
    };
    script.tap(button::RIGHT).taps(button::DOWN, 4).tap(button::A); // swap on, "Save joystick"
    script.tap(button::DOWN).tap(button::B);                        // "Reset joystick"
    script.tap(button::Y);
    joystick_menu(*f);
    EXPECT_EQ(messages, (std::vector<std::string>{"File saved !", "Reset joystick !"}));
    // The file holds the swap edited in this run, not yet applied by SELECT.
    EXPECT_EQ(read_file(home + "/joy/knight.joy"),
              "psp_reverse_analog=1\nmsx_auto_fire_period=4\n");
    // Reset changes the settings at once: they hold the defaults although the menu was left with
    // Y.
    EXPECT_EQ(f->settings.psp_reverse_analog, 0);
    EXPECT_EQ(f->settings.msx_auto_fire_period, 10);
}

TEST_F(JoystickMenu, SaveFailureIsRed) {
    // Saving goes below HomeDir, so a folder that does not exist makes it fail.
    f->HomeDir = home + "/missing";
    f->joystick_ui.cursor = 4;
    std::string message;
    script.on_delay = [&](uint32_t ms) {
        if (ms == 1000) message = text(MESSAGE_X, MESSAGE_Y, 17, red());
    };
    script.tap(button::A).tap(button::Y);
    joystick_menu(*f);
    EXPECT_EQ(message, "Can't save file !");
}

// RTRIGGER resets every setting as the settings menu does, on the settings screen, then the
// joystick edit copy still applies.
TEST_F(JoystickMenu, RTriggerResetsTheSettingsAndKeepsTheEdits) {
    f->settings.psp_sound_volume = 7;
    f->settings.msx_auto_fire_period = 3;
    std::string message, settings_label;
    script.on_delay = [&](uint32_t ms) {
        if (ms != 1000) return;
        message = text(50, 175, 16, red()); // the settings screen's message row
        settings_label = text(50, 15, 20, f->settings_ui.cursor == 0 ? cyan() : grey());
    };
    // Nothing is tapped after RTRIGGER, so the menu has to end by itself after the reset.
    script.tap(button::RIGHT).tap(button::RTRIGGER); // swap on, then reset
    joystick_menu(*f);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(message, "Reset Settings !");
    EXPECT_EQ(settings_label, "Sound enabled      :");
    EXPECT_EQ(f->settings.psp_sound_volume, 1);
    EXPECT_EQ(f->settings.psp_reverse_analog, 1);
    // The 3 comes from the edit copy, written after the reset, just like the swap; the volume is
    // not in that copy and keeps its reset value.
    EXPECT_EQ(f->settings.msx_auto_fire_period, 3);
}

TEST_F(JoystickMenu, LoadJoystickTakesTheChosenFile) {
    // A fatal failure inside a helper returns only from the helper; this wrapper stops the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(enter_home());
    write_file(home + "/joy/fast.joy", "msx_auto_fire_period=15\npsp_reverse_analog=1\n");
    f->joystick_ui.cursor = 3;
    std::string message;
    script.on_delay = [&](uint32_t ms) {
        if (ms == 1000) message = text(MESSAGE_X, MESSAGE_Y, 13, yellow());
    };
    script.tap(button::B).tap(button::DOWN).tap(button::B); // "..", then "fast.joy"
    script.tap(button::SELECT); // the edit copy was taken from the loaded options
    joystick_menu(*f);
    EXPECT_EQ(message, "File loaded !");
    // SELECT writes the edit copy back, so a copy older than the load would overwrite both values
    // here.
    EXPECT_EQ(f->settings.msx_auto_fire_period, 15);
    EXPECT_EQ(f->settings.psp_reverse_analog, 1);
}

} // namespace
