#pragma once
// Drives a screen without sleeping: a clock that plays a script of button presses into the SDL
// event queue as fake time passes, copies of the screen and text checks, and a front-end on
// that clock with a home folder of its own.
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/frontend_fixture.h"
#include "frontend/font.h"

// The key event of one button, carrying both its handheld scancode and its desktop key symbol.
inline void push_button(bool down, ButtonMask b) {
    int scancode = 0, sym = 0;
    while (scancode < 256 && button_for_scancode(scancode) != b)
        ++scancode;
    while (sym < SDLK_LAST && button_for_key_symbol(sym) != b)
        ++sym;
    push_key(down, scancode, sym);
}

// The buttons of `mask` in the order a hand moves them: the modifiers (START and the triggers)
// go down first and come up last.
inline std::vector<ButtonMask> hand_order(ButtonMask mask, bool down) {
    constexpr ButtonMask modifiers = button::START | button::LTRIGGER | button::RTRIGGER;
    std::vector<ButtonMask> order;
    for (int pass = 0; pass < 2; ++pass)
        for (ButtonMask b = 1; b <= button::RTRIGGER; b <<= 1) {
            if (!(mask & b)) continue;
            const bool modifier = (b & modifiers) != 0;
            if ((pass == 0) == (down ? modifier : !modifier)) order.push_back(b);
        }
    return order;
}

// Key events of every button of `mask`.
inline void push_buttons(bool down, ButtonMask mask) {
    for (ButtonMask b : hand_order(mask, down))
        push_button(down, b);
}

// Thrown when the script is over and the screen under test still waits: the test fails
// instead of hanging.
struct ScriptEnded : std::runtime_error {
    ScriptEnded() : std::runtime_error("the screen still waits after the last scripted step") {}
};

// Each reading advances time by 1 ms, each delay by its length. A step fires at the first
// reading at least `after_ms` after the previous step fired (a script written once every
// earlier step has fired counts from then) at which the screen under test has taken every
// queued key event, so holds and gaps are exact however long the screen slept in between.
class ButtonScript final : public Clock {
  public:
    struct Step {
        uint32_t after_ms;
        std::function<void()> fire;
    };

    uint32_t ticks_ms() override {
        const uint32_t t = now++;
        run_due(t);
        return t;
    }
    // A one-second message drops what is pressed while it shows: the script's presses wait
    // until it has gone, as a person's do (a test presses during one from on_delay).
    void delay_ms(uint32_t ms) override {
        if (on_delay) on_delay(ms);
        now += ms;
        slept_ms += ms;
        if (ms < MESSAGE_MS) run_due(now);
    }
    static constexpr uint32_t MESSAGE_MS = 1000;

    // Presses `mask` after `gap` ms and lets it go `hold` ms later. The default gap is past
    // the 150 ms repeat, so two taps of one button both act.
    ButtonScript& tap(ButtonMask mask, uint32_t hold = 20, uint32_t gap = 200) {
        return press(mask, gap).release(mask, hold);
    }
    ButtonScript& taps(ButtonMask mask, int count) {
        for (int i = 0; i < count; ++i)
            tap(mask);
        return *this;
    }
    // Button changes never fire in the same reading as the step before them, so the reader
    // sees every change.
    ButtonScript& press(ButtonMask mask, uint32_t after = 1) {
        return then([this, mask] { change(mask, true); }, after);
    }
    ButtonScript& release(ButtonMask mask, uint32_t after = 1) {
        return then([this, mask] { change(mask, false); }, after);
    }
    // A look at the screen, or any other step; the default delay lets the screen under test
    // take the previous button and draw first.
    ButtonScript& then(std::function<void()> fire, uint32_t after = 50) {
        if (done()) last_fired_ = now;
        steps.push_back({after, std::move(fire)});
        return *this;
    }
    bool done() const { return next_ == steps.size(); }

    uint32_t now = 1000;
    uint64_t slept_ms = 0;
    uint32_t idle_limit_ms = 120000;        // after the last step
    std::function<void(uint32_t)> on_delay; // called before each delay, with its length
    // With the reader's state, a combination reaches it as one change: every key event but the
    // last is taken in here, so the screen under test reads the whole mask at once.
    PlatformState* platform = nullptr;
    std::vector<Step> steps;

  private:
    void change(ButtonMask mask, bool down) {
        const std::vector<ButtonMask> order = hand_order(mask, down);
        for (size_t k = 0; k < order.size(); ++k) {
            push_button(down, order[k]);
            if (k + 1 < order.size() && platform) {
                ButtonReading r;
                Clock* own = platform->clock;
                platform->clock = nullptr; // no time reading from inside a reading
                read_buttons(*platform, r);
                platform->clock = own;
            }
        }
    }

    static bool queue_empty() {
        SDL_Event e;
        return SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) == 0;
    }

    void run_due(uint32_t t) {
        while (next_ < steps.size() && t >= last_fired_ + steps[next_].after_ms && queue_empty()) {
            last_fired_ = t;
            steps[next_++].fire();
        }
        if (done() && t > last_fired_ + idle_limit_ms) throw ScriptEnded();
    }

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

// Whether `text` (plain ASCII) stands at (x, y) in `colour`: every glyph pixel of its cells in
// the colour and no other pixel of them.
inline ::testing::AssertionResult shows_text(const Video& v, const Screen& s, int x, int y,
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

// The same on the screen as it is now.
inline ::testing::AssertionResult shows_text(const Video& v, int x, int y, const std::string& text,
                                             uint16_t colour) {
    return shows_text(v, copy_screen(v), x, y, text, colour);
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

// A front-end on the button script with a fresh home folder of its own, named after
// `folder` and the test.
class ScriptedFrontendTest : public FrontendTest {
  protected:
    explicit ScriptedFrontendTest(const char* folder) : folder_(folder) {}
    void SetUp() override {
        FrontendTest::SetUp();
        if (HasFatalFailure()) return;
        f->clock = &script;
        f->platform.clock = &script;
        home = temp_folder(folder_);
        ASSERT_FALSE(home.empty());
        f->HomeDir = home;
    }

    std::string at_home(const std::string& relative) const { return home + "/" + relative; }
    bool exists(const std::string& relative) const { return file_exists(at_home(relative)); }
    uint16_t rgb(int r, int g, int b) const { return map_rgb(f->video, r, g, b); }

    ButtonScript script;
    std::string home;

  private:
    const char* folder_;
};
