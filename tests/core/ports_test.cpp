#include <gtest/gtest.h>

#include "common/test_machine.h"
#include "common/test_process.h"

using namespace testutil;

namespace {

class PortsTest : public ::testing::Test {
  protected:
    Machine m;
};

TEST_F(PortsTest, ResetModeKeepsEveryPageInSlotZero) {
    ppi_reset(m.ppi);
    port_write(m, 0xA8, 0xFF); // port A is an input: its output stays 0
    EXPECT_EQ(m.ppi.out_a, 0);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(m.mem.primary_slot[p], 0);
    port_write(m, 0xAB, 0x82); // A output, B input, C output (as the BIOS sets it)
    EXPECT_EQ(m.mem.primary_slot[3], 3);
    EXPECT_EQ(m.mem.primary_register, 0xFF);
}

TEST_F(PortsTest, KeyboardRowsThroughPortC) {
    port_write(m, 0xAB, 0x82);
    for (int r = 0; r < 16; ++r) m.key_matrix[r] = uint8_t(0xF0 | r);
    for (int r : {0, 5, 8}) {
        port_write(m, 0xAA, uint8_t(0x50 | r));
        EXPECT_EQ(port_read(m, 0xA9), uint8_t(0xF0 | r));
    }
    std::memset(m.key_matrix, 0xFF, sizeof m.key_matrix);
    m.key_matrix[8] = 0xFE;
    port_write(m, 0xAA, 0x50);
    port_write(m, 0xAB, 0x07); // bit set: port C bit 3 -> row 8
    EXPECT_EQ(m.ppi.out_c & 0x0F, 8);
    EXPECT_EQ(port_read(m, 0xA9), 0xFE);
    port_write(m, 0xAB, 0x06); // bit reset -> row 0
    EXPECT_EQ(port_read(m, 0xA9), 0xFF);
    port_write(m, 0xAA, 0x0C); // rows 9..15 hold no keys
    EXPECT_EQ(port_read(m, 0xA9), 0xFF);
    EXPECT_EQ(m.ppi_port_c_copy, 0x0C);
    EXPECT_EQ(port_read(m, 0xAB), 0x82);
}

// One MsxKey at a time: a shifted key presses SHIFT with it and lets it go with it; joystick
// inputs set their bits; a front-end command is no key of the machine.
TEST_F(PortsTest, MsxKeysReachTheMatrixAndTheJoystick) {
    release_all_keys(m);
    const MsxKey capital_c = msx_key_by_name("C"), small_c = msx_key_by_name("c");
    EXPECT_TRUE(set_msx_key(m, capital_c, true));
    EXPECT_EQ(m.key_matrix[3], 0xFE);
    EXPECT_EQ(m.key_matrix[6], 0xFE); // SHIFT
    EXPECT_TRUE(set_msx_key(m, capital_c, false));
    EXPECT_EQ(m.key_matrix[3], 0xFF);
    EXPECT_EQ(m.key_matrix[6], 0xFF);
    EXPECT_TRUE(set_msx_key(m, small_c, true));
    EXPECT_EQ(m.key_matrix[3], 0xFE);
    EXPECT_EQ(m.key_matrix[6], 0xFF);
    EXPECT_TRUE(set_msx_key(m, KEY_SPACE, true));
    EXPECT_EQ(m.key_matrix[8], 0xFE);
    // CAPS, the key a button or the on-screen keyboard presses for capitals.
    EXPECT_TRUE(set_msx_key(m, msx_key_by_name("CAPSLOCK"), true));
    EXPECT_EQ(m.key_matrix[6], 0xF7);
    EXPECT_TRUE(set_msx_key(m, msx_key_by_name("CAPSLOCK"), false));
    EXPECT_EQ(m.key_matrix[6], 0xFF);
    EXPECT_TRUE(set_msx_key(m, msx_key_by_name("JOY_FIRE2"), true));
    EXPECT_EQ(m.joystick_state, joybit::FIRE_B);
    for (MsxKey not_a_key : {msx_key_by_name("C_SAVE"), KEY_UNASSIGNED, MsxKey(MSX_KEY_COUNT)})
        EXPECT_FALSE(set_msx_key(m, not_a_key, true)) << not_a_key;
    release_all_keys(m);
    for (uint8_t row : m.key_matrix) EXPECT_EQ(row, 0xFF);
    EXPECT_EQ(m.joystick_state, 0);
}

TEST_F(PortsTest, JoystickThroughPsgRegister14) {
    set_joystick(m, joybit::UP | joybit::FIRE_A, true);
    port_write(m, 0xA0, 14);
    EXPECT_EQ(port_read(m, 0xA2), 0x6E); // active low, bit 6 set, bit 7 clear
    port_write(m, 0xA0, 15);
    port_write(m, 0xA1, 0x40); // select joystick port 2: same byte, register 15 reads 0
    EXPECT_EQ(port_read(m, 0xA2), 0x00);
    port_write(m, 0xA0, 14);
    EXPECT_EQ(port_read(m, 0xA2), 0x6E);
    set_joystick(m, joybit::UP, false);
    EXPECT_EQ(m.joystick_state, joybit::FIRE_A);
    EXPECT_EQ(port_read(m, 0xA2), 0x6F);
}

// The CPU's interrupt request follows the VDP's interrupt output through every VDP port
// access: a status read acknowledges, an enable write raises or withdraws.
TEST_F(PortsTest, VdpInterruptReachesTheCpu) {
    m.vdp.Status[0] = vdpbit::S0_F;
    port_write(m, 0x99, 0x60);
    port_write(m, 0x99, 0x81); // R#1 = 0x60: IE0 with F set
    EXPECT_EQ(m.vdp.irq_pending, IRQ_VBLANK);
    EXPECT_EQ(m.cpu.int_request, REQ_IRQ);
    m.vdp.Status[1] = vdpbit::S1_FH;
    m.vdp.irq_pending |= IRQ_LINE;
    port_read(m, 0x99); // S#0: the vertical interrupt is taken, the line interrupt stays
    EXPECT_EQ(m.vdp.irq_pending, IRQ_LINE);
    EXPECT_EQ(m.cpu.int_request, REQ_IRQ);
    port_write(m, 0x99, 0x01);
    port_write(m, 0x99, 0x8F); // R#15 = 1
    port_read(m, 0x99);
    EXPECT_EQ(m.vdp.irq_pending, 0);
    EXPECT_EQ(m.cpu.int_request, REQ_NONE);
}

TEST_F(PortsTest, UnmappedAndFixedReads) {
    struct {
        uint8_t port;
        uint8_t expected;
    } cases[] = {{0x90, 0xFD}, {0x9A, 0xFF}, {0x9B, 0xFF}, {0xA0, 0xFF}, {0xA1, 0xFF}, {0xB4, 0xFF},
                 {0xD8, 0xFF}, {0x04, 0xFF}, {0x05, 0xFF}, {0xC0, 0xFF}, {0x12, 0xFF}};
    for (auto c : cases) EXPECT_EQ(port_read(m, c.port), c.expected) << std::hex << int(c.port);
    set_sound_chips(m, false, true);
    EXPECT_EQ(port_read(m, 0x04), 2);
    EXPECT_EQ(port_read(m, 0x05), 0);
}

time_t new_years_eve() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    t.tm_isdst = -1;
    return mktime(&t);
}

TEST_F(PortsTest, RealTimeClockShowsHostLocalTime) {
    m.host_time = new_years_eve;
    const int expected[13] = {9, 5, 9, 5, 3, 2, 4 /* Thursday */, 1, 3, 2, 1, 6, 4};
    for (int r = 0; r < 13; ++r) {
        port_write(m, 0xB4, uint8_t(r));
        EXPECT_EQ(port_read(m, 0xB5), 0xF0 | expected[r]) << "register " << r;
    }
    port_write(m, 0xB4, 13);
    port_write(m, 0xB5, 0x02); // block 2: battery-backed memory
    EXPECT_EQ(port_read(m, 0xB5), 0xF2);
    port_write(m, 0xB4, 3);
    port_write(m, 0xB5, 0x3C);
    EXPECT_EQ(port_read(m, 0xB5), 0xFC);
    EXPECT_EQ(m.rtc.cmos[2 * 13 + 3], 0x3C);
    port_write(m, 0xB4, 14);
    EXPECT_EQ(port_read(m, 0xB5), 0xFF);
    port_write(m, 0xB4, 15);
    port_write(m, 0xB5, 0x00);
    EXPECT_EQ(port_read(m, 0xB5), 0xFF);
}

// A program timing 600 frames by the clock chip sees the seconds those frames take in emulated
// time (600 x 313 x 228 cycles: 11.96 s on PAL, 10.01 s on NTSC), though they run in a fraction
// of that here, drawn or skipped. The start, 23:59:50 on 31 December, has the readings cross
// an hour, a day and a year.
time_t ten_seconds_to_new_year() {
    return new_years_eve() - 9;
}

TEST(RealTimeClock, CountsEmulatedTime) {
    TempDir dir;
    install_cbios(dir.path());
    const std::string rom = dir.file("rtc.rom");
    ASSERT_TRUE(shell("z80asm -o " + quoted(rom) + " " +
                      quoted(std::string(MSX_SOURCE_DIR) + "/tests/core/rtc_seconds.asm")))
        << "needs Debian's z80asm";
    const struct {
        bool ntsc;
        uint8_t draw_percent;
        int seconds;
    } cases[] = {{false, 100, 12}, {false, 10, 12}, {true, 100, 10}};
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message()
                     << (t.ntsc ? "NTSC" : "PAL") << ", drawing " << int(t.draw_percent) << " %");
        MachineConfig config = bare_config(dir.path(), MODEL_MSX2);
        config.ntsc = t.ntsc;
        config.cartridge[0] = rom;
        auto m = std::make_unique<Machine>();
        m->host_time = ten_seconds_to_new_year;
        ASSERT_TRUE(machine_start(*m, config)) << m->start_error;
        m->state.draw_percent = t.draw_percent;
        for (int frame = 0; frame < 1500 && memory_read(m->mem, 0xC0FF) != 0x5A; ++frame)
            run_frame(*m);
        ASSERT_EQ(memory_read(m->mem, 0xC0FF), 0x5A) << "the program did not finish";
        auto reading = [&](uint16_t a) {
            return memory_read(m->mem, a) | memory_read(m->mem, uint16_t(a + 1)) << 8;
        };
        const int first = reading(0xC000), last = reading(0xC002);
        EXPECT_GE(first, 59 * 60 + 50) << "the clock starts from the host's time";
        const int elapsed = (last - first + 3600) % 3600;
        EXPECT_NEAR(elapsed, t.seconds, 1);
    }
}

TEST_F(PortsTest, KanjiReadsWalk32BytesAndWrap) {
    m.kanji.image.resize(KANJI_ROM_SIZE);
    for (size_t i = 0; i < m.kanji.image.size(); ++i) m.kanji.image[i] = uint8_t(i * 7);
    port_write(m, 0xD8, 0x21);
    port_write(m, 0xD9, 0x05);
    const uint32_t base = (0x21 << 5) | (0x05 << 11);
    for (int i = 0; i < 33; ++i) EXPECT_EQ(port_read(m, 0xD9), uint8_t((base + (i & 31)) * 7));
    m.kanji.image.clear();
    EXPECT_EQ(port_read(m, 0xD9), 0xFF);
    EXPECT_EQ(m.kanji.counter, 2);
}

} // namespace
