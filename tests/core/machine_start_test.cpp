/*
 * Starts machines from small configurations and looks at what they hold afterwards: slot blocks,
 * mapper banks, memory sizes and CPU registers. Each test has its own folder of system ROMs, adds
 * or removes files there, and then starts a machine through the fixture's helper or machine_start.
 * The configuration asked for stays in the fixture, so a test can change a field and start the
 * same machine again. The last tests cover reset, which keeps cartridge banks, and restart, which
 * ejects or keeps the media.
 */
#include <gtest/gtest.h>

#include "common/test_machine.h"
#include "core/savestate.h"

using namespace testutil;

namespace {

class MachineStartTest : public ::testing::Test {
  protected:
    void SetUp() override { install_cbios(dir.path()); }
    // Replaces the whole fixture configuration, so changes to config belong after this call. A
    // failed start is reported, but the machine is still returned and the test goes on.
    std::unique_ptr<Machine> start(int model, int ram_pages) {
        config = bare_config(dir.path(), model);
        config.ram_pages = ram_pages;
        auto m = std::make_unique<Machine>();
        EXPECT_TRUE(machine_start(*m, config));
        return m;
    }
    // A 16 KB "AB" image whose every byte is `fill` (after the header).
    void write_rom(const std::string& name, uint8_t fill, size_t size = 16384) {
        // The size must be at least 2 for the header. Tests compare a byte at 0x100, well past it,
        // so the fill value tells which file ended up in a slot.
        std::vector<uint8_t> rom(size, fill);
        rom[0] = 'A';
        rom[1] = 'B';
        write_file(dir.file(name), rom);
    }
    TempDir dir;
    // What the test asked for; what the machine settled on is in its own config.
    MachineConfig config;
};

// The machine keeps the model and sizes it can have; the caller's configuration stays as given.
TEST_F(MachineStartTest, ConfigurationClamps) {
    // RAM is counted in 16 KB pages and rounded up to a power of two: 12 becomes 16, and the mask
    // is one less, 15. Three pages become 4 on model 0 but 8 on model 1. A count of 300 gives 8,
    // not the largest size, and models 5 and -1 both end as 2.
    struct {
        int model, ram;
        int model_after, ram_after, ram_mask;
    } cases[] = {{5, 16, 2, 16, 15}, {1, 12, 1, 16, 15}, {1, 3, 1, 8, 7},
                 {0, 3, 0, 4, 3},    {0, 5, 0, 8, 7},    {2, 300, 2, 8, 7}, {-1, 8, 2, 8, 7}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.model << "/" << c.ram);
        auto m = start(c.model, c.ram);
        EXPECT_EQ(config.model, c.model);
        EXPECT_EQ(config.ram_pages, c.ram);
        EXPECT_EQ(m->config.model, c.model_after);
        EXPECT_EQ(m->config.ram_pages, c.ram_after);
        EXPECT_EQ(m->mem.ram_mask, c.ram_mask);
        EXPECT_EQ(m->mem.ram_block.size(), size_t(c.ram_after) * 16384);
    }
}

TEST_F(MachineStartTest, VramSizePerModel) {
    auto m = start(0, 4);
    EXPECT_EQ(m->vdp.Vram.size(), 128u * 1024); // an MSX keeps 8 pages
    // Three pages round up to 4, while 1 and 9 both end at 2. The same machine is started each
    // time, so its video memory must also shrink again: from 4 pages, 65536 bytes, to 2 pages,
    // 32768 bytes.
    for (auto [asked, pages] : {std::pair{2, 2}, {3, 4}, {1, 2}, {9, 2}}) {
        config.vram_pages = asked;
        ASSERT_TRUE(machine_start(*m, config));
        EXPECT_EQ(m->vdp.VramPages, pages) << asked;
        EXPECT_EQ(m->vdp.Vram.size(), size_t(pages) * 16384) << asked;
    }
    config = bare_config(dir.path(), MODEL_MSX2);
    config.vram_pages = 2;
    ASSERT_TRUE(machine_start(*m, config));
    EXPECT_EQ(m->vdp.VramPages, 8); // the MSX2 always has 128 KB
    auto m2 = start(1, 8);
    EXPECT_EQ(m2->vdp.VramPages, 8);
    EXPECT_EQ(m2->vdp.Status[1] & vdpbit::S1_ID_V9958, 0);
    auto m3 = start(2, 8);
    EXPECT_EQ(m3->vdp.Status[1] & vdpbit::S1_ID_V9958, vdpbit::S1_ID_V9958);
}

TEST_F(MachineStartTest, TrapBytesOverBiosAndDiskEntries) {
    // Filled with zeros, so the trap bytes checked below cannot have come from the file.
    write_rom("disk.rom", 0x00);
    auto m = start(1, 8);
    // The entries are three bytes apart, so each trap fills its own entry exactly: the one at
    // 0x00E1 ends just before 0x00E4. The last byte, 0xC9, is RET, which takes the Z80 back to the
    // caller.
    for (uint16_t a : {0x00E1, 0x00E4, 0x00E7, 0x00EA, 0x00ED, 0x00F0, 0x00F3}) {
        EXPECT_EQ(m->mem.slot_blocks[0][0][0][a], 0xED);
        EXPECT_EQ(m->mem.slot_blocks[0][0][0][a + 1], 0xFE);
        EXPECT_EQ(m->mem.slot_blocks[0][0][0][a + 2], 0xC9);
    }
    // 0x4019 lies between these entries and is not among those checked.
    for (uint16_t a : {0x4010, 0x4013, 0x4016, 0x401C, 0x401F}) {
        const uint8_t* disk = m->mem.slot_blocks[3][1][2];
        // Blocks are 8 KB, and number 2 starts at 0x4000, so the entry at 0x4010 is at offset
        // 0x10.
        EXPECT_EQ(disk[a - 0x4000], 0xED);
        EXPECT_EQ(disk[a - 0x4000 + 2], 0xC9);
    }
}

TEST_F(MachineStartTest, MsxDos2AndPainterPlacement) {
    // MSX-DOS 2 is placed only when a disk ROM is there too; the next test leaves this file out.
    write_rom("disk.rom", 0x11);
    write_rom("msxdos2.rom", 0x22, 64 * 1024);
    write_rom("painter.rom", 0x33);
    auto m = start(1, 8);
    EXPECT_EQ(m->mem.mapper_type[0], MAPPER_GENERIC16);
    EXPECT_EQ(m->mem.slot_blocks[1][0][2][0x100], 0x22);
    // 64 KB are eight 8 KB banks, 0 to 7, so the last 16 KB begin at bank 6.
    EXPECT_EQ(m->mem.rom_banks[0][2], 6); // last 16 KB at 0x8000
    EXPECT_EQ(m->mem.slot_blocks[2][0][2][0x100], 0x33);

    write_rom("carta.rom", 0x44);
    config.cartridge[0] = dir.file("carta.rom");
    ASSERT_TRUE(machine_start(*m, config));
    EXPECT_EQ(m->mem.slot_blocks[1][0][2][0x100], 0x44);
    EXPECT_EQ(m->mem.slot_blocks[2][0][2][0x100], 0x22); // MSX-DOS 2 in B, no painter
}

TEST_F(MachineStartTest, NoDiskRomMeansNoMsxDos2ButPainter) {
    write_rom("msxdos2.rom", 0x22, 64 * 1024);
    write_rom("painter.rom", 0x33);
    auto m = start(1, 8);
    EXPECT_EQ(m->mem.slot_blocks[1][0][2][0x100], 0x33);
    // Compares pointers, not contents: a slot with nothing in it points at the shared empty block.
    EXPECT_EQ(m->mem.slot_blocks[2][0][2], m->mem.empty_block.data());
    // An MSX1 never loads either.
    auto m1 = start(0, 4);
    EXPECT_EQ(m1->mem.slot_blocks[1][0][2], m1->mem.empty_block.data());
}

TEST_F(MachineStartTest, MissingSystemRomFailsButResetStaysSafe) {
    std::filesystem::remove(dir.file("msx2ext.rom"));
    auto m = std::make_unique<Machine>();
    EXPECT_FALSE(machine_start(*m, bare_config(dir.path(), MODEL_MSX2)));
    EXPECT_NE(m->start_error.find("msx2ext.rom"), std::string::npos);
    // A reset must work after a failed start as well, since the Z80 reads memory through these
    // eight pointers, one for each 8 KB. A null one would crash the frames run below.
    machine_reset(*m, true);
    for (int b = 0; b < 8; ++b) EXPECT_NE(m->mem.page_ptr[b], nullptr);
    // The Z80 runs on: slot 0 is empty, so it executes 0xFF (RST 38h) over and over.
    run_frames(*m, 3);
    EXPECT_EQ(m->frame_count, 3u);
}

TEST_F(MachineStartTest, AutomaticStateNameIsFormedOnce) {
    MachineConfig c;
    c.rom_dir = dir.path();
    c.cartridge[0] = "games/knight.v2.rom";
    auto m = std::make_unique<Machine>();
    // The result is ignored: the cartridge files named here do not exist, and only the name formed
    // from them matters.
    machine_start(*m, c);
    // Only the last extension is replaced, so ".v2" stays.
    EXPECT_EQ(m->auto_state_file, "games/knight.v2.sta");
    c.cartridge[0] = "other.rom";
    machine_start(*m, c);
    EXPECT_EQ(m->auto_state_file, "games/knight.v2.sta");
    // A new machine, because the first one keeps the name it already has.
    auto m2 = std::make_unique<Machine>();
    c.cartridge[0] = "noext";
    machine_start(*m2, c);
    EXPECT_EQ(m2->auto_state_file, "noext.sta");
}

// The automatic state (here named in the configuration) is loaded at the end of the start.
TEST_F(MachineStartTest, StartLoadsTheAutomaticState) {
    auto m = start(1, 8);
    run_frames(*m, 5);
    ASSERT_TRUE(save_state(*m, dir.file("auto.sta")));
    // Taken right after saving, so the start below must bring back this value from the file.
    const uint16_t pc = m->cpu.pc;
    config.state_file = dir.file("auto.sta");
    ASSERT_TRUE(machine_start(*m, config));
    EXPECT_EQ(m->cpu.pc, pc);
    EXPECT_EQ(m->state.scanline, 0); // the state was saved at a frame's end
}

// A mapper named in the configuration is used as it is; MAPPER_UNKNOWN guesses one.
TEST_F(MachineStartTest, ConfiguredMapperIsNotGuessed) {
    std::vector<uint8_t> rom = numbered_rom(16);
    // LD (6800h),A, LD (7800h),A and LD (6800h),A: bank writes of an ASCII 8 cartridge.
    const uint8_t writes[] = {0x32, 0x00, 0x68, 0x32, 0x00, 0x78, 0x32, 0x00, 0x68};
    std::copy(std::begin(writes), std::end(writes), rom.begin() + 0x100);
    write_file(dir.file("mapped.rom"), rom);
    config = bare_config(dir.path());
    config.cartridge[0] = dir.file("mapped.rom");
    auto m = std::make_unique<Machine>();
    ASSERT_TRUE(machine_start(*m, config));
    EXPECT_EQ(m->mem.mapper_type[0], MAPPER_ASCII8);
    config.mapper[0] = MAPPER_KONAMI4;
    // The ROM still holds the ASCII 8 writes that decided the first start, so a guess would give
    // the same answer again; only the configured mapper explains the change.
    ASSERT_TRUE(machine_start(*m, config));
    EXPECT_EQ(m->mem.mapper_type[0], MAPPER_KONAMI4);
}

TEST_F(MachineStartTest, ResetRestoresSlotsAndKeepsCartridgeBanks) {
    auto rom = numbered_rom(16);
    write_file(dir.file("mapped.rom"), rom);
    config = bare_config(dir.path());
    config.cartridge[0] = dir.file("mapped.rom");
    auto m = std::make_unique<Machine>();
    ASSERT_TRUE(machine_start(*m, config));
    // Set by hand after the start, so the write to 0x6000 below is taken as an ASCII 8 bank
    // switch.
    m->mem.mapper_type[0] = MAPPER_ASCII8;
    // Two bits for each 16 KB page, lowest page first: 0x14 puts slot 1 at 0x4000 and 0x8000 and
    // slot 0 at both ends. Without this the write to 0x6000 would not reach the cartridge.
    set_primary_slots(m->mem, 0x14);
    m->write(0x6000, 9);
    port_write(*m, 0xFC, 7);
    // A zero bit is a pressed key, so this holds down a whole row; after the reset 0xFF means all
    // are released.
    m->key_matrix[3] = 0x00;
    machine_reset(*m, false);
    EXPECT_EQ(m->mem.rom_banks[0][0], 9);
    EXPECT_EQ(m->mem.primary_register, 0);
    EXPECT_EQ(m->mem.ram_mapper[0], 3);
    EXPECT_EQ(m->key_matrix[3], 0xFF);
    EXPECT_EQ(m->cpu.pc, 0);
    EXPECT_EQ(m->cpu.sp, 0xF000);
}

TEST_F(MachineStartTest, RestartEjectsCartridgeAndDisks) {
    write_rom("game.rom", 0x55);
    write_rom("other.rom", 0x66);
    config = bare_config(dir.path());
    config.cartridge[0] = dir.file("game.rom");
    config.cartridge[1] = dir.file("other.rom");
    // 720 KB, the size of a double-sided disk of 80 tracks with 9 sectors of 512 bytes.
    std::vector<uint8_t> disk(737280, 0);
    write_file(dir.file("a.dsk"), disk);
    config.disk[0] = dir.file("a.dsk");
    auto m = std::make_unique<Machine>();
    ASSERT_TRUE(machine_start(*m, config));
    ASSERT_TRUE(drive_ready(m->drives, 0));
    ASSERT_NE(m->mem.rom_data[0], nullptr);
    // A value that a fresh start does not leave, so the 0xFF found later proves that the RAM was
    // filled again.
    std::fill(m->mem.ram_block.begin(), m->mem.ram_block.end(), 0x12);
    EXPECT_TRUE(restart_machine(*m, m->config, Media::Eject));
    EXPECT_EQ(m->mem.rom_data[0], nullptr);
    EXPECT_NE(m->mem.rom_data[1], nullptr); // cartridge B stays
    EXPECT_FALSE(drive_ready(m->drives, 0));
    EXPECT_EQ(m->mem.ram_block[100], 0xFF);
    // The ejected media stay out of later starts.
    EXPECT_TRUE(m->config.cartridge[0].empty());
    EXPECT_TRUE(m->config.disk[0].empty());
    // Starts from the configuration the restart left behind; a cartridge path still in it would
    // bring the game back.
    ASSERT_TRUE(machine_start(*m, m->config));
    EXPECT_EQ(m->mem.rom_data[0], nullptr);
}

// A restart on another model keeps the cartridges exactly as they are placed (even when the
// file is gone or has changed since) and the open disk images.
TEST_F(MachineStartTest, RestartKeepingMediaOnAnotherModel) {
    auto rom = numbered_rom(16);
    write_file(dir.file("mapped.rom"), rom);
    std::vector<uint8_t> disk(737280, 0x5A);
    write_file(dir.file("a.dsk"), disk);
    config = bare_config(dir.path());
    config.cartridge[0] = dir.file("mapped.rom");
    config.mapper[0] = MAPPER_ASCII8;
    auto m = std::make_unique<Machine>();
    ASSERT_TRUE(machine_start(*m, config));
    ASSERT_TRUE(change_disk(*m, 0, dir.file("a.dsk")));
    set_primary_slots(m->mem, 0x14);
    m->write(0x7000, 5); // bank 5 at 0x8000
    // With both files gone, a restart that opened them again by name could not pass the checks
    // below.
    std::filesystem::remove(dir.file("mapped.rom"));
    std::filesystem::remove(dir.file("a.dsk")); // the open image stays readable

    // Copied from the running machine, so it still names the deleted cartridge; only the model and
    // the RAM size differ.
    MachineConfig msx1 = m->config;
    msx1.model = MODEL_MSX;
    msx1.ram_pages = 4;
    EXPECT_TRUE(restart_machine(*m, msx1, Media::Keep));
    EXPECT_EQ(m->config.model, MODEL_MSX);
    EXPECT_TRUE(m->roms.sub.empty());
    ASSERT_NE(m->mem.rom_data[0], nullptr);
    EXPECT_EQ(m->mem.mapper_type[0], MAPPER_ASCII8);
    // Bank 5 was chosen by the write before the restart. A cartridge placed afresh would have lost
    // it, and the block mapped at 0x8000 must agree: its first byte is its bank number.
    EXPECT_EQ(m->mem.rom_banks[0][2], 5);
    EXPECT_EQ(m->mem.slot_blocks[1][0][4][0], 5);
    uint8_t sector[512];
    // Sector 3 starts at byte 1536 of the image, where every byte is 0x5A.
    ASSERT_TRUE(read_sector(m->drives, 0, sector, 3));
    EXPECT_EQ(sector[0], 0x5A);
}

} // namespace
