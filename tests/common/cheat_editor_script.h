#pragma once
// The cheat menu and editor tests: a front-end on the button script whose reader takes a
// combination of buttons as one change.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/button_script.h"
#include "frontend/text_document.h"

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

// The machine's RAM, the mapper's blocks one after the other.
inline std::vector<uint8_t>& ram(Frontend& f) {
    return f.machine.mem.ram_block;
}

// Puts `then` at each offset of the snapshot-to-be and `now` into RAM there.
inline void plant(Frontend& f, const std::vector<uint32_t>& offsets, uint8_t then, uint8_t now) {
    CheatState& s = f.cheats;
    s.snapshot.assign(std::max(CHEAT_SNAPSHOT_MIN, ram(f).size()), 0);
    for (uint32_t o : offsets) {
        s.snapshot[o] = then;
        ram(f)[o] = now;
    }
}

// The lines of a document, and their soft-wrap flags.
inline std::vector<std::string> texts(const TextDocument& d) {
    std::vector<std::string> out;
    for (const TextLine& l : d.lines)
        out.push_back(l.text);
    return out;
}

inline std::vector<int> soft_flags(const TextDocument& d) {
    std::vector<int> out;
    for (const TextLine& l : d.lines)
        out.push_back(l.soft());
    return out;
}

using Lines = std::vector<std::string>;
