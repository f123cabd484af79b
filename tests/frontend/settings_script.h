#pragma once
// Test bench of the settings, joystick and help screens: a clock that feeds scripted button
// presses into the SDL queue as fake time passes, a front-end with a home folder of its own,
// and a reader of the text on the screen.
#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture.h"
#include "frontend/font.h"
#include "frontend/frontend.h"

namespace settings_test {

// Each reading advances time by 1 ms, a delay by its length. A step fires once the queue is
// empty and `after_ms` have passed since the previous step, so a hold lasts what it says
// however the screen under test waits. With the script done and the screen still waiting, the
// clock throws: the test fails instead of hanging.
class ButtonScript final : public Clock {
  public:
    uint32_t ticks_ms() override {
        const uint32_t t = now++;
        feed(t);
        return t;
    }
    void delay_ms(uint32_t ms) override {
        if (on_delay) on_delay(ms);
        now += ms;
        feed(now);
    }

    ButtonScript& press(ButtonMask b, uint32_t after = 0) {
        return then([b] { push(true, b); }, after);
    }
    ButtonScript& release(ButtonMask b, uint32_t after = 0) {
        return then([b] { push(false, b); }, after);
    }
    // Down, then up `hold` ms later; the gap before it lies past the 150 ms repeat.
    ButtonScript& tap(ButtonMask b, uint32_t hold = 20, uint32_t gap = 200) {
        return press(b, gap).release(b, hold);
    }
    ButtonScript& taps(ButtonMask b, int count) {
        for (int i = 0; i < count; ++i)
            tap(b);
        return *this;
    }
    // A look at the screen (or any other step); the default delay lets the screen under test
    // draw and wait for a button first.
    ButtonScript& then(std::function<void()> fire, uint32_t after = 50) {
        steps_.push_back({after, std::move(fire)});
        return *this;
    }
    bool done() const { return next_ == steps_.size(); }

    // Key events with both the handheld scancode and the desktop key symbol of each button.
    static void push(bool down, ButtonMask mask) {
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

    uint32_t now = 5000;
    std::function<void(uint32_t ms)> on_delay; // sees each delay before it passes

  private:
    struct Step {
        uint32_t after_ms;
        std::function<void()> fire;
    };
    void feed(uint32_t t) {
        if (steps_.empty()) last_ = t; // the gaps count from the first step's scripting
        SDL_Event e;
        while (next_ < steps_.size() && t - last_ >= steps_[next_].after_ms &&
               SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) == 0) {
            last_ = t;
            steps_[next_++].fire();
        }
        if (done() && t - last_ > 120000) throw std::runtime_error("the screen still waits");
    }
    std::vector<Step> steps_;
    size_t next_ = 0;
    uint32_t last_ = 0;
};

// The characters drawn at (x, y) in `colour`, one per 6 x 10 cell: a cell whose pixels in that
// colour form no glyph reads as '?'. Blank cells read as ' '.
inline std::string text_at(const Video& v, int x, int y, int count, uint16_t colour) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        uint8_t rows[FONT_HEIGHT];
        for (int r = 0; r < FONT_HEIGHT; ++r) {
            const auto* line = reinterpret_cast<const uint16_t*>(
                static_cast<const uint8_t*>(v.screen->pixels) + (y + r) * v.screen->pitch);
            rows[r] = 0;
            for (int c = 0; c < FONT_WIDTH; ++c)
                if (line[x + i * FONT_WIDTH + c] == colour) rows[r] |= uint8_t(1 << (5 - c));
        }
        char found = '?';
        for (int g = 32; g < 127 && found == '?'; ++g)
            if (std::equal(rows, rows + FONT_HEIGHT, v.font[g])) found = char(g);
        out += found;
    }
    return out;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A front-end on the script clock under SDL's dummy drivers, with the home folder `home`
// (set/, joy/, roms/ with the C-BIOS system ROMs of all three models) and the game "knight".
class OptionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        f = std::make_unique<Frontend>(&script);
        ASSERT_TRUE(video_init(*f)) << SDL_GetError();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        home = temp_folder("options");
        ASSERT_FALSE(home.empty());
        const std::string cbios = MSX_CBIOS_DIR;
        const std::string roms = home + "/roms";
        const std::string cmd =
            "mkdir -p '" + home + "/set' '" + home + "/joy' '" + roms + "' && cp " + cbios +
            "/cbios_main_msx1.rom '" + roms + "/msx.rom' && cp " + cbios +
            "/cbios_main_msx2.rom '" + roms + "/msx2.rom' && cp " + cbios +
            "/cbios_main_msx2+.rom '" + roms + "/msx2p.rom' && cp " + cbios + "/cbios_sub.rom '" +
            roms + "/msx2ext.rom' && cp " + cbios + "/cbios_sub.rom '" + roms + "/msx2pext.rom'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        f->HomeDir = home;
        f->GameName = "knight";
        f->machine.state.rom_dir = roms;
        f->machine.state.cartridge_file[0].clear();
        f->machine.state.cartridge_file[1].clear();
        f->machine.state.drive_file[0].clear();
        f->machine.state.drive_file[1].clear();
        f->machine.state.tape_file.clear();
        f->machine.state.state_file_named = true; // no automatic save state
    }
    void TearDown() override {
        if (!cwd_.empty()) {
            EXPECT_EQ(chdir(cwd_.c_str()), 0);
        }
        SDL_CloseAudio();
        video_release(f->video);
        SDL_Quit();
        f.reset();
    }

    // Starts the machine on the model of the settings (the tests that restart it need one).
    void start_machine() { ASSERT_TRUE(machine_start(f->machine)) << f->machine.start_error; }
    // Makes the home folder the working directory until the test ends (the file selector and
    // the help text are found from ".").
    void enter_home() {
        char buffer[4096];
        ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
        cwd_ = buffer;
        ASSERT_EQ(chdir(home.c_str()), 0);
    }
    // A 16 KB cartridge with the "AB" header and a byte of its own at 0x0010.
    std::string make_cartridge(const std::string& name, uint8_t mark) {
        std::string image(16384, '\xFF');
        image[0] = 'A';
        image[1] = 'B';
        image[0x10] = char(mark);
        const std::string path = home + "/" + name;
        write_file(path, image);
        return path;
    }
    uint16_t rgb(int r, int g, int b) const { return map_rgb(f->video, r, g, b); }
    uint16_t cyan() const { return rgb(0, 255, 255); }
    uint16_t grey() const { return rgb(128, 128, 128); }
    uint16_t yellow() const { return rgb(255, 255, 0); }
    uint16_t red() const { return rgb(255, 0, 0); }
    std::string text(int x, int y, int count, uint16_t colour) const {
        return text_at(f->video, x, y, count, colour);
    }

    ButtonScript script;
    std::unique_ptr<Frontend> f;
    std::string home;

  private:
    std::string cwd_;
};

} // namespace settings_test
