/*
 * Boots C-BIOS without a cartridge on each of three models and reads the screen text and font
 * straight from video memory after a fixed number of frames. The other tests start the headless
 * program through a shell with run_headless and judge it only by exit status and standard error.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "common/test_machine.h"

using namespace testutil;

namespace {

struct BootCase {
    int model;
    // Becomes the end of the test's name, where GoogleTest takes only letters, digits and
    // underscores: hence "MSX2plus".
    const char* name;
};

class CbiosBootTest : public ::testing::TestWithParam<BootCase> {
  protected:
    void SetUp() override { install_cbios(dir.path()); }
    TempDir dir;
};

// Without a cartridge C-BIOS enables the display, loads its font and prints that it found none.
TEST_P(CbiosBootTest, ReachesItsNoCartridgeScreen) {
    auto m = std::make_unique<Machine>();
    ASSERT_TRUE(machine_start(*m, bare_config(dir.path(), GetParam().model)));
    run_frames(*m, 600);
    const VdpState& v = m->vdp;
    EXPECT_TRUE(v.Regs[1] & vdpbit::R1_BL) << "display enabled";
    // Stops here in another mode, since the 32 by 24 table read below fits this one.
    ASSERT_EQ(v.ScrMode, scr::GRAPHIC1);
    const std::string screen = vram_text(*m, v.ChrTab, 32 * 24);
    EXPECT_NE(screen.find("C-BIOS"), std::string::npos) << screen;
    EXPECT_NE(screen.find("No cartridge found."), std::string::npos) << screen;
    // The font: printable glyphs are drawn, and different letters look different.
    auto glyph = [&](char c) { return vram_text(*m, v.ChrGen + uint32_t(uint8_t(c)) * 8, 8); };
    // A glyph is eight bytes: 'C' is code 67, so its pattern starts 536 bytes into the table.
    EXPECT_NE(glyph('C'), glyph('B'));
    EXPECT_NE(glyph('C'), std::string(8, '.'));
}

INSTANTIATE_TEST_SUITE_P(Models, CbiosBootTest,
                         ::testing::Values(BootCase{0, "MSX"}, BootCase{1, "MSX2"}, BootCase{2, "MSX2plus"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs the headless runner; returns its exit status and what it printed on standard error.
int run_headless(const std::string& args, std::string* err) {
    // The order matters: standard error joins the pipe first, then standard output alone is
    // dropped. Swapped, both would be lost.
    const std::string cmd = std::string(MSX_HEADLESS) + " " + args + " 2>&1 >/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    // When popen fails, -1 does not count as a normal exit, so the result is -1 too.
    const int status = p ? pclose(p) : -1;
    if (err) *err = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HeadlessRunner, RunsEachModelAndReportsStats) {
    TempDir dir;
    install_cbios(dir.path());
    for (int model : {0, 1, 2}) {
        std::string err;
        EXPECT_EQ(run_headless("--dir " + dir.path() + " --model " + std::to_string(model) + " --frames 50 --stats", &err), 0);
        // The space after 50 keeps a count such as 500 from matching.
        EXPECT_NE(err.find("frames=50 "), std::string::npos) << err;
    }
}

TEST(HeadlessRunner, BadInputGivesOneLineAndStatus2) {
    TempDir dir;
    install_cbios(dir.path());
    std::filesystem::remove(dir.file("msx2.rom"));
    struct {
        std::string args;
        std::string names;
    } cases[] = {
        {"--dir " + dir.path() + " --model 1", "msx2.rom"},
        {"--dir " + dir.path() + " --model 7", "--model"},
        {"--dir " + dir.path() + " --frobnicate", "--frobnicate"},
        {"--dir " + dir.path() + " --model 0 --rom " + dir.file("none.rom"), "none.rom"},
        {"--dir " + dir.path() + " --model 0 --keys 10:NOSUCHKEY:5", "NOSUCHKEY"},
        {"--dir /nonexistent-folder", "nonexistent-folder"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(run_headless(c.args, &err), 2) << c.args;
        EXPECT_NE(err.find(c.names), std::string::npos) << err;
        // Position 0: the output must begin with the program's name.
        EXPECT_EQ(err.find("msx-headless: "), 0u) << err;
    }
}

} // namespace
