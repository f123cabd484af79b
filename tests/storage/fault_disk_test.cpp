// Disk images that change under the running machine: removed, made read-only, cut short,
// refusing transfers or running into the file-size limit while they sit in a drive. The driver
// routines answer with the disk error codes and the program goes on.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "storage/storage_test.h"

namespace {

using storagetest::pattern;
using storagetest::pattern_image;
using testutil::quoted;
using testutil::shell;
using testutil::without_root;

constexpr uint16_t BUFFER = 0x9000;      // DSKIO transfers
constexpr uint16_t DPB_ADDRESS = 0xA000; // GETDPB and DSKCHG parameter block
constexpr uint8_t FORMAT_360K = 2;       // DSKFMT choice

constexpr uint16_t error_af(uint8_t code) {
    return uint16_t(code << 8 | FLAG_C);
}

class DiskFaults : public storagetest::TrapTest {
  protected:
    void SetUp() override {
        TrapTest::SetUp();
        path = image("game.dsk", pattern_image(1440));
        ASSERT_TRUE(insert_disk(m.drives, 0, path.c_str()));
    }

    // Each routine on drive 0 as the disk ROM calls it; the AF pair it returns.
    uint16_t dskio(bool write, uint8_t count = 2, uint16_t first = 10) {
        dskio_args(0, count, MEDIA_720K, first, BUFFER, write);
        call(trap::DSKIO);
        return m.cpu.af;
    }
    uint16_t getdpb() { return parameter_block(trap::GETDPB); }
    uint16_t dskchg() { return parameter_block(trap::DSKCHG); }
    uint16_t dskfmt() {
        m.cpu.af = uint16_t(FORMAT_360K << 8);
        m.cpu.de = 0x0000; // D: drive 0
        call(trap::DSKFMT);
        return m.cpu.af;
    }

    void fill_buffer(uint8_t value, int sectors = 2) {
        for (int i = 0; i < sectors * SECTOR_SIZE; ++i)
            ram(uint16_t(BUFFER + i)) = value;
    }
    // How many bytes of `sectors` sectors at BUFFER hold `value`.
    int buffer_bytes(uint8_t value, int sectors = 2) {
        int n = 0;
        for (int i = 0; i < sectors * SECTOR_SIZE; ++i)
            n += ram(uint16_t(BUFFER + i)) == value;
        return n;
    }

    std::string path;

  private:
    uint16_t parameter_block(uint16_t routine) {
        m.cpu.af = 0x0000; // A: drive 0
        m.cpu.hl = DPB_ADDRESS;
        call(routine);
        return m.cpu.af;
    }
};

TEST_F(DiskFaults, RemovedImageServesTheOpenFileThenTheDriveIsNotReady) {
    ASSERT_EQ(unlink(path.c_str()), 0);
    // The open descriptor keeps the file's data: the running program reads and writes on.
    fill_buffer(0x5A);
    EXPECT_FALSE(dskio(true) & FLAG_C);
    fill_buffer(0x00);
    EXPECT_FALSE(dskio(false) & FLAG_C);
    EXPECT_EQ(buffer_bytes(0x5A), 2 * SECTOR_SIZE);
    EXPECT_FALSE(getdpb() & FLAG_C);

    // Inserting the name again, as a machine start or the file selector does, finds nothing:
    // the drive is empty and every routine reports it not ready.
    EXPECT_FALSE(insert_disk(m.drives, 0, path.c_str()));
    EXPECT_EQ(dskio(false), error_af(diskerr::NOT_READY));
    EXPECT_EQ(b(), 2);
    EXPECT_EQ(dskio(true), error_af(diskerr::NOT_READY));
    EXPECT_EQ(getdpb(), error_af(diskerr::NOT_READY));
    EXPECT_EQ(dskchg(), error_af(diskerr::NOT_READY));
    EXPECT_EQ(dskfmt(), error_af(diskerr::NOT_READY));
}

TEST_F(DiskFaults, ImageMadeReadOnlyIsProtectedFromItsNextInsertion) {
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const int failed = without_root([&] {
        // The descriptor was opened for writing before the change, and permissions count
        // when a file is opened: this write still lands.
        fill_buffer(0x11);
        if (dskio(true, 1, 20) & FLAG_C) return 1;
        // Inserted again (a restart, the file selector): read-only, and writes fail.
        if (!insert_disk(m.drives, 0, path.c_str()) || !m.drives.drive[0].read_only) return 2;
        fill_buffer(0x22);
        if (dskio(true) != error_af(diskerr::WRITE_PROTECTED) || b() != 2) return 3;
        if (dskfmt() != error_af(diskerr::WRITE_PROTECTED)) return 4;
        fill_buffer(0x00);
        if ((dskio(false, 1, 20) & FLAG_C) || buffer_bytes(0x11, 1) != SECTOR_SIZE) return 5;
        return 0;
    });
    EXPECT_EQ(failed, 0);
    std::vector<uint8_t> expected = pattern_image(1440);
    std::fill_n(expected.begin() + 20 * SECTOR_SIZE, SECTOR_SIZE, 0x11);
    EXPECT_TRUE(testutil::read_file(path) == expected) << "only the write before the insertion";
}

TEST_F(DiskFaults, ImageCutShortWhileInserted) {
    // Another program leaves 12 sectors: reads past them are data errors after the sectors
    // that were still there; sector 0 is still readable.
    ASSERT_EQ(truncate(path.c_str(), 12 * SECTOR_SIZE), 0);
    fill_buffer(0xEE, 4);
    EXPECT_EQ(dskio(false, 4, 10), error_af(diskerr::DATA_ERROR));
    EXPECT_EQ(b(), 2);
    EXPECT_EQ(ram(BUFFER + 2 * SECTOR_SIZE - 1), pattern(11, 511));
    EXPECT_EQ(ram(BUFFER + 2 * SECTOR_SIZE), 0xEE);
    EXPECT_FALSE(getdpb() & FLAG_C);

    // Emptied to nothing: no boot sector for the parameter block.
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    EXPECT_EQ(dskio(false), error_af(diskerr::DATA_ERROR));
    EXPECT_EQ(getdpb(), error_af(diskerr::OTHER_ERROR));
    EXPECT_EQ(dskchg(), error_af(diskerr::OTHER_ERROR));
    // Nor are there sectors to write: the image is not grown.
    fill_buffer(0x77);
    EXPECT_EQ(dskio(true, 2, 3), error_af(diskerr::RECORD_NOT_FOUND));
    EXPECT_EQ(b(), 2);
    EXPECT_EQ(testutil::read_file(path).size(), 0u);

    // A compressed image cut short: past what zlib had read already, reads fail the same way.
    // Its sectors hold noise, so the compressed file is as long as the image.
    std::vector<uint8_t> noise(1440 * SECTOR_SIZE);
    uint32_t x = 12345;
    for (uint8_t& byte : noise) {
        x = x * 1103515245u + 12345u;
        byte = uint8_t(x >> 24);
    }
    const std::string dsz = dir.file("game.dsz");
    ASSERT_TRUE(shell("gzip -c " + quoted(image("noise.dsk", noise)) + " > " + quoted(dsz)));
    ASSERT_TRUE(insert_disk(m.drives, 0, dsz.c_str()));
    EXPECT_FALSE(dskio(false) & FLAG_C);
    ASSERT_EQ(truncate(dsz.c_str(), 0), 0);
    EXPECT_EQ(dskio(false, 2, 700), error_af(diskerr::DATA_ERROR));
    EXPECT_EQ(dskio(true), error_af(diskerr::WRITE_PROTECTED));
}

// The medium under the descriptor changes: the host refuses writes (a write-protected or
// read-only remounted medium), every transfer (a medium that is gone), or even the positioning.
TEST_F(DiskFaults, MediumRefusingTransfersGivesTheErrorCodes) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const struct {
        const char* what;
        int fd;
        bool reads;
    } cases[] = {
        {"writes refused", open(path.c_str(), O_RDONLY), true},
        {"every transfer refused", open(dir.path().c_str(), O_RDONLY | O_DIRECTORY), false},
        {"no positioning", pipe_ends[0], false},
    };
    const std::vector<uint8_t> before = testutil::read_file(path);
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        ASSERT_GE(t.fd, 0);
        ASSERT_TRUE(insert_disk(m.drives, 0, path.c_str()));
        ASSERT_GE(dup2(t.fd, m.drives.drive[0].image_fd), 0);
        close(t.fd);
        ASSERT_TRUE(drive_ready(m.drives, 0));

        fill_buffer(0x33);
        EXPECT_EQ(dskio(true), error_af(diskerr::WRITE_FAULT));
        EXPECT_EQ(b(), 2) << "no sector written";
        EXPECT_EQ(dskfmt(), error_af(diskerr::WRITE_PROTECTED));
        fill_buffer(0xEE);
        if (t.reads) {
            EXPECT_FALSE(dskio(false) & FLAG_C);
            EXPECT_EQ(ram(BUFFER), pattern(10, 0));
            EXPECT_FALSE(getdpb() & FLAG_C);
        } else {
            EXPECT_EQ(dskio(false), error_af(diskerr::DATA_ERROR));
            EXPECT_EQ(b(), 2);
            EXPECT_EQ(buffer_bytes(0xEE), 2 * SECTOR_SIZE) << "nothing stored";
            EXPECT_EQ(getdpb(), error_af(diskerr::OTHER_ERROR));
            EXPECT_EQ(dskchg(), error_af(diskerr::OTHER_ERROR));
        }
    }
    close(pipe_ends[1]);
    EXPECT_TRUE(testutil::read_file(path) == before);
}

// Past the file-size limit (the handheld's SD card or a quota running full) a write fails
// instead of the signal ending the program: the program ignores SIGXFSZ as this child does.
TEST_F(DiskFaults, FileSizeLimitMakesWritesFail) {
    const std::string short_image = image("short.dsk", pattern_image(16));
    ASSERT_TRUE(insert_disk(m.drives, 1, short_image.c_str()));
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16 * SECTOR_SIZE, 16 * SECTOR_SIZE};
        setrlimit(RLIMIT_FSIZE, &limit);
        fill_buffer(0x44);
        dskio_args(0, 2, MEDIA_720K, 4, BUFFER, true);
        call(trap::DSKIO);
        if (carry()) _exit(1); // inside the limit
        dskio_args(0, 2, MEDIA_720K, 100, BUFFER, true);
        call(trap::DSKIO);
        if (m.cpu.af != error_af(diskerr::WRITE_FAULT) || b() != 2) _exit(2);
        // Formatting a short image: the boot sector and the FATs fit, the rest does not.
        m.cpu.af = uint16_t(FORMAT_360K << 8);
        m.cpu.de = 0x0100; // drive 1
        call(trap::DSKFMT);
        if (m.cpu.af != error_af(diskerr::WRITE_FAULT)) _exit(3);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::vector<uint8_t> after = testutil::read_file(path);
    ASSERT_EQ(after.size(), 1440u * SECTOR_SIZE) << "the image keeps its size";
    EXPECT_EQ(after[4 * SECTOR_SIZE], 0x44);
    EXPECT_EQ(after[100 * SECTOR_SIZE], pattern(100, 0));
    EXPECT_EQ(testutil::read_file(short_image).size(), 16u * SECTOR_SIZE);
}

} // namespace
