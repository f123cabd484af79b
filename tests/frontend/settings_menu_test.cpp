// The "Settings" menu driven by scripted buttons on the fake clock.
#include "common/settings_script.h"
#include "frontend/load_game.h"
#include "frontend/screen_output.h"
#include "frontend/settings_menu.h"

namespace {

using namespace settings_test;
using SettingsMenu = OptionsTest;

// The tests read the menu back from the screen at these pixel positions. A character cell is 6
// pixels wide, so a 20-character label from x 50 ends at 170, clear of the values at 180.
constexpr int VALUE_X = 180, LABEL_X = 50;
constexpr int MESSAGE_X = 50, MESSAGE_Y = 175;

// Gives the y of a menu line, 0 to 16. Lines are 10 pixels apart except the last, "Back to Menu",
// which is 20 below its neighbour. The index is not checked, so callers must stay within the
// table.
int line_y(int line) {
    static const int ys[17] = {15,  25,  35,  45,  55,  65,  75,  85, 95,
                               105, 115, 125, 135, 145, 155, 165, 185};
    return ys[line];
}

// Checks the whole screen against the settings the fixture starts with. The RAM size is stored in
// pages of 16 kB, so 16 pages must read as "256 kB".
TEST_F(SettingsMenu, DrawsEveryLineWithItsValue) {
    struct Line {
        const char* label;
        const char* value; // padded to the value's width
    } lines[] = {
        {"Sound enabled      :", "yes "},
        {"Music FM-PAC       :", "no  "},
        {"Music Module       :", "no  "},
        {"Sound Volume       :", "1      "},
        {"Video Mode         :", "PAL  "},
        {"Speed limiter      :", "50 fps "},
        {"Skip frame         :", "0   "},
        {"Display fps        :", "no  "},
        {"MSX version        :", "MSX2  "},
        {"MSX ram size       :", "256 kB    "},
        {"Render mode        :", "fit          "},
        {"Clock frequency    :", "336 "},
        {"Mapper             :", "auto        "},
        {"Load settings", ""},
        {"Save settings", ""},
        {"Reset settings", ""},
        {"Back to Menu", ""},
    };
    // The line under the cursor is cyan and the others grey, so reading each line in its expected
    // colour also checks the highlight.
    f->settings_ui.cursor = 3;
    bool checked = false;
    // The callback runs while the menu is open, because leaving the menu clears the screen. The
    // flag shows that the callback ran at all; without it, a script that skipped the callback
    // would pass with nothing compared.
    script.then([&] {
        for (int i = 0; i < 17; ++i) {
            const uint16_t colour = i == 3 ? cyan() : grey();
            const std::string label = lines[i].label, value = lines[i].value;
            EXPECT_EQ(text(LABEL_X, line_y(i), int(label.size()), colour), label) << i;
            EXPECT_EQ(text(VALUE_X, line_y(i), int(value.size()), colour), value) << i;
        }
        // The title is right-aligned to x 360: 12 characters of 6 pixels make it start at 288.
        EXPECT_EQ(text(360 - 6 * 12, 5, 12, rgb(255, 255, 255)), "Game: knight");
        checked = true;
    });
    script.tap(button::Y);
    settings_menu(*f);
    EXPECT_TRUE(checked);
}

// Other values of the lines that show words or units.
TEST_F(SettingsMenu, ShowsOtherValueTexts) {
    EmulatorSettings& s = f->settings;
    s.msx_ntsc = 1;
    s.msx_speed_limiter = 0;
    s.msx_version = 2;
    s.msx_ram_pages = 8;
    s.msx_render_mode = 0;
    s.msx_use_2413 = 1;
    s.msx_mapper = 5;
    std::vector<std::string> seen;
    // The texts are only collected here and compared after the menu returns. Each is read at its
    // full padded width, so remains of a longer text would show up as a difference.
    script.then([&] {
        seen = {text(VALUE_X, line_y(4), 5, grey()),   text(VALUE_X, line_y(5), 7, grey()),
                text(VALUE_X, line_y(8), 6, grey()),   text(VALUE_X, line_y(9), 10, grey()),
                text(VALUE_X, line_y(10), 13, grey()), text(VALUE_X, line_y(1), 4, grey()),
                text(VALUE_X, line_y(12), 12, grey())};
    });
    script.tap(button::Y);
    settings_menu(*f);
    EXPECT_EQ(seen, (std::vector<std::string>{"NTSC ", "no     ", "MSX2+ ", "128 kB    ",
                                              "fast         ", "yes ", "ASCII/16kB  "}));
}

// One action on one line, then SELECT applies: the value each rule gives.
TEST_F(SettingsMenu, EveryLineStepsByItsRule) {
    using F = int32_t EmulatorSettings::*;
    // Each row names its setting by a pointer to member, so one loop can set and check any field.
    // A and B step down like LEFT: volume 1 with A goes round to 10, and clock 300 with A gives
    // 290. Flags simply flip with any of these buttons. Volume, speed limit, render mode and
    // mapper go round at their ends; frame skip, model and clock stop at theirs. A RAM size of 64
    // pages stays in both directions, while 12, which is not one of the steps 8, 16 and 32,
    // becomes 32 on RIGHT.
    struct Case {
        int line;
        F field;
        int start;
        ButtonMask action;
        int result;
    } cases[] = {
        {0, &EmulatorSettings::msx_snd_enable, 1, button::RIGHT, 0},
        {0, &EmulatorSettings::msx_snd_enable, 0, button::B, 1},
        {1, &EmulatorSettings::msx_use_2413, 0, button::LEFT, 1},
        {2, &EmulatorSettings::msx_use_8950, 1, button::A, 0},
        {3, &EmulatorSettings::psp_sound_volume, 5, button::RIGHT, 6},
        {3, &EmulatorSettings::psp_sound_volume, 10, button::RIGHT, 1},
        {3, &EmulatorSettings::psp_sound_volume, 5, button::LEFT, 4},
        {3, &EmulatorSettings::psp_sound_volume, 1, button::A, 10},
        {4, &EmulatorSettings::msx_ntsc, 0, button::RIGHT, 1},
        {5, &EmulatorSettings::msx_speed_limiter, 59, button::RIGHT, 60},
        {5, &EmulatorSettings::msx_speed_limiter, 60, button::RIGHT, 0},
        {5, &EmulatorSettings::msx_speed_limiter, 0, button::LEFT, 60},
        {5, &EmulatorSettings::msx_speed_limiter, 1, button::B, 0},
        {6, &EmulatorSettings::psp_skip_max_frame, 24, button::RIGHT, 25},
        {6, &EmulatorSettings::psp_skip_max_frame, 25, button::RIGHT, 25},
        {6, &EmulatorSettings::psp_skip_max_frame, 0, button::LEFT, 0},
        {7, &EmulatorSettings::msx_view_fps, 0, button::A, 1},
        {8, &EmulatorSettings::msx_version, 1, button::RIGHT, 2},
        {8, &EmulatorSettings::msx_version, 2, button::RIGHT, 2},
        {8, &EmulatorSettings::msx_version, 0, button::LEFT, 0},
        {9, &EmulatorSettings::msx_ram_pages, 64, button::RIGHT, 64},
        {9, &EmulatorSettings::msx_ram_pages, 64, button::LEFT, 64},
        {9, &EmulatorSettings::msx_ram_pages, 12, button::RIGHT, 32},
        {10, &EmulatorSettings::msx_render_mode, 2, button::RIGHT, 0},
        {10, &EmulatorSettings::msx_render_mode, 0, button::LEFT, 2},
        {10, &EmulatorSettings::msx_render_mode, 1, button::B, 0},
        {11, &EmulatorSettings::psp_cpu_clock, 430, button::RIGHT, 432},
        {11, &EmulatorSettings::psp_cpu_clock, 432, button::RIGHT, 432},
        {11, &EmulatorSettings::psp_cpu_clock, 230, button::LEFT, 224},
        {11, &EmulatorSettings::psp_cpu_clock, 300, button::A, 290},
        // Auto, then the six types by number, around.
        {12, &EmulatorSettings::msx_mapper, 7, button::RIGHT, 0},
        {12, &EmulatorSettings::msx_mapper, 4, button::RIGHT, 5},
        {12, &EmulatorSettings::msx_mapper, 5, button::RIGHT, 7},
        {12, &EmulatorSettings::msx_mapper, 7, button::LEFT, 5},
        {12, &EmulatorSettings::msx_mapper, 0, button::B, 7},
        {12, &EmulatorSettings::msx_mapper, 99, button::RIGHT, 0}, // an odd value: as auto
    };
    for (const Case& c : cases) {
        // Every case starts from fresh defaults, so a value applied by the case before cannot
        // affect this one.
        f->settings = EmulatorSettings{};
        f->settings.*c.field = c.start;
        f->settings_ui.cursor = c.line;
        // The step changes only the menu's edit copy. SELECT has to follow, or the field read
        // below would still hold its start value.
        script.tap(c.action).tap(button::SELECT);
        settings_menu(*f);
        EXPECT_EQ(f->settings.*c.field, c.result) << "line " << c.line << " from " << c.start;
        // A script that is not used up means the menu returned before it took the SELECT.
        EXPECT_TRUE(script.done());
    }
}

// Switching the video standard takes the speed limit along when it was the old standard's
// frame rate; a limit the user chose otherwise stays.
TEST_F(SettingsMenu, SpeedLimitFollowsTheVideoStandard) {
    // PAL runs at 50 frames and NTSC at 60. Limits 50 on PAL and 60 on NTSC match the old standard
    // and switch. A limit of 50 while on NTSC counts as the user's own choice and stays, as do 30
    // and 0, which is no limit.
    struct Case {
        int ntsc, limit, result;
    } cases[] = {{0, 50, 60}, {1, 60, 50}, {0, 30, 30}, {1, 50, 50}, {0, 0, 0}};
    for (const Case& c : cases) {
        f->settings = EmulatorSettings{};
        f->settings.msx_ntsc = c.ntsc;
        f->settings.msx_speed_limiter = c.limit;
        f->settings_ui.cursor = 4;
        // Only the video mode line is touched, so a changed speed limit can come from nothing but
        // the switch of standard.
        script.tap(button::RIGHT).tap(button::SELECT);
        settings_menu(*f);
        EXPECT_EQ(f->settings.msx_ntsc, !c.ntsc);
        EXPECT_EQ(f->settings.msx_speed_limiter, c.result) << c.ntsc << " " << c.limit;
    }
}

TEST_F(SettingsMenu, RamSizeStepsWithoutWrapping) {
    f->settings.msx_ram_pages = 8;
    f->settings_ui.cursor = 9;
    std::vector<std::string> shown;
    // Reads in cyan because the cursor is on this line during the whole script.
    auto look = [&] { shown.push_back(text(VALUE_X, line_y(9), 10, cyan())); };
    // The look comes before each button, so an entry shows the value that button starts from. In
    // pages the path is 8, 16, 32, 32 (stopped at the top), 16, 8, 8 (stopped at the bottom): six
    // buttons and seven looks, the last one added after the loop.
    for (ButtonMask b :
         {button::RIGHT, button::RIGHT, button::RIGHT, button::LEFT, button::LEFT, button::LEFT})
        script.then(look).tap(b);
    script.then(look).tap(button::Y);
    settings_menu(*f);
    EXPECT_EQ(shown,
              (std::vector<std::string>{"128 kB    ", "256 kB    ", "512 kB    ", "512 kB    ",
                                        "256 kB    ", "128 kB    ", "128 kB    "}));
}

TEST_F(SettingsMenu, ClockStepsByTenWithinTheRange) {
    f->settings.psp_cpu_clock = 430;
    f->settings_ui.cursor = 11;
    std::vector<std::string> shown;
    auto look = [&] { shown.push_back(text(VALUE_X, line_y(11), 4, cyan())); };
    // 430 plus 10 would be 440 and is cut to 432. The step back starts from that limit, giving 422
    // and not 430.
    script.then(look).tap(button::RIGHT).then(look).tap(button::LEFT).then(look);
    script.tap(button::SELECT);
    settings_menu(*f);
    EXPECT_EQ(shown, (std::vector<std::string>{"430 ", "432 ", "422 "}));
    // SELECT programs the clock as well as storing it, and applied_clock must name the same value
    // as the platform.
    EXPECT_EQ(f->platform.cpu_clock, 422);
    EXPECT_EQ(f->settings_ui.applied_clock, 422);
}

TEST_F(SettingsMenu, CursorWrapsAndStays) {
    script.tap(button::UP).tap(button::SELECT);
    settings_menu(*f);
    EXPECT_EQ(f->settings_ui.cursor, 16);
    script.tap(button::DOWN).tap(button::DOWN).tap(button::Y);
    settings_menu(*f);
    EXPECT_EQ(f->settings_ui.cursor, 1);
}

// A held button acts again every 150 ms: holding RIGHT on the clock for 1 s steps it 7 times.
TEST_F(SettingsMenu, HeldButtonRepeats) {
    f->settings.psp_cpu_clock = 224;
    f->settings_ui.cursor = 11;
    // The press acts at once and then at 150, 300, 450, 600, 750 and 900 ms, which makes 7 steps.
    // The next would come at 1050 ms, after the release. Starting at 224, the result 294 is far
    // below the upper limit, so clamping cannot hide an extra step.
    script.press(button::RIGHT, 200).release(button::RIGHT, 1000).tap(button::SELECT);
    settings_menu(*f);
    EXPECT_EQ(f->settings.psp_cpu_clock, 224 + 7 * 10);
}

TEST_F(SettingsMenu, YLeavesWithoutApplying) {
    // The stored clock differs on purpose from the 336 the platform runs at. If leaving with Y
    // applied anything, the platform would change to 300 or to the edited 290.
    f->settings.psp_cpu_clock = 300;
    const EmulatorSettings before = f->settings;
    set_render_mode(*f, RENDER_FIT);
    f->settings_ui.cursor = 0;
    script.tap(button::RIGHT).tap(button::DOWN).tap(button::DOWN).tap(button::DOWN);
    script.tap(button::RIGHT).tap(button::DOWN).tap(button::RIGHT); // sound, volume, video mode
    script.taps(button::DOWN, 7).tap(button::LEFT).tap(button::Y);  // clock, then leave
    // Applying the settings sets this counter to 0, so the 3 must survive when nothing is applied.
    f->output.shown_frame_skip = 3;
    settings_menu(*f);
    EXPECT_EQ(f->settings, before);
    EXPECT_EQ(f->platform.cpu_clock, 336);
    EXPECT_EQ(f->output.shown_frame_skip, 3);
    EXPECT_EQ(f->settings_ui.cursor, 11);
    EXPECT_EQ(text(LABEL_X, line_y(0), 5, grey()), "     "); // the screen was cleared
    // The blank text above only shows that no grey letters are left; this looks at a pixel itself,
    // which must be black.
    EXPECT_EQ(static_cast<uint16_t*>(f->video.screen->pixels)[0], 0);
}

// Every line changed once, then SELECT (or "Back to Menu") takes them all.
TEST_F(SettingsMenu, SelectAndBackToMenuApplyEveryValue) {
    for (ButtonMask leave : {button::SELECT, button::A}) {
        f->settings = EmulatorSettings{};
        // The clock is put back for both rounds. Otherwise the second would find 346 already
        // programmed by the first and would pass even if it applied nothing.
        f->settings_ui.applied_clock = 336;
        set_cpu_clock(f->platform, 336);
        set_render_mode(*f, RENDER_FIT);
        // Set to something other than 0, so that the 0 expected afterwards can only come from
        // applying.
        f->output.shown_frame_skip = 5;
        f->settings_ui.cursor = 0;
        for (int line = 0; line < 13; ++line) {
            // Model and RAM: the restart has its own test; the mapper too.
            if (line == 8 || line == 9 || line == 12) {
                // A skipped line still needs its DOWN, or the lines after it would be changed in
                // the wrong place.
                script.tap(button::DOWN);
                continue;
            }
            script.tap(button::RIGHT).tap(button::DOWN);
        }
        if (leave == button::A) script.tap(button::DOWN).tap(button::DOWN).tap(button::DOWN);
        script.tap(leave);
        settings_menu(*f);
        // Fields that are not assigned here must still hold their defaults, so the comparison also
        // catches a value changed by mistake.
        EmulatorSettings want;
        want.msx_snd_enable = 0;
        want.msx_use_2413 = 1;
        want.msx_use_8950 = 1;
        want.psp_sound_volume = 2;
        want.msx_ntsc = 1;
        want.msx_speed_limiter = 0; // NTSC took it to 60, one more goes round to "no"
        want.psp_skip_max_frame = 1;
        want.msx_view_fps = 1;
        // The default 2 is the last render mode; one step goes round to 0, "fast", which is the
        // mode that draws directly.
        want.msx_render_mode = 0;
        want.psp_cpu_clock = 346;
        EXPECT_EQ(f->settings, want);
        EXPECT_EQ(f->machine.state.cycles_per_frame, CYCLES_PER_FRAME_NTSC);
        EXPECT_TRUE(f->output.direct_rendering);
        EXPECT_EQ(f->output.shown_frame_skip, 0);
        EXPECT_EQ(f->platform.cpu_clock, 346);
        EXPECT_TRUE(script.done());
    }
}

TEST_F(SettingsMenu, SaveSettingsWritesTheGameFileAndStays) {
    f->settings_ui.cursor = 3;
    std::string message;
    // The menu keeps a message on the screen for a delay of 1000 ms. The hook reads it during that
    // delay, as it is gone once the menu has returned.
    script.on_delay = [&](uint32_t ms) {
        if (ms == 1000) message = text(MESSAGE_X, MESSAGE_Y, 12, yellow());
    };
    script.tap(button::RIGHT).taps(button::DOWN, 11).tap(button::B); // "Save settings"
    script.tap(button::Y); // the menu stayed; the applied volume stays too
    settings_menu(*f);
    EXPECT_EQ(message, "File saved !");
    EXPECT_EQ(f->settings.psp_sound_volume, 2);
    // The newlines on both sides make this match the complete line, so "psp_sound_volume=20" would
    // not pass.
    EXPECT_NE(read_file(home + "/set/knight.set").find("\npsp_sound_volume=2\n"),
              std::string::npos);
}

TEST_F(SettingsMenu, SaveFailureIsReportedInRed) {
    // The folder does not exist, so the file cannot be created and the menu has to report it. It
    // stays open after the failure too, which is why the script needs the Y.
    f->HomeDir = home + "/nowhere";
    f->settings_ui.cursor = 14;
    std::string message;
    script.on_delay = [&](uint32_t ms) {
        if (ms == 1000) message = text(MESSAGE_X, MESSAGE_Y, 17, red());
    };
    script.tap(button::A).tap(button::Y);
    settings_menu(*f);
    EXPECT_EQ(message, "Can't save file !");
}

// "Reset settings" resets at once and stays; the edit copy shows the defaults.
TEST_F(SettingsMenu, ResetSettingsLineResetsAndStays) {
    f->settings.psp_sound_volume = 8;
    f->settings.msx_speed_limiter = 20;
    f->settings_ui.cursor = 15;
    std::string message, volume_after;
    script.on_delay = [&](uint32_t ms) {
        if (ms == 1000) message = text(MESSAGE_X, MESSAGE_Y, 16, red());
    };
    // LEFT starts the action here, just as A and B do in other tests: a line without a value takes
    // any of them as "do it".
    script.tap(button::LEFT);
    script.then([&] { volume_after = text(VALUE_X, line_y(3), 7, grey()); });
    // Y applies nothing, so the defaults found in the settings afterwards were put there by the
    // reset itself.
    script.tap(button::Y);
    settings_menu(*f);
    EXPECT_EQ(message, "Reset Settings !");
    EXPECT_EQ(volume_after, "1      ");
    EXPECT_EQ(f->settings.psp_sound_volume, 1);
    EXPECT_EQ(f->settings.msx_speed_limiter, 50);
    EXPECT_EQ(f->settings.msx_auto_fire_period, 6);
}

TEST_F(SettingsMenu, RTriggerResetsAppliesAndLeaves) {
    f->settings.psp_sound_volume = 8;
    f->settings.msx_ntsc = 1;
    f->settings.psp_skip_max_frame = 2;
    f->settings_ui.cursor = 3;
    std::string message;
    script.on_delay = [&](uint32_t ms) {
        if (ms == 1000) message = text(MESSAGE_X, MESSAGE_Y, 16, red());
    };
    // RIGHT raises the volume to 9 in the edit copy only, and the reset must drop that edit. No
    // leaving button follows, because the trigger closes the menu itself.
    script.tap(button::RIGHT).tap(button::RTRIGGER);
    settings_menu(*f);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(message, "Reset Settings !");
    EmulatorSettings want;
    want.msx_auto_fire_period = 6;
    want.psp_skip_max_frame = 2; // a reset keeps the frame skip
    EXPECT_EQ(f->settings, want);
    EXPECT_EQ(f->machine.state.cycles_per_frame, CYCLES_PER_FRAME_PAL);
}

// "Load settings" goes through the file selector (".set" files from ./set/). The edit copy is
// taken again from the loaded settings, so SELECT afterwards keeps the loaded values.
TEST_F(SettingsMenu, LoadSettingsTakesTheChosenFile) {
    // The selector starts from a relative folder, so the test has to be in the home folder first.
    // The macro is needed because a failed ASSERT inside a helper ends only the helper, not this
    // test.
    ASSERT_NO_FATAL_FAILURE(enter_home());
    write_file(home + "/set/other.set", "psp_sound_volume=9\nmsx_speed_limiter=30\n");
    f->settings_ui.cursor = 13;
    std::string message;
    script.on_delay = [&](uint32_t ms) {
        if (ms == 1000) message = text(MESSAGE_X, MESSAGE_Y, 13, yellow());
    };
    script.tap(button::A);                   // the selector lists "..", "other.set"
    script.tap(button::DOWN).tap(button::A); // choose the file
    // With an edit copy from before the load, this SELECT would put the old volume and speed limit
    // back over the loaded 9 and 30.
    script.tap(button::SELECT);
    settings_menu(*f);
    EXPECT_EQ(message, "File loaded !");
    EXPECT_EQ(f->settings.psp_sound_volume, 9);
    EXPECT_EQ(f->settings.msx_speed_limiter, 30);
    EXPECT_TRUE(script.done());
}

TEST_F(SettingsMenu, CancelledLoadShowsNoMessage) {
    ASSERT_NO_FATAL_FAILURE(enter_home());
    f->settings_ui.cursor = 13;
    int messages = 0;
    script.on_delay = [&](uint32_t ms) { messages += ms == 1000; };
    // B opens the selector, the first Y leaves it without a choice and the second leaves the menu.
    // Messages are counted by their 1000 ms delays, so a message with any text would be noticed.
    script.tap(button::B).tap(button::Y).tap(button::Y);
    settings_menu(*f);
    EXPECT_EQ(messages, 0);
    EXPECT_TRUE(script.done());
}

// A model change restarts the machine with its game; the other settings apply too.
TEST_F(SettingsMenu, ModelChangeRestartsTheMachine) {
    // The cartridge carries 0x33 at offset 0x10, by which it is recognised after the restart.
    f->machine.config.cartridge[0] = make_cartridge("game.rom", 0x33);
    // The machine has to be running already; before its first start a change of model is only
    // stored and nothing would restart.
    ASSERT_NO_FATAL_FAILURE(start_machine());
    ASSERT_NE(f->machine.mem.rom_data[0], nullptr);
    f->settings_ui.cursor = 8;
    // LEFT takes the model from 1 to 0, MSX1, and RIGHT on the next line takes the RAM from 16 to
    // 32 pages. Both are applied by the one SELECT.
    script.tap(button::LEFT).tap(button::DOWN).tap(button::RIGHT).tap(button::SELECT);
    settings_menu(*f);
    EXPECT_EQ(f->settings.msx_version, 0);
    EXPECT_EQ(f->settings.msx_ram_pages, 32);
    // An MSX1 has no sub-ROM, so the empty image shows that the machine was really started as the
    // new model, not just that the setting changed.
    EXPECT_TRUE(f->machine.roms.sub.empty());
    EXPECT_EQ(f->machine.mem.ram_block.size(), 32u * 16384);
    // Fatal on failure, because the next line reads through this pointer.
    ASSERT_NE(f->machine.mem.rom_data[0], nullptr); // the cartridge is still in its slot
    EXPECT_EQ(f->machine.mem.rom_data[0][0x10], 0x33);
    EXPECT_FALSE(f->machine.config.cartridge[0].empty());
    EXPECT_EQ(f->GameName, "knight");
}

// "Load settings" with a file of another model: the machine restarts with its game too.
TEST_F(SettingsMenu, LoadedSettingsOfAnotherModelKeepTheGame) {
    ASSERT_NO_FATAL_FAILURE(enter_home());
    write_file(home + "/set/plus.set", "msx_version=2\nmsx_ram_pages=16\n");
    f->machine.config.cartridge[0] = make_cartridge("game.rom", 0x44);
    ASSERT_NO_FATAL_FAILURE(start_machine());
    f->settings_ui.cursor = 13; // "Load settings"
    script.tap(button::A).tap(button::DOWN); // the selector lists "..", "plus.set"
    // The menu is left with Y, which applies nothing, so the restart must already have happened
    // when the file was loaded.
    script.tap(button::A).tap(button::Y);
    settings_menu(*f);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(f->settings.msx_version, 2);
    EXPECT_FALSE(f->machine.roms.sub.empty()); // started again as an MSX2+
    ASSERT_NE(f->machine.mem.rom_data[0], nullptr);
    EXPECT_EQ(f->machine.mem.rom_data[0][0x10], 0x44);
    EXPECT_FALSE(f->machine.config.cartridge[0].empty());
    EXPECT_EQ(f->GameName, "knight");
}

// After "Reset settings" on an MSX1 the settings keep naming the model that runs until the
// menu applies, and applying then restarts on the default MSX2.
TEST_F(SettingsMenu, ResetThenApplyRestartsOnTheDefaultModel) {
    // Set before the start, because the start takes its model from the settings.
    f->settings.msx_version = 0;
    ASSERT_NO_FATAL_FAILURE(start_machine());
    f->settings_ui.cursor = 15;
    // Starts at -1, which is no model, so a hook that never ran is not mistaken for the 0 of an
    // MSX1.
    int model_during_reset = -1;
    script.on_delay = [&](uint32_t ms) {
        if (ms == 1000) model_during_reset = f->settings.msx_version;
    };
    // The reset puts the default model only into the edit copy. SELECT then finds 1 there against
    // the running 0, and that difference causes the restart.
    script.tap(button::A).tap(button::SELECT);
    settings_menu(*f);
    EXPECT_EQ(model_during_reset, 0);
    EXPECT_EQ(f->settings.msx_version, 1);
    EXPECT_FALSE(f->machine.roms.sub.empty());
}

// The "Mapper" of a game: chosen in the menu and saved, it is the game's mapper from its next
// start on (not at once); another game without it, and a game's file written before the key
// existed, get the guess.
TEST_F(SettingsMenu, MapperChoiceSurvivesSaveAndTheGamesRestart) {
    const std::string image = MSX_BUILD_DIR "/tests/data/cartridges/ascii16_13banks.rom";
    const std::string quest = home + "/quest.rom", other = home + "/other.rom",
                      old = home + "/old.rom";
    // All three games are copies of one image, so a difference in their mappers can come only from
    // their settings files.
    for (const std::string& path : {quest, other, old})
        ASSERT_TRUE(testutil::copy_tree(image, path));
    Machine& m = f->machine;
    // No settings file exists for this game yet, so both the setting and the machine's
    // configuration begin with the guess.
    ASSERT_TRUE(load_rom_file(*f, quest.c_str(), false));
    EXPECT_EQ(f->settings.msx_mapper, MAPPER_UNKNOWN);
    EXPECT_EQ(m.config.mapper[0], MAPPER_UNKNOWN);

    f->settings_ui.cursor = 12;
    std::string shown;
    script.taps(button::RIGHT, 6); // auto, then the types 0..5
    script.then([&] {
        shown = text(LABEL_X, line_y(12), 20, cyan()) + text(VALUE_X, line_y(12), 12, cyan());
    });
    script.taps(button::DOWN, 2).tap(button::B).tap(button::Y); // "Save settings", leave
    settings_menu(*f);
    EXPECT_EQ(shown, "Mapper             :ASCII/16kB  ");
    EXPECT_EQ(f->settings.msx_mapper, MAPPER_ASCII16);
    EXPECT_EQ(m.config.mapper[0], MAPPER_UNKNOWN); // the running game keeps its mapper
    EXPECT_NE(read_file(home + "/set/quest.set").find("\nmsx_mapper=5\n"), std::string::npos);

    // The choice made for the first game is still in the settings at this point. Loading a game
    // without a file of its own has to put it back to the guess.
    ASSERT_TRUE(load_rom_file(*f, other.c_str(), false));
    EXPECT_EQ(f->settings.msx_mapper, MAPPER_UNKNOWN);
    EXPECT_EQ(m.config.mapper[0], MAPPER_UNKNOWN);

    ASSERT_TRUE(load_rom_file(*f, quest.c_str(), false));
    EXPECT_EQ(f->settings.msx_mapper, MAPPER_ASCII16);
    EXPECT_EQ(m.config.mapper[0], MAPPER_ASCII16);
    // The configuration holds what was asked for; this is the type the memory works with for slot
    // 0, so the choice has reached the running game.
    EXPECT_EQ(m.mem.mapper_type[0], MAPPER_ASCII16);

    write_file(home + "/set/old.set",
               "psp_cpu_clock=336\nmsx_snd_enable=1\nmsx_version=1\nmsx_ram_pages=16\n");
    // The game loaded before this one had mapper 5. A file without the key must not leave that
    // value standing, so the load has to reset the mapper before it reads the file.
    ASSERT_TRUE(load_rom_file(*f, old.c_str(), false));
    EXPECT_EQ(f->settings.msx_mapper, MAPPER_UNKNOWN);
    EXPECT_EQ(m.config.mapper[0], MAPPER_UNKNOWN);
}

} // namespace
