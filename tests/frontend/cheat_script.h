#pragma once
// Scripted buttons for the cheat menu and editor tests: a clock that plays button presses into
// the SDL event queue as fake time passes, and screen text checks.
#include <SDL/SDL.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture.h"
#include "frontend/font.h"

// Thrown when the script is over and the screen under test still waits, so the test fails
// instead of hanging.
struct ScriptOver : std::runtime_error {
    ScriptOver() : std::runtime_error("still waiting after the last scripted button") {}
};

// Each reading advances time by 1 ms, each delay by its length. A step fires at the first
// reading at least `after_ms` after the previous step fired.
class ButtonScript final : public Clock {
  public:
    uint32_t ticks_ms() override {
        const uint32_t t = now++;
        run_due(t);
        return t;
    }
    void delay_ms(uint32_t ms) override {
        if (on_delay) on_delay(ms);
        now += ms;
        slept_ms += ms;
        run_due(now);
    }

    // Presses `mask` after `gap` ms and lets it go `hold` ms later. The default gap is past
    // the 150 ms repeat, so two taps of one button both act.
    ButtonScript& tap(ButtonMask mask, uint32_t hold = 20, uint32_t gap = 200) {
        return press(mask, gap).release(mask, hold);
    }
    // Button changes never fire in the same reading as the step before them, so the reader
    // sees every change.
    ButtonScript& press(ButtonMask mask, uint32_t after = 1) {
        return then([this, mask] { change(mask, true); }, after);
    }
    ButtonScript& release(ButtonMask mask, uint32_t after = 1) {
        return then([this, mask] { change(mask, false); }, after);
    }
    // A script written after the earlier steps have all fired counts from now.
    ButtonScript& then(std::function<void()> fire, uint32_t after = 0) {
        if (finished()) last_fired_ = now;
        steps.push_back({after, std::move(fire)});
        return *this;
    }
    bool finished() const { return next_ == steps.size(); }

    uint32_t now = 1000;
    uint64_t slept_ms = 0;
    uint32_t idle_limit_ms = 120000; // after the last step
    PlatformState* platform = nullptr;
    std::function<void(uint32_t)> on_delay; // called before each delay, with its length

  private:
    struct Step {
        uint32_t after_ms;
        std::function<void()> fire;
    };

    static ButtonMask modifiers() { return button::START | button::LTRIGGER | button::RTRIGGER; }

    // A combination reaches the reader as one change: every key event but the last is taken
    // in here, so the screen under test reads the whole mask at once. Presses put the
    // modifiers down first, releases lift them last, as a hand does.
    void change(ButtonMask mask, bool down) {
        std::vector<ButtonMask> order;
        for (int pass = 0; pass < 2; ++pass)
            for (ButtonMask b = 1; b <= button::RTRIGGER; b <<= 1) {
                if (!(mask & b)) continue;
                const bool modifier = (b & modifiers()) != 0;
                if ((pass == 0) == (down ? modifier : !modifier)) order.push_back(b);
            }
        for (size_t k = 0; k < order.size(); ++k) {
            push(order[k], down);
            if (k + 1 < order.size() && platform) {
                ButtonReading r;
                Clock* own = platform->clock;
                platform->clock = nullptr; // no time reading from inside a reading
                read_buttons(*platform, r);
                platform->clock = own;
            }
        }
    }

    static void push(ButtonMask b, bool down) {
        int sym = 0;
        while (sym < SDLK_LAST && button_for_key_symbol(sym) != b)
            ++sym;
        int scancode = 0;
        while (scancode < 256 && button_for_scancode(scancode) != b)
            ++scancode;
        push_key(down, scancode, sym);
    }

    void run_due(uint32_t t) {
        while (next_ < steps.size() && t >= last_fired_ + steps[next_].after_ms) {
            last_fired_ = t;
            steps[next_++].fire();
        }
        if (next_ == steps.size() && t > last_fired_ + idle_limit_ms) throw ScriptOver();
    }

    std::vector<Step> steps;
    size_t next_ = 0;
    uint32_t last_fired_ = 0;
};

// A copy of the 400 x 240 screen.
struct Screen {
    std::vector<uint16_t> pixels;
    uint16_t at(int x, int y) const { return pixels[size_t(y) * SCREEN_WIDTH + size_t(x)]; }
};

inline Screen copy_screen(const Video& v) {
    Screen s;
    s.pixels.resize(size_t(SCREEN_WIDTH) * SCREEN_HEIGHT);
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        const auto* row = reinterpret_cast<const uint16_t*>(
            static_cast<const uint8_t*>(v.screen->pixels) + y * v.screen->pitch);
        std::copy(row, row + SCREEN_WIDTH, s.pixels.begin() + size_t(y) * SCREEN_WIDTH);
    }
    return s;
}

// Whether `text` stands at (x, y) in `colour`: every glyph pixel of its cells in the colour
// and no other pixel of them.
inline ::testing::AssertionResult text_at(const Video& v, const Screen& s, int x, int y,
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

inline ::testing::AssertionResult text_at(const Video& v, int x, int y, const std::string& text,
                                          uint16_t colour) {
    return text_at(v, copy_screen(v), x, y, text, colour);
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

inline bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A front-end on the button script with a home folder of its own (cht/ and txt/), the game
// "knight" and 128 KB of RAM; no machine start is needed for the cheats and the editor.
class ScriptedTest : public FrontendTest {
  protected:
    void SetUp() override {
        FrontendTest::SetUp();
        if (HasFatalFailure()) return;
        f->clock = &script;
        f->platform.clock = &script;
        script.platform = &f->platform;
        f->platform.button_source = ButtonSource::KeySymbol;
        home = temp_folder("cheats");
        ASSERT_FALSE(home.empty());
        ASSERT_EQ(std::system(("mkdir -p '" + home + "/cht' '" + home + "/txt'").c_str()), 0);
        f->HomeDir = home;
        f->GameName = "knight";
        f->machine.mem.ram_block.assign(8 * 16384, 0);
    }
    std::string at_home(const std::string& relative) const { return home + "/" + relative; }
    // Keeps the screen at every delay of `ms` (the messages that stay a second).
    void keep_screens_at_delays(uint32_t ms) {
        script.on_delay = [this, ms](uint32_t length) {
            if (length == ms) screens.push_back(copy_screen(f->video));
        };
    }
    std::vector<Screen> screens;
    uint16_t rgb(int r, int g, int b) const { return map_rgb(f->video, r, g, b); }

    ButtonScript script;
    std::string home;
};
