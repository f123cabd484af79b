// The "Keyboard" menu driven by scripted button presses on the fake clock.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/keys_fixture.h"
#include "frontend/keyboard_menu.h"

namespace {

// Lines of the menu.
constexpr int SKIN = 0, MAPPING = 1, UP_LINE = 2, B_LINE = 6, LOAD = 17, SAVE = 18, HOTKEYS = 19,
              RESET = 20, BACK = 21;
constexpr ButtonMask U = button::UP, L = button::LEFT, Y = button::Y;

class KeyboardMenu : public KeysTest {
  protected:
    void SetUp() override {
        KeysTest::SetUp();
        if (HasFatalFailure()) return;
        // Every one-second message leaves a picture of the screen.
        script.on_delay = [this](uint32_t ms) {
            if (ms == 1000) messages.push_back(copy_screen(f->video));
        };
    }
    // Runs the menu to its end; a menu still waiting when the script is over fails the test.
    void run_menu() {
        try {
            keyboard_menu(*f);
        } catch (const ScriptEnded& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_TRUE(script.done());
    }
    int& standard(int slot) { return f->keys.current.slot[LAYER_STANDARD][slot]; }

    std::vector<Screen> messages;
};

TEST_F(KeyboardMenu, EditsApplyOnLeavingWithSelect) {
    script.tap(button::DOWN)
        .tap(button::DOWN)
        .tap(button::RIGHT)
        .tap(button::LEFT)
        .tap(button::LEFT);
    script.tap(button::SELECT);
    run_menu();
    EXPECT_EQ(f->keyboard_ui.cursor, UP_LINE);
    EXPECT_EQ(standard(SLOT_UP), 86); // UP, RIGHT, back to UP, LEFT
}

TEST_F(KeyboardMenu, YLeavesWithoutApplying) {
    f->keyboard_ui.cursor = UP_LINE;
    script.tap(button::RIGHT).tap(button::Y);
    run_menu();
    EXPECT_EQ(standard(SLOT_UP), 87);
}

TEST_F(KeyboardMenu, ValuesCycleThroughTheSpecialValues) {
    struct Case {
        int from;
        ButtonMask step;
        int to;
    };
    for (const Case& c :
         {Case{-3, button::LEFT, 140}, Case{140, button::RIGHT, -3}, Case{-1, button::RIGHT, 0},
          Case{0, button::LEFT, -1}, Case{500, button::RIGHT, -3}}) {
        f->keyboard_ui.cursor = B_LINE;
        standard(SLOT_B) = c.from;
        script.tap(c.step).tap(button::SELECT);
        run_menu();
        EXPECT_EQ(standard(SLOT_B), c.to) << c.from;
    }
}

TEST_F(KeyboardMenu, TriggersAndTheMappingLineChooseTheLayer) {
    // RTRIGGER: standard -> left. The Up line then edits the left layer.
    f->keyboard_ui.cursor = UP_LINE;
    script.tap(button::RTRIGGER).tap(button::RIGHT).tap(button::SELECT);
    run_menu();
    EXPECT_EQ(f->keys.current.slot[LAYER_LEFT][SLOT_UP], 88);
    EXPECT_EQ(standard(SLOT_UP), 87);
    // LTRIGGER: standard -> right; Mapping line RIGHT: right -> standard; then standard -> left.
    f->keyboard_ui.cursor = UP_LINE;
    script.tap(button::LTRIGGER).tap(button::LEFT);
    script.tap(button::UP)
        .tap(button::RIGHT)
        .tap(button::RIGHT)
        .tap(button::DOWN)
        .tap(button::LEFT);
    script.tap(button::SELECT);
    run_menu();
    EXPECT_EQ(f->keys.current.slot[LAYER_RIGHT][SLOT_UP], 122);
    EXPECT_EQ(f->keys.current.slot[LAYER_LEFT][SLOT_UP], 87);
}

TEST_F(KeyboardMenu, LayerButtonsAreCopiedIntoEveryLayer) {
    standard(SLOT_B) = KEY_L_MAPPING;
    standard(SLOT_X) = KEY_R_MAPPING;
    script.tap(button::SELECT);
    run_menu();
    for (int layer : {LAYER_LEFT, LAYER_RIGHT}) {
        EXPECT_EQ(f->keys.current.slot[layer][SLOT_B], KEY_L_MAPPING);
        EXPECT_EQ(f->keys.current.slot[layer][SLOT_X], KEY_R_MAPPING);
    }
}

TEST_F(KeyboardMenu, DrawsEveryLineWithItsValueAndColour) {
    f->keys.current.slot[LAYER_STANDARD][SLOT_DOWN] = 300;
    Screen first;
    script.then([&] { first = copy_screen(f->video); }, 5).tap(button::Y);
    run_menu();
    const Video& v = f->video;
    const uint16_t cyan = rgb(0, 255, 255), green = rgb(0, 255, 0), grey = rgb(128, 128, 128);
    struct Line {
        int y;
        const char *label, *value;
        uint16_t colour;
    };
    const Line lines[] = {
        {5, "Skin     :", "default", cyan},     {15, "Mapping  :", "standard", green},
        {25, "Up       :", "UP", grey},         {35, "Down     :", "KEY 300", grey},
        {55, "Right    :", "RIGHT", grey},      {65, "B        :", "SPACE", grey},
        {105, "LTrigger :", "L MAPPING", grey}, {115, "RTrigger :", "R MAPPING", grey},
        {135, "JoyUp    :", "JOY_UP", grey},    {155, "JoyLeft  :", "JOY_LEFT", grey},
        {165, "JoyRight :", "JOY_RIGHT", grey}, {185, "Load Keyboard", nullptr, grey},
        {195, "Save Keyboard", nullptr, grey},  {205, "Set Hotkeys", nullptr, grey},
        {215, "Reset Keyboard", nullptr, grey}, {225, "Back to Menu", nullptr, grey},
    };
    for (const Line& l : lines) {
        EXPECT_TRUE(shows_text(v, first, 50, l.y, l.label, l.colour));
        if (l.value) {
            EXPECT_TRUE(shows_text(v, first, 120, l.y, l.value, l.colour));
        }
    }
    EXPECT_TRUE(shows_text(v, first, 360 - 6 * 12, 5, "Game: knight", rgb(255, 255, 255)));
    // Values are padded: the cells after a short name are blank.
    EXPECT_TRUE(shows_text(v, first, 120, 25, "UP          ", grey));
}

TEST_F(KeyboardMenu, SaveWritesTheGamesFile) {
    f->keyboard_ui.cursor = UP_LINE;
    script.tap(button::RIGHT).tap(button::DOWN, 20, 200);
    for (int i = UP_LINE + 1; i < SAVE; ++i)
        script.tap(button::DOWN);
    script.tap(button::A).tap(button::Y);
    run_menu();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(shows_text(f->video, messages[0], 220, 80, "File saved !", rgb(255, 255, 0)));
    std::ifstream in(at_home("kbd/knight.kbd"));
    std::string first_line;
    std::getline(in, first_line);
    EXPECT_EQ(first_line, "UP=88");
    EXPECT_EQ(standard(SLOT_UP), 88) << "saving applies the edits";
    // No folder to write into.
    ASSERT_TRUE(testutil::remove_all(at_home("kbd")));
    f->keyboard_ui.cursor = SAVE;
    script.tap(button::B).tap(button::Y);
    run_menu();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(shows_text(f->video, messages[1], 220, 80, "Can't save file !", rgb(255, 0, 0)));
}

TEST_F(KeyboardMenu, SetHotkeysAndResetKeyboard) {
    KeyLayers& c = f->keys.current;
    c.slot[LAYER_LEFT][SLOT_B] = 5;
    c.slot[LAYER_STANDARD][SLOT_A] = 6;
    f->keyboard_ui.cursor = HOTKEYS;
    script.tap(button::A).tap(button::SELECT);
    run_menu();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(shows_text(f->video, messages[0], 220, 80, "Set Hotkeys !", rgb(255, 0, 0)));
    EXPECT_EQ(c.slot[LAYER_LEFT][SLOT_B], 133);
    EXPECT_EQ(c.slot[LAYER_STANDARD][SLOT_A], 6);
    f->keyboard_ui.cursor = RESET;
    script.tap(button::RIGHT).tap(button::Y);
    run_menu();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(shows_text(f->video, messages[1], 220, 80, "Reset Keyboard !", rgb(255, 0, 0)));
    EXPECT_EQ(c.slot[LAYER_STANDARD][SLOT_A], 127);
}

// START opens the on-screen keyboard; a character typed on it becomes the line's key.
TEST_F(KeyboardMenu, StartChoosesAKeyByItsCharacter) {
    f->keyboard_ui.cursor = SKIN;
    Screen open;
    script.tap(button::START).then([&] { open = copy_screen(f->video); }, 5);
    hold_together(U | L);
    hold_together(U | L | Y); // "a"
    script.tap(button::START).tap(button::SELECT);
    run_menu();
    EXPECT_EQ(f->keyboard_ui.cursor, UP_LINE);
    EXPECT_EQ(standard(SLOT_UP), 27);
    // The keyboard stood at (240, 40), the centre cell chosen.
    EXPECT_EQ(open.at(241, 41), shown(skin_colour(0, 0)));
    EXPECT_EQ(open.at(240 + 43 + 32, 40 + 43 + 32), shown(tile_colour(0, 2, 4)));
}

TEST_F(KeyboardMenu, AHeldButtonRepeatsEvery150Milliseconds) {
    script.press(button::DOWN, 200).release(button::DOWN, 500).tap(button::SELECT);
    run_menu();
    EXPECT_EQ(f->keyboard_ui.cursor, 4); // at 0, 151, 302 and 453 ms
    // Up from the first line is the last.
    f->keyboard_ui.cursor = 0;
    script.tap(button::UP).tap(button::SELECT);
    run_menu();
    EXPECT_EQ(f->keyboard_ui.cursor, BACK);
}

TEST_F(KeyboardMenu, SkinLineLoadsTheNextOrPreviousSkin) {
    ASSERT_EQ(f->vkbd.skin, 1); // default
    f->keyboard_ui.cursor = SKIN;
    script.tap(button::RIGHT); // after the last, the first
    script.then([&] { EXPECT_EQ(f->vkbd.skin, 0); }, 5);
    script.tap(button::A); // select: the previous one
    script.tap(button::Y);
    run_menu();
    EXPECT_EQ(f->vkbd.skin, 1);
    EXPECT_TRUE(f->vkbd.loaded);
}

// A skin the menu cannot load (an image missing or damaged) is refused with a message and
// passed over; when no other skin loads, the one in use stays, and the program goes on.
TEST_F(KeyboardMenu, ASkinThatCannotBeLoadedIsRefused) {
    // "beta" sorts between "alpha" and "default"; its letters image is cut short.
    const std::string beta = at_home("graphics/beta");
    ASSERT_TRUE(write_test_skin(beta, 0));
    const std::string damaged = beta + "/keys.png";
    ASSERT_EQ(truncate(damaged.c_str(), 100), 0);
    free_keyboard_skin(f->vkbd);
    f->vkbd.rescan = true;
    f->vkbd.skin = -1;
    ASSERT_TRUE(load_keyboard_skin(f->vkbd, f->HomeDir));
    ASSERT_EQ(f->vkbd.skin, 2); // default
    f->keyboard_ui.cursor = SKIN;
    const uint16_t red = rgb(255, 0, 0);
    testing::internal::CaptureStdout();
    script
        .tap(button::LEFT) // "beta" refused: "alpha"
        .then([&] {
            EXPECT_EQ(f->vkbd.skin, 0);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(shows_text(f->video, messages[0], 220, 80, "Can't load skin !", red));
        })
        .tap(button::RIGHT) // "beta" refused again: "default"
        .then([&] {
            EXPECT_EQ(f->vkbd.skin, 2);
            EXPECT_EQ(messages.size(), 2u);
            // The only other skin goes bad as well: "default" stays.
            std::filesystem::remove(at_home("graphics/alpha/nums_s_c.png"));
        })
        .tap(button::RIGHT)
        .then([&] {
            EXPECT_EQ(f->vkbd.skin, 2);
            EXPECT_EQ(messages.size(), 3u);
        })
        .tap(button::SELECT);
    run_menu();
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("can't load image " + beta + "//keys.png\n"), std::string::npos) << said;
    EXPECT_NE(said.find("can't load image " + at_home("graphics/alpha//nums_s_c.png")),
              std::string::npos);
    EXPECT_FALSE(program_ending(*f));
    // The skin in use is whole: the keyboard still opens and draws it.
    ASSERT_TRUE(f->vkbd.loaded);
    f->vkbd.column = f->vkbd.row = 1;
    f->vkbd.set = f->vkbd.shift = 0;
    set_keyboard_position(f->vkbd, 0, 0);
    draw_keyboard(f->vkbd, f->video);
    EXPECT_EQ(screen_pixel(250 + 140, 90 + 140), shown(skin_colour(0, 0)));
}

// Load Keyboard through the file selector, left without a choice: the edits made so far are
// dropped for the current mapping and the standard layer is shown again.
TEST_F(KeyboardMenu, LoadKeyboardStartsTheEditsOver) {
    f->keyboard_ui.cursor = UP_LINE;
    script.tap(button::RTRIGGER).tap(button::RIGHT);
    for (int line = UP_LINE; line < LOAD; ++line)
        script.tap(button::DOWN);
    script.tap(button::A).tap(button::Y); // the selector: cancelled
    for (int line = LOAD; line > UP_LINE; --line)
        script.tap(button::UP);
    script.tap(button::LEFT).tap(button::SELECT); // on the standard layer again
    run_menu();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(f->keys.current.slot[LAYER_LEFT][SLOT_UP], 87);
    EXPECT_EQ(standard(SLOT_UP), 86);
}

TEST_F(KeyboardMenu, BackToMenuApplies) {
    f->keyboard_ui.cursor = UP_LINE;
    script.tap(button::LEFT).tap(button::UP).tap(button::UP).tap(button::UP).tap(button::B);
    run_menu();
    EXPECT_EQ(f->keyboard_ui.cursor, BACK);
    EXPECT_EQ(standard(SLOT_UP), 86);
}

} // namespace
