#pragma once
// The cheat menu and editor tests: a front-end on the button script whose reader takes a
// combination of buttons as one change.
#include <string>
#include <vector>

#include "button_script.h"

// A front-end on the button script with a home folder of its own (cht/ and txt/), the game
// "knight" and 128 KB of RAM; no machine start is needed for the cheats and the editor.
class ScriptedTest : public ScriptedFrontendTest {
  protected:
    ScriptedTest() : ScriptedFrontendTest("cheats") {}
    void SetUp() override {
        ScriptedFrontendTest::SetUp();
        if (HasFatalFailure()) return;
        script.platform = &f->platform;
        f->platform.button_source = ButtonSource::KeySymbol;
        ASSERT_TRUE(testutil::make_dirs({home + "/cht", home + "/txt"}));
        f->GameName = "knight";
        f->machine.mem.ram_block.assign(8 * 16384, 0);
    }
    // Keeps the screen at every delay of `ms` (the messages that stay a second).
    void keep_screens_at_delays(uint32_t ms) {
        script.on_delay = [this, ms](uint32_t length) {
            if (length == ms) screens.push_back(copy_screen(f->video));
        };
    }
    std::vector<Screen> screens;
};
