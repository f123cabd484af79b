#pragma once
// Scripted buttons for menu tests: a clock whose every wait hands the menu the next step of a
// script, so a menu that loops on the buttons runs to its end without sleeping.
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "frontend/frontend.h"

namespace selector_test {

// The desktop key of each button (the default button source off the handheld).
inline int key_symbol_of(ButtonMask b) {
    switch (b) {
    case button::UP: return SDLK_UP;
    case button::DOWN: return SDLK_DOWN;
    case button::LEFT: return SDLK_LEFT;
    case button::RIGHT: return SDLK_RIGHT;
    case button::A: return SDLK_LCTRL;
    case button::B: return SDLK_LALT;
    case button::X: return SDLK_SPACE;
    case button::Y: return SDLK_LSHIFT;
    case button::SELECT: return SDLK_ESCAPE;
    case button::START: return SDLK_RETURN;
    case button::LTRIGGER: return SDLK_TAB;
    case button::RTRIGGER: return SDLK_BACKSPACE;
    default: return 0;
    }
}

inline void push_button(ButtonMask b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = SDLKey(key_symbol_of(b));
    SDL_PushEvent(&e);
}

// One step: a button goes down or up, time passes (the step lasts `wait_ms` of waiting), or a
// check runs while the menu waits.
struct Step {
    ButtonMask button = 0;
    bool down = false;
    uint32_t wait_ms = 0;
    std::function<void()> check;
};

class ScriptClock final : public Clock {
  public:
    uint32_t ticks_ms() override { return now++; }
    void delay_ms(uint32_t ms) override {
        now += ms;
        if (script.empty()) {
            // The menu wants more than the script gave: get it out with SELECT presses.
            if (++idle_waits > 2000) {
                overran = true;
                push_button(button::SELECT, (idle_waits & 1) == 0);
            }
            return;
        }
        Step& s = script.front();
        if (s.check) {
            auto check = std::move(s.check);
            script.pop_front();
            check();
            return;
        }
        if (s.wait_ms) {
            s.wait_ms = s.wait_ms > ms ? s.wait_ms - ms : 0;
            if (s.wait_ms == 0) script.pop_front();
            return;
        }
        push_button(s.button, s.down);
        script.pop_front();
    }

    // A short press: down, then up.
    ScriptClock& press(ButtonMask b) {
        down(b);
        up(b);
        return *this;
    }
    ScriptClock& down(ButtonMask b) {
        script.push_back({b, true, 0, {}});
        return *this;
    }
    ScriptClock& up(ButtonMask b) {
        script.push_back({b, false, 0, {}});
        return *this;
    }
    ScriptClock& wait(uint32_t ms) {
        script.push_back({0, false, ms, {}});
        return *this;
    }
    // Runs `check` at the menu's next wait (what the screen shows then, for example).
    ScriptClock& then(std::function<void()> check) {
        script.push_back({0, false, 0, std::move(check)});
        return *this;
    }
    ScriptClock& repeat(ButtonMask b, int times) {
        for (int k = 0; k < times; ++k)
            press(b);
        return *this;
    }
    // A character of the on-screen keyboard: the cell's directions held, its face button
    // pressed.
    ScriptClock& type(ButtonMask directions, ButtonMask face) {
        for (ButtonMask d : {button::UP, button::DOWN, button::LEFT, button::RIGHT})
            if (directions & d) down(d);
        press(face);
        for (ButtonMask d : {button::UP, button::DOWN, button::LEFT, button::RIGHT})
            if (directions & d) up(d);
        return *this;
    }

    uint32_t now = 0;
    std::deque<Step> script;
    int idle_waits = 0;
    bool overran = false;
};

// A front-end on the scripted clock, SDL on its dummy drivers, run inside a fresh folder (the
// selector's folders are relative to the working directory).
class SelectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        home = ::testing::TempDir() + "selector_" + info->test_suite_name() + "_" + info->name() +
               "_" + std::to_string(getpid());
        ASSERT_EQ(sh("rm -rf '" + home + "' && mkdir -p '" + home + "'"), 0);
        // The build's menu images and keyboard skins, as in the program's run folder.
        sh("cp '" MSX_BUILD_DIR "/assets/'*.png '" + home + "/' 2>/dev/null");
        sh("cp -r '" MSX_BUILD_DIR "/assets/graphics' '" + home + "/' 2>/dev/null");
        ASSERT_EQ(chdir(home.c_str()), 0);
        f = std::make_unique<Frontend>(&clock);
        ASSERT_TRUE(video_init(*f)) << SDL_GetError();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
    }
    void TearDown() override {
        EXPECT_FALSE(clock.overran) << "the menu wanted more buttons than the script had";
        SDL_CloseAudio();
        video_release(f->video);
        SDL_Quit();
        f.reset();
        if (!old_cwd.empty()) {
            EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        }
        sh("rm -rf '" + home + "'");
    }

    // Runs what is left of the script (the release of the last button, say) so that the
    // next screen starts with no button held.
    void settle() {
        ButtonReading reading;
        while (!clock.script.empty() || read_buttons(f->platform, reading))
            clock.delay_ms(10);
    }
    // The browser, as the selector runs it once the buttons are released.
    bool browse(std::string& path, std::string& dir) {
        const bool chosen = browse_directory(*f, path, dir);
        settle();
        return chosen;
    }

    static int sh(const std::string& command) { return std::system(command.c_str()); }
    // An empty file (and its folders) under the home folder.
    void touch(const std::string& relative) {
        const size_t slash = relative.rfind('/');
        if (slash != std::string::npos) sh("mkdir -p '" + relative.substr(0, slash) + "'");
        FILE* file = std::fopen(relative.c_str(), "wb");
        ASSERT_NE(file, nullptr) << relative;
        std::fclose(file);
    }
    uint16_t pixel(int x, int y) const {
        const SDL_Surface* s = f->video.screen;
        return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(s->pixels) +
                                                 y * s->pitch)[x];
    }
    // Whether some pixel of the rectangle has the colour.
    bool has_colour(int x, int y, int w, int h, uint16_t colour) const {
        for (int row = y; row < y + h; ++row)
            for (int col = x; col < x + w; ++col)
                if (pixel(col, row) == colour) return true;
        return false;
    }
    // C-BIOS's MSX2 and MSX2+ ROMs in a folder of their own for machine start.
    void provide_system_roms() {
        ASSERT_EQ(sh("mkdir -p sysroms && cp " MSX_CBIOS_DIR "/cbios_main_msx2.rom sysroms/msx2.rom"
                     " && cp " MSX_CBIOS_DIR "/cbios_sub.rom sysroms/msx2ext.rom"
                     " && cp " MSX_CBIOS_DIR "/cbios_main_msx2+.rom sysroms/msx2p.rom"
                     " && cp " MSX_CBIOS_DIR "/cbios_sub.rom sysroms/msx2pext.rom"),
                  0);
        f->machine.state.rom_dir = home + "/sysroms";
    }

    ScriptClock clock;
    std::unique_ptr<Frontend> f;
    std::string home, old_cwd;
};

} // namespace selector_test
