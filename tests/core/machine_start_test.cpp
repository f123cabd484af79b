#include <gtest/gtest.h>

#include "common/test_machine.h"
#include "core/savestate.h"

using namespace testutil;

namespace {

class MachineStartTest : public ::testing::Test {
  protected:
    void SetUp() override { install_cbios(dir.path()); }
    std::unique_ptr<Machine> start(int version, int ram_pages) {
        settings.msx_version = version;
        settings.msx_ram_pages = ram_pages;
        auto m = make_machine(settings, dir.path());
        EXPECT_EQ(machine_start(*m), 1);
        return m;
    }
    // A 16 KB "AB" image whose every byte is `fill` (after the header).
    void write_rom(const std::string& name, uint8_t fill, size_t size = 16384) {
        std::vector<uint8_t> rom(size, fill);
        rom[0] = 'A';
        rom[1] = 'B';
        write_file(dir.file(name), rom);
    }
    TempDir dir;
    EmulatorSettings settings;
};

TEST_F(MachineStartTest, ConfigurationClamps) {
    struct {
        int version, ram;
        int version_after, ram_after, ram_mask;
    } cases[] = {{5, 16, 2, 16, 15}, {1, 12, 1, 16, 15}, {1, 3, 1, 8, 7},
                 {0, 3, 0, 4, 3},    {0, 5, 0, 8, 7},    {2, 300, 2, 8, 7}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << "/" << c.ram);
        auto m = start(c.version, c.ram);
        EXPECT_EQ(settings.msx_version, c.version_after);
        EXPECT_EQ(settings.msx_ram_pages, c.ram_after);
        EXPECT_EQ(m->mem.ram_mask, c.ram_mask);
        EXPECT_EQ(m->mem.ram_block.size(), size_t(c.ram_after) * 16384);
    }
}

TEST_F(MachineStartTest, VramSizePerModel) {
    auto m = start(0, 4);
    EXPECT_EQ(m->vdp.Vram.size(), 128u * 1024); // an MSX keeps 8 pages
    m->state.vram_pages = 2;
    ASSERT_EQ(machine_start(*m), 1);
    EXPECT_EQ(m->vdp.Vram.size(), 128u * 1024); // clear_machine_state restores 8
    auto m2 = start(1, 8);
    EXPECT_EQ(m2->vdp.VramPages, 8);
    EXPECT_EQ(m2->vdp.Status[1] & vdpbit::S1_ID_V9958, 0);
    auto m3 = start(2, 8);
    EXPECT_EQ(m3->vdp.Status[1] & vdpbit::S1_ID_V9958, vdpbit::S1_ID_V9958);
}

TEST_F(MachineStartTest, TrapBytesOverBiosAndDiskEntries) {
    write_rom("disk.rom", 0x00);
    auto m = start(1, 8);
    for (uint16_t a : {0x00E1, 0x00E4, 0x00E7, 0x00EA, 0x00ED, 0x00F0, 0x00F3}) {
        EXPECT_EQ(m->mem.slot_blocks[0][0][0][a], 0xED);
        EXPECT_EQ(m->mem.slot_blocks[0][0][0][a + 1], 0xFE);
        EXPECT_EQ(m->mem.slot_blocks[0][0][0][a + 2], 0xC9);
    }
    for (uint16_t a : {0x4010, 0x4013, 0x4016, 0x401C, 0x401F}) {
        const uint8_t* disk = m->mem.slot_blocks[3][1][2];
        EXPECT_EQ(disk[a - 0x4000], 0xED);
        EXPECT_EQ(disk[a - 0x4000 + 2], 0xC9);
    }
}

TEST_F(MachineStartTest, MsxDos2AndPainterPlacement) {
    write_rom("disk.rom", 0x11);
    write_rom("msxdos2.rom", 0x22, 64 * 1024);
    write_rom("painter.rom", 0x33);
    auto m = start(1, 8);
    EXPECT_EQ(m->mem.mapper_type[0], MAPPER_GENERIC16);
    EXPECT_EQ(m->mem.slot_blocks[1][0][2][0x100], 0x22);
    EXPECT_EQ(m->mem.rom_banks[0][2], 6); // last 16 KB at 0x8000
    EXPECT_EQ(m->mem.slot_blocks[2][0][2][0x100], 0x33);

    write_rom("carta.rom", 0x44);
    m->state.cartridge_file[0] = dir.file("carta.rom");
    ASSERT_EQ(machine_start(*m), 1);
    EXPECT_EQ(m->mem.slot_blocks[1][0][2][0x100], 0x44);
    EXPECT_EQ(m->mem.slot_blocks[2][0][2][0x100], 0x22); // MSX-DOS 2 in B, no painter
}

TEST_F(MachineStartTest, NoDiskRomMeansNoMsxDos2ButPainter) {
    write_rom("msxdos2.rom", 0x22, 64 * 1024);
    write_rom("painter.rom", 0x33);
    auto m = start(1, 8);
    EXPECT_EQ(m->mem.slot_blocks[1][0][2][0x100], 0x33);
    EXPECT_EQ(m->mem.slot_blocks[2][0][2], m->mem.empty_block.data());
    // An MSX1 never loads either.
    auto m1 = start(0, 4);
    EXPECT_EQ(m1->mem.slot_blocks[1][0][2], m1->mem.empty_block.data());
}

TEST_F(MachineStartTest, MissingSystemRomFailsButResetStaysSafe) {
    std::filesystem::remove(dir.file("msx2ext.rom"));
    settings.msx_version = 1;
    auto m = make_machine(settings, dir.path());
    EXPECT_EQ(machine_start(*m), 0);
    EXPECT_NE(m->start_error.find("msx2ext.rom"), std::string::npos);
    machine_reset(*m, true);
    for (int b = 0; b < 8; ++b) EXPECT_NE(m->mem.page_ptr[b], nullptr);
    // The Z80 runs on: slot 0 is empty, so it executes 0xFF (RST 38h) over and over.
    run_frames(*m, 3);
    EXPECT_EQ(m->frame_count, 3u);
}

TEST_F(MachineStartTest, AutomaticStateNameIsFormedOnce) {
    auto m = std::make_unique<Machine>(&settings);
    m->state.rom_dir = dir.path();
    m->state.cartridge_file[0] = "games/knight.v2.rom";
    machine_start(*m);
    EXPECT_EQ(m->state.state_file, "games/knight.v2.sta");
    m->state.cartridge_file[0] = "other.rom";
    machine_start(*m);
    EXPECT_EQ(m->state.state_file, "games/knight.v2.sta");
    auto m2 = std::make_unique<Machine>(&settings);
    m2->state.rom_dir = dir.path();
    m2->state.cartridge_file[0] = "noext";
    machine_start(*m2);
    EXPECT_EQ(m2->state.state_file, "noext.sta");
}

TEST_F(MachineStartTest, ResetRestoresSlotsAndKeepsCartridgeBanks) {
    auto rom = numbered_rom(16);
    write_file(dir.file("mapped.rom"), rom);
    settings.msx_version = 1;
    auto m = make_machine(settings, dir.path());
    m->state.cartridge_file[0] = dir.file("mapped.rom");
    ASSERT_EQ(machine_start(*m), 1);
    m->mem.mapper_type[0] = MAPPER_ASCII8;
    set_primary_slots(m->mem, 0x14);
    m->write(0x6000, 9);
    port_write(*m, 0xFC, 7);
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
    settings.msx_version = 1;
    auto m = make_machine(settings, dir.path());
    m->state.cartridge_file[0] = dir.file("game.rom");
    std::vector<uint8_t> disk(737280, 0);
    write_file(dir.file("a.dsk"), disk);
    m->state.drive_file[0] = dir.file("a.dsk");
    ASSERT_EQ(machine_start(*m), 1);
    ASSERT_TRUE(drive_ready(m->drives, 0));
    ASSERT_NE(m->mem.rom_data[0], nullptr);
    std::fill(m->mem.ram_block.begin(), m->mem.ram_block.end(), 0x12);
    EXPECT_EQ(restart_machine(*m), 0);
    EXPECT_EQ(m->mem.rom_data[0], nullptr);
    EXPECT_FALSE(drive_ready(m->drives, 0));
    EXPECT_EQ(m->mem.ram_block[100], 0xFF);
}

} // namespace
