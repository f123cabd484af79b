/*
 * Checks how the emulated MSX maps cartridge images, ROM banks and mapped RAM into the Z80's 64
 * KB, by writing to and reading from a started machine as a program would. The cartridge tests
 * load an image of numbered 8 KB blocks, pick slots through the primary slot register, write to
 * bank registers and read back which block each address range shows. Where banks are switched,
 * mapper_type is set by hand after the load, so the result depends on the type under test. The
 * mapper guess and the reasons for refusing an image or a file are checked directly on byte
 * buffers and files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/test_machine.h"
#include "core/memory.h"

using namespace testutil;

namespace {

// GoogleTest builds a new fixture for each test, so slots, banks and RAM changed by one test never
// reach another.
class MemoryTest : public ::testing::Test {
  protected:
    // The BIOS files must be in the folder before machine_start is given a configuration that
    // points there. A failed ASSERT here makes GoogleTest skip the test body, so no test runs on a
    // half-started machine.
    void SetUp() override {
        install_cbios(dir.path());
        m = std::make_unique<Machine>();
        ASSERT_TRUE(machine_start(*m, bare_config(dir.path())));
    }
    // Pages 1 and 2 show cartridge slot 1, pages 0 and 3 slot 0.
    void show_cartridge_a() { set_primary_slots(m->mem, 0x14); }
    // Reads 0x100 bytes into the 8 KB block, clear of the "AB" header that may stand at its start.
    // The value is the block's number, or 0xFF where nothing is mapped.
    int block_at(uint16_t address) { return m->read(address + 0x100); }

    // Declared before the machine, so it is destroyed after it: the folder outlives the machine
    // started from it.
    TempDir dir;
    std::unique_ptr<Machine> m;
};

struct LayoutCase {
    const char* name;
    size_t blocks;
    // Byte offset of the "AB" header, which helps to choose the layout: 40 KB with the header at
    // 0x4000 is linear from 0x0000, while 48 KB with it at 0 is mapped from 0x4000.
    size_t header_at;
    int expected[8]; // block number shown at 0x0000, 0x2000, ... (-1: empty, reads 0xFF)
    // 0 for the layouts without switching; for a mapped image the block count rounded up to a
    // power of two, less one: 6 blocks give 7, 16 blocks give 15.
    uint8_t rom_mask;
};

TEST_F(MemoryTest, CartridgeImageLayouts) {
    // In the 24 KB row the three blocks are laid out like four: 0x8000 and 0xC000 show block 2,
    // while 0xA000 and 0xE000 fall on the absent block 3 and read 0xFF.
    const LayoutCase cases[] = {
        {"8 KB mirrored eight times", 1, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"16 KB mirrored four times", 2, 0, {0, 1, 0, 1, 0, 1, 0, 1}, 0},
        {"24 KB, the missing block reads 0xFF", 3, 0, {0, 1, 0, 1, 2, -1, 2, -1}, 0},
        {"32 KB twice", 4, 0, {0, 1, 0, 1, 2, 3, 2, 3}, 0},
        {"linear 40 KB from 0x0000", 5, 0x4000, {0, 1, 2, 3, 4, -1, -1, -1}, 0},
        {"linear 64 KB", 8, 0x4000, {0, 1, 2, 3, 4, 5, 6, 7}, 0},
        {"48 KB mapped, banks 0-3", 6, 0, {-1, -1, 0, 1, 2, 3, -1, -1}, 7},
        {"128 KB header at the end", 16, 14 * 8192, {-1, -1, 14, 15, 14, 15, -1, -1}, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rom = numbered_rom(c.blocks, c.header_at);
        EXPECT_EQ(cartridge_image_fault(rom.data(), rom.size()), nullptr);
        ASSERT_EQ(load_cartridge_image(m->mem, rom.data(), rom.size(), 0), 1);
        EXPECT_EQ(m->mem.rom_mask[0], c.rom_mask);
        set_primary_slots(m->mem, 0x55); // every page in slot 1
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(block_at(uint16_t(k * 0x2000)), c.expected[k] < 0 ? 0xFF : c.expected[k]) << "block " << k;
        // Back to slot 0, so the next image is loaded while no page shows the cartridge.
        set_primary_slots(m->mem, 0x00);
    }
}

// Two limits are kept apart here: a bank number is first masked with rom_mask, and only then can
// it fall past the end of the image. With mask 7, banks 6 and 7 survive the masking but have no
// data, while 13 & 7 gives the real bank 5.
TEST_F(MemoryTest, BanksPastTheImageReadFFAndFoldByThePowerOfTwo) {
    auto rom = numbered_rom(6); // 48 KB in an 8-block buffer
    ASSERT_EQ(load_cartridge_image(m->mem, rom.data(), rom.size(), 0), 1);
    ASSERT_EQ(m->mem.rom_mask[0], 7);
    // Set after the load, so that the writes below are decoded as ASCII 8: 0x6000, 0x6800 and
    // 0x7000 switch the blocks at 0x4000, 0x6000 and 0x8000.
    m->mem.mapper_type[0] = MAPPER_ASCII8;
    show_cartridge_a();
    m->write(0x6000, 6);
    m->write(0x6800, 7);
    m->write(0x7000, 8 + 5); // bank 13 folds to 5
    // Both ends of both switched blocks are read, not just one byte of each.
    for (uint16_t a : {0x4000, 0x5FFF, 0x6000, 0x7FFF}) EXPECT_EQ(m->read(a), 0xFF) << std::hex << a;
    EXPECT_EQ(block_at(0x8000), 5);
}

TEST_F(MemoryTest, RefusedImages) {
    struct {
        const char* name;
        std::vector<uint8_t> image;
    } cases[] = {
        {"no header", std::vector<uint8_t>(32768, 0)},
        {"size not a multiple of 8 KB", numbered_rom(2)},
        {"linear image of 32 KB", numbered_rom(4, 0x4000)},
        {"linear image above 64 KB", numbered_rom(9, 0x4000)},
        {"more than 256 blocks", numbered_rom(257)},
        {"empty", {}},
        {"a text", {'h', 'e', 'l', 'l', 'o', '\n'}},
        {"\"AB\" only at 0x8000 of 64 KB", std::vector<uint8_t>(65536, 0)},
    };
    // One byte more than two whole blocks: 16385.
    cases[1].image.push_back(0);
    cases[7].image[0x8000] = 'A';
    cases[7].image[0x8001] = 'B';
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "linear image of 32 KB") c.image[0] = 0; // only 0x4000 holds "AB"
        // The check the loaders make first names the reason the image is refused.
        const char* fault = cartridge_image_fault(c.image.data(), c.image.size());
        // An ASSERT, because strlen on the next line needs a real string.
        ASSERT_NE(fault, nullptr);
        EXPECT_GT(std::strlen(fault), 8u);
        EXPECT_EQ(load_cartridge_image(m->mem, c.image.data(), c.image.size(), 1), 0);
        // Nothing in this test loads cartridge 1 successfully, so its data pointer must still be
        // null after each refusal.
        EXPECT_EQ(m->mem.rom_data[1], nullptr);
    }
    EXPECT_FALSE(load_cartridge(m->mem, dir.path() + "/missing.rom", 0));
    EXPECT_FALSE(load_cartridge(m->mem, "x", 2));
}

struct SwitchCase {
    uint8_t type;
    uint16_t address;
    uint8_t value;
    int block;      // 0..3 for 0x4000..0xA000, or -1 when nothing may change
    int bank;       // bank expected there
    // -1 for 8 KB types. A 16 KB bank n covers the 8 KB banks 2n and 2n + 1, so value 3 shows 6
    // and 7.
    int second;     // for 16 KB types: bank of the following block
};

// Files: only a regular file is looked at, and never read past the largest cartridge.
TEST_F(MemoryTest, CartridgeFileFaults) {
    const std::string d = dir.path();
    const auto rom = numbered_rom(2);
    write_file(d + "/good.rom", rom);
    write_file(d + "/empty.rom", {});
    write_file(d + "/text.rom", {'t', 'e', 'x', 't', '\n'});
    // 64 MB that take no room: a sparse file.
    FILE* big = std::fopen((d + "/big.rom").c_str(), "wb");
    ASSERT_NE(big, nullptr);
    ASSERT_EQ(ftruncate(fileno(big), 64 << 20), 0);
    std::fclose(big);
    // Opening a FIFO for reading normally blocks until a writer appears, and there is none here:
    // the check has to see the file type first or the test would hang.
    ASSERT_EQ(mkfifo((d + "/pipe.rom").c_str(), 0600), 0);
    EXPECT_EQ(cartridge_file_fault(d + "/good.rom"), nullptr);
    for (const char* name : {"empty.rom", "text.rom", "big.rom", "pipe.rom", "missing.rom"}) {
        const char* fault = cartridge_file_fault(d + "/" + name);
        EXPECT_NE(fault, nullptr) << name;
    }
    EXPECT_STREQ(cartridge_file_fault(d + "/empty.rom"), "the file is empty");
    // 2048 KB is 256 blocks of 8 KB, the same limit that refuses the image of 257 blocks.
    EXPECT_NE(std::string(cartridge_file_fault(d + "/big.rom")).find("2048 KB"), std::string::npos);
    EXPECT_NE(std::string(cartridge_file_fault(d + "/text.rom")).find("\"AB\""), std::string::npos);
}

TEST_F(MemoryTest, MapperSwitching) {
    const SwitchCase cases[] = {
        {MAPPER_GENERIC8, 0x4000, 5, 0, 5, -1},   {MAPPER_GENERIC8, 0xA123, 9, 3, 9, -1},
        {MAPPER_GENERIC8, 0x6000, 0xFF, 1, 15, -1}, // folded by rom_mask
        {MAPPER_GENERIC16, 0x8000, 3, 2, 6, 7},   {MAPPER_GENERIC16, 0x5555, 1, 0, 2, 3},
        {MAPPER_KONAMI5, 0x5000, 4, 0, 4, -1},    {MAPPER_KONAMI5, 0x7000, 5, 1, 5, -1},
        {MAPPER_KONAMI5, 0x9000, 6, 2, 6, -1},    {MAPPER_KONAMI5, 0xB000, 7, 3, 7, -1},
        {MAPPER_KONAMI5, 0x5001, 9, -1, 0, -1},   {MAPPER_KONAMI4, 0x6000, 4, 1, 4, -1},
        {MAPPER_KONAMI4, 0x8000, 5, 2, 5, -1},    {MAPPER_KONAMI4, 0xA000, 6, 3, 6, -1},
        {MAPPER_KONAMI4, 0x4000, 9, -1, 0, -1},   {MAPPER_KONAMI4, 0x6001, 9, -1, 0, -1},
        {MAPPER_ASCII8, 0x6000, 4, 0, 4, -1},     {MAPPER_ASCII8, 0x6800, 5, 1, 5, -1},
        {MAPPER_ASCII8, 0x7000, 6, 2, 6, -1},     {MAPPER_ASCII8, 0x7FFF, 7, 3, 7, -1},
        {MAPPER_ASCII8, 0x5000, 9, -1, 0, -1},    {MAPPER_ASCII16, 0x6000, 2, 0, 4, 5},
        {MAPPER_ASCII16, 0x7000, 3, 2, 6, 7},     {MAPPER_ASCII16, 0x8000, 3, -1, 0, -1},
        {MAPPER_UNKNOWN, 0x6000, 3, -1, 0, -1},   {MAPPER_GENERIC8, 0x9800, 3, -1, 0, -1}, // SCC window
    };
    // 16 blocks give mask 15, so the banks up to 9 used in the table all exist, and 0xFF folds to
    // 15.
    auto rom = numbered_rom(16);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << mapper_name(c.type) << " write " << std::hex << c.address);
        ASSERT_EQ(load_cartridge_image(m->mem, rom.data(), rom.size(), 0), 1);
        m->mem.mapper_type[0] = c.type;
        show_cartridge_a();
        // Taken before the write, as the reference for the blocks that the write must leave alone.
        const int before[4] = {block_at(0x4000), block_at(0x6000), block_at(0x8000), block_at(0xA000)};
        m->write(c.address, c.value);
        for (int k = 0; k < 4; ++k) {
            const int now = block_at(uint16_t(0x4000 + k * 0x2000));
            if (k == c.block)
                EXPECT_EQ(now, c.bank);
            else if (c.second >= 0 && k == c.block + 1)
                EXPECT_EQ(now, c.second);
            else
                EXPECT_EQ(now, before[k]) << "block " << k << " must not change";
        }
    }
}

TEST_F(MemoryTest, Ascii8SwitchOfAPageInAnotherSlotShowsLater) {
    auto rom = numbered_rom(16);
    ASSERT_EQ(load_cartridge_image(m->mem, rom.data(), rom.size(), 0), 1);
    m->mem.mapper_type[0] = MAPPER_ASCII8;
    // 0x04 holds two bits per page, page 0 lowest: only page 1 gets slot 1. The register at 0x7000
    // is in page 1, so the write still reaches the cartridge although the block it switches is
    // hidden.
    set_primary_slots(m->mem, 0x04); // only page 1 in slot 1
    const int page2_before = block_at(0x8000);
    m->write(0x7000, 9);              // block 2 lives in page 2
    EXPECT_EQ(block_at(0x8000), page2_before);
    show_cartridge_a();
    EXPECT_EQ(block_at(0x8000), 9);
}

// Z80 code for the guess: LD (nn),A and the pointer forms, each a few bytes of its own.
std::vector<uint8_t> ld_nn_a(uint16_t a) { return {0x32, uint8_t(a), uint8_t(a >> 8)}; }
// Builds a pointer load with its address low byte first, then the bytes in between, then the
// store: via(0x11, 0x5000, {}, {0x12}) gives 11 00 50 12, which is LD DE,0x5000 and LD (DE),A.
std::vector<uint8_t> via(uint8_t load, uint16_t a, std::vector<uint8_t> between, std::vector<uint8_t> store) {
    std::vector<uint8_t> code{load, uint8_t(a), uint8_t(a >> 8)};
    code.insert(code.end(), between.begin(), between.end());
    code.insert(code.end(), store.begin(), store.end());
    return code;
}
std::vector<uint8_t> ld_hl_a(uint16_t a) { return via(0x21, a, {}, {0x77}); }

TEST_F(MemoryTest, MapperGuessVotes) {
    using Code = std::vector<std::vector<uint8_t>>;
    const std::vector<uint8_t> ld_a_3 = {0x3E, 3};
    // Each row's code is a list of fragments whose stores vote for a mapper type; with too few
    // votes the answer is MAPPER_GENERIC8. In the tie row two Konami writes hold against three
    // ASCII 8 writes, so a lead of one is not enough for ASCII 8. A store through another register
    // pair than the one loaded gives no vote, as in 11 00 80 77, where DE is loaded and HL used.
    struct {
        const char* name;
        Code code;
        int expected;
    } cases[] = {
        {"no bank writes", {}, MAPPER_GENERIC8},
        {"Konami SCC", {ld_nn_a(0x5000), ld_nn_a(0x9000), ld_nn_a(0xB000)}, MAPPER_KONAMI5},
        {"Konami", {ld_nn_a(0x8000), ld_nn_a(0xA000)}, MAPPER_KONAMI4},
        {"ASCII 8", {ld_nn_a(0x6800), ld_nn_a(0x7800), ld_nn_a(0x6800)}, MAPPER_ASCII8},
        {"ASCII 16", {ld_nn_a(0x77FF), ld_nn_a(0x77FF)}, MAPPER_ASCII16},
        {"tie keeps Konami",
         {ld_nn_a(0x8000), ld_nn_a(0xA000), ld_nn_a(0x6800), ld_nn_a(0x7800), ld_nn_a(0x6800)},
         MAPPER_KONAMI4},
        {"0x6000 and 0x7000 favour ASCII 16",
         {ld_nn_a(0x6000), ld_nn_a(0x7000), ld_nn_a(0x6000), ld_nn_a(0x7000)},
         MAPPER_ASCII16},
        // Through a pointer.
        {"LD HL,nn / LD (HL),A", {ld_hl_a(0x77FF), ld_hl_a(0x6000), ld_hl_a(0x77FF)}, MAPPER_ASCII16},
        {"LD HL,nn / LD (HL),n", {via(0x21, 0x8000, {}, {0x36, 2}), via(0x21, 0xA000, {}, {0x36, 3})},
         MAPPER_KONAMI4},
        {"LD DE,nn / LD (DE),A", {via(0x11, 0x5000, {}, {0x12}), via(0x11, 0x9000, {}, {0x12})},
         MAPPER_KONAMI5},
        {"LD BC,nn / LD (BC),A", {via(0x01, 0x6800, {}, {0x02}), via(0x01, 0x7800, {}, {0x02}),
                                  via(0x01, 0x6800, {}, {0x02})},
         MAPPER_ASCII8},
        {"one load of A in between", {via(0x21, 0x8000, ld_a_3, {0x77}), via(0x21, 0xA000, {0x3A, 0, 0xC0}, {0x77}),
                                      via(0x21, 0x8000, {0x78}, {0x77})},
         MAPPER_KONAMI4},
        {"the pointer may have changed", {via(0x21, 0x8000, {0x23}, {0x77}), via(0x21, 0xA000, ld_a_3, {0x23, 0x77}),
                                          via(0x21, 0x8000, {0x7E}, {0x77})},
         MAPPER_GENERIC8},
        {"a pointer load without a store", {{0x21, 0x00, 0x80}, {0x21, 0x00, 0xA0}, {0x11, 0x00, 0x80, 0x77}},
         MAPPER_GENERIC8},
        // The ASCII 16 register ranges outside the table.
        {"page edges in 0x6000-0x67FF and 0x7000-0x77FF",
         {ld_nn_a(0x6100), ld_hl_a(0x67FF), via(0x11, 0x7400, {}, {0x12})},
         MAPPER_ASCII16},
        {"inside a page, or in ASCII 8's windows 1 and 3 only",
         {ld_nn_a(0x6420), ld_hl_a(0x7123), ld_nn_a(0x6900), ld_nn_a(0x7AFF), ld_nn_a(0x6FFF)},
         MAPPER_GENERIC8},
        {"IX instructions after a 01 byte", {{0x01, 0xDD, 0x74, 0x02}, {0x01, 0xDD, 0x74, 0x02}, {0x01, 0xFD, 0x66, 0x02}},
         MAPPER_GENERIC8},
        {"ASCII 8 keeps its lead over stray range votes",
         {ld_nn_a(0x6000), ld_nn_a(0x6800), ld_nn_a(0x7000), ld_nn_a(0x7800), ld_nn_a(0x7000), ld_nn_a(0x6420),
          ld_nn_a(0x7123), {0x01, 0xDD, 0x74, 0x02}},
         MAPPER_ASCII8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The leading zeros are NOPs and cast no vote, so the result comes from the fragments
        // alone.
        std::vector<uint8_t> image(64, 0);
        for (const auto& instruction : c.code) {
            image.insert(image.end(), instruction.begin(), instruction.end());
            image.push_back(0); // NOP between the fragments
        }
        EXPECT_EQ(guess_mapper(image.data(), image.size()), c.expected);
    }
    // The last possible instruction starts at S - 3; a pointer form needs its store inside.
    const uint8_t tail[] = {0x32, 0xFF, 0x77, 0, 0x32, 0xFF, 0x77};
    EXPECT_EQ(guess_mapper(tail, sizeof tail), MAPPER_ASCII16);
    // One byte less cuts the second instruction off, and the single vote that remains does not
    // outweigh the default.
    EXPECT_EQ(guess_mapper(tail, sizeof tail - 1), MAPPER_GENERIC8);
    // LD (HL),A at offset 3 completes the first pointer form; the second needs its 0x36 at offset
    // 7 and its operand at offset 8, the last byte.
    const uint8_t pointer_tail[] = {0x21, 0xFF, 0x77, 0x77, 0x21, 0xFF, 0x77, 0x36, 0x05};
    EXPECT_EQ(guess_mapper(pointer_tail, sizeof pointer_tail), MAPPER_ASCII16);
    EXPECT_EQ(guess_mapper(pointer_tail, sizeof pointer_tail - 1), MAPPER_GENERIC8); // LD (HL),n lacks n
}

TEST_F(MemoryTest, SecondarySlotRegisterAtFFFF) {
    set_primary_slots(m->mem, 0xC0); // page 3 in slot 3
    // 0xA5 is 10 10 01 01 in binary, page 3 in the top bits: secondary slot 2 for pages 3 and 2,
    // slot 1 for pages 1 and 0. The register reads back inverted, hence 0x5A.
    m->write(0xFFFF, 0xA5);
    EXPECT_EQ(m->mem.secondary_register, 0xA5);
    EXPECT_EQ(m->read(0xFFFF), 0x5A);
    EXPECT_EQ(m->mem.secondary_slot[3], 2);
    EXPECT_TRUE(m->mem.page_writable[3]); // 3-2 is RAM
    // Page 3 elsewhere: 0xFFFF is plain memory; in slot 1 the write reaches no mapper.
    auto rom = numbered_rom(16);
    ASSERT_EQ(load_cartridge_image(m->mem, rom.data(), rom.size(), 0), 1);
    m->mem.mapper_type[0] = MAPPER_GENERIC8;
    // 0x54 puts pages 1 to 3 in slot 1 and leaves page 0 in slot 0, so 0xFFFF now belongs to the
    // cartridge slot.
    set_primary_slots(m->mem, 0x54);
    const uint8_t banks[4] = {m->mem.rom_banks[0][0], m->mem.rom_banks[0][1], m->mem.rom_banks[0][2], m->mem.rom_banks[0][3]};
    m->write(0xFFFF, 3);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(m->mem.rom_banks[0][k], banks[k]);
    EXPECT_EQ(m->read(0xFFFF), 0xFF); // the empty block of slot 1 page 3
    // The write of 3 above did not reach the secondary slot register, which answers only while
    // page 3 is in slot 3.
    EXPECT_EQ(m->mem.secondary_register, 0xA5);
}

TEST_F(MemoryTest, RamMapperPagesWrapAndReadBack) {
    ASSERT_EQ(m->mem.ram_mask, 15); // 16 pages by default
    // Must come before the next write: the secondary slot register can be reached only once page 3
    // is in slot 3.
    set_primary_slots(m->mem, 0xFF);
    m->write(0xFFFF, 0xAA);         // every page 3-2
    for (int p = 0; p < 4; ++p) EXPECT_TRUE(m->mem.page_writable[p]);
    // Port 0xFE picks the RAM page seen at 0x8000, port 0xFD the one at 0x4000. Writing through
    // one window and reading through the other proves that 21 & 15 selects the same page 5.
    port_write(*m, 0xFE, 5);
    m->write(0x8000, 0x42);
    port_write(*m, 0xFD, 5 + 16); // wraps to page 5
    EXPECT_EQ(m->read(0x4000), 0x42);
    EXPECT_EQ(port_read(*m, 0xFD), 0xF5); // page number with the bits above the mask set
    port_write(*m, 0xFD, 2);
    EXPECT_NE(m->read(0x4000), 0x42);
}

TEST_F(MemoryTest, RomPagesAreNotWritable) {
    set_primary_slots(m->mem, 0x00);
    const uint8_t before = m->read(0x1000);
    // The complement differs from the old byte in every bit, so a write that got through could not
    // go unnoticed.
    m->write(0x1000, uint8_t(~before));
    EXPECT_EQ(m->read(0x1000), before);
    for (int p = 0; p < 4; ++p) EXPECT_FALSE(m->mem.page_writable[p]);
}

} // namespace
