// Loading a game: a cartridge restarts the machine with it, a disk goes into its drive, and the
// game's own settings follow (the archive's path is in archive_test).
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "common/selector_script.h"
#include "frontend/load_game.h"

namespace {

using selector_test::SelectorTest;

std::vector<uint8_t> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kPlainRom = MSX_TEST_DATA "/roms/msxgl-target-plain16k.rom";

TEST_F(SelectorTest, LoadRomRestartsWithTheCartridge) {
    provide_system_roms();
    ASSERT_TRUE(testutil::make_dirs({"roms"}) &&
                testutil::copy_tree(kPlainRom, "roms/plain16k.rom"));
    Machine& m = f->machine;
    touch("gamedisk.dsk");
    ASSERT_TRUE(insert_disk(m.drives, 0, "gamedisk.dsk"));
    m.config.disk[0] = "gamedisk.dsk";
    m.cpu.pc = 0x1234;
    m.mem.ram_block.assign(16 * 16384, 0x00);

    ASSERT_TRUE(load_rom_file(*f, "./roms/plain16k.rom", false));
    EXPECT_EQ(f->GameName, "plain16k");
    EXPECT_EQ(m.config.cartridge[0], "./roms/plain16k.rom");
    ASSERT_NE(m.mem.rom_data[0], nullptr);
    const std::vector<uint8_t> rom = read_whole(kPlainRom);
    EXPECT_EQ(std::vector<uint8_t>(m.mem.rom_data[0], m.mem.rom_data[0] + rom.size()), rom);
    EXPECT_FALSE(drive_ready(m.drives, 0));
    EXPECT_EQ(m.cpu.pc, 0); // started afresh
    EXPECT_EQ(m.mem.ram_block[0], 0xFF);

    // Without system ROMs the start fails.
    m.config.rom_dir = home + "/nothing";
    EXPECT_FALSE(load_rom_file(*f, "./roms/plain16k.rom", false));
}

TEST_F(SelectorTest, LoadDiskInsertsTheImage) {
    provide_system_roms();
    ASSERT_TRUE(testutil::make_dirs({"disk"}));
    ASSERT_EQ(sh("mformat -C -f 720 -i disk/work.dsk :: >/dev/null"), 0);
    Machine& m = f->machine;
    ASSERT_TRUE(load_disk_file(*f, "./disk/work.dsk", 1));
    EXPECT_EQ(f->GameName, "work");
    ASSERT_TRUE(drive_ready(m.drives, 1));
    uint8_t sector[512];
    ASSERT_TRUE(read_sector(m.drives, 1, sector, 0));
    EXPECT_EQ(sector[0x15], 0xF9); // the 720 KB media descriptor
    EXPECT_EQ(m.config.disk[1], "./disk/work.dsk");
    // A missing image empties the drive.
    EXPECT_FALSE(load_disk_file(*f, "./disk/none.dsk", 1));
    EXPECT_FALSE(drive_ready(m.drives, 1));
    EXPECT_FALSE(load_disk_file(*f, "./disk/work.dsk", 2));
}

// A game whose own settings name another model starts on that model and keeps its cartridge.
TEST_F(SelectorTest, GameSettingsOfAnotherModelKeepTheGame) {
    provide_system_roms();
    ASSERT_TRUE(testutil::make_dirs({"roms", "set"}) &&
                testutil::copy_tree(kPlainRom, "roms/plus.rom"));
    {
        std::ofstream set("set/plus.set");
        set << "MSX_VERSION=2\n";
    }
    f->settings.msx_version = 1;
    ASSERT_TRUE(load_rom_file(*f, "./roms/plus.rom", false));
    EXPECT_EQ(f->settings.msx_version, 2);
    EXPECT_EQ(f->GameName, "plus");
    EXPECT_EQ(f->machine.config.cartridge[0], "./roms/plus.rom");
    ASSERT_NE(f->machine.mem.rom_data[0], nullptr);
    EXPECT_EQ(f->machine.mem.rom_data[0][0], 'A');
    EXPECT_EQ(f->machine.vdp.Status[1] & 0x04, 0x04); // the MSX2+ VDP answers
}

// What cannot be a cartridge is refused before the machine is touched: the running game goes on.
TEST_F(SelectorTest, ImpossibleCartridgesLeaveTheGame) {
    provide_system_roms();
    ASSERT_TRUE(testutil::make_dirs({"roms"}) &&
                testutil::copy_tree(kPlainRom, "roms/plain16k.rom"));
    ASSERT_TRUE(load_rom_file(*f, "./roms/plain16k.rom", false));
    touch("roms/empty.rom");
    testutil::write_file("roms/text.rom", {'1', '0', ' ', 'P', 'R', 'I', 'N', 'T', '\n'});
    ASSERT_EQ(mkfifo("roms/pipe.rom", 0600), 0);
    Machine& m = f->machine;
    m.cpu.pc = 0x1234;
    for (const char* bad : {"./roms/empty.rom", "./roms/text.rom", "./roms/pipe.rom"}) {
        for (int slot : {0, 1}) {
            EXPECT_FALSE(load_rom_file(*f, bad, false, slot)) << bad;
            EXPECT_EQ(m.cpu.pc, 0x1234) << bad; // not restarted
        }
    }
    EXPECT_EQ(f->GameName, "plain16k");
    EXPECT_EQ(m.config.cartridge[0], "./roms/plain16k.rom");
    EXPECT_TRUE(cartridge_inserted(*f, 0));
}

// A disk in drive A and a tape start the machine again so that they boot, keeping the
// cartridges; they name the game only when no cartridge is inserted. A disk in drive B, a swap
// of drive A's disk and ejecting leave the machine running.
TEST_F(SelectorTest, DisksAndTapesRestartAndNameTheGameWithoutCartridge) {
    provide_system_roms();
    ASSERT_TRUE(testutil::make_dirs({"roms", "disk"}) &&
                testutil::copy_tree(kPlainRom, "roms/plain16k.rom"));
    ASSERT_EQ(sh("mformat -C -f 720 -i disk/one.dsk :: >/dev/null"), 0);
    ASSERT_EQ(sh("mformat -C -f 720 -i disk/two.dsk :: >/dev/null"), 0);
    testutil::write_file("roms/story.cas", std::vector<uint8_t>(64, 0));
    Machine& m = f->machine;
    m.config.cartridge[0].clear();
    m.config.cartridge[1].clear();
    m.config.tape.clear();
    ASSERT_TRUE(machine_start(m, machine_config(*f)));
    f->GameName = "before";

    m.cpu.pc = 0x1234;
    ASSERT_TRUE(load_disk_file(*f, "./disk/one.dsk", 0));
    EXPECT_EQ(m.cpu.pc, 0); // started again
    EXPECT_TRUE(drive_ready(m.drives, 0));
    EXPECT_EQ(f->GameName, "one");

    m.cpu.pc = 0x1234;
    ASSERT_TRUE(load_disk_file(*f, "./disk/two.dsk", DISK_SWAP_DRIVE));
    ASSERT_TRUE(load_disk_file(*f, "./disk/one.dsk", 1));
    EXPECT_EQ(m.cpu.pc, 0x1234);
    EXPECT_EQ(m.config.disk[0], "./disk/two.dsk");
    EXPECT_TRUE(drive_ready(m.drives, 1));
    EXPECT_EQ(f->GameName, "one");

    ASSERT_TRUE(load_tape_file(*f, "./roms/story.cas"));
    EXPECT_EQ(m.cpu.pc, 0);
    EXPECT_NE(m.tape.tape_stream, nullptr);
    EXPECT_EQ(m.config.tape, "./roms/story.cas");
    EXPECT_EQ(f->GameName, "story");
    EXPECT_TRUE(drive_ready(m.drives, 0)); // the disks stayed through the restarts
    EXPECT_TRUE(drive_ready(m.drives, 1));
    EXPECT_FALSE(load_tape_file(*f, "./roms/none.cas"));

    m.cpu.pc = 0x1234;
    eject_disk(*f, 1);
    eject_tape(*f);
    EXPECT_FALSE(drive_ready(m.drives, 1));
    EXPECT_EQ(m.tape.tape_stream, nullptr);
    EXPECT_TRUE(m.config.tape.empty());
    EXPECT_EQ(m.cpu.pc, 0x1234);

    // With a cartridge the disk keeps it and the game's name.
    ASSERT_TRUE(load_rom_file(*f, "./roms/plain16k.rom", false));
    ASSERT_TRUE(load_disk_file(*f, "./disk/one.dsk", 0));
    EXPECT_EQ(f->GameName, "plain16k");
    EXPECT_TRUE(cartridge_inserted(*f, 0));
    ASSERT_NE(m.mem.rom_data[0], nullptr);
    EXPECT_EQ(m.mem.rom_data[0][0], 'A');
}

// Cartridge B joins cartridge A (both stay through the restart) without renaming the game;
// alone it names it.
TEST_F(SelectorTest, CartridgeBKeepsCartridgeA) {
    provide_system_roms();
    ASSERT_TRUE(testutil::make_dirs({"roms"}));
    const std::vector<uint8_t> rom = read_whole(kPlainRom);
    std::vector<uint8_t> other = rom;
    other[0x20] ^= 0x5A;
    testutil::write_file("roms/a.rom", rom);
    testutil::write_file("roms/b.rom", other);
    Machine& m = f->machine;
    ASSERT_TRUE(load_rom_file(*f, "./roms/a.rom", false));
    ASSERT_TRUE(load_rom_file(*f, "./roms/b.rom", false, 1));
    EXPECT_EQ(f->GameName, "a");
    ASSERT_TRUE(cartridge_inserted(*f, 0) && cartridge_inserted(*f, 1));
    EXPECT_EQ(std::vector<uint8_t>(m.mem.rom_data[0], m.mem.rom_data[0] + rom.size()), rom);
    EXPECT_EQ(std::vector<uint8_t>(m.mem.rom_data[1], m.mem.rom_data[1] + other.size()), other);
    // A cartridge B in place of the first.
    ASSERT_TRUE(load_rom_file(*f, "./roms/a.rom", false, 1));
    EXPECT_EQ(std::vector<uint8_t>(m.mem.rom_data[1], m.mem.rom_data[1] + rom.size()), rom);
    // Without cartridge A, B names the game; ejecting A leaves B's name.
    m.config.cartridge[0].clear();
    ASSERT_TRUE(machine_start(m, machine_config(*f)));
    ASSERT_TRUE(load_rom_file(*f, "./roms/b.rom", false, 1));
    EXPECT_EQ(f->GameName, "b");
}

} // namespace
