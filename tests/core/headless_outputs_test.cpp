// The headless runner's outputs: the WAV streamed to its file as the run goes, refused when it
// could not hold the run, the old file replaced only at the end; every output path checked
// before the run; and the state next to the cartridge loaded only when asked for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "common/test_machine.h"
#include "common/test_process.h"

namespace {

using testutil::quoted;
using testutil::read_file;
using testutil::write_file;

uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}

class HeadlessOutputs : public ::testing::Test {
  protected:
    void SetUp() override {
        testutil::install_cbios(dir.path());
        testutil::write_file(dir.file("game.rom"), read_file(MSX_BUILD_DIR "/demo/demo.rom"));
    }
    // The runner in the test's folder with the demo as its cartridge; its exit status and how
    // long it took.
    int run(const std::string& args, double* seconds = nullptr, const std::string& prefix = "") {
        const auto t0 = std::chrono::steady_clock::now();
        const int status = std::system((prefix + quoted(MSX_HEADLESS) + " --dir " + quoted(dir.path()) +
                                        " --rom " + quoted(dir.file("game.rom")) + " " + args + " 2>/dev/null")
                                           .c_str());
        if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    testutil::TempDir dir;
};

TEST_F(HeadlessOutputs, TheWavIsStreamedAndItsSizesMatch) {
    const std::string wav = dir.file("out.wav");
    // 20,000 frames of sound are 70 MB of WAV: more than the runner may take in memory here,
    // so it must have written them out as it went.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const std::string limit; // the sanitizers' shadow memory needs more address space
#else
    const std::string limit = "ulimit -v 120000; ";
#endif
    ASSERT_EQ(run("--frames 20000 --wav " + quoted(wav), nullptr, limit), 0);
    const std::vector<uint8_t> f = read_file(wav);
    // 20,000 PAL frames of 71,364 cycles, give or take the line the run stops in.
    const double frames = 20000.0 * 71364 * 44100 / 3579545;
    ASSERT_GT(f.size(), 44u);
    EXPECT_NEAR(double(f.size() - 44) / 4, frames, 4);
    EXPECT_EQ(le32(f, 4), f.size() - 8);
    EXPECT_EQ(le32(f, 40), f.size() - 44);
    EXPECT_FALSE(std::filesystem::exists(wav + ".tmp"));
}

TEST_F(HeadlessOutputs, WhatAWavCannotHoldIsRefusedAtOnce) {
    const std::string wav = dir.file("old.wav");
    write_file(wav, {'o', 'l', 'd'});
    // 4 GB of sound are 6.8 hours: 1.3 million frames pass them; the largest count of all too.
    for (const char* frames : {"1300000", "9223372036854775807"}) {
        SCOPED_TRACE(frames);
        double took = 0;
        EXPECT_EQ(run(std::string("--frames ") + frames + " --wav " + quoted(wav), &took), 2);
        EXPECT_LT(took, 5.0);
        EXPECT_EQ(read_file(wav), std::vector<uint8_t>({'o', 'l', 'd'}));
    }
}

TEST_F(HeadlessOutputs, TheOldWavStaysUntilTheRunIsDone) {
    const std::string wav = dir.file("old.wav");
    write_file(wav, {'o', 'l', 'd'});
    // Killed in the middle of a long run: the old file is as it was.
    double took = 0;
    EXPECT_NE(run("--frames 1000000 --wav " + quoted(wav), &took, "timeout -s KILL 1 "), 0);
    EXPECT_GT(took, 0.9) << "it ran until it was killed";
    EXPECT_EQ(read_file(wav), std::vector<uint8_t>({'o', 'l', 'd'}));
    ASSERT_EQ(run("--frames 10 --wav " + quoted(wav)), 0);
    EXPECT_GT(read_file(wav).size(), 44u);
}

TEST_F(HeadlessOutputs, OutputPathsAreCheckedBeforeTheRun) {
    const std::string read_only = dir.file("read-only.png");
    write_file(read_only, {1});
    chmod(read_only.c_str(), 0444);
    const std::string missing = dir.file("no-such-folder/out");
    const std::string cases[] = {
        "--screenshot " + quoted(missing + ".png"), "--save-state " + quoted(missing + ".sta"),
        "--wav " + quoted(missing + ".wav"),        "--save-state " + quoted(dir.path()),
        "--screenshot " + quoted(read_only),
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c);
        double took = 0;
        // A run of days, refused at once.
        const int status = testutil::without_root([&] { return run("--frames 1000000 " + c, &took) == 2 ? 0 : 1; });
        EXPECT_EQ(status, 0);
        EXPECT_LT(took, 5.0);
    }
}

TEST_F(HeadlessOutputs, TheStateBesideTheCartridgeLoadsOnlyWhenAskedFor) {
    ASSERT_EQ(run("--frames 100 --save-state " + quoted(dir.file("game.sta"))), 0);
    ASSERT_EQ(run("--frames 101 --save-state " + quoted(dir.file("straight.sta"))), 0);
    ASSERT_EQ(run("--frames 1 --save-state " + quoted(dir.file("plain.sta"))), 0);
    ASSERT_EQ(run("--frames 1 --auto-state --save-state " + quoted(dir.file("auto.sta"))), 0);
    EXPECT_TRUE(read_file(dir.file("auto.sta")) == read_file(dir.file("straight.sta")));
    EXPECT_FALSE(read_file(dir.file("plain.sta")) == read_file(dir.file("straight.sta")));
}

} // namespace
