// The boot program that the format routine writes into sector 0, run on a Z80 against a small
// stand-in for the disk operating system's function entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/test_machine.h"
#include "core/z80.h"
#include "storage/bios_trap.h"
#include "storage/storage_test.h"

namespace {

constexpr uint16_t BOOT_LOAD = 0xC000; // where the disk ROM puts sector 0
constexpr uint16_t BOOT_ENTRY = BOOT_LOAD + BOOT_PROGRAM_OFFSET;
constexpr uint16_t BDOS = 0xF37D;
constexpr uint16_t CALLER = 0x9000; // the disk ROM's CALL to the boot program returns here
constexpr uint16_t TPA = 0x0100;

// 64 KB of RAM and, at the function entry, the calls the boot program makes.
struct BootBus {
    std::vector<uint8_t> ram = std::vector<uint8_t>(0x10000, 0);
    CpuState* cpu = nullptr;
    int missing_opens = 0; // the first this many opens find no file
    std::vector<uint8_t> file;
    std::string printed;
    std::vector<std::string> calls;
    int opens = 0;
    std::string opened_name;
    uint16_t dta = 0;

    uint8_t read(uint16_t a) const { return ram[a]; }
    void write(uint16_t a, uint8_t v) { ram[a] = v; }
    uint8_t in(uint8_t) { return 0xFF; }
    void out(uint8_t, uint8_t) {}
    uint16_t scanline_step() { return REQ_NONE; }
    void bios_trap() {}
    bool running() const { return true; }

    // One function call at BDOS, then the RET.
    void function_call() {
        CpuState& c = *cpu;
        const uint8_t function = uint8_t(c.bc);
        switch (function) {
        case 0x07: calls.push_back("key"); break;
        case 0x09:
            calls.push_back("print");
            for (uint16_t a = c.de; ram[a] != '$'; ++a)
                printed += char(ram[a]);
            break;
        case 0x0F: {
            const bool found = ++opens > missing_opens;
            calls.push_back(found ? "open" : "open failed");
            opened_name.assign(reinterpret_cast<const char*>(&ram[c.de + 1]), 11);
            c.af = uint16_t((found ? 0x00 : 0xFF) << 8 | (c.af & 0xFF));
            break;
        }
        case 0x1A:
            calls.push_back("set DTA");
            dta = c.de;
            break;
        case 0x27: {
            calls.push_back("read");
            const unsigned record = ram[c.de + 14] | ram[c.de + 15] << 8;
            const size_t bytes = std::min<size_t>(size_t(c.hl) * record, file.size());
            std::memcpy(&ram[dta], file.data(), bytes);
            c.af = uint16_t(0x01 << 8 | (c.af & 0xFF)); // end of file reached
            break;
        }
        default: ADD_FAILURE() << "unexpected function " << int(function);
        }
        c.pc = uint16_t(ram[c.sp] | ram[c.sp + 1] << 8);
        c.sp = uint16_t(c.sp + 2);
    }
};

class BootProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bus.cpu = &cpu;
        const auto sector = make_boot_sector(MEDIA_720K);
        std::memcpy(&bus.ram[BOOT_LOAD], sector.data(), sector.size());
        // The disk ROM's CALL: the return address on the stack.
        cpu.sp = 0xEFFE;
        bus.ram[0xEFFE] = uint8_t(CALLER);
        bus.ram[0xEFFF] = uint8_t(CALLER >> 8);
        cpu.pc = BOOT_ENTRY;
    }

    // Runs until PC reaches `stop` (true) or the step limit (false).
    bool run_until(uint16_t stop, int limit = 10000) {
        for (int i = 0; i < limit; ++i) {
            if (cpu.pc == stop) return true;
            if (cpu.pc == BDOS)
                bus.function_call();
            else
                cpu_step(cpu, bus);
        }
        return false;
    }

    CpuState cpu{};
    BootBus bus;
};

TEST_F(BootProgramTest, FirstCallWithCarryClearReturnsAtOnce) {
    cpu.af = 0x0000;
    ASSERT_TRUE(run_until(CALLER, 5));
    EXPECT_EQ(cpu.sp, 0xF000);
    EXPECT_EQ(bus.opens, 0);
}

TEST_F(BootProgramTest, LoadsMsxdosSysAndStartsIt) {
    for (int i = 0; i < 0x2000; ++i)
        bus.file.push_back(uint8_t(i * 13));
    cpu.af = FLAG_C;
    ASSERT_TRUE(run_until(TPA));
    EXPECT_EQ(bus.opened_name, "MSXDOS  SYS");
    EXPECT_EQ(bus.dta, TPA);
    EXPECT_EQ(0, std::memcmp(&bus.ram[TPA], bus.file.data(), bus.file.size()));
    const std::vector<std::string> expected = {"open", "set DTA", "read"};
    EXPECT_EQ(bus.calls, expected);
}

TEST_F(BootProgramTest, ReportsAMissingFileAndRetriesAfterAKey) {
    bus.missing_opens = 2;
    bus.file = {0xC9};
    cpu.af = FLAG_C;
    ASSERT_TRUE(run_until(TPA));
    const std::vector<std::string> expected = {
        "open failed", "print", "key", "open failed", "print", "key", "open", "set DTA", "read"};
    EXPECT_EQ(bus.calls, expected);
    EXPECT_EQ(bus.printed,
              "Boot error\r\nPress any key for retry\r\nBoot error\r\nPress any key for retry\r\n");
    EXPECT_EQ(bus.ram[TPA], 0xC9);
}

// The bytes in the emulator are what the assembly source gives today.
TEST(BootSectorSource, CheckedInBytesMatchTheAssembledSource) {
    testutil::TempDir dir;
    const std::string script = std::string(MSX_SOURCE_DIR) + "/src/storage/make_boot_sector.sh";
    const std::string out = dir.file("boot_sector.inc");
    ASSERT_TRUE(testutil::shell(testutil::quoted(script) + " " + testutil::quoted(out)))
        << "needs Debian's z80asm";
    const auto fresh = testutil::read_file(out);
    const auto checked_in =
        testutil::read_file(std::string(MSX_SOURCE_DIR) + "/src/storage/boot_sector.inc");
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(fresh, checked_in) << "run src/storage/make_boot_sector.sh and commit its output";
}

TEST(BootSectorTemplate, HoldsTheJumpLabelAndA720KParameterBlock) {
    const uint8_t head[30] = {0xEB, 0xFE, 0x90, 'D', 'a',  'r',  'u', 'z', 'o', 'z',
                              'e',  0x00, 0x02, 2,   0x01, 0x00, 2,   112, 0,   0xA0,
                              0x05, 0xF9, 3,    0,   9,    0,    2,   0,   0,   0};
    EXPECT_EQ(0, std::memcmp(kBootSectorTemplate.data(), head, sizeof head));
    EXPECT_EQ(kBootSectorTemplate[BOOT_PROGRAM_OFFSET], 0xD0) << "RET NC first";
    EXPECT_EQ(kBootSectorTemplate[511], 0) << "the rest of the sector is zero";
}

} // namespace
