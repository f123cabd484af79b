// What the machine reads from the user's files: only regular files, never waiting on a FIFO or
// reading a device without end, and never more of a cartridge than the largest one holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>

#include "common/test_machine.h"
#include "core/load_file.h"
#include "core/savestate.h"
#include "video/png_io.h"

using namespace testutil;

namespace {

// Peak and current resident memory of this process in kB (VmHWM, VmRSS).
long status_kb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, std::strlen(field), field) == 0)
            return std::atol(line.c_str() + std::strlen(field) + 1);
    return -1;
}

enum Outcome : int { REFUSED = 0, ACCEPTED = 1, SLOW = 2, BIG = 3, NO_MEASURE = 4, HUNG = 5 };

// Runs `read` in a child process, which a hang cannot outlive: the child ends after 5 seconds.
// REFUSED or ACCEPTED as `read` answered, when it took under a second and its peak memory grew
// by less than 50 MB.
int in_child(const std::function<bool()>& read) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(5);
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from now
        const long before = status_kb("VmRSS:");
        const auto t0 = std::chrono::steady_clock::now();
        const bool accepted = read();
        const auto took = std::chrono::steady_clock::now() - t0;
        const long peak = status_kb("VmHWM:");
        if (before < 0 || peak < 0) _exit(NO_MEASURE);
        if (took >= std::chrono::seconds(1)) _exit(SLOW);
        if (peak - before >= 50 * 1024) _exit(BIG);
        _exit(accepted ? ACCEPTED : REFUSED);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (WIFSIGNALED(status)) return HUNG;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class UnsafeInputs : public ::testing::Test {
  protected:
    void SetUp() override {
        install_cbios(dir.path());
        fifo = dir.file("fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        zero_link = dir.file("zero.rom");
        ASSERT_EQ(symlink("/dev/zero", zero_link.c_str()), 0);
        // 2 GB that take no room: a sparse file.
        huge = dir.file("huge.rom");
        const int fd = open(huge.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(2) << 30), 0);
        close(fd);
        ASSERT_TRUE(machine_start(m, bare_config(dir.path())));
    }

    TempDir dir;
    std::string fifo, zero_link, huge;
    Machine m;
};

TEST_F(UnsafeInputs, FifosDevicesAndHugeFilesAreRefusedAtOnce) {
    uint16_t pixels[4];
    int w = 0, h = 0;
    const struct {
        const char* reader;
        std::function<bool(const std::string&)> read;
    } readers[] = {
        {"cartridge", [&](const std::string& p) { return load_cartridge(m.mem, p, 0); }},
        {"state", [&](const std::string& p) { return load_state(m, p); }},
        {"disk", [&](const std::string& p) { return insert_disk(m.drives, 0, p.c_str()); }},
        {"compressed disk",
         [&](const std::string& p) {
             const std::string dsz = dir.file("link.dsz");
             std::remove(dsz.c_str());
             return symlink(p.c_str(), dsz.c_str()) == 0 && insert_disk(m.drives, 0, dsz.c_str());
         }},
        {"tape", [&](const std::string& p) { return open_tape(m.tape, p.c_str()); }},
        {"thumbnail",
         [&](const std::string& p) { return png_read_565(p.c_str(), pixels, 2, 2, 2, &w, &h); }},
        {"ROM file",
         [&](const std::string& p) {
             std::vector<uint8_t> out;
             return load_file(p, 16384, out);
         }},
    };
    for (const auto& r : readers) {
        for (const std::string* input : {&fifo, &zero_link}) {
            SCOPED_TRACE(std::string(r.reader) + " from " + *input);
            EXPECT_EQ(in_child([&] { return r.read(*input); }), REFUSED);
        }
    }
    // A 2 GB file: no cartridge is that big, and no more than the largest one is read.
    EXPECT_EQ(in_child([&] { return load_cartridge(m.mem, huge, 0); }), REFUSED);
    EXPECT_EQ(in_child([&] { return load_state(m, huge); }), REFUSED);
}

TEST_F(UnsafeInputs, CartridgeSizesUpToTheLargestLoad) {
    // Reading stops one byte past the limit; a file of exactly the limit is whole.
    std::vector<uint8_t> out;
    const std::vector<uint8_t> largest = numbered_rom(MAX_ROM_BLOCKS);
    write_file(dir.file("largest.rom"), largest);
    EXPECT_TRUE(load_whole_file(dir.file("largest.rom"), MAX_CARTRIDGE_SIZE, out));
    EXPECT_EQ(out.size(), MAX_CARTRIDGE_SIZE);
    EXPECT_TRUE(load_cartridge(m.mem, dir.file("largest.rom"), 0));
    std::vector<uint8_t> too_big = largest;
    too_big.push_back(0);
    write_file(dir.file("too_big.rom"), too_big);
    EXPECT_FALSE(load_whole_file(dir.file("too_big.rom"), MAX_CARTRIDGE_SIZE, out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(load_cartridge(m.mem, dir.file("too_big.rom"), 0));
    EXPECT_EQ(m.mem.rom_data[0], nullptr);

    // A symbolic link to a cartridge is followed; a folder is no file.
    ASSERT_EQ(symlink(dir.file("largest.rom").c_str(), dir.file("link.rom").c_str()), 0);
    EXPECT_TRUE(load_cartridge(m.mem, dir.file("link.rom"), 1));
    EXPECT_FALSE(load_whole_file(dir.path(), MAX_CARTRIDGE_SIZE, out));
    EXPECT_EQ(open_regular_file(dir.path().c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, EINVAL);
}

} // namespace
