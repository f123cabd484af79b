#pragma once
// Drives a menu without sleeping: a clock that plays a script of button presses into the SDL
// event queue as fake time passes, plus screen snapshots and text checks for the menu tests.
#include <SDL/SDL.h>
#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture.h"
#include "frontend/font.h"

// Thrown when the script is over and the menu still waits: the test fails instead of hanging.
struct ScriptEnded : std::runtime_error {
    ScriptEnded() : std::runtime_error("the menu still waits after the last scripted step") {}
};

// Each read advances time by 1 ms and a delay by its length. A step fires at the first clock
// reading at least `after_ms` after the previous step fired, so holds and gaps are exact
// however long the menu slept in between.
class ScriptedClock final : public Clock {
  public:
    struct Step {
        uint32_t after_ms;
        std::function<void()> fire;
    };

    uint32_t ticks_ms() override {
        const uint32_t t = now;
        ++now;
        run_due(t);
        return t;
    }
    void delay_ms(uint32_t ms) override {
        if (on_delay) on_delay(ms);
        now += ms;
        run_due(now);
    }

    // Key-down after `gap` ms, key-up `hold` ms later. The default gap is past the menus'
    // 150 ms repeat, so two taps of one button both act.
    ScriptedClock& tap(ButtonMask b, uint32_t hold = 20, uint32_t gap = 200) {
        return press(b, gap).release(b, hold);
    }
    ScriptedClock& press(ButtonMask b, uint32_t after = 0) {
        return then([b] { push_button(true, b); }, after);
    }
    ScriptedClock& release(ButtonMask b, uint32_t after = 0) {
        return then([b] { push_button(false, b); }, after);
    }
    ScriptedClock& then(std::function<void()> fire, uint32_t after = 0) {
        steps.push_back({after, std::move(fire)});
        return *this;
    }

    // Every button of `mask` as key events carrying both the scancode and the key symbol.
    static void push_button(bool down, ButtonMask mask) {
        for (ButtonMask b = 1; b <= button::RTRIGGER; b <<= 1) {
            if (!(mask & b)) continue;
            int scancode = 0, sym = 0;
            while (scancode < 256 && button_for_scancode(scancode) != b)
                ++scancode;
            while (sym < SDLK_LAST && button_for_key_symbol(sym) != b)
                ++sym;
            push_key(down, scancode, sym);
        }
    }

    bool done() const { return next_ == steps.size(); }

    uint32_t now = 1000;
    std::function<void(uint32_t)> on_delay; // called before each delay
    uint32_t idle_limit_ms = 60000;         // after the last step

  private:
    void run_due(uint32_t t) {
        while (next_ < steps.size() && t >= last_fired_ + steps[next_].after_ms) {
            last_fired_ = t;
            steps[next_++].fire();
        }
        if (next_ == steps.size() && t > last_fired_ + idle_limit_ms) throw ScriptEnded();
    }

  public:
    std::vector<Step> steps;

  private:
    size_t next_ = 0;
    uint32_t last_fired_ = 1000; // the first step counts from the start
};

// A copy of the 400 x 240 screen.
struct Snapshot {
    std::vector<uint16_t> pixels;
    uint16_t at(int x, int y) const { return pixels[size_t(y) * SCREEN_WIDTH + x]; }
};

inline Snapshot snapshot(const Video& v) {
    Snapshot s;
    s.pixels.resize(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(
            static_cast<const uint8_t*>(v.screen->pixels) + y * v.screen->pitch);
        std::copy(row, row + SCREEN_WIDTH, s.pixels.begin() + size_t(y) * SCREEN_WIDTH);
    }
    return s;
}

// Whether `text` (plain ASCII) stands at (x, y) in `colour`: every glyph pixel in the colour
// and no other pixel of its cells.
inline ::testing::AssertionResult shows_text(const Video& v, const Snapshot& s, int x, int y,
                                             const std::string& text, uint16_t colour) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t* glyph = v.font[static_cast<unsigned char>(text[i])];
        const int cx = x + int(i) * FONT_WIDTH;
        for (int r = 0; r < FONT_HEIGHT; ++r)
            for (int c = 0; c < FONT_WIDTH; ++c) {
                const bool ink = (glyph[r] >> (FONT_WIDTH - 1 - c)) & 1;
                if ((s.at(cx + c, y + r) == colour) != ink)
                    return ::testing::AssertionFailure()
                           << "\"" << text << "\" at (" << x << ", " << y << "): character " << i
                           << " differs at (" << cx + c << ", " << y + r << ")";
            }
    }
    return ::testing::AssertionSuccess();
}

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

// A front-end on the scripted clock with a started MSX2 (C-BIOS), a home folder of its own
// holding save/, txt/ and scr/, and the game "knight".
class MenuTest : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        if (HasFatalFailure()) return;
        f->clock = &script;
        f->platform.clock = &script;
        home = temp_folder("menu");
        ASSERT_FALSE(home.empty());
        const std::string cmd =
            "mkdir -p '" + home + "'/save '" + home + "'/txt '" + home + "'/scr '" + home +
            "'/roms && cp " MSX_CBIOS_DIR "/cbios_main_msx2.rom '" + home +
            "/roms/msx2.rom' && cp " MSX_CBIOS_DIR "/cbios_sub.rom '" + home + "/roms/msx2ext.rom'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        f->HomeDir = home;
        f->machine.state.rom_dir = home + "/roms";
        ASSERT_TRUE(machine_start(f->machine)) << f->machine.start_error;
        set_game_name(*f, "games/knight");
    }

    std::string at_home(const std::string& relative) const { return home + "/" + relative; }
    bool exists(const std::string& relative) const {
        struct stat st;
        return stat(at_home(relative).c_str(), &st) == 0;
    }
    uint16_t rgb(int r, int g, int b) const { return map_rgb(f->video, r, g, b); }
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

    ScriptedClock script;
    std::string home;
};
