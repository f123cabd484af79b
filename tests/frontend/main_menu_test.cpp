// The main menu driven by scripted button presses on the fake clock.
#include <fstream>
#include <map>

#include "common/menu_script.h"
#include "frontend/file_selector.h"
#include "frontend/main_menu.h"
#include "frontend/menu_kit.h"
#include "frontend/save_slots.h"
#include "frontend/screen_output.h"

namespace {

class MainMenuTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        if (HasFatalFailure()) return;
        // Stand-ins for the screens the menu opens: they count their calls and return at once.
        MainMenuCalls& s = f->menu.calls;
        s.help = [this](Frontend&) { ++opened["help"]; };
        s.cheats = [this](Frontend&) { ++opened["cheats"]; };
        s.keyboard = [this](Frontend&) { ++opened["keyboard"]; };
        s.joystick = [this](Frontend&) { ++opened["joystick"]; };
        s.settings = [this](Frontend&) { ++opened["settings"]; };
        s.file_selector = [this](Frontend&, int kind, int drive) {
            selections.push_back({kind, drive});
            return selector_result;
        };
        s.text_editor = [this](Frontend&, const char* path) { edited.push_back(path); };
        // Every one-second message leaves a picture of the screen.
        script.on_delay = [this](uint32_t ms) {
            if (ms == MENU_MESSAGE_MS) messages.push_back(copy_screen(f->video));
        };
    }

    // Runs the menu to its end; a menu still waiting when the script is over fails the test,
    // and so does the end of the program.
    void run_menu() {
        try {
            main_menu(*f);
        } catch (const ScriptEnded& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_FALSE(program_ending(*f)) << "the program ended with code " << f->platform.exit_code;
    }
    // Presses `b` on `line`; when the menu is to stay, a DOWN must then still move the cursor
    // before SELECT leaves.
    void press_on(int line, ButtonMask b, bool stays, int line_after = -1, ButtonMask answer = 0) {
        if (line_after < 0) line_after = line;
        f->menu.cursor = line;
        press_buttons(b);
        if (answer) script.tap(answer); // to "press B to confirm !"
        if (stays) script.tap(button::DOWN).tap(button::SELECT);
        run_menu();
        EXPECT_TRUE(script.done());
        if (stays)
            EXPECT_EQ(f->menu.cursor, (line_after + 1) % MAIN_MENU_LINE_COUNT)
                << "the menu was left";
        else
            EXPECT_EQ(f->menu.cursor, line_after) << "the menu stayed";
    }
    // The last message shows `text` in `colour` over the menu.
    ::testing::AssertionResult last_message(const std::string& text, uint16_t colour) {
        if (messages.empty()) return ::testing::AssertionFailure() << "no message";
        const Screen& s = messages.back();
        if (!shows_text(f->video, s, 50, 225, "Exit", rgb(255, 0, 0)))
            return ::testing::AssertionFailure() << "no menu under the message";
        return shows_text(f->video, s, MENU_MESSAGE_X, MENU_MESSAGE_Y, text, colour);
    }
    void snap_into(std::vector<Screen>& shots, uint32_t after = 150) {
        script.then([this, &shots] { shots.push_back(copy_screen(f->video)); }, after);
    }
    uint16_t yellow() const { return rgb(255, 255, 0); }
    uint16_t red() const { return rgb(255, 0, 0); }

    std::map<std::string, int> opened;
    std::vector<std::pair<int, int>> selections;
    SelectorResult selector_result = SelectorResult::Cancelled;
    std::vector<std::string> edited;
    std::vector<Screen> messages;
};

// Where every line stands and in which colour: the cursor line cyan, Help green, Exit red,
// the others grey; the values at x 160 padded to 4; the slots at x 140, the current one pink.
TEST_F(MainMenuTest, DrawsEveryLine) {
    const struct {
        const char* label;
        int y;
    } lines[] = {{"Save Screenshot :", 5},
                 {"Volume          :", 15},
                 {"Load Slot", 35},
                 {"Save Slot", 45},
                 {"Delete Slot", 55},
                 {"Help", 75},
                 {"Load Rom", 95},
                 {"Load Disk 0", 105},
                 {"Load Disk 1", 115},
                 {"Eject ROM", 125},
                 {"Media", 135},
                 {"New comment", 145},
                 {"Cheats", 155},
                 {"Keyboard", 165},
                 {"Joystick", 175},
                 {"Settings", 185},
                 {"Reset MSX", 205},
                 {"Back to MSX", 215},
                 {"Exit", 225}};
    static_assert(std::size(lines) == MAIN_MENU_LINE_COUNT);
    const uint16_t cyan = rgb(0, 255, 255), grey = rgb(128, 128, 128);
    f->video.screenshot_number = 7;
    f->platform.volume = 64;
    f->slots[1].used = 1;
    f->menu.current_slot = 1;
    for (int cursor : {0, 5, int(MENU_EXIT)}) {
        f->menu.cursor = cursor;
        draw_main_menu(*f);
        const Screen s = copy_screen(f->video);
        for (int line = 0; line < MAIN_MENU_LINE_COUNT; ++line) {
            const uint16_t colour = line == cursor      ? cyan
                                    : line == 5         ? rgb(0, 255, 0)
                                    : line == MENU_EXIT ? rgb(255, 0, 0)
                                                        : grey;
            EXPECT_TRUE(shows_text(f->video, s, 50, lines[line].y, lines[line].label, colour))
                << "cursor " << cursor;
        }
        const uint16_t values = cursor == 0 ? cyan : grey;
        EXPECT_TRUE(shows_text(f->video, s, 160, 5, "7   ", values));
        EXPECT_TRUE(shows_text(f->video, s, 160, 15, "64  ", grey));
        for (int k = 0; k < SAVE_SLOT_COUNT; ++k)
            EXPECT_TRUE(shows_text(f->video, s, 140, 35 + 10 * k,
                                   std::to_string(k) + (k == 1 ? " - used                        "
                                                               : " - empty                       "),
                                   k == 1 ? rgb(255, 0, 128) : grey));
        EXPECT_TRUE(shows_text(f->video, s, 332 - 6 * 12, 5, "Game: knight", rgb(255, 255, 255)));
    }
    f->menu.comment_flag = 1;
    draw_main_menu(*f);
    EXPECT_TRUE(shows_text(f->video, copy_screen(f->video), 50, 145, "View comment", grey));
}

// The current slot's thumbnail at (230, 115), or the placeholder from the run folder.
TEST_F(MainMenuTest, ThumbnailOrPlaceholder) {
    const std::string run = temp_folder("menu_run");
    ASSERT_TRUE(write_plain_png(*f, run + "/thumb.png", 160, 120, rgb(0, 0, 255)));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(run.c_str()), 0);
    f->menu.current_slot = 2;
    draw_main_menu(*f); // loads the run folder's images
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(screen_pixel(230, 115), rgb(0, 0, 255));
    EXPECT_EQ(screen_pixel(389, 234), rgb(0, 0, 255));
    EXPECT_EQ(screen_pixel(229, 115), 0);

    SDL_FillRect(f->slots[2].thumbnail, nullptr, rgb(255, 0, 0));
    f->slots[2].has_thumbnail = 1;
    draw_main_menu(*f);
    EXPECT_EQ(screen_pixel(230, 115), rgb(255, 0, 0));
    EXPECT_EQ(screen_pixel(389, 234), rgb(255, 0, 0));

    // A used slot without its picture says so, not the empty slot's placeholder.
    f->slots[2].has_thumbnail = 0;
    f->slots[2].used = 1;
    draw_main_menu(*f);
    EXPECT_EQ(screen_pixel(230, 115), 0);
    EXPECT_TRUE(shows_text(f->video, 280, 170, "no picture", rgb(128, 128, 128)));
}

TEST_F(MainMenuTest, CursorWrapsAndSurvivesBetweenOpenings) {
    std::vector<Screen> shots;
    SDL_FillRect(f->video.emulator, nullptr, rgb(0, 0, 255));
    script.tap(button::DOWN).tap(button::DOWN).tap(button::DOWN);
    snap_into(shots);
    script.tap(button::SELECT);
    run_menu();
    EXPECT_EQ(f->menu.cursor, 3);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_TRUE(shows_text(f->video, shots[0], 50, 45, "Save Slot", rgb(0, 255, 255)));
    // Leaving clears the screen and the emulator surface.
    EXPECT_EQ(screen_pixel(50, 45), 0);
    EXPECT_EQ(screen_pixel(399, 239), 0);
    EXPECT_EQ(pixel(f->video.emulator, 160, 120), 0);

    for (int k = 0; k < 4; ++k)
        script.tap(button::UP);
    script.tap(button::Y); // Y leaves as SELECT does
    run_menu();
    EXPECT_EQ(f->menu.cursor, MENU_EXIT);
    script.tap(button::DOWN).tap(button::SELECT);
    run_menu();
    EXPECT_EQ(f->menu.cursor, 0);
}

// A held button acts once and then every 151 ms (more than 150,000 µs); a second press
// within 150 ms of the first is the same button still repeating and waits.
TEST_F(MainMenuTest, HeldButtonRepeatsEvery150Ms) {
    f->menu.cursor = 10;
    script.press(button::UP, 50).release(button::UP, 460); // acts at 0, 151, 302 and 453 ms
    script.then([this] { EXPECT_EQ(f->menu.cursor, 6); }, 50);
    script.tap(button::UP);
    script.then([this] { EXPECT_EQ(f->menu.cursor, 5); }, 50);
    script.tap(button::UP).tap(button::UP, 20, 60); // the second press comes 80 ms later
    script.then([this] { EXPECT_EQ(f->menu.cursor, 4); }, 50);
    script.tap(button::SELECT);
    run_menu();
}

TEST_F(MainMenuTest, VolumeStepsOnEveryPass) {
    // Presses that last one pass of the menu.
    f->menu.cursor = MENU_VOLUME;
    script.tap(button::RIGHT, 1);
    script.then([this] { EXPECT_EQ(output_volume(f->platform), 52); }, 50);
    script.tap(button::LEFT, 1).tap(button::LEFT, 1).tap(button::A).tap(button::B);
    script.then([this] { EXPECT_EQ(output_volume(f->platform), 48); }, 50);
    // No repeat wait on this line: 40 passes of a held RIGHT reach the top, 10 of LEFT go
    // down 20.
    script.press(button::RIGHT, 50).release(button::RIGHT, 40);
    script.then([this] { EXPECT_EQ(output_volume(f->platform), 100); }, 50);
    script.press(button::LEFT, 50).release(button::LEFT, 10);
    script.then([this] { EXPECT_EQ(output_volume(f->platform), 80); }, 50);
    script.tap(button::SELECT);
    run_menu();
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainMenuTest, SlotLinesPickTheSlot) {
    std::vector<int> seen;
    auto record = [&] { script.then([&] { seen.push_back(f->menu.current_slot); }, 50); };
    f->menu.cursor = MENU_LOAD_SLOT;
    script.tap(button::LEFT); // 0 -> 4
    record();
    script.tap(button::DOWN).tap(button::RIGHT); // on "Save Slot": 4 -> 0
    record();
    script.tap(button::DOWN).tap(button::RIGHT); // on "Delete Slot": 0 -> 1
    record();
    script.tap(button::LEFT).tap(button::LEFT); // 1 -> 0 -> 4
    record();
    script.tap(button::SELECT);
    run_menu();
    EXPECT_EQ(seen, (std::vector<int>{4, 0, 1, 4}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainMenuTest, SlotActionsAndTheirMessages) {
    f->menu.current_slot = 3;
    press_on(MENU_LOAD_SLOT, button::A, true);
    EXPECT_TRUE(last_message("Slot is empty !", yellow()));
    press_on(MENU_DELETE_SLOT, button::B, true);
    EXPECT_TRUE(last_message("Slot is empty !", yellow()));

    f->machine.cpu.pc = 0x2468;
    press_on(MENU_SAVE_SLOT, button::A, true);
    EXPECT_TRUE(last_message("File saved !", yellow()));
    EXPECT_TRUE(exists("save/sav_knight_3.sta"));
    EXPECT_TRUE(exists("save/sav_knight_3.png"));
    EXPECT_EQ(f->slots[3].used, 1);
    EXPECT_EQ(f->slots[3].has_thumbnail, 1);

    f->machine.cpu.pc = 0;
    press_on(MENU_LOAD_SLOT, button::B, false); // loaded: back to the emulation
    EXPECT_TRUE(last_message("File loaded !", yellow()));
    EXPECT_EQ(f->machine.cpu.pc, 0x2468);

    std::ofstream(at_home("save/sav_knight_3.sta"), std::ios::trunc) << "not a state";
    press_on(MENU_LOAD_SLOT, button::A, true);
    EXPECT_TRUE(last_message("Can't load file !", red()));

    // Deleting asks first: any other button keeps the slot, B deletes it.
    press_on(MENU_DELETE_SLOT, button::A, true, -1, button::X);
    EXPECT_TRUE(exists("save/sav_knight_3.sta"));
    press_on(MENU_DELETE_SLOT, button::A, true, -1, button::B);
    EXPECT_TRUE(last_message("File deleted !", yellow()));
    EXPECT_FALSE(exists("save/sav_knight_3.sta"));
    EXPECT_FALSE(exists("save/sav_knight_3.png"));
    EXPECT_EQ(f->slots[3].used, 0);

    f->slots[3].used = 1; // a record whose file is gone
    press_on(MENU_DELETE_SLOT, button::A, true, -1, button::B);
    EXPECT_TRUE(last_message("Can't delete file !", red()));

    f->HomeDir = at_home("nowhere");
    press_on(MENU_SAVE_SLOT, button::A, true);
    EXPECT_TRUE(last_message("Can't save file !", red()));
    EXPECT_EQ(messages.size(), 8u);
}

// Buttons pressed while a message shows are dropped, none of them acting afterwards: two
// taps of DOWN and an A still held when it goes.
TEST_F(MainMenuTest, PressesDuringAMessageAreDropped) {
    f->menu.cursor = MENU_LOAD_SLOT;
    f->menu.current_slot = 2; // empty: "Slot is empty !"
    script.on_delay = [](uint32_t ms) {
        if (ms != MENU_MESSAGE_MS) return;
        for (int k = 0; k < 2; ++k) {
            push_button(true, button::DOWN);
            push_button(false, button::DOWN);
        }
        push_button(true, button::A);
    };
    script.tap(button::A);
    script.then([this] { script.on_delay = {}; });
    script.release(button::A, 300).tap(button::DOWN).tap(button::SELECT);
    run_menu();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(f->menu.cursor, MENU_SAVE_SLOT); // only the DOWN after the message
}

// In fast mode the menu covers the picture on the screen: the thumbnail still shows the
// emulated frame as it was when the menu opened.
TEST_F(MainMenuTest, SavedThumbnailHoldsThePictureFromBeforeTheMenu) {
    set_render_mode(*f, RENDER_FAST);
    const uint16_t green = rgb(0, 255, 0);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            screen_pixel(FAST_ORIGIN_X + x, FAST_ORIGIN_Y + y) = green;
    f->menu.current_slot = 1;
    press_on(MENU_SAVE_SLOT, button::A, true);
    ASSERT_EQ(f->slots[1].has_thumbnail, 1);
    EXPECT_EQ(pixel(f->slots[1].thumbnail, 0, 0), green);
    EXPECT_EQ(pixel(f->slots[1].thumbnail, 159, 99), green);
}

TEST_F(MainMenuTest, ScreenshotLineLeavesAndCountsDown) {
    for (ButtonMask b : {button::RIGHT, button::LEFT, button::A}) {
        f->output.screenshot_countdown = 0;
        press_on(MENU_SCREENSHOT, b, false);
        EXPECT_EQ(f->output.screenshot_countdown, 10);
    }
    EXPECT_TRUE(messages.empty());
    f->settings.msx_speed_limiter = 0;
    f->settings.psp_skip_max_frame = 0;
    for (int frame = 0; frame < 9; ++frame)
        present_frame(*f);
    EXPECT_FALSE(exists("scr/screenshot_0.png"));
    present_frame(*f);
    EXPECT_TRUE(exists("scr/screenshot_0.png"));
}

TEST_F(MainMenuTest, ResetByTriggerOrLine) {
    Machine& m = f->machine;
    const struct {
        int line;
        ButtonMask buttons;
    } ways[] = {{MENU_JOYSTICK, button::RTRIGGER},
                {MENU_VOLUME, button::RTRIGGER | button::RIGHT},
                {MENU_RESET, button::A}};
    for (const auto& way : ways) {
        m.mem.ram_block[10] = 0x12;
        m.cpu.pc = 0x1234;
        // It asks first: another button than B keeps the machine as it is and the menu open.
        press_on(way.line, way.buttons, true, -1, button::A);
        EXPECT_EQ(m.mem.ram_block[10], 0x12) << way.buttons;
        EXPECT_EQ(m.cpu.pc, 0x1234) << way.buttons;
        press_on(way.line, way.buttons, false, -1, button::B);
        EXPECT_EQ(output_volume(f->platform), 50);
        EXPECT_TRUE(last_message("Reset MSX !", red())) << way.buttons;
        EXPECT_EQ(m.mem.ram_block[10], 0xFF) << way.buttons; // RAM cleared
        EXPECT_EQ(m.cpu.pc, 0) << way.buttons;
    }
    EXPECT_EQ(messages.size(), 3u);
}

// LTRIGGER opens the settings whatever else is held; it comes before RTRIGGER and SELECT.
TEST_F(MainMenuTest, LeftTriggerOpensTheSettings) {
    f->machine.mem.ram_block[10] = 0x12;
    press_on(MENU_HELP, button::LTRIGGER | button::RTRIGGER, true);
    press_on(MENU_HELP, button::LTRIGGER | button::SELECT, true);
    press_on(MENU_HELP, button::LTRIGGER | button::A, true);
    EXPECT_GE(opened["settings"], 3);
    EXPECT_EQ(opened["help"], 0);
    EXPECT_EQ(f->machine.mem.ram_block[10], 0x12);
    // Held, it opens them again on every pass: the repeat memory is cleared each time.
    opened.clear();
    script.press(button::LTRIGGER, 50).release(button::LTRIGGER, 10).tap(button::SELECT);
    run_menu();
    EXPECT_EQ(opened["settings"], 10);
}

// Increase, decrease and select take one button alone; with others the cursor keys count.
TEST_F(MainMenuTest, ButtonCombinations) {
    const struct {
        int line;
        ButtonMask buttons;
        int line_after;
    } cases[] = {
        {MENU_VOLUME, button::RIGHT | button::UP, MENU_SCREENSHOT},
        {MENU_VOLUME, button::LEFT | button::DOWN, MENU_LOAD_SLOT},
        {MENU_BACK, button::A | button::B, MENU_BACK},
        {MENU_BACK, button::X, MENU_BACK},
        {MENU_BACK, button::START, MENU_BACK},
        {MENU_BACK, button::UP | button::SELECT, MENU_RESET},
        {MENU_BACK, button::DOWN | button::Y, MENU_EXIT},
    };
    for (const auto& c : cases) {
        press_on(c.line, c.buttons, true, c.line_after);
        EXPECT_EQ(output_volume(f->platform), 50) << c.buttons;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainMenuTest, ScreensAndFileSelections) {
    const struct {
        int line;
        const char* screen;
    } screens[] = {{MENU_HELP, "help"},
                   {MENU_CHEATS, "cheats"},
                   {MENU_KEYBOARD, "keyboard"},
                   {MENU_JOYSTICK, "joystick"},
                   {MENU_SETTINGS, "settings"}};
    for (const auto& s : screens)
        for (ButtonMask b : {button::A, button::RIGHT, button::LEFT})
            press_on(s.line, b, true);
    for (const auto& s : screens)
        EXPECT_EQ(opened[s.screen], 3) << s.screen;

    // Cancelled: silent; failed: red and the menu stays; loaded: yellow and back to the game.
    const struct {
        int line;
        int kind, drive;
    } loads[] = {{MENU_LOAD_ROM, 1, 0}, {MENU_LOAD_DISK_0, 6, 0}, {MENU_LOAD_DISK_1, 6, 1}};
    // Without any disk ROM "Load Disk" says so and opens no selector.
    f->machine.config.rom_dir = home;
    for (int line : {MENU_LOAD_DISK_0, MENU_LOAD_DISK_1}) {
        press_on(line, button::A, true);
        EXPECT_TRUE(last_message("No disk ROM (disk.rom) !", red()));
    }
    EXPECT_TRUE(selections.empty());
    messages.clear();
    f->machine.roms.disk.assign(16384, 0xFF); // a disk ROM serves the drives
    for (const auto& l : loads) {
        selections.clear();
        selector_result = SelectorResult::Cancelled;
        press_on(l.line, button::A, true);
        EXPECT_TRUE(messages.empty());
        selector_result = SelectorResult::Failed;
        press_on(l.line, button::A, true);
        EXPECT_TRUE(last_message("Can't load file !", red()));
        selector_result = SelectorResult::Loaded;
        press_on(l.line, button::A, false);
        EXPECT_TRUE(last_message("File loaded !", yellow()));
        EXPECT_EQ(selections, (std::vector<std::pair<int, int>>(3, {l.kind, l.drive})));
        messages.clear();
    }
}

TEST_F(MainMenuTest, CommentLineOpensTheEditorAndFollowsTheFile) {
    f->menu.calls.text_editor = [this](Frontend&, const char* path) {
        edited.push_back(path);
        std::ofstream(path) << "a fine game\n"; // the editor saved a comment
    };
    EXPECT_EQ(f->menu.comment_flag, 0);
    press_on(MENU_COMMENT, button::A, true);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0], home + "/txt/knight.txt");
    EXPECT_EQ(f->menu.comment_flag, 1);
    f->menu.calls.text_editor = [this](Frontend&, const char* path) {
        edited.push_back(path);
        std::remove(path); // every character deleted: the file goes
    };
    press_on(MENU_COMMENT, button::A, true);
    EXPECT_EQ(f->menu.comment_flag, 0);
}

TEST_F(MainMenuTest, EjectRomRestartsWithoutCartridgeAndDisks) {
    Machine& m = f->machine;
    m.config.cartridge[0] = "games/knight.rom";
    m.config.disk[0] = "a.dsk";
    m.config.disk[1] = "b.dsk";
    m.mem.ram_block[10] = 0x12;
    press_on(MENU_EJECT_ROM, button::A, true);
    EXPECT_TRUE(last_message("Rom ejected !", yellow()));
    // Nothing is left to name a game: no name, and the slots are no game's.
    EXPECT_EQ(f->GameName, "");
    EXPECT_TRUE(shows_text(f->video, messages.back(), MENU_SLOT_X, MENU_SLOT_Y, "0 - no game",
                           rgb(255, 0, 128)));
    EXPECT_FALSE(save_to_slot(*f, 0));
    EXPECT_TRUE(m.config.cartridge[0].empty());
    EXPECT_TRUE(m.config.disk[0].empty());
    EXPECT_TRUE(m.config.disk[1].empty());
    EXPECT_EQ(m.mem.ram_block[10], 0xFF);
    EXPECT_TRUE(m.start_error.empty()) << m.start_error;
}

// "Media": its loads open the selector for a tape and for cartridge slot B, its ejects empty
// the drive or the tape at once; "Back to Menu" and a load go back.
TEST_F(MainMenuTest, MediaMenuLoadsAndEjects) {
    Machine& m = f->machine;
    const std::string disk = home + "/b.dsk", tape = home + "/t.cas";
    std::ofstream(disk) << std::string(737280, '\0');
    std::ofstream(tape) << std::string(64, '\0');
    ASSERT_TRUE(change_disk(m, 1, disk));
    ASSERT_TRUE(open_tape(m.tape, tape.c_str()));
    m.config.tape = tape;
    f->menu.cursor = MENU_MEDIA;
    std::vector<Screen> shots;
    script.tap(button::A);                      // the Media menu
    snap_into(shots);                           // its lines
    script.tap(button::A);                      // "Load Tape": cancelled
    script.tap(button::DOWN).tap(button::B);    // "Load Rom B": cancelled
    script.tap(button::DOWN).tap(button::DOWN); // "Eject Disk 0"
    script.tap(button::DOWN).tap(button::A);    // "Eject Disk 1"
    script.tap(button::DOWN).tap(button::A);    // "Eject Tape"
    script.tap(button::DOWN).tap(button::A);    // "Back to Menu"
    script.tap(button::DOWN).tap(button::SELECT);
    run_menu();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(selections, (std::vector<std::pair<int, int>>{{9, 0}, {1, 1}}));
    ASSERT_EQ(shots.size(), 1u);
    const uint16_t cyan = rgb(0, 255, 255), grey = rgb(128, 128, 128);
    EXPECT_TRUE(shows_text(f->video, shots[0], 50, 15, "Load Tape", cyan));
    EXPECT_TRUE(shows_text(f->video, shots[0], 170, 15, "t.cas", cyan));
    EXPECT_TRUE(shows_text(f->video, shots[0], 50, 55, "Eject Disk 1", grey));
    EXPECT_TRUE(shows_text(f->video, shots[0], 170, 55, "b.dsk", grey));
    EXPECT_TRUE(shows_text(f->video, shots[0], 170, 35, "none", grey));
    EXPECT_TRUE(shows_text(f->video, shots[0], 50, 85, "Back to Menu", grey));
    EXPECT_FALSE(drive_ready(m.drives, 1));
    EXPECT_TRUE(m.config.disk[1].empty());
    EXPECT_EQ(m.tape.tape_stream, nullptr);
    EXPECT_EQ(f->menu.cursor, MENU_MEDIA + 1); // back in the main menu, which stayed

    // A load that worked leaves the main menu for the emulation.
    selections.clear();
    selector_result = SelectorResult::Loaded;
    f->menu.cursor = MENU_MEDIA;
    script.tap(button::A).tap(button::A);
    run_menu();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(selections.size(), 1u);
    EXPECT_EQ(f->menu.cursor, MENU_MEDIA);
}

// Any button but B takes the question back; B ends the program with exit code 0.
TEST_F(MainMenuTest, ExitAsksForB) {
    std::vector<Screen> shots;
    f->menu.cursor = MENU_EXIT;
    script.tap(button::A);
    snap_into(shots);
    script.tap(button::X);
    snap_into(shots);
    script.tap(button::SELECT);
    run_menu();
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_TRUE(shows_text(f->video, shots[0], 50, 135, "press B to confirm !", red()));
    EXPECT_TRUE(shows_text(f->video, shots[0], 50, 225, "Exit", rgb(0, 255, 255)));
    EXPECT_FALSE(shows_text(f->video, shots[1], 50, 135, "press B to confirm !", red()));
    EXPECT_TRUE(shows_text(f->video, shots[1], 50, 225, "Exit", rgb(0, 255, 255)));

    // B: the display goes black and the program ends with code 0: the menu comes back at
    // once, and every wait after it returns at once too.
    script.tap(button::A).tap(button::B);
    main_menu(*f);
    EXPECT_TRUE(program_ending(*f));
    EXPECT_EQ(f->platform.exit_code, 0);
    EXPECT_EQ(screen_pixel(50, 225), 0);
    EXPECT_EQ(screen_pixel(160, 103), 0);
    ButtonReading r;
    EXPECT_FALSE(wait_for_button(f->platform, r));
    main_menu(*f); // a menu opened now ends at once
}

// The end reaches the program's loop: the emulation returns the exit code instead of running
// on.
TEST_F(MainMenuTest, ExitEndsTheEmulationLoopWithCodeZero) {
    f->menu.cursor = MENU_EXIT;
    f->first_poll = true; // the first poll opens the main menu
    script.tap(button::A).tap(button::B);
    const uint64_t frames = f->machine.frame_count;
    EXPECT_EQ(run_emulation(*f), 0);
    EXPECT_EQ(f->machine.frame_count, frames) << "ended at the first frame's poll point";
    EXPECT_EQ(f->machine.state.scanline, POLL_LINE);
}

// Audio is paused while the menu is shown and plays again after it, unless sound is off.
TEST_F(MainMenuTest, PausesAudioWhileShown) {
    if (!open_audio(*f)) GTEST_SKIP() << "no audio device";
    for (int enabled : {1, 0}) {
        f->settings.msx_snd_enable = enabled;
        SDL_audiostatus during = SDL_AUDIO_STOPPED;
        script.then([&] { during = SDL_GetAudioStatus(); }, 50);
        script.tap(button::SELECT);
        run_menu();
        EXPECT_EQ(during, SDL_AUDIO_PAUSED);
        EXPECT_EQ(SDL_GetAudioStatus(), enabled ? SDL_AUDIO_PLAYING : SDL_AUDIO_PAUSED);
    }
}

} // namespace
