#pragma once
// The key mapping and on-screen keyboard tests: a front-end on the scripted clock (C-BIOS
// started, game "knight") whose home folder holds two small skins of the test's own.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/menu_script.h"
#include "frontend/button_poll.h"
#include "video/png_io.h"

// Every image of a test skin is one colour of its own and every highlight tile too, so a pixel
// tells which image and which tile were drawn.
inline int skin_image_index(int set, int shift, int kind) {
    return (set * 2 + shift) * 3 + kind;
}
inline uint16_t skin_colour(int skin, int image) {
    return uint16_t((skin * 12 + image + 1) << 11 | (image * 3) << 5 | 9);
}
inline uint16_t tile_colour(int skin, int image, int tile) {
    return uint16_t((skin * 12 + image + 1) << 11 | (40 + tile) << 5 | 21);
}

inline bool write_test_skin(const std::string& dir, int skin) {
    if (!testutil::make_dirs({dir})) return false;
    constexpr int HL = 3 * KEYBOARD_TILE_SIZE;
    std::vector<uint16_t> pixels;
    for (int set = 0; set < 2; ++set)
        for (int shift = 0; shift < 2; ++shift)
            for (int kind = 0; kind < 3; ++kind) {
                const int image = skin_image_index(set, shift, kind);
                const int size = kind == KEYBOARD_HIGHLIGHT ? HL : KEYBOARD_SIZE;
                pixels.assign(size_t(size) * size, skin_colour(skin, image));
                if (kind == KEYBOARD_HIGHLIGHT)
                    for (int y = 0; y < HL; ++y)
                        for (int x = 0; x < HL; ++x)
                            pixels[size_t(y) * HL + x] = tile_colour(
                                skin, image, (y / KEYBOARD_TILE_SIZE) * 3 + x / KEYBOARD_TILE_SIZE);
                const std::string path = dir + kKeyboardImageNames[set][shift][kind];
                if (!png_write_565(path.c_str(), pixels.data(), size, size, size)) return false;
            }
    return true;
}

class KeysTest : public MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        if (HasFatalFailure()) return;
        // "alpha" sorts first; "default" is still the one chosen.
        ASSERT_TRUE(write_test_skin(at_home("graphics/default"), 0));
        ASSERT_TRUE(write_test_skin(at_home("graphics/alpha"), 1));
        ASSERT_TRUE(testutil::make_dirs({at_home("kbd")}));
        free_keyboard_skin(f->vkbd);
        f->vkbd.rescan = true;
        f->vkbd.skin = -1;
        load_keyboard_skin(f->vkbd, f->HomeDir);
        ASSERT_EQ(f->vkbd.skins, (std::vector<std::string>{"alpha/", "default/"}));
        f->first_poll = false;
        std::memset(f->machine.key_matrix, 0xFF, sizeof f->machine.key_matrix);
        f->machine.joystick_state = 0;
    }
    void TearDown() override {
        free_keyboard_skin(f->vkbd);
        MenuTest::TearDown();
    }

    // How a skin colour looks on the screen.
    uint16_t shown(uint16_t c565) const {
        uint8_t r, g, b;
        rgb_of_565(c565, r, g, b);
        return map_rgb(f->video, r, g, b);
    }
    // A key of the matrix is down (active low).
    bool key_down(MsxKey code) const {
        const MsxKeyInfo* k = msx_key_info(code);
        return (f->machine.key_matrix[k->row] & k->mask) == 0;
    }
    bool shift_down() const { return key_down(KEY_SHIFT); }
    // One emulated frame `ms` after the previous one.
    void frame(uint32_t ms = 20) {
        script.now += ms;
        poll_keys(*f);
    }
    // The reader sees `mask` held from the next read on (several buttons at once).
    void hold(ButtonMask mask) { f->platform.held_buttons = f->platform.last_mask = mask; }
};
