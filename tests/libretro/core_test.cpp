// The libretro core through a front-end of our own: what it declares, that its pictures and
// sound are the headless runner's for the same run, that the joypad and keyboard reach the
// machine as the runner's key script does, and that a state round trip repeats the frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/test_files.h"
#include "common/test_process.h"
#include "core/machine.h"
#include "libretro/retro_frontend.h"
#include "libretro/retro_keyboard.h"
#include "storage/tape.h"
#include "video/png_io.h"

using testutil::quoted;
using testutil::TempDir;

namespace {

const std::string kDemo = std::string(MSX_BUILD_DIR) + "/demo/demo.rom";
const std::string kScreen8 = std::string(MSX_BUILD_DIR) + "/bench/screen8.rom";

// A system folder with C-BIOS under the names the machine looks for.
void put_system_roms(const std::string& dir) {
    const std::pair<const char*, const char*> roms[] = {
        {"cbios_main_msx1.rom", "msx.rom"},    {"cbios_main_msx2.rom", "msx2.rom"},
        {"cbios_main_msx2+.rom", "msx2p.rom"}, {"cbios_sub.rom", "msx2ext.rom"},
        {"cbios_sub.rom", "msx2pext.rom"},     {"cbios_music.rom", "fmpac.rom"},
    };
    for (const auto& [from, to] : roms)
        std::filesystem::copy_file(std::string(MSX_CBIOS_DIR) + "/" + from, dir + "/" + to,
                                   std::filesystem::copy_options::overwrite_existing);
}

class LibretroCoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        put_system_roms(dir.path());
        front.system_dir = dir.path();
        ASSERT_TRUE(front.ready()) << front.error();
    }
    // The headless runner's last frame of a run of `frames` frames, and its sound when `wav`.
    std::vector<uint16_t> headless_frame(const std::string& args, int frames,
                                         std::vector<int16_t>* wav = nullptr) {
        const std::string png = dir.file("shot.png"), wave = dir.file("sound.wav");
        std::string command = std::string(MSX_HEADLESS) + " --dir " + quoted(dir.path()) +
                              " --frames " + std::to_string(frames) + " --screenshot " +
                              quoted(png) + " " + args;
        if (wav) command += " --wav " + quoted(wave);
        EXPECT_TRUE(testutil::shell(command)) << command;
        std::vector<uint16_t> pixels(FRAME_WIDTH * FRAME_HEIGHT, 0);
        EXPECT_TRUE(
            png_read_565(png.c_str(), pixels.data(), FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH));
        if (wav) {
            const std::vector<uint8_t> bytes = testutil::read_file(wave);
            EXPECT_GT(bytes.size(), 44u);
            wav->resize((bytes.size() - 44) / 2);
            std::memcpy(wav->data(), bytes.data() + 44, wav->size() * 2);
        }
        return pixels;
    }

    TempDir dir;
    RetroFrontend front{MSX_LIBRETRO_CORE};
};

TEST_F(LibretroCoreTest, DeclaresItselfAndItsTiming) {
    EXPECT_EQ(front.api_version(), 1u);
    retro_system_info info{};
    front.get_system_info(&info);
    EXPECT_STREQ(info.valid_extensions, "rom|ri|mx1|mx2|dsk|dsz|cas|zip");
    EXPECT_TRUE(info.need_fullpath);
    std::vector<std::string> keys;
    for (const std::string& v : front.variables)
        keys.push_back(v.substr(0, v.find('=')));
    EXPECT_EQ(keys,
              (std::vector<std::string>{"msx_model", "msx_ram", "msx_video_standard", "msx_fm",
                                        "msx_audio", "msx_mapper", "msx_render_size"}));

    // (video standard, picture size) -> frame rate, width handed over, region
    const struct {
        const char* standard;
        const char* size;
        double fps;
        unsigned width;
        unsigned region;
    } cases[] = {
        {"PAL (50 Hz)", "320x240", 3579545.0 / 71364, 320, RETRO_REGION_PAL},
        {"NTSC (60 Hz)", "272x240", 3579545.0 / 59736, 272, RETRO_REGION_NTSC},
        {"PAL (50 Hz)", "256x240", 3579545.0 / 71364, 256, RETRO_REGION_PAL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.standard) + " " + c.size);
        front.options["msx_video_standard"] = c.standard;
        front.options["msx_render_size"] = c.size;
        ASSERT_TRUE(front.load(kDemo.c_str()));
        EXPECT_EQ(front.pixel_format, unsigned(RETRO_PIXEL_FORMAT_RGB565));
        retro_system_av_info av{};
        front.get_system_av_info(&av);
        EXPECT_DOUBLE_EQ(av.timing.fps, c.fps);
        EXPECT_DOUBLE_EQ(av.timing.sample_rate, 44100.0);
        EXPECT_EQ(av.geometry.base_width, c.width);
        EXPECT_EQ(av.geometry.base_height, 240u);
        EXPECT_EQ(front.get_region(), c.region);
        front.pictures.clear();
        front.run_frames(1);
        ASSERT_EQ(front.pictures.size(), 1u);
        EXPECT_EQ(front.pictures[0].width, c.width);
        // Main RAM as the front-end's cheats see it: 256 KB by default.
        EXPECT_EQ(front.get_memory_size(RETRO_MEMORY_SYSTEM_RAM), 256u * 1024);
        ASSERT_EQ(front.memory_map.size(), 1u);
        EXPECT_EQ(front.memory_map[0].ptr, front.get_memory_data(RETRO_MEMORY_SYSTEM_RAM));
        EXPECT_EQ(front.memory_map[0].len, 256u * 1024);
        EXPECT_EQ(front.memory_map[0].flags, RETRO_MEMDESC_SYSTEM_RAM);
        front.unload_game();
    }
}

// The bench scenarios: the pictures after several frame counts and the whole run's sound equal
// the headless runner's.
struct Scenario {
    const char* name;
    std::map<std::string, std::string> options;
    std::string rom;
    std::string args; // the same run for the headless runner
};

TEST_F(LibretroCoreTest, PicturesAndSoundEqualTheHeadlessRunners) {
    const Scenario scenarios[] = {
        {"cbios-idle", {}, "", "--model 1"},
        {"demo-msx2", {}, kDemo, "--model 1 --rom " + quoted(kDemo)},
        {"demo-fm",
         {{"msx_fm", "on"}, {"msx_audio", "on"}},
         kDemo,
         "--model 1 --fm --msx-audio --rom " + quoted(kDemo)},
        {"demo-msx1-ntsc",
         {{"msx_model", "MSX"}, {"msx_video_standard", "NTSC (60 Hz)"}},
         kDemo,
         "--model 0 --ntsc --rom " + quoted(kDemo)},
        {"screen8-commands", {}, kScreen8, "--model 1 --rom " + quoted(kScreen8)},
    };
    const int kFrames = 300, kChecks[] = {100, 220, 300};
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        front.options = s.options;
        front.pictures.clear();
        front.samples.clear();
        ASSERT_TRUE(front.load(s.rom.empty() ? nullptr : s.rom.c_str()));
        front.run_frames(kFrames);
        ASSERT_EQ(front.pictures.size(), size_t(kFrames));
        for (int frames : kChecks) {
            std::vector<int16_t> wav;
            const std::vector<uint16_t> expected =
                headless_frame(s.args, frames, frames == kFrames ? &wav : nullptr);
            EXPECT_TRUE(front.pictures[frames - 1].pixels == expected) << "frame " << frames;
            if (frames == kFrames) {
                EXPECT_GT(wav.size(), size_t(kFrames) * 700 * 2);
                EXPECT_TRUE(front.samples == wav)
                    << front.samples.size() << " samples, " << wav.size() << " in the WAV";
            }
        }
        front.unload_game();
    }
}

// Options changed while the core runs. The model starts the machine anew with the content
// (its frames are then a fresh run's); the video standard and the picture size change in place
// and are announced to the front-end.
TEST_F(LibretroCoreTest, OptionsChangedWhileRunning) {
    ASSERT_TRUE(front.load(kDemo.c_str()));
    front.run_frames(50);

    front.options = {{"msx_video_standard", "NTSC (60 Hz)"}, {"msx_render_size", "256x240"}};
    front.options_changed = true;
    front.run_frames(1);
    EXPECT_DOUBLE_EQ(front.av.timing.fps, 3579545.0 / 59736);
    EXPECT_EQ(front.av.geometry.base_width, 256u);
    EXPECT_EQ(front.pictures.back().width, 256u);
    EXPECT_EQ(front.get_region(), RETRO_REGION_NTSC);

    front.options["msx_model"] = "MSX";
    front.options["msx_render_size"] = "320x240";
    front.options_changed = true;
    front.pictures.clear();
    front.run_frames(200);
    EXPECT_TRUE(front.pictures.back().pixels ==
                headless_frame("--model 0 --ntsc --rom " + quoted(kDemo), 200));
    EXPECT_EQ(front.get_memory_size(RETRO_MEMORY_SYSTEM_RAM), 256u * 1024);
    front.unload_game();
}

// The front-end's reset button: the machine starts over from its system ROM with the same
// cartridge, its frames then those of a fresh start.
TEST_F(LibretroCoreTest, ResetStartsTheMachineOver) {
    ASSERT_TRUE(front.load(kDemo.c_str()));
    front.run_frames(300);
    front.reset();
    front.pictures.clear();
    front.run_frames(150);
    EXPECT_TRUE(front.pictures.back().pixels ==
                headless_frame("--model 1 --rom " + quoted(kDemo), 150));
    front.unload_game();
}

// The joypad through the key mapping (A: trigger A, the d-pad: the stick) and the keyboard by
// position reach the machine as these key scripts do. A joypad release reaches the machine one
// frame after it is seen, as in the program; a key event at the next frame's poll point.
TEST_F(LibretroCoreTest, JoypadAndKeyboardActAsTheKeyScript) {
    struct Hold {
        int from, frames;
        unsigned id; // a joypad button, or with `key` a keyboard key
        bool key;
    };
    const struct {
        const char* name;
        std::vector<Hold> holds;
        const char* script;
    } cases[] = {
        {"pad A", {{140, 5, RETRO_DEVICE_ID_JOYPAD_A, false}}, "140:JOY_FIRE1:6"},
        {"keyboard space", {{140, 5, RETROK_SPACE, true}}, "140:SPACE:5"},
        // Two screens on (SCREEN 2), where the stick moves the face.
        {"pad A twice, then right",
         {{140, 5, RETRO_DEVICE_ID_JOYPAD_A, false},
          {170, 5, RETRO_DEVICE_ID_JOYPAD_A, false},
          {200, 20, RETRO_DEVICE_ID_JOYPAD_RIGHT, false}},
         "140:JOY_FIRE1:6,170:JOY_FIRE1:6,200:JOY_RIGHT:21"},
        {"keyboard space twice, then cursor down",
         {{140, 5, RETROK_SPACE, true}, {170, 5, RETROK_SPACE, true}, {200, 20, RETROK_DOWN, true}},
         "140:SPACE:5,170:SPACE:5,200:DOWN:20"},
    };
    const int kFrames = 240; // the demo starts after C-BIOS's logo, at about frame 110
    const std::vector<uint16_t> untouched =
        headless_frame("--model 1 --rom " + quoted(kDemo), kFrames);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(front.load(kDemo.c_str()));
        front.pictures.clear();
        for (int f = 0; f < kFrames; ++f) {
            front.pad.clear();
            for (const Hold& h : c.holds) {
                const bool held = f >= h.from && f < h.from + h.frames;
                if (!h.key && held) front.pad.insert(h.id);
                if (h.key && f == h.from) front.key(true, h.id);
                if (h.key && f == h.from + h.frames) front.key(false, h.id);
            }
            front.run();
        }
        const std::vector<uint16_t> expected =
            headless_frame("--model 1 --rom " + quoted(kDemo) + " --keys " + c.script, kFrames);
        EXPECT_TRUE(expected != untouched) << "the input shows";
        EXPECT_TRUE(front.pictures.back().pixels == expected);
        front.unload_game();
    }
}

TEST(LibretroKeyboard, KeysTakeTheirMsxPlaces) {
    const struct {
        unsigned key;
        int row, mask;
    } cases[] = {
        {'0', 0, 0x01},
        {'7', 0, 0x80},
        {'8', 1, 0x01},
        {'=', 1, 0x08},
        {';', 1, 0x80},
        {'a', 2, 0x40},
        {'b', 2, 0x80},
        {'c', 3, 0x01},
        {'z', 5, 0x80},
        {RETROK_LSHIFT, 6, 0x01},
        {RETROK_F1, 6, 0x20},
        {RETROK_F5, 7, 0x02},
        {RETROK_RETURN, 7, 0x80},
        {RETROK_RIGHT, 8, 0x80},
        {RETROK_KP0, 9, 0x08},
        {RETROK_KP0 + 5, 10, 0x01},
        {RETROK_KP_PERIOD, 10, 0x80},
        {'A', 0, 0},
        {RETROK_F5 + 1, 0, 0},
        {RETROK_LAST, 0, 0},
    };
    for (const auto& c : cases) {
        const MatrixPlace p = msx_place_of_retro_key(c.key);
        EXPECT_EQ(p.mask, c.mask) << c.key;
        if (c.mask) {
            EXPECT_EQ(p.row, c.row) << c.key;
        }
    }
}

// A state taken after 150 frames, put back after 300 more: the next 300 frames repeat exactly.
TEST_F(LibretroCoreTest, StateRoundTripRepeatsTheFrames) {
    front.options = {{"msx_fm", "on"}, {"msx_audio", "on"}};
    ASSERT_TRUE(front.load(kDemo.c_str()));
    front.run_frames(150);
    const size_t size = front.serialize_size();
    ASSERT_GT(size, 256u * 1024 + 128u * 1024);
    std::vector<uint8_t> state(size);
    ASSERT_TRUE(front.serialize(state.data(), state.size()));
    EXPECT_FALSE(front.serialize(state.data(), state.size() - 1 - 256 * 1024))
        << "a buffer too small";

    front.pictures.clear();
    front.samples.clear();
    front.run_frames(300);
    const auto first = front.pictures;
    const size_t first_sound = front.samples.size();
    EXPECT_EQ(front.serialize_size(), size) << "the size is fixed per machine";

    ASSERT_TRUE(front.unserialize(state.data(), state.size()));
    front.pictures.clear();
    front.samples.clear();
    front.run_frames(300);
    ASSERT_EQ(front.pictures.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        ASSERT_TRUE(front.pictures[i].pixels == first[i].pixels) << "frame " << i;
    // (The sound goes on from the chips as they were, but not sample for sample: the output's
    // phase against the emulated clock is not part of the state.)
    EXPECT_NEAR(double(front.samples.size()), double(first_sound), 4.0);

    std::vector<uint8_t> damaged = state;
    damaged[0] ^= 0xFF;
    EXPECT_FALSE(front.unserialize(damaged.data(), damaged.size()));
}

// Zip archives are opened by the core: the first cartridge image inside is loaded.
TEST_F(LibretroCoreTest, LoadsACartridgeFromAZipArchive) {
    const std::string zip = dir.file("demo.zip"), inside = dir.file("game.rom");
    std::filesystem::copy_file(kDemo, inside);
    ASSERT_TRUE(
        testutil::shell("cd " + quoted(dir.path()) +
                        " && python3 -c \"import zipfile; "
                        "z = zipfile.ZipFile('demo.zip', 'w'); z.writestr('readme.txt', 'hi'); "
                        "z.write('game.rom'); z.close()\""));
    ASSERT_TRUE(front.load(zip.c_str()));
    front.run_frames(100);
    const std::vector<uint16_t> expected = headless_frame("--model 1 --rom " + quoted(kDemo), 100);
    EXPECT_TRUE(front.pictures.back().pixels == expected);
    front.unload_game();
    EXPECT_FALSE(front.load(dir.file("msx.rom.txt").c_str())) << "no image of any kind";
}

// A tape, alone or in a zip archive, goes into the tape deck: our tape loader starts its binary
// file as in the headless runner's run.
TEST_F(LibretroCoreTest, LoadsTapesByKind) {
    const std::string program = dir.file("program.bin"), cas = dir.file("game.cas");
    ASSERT_TRUE(
        testutil::shell("z80asm -o " + quoted(program) + " " +
                        quoted(std::string(MSX_SOURCE_DIR) + "/tests/storage/tape_program.asm")))
        << "needs Debian's z80asm";
    const std::vector<uint8_t> bytes = testutil::read_file(program);
    // A header block naming a binary file, then its block: begin, end, start and the bytes.
    std::vector<uint8_t> tape(kTapeHeader, kTapeHeader + 8);
    tape.insert(tape.end(), 10, 0xD0);
    for (char ch : std::string("TESTBN"))
        tape.push_back(uint8_t(ch));
    tape.insert(tape.end(), kTapeHeader, kTapeHeader + 8);
    const uint16_t begin = 0x9000, end = uint16_t(begin + bytes.size() - 1);
    tape.insert(tape.end(), {uint8_t(begin), uint8_t(begin >> 8), uint8_t(end), uint8_t(end >> 8),
                             uint8_t(begin), uint8_t(begin >> 8)});
    tape.insert(tape.end(), bytes.begin(), bytes.end());
    testutil::write_file(cas, tape);
    ASSERT_TRUE(
        testutil::shell("cd " + quoted(dir.path()) +
                        " && python3 -c \"import zipfile; z = zipfile.ZipFile('tape.zip', 'w'); "
                        "z.write('game.cas'); z.close()\""));

    const int kFrames = 600; // C-BIOS's logo, the tape loader and the program
    const std::vector<uint16_t> expected =
        headless_frame("--model 1 --tape " + quoted(cas), kFrames);
    EXPECT_TRUE(expected != headless_frame("--model 1", kFrames)) << "the tape shows";
    for (const std::string& content : {cas, dir.file("tape.zip")}) {
        SCOPED_TRACE(content);
        ASSERT_TRUE(front.load(content.c_str()));
        front.pictures.clear();
        front.run_frames(kFrames);
        EXPECT_TRUE(front.pictures.back().pixels == expected);
        front.unload_game();
    }
}

} // namespace
