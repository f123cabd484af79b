#pragma once
// The key mapping on a bare machine (no ROMs needed to press keys), with the presses it hands
// back written down as they come.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/machine.h"
#include "core/settings.h"
#include "input/key_mapping.h"

class KeyMappingTest : public ::testing::Test {
  protected:
    // The mapping with every hand-back written into `events`.
    KeyInput input() {
        return {keys,
                *machine,
                settings,
                [this](MsxKey code) { events.push_back("command " + std::to_string(code)); },
                [this] { events.push_back("select"); },
                [this] { events.push_back("start"); }};
    }
    // A key of the matrix is down (active low).
    bool key_down(MsxKey code) const {
        const MsxKeyInfo* k = msx_key_info(code);
        return (machine->key_matrix[k->row] & k->mask) == 0;
    }
    bool shift_down() const { return key_down(KEY_SHIFT); }
    bool no_matrix_key_down() const {
        for (int row = 0; row < 9; ++row)
            if (machine->key_matrix[row] != 0xFF) return false;
        return true;
    }
    // One frame poll `ms` after the previous one, with `mask` held.
    void frame(ButtonMask mask, uint32_t ms = 20) {
        now_ms += ms;
        poll_key_mapping(input(), ButtonReading{mask, now_ms * 1000});
    }

    std::unique_ptr<Machine> machine = std::make_unique<Machine>();
    EmulatorSettings settings;
    KeyMapping keys;
    std::vector<std::string> events;
    uint32_t now_ms = 5000;
};
