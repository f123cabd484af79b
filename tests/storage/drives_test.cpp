// Disk images in the drives: plain and gzip-compressed files, read through DSKIO and directly.
#include <sys/stat.h>

#include <cstring>

#include "storage/storage_test.h"

namespace {

using storagetest::pattern_image;
using testutil::quoted;
using testutil::shell;
using testutil::without_root;

// Compares disk images as the emulated machine sees them with the same files read on the host.
// Disks made by mtools or filled with a pattern are inserted, then read through the DSKIO trap or
// with the sector functions directly. Both ways use the drive table of the same machine, so what a
// test inserts, ejects or writes affects its later steps. Compressed and read-only images must
// refuse writes and leave their files unchanged.
class DrivesTest : public storagetest::TrapTest {
  protected:
    // A 720 KB disk made by mtools, holding two files.
    std::string mtools_disk() {
        const std::string path = dir.file("mtools.dsk");
        testutil::write_file(dir.file("readme.txt"), {'M', 'S', 'X', '\r', '\n'});
        testutil::write_file(dir.file("data.bin"), pattern_image(9));
        // The helper returns a value, so it uses EXPECT; the ASSERT macros work only in functions
        // returning void.
        EXPECT_TRUE(shell("mformat -C -i " + quoted(path) + " -f 720 -v TESTDISK ::"));
        EXPECT_TRUE(shell("mcopy -i " + quoted(path) + " " + quoted(dir.file("readme.txt")) +
                          " ::README.TXT"));
        EXPECT_TRUE(
            shell("mcopy -i " + quoted(path) + " " + quoted(dir.file("data.bin")) + " ::DATA.BIN"));
        return path;
    }

    // Reads every sector of the disk in `drive` one DSKIO call at a time, into RAM at 0xC000.
    std::vector<uint8_t> read_through_dskio(int drive, uint32_t sectors) {
        // Stops at the first failing sector, so the result is then shorter than the disk and the
        // caller's comparison fails too.
        std::vector<uint8_t> out;
        for (uint32_t s = 0; s < sectors; ++s) {
            dskio_args(drive, 1, MEDIA_720K, uint16_t(s), 0xC000, false);
            call(trap::DSKIO);
            if (carry() || b() != 0) {
                ADD_FAILURE() << "sector " << s << " failed with A=" << int(a());
                break;
            }
            for (int k = 0; k < SECTOR_SIZE; ++k)
                out.push_back(ram(uint16_t(0xC000 + k)));
        }
        return out;
    }
};

TEST_F(DrivesTest, MtoolsDiskReadsBackByteForByte) {
    const std::string path = mtools_disk();
    const auto host = testutil::read_file(path);
    ASSERT_EQ(host.size(), 1440u * SECTOR_SIZE);
    ASSERT_TRUE(insert_disk(m.drives, 0, path.c_str()));
    EXPECT_FALSE(m.drives.drive[0].read_only);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two vectors of 737,280 bytes.
    EXPECT_TRUE(read_through_dskio(0, 1440) == host);
}

// A gzip image reads like the plain one, but both write paths, DSKIO and write_sector(), have to
// refuse it.
TEST_F(DrivesTest, CompressedDiskReadsTheSameAndRefusesWrites) {
    const std::string plain = mtools_disk();
    const std::string dsz = dir.file("game.DSZ"); // the extension is compared without case
    ASSERT_TRUE(shell("gzip -c " + quoted(plain) + " > " + quoted(dsz)));
    ASSERT_TRUE(insert_disk(m.drives, 1, dsz.c_str()));
    EXPECT_TRUE(m.drives.drive[1].compressed);
    EXPECT_TRUE(m.drives.drive[1].read_only);
    EXPECT_TRUE(drive_ready(m.drives, 1));
    const auto host = testutil::read_file(plain);
    EXPECT_TRUE(read_through_dskio(1, 1440) == host);

    // Backwards after reading forwards: sector 0 again.
    uint8_t sector[SECTOR_SIZE];
    // Gzip data can only be decoded from its start onwards, so going back from sector 1439 to 0
    // needs a restart of the decoding.
    ASSERT_TRUE(read_sector(m.drives, 1, sector, 0));
    EXPECT_EQ(0, std::memcmp(sector, host.data(), SECTOR_SIZE));
    EXPECT_FALSE(read_sector(m.drives, 1, sector, 1440)) << "past the end";

    // Taken before the write attempts, so the last check compares the file with its state before
    // them.
    const auto compressed = testutil::read_file(dsz);
    dskio_args(1, 1, MEDIA_720K, 20, 0xC000, true);
    call(trap::DSKIO);
    EXPECT_EQ(m.cpu.af, diskerr::WRITE_PROTECTED << 8 | FLAG_C);
    // B keeps the one requested sector, since nothing was written.
    EXPECT_EQ(b(), 1);
    EXPECT_FALSE(write_sector(m.drives, 1, sector, 0));
    EXPECT_EQ(testutil::read_file(dsz), compressed);
}

TEST_F(DrivesTest, SectorsOfAPlainImage) {
    const std::string path = image("image", pattern_image(1440)); // no extension: a plain image
    ASSERT_TRUE(insert_disk(m.drives, 0, path.c_str()));
    EXPECT_FALSE(m.drives.drive[0].compressed);
    uint8_t sector[SECTOR_SIZE];
    // Sectors count from 0, so 1439 is the last one and 1440 the first that must fail.
    ASSERT_TRUE(read_sector(m.drives, 0, sector, 1439));
    EXPECT_EQ(0, std::memcmp(sector, pattern_image(1440).data() + 1439 * SECTOR_SIZE, SECTOR_SIZE));
    EXPECT_FALSE(read_sector(m.drives, 0, sector, 1440));

    // Writes go to the file at once; one past the end fails and the image keeps its size.
    std::memset(sector, 0x3C, sizeof sector);
    ASSERT_TRUE(write_sector(m.drives, 0, sector, 3));
    EXPECT_FALSE(write_sector(m.drives, 0, sector, 1440));
    EXPECT_EQ(image_sectors(m.drives, 0), 1440u);
    // The image is still inserted here, so the new bytes must have reached the file without an
    // eject.
    const auto after = testutil::read_file(path);
    ASSERT_EQ(after.size(), 1440u * SECTOR_SIZE);
    EXPECT_EQ(after[3 * SECTOR_SIZE], 0x3C);
    // The first byte of the next sector shows that the write did not run over its end.
    EXPECT_EQ(after[4 * SECTOR_SIZE], pattern_image(5)[4 * SECTOR_SIZE]);
}

// Goes through the states of a drive: filled, emptied by a failed insert, filled again and
// ejected. A failed insert returns false, while ejecting with a null path counts as success.
TEST_F(DrivesTest, InsertAndEject) {
    const std::string path = image("a.dsk", pattern_image(4));
    uint8_t sector[SECTOR_SIZE];
    ASSERT_TRUE(insert_disk(m.drives, 0, path.c_str()));
    EXPECT_TRUE(drive_ready(m.drives, 0));

    // A name that does not exist empties the drive first.
    EXPECT_FALSE(insert_disk(m.drives, 0, dir.file("missing.dsk").c_str()));
    EXPECT_FALSE(drive_ready(m.drives, 0));
    EXPECT_FALSE(read_sector(m.drives, 0, sector, 0));
    EXPECT_FALSE(insert_disk(m.drives, 1, dir.file("missing.dsz").c_str()));
    EXPECT_FALSE(drive_ready(m.drives, 1));

    // Filled again, as ejecting a drive that is already empty would show nothing.
    ASSERT_TRUE(insert_disk(m.drives, 0, path.c_str()));
    EXPECT_TRUE(insert_disk(m.drives, 0, nullptr)) << "eject";
    EXPECT_FALSE(drive_ready(m.drives, 0));
    EXPECT_EQ(m.drives.drive[0].image_fd, -1);

    // The values just outside the valid drives 0 and 1. The path is a good image, so only the
    // drive number can make the insert fail, and the other functions must check the number
    // themselves.
    for (int drive : {-1, 2}) {
        EXPECT_FALSE(insert_disk(m.drives, drive, path.c_str())) << drive;
        EXPECT_FALSE(drive_ready(m.drives, drive));
        EXPECT_FALSE(read_sector(m.drives, drive, sector, 0));
        EXPECT_FALSE(write_sector(m.drives, drive, sector, 0));
    }
}

TEST_F(DrivesTest, ImageThatCanOnlyBeReadIsReadOnly) {
    const std::string path = image("locked.dsk", pattern_image(8));
    chmod(path.c_str(), 0444);
    // Runs without root rights, since root could open the file for writing despite mode 0444. The
    // results 1 to 4 name the step that failed: insert, flags, read or a write that was accepted.
    const int failed = without_root([&] {
        uint8_t sector[SECTOR_SIZE];
        if (!insert_disk(m.drives, 0, path.c_str())) return 1;
        if (!m.drives.drive[0].read_only || m.drives.drive[0].compressed) return 2;
        // Sector 7 is the last of the eight, and its first byte must match the pattern.
        if (!read_sector(m.drives, 0, sector, 7) || sector[0] != storagetest::pattern(7, 0))
            return 3;
        if (write_sector(m.drives, 0, sector, 0)) return 4;
        return 0;
    });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(testutil::read_file(path), pattern_image(8));
}

} // namespace
