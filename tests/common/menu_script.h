#pragma once
// The menu tests: a front-end on the button script with a started MSX2 (C-BIOS).
#include <bit>
#include <cstdint>
#include <string>

#include "common/button_script.h"
#include "common/test_machine.h"
#include "frontend/png_files.h"
#include "frontend/save_slots.h"

// A w x h PNG of one colour, written from a surface in the screen's format.
inline bool write_plain_png(const Frontend& f, const std::string& path, int w, int h,
                            uint16_t colour) {
    const SDL_PixelFormat* fmt = f.video.screen->format;
    SDL_Surface* s =
        SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, fmt->Rmask, fmt->Gmask, fmt->Bmask, 0);
    if (!s) return false;
    SDL_FillRect(s, nullptr, colour);
    const bool ok = write_png(s, path.c_str());
    SDL_FreeSurface(s);
    return ok;
}

// A front-end on the button script with a started MSX2 (C-BIOS), a home folder of its own
// holding save/, txt/, scr/ and the system ROMs in roms/, and the game "knight".
class MenuTest : public ScriptedFrontendTest {
  protected:
    MenuTest() : ScriptedFrontendTest("menu") {}
    void SetUp() override {
        ScriptedFrontendTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(
            testutil::make_dirs({home + "/save", home + "/txt", home + "/scr", home + "/roms"}));
        testutil::install_cbios(home + "/roms");
        f->machine.config.rom_dir = home + "/roms";
        ASSERT_TRUE(machine_start(f->machine, machine_config(*f))) << f->machine.start_error;
        set_game_name(*f, "games/knight");
    }

    // Buttons pressed together between two polls: the reader's state holds all of them at
    // once (key events come one per poll, so pushed events would show the first one alone).
    void hold_together(ButtonMask mask, uint32_t hold = 20, uint32_t gap = 200) {
        PlatformState& p = f->platform;
        script.then([&p, mask] { p.held_buttons = p.last_mask = mask; }, gap);
        script.then([&p] { p.held_buttons = p.last_mask = 0; }, hold);
    }
    // One button as key events, several together.
    void press_buttons(ButtonMask mask) {
        if (std::popcount(mask) > 1)
            hold_together(mask);
        else
            script.tap(mask);
    }
};
