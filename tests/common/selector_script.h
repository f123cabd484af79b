#pragma once
// Scripted buttons for the file selector tests: a clock whose every wait hands the selector the
// next step of a script, so a browser that loops on the buttons runs to its end without
// sleeping. Unlike the timed button script, steps follow the selector's waits, not fake time:
// the selector's tests count waits, the other screens' tests count milliseconds.
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <string>

#include "common/button_script.h"
#include "common/test_machine.h"
#include "frontend/file_selector.h"

namespace selector_test {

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
        if (steps.empty()) {
            // The menu wants more than the script gave: get it out with SELECT presses.
            if (++idle_waits > 2000) {
                overran = true;
                push_button((idle_waits & 1) == 0, button::SELECT);
            }
            return;
        }
        Step& s = steps.front();
        if (s.check) {
            auto check = std::move(s.check);
            steps.pop_front();
            check();
            return;
        }
        if (s.wait_ms) {
            s.wait_ms = s.wait_ms > ms ? s.wait_ms - ms : 0;
            if (s.wait_ms == 0) steps.pop_front();
            return;
        }
        push_button(s.down, s.button);
        steps.pop_front();
    }

    // A short press: down, then up.
    ScriptClock& press(ButtonMask b) {
        down(b);
        up(b);
        return *this;
    }
    ScriptClock& down(ButtonMask b) {
        steps.push_back({b, true, 0, {}});
        return *this;
    }
    ScriptClock& up(ButtonMask b) {
        steps.push_back({b, false, 0, {}});
        return *this;
    }
    ScriptClock& wait(uint32_t ms) {
        steps.push_back({0, false, ms, {}});
        return *this;
    }
    // Runs `check` at the menu's next wait (what the screen shows then, for example).
    ScriptClock& then(std::function<void()> check) {
        steps.push_back({0, false, 0, std::move(check)});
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
    std::deque<Step> steps;
    int idle_waits = 0;
    bool overran = false;
};

// A front-end on the scripted clock, SDL on its dummy drivers, run inside a fresh folder (the
// selector's folders are relative to the working directory).
class SelectorTest : public FrontendTest {
  protected:
    void SetUp() override {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        home = ::testing::TempDir() + "selector_" + info->test_suite_name() + "_" + info->name() +
               "_" + std::to_string(getpid());
        ASSERT_TRUE(testutil::remove_all(home) && testutil::make_dirs({home}));
        // The build's menu images and keyboard skins, as in the program's run folder.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(MSX_BUILD_DIR "/assets", ec))
            if (e.path().extension() == ".png")
                testutil::copy_tree(e.path(), home + "/" + e.path().filename().string());
        testutil::copy_tree(MSX_BUILD_DIR "/assets/graphics", home + "/graphics");
        ASSERT_EQ(chdir(home.c_str()), 0);
        FrontendTest::SetUp();
        if (HasFatalFailure()) return;
        f->clock = &script;
        f->platform.clock = &script;
    }
    void TearDown() override {
        EXPECT_FALSE(script.overran) << "the menu wanted more buttons than the script had";
        FrontendTest::TearDown();
        if (!old_cwd.empty()) {
            EXPECT_EQ(chdir(old_cwd.c_str()), 0);
        }
        testutil::remove_all(home);
    }

    // Runs what is left of the script (the release of the last button, say) so that the
    // next screen starts with no button held.
    void settle() {
        ButtonReading reading;
        while (!script.steps.empty() || read_buttons(f->platform, reading))
            script.delay_ms(10);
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
        if (slash != std::string::npos) testutil::make_dirs({relative.substr(0, slash)});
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
    // C-BIOS's system ROMs in a folder of their own for machine start.
    void provide_system_roms() {
        ASSERT_TRUE(testutil::make_dirs({"sysroms"}));
        testutil::install_cbios("sysroms");
        f->machine.config.rom_dir = home + "/sysroms";
    }

    ScriptClock script;
    std::string home, old_cwd;
};

} // namespace selector_test
