#include <gtest/gtest.h>

#include "common/test_machine.h"

using namespace testutil;

namespace {

class PortsTest : public ::testing::Test {
  protected:
    EmulatorSettings settings;
    Machine m{&settings};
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

TEST_F(PortsTest, JoystickThroughPsgRegister14) {
    press_joystick(m, joybit::UP | joybit::FIRE_A);
    port_write(m, 0xA0, 14);
    EXPECT_EQ(port_read(m, 0xA2), 0x6E); // active low, bit 6 set, bit 7 clear
    port_write(m, 0xA0, 15);
    port_write(m, 0xA1, 0x40); // select joystick port 2: same byte, register 15 reads 0
    EXPECT_EQ(port_read(m, 0xA2), 0x00);
    port_write(m, 0xA0, 14);
    EXPECT_EQ(port_read(m, 0xA2), 0x6E);
    EXPECT_EQ(release_joystick(m, joybit::UP), joybit::UP | joybit::FIRE_A);
    EXPECT_EQ(port_read(m, 0xA2), 0x6F);
}

TEST_F(PortsTest, UnmappedAndFixedReads) {
    struct {
        uint8_t port;
        uint8_t expected;
    } cases[] = {{0x90, 0xFD}, {0x9A, 0xFF}, {0x9B, 0xFF}, {0xA0, 0xFF}, {0xA1, 0xFF}, {0xB4, 0xFF},
                 {0xD8, 0xFF}, {0x04, 0xFF}, {0x05, 0xFF}, {0xC0, 0xFF}, {0x12, 0xFF}};
    for (auto c : cases) EXPECT_EQ(port_read(m, c.port), c.expected) << std::hex << int(c.port);
    settings.msx_use_8950 = 1;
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
