#pragma once
// Test bench of the settings, joystick and help screens: a front-end on the button script with
// a home folder of its own, and a reader of the text on the screen.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/button_script.h"
#include "common/test_machine.h"

namespace settings_test {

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

// A front-end on the button script with the home folder `home` (set/, joy/, roms/ with the
// C-BIOS system ROMs of all three models) and the game "knight".
class OptionsTest : public ScriptedFrontendTest {
  protected:
    OptionsTest() : ScriptedFrontendTest("options") {}
    void SetUp() override {
        ScriptedFrontendTest::SetUp();
        if (HasFatalFailure()) return;
        script.now = 5000;
        const std::string roms = home + "/roms";
        ASSERT_TRUE(testutil::make_dirs({home + "/set", home + "/joy", roms}));
        testutil::install_cbios(roms);
        f->GameName = "knight";
        f->machine.config.rom_dir = roms;
        f->machine.config.cartridge[0].clear();
        f->machine.config.cartridge[1].clear();
        f->machine.config.disk[0].clear();
        f->machine.config.disk[1].clear();
        f->machine.config.tape.clear();
        f->machine.config.state_file = roms + "/no-state.sta"; // no automatic save state
    }
    void TearDown() override {
        if (!cwd_.empty()) {
            EXPECT_EQ(chdir(cwd_.c_str()), 0);
        }
        ScriptedFrontendTest::TearDown();
    }

    // Starts the machine on the model of the settings (the tests that restart it need one).
    void start_machine() {
        ASSERT_TRUE(machine_start(f->machine, machine_config(*f))) << f->machine.start_error;
    }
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
    uint16_t cyan() const { return rgb(0, 255, 255); }
    uint16_t grey() const { return rgb(128, 128, 128); }
    uint16_t yellow() const { return rgb(255, 255, 0); }
    uint16_t red() const { return rgb(255, 0, 0); }
    std::string text(int x, int y, int count, uint16_t colour) const {
        return text_at(f->video, x, y, count, colour);
    }

  private:
    std::string cwd_;
};

constexpr uint8_t JOY_FIRE1_BIT = 0x10; // joystick_state

// Auto-fire on and pressing the fire button at this moment.
inline void fire_held_by_auto_fire(Frontend& f) {
    f.keys.auto_fire = 1;
    f.keys.auto_fire_phase = 1;
    f.machine.joystick_state = JOY_FIRE1_BIT;
}

} // namespace settings_test
