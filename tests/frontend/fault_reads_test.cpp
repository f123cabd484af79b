// Reading when the disk says no: a save state, settings, key-mapping or joystick file that
// disappears between the menu showing it and the read, or that cannot be read (permissions).
// The menus report it as they report any failed load, and nothing changes. (Unreadable files
// are read without root's power over permissions.)
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/settings_script.h"
#include "common/unprivileged_access.h"
#include "frontend/keyboard_menu.h"
#include "frontend/load_game.h"
#include "frontend/main_menu.h"
#include "frontend/save_slots.h"
#include "frontend/settings_file.h"
#include "frontend/settings_menu.h"
#include "input/key_file.h"

namespace {

using namespace settings_test;

enum class Fault { Vanished, Unreadable };
constexpr Fault kFaults[] = {Fault::Vanished, Fault::Unreadable};
const char* name_of(Fault fault) {
    return fault == Fault::Vanished ? "vanished" : "unreadable";
}

// What a load may not change.
struct MachineImage {
    std::vector<uint8_t> ram;
    uint16_t pc, sp, af;
    bool operator==(const MachineImage&) const = default;
};
MachineImage image_of(const Machine& m) {
    return {m.mem.ram_block, m.cpu.pc, m.cpu.sp, m.cpu.af};
}

class ReadFaults : public OptionsTest {
  protected:
    // Makes `path` fail as `fault` says: now for a vanished file (the caller runs this between
    // the menu's look at the file and the read), or at once for an unreadable one.
    static void spoil(Fault fault, const std::string& path) {
        if (fault == Fault::Vanished)
            EXPECT_TRUE(std::filesystem::remove(path));
        else
            EXPECT_EQ(chmod(path.c_str(), 0), 0);
    }
    // Runs a menu with the script; the text of each one-second message is caught on the way
    // (read at `x`, `y` in red and in yellow).
    void run(void (*menu)(Frontend&), int x, int y) {
        script.on_delay = [this, x, y](uint32_t ms) {
            if (ms != 1000) return;
            const std::string r = text(x, y, 17, red()), g = text(x, y, 13, yellow());
            const bool in_red =
                r.find_first_not_of(' ') != std::string::npos && r.find('?') == std::string::npos;
            messages.push_back(in_red ? "red: " + r : "yellow: " + g);
        };
        try {
            menu(*f);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        EXPECT_TRUE(script.done());
    }
    std::vector<std::string> messages;
};

// The slot was used when the main menu opened; the state goes away (or cannot be read) before
// "Load Slot" reads it.
TEST_F(ReadFaults, StateSlotIsNotLoaded) {
    ASSERT_NO_FATAL_FAILURE(start_machine());
    ASSERT_TRUE(testutil::make_dirs({home + "/save"}));
    const std::string state = home + "/save/sav_knight_1.sta";
    for (Fault fault : kFaults) {
        SCOPED_TRACE(name_of(fault));
        messages.clear();
        ASSERT_TRUE(save_to_slot(*f, 1));
        f->machine.mem.ram_block[0x100] ^= 0xFF; // the running machine differs from the state
        f->machine.cpu.pc ^= 0x1234;
        const MachineImage before = image_of(f->machine);
        scan_save_slots(*f);
        ASSERT_TRUE(f->slots[1].used);
        f->menu.cursor = MENU_LOAD_SLOT;
        f->menu.current_slot = 1;
        if (fault == Fault::Unreadable) spoil(fault, state);
        script.then([&] {
            if (fault == Fault::Vanished) spoil(fault, state);
        });
        script.tap(button::A).tap(button::SELECT);
        {
            std::optional<UnprivilegedAccess> unprivileged;
            if (fault == Fault::Unreadable) unprivileged.emplace();
            run(main_menu, MENU_MESSAGE_X, MENU_MESSAGE_Y);
        }
        EXPECT_EQ(messages, std::vector<std::string>{"red: Can't load file !"});
        EXPECT_TRUE(image_of(f->machine) == before) << "the machine changed";
        EXPECT_TRUE(f->slots[1].used);
        std::filesystem::remove(state);
    }
}

// "Load settings": the selector listed the file, which then goes away before the choice: not
// loaded. One that cannot be read counts as loaded (any existing file does) but changes
// nothing. Neither do the same files read at a game's start.
TEST_F(ReadFaults, SettingsFileChangesNothing) {
    ASSERT_NO_FATAL_FAILURE(enter_home());
    const std::string other = home + "/set/other.set";
    for (Fault fault : kFaults) {
        SCOPED_TRACE(name_of(fault));
        messages.clear();
        write_file(other, "psp_sound_volume=9\nmsx_speed_limiter=30\nmsx_version=2\n");
        const EmulatorSettings before = f->settings;
        f->settings_ui.cursor = 13; // "Load settings"
        if (fault == Fault::Unreadable) spoil(fault, other);
        script.tap(button::A).tap(button::DOWN); // the selector lists "..", "other.set"
        script.then([&] {
            if (fault == Fault::Vanished) spoil(fault, other);
        });
        script.tap(button::A).tap(button::Y);
        {
            std::optional<UnprivilegedAccess> unprivileged;
            if (fault == Fault::Unreadable) unprivileged.emplace();
            run(settings_menu, 50, 175);
            EXPECT_FALSE(read_settings_file(*f, other.c_str()));
        }
        EXPECT_EQ(messages,
                  std::vector<std::string>{fault == Fault::Vanished ? "red: Can't load file !"
                                                                    : "yellow: File loaded !"});
        EXPECT_EQ(f->settings, before);
        std::filesystem::remove(other);
    }
}

// "Load Keyboard": a key file that vanished after the listing or cannot be read is reported
// and the mapping stays.
TEST_F(ReadFaults, KeyFileLeavesTheMapping) {
    ASSERT_NO_FATAL_FAILURE(enter_home());
    ASSERT_TRUE(testutil::make_dirs({home + "/kbd"}));
    const std::string keys = home + "/kbd/pad.kbd";
    f->keys.current.slot[LAYER_STANDARD][SLOT_UP] = 42; // not the default
    const KeyLayers before = f->keys.current;
    for (Fault fault : kFaults) {
        SCOPED_TRACE(name_of(fault));
        messages.clear();
        write_file(keys, "UP=10\nDOWN=11\n");
        f->keyboard_ui.cursor = 17; // "Load Keyboard"
        if (fault == Fault::Unreadable) spoil(fault, keys);
        script.tap(button::A).tap(button::DOWN); // "..", "pad.kbd"
        script.then([&] {
            if (fault == Fault::Vanished) spoil(fault, keys);
        });
        script.tap(button::A).tap(button::Y);
        {
            std::optional<UnprivilegedAccess> unprivileged;
            if (fault == Fault::Unreadable) unprivileged.emplace();
            run(keyboard_menu, 220, 80);
            EXPECT_FALSE(load_key_mapping(f->keys, keys.c_str()));
        }
        EXPECT_EQ(messages, std::vector<std::string>{"red: Can't load file !"});
        EXPECT_EQ(std::memcmp(&f->keys.current, &before, sizeof before), 0) << "mapping changed";
        std::filesystem::remove(keys);
    }
}

// A game's own key, joystick and settings files that exist but cannot be read when the game
// starts: the options stay as they were, without a message.
TEST_F(ReadFaults, UnreadablePerGameFilesAreSkipped) {
    ASSERT_TRUE(testutil::make_dirs({home + "/kbd", home + "/cht"}));
    const std::string files[] = {home + "/kbd/knight.kbd", home + "/joy/knight.joy",
                                 home + "/set/knight.set"};
    write_file(files[0], "UP=10\n");
    write_file(files[1], "psp_reverse_analog=1\nmsx_auto_fire_period=3\n");
    write_file(files[2], "psp_sound_volume=7\n");
    for (const std::string& file : files)
        spoil(Fault::Unreadable, file);
    const KeyLayers keys = f->keys.current;
    const EmulatorSettings settings = f->settings;
    {
        UnprivilegedAccess unprivileged;
        load_per_game_files(*f);
    }
    EXPECT_EQ(std::memcmp(&f->keys.current, &keys, sizeof keys), 0);
    EXPECT_EQ(f->settings, settings);
}

} // namespace
