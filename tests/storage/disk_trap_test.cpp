// The disk driver routines: DSKIO, DSKCHG, GETDPB, DSKFMT and DRVOFF on image files.
#include <sys/stat.h>

#include <cstring>

#include "storage/storage_test.h"

namespace {

using storagetest::pattern;
using storagetest::pattern_image;
using testutil::quoted;
using testutil::shell;
using testutil::without_root;

// Calls the BIOS disk routines of an emulated machine the way a program would, with registers
// loaded by hand, and checks registers, RAM, slot registers and image file afterwards. The fixture
// puts a patterned 720 KB image in drive 0, and tests that need another disk put it in drive 1.
// Sector contents come from a pattern of sector number and offset, so a byte read from the wrong
// place shows up. Slot registers, drives and CPU state carry over between calls in one test, so a
// case sets again whatever the previous call may have changed.
constexpr uint8_t CALLER_PRIMARY = 0x00;   // every page in slot 0, where the BIOS lives
constexpr uint8_t CALLER_SECONDARY = 0x1B; // some other sub-slot choice of slot 3

// Starts a test with a caller that has slot 0 in all four pages, so RAM is not visible to it. A
// transfer to RAM then works only if the routine switches slots itself, and expect_caller_slots()
// shows whether it put them back.
class DiskTrapTest : public storagetest::TrapTest {
  protected:
    void SetUp() override {
        TrapTest::SetUp();
        image_720k = image("a.dsk", pattern_image(1440));
        ASSERT_TRUE(insert_disk(m.drives, 0, image_720k.c_str()));
        set_secondary_slots(m.mem, CALLER_SECONDARY);
        set_primary_slots(m.mem, CALLER_PRIMARY);
    }

    // Checks both slot registers and also the per-page table derived from the primary one, because
    // restoring the register alone would leave the pages mapped wrongly. A primary value of 0x00
    // gives slot 0 for each page.
    void expect_caller_slots() {
        EXPECT_EQ(m.mem.primary_register, CALLER_PRIMARY);
        EXPECT_EQ(m.mem.secondary_register, CALLER_SECONDARY);
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(m.mem.primary_slot[p], 0) << "page " << p;
    }

    std::string image_720k;
};

TEST_F(DiskTrapTest, DskioReadsIntoRamBelowTheTopOfMemory) {
    // Whole sectors that fit below 0x10000 are read; B keeps the rest. 0xFFFF is slot 3's
    // secondary slot register while the RAM is shown there, so the last byte of a sector read to
    // 0xFE00 lands in that register and not in RAM.
    const struct {
        uint16_t buffer;
        uint8_t count, transferred;
    } cases[] = {{0xF000, 4, 4}, {0xFE00, 4, 1}, {0xFF00, 1, 0}, {0x0000, 1, 1}, {0x8000, 64, 64}};
    // A sector is transferred only if it fits as a whole. From 0xFE00 one sector ends exactly at
    // 0x10000, so 1 of 4 is read and B returns 3; from 0xFF00 not even one fits, and B keeps its 1
    // without an error being reported.
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << "HL=" << std::hex << t.buffer << " B=" << int(t.count));
        // 0xEE marks RAM that was not written; the checks behind the transfer and at 0xFFFF look
        // for it.
        std::fill(m.mem.ram_block.begin(), m.mem.ram_block.end(), 0xEE);
        // Interrupts start disabled, so finding IFF_1 set afterwards shows that DSKIO itself
        // enabled them.
        m.cpu.iff = 0;
        dskio_args(0, t.count, MEDIA_720K, 100, t.buffer, false);
        call(trap::DSKIO);
        EXPECT_FALSE(carry());
        EXPECT_EQ(b(), t.count - t.transferred);
        EXPECT_EQ(m.cpu.hl, t.buffer);
        EXPECT_EQ(m.cpu.de, 100);
        EXPECT_TRUE(m.cpu.iff & IFF_1);
        expect_caller_slots();
        // Kept in 32 bits because a transfer may end exactly at 0x10000, which would wrap to 0 in
        // 16 bits. That happens for 0xFE00 with one sector and for 0x8000 with 64.
        const uint32_t end = t.buffer + t.transferred * SECTOR_SIZE;
        int wrong = 0;
        // Stops before 0xFFFF, whose byte goes to the slot register, so the pattern is not
        // expected in RAM there.
        for (uint32_t a = t.buffer; a < std::min<uint32_t>(end, 0xFFFF); ++a) {
            const uint32_t i = a - t.buffer;
            // Mismatches are counted rather than reported one by one, which would give up to 32768
            // messages for the 64-sector case.
            wrong += ram(uint16_t(a)) != pattern(100 + i / SECTOR_SIZE, i % SECTOR_SIZE);
        }
        EXPECT_EQ(wrong, 0);
        if (end < 0x10000) {
            EXPECT_EQ(ram(uint16_t(end)), 0xEE) << "byte after the transfer";
        }
        EXPECT_EQ(ram(0xFFFF), 0xEE);
    }
}

// Writes sectors 7 and 8 from 0xFC00 to 0xFFFF. The third requested sector would start at 0x10000,
// so it stays in B.
TEST_F(DiskTrapTest, DskioWritesFromRamReadingAddressFfffAsTheZ80Does) {
    // Low and high address byte are mixed so that neighbouring 256-byte blocks differ. At 0xFFFF
    // the formula gives 0xFF ^ 0xFF = 0, which differs from the 0x55 expected on disk and so tells
    // a RAM read from a register read.
    for (uint32_t a = 0; a < 0x10000; ++a)
        ram(uint16_t(a)) = uint8_t(a ^ (a >> 8));
    dskio_args(0, 3, MEDIA_720K, 7, 0xFC00, true);
    call(trap::DSKIO);
    EXPECT_FALSE(carry());
    EXPECT_EQ(b(), 1); // two sectors fit below 0x10000
    expect_caller_slots();

    const auto disk = testutil::read_file(image_720k);
    ASSERT_EQ(disk.size(), 1440u * SECTOR_SIZE);
    // The last of the 1024 bytes is left out, since it comes from address 0xFFFF and is checked
    // separately below.
    for (uint32_t i = 0; i < 2 * SECTOR_SIZE - 1; ++i) {
        const uint32_t a = 0xFC00 + i;
        ASSERT_EQ(disk[7 * SECTOR_SIZE + i], uint8_t(a ^ (a >> 8))) << "offset " << i;
    }
    // At 0xFFFF slot 3 answers with its secondary register complemented: ~0xAA.
    EXPECT_EQ(disk[9 * SECTOR_SIZE - 1], 0x55);
    EXPECT_EQ(disk[9 * SECTOR_SIZE], pattern(9, 0)) << "sector 9 untouched";
    EXPECT_EQ(disk[7 * SECTOR_SIZE - 1], pattern(6, 511)) << "sector 6 untouched";
}

// Errors known before the transfer leave B at the full count, while a failure on the way leaves
// the number of sectors not transferred. The size limit follows from the media descriptor and not
// only from the image: sector 720 exists in drive 0's image, yet is refused with the 360 KB
// descriptor.
TEST_F(DiskTrapTest, DskioErrors) {
    const std::string short_image = image("short.dsk", pattern_image(12));
    const std::string one_sector = image("one.dsk", pattern_image(1));
    const std::string locked = image("locked.dsk", pattern_image(720));
    chmod(locked.c_str(), 0444);
    // Drive 1 holds a short image or the read-only one, as the case needs.
    const struct {
        const char* what;
        const std::string* drive_b;
        uint8_t drive, count, media;
        uint16_t first;
        bool write;
        uint8_t code, b_after;
    } cases[] = {
        {"drive B empty", nullptr, 1, 1, MEDIA_720K, 0, false, diskerr::NOT_READY, 1},
        {"drive 2", nullptr, 2, 1, MEDIA_720K, 0, false, diskerr::NOT_READY, 1},
        {"past the end of 720 KB", nullptr, 0, 3, MEDIA_720K, 1438, false,
         diskerr::RECORD_NOT_FOUND, 3},
        {"past the end of 360 KB", nullptr, 0, 1, MEDIA_360K, 720, false, diskerr::RECORD_NOT_FOUND,
         1},
        {"past the end, writing", nullptr, 0, 2, 0xFC, 359, true, diskerr::RECORD_NOT_FOUND, 2},
        {"descriptor below the table", nullptr, 0, 1, 0xF7, 0, false, diskerr::RECORD_NOT_FOUND, 1},
        {"descriptor 0", nullptr, 0, 1, 0x00, 0, false, diskerr::RECORD_NOT_FOUND, 1},
        {"short image", &short_image, 1, 4, MEDIA_720K, 10, false, diskerr::DATA_ERROR, 2},
        // The image is not grown, and not even its one sector is written.
        {"writing past the end of the image", &one_sector, 1, 2, MEDIA_720K, 0, true,
         diskerr::RECORD_NOT_FOUND, 2},
    };
    // In the short image case sectors 10 and 11 of a 12-sector image are read and sector 12 fails,
    // so B goes from 4 to 2 and the data ends at 0x93FF.
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        // A null path ejects what the previous case left in drive 1; without it the "drive B
        // empty" result would depend on the order of the cases.
        ASSERT_TRUE(insert_disk(m.drives, 1, t.drive_b ? t.drive_b->c_str() : nullptr));
        std::fill(m.mem.ram_block.begin(), m.mem.ram_block.end(), 0xEE);
        dskio_args(t.drive, t.count, t.media, t.first, 0x9000, t.write);
        m.cpu.iff = 0;
        call(trap::DSKIO);
        // Compares the whole of AF: A holds the error code, and carry is the only flag set.
        EXPECT_EQ(m.cpu.af, t.code << 8 | FLAG_C);
        EXPECT_EQ(b(), t.b_after);
        EXPECT_TRUE(m.cpu.iff & IFF_1);
        expect_caller_slots();
        // A transfer that fails part way keeps the sectors read before the failure.
        const int read = t.count - t.b_after;
        // Only this error comes after some sectors have arrived. For the other codes the count
        // read is 0, and the check below then looks at the first buffer byte.
        if (t.code == diskerr::DATA_ERROR) {
            EXPECT_EQ(ram(uint16_t(0x9000 + read * SECTOR_SIZE - 1)),
                      pattern(t.first + read - 1, 511));
        }
        EXPECT_EQ(ram(uint16_t(0x9000 + read * SECTOR_SIZE)), 0xEE);
    }

    // RAM was filled with 0xEE before the write, so a sector written in spite of the error would
    // differ from the pattern.
    EXPECT_EQ(testutil::read_file(one_sector), pattern_image(1));

    // A plain image that could be opened only for reading is write protected.
    const int failed = without_root([&] {
        if (!insert_disk(m.drives, 1, locked.c_str()) || !m.drives.drive[1].read_only) return 1;
        dskio_args(1, 2, MEDIA_360K, 5, 0x9000, true);
        call(trap::DSKIO);
        if (m.cpu.af != (diskerr::WRITE_PROTECTED << 8 | FLAG_C) || b() != 2) return 2;
        // The same sectors can still be read: 5 and 6 fill 1024 bytes, the last of them being byte
        // 511 of sector 6.
        dskio_args(1, 2, MEDIA_360K, 5, 0x9000, false);
        call(trap::DSKIO);
        if (carry() || b() != 0 || ram(0x9000 + 1023) != pattern(6, 511)) return 3;
        return 0;
    });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(testutil::read_file(locked), pattern_image(720));
}

// The block is written from HL+1 on and is 18 bytes long. The bytes at 0xE000 and 0xE013 guard
// both ends.
TEST_F(DiskTrapTest, GetdpbOfAStandard720KDisk) {
    const std::string path = dir.file("mtools.dsk");
    ASSERT_TRUE(shell("mformat -C -i " + quoted(path) + " -f 720 ::"));
    ASSERT_TRUE(insert_disk(m.drives, 1, path.c_str()));
    set_primary_slots(m.mem, 0xFF); // the parameter block goes to RAM through the caller's slots
    set_secondary_slots(m.mem, 0xAA);
    std::fill(m.mem.ram_block.begin(), m.mem.ram_block.end(), 0xEE);
    // A = 1 selects the second drive. Carry is set on entry so that a routine forgetting to clear
    // it is noticed.
    m.cpu.af = 0x0100 | FLAG_C;
    m.cpu.hl = 0xE000;
    m.cpu.iff = 0;
    call(trap::GETDPB);
    EXPECT_FALSE(carry());
    EXPECT_EQ(m.cpu.iff, 0) << "GETDPB leaves the interrupts alone";
    // Words are low byte first. Two FATs of 3 sectors after the boot sector put the directory at 1
    // + 6 = 7; 112 entries of 32 bytes take 7 sectors, so data starts at 14, and (1440 - 14) / 2
    // gives 713 clusters, 0x02C9.
    const uint8_t expected[18] = {
        0xF9,       // media
        0x00, 0x02, // sector size 512
        15,   4,    // DIRMSK, DIRSHFT
        1,    2,    // CLUSMSK, CLUSSHFT
        1,    0,    // first FAT sector
        2,          // FATs
        112,        // root entries
        14,   0,    // first data sector
        0xC9, 0x02, // 713 clusters
        3,          // sectors per FAT
        7,    0,    // first directory sector
    };
    EXPECT_EQ(ram(0xE000), 0xEE);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(ram(uint16_t(0xE001 + i)), expected[i]) << "HL+" << i + 1;
    EXPECT_EQ(ram(0xE013), 0xEE);

    // DSKCHG answers "unknown" (B = 0) and builds the same block.
    std::fill(m.mem.ram_block.begin(), m.mem.ram_block.end(), 0xEE);
    // B starts as 0xFF, so the 0 expected below has to be written by the routine. HL is not loaded
    // again: the block is expected at 0xE001 once more, which relies on GETDPB having kept HL.
    m.cpu.bc = 0xFFFF;
    m.cpu.af = 0x0100 | FLAG_C;
    call(trap::DSKCHG);
    EXPECT_FALSE(carry());
    EXPECT_EQ(b(), 0);
    // Unlike GETDPB, DSKCHG enables interrupts; they were still off after the first call.
    EXPECT_TRUE(m.cpu.iff & IFF_1);
    for (int i = 0; i < 18; ++i)
        EXPECT_EQ(ram(uint16_t(0xE001 + i)), expected[i]) << "HL+" << i + 1;
}

// Both routines must report the same code for the same disk. The empty file can be inserted, so
// its error appears only when sector 0 is read, whereas the zero-filled sector is readable but
// describes no usable disk.
TEST_F(DiskTrapTest, GetdpbAndDskchgErrors) {
    std::vector<uint8_t> no_sizes(SECTOR_SIZE, 0); // a boot sector of zeros: no sector size
    const std::string empty_file = image("empty.dsk", {});
    const std::string zeros = image("zeros.dsk", no_sizes);
    const struct {
        const char* what;
        const std::string* path;
        uint8_t code;
    } cases[] = {
        {"no image", nullptr, diskerr::NOT_READY},
        {"sector 0 unreadable", &empty_file, diskerr::OTHER_ERROR},
        {"sector size 0", &zeros, diskerr::OTHER_ERROR},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        ASSERT_TRUE(insert_disk(m.drives, 1, t.path ? t.path->c_str() : nullptr));
        for (uint16_t routine : {trap::GETDPB, trap::DSKCHG}) {
            // Set for each routine, because the previous one returned its error code in A, where
            // the drive number goes.
            m.cpu.af = 0x0100;
            m.cpu.hl = 0xE000;
            call(routine);
            EXPECT_EQ(m.cpu.af, t.code << 8 | FLAG_C) << "routine " << std::hex << routine;
        }
    }
}

// What a formatted sector holds.
enum class Kind { Boot, FatStart, Zeros, Filled, Other };

// Sorts a sector by its first three bytes and by whether the rest is uniform. The first three are
// tested apart because a FAT starts with the media byte and two FF bytes before its zeros.
// Anything that fits no pattern becomes Other, which the format test does not expect in any place.
Kind classify(const uint8_t* s, uint8_t media) {
    if (s[0] == 0xEB && s[1] == 0xFE && s[2] == 0x90) return Kind::Boot;
    bool zeros = true, filled = true;
    for (int i = 3; i < SECTOR_SIZE; ++i) {
        zeros = zeros && s[i] == 0;
        filled = filled && s[i] == 0xFF;
    }
    if (zeros && s[0] == media && s[1] == 0xFF && s[2] == 0xFF) return Kind::FatStart;
    if (zeros && s[0] == 0 && s[1] == 0 && s[2] == 0) return Kind::Zeros;
    if (filled && s[0] == 0xFF && s[1] == 0xFF && s[2] == 0xFF) return Kind::Filled;
    return Kind::Other;
}

// Starts from an empty file, so DSKFMT has to create the full size itself, whereas DSKIO refuses
// to grow an image.
TEST_F(DiskTrapTest, DskfmtWritesTheWholeMedium) {
    const struct {
        uint8_t choice, media;
        uint32_t sectors, fat_sectors, dir_sectors;
        uint8_t dpb_clusters_lo, dpb_clusters_hi;
    } cases[] = {
        {1, 0xF9, 1440, 3, 7, 0xC9, 0x02}, // 713 clusters
        {2, 0xF8, 720, 2, 7, 0x62, 0x01},  // (720 - 12) / 2 = 354
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << "choice " << int(t.choice));
        const std::string path = image("fmt.dsk", {});
        ASSERT_TRUE(insert_disk(m.drives, 1, path.c_str()));
        // A holds the menu choice here and not the drive, which goes in D.
        m.cpu.af = uint16_t(t.choice << 8);
        m.cpu.de = 0x0100; // D = drive 1
        m.cpu.iff = 0;
        call(trap::DSKFMT);
        EXPECT_FALSE(carry());
        EXPECT_TRUE(m.cpu.iff & IFF_1);

        const auto disk = testutil::read_file(path);
        ASSERT_EQ(disk.size(), t.sectors * SECTOR_SIZE);
        std::vector<Kind> kinds;
        for (uint32_t s = 0; s < t.sectors; ++s)
            kinds.push_back(classify(&disk[s * SECTOR_SIZE], t.media));
        // Builds the layout in disk order. For 720 KB that is 1 boot sector, two FATs of 3 and 7
        // directory sectors, 14 in all, followed by 1426 sectors of FF; for 360 KB it is 12 and
        // 708.
        std::vector<Kind> expected = {Kind::Boot};
        for (int fat = 0; fat < 2; ++fat) {
            expected.push_back(Kind::FatStart);
            expected.insert(expected.end(), t.fat_sectors - 1, Kind::Zeros);
        }
        expected.insert(expected.end(), t.dir_sectors, Kind::Zeros);
        expected.insert(expected.end(), t.sectors - expected.size(), Kind::Filled);
        EXPECT_EQ(kinds, expected);

        const uint8_t* bs = disk.data();
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bs + 3), 8), "Daruzoze");
        // Only the program part is compared with the template, as the parameters in front of it
        // depend on the medium.
        EXPECT_EQ(0, std::memcmp(bs + BOOT_PROGRAM_OFFSET,
                                 kBootSectorTemplate.data() + BOOT_PROGRAM_OFFSET,
                                 SECTOR_SIZE - BOOT_PROGRAM_OFFSET));

        // The boot sector describes the disk: GETDPB reads it back.
        set_primary_slots(m.mem, 0xFF);
        // GETDPB writes through the caller's slots, so RAM is switched in for this call and the
        // usual slots are put back before the next case.
        set_secondary_slots(m.mem, 0xAA);
        m.cpu.af = 0x0100;
        m.cpu.hl = 0xE000;
        call(trap::GETDPB);
        set_secondary_slots(m.mem, CALLER_SECONDARY);
        set_primary_slots(m.mem, CALLER_PRIMARY);
        ASSERT_FALSE(carry());
        // Gives 7 for 3-sector FATs and 5 for 2-sector ones.
        const uint32_t first_dir = 1 + 2 * t.fat_sectors;
        EXPECT_EQ(ram(0xE001), t.media);
        EXPECT_EQ(ram(0xE00C), first_dir + t.dir_sectors) << "first data sector";
        EXPECT_EQ(ram(0xE00E), t.dpb_clusters_lo);
        EXPECT_EQ(ram(0xE00F), t.dpb_clusters_hi);
        EXPECT_EQ(ram(0xE010), t.fat_sectors);
        EXPECT_EQ(ram(0xE011), first_dir);

        // Another FAT implementation accepts the disk.
        EXPECT_TRUE(shell("mdir -i " + quoted(path) + " :: >/dev/null"));
    }
}

// Covers a choice other than 1 or 2, a drive without a disk and an image that cannot be written.
// In each case no byte of an image may change.
TEST_F(DiskTrapTest, DskfmtErrors) {
    const std::string locked = image("locked.dsk", pattern_image(4));
    chmod(locked.c_str(), 0444);
    for (uint8_t choice : {0, 3, 0xFF}) {
        m.cpu.af = uint16_t(choice << 8);
        m.cpu.de = 0x0000;
        call(trap::DSKFMT);
        EXPECT_EQ(m.cpu.af, diskerr::OTHER_ERROR << 8 | FLAG_C) << "choice " << int(choice);
    }
    m.cpu.af = 0x0100;
    m.cpu.de = 0x0100; // drive 1 is empty
    call(trap::DSKFMT);
    EXPECT_EQ(m.cpu.af, diskerr::NOT_READY << 8 | FLAG_C);
    EXPECT_EQ(testutil::read_file(image_720k), pattern_image(1440)) << "nothing formatted";

    // Choice 2 is valid and drive 1 holds a disk, so write protection is the only reason left to
    // fail.
    const int failed = without_root([&] {
        if (!insert_disk(m.drives, 1, locked.c_str())) return 1;
        m.cpu.af = 0x0200;
        m.cpu.de = 0x0100;
        call(trap::DSKFMT);
        return m.cpu.af == (diskerr::WRITE_PROTECTED << 8 | FLAG_C) ? 0 : 2;
    });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(testutil::read_file(locked), pattern_image(4));
}

TEST_F(DiskTrapTest, DrvoffChangesNothing) {
    // The two values differ only in bit 0 of F, the carry flag, so a routine that set or cleared
    // carry would fail one of them.
    for (uint16_t af : {0x1234, 0x1235}) {
        m.cpu.af = af;
        m.cpu.iff = 0;
        // The trap finds the routine from PC, which by then is past the two opcode bytes ED FE.
        m.cpu.pc = trap::DRVOFF + 2;
        const CpuState before = m.cpu;
        m.bios_trap();
        EXPECT_TRUE(testutil::same_registers(before, m.cpu));
    }
}

// The trap opcode as the Z80 meets it: CALL to an entry point holding ED FE C9.
TEST_F(DiskTrapTest, TrapOpcodeRunsTheRoutineAndReturns) {
    // The CPU has to fetch the entry at 0x4010 and the caller at 0x8000 from RAM, so RAM must be
    // visible in those pages.
    set_primary_slots(m.mem, 0xFF);
    set_secondary_slots(m.mem, 0xAA);
    const uint8_t entry[] = {0xED, 0xFE, 0xC9};
    std::memcpy(&ram(trap::DSKIO), entry, 3);
    const uint8_t caller[] = {
        0x3E, 0x00,       // LD A,0
        0x06, 0x02,       // LD B,2
        0x0E, 0xF9,       // LD C,0F9h
        0x11, 0x05, 0x00, // LD DE,5
        0x21, 0x00, 0xA0, // LD HL,0A000h
        0xB7,             // OR A (carry clear: read)
        0xCD, 0x10, 0x40, // CALL DSKIO
        0x76,             // HALT
    };
    std::memcpy(&ram(0x8000), caller, sizeof caller);
    m.cpu.pc = 0x8000;
    m.cpu.sp = 0xF000;
    // The way to the HALT takes nine instructions: six before the CALL, then the CALL, the trap
    // and the RET. The limit of 20 ends the loop if PC goes astray. The HALT is at 0x8010 and is
    // not executed.
    for (int i = 0; i < 20 && m.cpu.pc != 0x8000 + sizeof caller - 1; ++i)
        cpu_step(m.cpu, m);
    EXPECT_EQ(m.cpu.pc, 0x8000 + sizeof caller - 1) << "back after the CALL";
    // The stack pointer is back only if the RET after the trap opcode took the address the CALL
    // pushed.
    EXPECT_EQ(m.cpu.sp, 0xF000);
    EXPECT_FALSE(carry());
    EXPECT_EQ(b(), 0);
    for (int i = 0; i < 2 * SECTOR_SIZE; ++i)
        ASSERT_EQ(ram(uint16_t(0xA000 + i)), pattern(5 + i / SECTOR_SIZE, i % SECTOR_SIZE)) << i;
}

TEST_F(DiskTrapTest, UnknownAddressIsReportedAndChangesNothing) {
    // For 0xFFFF the PC after the opcode wraps to 0x0001, and the message must still name 0xFFFF,
    // so the subtraction has to wrap as well.
    for (uint16_t routine : {0x0000, 0x00E2, 0x4019, 0xFFFF}) {
        m.cpu.af = 0x1234;
        m.cpu.bc = 0x5678;
        m.cpu.pc = uint16_t(routine + 2);
        const CpuState before = m.cpu;
        testing::internal::CaptureStdout();
        m.bios_trap();
        const std::string out = testing::internal::GetCapturedStdout();
        char expected[64];
        std::snprintf(expected, sizeof expected, "Unknown BIOS trap called at PC=%04Xh\n", routine);
        EXPECT_EQ(out, expected);
        EXPECT_TRUE(testutil::same_registers(before, m.cpu));
    }
}

} // namespace
