// Typing on the PC keyboard: the MSX key at each PC key's place, the toggle, a typed key held
// long enough for the machine's keyboard scan, the buttons untouched meanwhile.
#include <SDL/SDL.h>

#include "common/frontend_fixture.h"
#include "frontend/pc_keyboard.h"
#include "frontend/window.h"

namespace {

// The program's poll point with its key hook: typed keys while typing is on, buttons otherwise.
class PcKeyboardTest : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        f->first_poll = false;
        f->platform.on_key = [this](int sym, int mod, bool down) {
            return pc_key_event(*f, sym, mod, down);
        };
    }
    void poll() {
        if (f->pc_keys.typing) {
            pc_keyboard_poll(*f);
        } else {
            ButtonReading r;
            f->pc_keys.in_poll = true;
            read_buttons(f->platform, r);
            f->pc_keys.in_poll = false;
        }
    }
    void toggle_typing() {
        push_key(true, 0, SDLK_F12);
        poll();
        push_key(false, 0, SDLK_F12);
        poll();
    }
};

TEST(PcKeys, TheMsxKeyAtEachPlace) {
    struct Case {
        int sym;
        int row, mask;
    };
    for (const Case& c :
         {Case{SDLK_a, 2, 0x40}, Case{SDLK_z, 5, 0x80}, Case{SDLK_0, 0, 0x01},
          Case{SDLK_SEMICOLON, 1, 0x80}, Case{SDLK_BACKQUOTE, 2, 0x02}, Case{SDLK_F5, 7, 0x02},
          Case{SDLK_LALT, 6, 0x04}, Case{SDLK_RALT, 6, 0x10}, Case{SDLK_CAPSLOCK, 6, 0x08},
          Case{SDLK_INSERT, 8, 0x04}, Case{SDLK_END, 7, 0x40}, Case{SDLK_KP9, 10, 0x10},
          Case{SDLK_F6, 0, 0}, Case{SDLK_PAGEUP, 0, 0}}) {
        const MatrixKey k = msx_key_for_pc_key(c.sym);
        EXPECT_EQ(k.mask, c.mask) << c.sym;
        if (c.mask) {
            EXPECT_EQ(k.row, c.row) << c.sym;
        }
    }
}

TEST(WindowTitle, NamesTheGame) {
    EXPECT_EQ(window_title("carta"), "MSX");
    EXPECT_EQ(window_title(""), "MSX");
    EXPECT_EQ(window_title("aleste"), "MSX - aleste");
}

// F12 at the poll point switches; then a key goes down at once and up no sooner than four
// polls later, a button key presses no button, and F12 again hands the keys back.
TEST_F(PcKeyboardTest, TypesWhileOnAndKeepsEachKeyDownForTheScan) {
    Machine& m = f->machine;
    toggle_typing();
    ASSERT_TRUE(f->pc_keys.typing);
    push_key(true, 0, SDLK_a);
    poll();
    EXPECT_EQ(m.key_matrix[2], 0xBF);
    push_key(false, 0, SDLK_a);
    poll();
    EXPECT_EQ(m.key_matrix[2], 0xBF); // still down for the scan
    for (int i = 0; i < PC_KEY_MIN_HOLD_POLLS; ++i)
        poll();
    EXPECT_EQ(m.key_matrix[2], 0xFF);
    // Left Ctrl is the A button otherwise: here CTRL, and no button. Its event carries the A
    // button's scancode too, which is what the handheld build reads its buttons by.
    int a_scancode = 0;
    while (a_scancode < 256 && button_for_scancode(a_scancode) != button::A)
        ++a_scancode;
    push_key(true, a_scancode, SDLK_LCTRL);
    poll();
    EXPECT_EQ(m.key_matrix[6], 0xFD);
    EXPECT_EQ(f->platform.held_buttons, 0u);
    // Back to the buttons: every typed key goes up.
    push_key(true, 0, SDLK_F12);
    poll();
    EXPECT_FALSE(f->pc_keys.typing);
    EXPECT_EQ(m.key_matrix[6], 0xFF);
    push_key(false, a_scancode, SDLK_LCTRL);
    poll();
    push_key(true, a_scancode, SDLK_LCTRL);
    poll();
    EXPECT_EQ(f->platform.held_buttons, button::A);
}

// A quick Shift+A (Shift down, A down, A up, Shift up, one event a poll): Shift stays down as
// long as A does, so that the keyboard scan, every few interrupts, reads a capital.
TEST_F(PcKeyboardTest, ShiftStaysDownWhileTheKeyTypedWithItIs) {
    Machine& m = f->machine;
    toggle_typing();
    ASSERT_TRUE(f->pc_keys.typing);
    const auto shift_down = [&] { return (m.key_matrix[6] & 0x01) == 0; };
    const auto a_down = [&] { return (m.key_matrix[2] & 0x40) == 0; };
    push_key(true, 0, SDLK_LSHIFT);
    poll();
    push_key(true, 0, SDLK_a);
    poll();
    push_key(false, 0, SDLK_a);
    poll();
    push_key(false, 0, SDLK_LSHIFT);
    poll();
    int polls = 0;
    while (a_down() && polls < 20) {
        EXPECT_TRUE(shift_down()) << "after " << polls << " polls";
        poll();
        ++polls;
    }
    EXPECT_FALSE(a_down());
    poll();
    EXPECT_FALSE(shift_down()) << "Shift stays down after the key it was typed with";
}

} // namespace
