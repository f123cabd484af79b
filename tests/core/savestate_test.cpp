// Save-state files: the layout on disk, the round trip through a running C-BIOS machine, the
// checks a load makes and what a failed save leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "common/test_machine.h"
#include "common/test_process.h"
#include "core/savestate.h"

namespace {

using namespace statefile;
using testutil::without_root;
using testutil::read_file;
using testutil::write_file;

// Both readers take the low byte first, as the file stores it. Each byte is widened to uint32_t
// before it is shifted, because a byte of 0x80 or more shifted left by 24 would not fit in an int.
// Nothing checks the offset: at + 3 must lie inside f, so the size is asserted before the fields
// are read.
uint32_t le32(const std::vector<uint8_t>& f, size_t at) {
    return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 |
           uint32_t(f[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& f, size_t at) {
    return uint16_t(f[at] | f[at + 1] << 8);
}

// Machines started from the C-BIOS ROMs in a folder of their own.
class SaveStateTest : public ::testing::Test {
  protected:
    // Mode 0755 lets other users enter and read the folder, which a step run through without_root
    // may need in order to reach the files below it.
    void SetUp() override {
        chmod(dir.path().c_str(), 0755);
        testutil::install_cbios(dir.path());
    }

    // EXPECT_TRUE stands here because gtest's ASSERT macros return without a value and so cannot
    // be used in a function that returns one. Sound is not enabled, unlike in the demo test
    // further down, and the states saved from these machines end with the VRAM.
    std::unique_ptr<Machine> started(int model, int ram_pages = 16) {
        MachineConfig config = testutil::bare_config(dir.path(), model);
        config.ram_pages = ram_pages;
        auto m = std::make_unique<Machine>();
        EXPECT_TRUE(machine_start(*m, config)) << m->start_error;
        return m;
    }

    // gtest builds a new fixture object for each test, so the file names of one test cannot meet
    // those of another.
    testutil::TempDir dir;
};

// Machine a saves after 150 frames and goes on for 90; machine b loads that file and runs the same
// 90. Anything the state left out and the machine depends on would make the two drift apart.
TEST_F(SaveStateTest, ResumedRunMatchesTheUninterruptedOne) {
    for (int model : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "model " << model);
        const std::string file = dir.file("run" + std::to_string(model) + ".sta");
        auto a = started(model);
        run_frames(*a, 150);
        ASSERT_TRUE(save_state(*a, file));
        run_frames(*a, 90);

        auto b = started(model);
        run_frames(*b, 7); // somewhere else entirely before the load
        ASSERT_TRUE(load_state(*b, file));
        run_frames(*b, 90);

        EXPECT_TRUE(a->mem.ram_block == b->mem.ram_block);
        EXPECT_TRUE(a->vdp.Vram == b->vdp.Vram);
        // Regs is a plain array, so == would compare two addresses; memcmp compares the contents.
        EXPECT_EQ(0, std::memcmp(a->vdp.Regs, b->vdp.Regs, sizeof a->vdp.Regs));
        EXPECT_TRUE(testutil::same_registers(a->cpu, b->cpu));
        EXPECT_EQ(a->mem.primary_register, b->mem.primary_register);
        EXPECT_EQ(a->mem.secondary_register, b->mem.secondary_register);
        for (int p = 0; p < 4; ++p) {
            EXPECT_EQ(a->mem.primary_slot[p], b->mem.primary_slot[p]) << "page " << p;
            EXPECT_EQ(a->mem.secondary_slot[p], b->mem.secondary_slot[p]) << "page " << p;
            EXPECT_EQ(a->mem.ram_mapper[p], b->mem.ram_mapper[p]) << "page " << p;
            EXPECT_EQ(a->mem.page_writable[p], b->mem.page_writable[p]) << "page " << p;
        }
        // The machine really ran: C-BIOS has drawn its screen.
        EXPECT_NE(std::count(a->vdp.Vram.begin(), a->vdp.Vram.end(), 0),
                  ptrdiff_t(a->vdp.Vram.size()));
    }
}

// The runner's --save-state and --load-state: 100 frames, saved, then 50 more in a second run,
// end in the same state as 150 frames in one run.
TEST_F(SaveStateTest, HeadlessRunnerResumesFromASavedState) {
    using testutil::quoted;
    const std::string runner = quoted(MSX_HEADLESS) + " --dir " + quoted(dir.path());
    const std::string first = dir.file("100.sta"), resumed = dir.file("resumed.sta"),
                      straight = dir.file("150.sta");
    EXPECT_EQ(testutil::run(runner + " --frames 100 --save-state " + quoted(first)), "");
    EXPECT_EQ(testutil::run(runner + " --load-state " + quoted(first) +
                               " --frames 50 --save-state " + quoted(resumed)),
              "");
    EXPECT_EQ(testutil::run(runner + " --frames 150 --save-state " + quoted(straight)), "");
    // The two files are compared whole. Ruling out an empty one keeps two failed reads from
    // counting as a match, and the difference from the first file shows that the 50 further frames
    // did change the state.
    const auto a = read_file(resumed), b = read_file(straight);
    EXPECT_FALSE(a.empty());
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == read_file(first));
}

// Fields get values that can be told apart, then the saved bytes are checked at offsets written as
// plain numbers. The statefile constants are left out on purpose of the check: a constant moved by
// mistake would move the writer and such a test together.
TEST_F(SaveStateTest, FileFollowsTheLayoutTable) {
    auto mp = started(1);
    Machine& m = *mp;
    CpuState& c = m.cpu;
    // The two bytes of each pair differ, so a swapped byte order shows: af = 0x1234 must come out
    // as 0x34, 0x12.
    c.af = 0x1234, c.bc = 0x5678, c.de = 0x9ABC, c.hl = 0xDEF0, c.ix = 0x1357, c.iy = 0x2468;
    c.pc = 0x4321, c.sp = 0xF00D, c.af_alt = 0xA1A2, c.bc_alt = 0xB1B2, c.de_alt = 0xD1D2,
    c.hl_alt = 0xE1E2;
    c.iff = IFF_1 | IFF_IM1 | IFF_2, c.i = 0x3F, c.r = 0x77;
    // The negative count checks the sign: -12 is stored as the four bytes F4 FF FF FF, and
    // 0x01020304 as 04 03 02 01.
    c.cycles_per_slice = 170, c.cycles_left = -12, c.cycles_saved = 0x01020304,
    c.int_request = REQ_IRQ;
    m.ppi = Ppi{1, 2, 3, 0x82, 4, 5, 6, 7, 8, 9};
    // The largest value is 63 * 3 + 1 = 190, so nothing wraps and the 64 registers all differ.
    for (int i = 0; i < 64; ++i)
        m.vdp.Regs[i] = uint8_t(i * 3 + 1);
    for (int i = 0; i < 16; ++i)
        m.vdp.Status[i] = uint8_t(0x80 | i);
    // Entry 5, for example, becomes 0x050A0A: 5 in the third byte, 15 - 5 = 10 in the second and 5
    // * 2 = 10 in the lowest.
    for (int i = 0; i < 16; ++i)
        m.vdp.Palette[i] = uint32_t(i) << 16 | uint32_t(15 - i) << 8 | uint32_t(i * 2);
    m.psg_latch = 0x0E, m.opll_latch = 0x39;
    m.vdp.ReadAhead = 0xA5, m.vdp.PaletteLatch = 0x5A, m.vdp.ControlLatch = 0x3C,
    m.vdp.AccessAddress = 0x1234;
    m.vdp.ControlFirstByte = false, m.vdp.PaletteFirstByte = true, m.vdp.WriteMode = true;
    m.vdp.irq_pending = IRQ_VBLANK, m.state.scanline = -1;
    m.rtc.register_select = 0x0D, m.rtc.mode = 0x09, m.kanji.address = 0x1ABCD,
    m.kanji.counter = 17;
    m.ppi_port_c_copy = 0x45;
    set_primary_slots(m.mem, 0xE4);   // pages in slots 0, 1, 2, 3
    // 0x9C is 10 01 11 00 in binary, two bits a page from the low end: sub-slots 0, 3, 1, 2 for
    // pages 0 to 3. Page 3 alone is in primary slot 3, so its sub-slot is the one that decides
    // what is shown.
    set_secondary_slots(m.mem, 0x9C); // page 3 in sub-slot 2
    // Numbers 4 to 7 cannot be mistaken for the slot numbers 0 to 3 that sit beside them in the
    // page records.
    for (int p = 0; p < 4; ++p)
        m.mem.ram_mapper[p] = uint8_t(p + 4);
    // i * 7 in 8 bits repeats every 256 bytes, so without the added page number all 16 KB pages
    // would look alike and pages saved in the wrong order would pass. Byte 0 of page 0 is 0, byte
    // 0 of page 1 is 1. The VRAM pattern below works the same way.
    for (size_t i = 0; i < m.mem.ram_block.size(); ++i)
        m.mem.ram_block[i] = uint8_t(i * 7 + (i >> 14));
    for (size_t i = 0; i < m.vdp.Vram.size(); ++i)
        m.vdp.Vram[i] = uint8_t(i * 5 + (i >> 14));

    const std::string path = dir.file("layout.sta");
    ASSERT_TRUE(save_state(m, path));
    const auto f = read_file(path);
    const size_t ram = 16 * 16384, vram = 8 * 16384;
    // The 1790 bytes ahead of the RAM are 16 of header, 52 CPU, 10 PPI, 64 VDP registers, 16
    // status, 64 palette, 544 port and reserved blocks, and 256 core slots of 4 bytes. The reads
    // below rely on this size, hence the ASSERT.
    ASSERT_EQ(f.size(), 1790 + ram + vram);

    EXPECT_EQ(0, std::memcmp(f.data(), "STE\x1A\x02", 5));
    EXPECT_EQ(f[5], 16);
    EXPECT_EQ(f[6], 8);
    EXPECT_EQ(le16(f, 7), rom_checksum(m));
    for (int i = 9; i < 16; ++i)
        EXPECT_EQ(f[i], 0) << "header byte " << i;

    // Twelve register pairs come first, then iff (0x0B), i, r and a zero byte, then the three
    // cycle counts and the interrupt request as 32-bit values. The last eight bytes are zero.
    const uint8_t cpu[52] = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE, 0x57, 0x13, 0x68,
                             0x24, 0x21, 0x43, 0x0D, 0xF0, 0xA2, 0xA1, 0xB2, 0xB1, 0xD2, 0xD1,
                             0xE2, 0xE1, 0x0B, 0x3F, 0x77, 0,    170,  0,    0,    0,    0xF4,
                             0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0x00, 0,    0,
                             0,    0,    0,    0,    0,    0,    0,    0};
    for (int i = 0; i < 52; ++i)
        EXPECT_EQ(f[16 + i], cpu[i]) << "CPU byte " << i;
    const uint8_t ppi[10] = {1, 2, 3, 0x82, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(0, std::memcmp(&f[68], ppi, 10));
    EXPECT_EQ(0, std::memcmp(&f[78], m.vdp.Regs, 64));
    EXPECT_EQ(0, std::memcmp(&f[142], m.vdp.Status, 16));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(le32(f, 158 + 4 * i), m.vdp.Palette[i]) << "palette " << i;
    // Two bytes in this stretch are in use: the PSG latch at 222 + 70 = 292 and the OPLL latch at
    // 306 + 153 = 459. ASSERT stops at the first wrong byte, where EXPECT could report hundreds.
    for (size_t i = 222; i < 766; ++i) {
        const uint8_t expected = i == 222 + 70 ? 0x0E : i == 306 + 153 ? 0x39 : 0;
        ASSERT_EQ(f[i], expected) << "port blocks and reserved block, offset " << i;
    }

    // The core block is a row of 32-bit slots from offset 766, so slot 14, the primary slot
    // register, is read at 766 + 56 = 822.
    auto slot = [&](int n) { return le32(f, 766 + 4 * n); };
    // The order follows the fields set above: the read-ahead byte, the palette and control
    // latches, the access address, three flags stored as 0 or 1, then the pending interrupt. The
    // scanline of -1 becomes 0xFFFFFFFF; clock, kanji, port C copy and the two slot registers end
    // the row.
    const uint32_t core[16] = {0xA5,       0x5A, 0x3C, 0x1234,  0,  1,    1,    IRQ_VBLANK,
                               0xFFFFFFFF, 0x0D, 0x09, 0x1ABCD, 17, 0x45, 0xE4, 0x9C};
    for (int n = 0; n < 16; ++n)
        EXPECT_EQ(slot(n), core[n]) << "core slot " << n;
    // From slot 16 on, each page has a record of six slots: primary slot, secondary slot, writable
    // flag and RAM mapper page lead it. Page 3 therefore starts at 16 + 18 = 34.
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(slot(16 + 6 * p), uint32_t(p)) << "primary slot of page " << p;
        EXPECT_EQ(slot(17 + 6 * p), uint32_t((0x9C >> (2 * p)) & 3))
            << "secondary slot of page " << p;
        EXPECT_EQ(slot(18 + 6 * p), uint32_t(m.mem.page_writable[p])) << "writable " << p;
        EXPECT_EQ(slot(19 + 6 * p), uint32_t(p + 4)) << "mapper " << p;
    }
    EXPECT_EQ(slot(18 + 6 * 3), 1u) << "page 3 shows the RAM";
    // Four records of six slots end at 16 + 24 = 40; from there to the end the block is zero.
    for (int n = 40; n < 256; ++n)
        ASSERT_EQ(slot(n), 0u) << "core slot " << n;
    EXPECT_TRUE(std::equal(m.mem.ram_block.begin(), m.mem.ram_block.end(), f.begin() + 1790));
    EXPECT_TRUE(std::equal(m.vdp.Vram.begin(), m.vdp.Vram.end(), f.begin() + 1790 + ram));
}

TEST_F(SaveStateTest, ChecksumCoversCartridgeMainRomAndSubRom) {
    const auto cart = testutil::numbered_rom(8); // 64 KB with a mapper: all of it counts
    write_file(dir.file("cart.rom"), cart);
    MachineConfig config = testutil::bare_config(dir.path());
    config.cartridge[0] = dir.file("cart.rom");
    auto m = std::make_unique<Machine>();
    ASSERT_TRUE(machine_start(*m, config));

    auto main_rom = read_file(std::string(MSX_CBIOS_DIR) + "/cbios_main_msx2.rom");
    // The machine's main ROM differs from the file at these tape entries, where the three bytes ED
    // FE C9 stand in place of the BIOS code. The checksum is taken over the ROM as the machine
    // holds it, so the expected sum needs the same change.
    for (uint16_t t : {trap::TAPION, trap::TAPIN, trap::TAPIOF, trap::TAPOON, trap::TAPOUT,
                       trap::TAPOOF, trap::STMOTR}) {
        main_rom[t] = 0xED, main_rom[t + 1] = 0xFE, main_rom[t + 2] = 0xC9;
    }
    uint32_t sum = 0;
    for (uint8_t v : cart)
        sum += v;
    for (uint8_t v : main_rom)
        sum += v;
    for (uint8_t v : read_file(std::string(MSX_CBIOS_DIR) + "/cbios_sub.rom"))
        sum += v;
    // The sum is gathered in 32 bits and cut to 16 here, which gives the same result as wrapping
    // at 65536 after each byte.
    EXPECT_EQ(rom_checksum(*m), uint16_t(sum));

    // Without the cartridge the state belongs to other ROMs.
    const std::string path = dir.file("cart.sta");
    ASSERT_TRUE(save_state(*m, path));
    // This test never writes that file, yet the machine must still start; its ROM sum then lacks
    // the cartridge, and the load stops at the checksum with code 2301.
    config.cartridge[0] = dir.file("no-cartridge.rom");
    ASSERT_TRUE(machine_start(*m, config));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load_state(*m, path));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WTF MSX:2301\n");
}

// A load has to finish its checks before it touches the machine. To see that, the machine is saved
// after each refused file and compared with a save made before the first one.
TEST_F(SaveStateTest, EachFailedCheckPrintsItsCodeAndChangesNothing) {
    auto mp = started(1);
    Machine& m = *mp;
    run_frames(m, 30);
    const std::string good = dir.file("good.sta");
    ASSERT_TRUE(save_state(m, good));
    const auto g = read_file(good);
    // Without these frames the machine would still equal the good state, and a refused load that
    // had copied part of it would go unnoticed.
    run_frames(m, 10); // the machine moves away from the saved state
    const std::string before = dir.file("before.sta");
    ASSERT_TRUE(save_state(m, before));
    // The page pointers are addresses in this process and so cannot be judged from the saved
    // bytes; they are compared on their own.
    uint8_t* pages_before[8];
    std::memcpy(pages_before, m.mem.page_ptr, sizeof pages_before);

    // Keeps the first n bytes of the good file; n must not exceed its size.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(g.begin(), g.begin() + long(n)); };
    auto changed = [&](size_t at, uint8_t v) {
        auto c = g;
        c[at] = v;
        return c;
    };
    const size_t ram_end = RAM + m.mem.ram_block.size();
    // The cases follow the order of the checks, and the code printed names the block where the
    // load stopped. A file of 15 bytes has no whole header and gives 2295; with 16 the header
    // passes and the missing CPU block gives 2307. The checksum cases flip a bit of the stored
    // byte, so the value is sure to change.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        int code;
    } cases[] = {
        {"empty file", {}, 2295},
        {"15 header bytes", cut(15), 2295},
        {"magic", changed(2, 'X'), 2299},
        {"format version", changed(4, 0x01), 2299},
        {"checksum low byte", changed(7, uint8_t(g[7] ^ 1)), 2301},
        {"checksum high byte", changed(8, uint8_t(g[8] ^ 0x80)), 2301},
        {"RAM pages", changed(5, 8), 2303},
        {"VRAM pages", changed(6, 2), 2303},
        {"header only", cut(16), 2307},
        {"CPU short", cut(CPU + CPU_SIZE - 1), 2307},
        {"PPI short", cut(PPI + PPI_SIZE - 1), 2309},
        {"VDP registers short", cut(VDP_REGS + 1), 2311},
        {"status short", cut(VDP_STATUS + VDP_STATUS_SIZE - 1), 2313},
        {"palette short", cut(PALETTE), 2315},
        {"PSG block short", cut(PSG_PORTS + 70), 2317},
        {"OPLL block short", cut(OPLL_PORTS + OPLL_PORTS_SIZE - 1), 2319},
        {"reserved block short", cut(RESERVED + 100), 2321},
        {"core block short", cut(CORE + CORE_SIZE - 4), 2323},
        {"RAM short", cut(ram_end - 1), 2327},
        {"no VRAM", cut(ram_end), 2329},
        {"VRAM short", cut(g.size() - 1), 2329},
    };
    const std::string bad = dir.file("bad.sta"), after = dir.file("after.sta");
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        write_file(bad, t.file);
        // The capture encloses the load alone, so the output must be exactly one line with the
        // code.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(load_state(m, bad));
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "WTF MSX:" + std::to_string(t.code) + "\n");
        ASSERT_TRUE(save_state(m, after));
        EXPECT_TRUE(read_file(after) == read_file(before)) << "the machine changed";
        EXPECT_EQ(0, std::memcmp(pages_before, m.mem.page_ptr, sizeof pages_before));
    }

    // A missing file fails silently; the good one loads, silently too.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(load_state(m, dir.file("missing.sta")));
    EXPECT_TRUE(load_state(m, good));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Saving again right after the load must give back the good file, which shows that the refused
    // loads before it left nothing behind.
    ASSERT_TRUE(save_state(m, after));
    EXPECT_TRUE(read_file(after) == g);
}

// What the pages show agrees with every field that says what they show: the slot registers
// with the per-page slots, the page pointers and writable flags with the slots, and each mapped
// cartridge's banks with its blocks, inside its image.
void expect_consistent(const Machine& m) {
    const MemoryMap& mem = m.mem;
    uint8_t primary = 0, secondary = 0;
    for (int p = 0; p < 4; ++p) {
        // Each page owns two bits of a slot register, page 0 the lowest: slots 0, 1, 2, 3 give
        // 0xE4.
        primary |= uint8_t(mem.primary_slot[p] << (2 * p));
        secondary |= uint8_t(mem.secondary_slot[p] << (2 * p));
        // The secondary slot counts in primary slot 3 alone; elsewhere the blocks are looked up
        // under sub-slot 0, whatever the field holds.
        const int s = mem.primary_slot[p], ss = s == 3 ? mem.secondary_slot[p] : 0;
        // A 16 KB page is made of two 8 KB blocks, so page 2 shows blocks 4 and 5.
        EXPECT_EQ(mem.page_ptr[2 * p], mem.slot_blocks[s][ss][2 * p]) << "page " << p;
        EXPECT_EQ(mem.page_ptr[2 * p + 1], mem.slot_blocks[s][ss][2 * p + 1]) << "page " << p;
        // RAM sits in slot 3, sub-slot 2, and a page may be written just when it shows that place.
        EXPECT_EQ(mem.page_writable[p], s == 3 && ss == 2) << "page " << p;
    }
    EXPECT_EQ(mem.primary_register, primary);
    EXPECT_EQ(mem.secondary_register, secondary);
    for (int c = 0; c < 2; ++c) {
        // A mask of 0 goes with a cartridge that has no banks to switch, so there is nothing to
        // compare.
        if (!mem.rom_data[c] || mem.rom_mask[c] == 0) continue;
        for (int k = 0; k < 4; ++k) {
            EXPECT_LE(mem.rom_banks[c][k], mem.rom_mask[c]) << "cartridge " << c << " bank " << k;
            // Bank k fills block k + 2, which puts the four banks at 0x4000 to 0xBFFF, and
            // cartridge c sits in primary slot c + 1. The pointer must be the bank number times
            // the block size into the image.
            EXPECT_EQ(mem.slot_blocks[c + 1][0][k + 2],
                      mem.rom_data[c] + size_t(mem.rom_banks[c][k]) * BLOCK_SIZE)
                << "cartridge " << c << " bank " << k;
        }
    }
}

// Core blocks no save of ours writes, loaded into a machine with a mapped cartridge (16 blocks,
// ASCII 8 KB) in A and an 8 KB one in B: each loads, to a consistent machine. The pages'
// slots decide (the registers are made from them), a ROM page stays read-only, a bank number
// past the image is folded into it, and the unmapped cartridge keeps its one block.
TEST_F(SaveStateTest, CraftedCoreBlocksLoadToAConsistentMachine) {
    MachineConfig config = testutil::bare_config(dir.path(), MODEL_MSX2);
    config.cartridge[0] = dir.file("mapped.rom");
    write_file(config.cartridge[0], testutil::numbered_rom(16));
    config.mapper[0] = MAPPER_ASCII8;
    config.cartridge[1] = dir.file("small.rom");
    write_file(config.cartridge[1], testutil::numbered_rom(1));
    auto mp = std::make_unique<Machine>();
    ASSERT_TRUE(machine_start(*mp, config)) << mp->start_error;
    Machine& m = *mp;
    // The mask is the block count less one, 16 - 1 = 15, so ANDing a bank number with it always
    // lands inside the image. One block gives 0.
    ASSERT_EQ(m.mem.rom_mask[0], 15);
    ASSERT_EQ(m.mem.rom_mask[1], 0);
    // Banks 1 to 4 are what cartridge A must show again in the cases that leave its bank numbers
    // alone.
    map_cartridge_banks(m.mem, 0, 1, 2, 3, 4);
    set_primary_slots(m.mem, 0xE4);   // pages in slots 0, 1, 2, 3
    set_secondary_slots(m.mem, 0x80); // page 3 in sub-slot 2 (RAM)
    std::vector<uint8_t> good;
    save_state(m, good);
    std::vector<uint8_t> b_blocks;
    // One byte from each 8 KB block of cartridge B is kept as a sample, to see after each load
    // that the slot still shows the same contents.
    for (int k = 0; k < 8; ++k)
        b_blocks.push_back(m.mem.slot_blocks[2][0][k][0x100]);
    const std::vector<uint8_t> b_banks(m.mem.rom_banks[1], m.mem.rom_banks[1] + 4);

    auto slot_at = [](int n) { return CORE + 4 * size_t(n); };
    // Field 0 is the primary slot, 1 the secondary slot, 2 the writable flag, 3 the RAM page, 4
    // and 5 a bank of cartridge A and of B. The record number serves as the bank number for the
    // last two: page_slot(2, 4) is bank 2 of A.
    auto page_slot = [&](int p, int field) { return slot_at(16 + 6 * p + field); };
    using Patch = std::vector<std::pair<size_t, uint32_t>>;
    // Numbers too large keep their low bits. Primary slot 0x13 becomes 3, which turns 0xE4 into
    // 0xE7; sub-slot 0x106 becomes 2, so page 3 stays in RAM. With mask 15 the banks 0x47, 0xFF,
    // 16 and 200 become 7, 15, 0 and 8.
    const struct {
        const char* what;
        Patch patch;
        uint8_t primary, secondary; // the registers after the load
        std::vector<int> banks_a;   // cartridge A's banks after the load
    } cases[] = {
        {"the BIOS page and a cartridge page marked writable",
         {{page_slot(0, 2), 1}, {page_slot(1, 2), 1}, {page_slot(2, 2), 0xFFFFFFFF}},
         0xE4,
         0x80,
         {1, 2, 3, 4}},
        {"slot registers that disagree with the pages",
         {{slot_at(14), 0x00}, {slot_at(15), 0xFF}},
         0xE4,
         0x80,
         {1, 2, 3, 4}},
        {"per-page slots past 3 and a RAM page past the RAM",
         {{page_slot(0, 0), 0x13}, {page_slot(3, 1), 0x106}, {page_slot(3, 3), 0x4F}},
         0xE7,
         0x80,
         {1, 2, 3, 4}},
        {"bank numbers past the image, in both cartridges",
         {{page_slot(0, 4), 0x47},
          {page_slot(1, 4), 0xFF},
          {page_slot(2, 4), 16},
          {page_slot(3, 4), 200},
          {page_slot(0, 5), 9},
          {page_slot(1, 5), 0xFFFF},
          {page_slot(2, 5), 3},
          {page_slot(3, 5), 1}},
         0xE4,
         0x80,
         {7, 15, 0, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case patches a fresh copy of the good state, so the changes of one case do not
        // carry over into the next.
        auto file = good;
        for (const auto& [at, value] : c.patch)
            for (int i = 0; i < 4; ++i)
                file[at + size_t(i)] = uint8_t(value >> (8 * i));
        ASSERT_TRUE(load_state(m, file.data(), file.size()));
        expect_consistent(m);
        EXPECT_EQ(m.mem.primary_register, c.primary);
        EXPECT_EQ(m.mem.secondary_register, c.secondary);
        EXPECT_EQ(std::vector<int>(m.mem.rom_banks[0], m.mem.rom_banks[0] + 4), c.banks_a);
        EXPECT_EQ(std::vector<uint8_t>(m.mem.rom_banks[1], m.mem.rom_banks[1] + 4), b_banks);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(m.mem.slot_blocks[2][0][k][0x100], b_blocks[size_t(k)]) << "B block " << k;
        EXPECT_LT(m.mem.ram_mapper[3], m.mem.ram_block.size() / PAGE_SIZE);
        // Writes to the ROM pages change nothing; the RAM page takes them.
        const uint8_t bios = m.read(0x0100), cart = m.read(0x4100);
        m.write(0x0100, uint8_t(~bios));
        // 0x4100 lies below the bank registers of the ASCII 8 KB mapper, which start at 0x6000, so
        // this write cannot switch a bank. The complement differs from the old byte in every bit,
        // so a write that got through would show.
        m.write(0x4100, uint8_t(~cart));
        EXPECT_EQ(m.read(0x0100), bios);
        EXPECT_EQ(m.read(0x4100), cart);
        m.write(0xC100, 0x3C);
        EXPECT_EQ(m.read(0xC100), 0x3C);
    }
}

TEST_F(SaveStateTest, StateOf256RamPagesLoadsBack) {
    auto m = started(1, 256);
    ASSERT_EQ(m->mem.ram_block.size(), 256u * PAGE_SIZE);
    run_frames(*m, 5);
    const std::string path = dir.file("big.sta");
    ASSERT_TRUE(save_state(*m, path));
    const auto f = read_file(path);
    // The header has one byte for the page count, and 256 wraps to 0. The load must accept that 0
    // for a machine with 256 pages.
    EXPECT_EQ(f[5], 0) << "256 stored in 8 bits";
    // The byte is changed after the save, so finding the saved value there again proves that the
    // load copied the RAM.
    m->mem.ram_block[12345] ^= 0xFF;
    EXPECT_TRUE(load_state(*m, path));
    EXPECT_EQ(m->mem.ram_block[12345], f[RAM + 12345]);
}

// The state in memory is the file's bytes, and loads the same way.
TEST_F(SaveStateTest, StateInMemoryIsTheFile) {
    auto a = started(1);
    run_frames(*a, 40);
    // The three bytes already in the vector must vanish: if the save appended to them, the
    // comparison with the file would fail.
    std::vector<uint8_t> state(3, 0xEE); // replaced whole
    save_state(*a, state);
    ASSERT_TRUE(save_state(*a, dir.file("a.sta")));
    EXPECT_TRUE(state == read_file(dir.file("a.sta")));
    run_frames(*a, 20);

    auto b = started(1);
    ASSERT_TRUE(load_state(*b, state.data(), state.size()));
    run_frames(*b, 20);
    std::vector<uint8_t> sa, sb;
    save_state(*a, sa);
    save_state(*b, sb);
    EXPECT_TRUE(sa == sb);
    testing::internal::CaptureStdout();
    // 100 bytes end inside the VDP registers, which take offsets 78 to 141, hence code 2311. No
    // bytes at all fail at the header with 2295.
    EXPECT_FALSE(load_state(*b, state.data(), 100));
    EXPECT_FALSE(load_state(*b, nullptr, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WTF MSX:2311\nWTF MSX:2295\n");
}

// FNV-1a, 64 bits.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    // Each byte is XORed in before the multiplication, so the order of the bytes matters as well
    // as their values. The product wraps at 64 bits, which is defined for unsigned numbers; empty
    // input returns the starting value.
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// A state the earlier program wrote (the headless runner after 300 frames of the demo cartridge
// on a C-BIOS MSX2 with 128 KB, tests/data/states), without the sound block, loads, is saved
// again byte for byte with the sound block after it, and runs on for 60 frames to exactly the
// state the runner reached from it before the machine became a library (kept as the hash of
// the layout the two share; a change of what the machine does changes it).
TEST_F(SaveStateTest, StateWrittenEarlierLoadsAndSavesByteForByte) {
    const std::string states = std::string(MSX_TEST_DATA) + "/states/";
    MachineConfig config = testutil::bare_config(dir.path(), MODEL_MSX2);
    // RAM size and cartridge must be those the state was saved with, or the load refuses it at the
    // page counts or the checksum.
    config.ram_pages = 8;
    config.cartridge[0] = states + "demo.rom";
    auto m = std::make_unique<Machine>();
    enable_sound(*m, AUDIO_RATE); // the runner's machine has its sound chips
    ASSERT_TRUE(machine_start(*m, config)) << m->start_error;
    const std::vector<uint8_t> earlier = read_file(states + "demo_msx2_300.sta");
    ASSERT_TRUE(load_state(*m, states + "demo_msx2_300.sta"));
    // Takes its own copy of a state, checks that the sound block starts exactly where the earlier
    // file ended, and cuts it off there. What is left can be compared with the earlier file or
    // hashed.
    auto old_part = [&](std::vector<uint8_t> v) {
        EXPECT_GT(v.size(), earlier.size());
        EXPECT_EQ(0, std::memcmp(v.data() + earlier.size(), statefile::SOUND_TAG, 4)) << "then the sound";
        v.resize(earlier.size());
        return v;
    };
    std::vector<uint8_t> again;
    save_state(*m, again);
    EXPECT_TRUE(old_part(again) == earlier);
    ASSERT_TRUE(save_state(*m, dir.file("again.sta")));
    EXPECT_TRUE(old_part(read_file(dir.file("again.sta"))) == earlier);

    m->state.draw_percent = 100; // as the runner draws
    run_frames(*m, 60);
    save_state(*m, again);
    // The hash covers the registers, RAM and VRAM of the shared layout, so a difference of one
    // byte after the 60 frames fails here, though it does not tell where.
    EXPECT_EQ(fnv1a(old_part(again)), 0xf6c8a99f1dff7659ull);
}

TEST_F(SaveStateTest, FailedSaveKeepsTheOldFile) {
    auto m = started(1);
    const std::string folder = dir.file("slots");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const std::string path = folder + "/slot.sta";
    write_file(path, {'o', 'l', 'd'});

    // A folder that cannot be written to: the old state stays whole and no temporary is left.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    // Permission bits do not hold root back, so the save is tried without root's rights. The
    // lambda turns success into 1, and the expected 0 means the save reported failure.
    const int failed = without_root([&] { return save_state(*m, path) ? 1 : 0; });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(read_file(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_TRUE(testutil::temporary_files(folder).empty());

    // Writable again: the new state replaces the old file whole.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ASSERT_TRUE(save_state(*m, path));
    // The size is that of a whole state without a sound block, so nothing of the three old bytes
    // is left over.
    EXPECT_EQ(read_file(path).size(), RAM + m->mem.ram_block.size() + m->vdp.Vram.size());
    EXPECT_TRUE(testutil::temporary_files(folder).empty());
}

} // namespace
