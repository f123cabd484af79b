// Whole frames of real software compared with reference images a person has looked at.
// On a mismatch the new frame and a diff image are written next to the test build; setting
// MSX_REBASELINE=1 replaces the references instead (look at them before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_machine.h"
#include "video/png_io.h"

using namespace testutil;

namespace {

// Runs each listed case as its own parameterized test: the headless emulator is started as a
// separate process, saves a screenshot into a temporary directory, and that PNG is compared pixel
// by pixel with the stored reference. The case name ties the parts together, since it forms the
// test name, the reference file name and the names of the images written on a mismatch. Both
// pictures go through the same loader, so they are compared as 16-bit 565 pixels, not as PNG
// bytes.
struct ReferenceCase {
    const char* name;  // reference image tests/data/reference/<name>.png
    int model;
    const char* rom;   // under tests/data/roms, or none
    int frames;
    const char* keys;  // key script of the headless runner, or none
};

// The msxgl-text.rom cases differ only in their key script: msxgl_text1 sends none, and each
// following case repeats the previous script and adds one RIGHT, up to four for msxgl_graphic3.
const ReferenceCase kCases[] = {
    {"cbios_msx1", 0, nullptr, 600, nullptr},
    {"cbios_msx2", 1, nullptr, 600, nullptr},
    {"cbios_msx2plus", 2, nullptr, 600, nullptr},
    {"msxgl_text1", 1, "msxgl-text.rom", 600, nullptr},
    {"msxgl_graphic1", 1, "msxgl-text.rom", 600, "260:RIGHT:4"},
    {"msxgl_graphic2", 1, "msxgl-text.rom", 600, "260:RIGHT:4,320:RIGHT:4"},
    {"msxgl_text2", 1, "msxgl-text.rom", 600, "260:RIGHT:4,320:RIGHT:4,380:RIGHT:4"},
    {"msxgl_graphic3", 1, "msxgl-text.rom", 600, "260:RIGHT:4,320:RIGHT:4,380:RIGHT:4,440:RIGHT:4"},
    {"msxgl_sprite", 1, "msxgl-sprite.rom", 600, nullptr},
    {"transball_title", 0, "transball-en.rom", 900, nullptr},
    {"transball_game_msx2", 1, "transball-en.rom", 900, "600:SPACE:5"},
};

// Returns an empty vector when the PNG can't be read or isn't exactly FRAME_WIDTH x FRAME_HEIGHT,
// so a non-empty result always has the full pixel count.
std::vector<uint16_t> read_frame(const std::string& path) {
    std::vector<uint16_t> px(FRAME_WIDTH * FRAME_HEIGHT, 0);
    int w = 0, h = 0;
    if (!png_read_565(path.c_str(), px.data(), FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH, &w, &h) ||
        w != FRAME_WIDTH || h != FRAME_HEIGHT)
        px.clear();
    return px;
}

class ReferenceFrames : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceFrames, MatchTheReference) {
    const ReferenceCase& c = GetParam();
    TempDir dir;
    install_cbios(dir.path());
    const std::string shot = dir.file("frame.png");
    std::string cmd = std::string(MSX_HEADLESS) + " --dir " + dir.path() + " --model " +
                      std::to_string(c.model) + " --frames " + std::to_string(c.frames) +
                      " --screenshot " + shot;
    if (c.rom) cmd += std::string(" --rom ") + MSX_TEST_DATA + "/roms/" + c.rom;
    if (c.keys) cmd += std::string(" --keys ") + c.keys;
    // Only standard output is discarded; error output still reaches the test log.
    ASSERT_EQ(std::system((cmd + " >/dev/null").c_str()), 0) << cmd;

    const std::string reference = std::string(MSX_TEST_DATA) + "/reference/" + c.name + ".png";
    // Only the presence of the variable counts, so even MSX_REBASELINE=0 replaces the references.
    if (std::getenv("MSX_REBASELINE")) {
        std::filesystem::copy_file(shot, reference, std::filesystem::copy_options::overwrite_existing);
        GTEST_SKIP() << "re-baselined " << reference;
    }
    const auto got = read_frame(shot), want = read_frame(reference);
    // These two checks must precede the loop, which indexes want by the size of got.
    ASSERT_FALSE(got.empty());
    ASSERT_FALSE(want.empty()) << "missing reference " << reference;
    int differing = 0;
    std::vector<uint16_t> diff(got.size(), 0);
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i]) {
            ++differing;
            diff[i] = 0xF800; // red where the frames differ
        }
    if (differing) {
        const std::string out = std::string(MSX_BUILD_DIR) + "/reference-" + c.name;
        std::filesystem::copy_file(shot, out + "-got.png", std::filesystem::copy_options::overwrite_existing);
        png_write_565((out + "-diff.png").c_str(), diff.data(), FRAME_WIDTH, FRAME_HEIGHT, FRAME_WIDTH);
    }
    EXPECT_EQ(differing, 0) << "pixels differ from " << reference;
}

// The name becomes part of the gtest name, so it must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Software, ReferenceFrames, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
