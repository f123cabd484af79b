/*
 * Exercises a freshly reset Vdp through its ports and through direct register writes, then
 * compares its fields, its VRAM and the bytes read back. Port 0x99 takes bytes in pairs that set
 * the access address, and 0x98 then moves data at that address within the page chosen by R#14.
 * Ports 0x9A and 0x9B work through the pointers in R#16 and R#17, which move on by themselves.
 * Many checks depend on state left by the writes before them, so the order inside a test matters.
 */
#include <gtest/gtest.h>

#include "video/vdp.h"

namespace {

// The VDP on its own, through its four ports (0x98..0x9B).
class VdpTest : public ::testing::Test {
  protected:
    VdpTest() {
        v.Vram.assign(size_t(v.VramPages) * VRAM_PAGE_SIZE, 0);
        vdp_load_default_palette(v);
        vdp_reset(v);
    }
    // Bytes go out in list order, so a two-byte list on 0x99 or 0x9A forms one complete pair.
    void out(uint8_t port, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) write_vdp_port(v, port, b);
    }
    uint8_t in(uint8_t port) { return read_vdp_port(v, port); }
    Vdp v;
};

// Bit 6 of the second control byte marks a write setup, so 0x00, 0x40 means address 0 without a
// prefetch. Writes also load the read-ahead buffer, which therefore ends as 0x22.
TEST_F(VdpTest, WriteAddressSetupAndAutoIncrement) {
    out(0x99, {0x00, 0x40});
    out(0x98, {0x11, 0x22});
    EXPECT_EQ(v.Vram[0], 0x11);
    EXPECT_EQ(v.Vram[1], 0x22);
    EXPECT_EQ(v.ReadAhead, 0x22);
}

// With bit 6 clear the setup itself fetches 0xAA and steps to address 1. The first read hands over
// that buffered byte while fetching 0xBB, which leaves the address at 2.
TEST_F(VdpTest, ReadSetupPrefetches) {
    v.Vram[0] = 0xAA;
    v.Vram[1] = 0xBB;
    out(0x99, {0x00, 0x00});
    EXPECT_EQ(in(0x98), 0xAA);
    EXPECT_EQ(v.AccessAddress, 2);
    EXPECT_EQ(in(0x98), 0xBB);
}

// Going from a read setup to a write costs one more step than the prefetch did, so 0x11 stays
// untouched.
TEST_F(VdpTest, DataWriteAfterReadSetupLandsOnePast) {
    out(0x99, {0x10, 0x00}); // read setup of 0x0010: prefetch, address 0x0011
    out(0x98, {0x77});
    EXPECT_EQ(v.Vram[0x12], 0x77);
    EXPECT_EQ(v.Vram[0x11], 0x00);
}

TEST_F(VdpTest, PageSteppingOnlyInBitmapModes) {
    write_vdp_register(v, 0, 0x06); // SCREEN 5
    write_vdp_register(v, 1, 0x40);
    ASSERT_EQ(v.ScrMode, scr::GRAPHIC4);
    write_vdp_register(v, 14, 7);
    // Write setup for 0x3FFF, the last byte of a page, so the second data byte has to cross the
    // page end.
    out(0x99, {0xFF, 0x7F});
    out(0x98, {1, 2});
    EXPECT_EQ(v.Vram[7 * 16384 + 0x3FFF], 1);
    EXPECT_EQ(v.Regs[14], 0); // 7 + 1 wraps with 8 pages
    EXPECT_EQ(v.Vram[0], 2);

    write_vdp_register(v, 0, 0x02); // SCREEN 2
    write_vdp_register(v, 1, 0x40);
    write_vdp_register(v, 14, 3);
    // Same crossing in SCREEN 2: the address wraps inside page 3 and R#14 stays put.
    out(0x99, {0xFF, 0x7F});
    out(0x98, {5, 6});
    EXPECT_EQ(v.Regs[14], 3);
    EXPECT_EQ(v.Vram[3 * 16384], 6);
}

// Were the stale 0x00 kept, 0x05 would complete it as a read setup of 0x0500 and 0x40 would start
// another pair.
TEST_F(VdpTest, HalfWrittenPairIsAbandonedByAnyRead) {
    out(0x99, {0x34});
    in(0x99);
    EXPECT_TRUE(v.ControlFirstByte);
    out(0x99, {0x00});
    in(0x98);
    out(0x99, {0x05, 0x40}); // a complete pair
    EXPECT_EQ(v.AccessAddress, 0x0005);
}

// The first byte holds red and blue, the second green, in levels 0..7: green 5 becomes 5 * 255 / 7
// = 182. R#16 advances after the second byte.
TEST_F(VdpTest, PaletteWrite) {
    write_vdp_register(v, 16, 3);
    out(0x9A, {0x77, 0x05});
    EXPECT_EQ(v.Palette[3], 0xFFB6FFu); // R 255, G 182, B 255
    EXPECT_EQ(v.Regs[16], 4);
    EXPECT_EQ(v.DisplayColors[3], map_rgb(v.pixel_format, 255, 182, 255));
    // Entry 15 wraps the pointer to 0, which the last pair below relies on.
    write_vdp_register(v, 16, 15);
    out(0x9A, {0x00, 0x00});
    EXPECT_EQ(v.Regs[16], 0);
    EXPECT_EQ(v.Palette[15], 0u);
    // Entry 0 goes to Color0Display.
    out(0x9A, {0x70, 0x00});
    EXPECT_EQ(v.Color0Display, map_rgb(v.pixel_format, 255, 0, 0));
}

TEST_F(VdpTest, IndirectRegisterPort) {
    // Bit 7 of R#17 stops the increment, so both bytes land in R#5 and the later one remains.
    write_vdp_register(v, 17, 0x80 | 5);
    out(0x9B, {0x11, 0x22});
    EXPECT_EQ(v.Regs[5], 0x22);
    EXPECT_EQ(v.Regs[17], 0x85);
    // Pointing R#17 at itself: 0x55 is discarded, but the pointer still advances to 18.
    write_vdp_register(v, 17, 17);
    out(0x9B, {0x55});
    EXPECT_EQ(v.Regs[17], 18);
    out(0x9B, {0x33});
    EXPECT_EQ(v.Regs[18], 0x33);
    EXPECT_EQ(v.Regs[17], 19);
}

TEST_F(VdpTest, RegisterMasksAndSideEffects) {
    struct {
        int reg;
        uint8_t value;
        uint8_t stored;
    } cases[] = {{6, 0xFF, 0x3F}, {10, 0xFF, 0x07}, {11, 0xFF, 0x03}, {14, 0xFF, 0x07},
                 {15, 0xFF, 0x0F}, {16, 0xFF, 0x0F}, {17, 0xFF, 0xBF}, {7, 0xF4, 0xF4}, {33, 0x81, 0x81}};
    for (auto c : cases) {
        write_vdp_register(v, c.reg, c.value);
        EXPECT_EQ(v.Regs[c.reg], c.stored) << "R#" << c.reg;
    }
    // These derived values come from the R#7, R#6 and R#14 cases in the loop above.
    EXPECT_EQ(v.ForeColor, 0xF);
    EXPECT_EQ(v.BackColor, 0x4);
    EXPECT_EQ(v.SprGen, 0x3Fu * 2048);
    EXPECT_EQ(v.AccessPage, 7u * 16384);
}

TEST_F(VdpTest, ModeDecodingAndTableAddresses) {
    struct {
        uint8_t r0, r1;
        uint8_t mode;
    } modes[] = {{0x00, 0x10, scr::TEXT1},   {0x00, 0x00, scr::GRAPHIC1}, {0x02, 0x00, scr::GRAPHIC2},
                 {0x00, 0x08, scr::MULTICOLOR}, {0x04, 0x00, scr::GRAPHIC3}, {0x06, 0x00, scr::GRAPHIC4},
                 {0x08, 0x00, scr::GRAPHIC5}, {0x0A, 0x00, scr::GRAPHIC6}, {0x0E, 0x00, scr::GRAPHIC7},
                 {0x04, 0x10, scr::TEXT2}};
    // The mode key combines bits of R#0 and R#1, so the check waits until both are written.
    for (auto c : modes) {
        write_vdp_register(v, 0, c.r0);
        write_vdp_register(v, 1, c.r1);
        EXPECT_EQ(v.ScrMode, c.mode) << int(c.r0) << "/" << int(c.r1);
    }
    // SCREEN 2 with the BIOS table values.
    write_vdp_register(v, 0, 0x02);
    write_vdp_register(v, 1, 0x00);
    write_vdp_register(v, 2, 0x06);
    write_vdp_register(v, 3, 0xFF);
    write_vdp_register(v, 4, 0x03);
    write_vdp_register(v, 5, 0x36);
    write_vdp_register(v, 6, 0x07);
    // Worked bases: R#2 0x06 * 0x400 = 0x1800, R#5 0x36 * 0x80 = 0x1B00, R#6 0x07 * 0x800 =
    // 0x3800.
    EXPECT_EQ(v.ChrTab, 0x1800u);
    EXPECT_EQ(v.ColTab, 0x2000u);
    EXPECT_EQ(v.ColTabMask, 0xFFFFFFFFu);
    EXPECT_EQ(v.ChrGen, 0x0000u);
    EXPECT_EQ(v.ChrGenMask, 0xFFFFFFFFu);
    EXPECT_EQ(v.SprTab, 0x1B00u);
    EXPECT_EQ(v.SprGen, 0x3800u);
    // SCREEN 8: name table in 2 KB steps (bits 5..6 of R#2 form the base).
    write_vdp_register(v, 0, 0x0E);
    write_vdp_register(v, 2, 0x3F);
    EXPECT_EQ(v.ChrTab, 0x10000u);
    EXPECT_EQ(v.ChrTabMask, 0xFFFFFFFFu);
    // An unknown key keeps the mode but recomputes the tables.
    write_vdp_register(v, 0, 0x0C);
    write_vdp_register(v, 1, 0x00);
    EXPECT_EQ(v.ScrMode, scr::GRAPHIC7);
    // Bit 5 is now clear, so the base falling from 0x10000 to 0 proves the recomputation.
    write_vdp_register(v, 2, 0x1F);
    EXPECT_EQ(v.ChrTab, 0x0u);
    // R#10 and R#11 move the tables without touching the masks.
    write_vdp_register(v, 0, 0x04);
    write_vdp_register(v, 3, 0x80);
    const uint32_t mask = v.ColTabMask;
    // R#10 supplies the address bits from 14 up: 0x8000 + 0x2000 = 0xA000.
    write_vdp_register(v, 10, 2);
    EXPECT_EQ(v.ColTab, 2u * 16384 + 0x2000);
    EXPECT_EQ(v.ColTabMask, mask);
}

TEST_F(VdpTest, StatusReadsClearTheirFlagsAndInterrupts) {
    v.Status[0] = 0x80 | 0x20 | 0x1F;
    v.irq_pending = IRQ_VBLANK | IRQ_LINE;
    v.Status[1] = 0x01;
    EXPECT_EQ(in(0x99), 0xBF);
    // Reading S#0 drops the top flags but keeps the low five bits, and leaves the line interrupt
    // pending.
    EXPECT_EQ(v.Status[0], 0x1F);
    EXPECT_EQ(v.irq_pending, IRQ_LINE);
    EXPECT_EQ(in(0x99) & 0x80, 0);
    write_vdp_register(v, 15, 1);
    EXPECT_EQ(in(0x99), 0x01);
    EXPECT_EQ(v.irq_pending, 0);
    // S#2 differs from the two above: reading it clears nothing.
    write_vdp_register(v, 15, 2);
    const uint8_t s2 = v.Status[2];
    EXPECT_EQ(in(0x99), s2);
    EXPECT_EQ(v.Status[2], s2);
}

TEST_F(VdpTest, InterruptEnableWritesFollowPendingFlags) {
    v.Status[0] = vdpbit::S0_F;
    write_vdp_register(v, 1, 0x60); // IE0 with F set raises the interrupt
    EXPECT_EQ(v.irq_pending, IRQ_VBLANK);
    write_vdp_register(v, 1, 0x40); // and clearing IE0 withdraws it
    EXPECT_EQ(v.irq_pending, 0);
    v.Status[1] = vdpbit::S1_FH;
    v.irq_pending = IRQ_LINE;
    write_vdp_register(v, 0, 0x10); // IE1 set: FH stays
    EXPECT_EQ(v.Status[1] & vdpbit::S1_FH, vdpbit::S1_FH);
    // Clearing IE1 drops FH itself along with the pending line interrupt.
    write_vdp_register(v, 0, 0x00);
    EXPECT_EQ(v.Status[1] & vdpbit::S1_FH, 0);
    EXPECT_EQ(v.irq_pending, 0);
}

TEST_F(VdpTest, SmallVramMirrorsInsteadOfLeavingIt) {
    // The page count and the buffer shrink together. With two pages, 0xFF in R#14 is stored as 1,
    // so address 0 means VRAM byte 16384.
    v.VramPages = 2;
    v.Vram.assign(2 * 16384, 0);
    write_vdp_register(v, 0, 0x06);
    write_vdp_register(v, 14, 0xFF);
    EXPECT_EQ(v.Regs[14], 1);
    out(0x99, {0x00, 0x40});
    out(0x98, {9});
    EXPECT_EQ(v.Vram[16384], 9);
}

} // namespace
