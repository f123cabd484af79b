// The demo cartridge (demo/demo.asm, built into <build>/demo/demo.rom) on each model: the screens
// it shows in turn and what they look like, the notes its three melodies leave in the sound, and
// the keys and joystick that steer it.
//
// The key frames are compared with the pictures in tests/data/demo. To draw them afresh, run the
// test with MSX_DEMO_PICTURES=<folder>: every key frame is written there as well, to be looked at
// and then copied over.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_machine.h"
#include "video/png_io.h"

using namespace testutil;

namespace {

const std::string kDemoRom = std::string(MSX_BUILD_DIR) + "/demo/demo.rom";
const std::string kPictures = std::string(MSX_TEST_DATA) + "/demo";

constexpr int kYjk = 12;          // shown_mode of the YJK screen (SCREEN 12)
constexpr int kOff = -1;          // shown_mode while the display is off
constexpr int kSceneFrames = 200; // each screen's time in the cartridge (4 s at 50 Hz)
constexpr int kKeyFrame = 100;    // frames into a screen that the key frame is taken
constexpr int kFrameWords = FRAME_WIDTH * FRAME_HEIGHT;

// What the screen shows: the screen mode, kYjk for YJK, kOff while the display is off.
int shown_mode(const VdpState& v) {
    if (!(v.Regs[1] & vdpbit::R1_BL)) return kOff;
    if ((v.ScrMode == scr::GRAPHIC6 || v.ScrMode == scr::GRAPHIC7) &&
        (v.Regs[25] & vdpbit::R25_YJK))
        return kYjk;
    return v.ScrMode;
}

struct Scene {
    int mode;
    const char* name; // BASIC's name for it, used in the picture file names
};
const Scene kText1{scr::TEXT1, "screen0"}, kGraphic1{scr::GRAPHIC1, "screen1"},
    kGraphic2{scr::GRAPHIC2, "screen2"}, kGraphic4{scr::GRAPHIC4, "screen5"},
    kGraphic7{scr::GRAPHIC7, "screen8"}, kYjkScene{kYjk, "screen12"};

struct ModelCase {
    int model;
    const char* name;
    std::vector<Scene> scenes; // in the order the demo shows them
};

const ModelCase kModels[] = {
    {0, "msx", {kText1, kGraphic1, kGraphic2}},
    {1, "msx2", {kText1, kGraphic1, kGraphic2, kGraphic4, kGraphic7}},
    {2, "msx2plus", {kText1, kGraphic1, kGraphic2, kGraphic4, kGraphic7, kYjkScene}},
};

void PrintTo(const ModelCase& c, std::ostream* os) {
    *os << c.name;
}

std::string picture_name(const ModelCase& c, size_t index) {
    return std::string(c.name) + "-" + std::to_string(index) + "-" + c.scenes[index].name + ".png";
}

// The demo on a machine of its own, rendering every frame into `frame` as the headless runner
// does.
struct DemoMachine {
    MachineConfig config;
    std::unique_ptr<Machine> m = std::make_unique<Machine>();
    std::vector<uint16_t> frame = std::vector<uint16_t>(kFrameWords, 0);

    DemoMachine(int model, const std::string& rom_dir) : config(bare_config(rom_dir, model)) {
        config.cartridge[0] = kDemoRom;
        m->render.frame = FrameTarget{frame.data(), FRAME_WIDTH, FRAME_HEIGHT};
        build_screen_eight_colors(m->render.screen_eight_colors, m->vdp.pixel_format);
    }
    bool start() {
        if (!machine_start(*m, config) || !m->mem.rom_data[0]) return false;
        m->state.draw_percent = 100;
        return true;
    }
    int step(int frames = 1) {
        run_frames(*m, uint64_t(frames));
        return shown_mode(m->vdp);
    }
    // Runs until the screen shows `mode`; false if it does not within `limit` frames.
    bool run_until(int mode, int limit) {
        for (int i = 0; i < limit; ++i)
            if (step() == mode) return true;
        return false;
    }
    uint8_t vram(uint32_t address) const { return m->vdp.Vram[address & vram_mask(m->vdp)]; }
    // X of sprite n in the attribute table (Y is the byte before).
    uint8_t sprite_x(int n) const { return vram(m->vdp.SprTab + 4 * uint32_t(n) + 1); }
    uint8_t sprite_y(int n) const { return vram(m->vdp.SprTab + 4 * uint32_t(n)); }
};

// A frame compared with a PNG picture: the pixels that differ inside the sprites' boxes and
// outside them. `inside` is -1 when the picture cannot be read.
struct Difference {
    long inside = -1, outside = -1;
};

// Frame pixels near the sprites on the screen (16x16 sprites, 4 pixels of margin for a sprite
// that a frame early or late stands a step away).
std::vector<bool> sprite_boxes(const DemoMachine& dm) {
    std::vector<bool> box(kFrameWords, false);
    const VdpState& v = dm.m->vdp;
    if (is_text_mode(v.ScrMode) || (v.Regs[8] & vdpbit::R8_SPD)) return box;
    const bool mode2 = v.ScrMode >= scr::GRAPHIC3;
    for (int n = 0; n < 32; ++n) {
        const int y = dm.sprite_y(n);
        if (y == (mode2 ? 216 : 208)) break;
        const int top = dm.m->render.top_border + (y + 1) % 256, left = 32 + dm.sprite_x(n);
        for (int row = top - 4; row < top + 20; ++row)
            for (int col = left - 4; col < left + 20; ++col)
                if (row >= 0 && row < FRAME_HEIGHT && col >= 0 && col < FRAME_WIDTH)
                    box[size_t(row * FRAME_WIDTH + col)] = true;
    }
    return box;
}

Difference compare(const std::vector<uint16_t>& frame, const std::vector<bool>& box,
                   const std::string& path) {
    std::vector<uint16_t> picture(kFrameWords, 0);
    int w = 0, h = 0;
    Difference d;
    if (!png_read_565(path.c_str(), picture.data(), FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH, &w,
                      &h) ||
        w != FRAME_WIDTH || h != FRAME_HEIGHT)
        return d;
    d.inside = d.outside = 0;
    for (int i = 0; i < kFrameWords; ++i)
        if (frame[i] != picture[i]) ++(box[size_t(i)] ? d.inside : d.outside);
    return d;
}

class DemoTest : public ::testing::TestWithParam<ModelCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(kDemoRom))
            << "build the demo target first: " << kDemoRom;
        install_cbios(dir.path());
    }
    TempDir dir;
};

// One screen as the demo showed it: its mode, first frame, length and key frame.
struct Shown {
    int mode = kOff;
    uint64_t first = 0;
    uint64_t frames = 0;
    std::vector<uint16_t> key_frame;
    std::vector<bool> sprite_box; // where the sprites were at the key frame
};

// The screens come in the model's order, each for its 4 seconds with a short dark pause for
// building the next, and then the demo starts over; every key frame matches its picture.
TEST_P(DemoTest, ShowsItsScreensInTurn) {
    const ModelCase& c = GetParam();
    DemoMachine dm(c.model, dir.path());
    ASSERT_TRUE(dm.start());

    // Per frame: the mode shown, grouped into runs; a key frame and the SCREEN 5 sprite colours
    // from every run that lasts long enough.
    std::vector<Shown> runs;
    std::vector<uint8_t> line_colours[2]; // sprite 1's line colours at the key frame, 2 frames on
    const int limit = 300 + int(c.scenes.size() + 1) * (kSceneFrames + 40);
    for (int i = 0; i < limit; ++i) {
        const int mode = dm.step();
        if (runs.empty() || runs.back().mode != mode) {
            runs.emplace_back();
            runs.back().mode = mode;
            runs.back().first = dm.m->frame_count;
        }
        Shown& run = runs.back();
        ++run.frames;
        if (mode == kOff) continue;
        if (run.frames == kKeyFrame) {
            run.key_frame = dm.frame;
            run.sprite_box = sprite_boxes(dm);
        }
        if (mode == scr::GRAPHIC4 && (run.frames == kKeyFrame || run.frames == kKeyFrame + 2)) {
            auto& colours = line_colours[run.frames == kKeyFrame ? 0 : 1];
            for (uint32_t a = 0x7410; a < 0x7420; ++a)
                colours.push_back(dm.vram(a));
        }
    }

    // The demo's screens start with its first TEXT1 screen (C-BIOS's own screens come before).
    auto first = std::find_if(runs.begin(), runs.end(), [](const Shown& r) {
        return r.mode == scr::TEXT1 && r.frames > kKeyFrame;
    });
    ASSERT_NE(first, runs.end()) << "the demo's first screen never appeared";
    std::vector<const Shown*> shown;
    for (auto r = first; r != runs.end(); ++r) {
        if (r->mode == kOff) {
            EXPECT_LT(r->frames, 50u) << "building a screen took " << r->frames << " frames";
            continue;
        }
        shown.push_back(&*r);
    }
    ASSERT_GE(shown.size(), c.scenes.size() + 1)
        << "the demo did not come round to its first screen";

    const char* write_to = std::getenv("MSX_DEMO_PICTURES");
    for (size_t i = 0; i < c.scenes.size(); ++i) {
        SCOPED_TRACE(picture_name(c, i));
        const Shown& s = *shown[i];
        EXPECT_EQ(s.mode, c.scenes[i].mode);
        EXPECT_NEAR(double(s.frames), kSceneFrames, 3.0)
            << "screen " << i << " from frame " << s.first;
        ASSERT_EQ(s.key_frame.size(), size_t(kFrameWords));
        if (write_to)
            png_write_565((std::string(write_to) + "/" + picture_name(c, i)).c_str(),
                          s.key_frame.data(), FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH);
        const Difference d =
            compare(s.key_frame, s.sprite_box, kPictures + "/" + picture_name(c, i));
        if (d.inside < 0) {
            ADD_FAILURE() << "no picture " << picture_name(c, i);
            continue;
        }
        // The picture is exact; sprites a frame early or late change a few hundred pixels.
        EXPECT_EQ(d.outside, 0) << "pixels away from the sprites differ";
        EXPECT_LE(d.inside, 600) << "pixels at the sprites differ";
    }
    EXPECT_EQ(shown[c.scenes.size()]->mode, scr::TEXT1)
        << "after the last screen the demo starts over";

    // SCREEN 5's mode-2 sprites have a colour per line, and the colours run down the sprites.
    if (c.model >= 1) {
        ASSERT_EQ(line_colours[0].size(), 16u);
        ASSERT_EQ(line_colours[1].size(), 16u);
        std::vector<uint8_t> distinct = line_colours[0];
        std::sort(distinct.begin(), distinct.end());
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        EXPECT_GE(distinct.size(), 8u);
        // The rainbow moves down one line every two frames.
        EXPECT_TRUE(std::equal(line_colours[0].begin(), line_colours[0].end() - 1,
                               line_colours[1].begin() + 1))
            << "the line colours did not follow each other";
    }
}

// Cursor keys and the joystick move the face in SCREEN 2, the balls move on their own, and
// SPACE or the joystick's fire button go on to the next screen at once.
TEST_P(DemoTest, KeysAndJoystickSteerIt) {
    const ModelCase& c = GetParam();
    DemoMachine dm(c.model, dir.path());
    ASSERT_TRUE(dm.start());
    ASSERT_TRUE(dm.run_until(scr::GRAPHIC2, 1200));
    dm.step(10);
    const uint8_t face_x = dm.sprite_x(0), face_y = dm.sprite_y(0), ball_x = dm.sprite_x(1);

    set_msx_key(*dm.m, msx_key_by_name("RIGHT"), true); // 20 frames: 2 pixels a frame
    dm.step(20);
    set_msx_key(*dm.m, msx_key_by_name("RIGHT"), false);
    dm.step(2);
    EXPECT_NEAR(dm.sprite_x(0) - face_x, 40, 2) << "cursor right";
    EXPECT_EQ(dm.sprite_y(0), face_y);
    EXPECT_NE(dm.sprite_x(1), ball_x) << "the ball stood still";

    const uint8_t moved_x = dm.sprite_x(0);
    set_msx_key(*dm.m, msx_key_by_name("JOY_UP"), true); // 10 frames
    dm.step(10);
    set_msx_key(*dm.m, msx_key_by_name("JOY_UP"), false);
    dm.step(2);
    EXPECT_NEAR(face_y - dm.sprite_y(0), 20, 2) << "joystick up";
    EXPECT_EQ(dm.sprite_x(0), moved_x);

    // SPACE: the next screen comes long before its 4 seconds are up.
    const int next = c.model == 0 ? scr::TEXT1 : scr::GRAPHIC4;
    set_msx_key(*dm.m, KEY_SPACE, true);
    dm.step(2);
    set_msx_key(*dm.m, KEY_SPACE, false);
    EXPECT_TRUE(dm.run_until(next, 60)) << "SPACE did not change the screen";

    // Fire: and the one after.
    const int after = c.model == 0 ? scr::GRAPHIC1 : scr::GRAPHIC7;
    dm.step(5);
    set_msx_key(*dm.m, msx_key_by_name("JOY_FIRE1"), true);
    dm.step(2);
    set_msx_key(*dm.m, msx_key_by_name("JOY_FIRE1"), false);
    EXPECT_TRUE(dm.run_until(after, 60)) << "fire did not change the screen";
}

// ---------------------------------------------------------------------------------------------
// Sound through the headless runner

int run_command(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The left channel of a 16-bit stereo WAV file as the headless runner writes it.
std::vector<float> read_wav_left(const std::string& path) {
    const std::vector<uint8_t> file = read_file(path);
    std::vector<float> out;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const uint32_t size =
            file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | uint32_t(file[at + 7]) << 24;
        if (std::string(file.begin() + long(at), file.begin() + long(at) + 4) == "data") {
            for (size_t i = at + 8; i + 4 <= at + 8 + size && i + 4 <= file.size(); i += 4)
                out.push_back(float(int16_t(file[i] | file[i + 1] << 8)));
            break;
        }
        at += 8 + size;
    }
    return out;
}

constexpr double kRate = 44100;
constexpr int kWindow = 8192; // 0.19 s, a note lasts 0.4 s
constexpr int kHop = 2048;

// The share of a window's power (after removing its mean, under a Hann window) that lies at
// `freq`: about 1 for a pure tone at that frequency, near 0 where there is none.
double tone_share(const float* x, double freq) {
    static const std::vector<double> hann = [] {
        std::vector<double> w(kWindow);
        for (int i = 0; i < kWindow; ++i)
            w[i] = 0.5 - 0.5 * std::cos(2 * M_PI * i / (kWindow - 1));
        return w;
    }();
    double mean = 0;
    for (int i = 0; i < kWindow; ++i)
        mean += x[i];
    mean /= kWindow;
    const double coeff = 2 * std::cos(2 * M_PI * freq / kRate);
    double s1 = 0, s2 = 0, energy = 0;
    for (int i = 0; i < kWindow; ++i) {
        const double v = (x[i] - mean) * hann[i];
        energy += v * v;
        const double s0 = v + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    if (energy <= 0) return 0;
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 3 * power / (kWindow * energy);
}

struct NoteFound {
    double share = 0; // the largest share over all windows
    double found = 0; // the frequency of the strongest peak nearby in that window
};

NoteFound find_note(const std::vector<float>& samples, double freq) {
    NoteFound best;
    size_t best_at = 0;
    for (size_t at = 0; at + kWindow <= samples.size(); at += kHop) {
        const double share = tone_share(samples.data() + at, freq);
        if (share > best.share) {
            best.share = share;
            best_at = at;
        }
    }
    double peak = 0;
    for (double f = freq * 0.98; f <= freq * 1.02; f += freq * 0.0002) {
        const double share = tone_share(samples.data() + best_at, f);
        if (share > peak) {
            peak = share;
            best.found = f;
        }
    }
    return best;
}

struct Note {
    const char* name;
    double hz; // what the chip makes of the period or F-number the demo writes
};
// PSG: 3579545 / (32 x period).
const Note kPsgNotes[] = {{"C5", 522.71}, {"D5", 588.74}, {"E5", 658.00}, {"F5", 699.13},
                          {"G5", 782.24}, {"A5", 880.79}, {"C6", 1045.43}};
// SCC: 3579545 / (32 x (period + 1)).
const Note kSccNotes[] = {
    {"E4", 329.97}, {"F4", 349.56}, {"G4", 392.49}, {"A4", 440.40}, {"B4", 494.96}};
// OPLL: F-number x 3579545 / 72 / 2^(19 - block), block 3.
const Note kOpllNotes[] = {{"A2", 110.00}, {"C3", 130.48}, {"D3", 147.17}, {"E3", 164.62},
                           {"F3", 174.48}, {"G3", 195.72}, {"A3", 220.00}, {"B3", 247.31}};

constexpr double kPresent = 0.05; // a note that plays holds at least this share somewhere
constexpr double kAbsent = 0.01;  // a chip that is silent leaves less than this at its notes

// Runs the demo in the headless runner for 14 seconds (the 6.4-second tune twice, after C-BIOS's
// start) and returns the sound; the final frame goes to `screenshot` when given.
std::vector<float> record(const std::string& dir, int model, bool fm,
                          const std::string& screenshot) {
    const std::string wav = dir + (fm ? "/fm.wav" : "/demo.wav");
    std::string command = std::string(MSX_HEADLESS) + " --dir '" + dir + "' --model " +
                          std::to_string(model) + " --rom '" + kDemoRom + "' --frames 700 --wav '" +
                          wav + "'";
    if (fm) command += " --fm";
    if (!screenshot.empty()) command += " --screenshot '" + screenshot + "'";
    EXPECT_EQ(run_command(command), 0) << command;
    return read_wav_left(wav);
}

std::string describe(const char* chip, const Note& n, const NoteFound& f) {
    std::ostringstream s;
    s << chip << " " << n.name << " " << n.hz << " Hz: found at " << f.found << " Hz, share "
      << f.share;
    return s.str();
}

// The WAV holds every note of the PSG and SCC melodies and, only with --fm, of the FM bass; each
// is found within half a percent of the frequency its period or F-number gives. The final frame
// of the run is SCREEN 2.
TEST_P(DemoTest, PlaysTheNotesOfEachChip) {
    const ModelCase& c = GetParam();
    const std::string shot = dir.file("end.png");
    const std::vector<float> plain = record(dir.path(), c.model, false, shot);
    const std::vector<float> fm = record(dir.path(), c.model, true, "");
    ASSERT_GT(plain.size(), size_t(kRate * 13));
    ASSERT_GT(fm.size(), size_t(kRate * 13));

    auto expect_present = [](const char* chip, const std::vector<float>& samples, const Note& n) {
        const NoteFound f = find_note(samples, n.hz);
        std::printf("  %s\n", describe(chip, n, f).c_str());
        EXPECT_GE(f.share, kPresent) << describe(chip, n, f);
        EXPECT_NEAR(f.found, n.hz, n.hz * 0.005) << describe(chip, n, f);
    };
    for (const Note& n : kPsgNotes)
        expect_present("PSG", plain, n);
    for (const Note& n : kSccNotes)
        expect_present("SCC", plain, n);
    for (const Note& n : kOpllNotes) {
        const NoteFound off = find_note(plain, n.hz);
        std::printf("  without --fm: %s\n", describe("OPLL", n, off).c_str());
        EXPECT_LT(off.share, kAbsent) << "without --fm: " << describe("OPLL", n, off);
        expect_present("OPLL", fm, n);
    }

    std::vector<uint16_t> end(kFrameWords, 0);
    ASSERT_TRUE(png_read_565(shot.c_str(), end.data(), FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH));
    const Difference d =
        compare(end, std::vector<bool>(kFrameWords, false), kPictures + "/" + picture_name(c, 2));
    ASSERT_GE(d.outside, 0);
    // The same picture, with the sprites elsewhere.
    EXPECT_LE(d.outside, kFrameWords / 20)
        << d.outside << " pixels differ from the SCREEN 2 picture";
}

INSTANTIATE_TEST_SUITE_P(Models, DemoTest, ::testing::ValuesIn(kModels),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
