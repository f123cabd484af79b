// The ".set" and ".joy" files: reading, writing, the defaults, and the restarts a model change
// makes.
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/settings_script.h"
#include "core/models.h"
#include "frontend/screen_output.h"
#include "frontend/settings_file.h"
#include "input/key_mapping.h"

namespace {

using namespace settings_test;
using SettingsFile = OptionsTest;
using JoystickFile = OptionsTest;

std::string set_path(const std::string& home, const char* name) {
    return home + "/set/" + name;
}

TEST_F(SettingsFile, ReadsKeysIgnoringCaseCommentsAndOddLines) {
    const std::string path = set_path(home, "odd.set");
    write_file(path, "# a comment line: psp_sound_volume=9\n"
                     "PSP_SOUND_VOLUME=7\r\n"
                     "Msx_Speed_Limiter=  42xyz\n"
                     "msx_view_fps\n"           // no "=": skipped
                     "unknown_key=5\n"          // ignored
                     "msx_snd_enable=\n"        // atoi of nothing: 0
                     "msx_use_2413=-3\n"        // a flag: not zero is 1
                     "msx_vsync=123456789012\n" // beyond int: saturated
                     "psp_skip_max_frame=99\n"  // out of range: the limit
                     "msx_ntsc=1\n"
                     "msx_render_mode=0\n"
                     "psp_cpu_clock=400\n"
                     "msx_use_8950=1=2\n"     // the value starts after the first "="
                     "psp_reverse_analog=1"); // last line without a newline
    const EmulatorSettings before = f->settings;
    EXPECT_TRUE(read_settings_file(*f, path.c_str()));
    EmulatorSettings want = before;
    want.psp_sound_volume = 7;
    want.msx_speed_limiter = 42;
    want.msx_snd_enable = 0;
    want.msx_use_2413 = 1;
    want.msx_vsync = 2147483647;
    want.psp_skip_max_frame = 25;
    want.msx_ntsc = 1;
    want.msx_render_mode = 0;
    want.psp_cpu_clock = 400;
    want.msx_use_8950 = 1;
    want.psp_reverse_analog = 1;
    EXPECT_EQ(f->settings, want);
    // What the values drive: NTSC timing, direct rendering, the processor clock.
    EXPECT_EQ(f->machine.state.cycles_per_frame, CYCLES_PER_FRAME_NTSC);
    EXPECT_TRUE(f->output.direct_rendering);
    EXPECT_EQ(f->platform.cpu_clock, 400);
    EXPECT_EQ(f->settings_ui.applied_clock, 400);
}

TEST_F(SettingsFile, AutoFirePeriodIsClampedWhereverItIsRead) {
    struct Case {
        const char* line;
        int period;
    } cases[] = {{"msx_auto_fire_period=-1\n", 0},
                 {"msx_auto_fire_period=20\n", 19},
                 {"MSX_AUTO_FIRE_PERIOD=-2147483648\n", 0},
                 {"msx_auto_fire_period=7\n", 7}};
    const std::string path = set_path(home, "fire.set");
    for (const Case& c : cases) {
        write_file(path, c.line);
        f->settings.msx_auto_fire_period = 10;
        read_settings_file(*f, path.c_str());
        EXPECT_EQ(f->settings.msx_auto_fire_period, c.period) << c.line;
    }
}

// Every value is brought into its setting's range as it is read, so nothing that steps or
// multiplies it later overflows: the extremes of an int, one past each limit, and each limit.
TEST_F(SettingsFile, ValuesAreClampedAsTheyAreRead) {
    constexpr int MAX = 2147483647, MIN = -2147483647 - 1;
    struct Case {
        const char* key;
        int32_t EmulatorSettings::*field;
        std::vector<std::pair<int, int>> read_as; // value in the file, value taken
    } cases[] = {
        {"psp_cpu_clock",
         &EmulatorSettings::psp_cpu_clock,
         {{MAX, 432}, {MIN, 224}, {433, 432}, {223, 224}, {432, 432}, {224, 224}}},
        {"msx_render_mode",
         &EmulatorSettings::msx_render_mode,
         {{MAX, 2}, {MIN, 0}, {3, 2}, {-1, 0}, {1, 1}}},
        {"psp_sound_volume",
         &EmulatorSettings::psp_sound_volume,
         {{MAX, 10}, {MIN, 1}, {0, 1}, {11, 10}, {5, 5}}},
        {"msx_speed_limiter",
         &EmulatorSettings::msx_speed_limiter,
         {{MAX, 60}, {MIN, 0}, {61, 60}, {0, 0}}},
        {"psp_skip_max_frame",
         &EmulatorSettings::psp_skip_max_frame,
         {{MAX, 25}, {MIN, 0}, {26, 25}}},
        {"msx_auto_fire_period",
         &EmulatorSettings::msx_auto_fire_period,
         {{MAX, 19}, {MIN, 0}, {20, 19}}},
        {"msx_view_fps", &EmulatorSettings::msx_view_fps, {{MAX, 1}, {MIN, 1}, {0, 0}}},
        {"msx_snd_enable", &EmulatorSettings::msx_snd_enable, {{MAX, 1}, {0, 0}}},
        {"psp_reverse_analog", &EmulatorSettings::psp_reverse_analog, {{MIN, 1}, {0, 0}}},
        {"msx_vsync", &EmulatorSettings::msx_vsync, {{MAX, MAX}, {MIN, MIN}}}, // stored only
    };
    const std::string path = set_path(home, "limits.set");
    for (const Case& c : cases)
        for (auto [value, taken] : c.read_as) {
            write_file(path, std::string(c.key) + "=" + std::to_string(value) + "\n");
            reset_settings(*f);
            read_settings_file(*f, path.c_str());
            EXPECT_EQ(f->settings.*c.field, taken) << c.key << "=" << value;
        }
    // The clock is programmed once it is within range.
    write_file(path, "psp_cpu_clock=2147483647\n");
    read_settings_file(*f, path.c_str());
    EXPECT_EQ(f->platform.cpu_clock, 432);
    EXPECT_EQ(f->settings_ui.applied_clock, 432);

    // The model: another number means MSX2+, as the machine reads it; a RAM size the model
    // cannot have becomes its smallest. Before the first start they are only stored.
    const struct {
        const char* text;
        int model, pages;
    } machines[] = {
        {"msx_version=2147483647\nmsx_ram_pages=2147483647\n", MODEL_MSX2_PLUS, 8},
        {"msx_version=-2147483648\nmsx_ram_pages=-2147483648\n", MODEL_MSX2_PLUS, 8},
        {"msx_version=0\nmsx_ram_pages=2\n", MODEL_MSX, 4},
        {"msx_ram_pages=512\nmsx_version=0\n", MODEL_MSX, 4}, // the model of the whole file
        {"msx_version=1\nmsx_ram_pages=256\n", MODEL_MSX2, 256},
        {"msx_version=1\n", MODEL_MSX2, 16}, // the RAM size as it was
    };
    for (const auto& m : machines) {
        write_file(path, m.text);
        reset_settings(*f);
        read_settings_file(*f, path.c_str());
        EXPECT_EQ(f->settings.msx_version, m.model) << m.text;
        EXPECT_EQ(f->settings.msx_ram_pages, m.pages) << m.text;
    }
}

TEST_F(SettingsFile, MissingFileChangesNothing) {
    f->settings.psp_sound_volume = 4;
    f->machine.state.cycles_per_frame = 12345;
    const EmulatorSettings before = f->settings;
    EXPECT_FALSE(read_settings_file(*f, set_path(home, "none.set").c_str()));
    EXPECT_EQ(f->settings, before);
    EXPECT_EQ(f->machine.state.cycles_per_frame, 12345);
}

TEST_F(SettingsFile, WritesEveryKeyInOrder) {
    EmulatorSettings& s = f->settings;
    s = {432, 1, 3, 5, 0, 1, 1, 1, 7, 0, 12, 1, 1, 2, 32};
    ASSERT_TRUE(write_settings_file(*f));
    EXPECT_EQ(read_file(set_path(home, "knight.set")),
              "psp_cpu_clock=432\npsp_reverse_analog=1\npsp_skip_max_frame=3\n"
              "psp_sound_volume=5\nmsx_snd_enable=0\nmsx_use_2413=1\nmsx_use_8950=1\n"
              "msx_render_mode=1\nmsx_vsync=7\nmsx_speed_limiter=0\n"
              "msx_auto_fire_period=12\nmsx_view_fps=1\nmsx_ntsc=1\nmsx_version=2\n"
              "msx_ram_pages=32\n");
    // Read back over the defaults (before any machine start) it gives the same settings.
    const EmulatorSettings written = s;
    s = EmulatorSettings{};
    read_settings_file(*f, set_path(home, "knight.set").c_str());
    EXPECT_EQ(s, written);
}

TEST_F(SettingsFile, WriteFailsWithoutFolderAndSurvivesLongNames) {
    f->HomeDir = home + "/missing";
    EXPECT_FALSE(write_settings_file(*f));
    f->HomeDir = home;
    // Longer than a file name may be: written under the shortened name.
    f->GameName.assign(600, 'g');
    EXPECT_TRUE(write_settings_file(*f));
    EXPECT_TRUE(file_exists(set_path(home, (game_name_in_file(f->GameName, 4) + ".set").c_str())));
}

TEST_F(SettingsFile, ResetGivesTheDefaultsExceptFrameSkip) {
    EmulatorSettings& s = f->settings;
    s = {400, 1, 4, 9, 0, 1, 1, 0, 3, 0, 15, 1, 1, 2, 32};
    f->settings_ui.applied_clock = 400;
    set_cpu_clock(f->platform, 400);
    f->machine.state.cycles_per_frame = CYCLES_PER_FRAME_NTSC;
    f->video.screenshot_number = 7;
    set_render_mode(*f, RENDER_FAST);
    // Auto-fire on and holding the fire button.
    f->keys.auto_fire = 1;
    f->keys.auto_fire_phase = 1;
    f->machine.joystick_state = JOY_FIRE1_BIT;

    reset_settings(*f);
    EmulatorSettings want;
    want.psp_skip_max_frame = 4;
    want.msx_auto_fire_period = 6;
    EXPECT_EQ(s, want);
    EXPECT_EQ(f->machine.state.cycles_per_frame, CYCLES_PER_FRAME_PAL);
    EXPECT_EQ(f->video.screenshot_number, 0);
    EXPECT_FALSE(f->output.direct_rendering);
    EXPECT_EQ(f->platform.cpu_clock, 336);
    EXPECT_EQ(f->settings_ui.applied_clock, 336);
    EXPECT_EQ(f->keys.auto_fire, 0);
    EXPECT_EQ(f->keys.auto_fire_phase, 0);
    EXPECT_EQ(f->machine.joystick_state & JOY_FIRE1_BIT, 0);
}

// Model changes from a file: the running machine restarts, dropping or keeping its game.
class SettingsRestartTest : public SettingsFile {
  protected:
    void SetUp() override {
        SettingsFile::SetUp();
        if (HasFatalFailure()) return;
        cartridge = make_cartridge("game.rom", 0x5A);
        disk = home + "/game.dsk";
        write_file(disk, std::string(720 * 1024, '\0'));
        f->machine.config.cartridge[0] = cartridge;
        ASSERT_NO_FATAL_FAILURE(start_machine());
        ASSERT_TRUE(insert_disk(f->machine.drives, 0, disk.c_str()));
        ASSERT_NE(f->machine.mem.rom_data[0], nullptr);
    }
    bool cartridge_in_slot_a() const {
        const uint8_t* image = f->machine.mem.rom_data[0];
        return image && image[0] == 'A' && image[0x10] == 0x5A;
    }
    bool runs_msx1() const { return f->settings.msx_version == 0 && f->machine.roms.sub.empty(); }
    std::string cartridge, disk;
};

TEST_F(SettingsRestartTest, OtherModelRestartsWithoutTheGame) {
    const std::string path = set_path(home, "plus.set");
    write_file(path, "MSX_VERSION=2\n");
    f->machine.mem.ram_block[0] = 0x12;
    EXPECT_TRUE(read_settings_file(*f, path.c_str()));
    EXPECT_EQ(f->settings.msx_version, 2);
    EXPECT_FALSE(f->machine.roms.sub.empty());
    EXPECT_EQ(f->machine.mem.ram_block[0], 0xFF); // started again
    EXPECT_TRUE(f->machine.config.cartridge[0].empty());
    EXPECT_EQ(f->machine.mem.rom_data[0], nullptr);
    EXPECT_FALSE(drive_ready(f->machine.drives, 0));
    EXPECT_EQ(f->GameName, "carta");
}

TEST_F(SettingsRestartTest, SameModelAndRamDoNotRestart) {
    const std::string path = set_path(home, "same.set");
    write_file(path, "msx_version=1\nmsx_ram_pages=16\npsp_sound_volume=3\n");
    f->machine.mem.ram_block[0] = 0x12;
    read_settings_file(*f, path.c_str());
    EXPECT_EQ(f->settings.psp_sound_volume, 3);
    EXPECT_EQ(f->machine.mem.ram_block[0], 0x12);
    EXPECT_TRUE(cartridge_in_slot_a());
    EXPECT_TRUE(drive_ready(f->machine.drives, 0));
    EXPECT_EQ(f->GameName, "knight");
}

TEST_F(SettingsRestartTest, RamSizeAloneRestarts) {
    const std::string path = set_path(home, "ram.set");
    write_file(path, "msx_ram_pages=32\n");
    read_settings_file(*f, path.c_str());
    EXPECT_EQ(f->machine.mem.ram_block.size(), 32u * 16384);
    EXPECT_EQ(f->GameName, "carta");
}

// A game's own file asking for MSX1: the game stays, also when its file is gone (the zip
// loader deletes its temporary copy right after the start).
TEST_F(SettingsRestartTest, GameFileRestartsKeepingCartridgeAndDisk) {
    ASSERT_EQ(std::remove(cartridge.c_str()), 0);
    const std::string path = set_path(home, "knight.set");
    write_file(path, "msx_version=0\nmsx_ram_pages=8\n");
    f->machine.mem.ram_block[0] = 0x12;
    EXPECT_TRUE(read_game_settings_file(*f, path.c_str()));
    EXPECT_TRUE(runs_msx1());
    EXPECT_EQ(f->machine.mem.ram_block.size(), 8u * 16384);
    EXPECT_EQ(f->machine.mem.ram_block[0], 0xFF);
    EXPECT_TRUE(cartridge_in_slot_a());
    EXPECT_EQ(f->machine.config.cartridge[0], cartridge);
    EXPECT_TRUE(drive_ready(f->machine.drives, 0));
    EXPECT_EQ(f->GameName, "knight");
    // The cartridge is what the Z80 sees in slot 1 after the reset: select slot 1 for page 1.
    set_primary_slots(f->machine.mem, 0x04);
    EXPECT_EQ(f->machine.read(0x4000), 'A');
    EXPECT_EQ(f->machine.read(0x4010), 0x5A);
}

TEST_F(SettingsRestartTest, GameFileWithCartridgeOnDiskReloadsIt) {
    const std::string path = set_path(home, "knight.set");
    write_file(path, "msx_version=2\n");
    read_settings_file(*f, path.c_str(), SettingsRestart::KeepGame);
    EXPECT_EQ(f->settings.msx_version, 2);
    EXPECT_FALSE(f->machine.roms.sub.empty());
    EXPECT_TRUE(cartridge_in_slot_a());
    EXPECT_TRUE(drive_ready(f->machine.drives, 0));
}

// Before the first machine start (the program's start-up file) nothing is restarted: the
// start takes the model, and the default cartridge and disks stay configured.
TEST_F(SettingsFile, BeforeTheFirstStartTheModelIsOnlyStored) {
    f->machine.config.cartridge[0] = "carta.rom";
    f->machine.config.disk[0] = "drivea.dsk";
    const std::string path = set_path(home, "carta.set");
    write_file(path, "msx_version=0\n");
    read_settings_file(*f, path.c_str());
    EXPECT_EQ(f->settings.msx_version, 0);
    EXPECT_TRUE(f->machine.mem.ram_block.empty());
    EXPECT_EQ(f->machine.config.cartridge[0], "carta.rom");
    EXPECT_EQ(f->machine.config.disk[0], "drivea.dsk");
}

TEST_F(JoystickFile, ReadsBothKeysIgnoringCaseAndClampsThePeriod) {
    struct Case {
        const char* text;
        int swap, period;
    } cases[] = {
        {"PSP_REVERSE_ANALOG=1\nmsx_auto_fire_period=4\n", 1, 4},
        {"# psp_reverse_analog=1\nMsx_Auto_Fire_Period=-1\r\n", 0, 0},
        {"msx_auto_fire_period=25\nother=3\npsp_reverse_analog\n", 0, 19},
        {"psp_reverse_analog=7abc\nmsx_auto_fire_period= 12", 1, 12}, // a flag: 0 or 1
        {"msx_snd_enable=0\n", 0, 10}, // a settings key is not a joystick key
    };
    const std::string path = home + "/joy/case.joy";
    for (const Case& c : cases) {
        write_file(path, c.text);
        f->settings.psp_reverse_analog = 0;
        f->settings.msx_auto_fire_period = 10;
        EXPECT_TRUE(read_joystick_file(*f, path.c_str())) << c.text;
        EXPECT_EQ(f->settings.psp_reverse_analog, c.swap) << c.text;
        EXPECT_EQ(f->settings.msx_auto_fire_period, c.period) << c.text;
        EXPECT_EQ(f->settings.msx_snd_enable, 1) << c.text;
    }
}

TEST_F(JoystickFile, MissingFileLeavesTheOptions) {
    f->settings.psp_reverse_analog = 1;
    f->settings.msx_auto_fire_period = 3;
    EXPECT_FALSE(read_joystick_file(*f, (home + "/joy/none.joy").c_str()));
    EXPECT_EQ(f->settings.psp_reverse_analog, 1);
    EXPECT_EQ(f->settings.msx_auto_fire_period, 3);
}

TEST_F(JoystickFile, WritesTwoLinesOfTheGame) {
    f->settings.psp_reverse_analog = 1;
    f->settings.msx_auto_fire_period = 17;
    ASSERT_TRUE(write_joystick_file(*f));
    EXPECT_EQ(read_file(home + "/joy/knight.joy"),
              "psp_reverse_analog=1\nmsx_auto_fire_period=17\n");
    f->HomeDir = home + "/missing";
    EXPECT_FALSE(write_joystick_file(*f));
}

TEST_F(JoystickFile, ResetGivesTheJoystickDefaultsAndLetsGoOfFire) {
    f->settings.psp_reverse_analog = 1;
    f->settings.msx_auto_fire_period = 2;
    fire_held_by_auto_fire(*f);
    reset_joystick_settings(*f);
    EXPECT_EQ(f->settings.psp_reverse_analog, 0);
    EXPECT_EQ(f->settings.msx_auto_fire_period, 10);
    EXPECT_EQ(f->keys.auto_fire, 0);
    EXPECT_EQ(f->keys.auto_fire_phase, 0);
    EXPECT_EQ(f->machine.joystick_state & JOY_FIRE1_BIT, 0);
}

} // namespace
