// The traps inside a running machine: a disk ROM of our own in slot 3-1 calls DSKFMT and DSKIO
// through its entry points, and a cartridge reads the tape through the BIOS's.
#include <string>
#include <vector>

#include "storage/storage_test.h"

namespace {

using testutil::quoted;
using testutil::run;
using testutil::shell;

TEST(DiskRom, FormatsAndReadsDisksInTheHeadlessRunner) {
    testutil::TempDir dir;
    testutil::install_cbios(dir.path());
    ASSERT_TRUE(shell("z80asm -o " + quoted(dir.file("disk.rom")) + " " +
                      quoted(std::string(MSX_SOURCE_DIR) + "/tests/storage/disk_rom.asm")))
        << "needs Debian's z80asm";
    const std::string a = dir.file("mtools.dsk"), b = dir.file("blank.dsk");
    ASSERT_TRUE(shell("mformat -C -i " + quoted(a) + " -f 720 ::"));
    testutil::write_file(b, {});
    const std::string runner =
        quoted(MSX_HEADLESS) + " --dir " + quoted(dir.path()) + " --frames 400";

    // The ROM prints the OEM label of drive A's boot sector, then that of the disk it formatted.
    EXPECT_EQ(run(runner + " --disk-a " + quoted(a) + " --disk-b " + quoted(b)),
              "MTOO4032Daruzoze");
    EXPECT_EQ(testutil::read_file(b).size(), 1440u * SECTOR_SIZE);
    EXPECT_TRUE(shell("mdir -i " + quoted(b) + " :: >/dev/null"));

    // Without a disk in drive A, the read fails with "not ready" (2).
    EXPECT_EQ(run(runner + " --disk-b " + quoted(b)), "E2Daruzoze");
}

TEST(TapeCartridge, ReadsTheTapeThroughTheBiosInTheHeadlessRunner) {
    testutil::TempDir dir;
    testutil::install_cbios(dir.path());
    const std::string rom = dir.file("tape.rom"), cas = dir.file("game.cas");
    ASSERT_TRUE(shell("z80asm -o " + quoted(rom) + " " +
                      quoted(std::string(MSX_SOURCE_DIR) + "/tests/storage/tape_cart.asm")))
        << "needs Debian's z80asm";
    std::vector<uint8_t> tape(kTapeHeader, kTapeHeader + 8);
    tape.insert(tape.end(), {'H', 'I', '!'});
    testutil::write_file(cas, tape);
    const std::string runner = quoted(MSX_HEADLESS) + " --dir " + quoted(dir.path()) +
                               " --frames 400 --rom " + quoted(rom);
    EXPECT_EQ(run(runner + " --tape " + quoted(cas)), "HI!R\x1F");
    EXPECT_EQ(run(runner), "E") << "no tape";
}

} // namespace
