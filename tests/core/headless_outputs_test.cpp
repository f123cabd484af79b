// The headless runner's outputs: the WAV streamed to its file as the run goes, refused when it
// could not hold the run, the old file replaced only at the end; every output path checked
// before the run; and the state next to the cartridge loaded only when asked for.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // The runner's peak resident size in KB, from a process of its own (whose children are the
    // runner alone; under qemu-user that is the emulator with the guest's memory), or -1 when
    // the run failed.
    long peak_kb(const std::string& args) {
        int fds[2];
        if (pipe(fds) != 0) return -1;
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            long kb = -1;
            if (run(args) == 0) {
                rusage u{};
                getrusage(RUSAGE_CHILDREN, &u);
                kb = u.ru_maxrss;
            }
            _exit(write(fds[1], &kb, sizeof kb) == sizeof kb ? 0 : 1);
        }
        close(fds[1]);
        long kb = -1;
        if (read(fds[0], &kb, sizeof kb) != sizeof kb) kb = -1;
        close(fds[0]);
        waitpid(pid, nullptr, 0);
        return kb;
    }
    testutil::TempDir dir;
};

TEST_F(HeadlessOutputs, TheWavIsStreamedAndItsSizesMatch) {
    const std::string wav = dir.file("out.wav");
    // 20,000 frames of sound are 70 MB of WAV: a runner that kept them in memory would grow by
    // that much over a run of 200 frames, one that writes them out as it goes stays as it was.
    const long small = peak_kb("--frames 200 --wav " + quoted(wav));
    ASSERT_GT(small, 0);
    const long large = peak_kb("--frames 20000 --wav " + quoted(wav));
    ASSERT_GT(large, 0);
    EXPECT_LT(large, small + 35 * 1024) << "peak " << large << " KB against " << small << " KB";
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
