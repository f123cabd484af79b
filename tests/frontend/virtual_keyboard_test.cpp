// The on-screen keyboard: cells and characters, typing into the emulated machine, drawing, the
// skin scan and its failures.
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "common/keys_fixture.h"
#include "frontend/file_listing.h"

namespace {

// The video start loads a keyboard skin from the working folder's graphics/. The build puts one
// into its tests folder, where ctest runs these programs; a run by hand works the same way.
class TestsFolder : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_EQ(chdir(MSX_BUILD_DIR "/tests"), 0); }
};
const auto* const tests_folder = ::testing::AddGlobalTestEnvironment(new TestsFolder);

using KeyboardInput = KeysTest;
using KeyboardTyping = KeysTest;
using KeyboardDrawing = KeysTest;
using KeyboardSkins = KeysTest;

constexpr ButtonMask U = button::UP, D = button::DOWN, L = button::LEFT, R = button::RIGHT;
constexpr ButtonMask X = button::X, Y = button::Y, B = button::B, A = button::A;
constexpr ButtonMask RT = button::RTRIGGER, LT = button::LTRIGGER;

TEST_F(KeyboardInput, CellAndButtonChooseTheCharacter) {
    struct Case {
        int set;
        ButtonMask mask;
        int character;
        int column, row;
    };
    const Case cases[] = {
        {0, U | L | Y, 'a', 0, 0},
        {0, U | L | RT | Y, 'A', 0, 0},
        {0, X, 0x09, 1, 1},
        {0, B, ' ', 1, 1},
        {0, D | R | A, 'z', 2, 2},
        {0, U | R | X, '!', 2, 0},
        {0, U | D | L | R | A, 'n', 1, 1}, // opposite directions cancel
        {0, X | Y | B | A, 0x09, 1, 1},
        {0, Y | B | A, 'm', 1, 1}, // X, then Y, B, A
        {0, D | L | RT | X, '=', 0, 2},
        {1, D | R | B, '0', 2, 2},
        {1, D | R | X, 0x19, 2, 2},
        {1, D | R | RT | Y, '^', 2, 2},
        {1, U | L | X, 0x03, 0, 0},
        {1, L | B, 0, 0, 1}, // an empty place
        {0, button::SELECT, KEYBOARD_CLOSED_SELECT, 1, 1},
        {1, button::START, KEYBOARD_CLOSED_START, 1, 1},
    };
    for (const Case& c : cases) {
        f->vkbd.set = c.set;
        keyboard_input(f->vkbd, 0);
        EXPECT_EQ(keyboard_input(f->vkbd, c.mask), c.character) << "mask " << c.mask;
        EXPECT_EQ(f->vkbd.column, c.column) << "mask " << c.mask;
        EXPECT_EQ(f->vkbd.row, c.row) << "mask " << c.mask;
        EXPECT_EQ(f->vkbd.shift, (c.mask & RT) ? 1 : 0);
    }
}

TEST_F(KeyboardInput, AHeldButtonTypesOnce) {
    keyboard_input(f->vkbd, 0);
    EXPECT_EQ(keyboard_input(f->vkbd, A), 'n');
    EXPECT_EQ(keyboard_input(f->vkbd, A), 0);
    EXPECT_EQ(keyboard_input(f->vkbd, A | U | R), 0); // directions and shift do not count
    EXPECT_EQ(keyboard_input(f->vkbd, A | Y), 0);     // nor does a second button
    EXPECT_EQ(keyboard_input(f->vkbd, 0), 0);
    EXPECT_EQ(keyboard_input(f->vkbd, A | U | R), 'i');
    // LTRIGGER switches the set and types nothing; then DOWN+RIGHT and B is "0".
    keyboard_input(f->vkbd, 0);
    EXPECT_EQ(keyboard_input(f->vkbd, LT), 0);
    EXPECT_EQ(f->vkbd.set, KEYBOARD_NUMBERS);
    EXPECT_EQ(keyboard_input(f->vkbd, LT), 0);
    EXPECT_EQ(f->vkbd.set, KEYBOARD_NUMBERS);
    keyboard_input(f->vkbd, 0);
    EXPECT_EQ(keyboard_input(f->vkbd, D | R | B), '0');
    // Buttons held when the keyboard takes over do not act until released.
    keyboard_take_buttons(f->vkbd, button::START | U);
    EXPECT_EQ(keyboard_input(f->vkbd, button::START), 0);
    EXPECT_EQ(keyboard_input(f->vkbd, 0), 0);
    EXPECT_EQ(keyboard_input(f->vkbd, button::START), KEYBOARD_CLOSED_START);
}

// Each printable character has the key of its own name; the layout's other characters are the
// control keys or press nothing.
TEST(KeyboardCharacters, EveryCharacterFindsItsKey) {
    for (int c = 32; c < 127; ++c) {
        const MsxKey key = key_for_character(c);
        if (c == '`') {
            EXPECT_EQ(key, KEY_UNASSIGNED);
            continue;
        }
        ASSERT_GE(key, 0) << char(c);
        EXPECT_STREQ(msx_key_info(key)->name, c == ' ' ? "SPACE" : std::string(1, char(c)).c_str());
    }
    struct Control {
        int character;
        const char* key;
    };
    for (const Control& c :
         {Control{0x03, "CTRL_L"}, Control{0x09, "DELETE"}, Control{0x0B, "ESC"},
          Control{0x0C, "F0"}, Control{0x0D, "F1"}, Control{0x15, "F9"}, Control{0x16, "SHIFT"},
          Control{0x17, "RETURN"}, Control{0x18, "TAB  "}, Control{0x1A, "CAPSLOCK"},
          Control{0x1C, "HOME"}})
        EXPECT_EQ(key_for_character(c.character), msx_key_by_name(c.key)) << c.key;
    for (int c : {0x04, 0x08, 0x19, 0x01, 0x1B, 200})
        EXPECT_EQ(key_for_character(c), KEY_UNASSIGNED) << c;
    // Every character of the layout types a key, except the ones that have none.
    int keys = 0;
    for (const auto& set : kKeyboardLayout)
        for (const auto& shift : set)
            for (const auto& cell : shift)
                for (uint8_t c : cell) {
                    if (c == 0 || c == 0x04 || c == 0x08 || c == 0x19 || c == '`') continue;
                    EXPECT_GE(key_for_character(c), 0) << int(c);
                    ++keys;
                }
    EXPECT_EQ(keys, 4 * 9 * 4 - 11); // seven empty places and four characters without a key
}

// START during emulation: the keyboard takes the buttons, and each typed character is a key
// held for one frame.
TEST_F(KeyboardTyping, TypedCharactersReachTheKeyMatrix) {
    f->keys.left_layer = 1;
    push_button(true, button::START);
    frame();
    EXPECT_TRUE(f->vkbd.shown);
    EXPECT_EQ(f->keys.left_layer, 0);
    frame(); // START still held: it does not close the keyboard
    EXPECT_TRUE(f->vkbd.shown);
    push_button(false, button::START);
    frame();
    // Held directions choose the cell; no mapping runs meanwhile.
    hold(U | L);
    frame();
    EXPECT_EQ(f->machine.joystick_state, 0);
    hold(U | L | Y);
    frame();
    EXPECT_TRUE(key_down(27)); // "a"
    EXPECT_FALSE(shift_down());
    // Held for three frames and at least 10 ms.
    frame(2);
    frame(2);
    frame(2);
    EXPECT_TRUE(key_down(27));
    frame(); // 26 ms, four frames later: released
    EXPECT_FALSE(key_down(27));
    frame();
    EXPECT_FALSE(key_down(27)) << "a held button typed twice";
    // RTRIGGER held: the capital, with SHIFT around it.
    hold(U | L | RT);
    frame();
    hold(U | L | RT | Y);
    frame();
    EXPECT_TRUE(key_down(53));
    EXPECT_TRUE(shift_down());
    frame();
    frame();
    EXPECT_TRUE(key_down(53));
    frame();
    EXPECT_FALSE(key_down(53));
    EXPECT_FALSE(shift_down());
    for (int row = 0; row < 9; ++row)
        EXPECT_EQ(f->machine.key_matrix[row], 0xFF) << row;
    // START again: closed, and the buttons go back to the mapping.
    // (The keyboard reads the buttons twice a frame: START is let go a few ms later.)
    hold(0);
    frame();
    script.press(button::START).release(button::START, 5);
    frame();
    EXPECT_TRUE(script.done());
    EXPECT_FALSE(f->vkbd.shown);
    frame();
    frame();
    push_button(true, button::B);
    frame();
    EXPECT_TRUE(key_down(85)); // SPACE through the standard layer
}

TEST_F(KeyboardTyping, SelectOpensTheMainMenu) {
    f->vkbd.shown = true;
    frame();
    f->keys.right_layer = 1;
    // The menu waits for SELECT to be released, then leaves on the next SELECT.
    script.press(button::SELECT).release(button::SELECT, 5).tap(button::SELECT);
    frame();
    EXPECT_TRUE(script.done());
    EXPECT_FALSE(f->vkbd.shown);
    EXPECT_EQ(f->keys.right_layer, 0);
}

TEST_F(KeyboardDrawing, PlainOrDimmedImageAndTheSelectedTile) {
    struct Case {
        int set, shift, column, row;
    };
    for (const Case& c : {Case{0, 0, 1, 1}, Case{0, 0, 0, 0}, Case{1, 1, 2, 1}, Case{0, 1, 2, 2},
                          Case{1, 0, 1, 1}}) {
        VirtualKeyboard& k = f->vkbd;
        k.set = c.set;
        k.shift = c.shift;
        k.column = c.column;
        k.row = c.row;
        set_keyboard_position(f->vkbd, -30, -75);
        fill_screen(f->video, 0);
        draw_keyboard(f->vkbd, f->video);
        const bool centre = c.column == 1 && c.row == 1;
        const int whole = skin_image_index(c.set, c.shift, centre ? 0 : 1);
        const int tiles = skin_image_index(c.set, c.shift, KEYBOARD_HIGHLIGHT);
        const int tx = 220 + 43 * c.column, ty = 15 + 43 * c.row;
        for (int y = 10; y < 240; y += 3)
            for (int x = 200; x < 400; x += 3) {
                uint16_t expected = 0;
                if (x >= tx && x < tx + 64 && y >= ty && y < ty + 64)
                    expected = shown(tile_colour(0, tiles, c.row * 3 + c.column));
                else if (x >= 220 && x < 370 && y >= 15 && y < 165)
                    expected = shown(skin_colour(0, whole));
                ASSERT_EQ(screen_pixel(x, y), expected)
                    << "(" << x << ", " << y << ") cell " << c.column << "," << c.row;
            }
    }
}

TEST(KeyboardPosition, FromTheBottomRightCorner) {
    Frontend f;
    struct Case {
        int dx, dy, x, y;
    };
    for (const Case& c : {Case{0, 0, 250, 90}, Case{-30, -75, 220, 15}, Case{0, -90, 250, 0},
                          Case{-10, -50, 240, 40}}) {
        set_keyboard_position(f.vkbd, c.dx, c.dy);
        EXPECT_EQ(f.vkbd.x, c.x) << c.dx << "," << c.dy;
        EXPECT_EQ(f.vkbd.y, c.y) << c.dx << "," << c.dy;
    }
}

TEST_F(KeyboardSkins, SortedSubFoldersWithDefaultFirstChosen) {
    const std::string graphics = at_home("graphics") + "/";
    ASSERT_TRUE(testutil::make_dirs({graphics + "Beta", graphics + ".hidden",
                                     graphics + "\x82"
                                                "a",
                                     graphics + "\x82"
                                                "B"}));
    testutil::write_file(graphics + "zfile", {});
    VirtualKeyboard& k = f->vkbd;
    k.skin = -1;
    scan_keyboard_skins(f->vkbd, f->HomeDir);
    // Upper case for sorting, but not inside a two-byte Shift-JIS character, whose lead byte
    // sorts first as a signed char.
    EXPECT_EQ(k.skins, (std::vector<std::string>{"\x82"
                                                 "B/",
                                                 "\x82"
                                                 "a/",
                                                 "alpha/", "Beta/", "default/"}));
    EXPECT_EQ(k.skin, 4);
    EXPECT_EQ(k.last_skin, 4);
    EXPECT_FALSE(k.rescan);
    // A valid choice stays; one past the end goes back to "default/".
    k.skin = 2;
    scan_keyboard_skins(f->vkbd, f->HomeDir);
    EXPECT_EQ(k.skin, 2);
    k.skin = 5;
    scan_keyboard_skins(f->vkbd, f->HomeDir);
    EXPECT_EQ(k.skin, 4);
    // Without "default" the first one.
    std::filesystem::rename(at_home("graphics/default"), at_home("graphics/zz"));
    k.skin = -1;
    scan_keyboard_skins(f->vkbd, f->HomeDir);
    EXPECT_EQ(k.skin, 0);
    // At most 128, the first ones in order: "zz" sorts after every "s<n>" and is left out.
    for (int i = 1; i <= 130; ++i)
        ASSERT_TRUE(testutil::make_dirs({graphics + "s" + std::to_string(i)}));
    scan_keyboard_skins(f->vkbd, f->HomeDir);
    EXPECT_EQ(k.skins.size(), 128u);
    EXPECT_EQ(std::count(k.skins.begin(), k.skins.end(), "zz/"), 0);
    EXPECT_EQ(k.skins[2], "alpha/");
    EXPECT_TRUE(std::is_sorted(k.skins.begin(), k.skins.end(), name_sorts_before));
}

TEST_F(KeyboardSkins, ChangingTheSkinLoadsItsImages) {
    VirtualKeyboard& k = f->vkbd;
    ASSERT_EQ(k.skin, 1);
    change_keyboard_skin(f->vkbd, f->HomeDir, 0);
    EXPECT_TRUE(k.loaded);
    k.column = k.row = 0;
    set_keyboard_position(f->vkbd, 0, 0);
    draw_keyboard(f->vkbd, f->video);
    EXPECT_EQ(screen_pixel(250 + 140, 90 + 140), shown(skin_colour(1, 1)));
    EXPECT_EQ(screen_pixel(250 + 5, 90 + 5), shown(tile_colour(1, 2, 0)));
    EXPECT_TRUE(load_keyboard_skin(f->vkbd, f->HomeDir)); // loaded already
}

// Without a skin, or with one whose image is missing, the keyboard cannot be drawn: the load
// fails and says why (at the start the program then ends; the keyboard menu refuses the skin).
TEST_F(KeyboardSkins, NoSkinFailsTheLoad) {
    for (const auto& entry : std::filesystem::directory_iterator(at_home("graphics")))
        std::filesystem::remove_all(entry.path());
    f->vkbd.rescan = true;
    free_keyboard_skin(f->vkbd);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(load_keyboard_skin(f->vkbd, f->HomeDir));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "no keyboard skin in " + at_home("graphics") + "/ directory !\n");
    EXPECT_FALSE(f->vkbd.loaded);
}

TEST_F(KeyboardSkins, AMissingImageFailsTheLoad) {
    ASSERT_TRUE(std::filesystem::remove(at_home("graphics/alpha/nums_c_t.png")));
    VirtualKeyboard& k = f->vkbd;
    ASSERT_EQ(k.skin, 1);
    SDL_Surface* const in_use = k.images[0][0][0];
    // A change to it is refused; the skin in use stays.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(change_keyboard_skin(k, f->HomeDir, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "can't load image " + at_home("graphics/alpha//nums_c_t.png") + "\n");
    EXPECT_TRUE(k.loaded);
    EXPECT_EQ(k.skin, 1);
    EXPECT_EQ(k.images[0][0][0], in_use);
    // As the first skin (the program's start) it fails the load.
    free_keyboard_skin(k);
    k.skin = 0;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load_keyboard_skin(k, f->HomeDir));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "can't load image " + at_home("graphics/alpha//nums_c_t.png") + "\n");
    EXPECT_FALSE(k.loaded);
    for (auto& set : k.images)
        for (auto& shift : set)
            for (SDL_Surface* image : shift)
                EXPECT_EQ(image, nullptr); // what was loaded of the skin is freed again
}

} // namespace
