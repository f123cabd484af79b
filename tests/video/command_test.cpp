#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/machine.h"
#include "core/savestate.h"

namespace {

// What a test needs to know about each bitmap mode, written independently of the engine.
struct Mode {
    int screen;          // BASIC screen number
    uint8_t r0;          // R#0 that selects it
    int pixels_per_byte; // 2, 4, 2, 1
    int pitch;           // bytes per row
    int width;           // pixels per row
    uint8_t mask;        // colour mask
};
constexpr Mode kModes[4] = {
    {5, 0x06, 2, 128, 256, 0x0F},
    {6, 0x08, 4, 128, 512, 0x03},
    {7, 0x0A, 2, 256, 512, 0x0F},
    {8, 0x0E, 1, 256, 256, 0xFF},
};

int byte_addr(const Mode& md, int x, int y) {
    return y * md.pitch + x / md.pixels_per_byte;
}

// Pixel x of a byte: the leftmost pixel is in the top bits.
uint8_t pixel_in_byte(const Mode& md, uint8_t byte, int x) {
    const int bits = 8 / md.pixels_per_byte;
    const int slot = md.pixels_per_byte - 1 - x % md.pixels_per_byte;
    return uint8_t(byte >> (bits * slot)) & md.mask;
}

// A byte whose every pixel has colour c.
uint8_t replicate(const Mode& md, uint8_t c) {
    switch (md.pixels_per_byte) {
    case 2: return uint8_t(c * 0x11);
    case 4: return uint8_t(c * 0x55);
    default: return c;
    }
}

constexpr int32_t kPlenty = 1 << 28; // a budget no test command exhausts

class CommandTest : public ::testing::Test {
  protected:
    Machine m;
    VdpState& v = m.vdp;
    CommandEngine& c = m.vdp.command;

    void SetUp() override { screen(kModes[0]); }

    // Selects a bitmap mode with the screen on, NTSC timing and sprites on (cost column 1).
    void screen(const Mode& md) {
        write_vdp_register(m.vdp, 0, md.r0);
        write_vdp_register(m.vdp, 1, 0x40);
    }
    void pair(int reg, int value) {
        write_vdp_register(m.vdp, reg, uint8_t(value));
        write_vdp_register(m.vdp, reg + 1, uint8_t(value >> 8));
    }
    int reg_pair(int reg) const { return v.Regs[reg] | v.Regs[reg + 1] << 8; }
    void area(int sx, int sy, int dx, int dy, int nx, int ny) {
        pair(32, sx);
        pair(34, sy);
        pair(36, dx);
        pair(38, dy);
        pair(40, nx);
        pair(42, ny);
    }
    void arg(uint8_t a) { write_vdp_register(m.vdp, 45, a); }
    void color(uint8_t clr) { write_vdp_register(m.vdp, 44, clr); }
    void command(uint8_t byte, int32_t budget = kPlenty) {
        c.op_budget = budget;
        write_vdp_register(m.vdp, 46, byte);
    }
    bool ce() const { return v.Status[2] & vdpbit::S2_CE; }
    bool tr() const { return v.Status[2] & vdpbit::S2_TR; }
    uint8_t read_s7() {
        write_vdp_register(m.vdp, 15, 7);
        return read_vdp_port(m.vdp, 0x99);
    }
    int nonzero_bytes() const {
        int n = 0;
        for (uint8_t b : v.Vram)
            n += b != 0;
        return n;
    }
};

// One pixel through every pixel command: PSET, LMMV, LMMC, LMMM and a one-dot LINE must all
// apply the logical operation the same way, and POINT must read the result back.
struct LogicCase {
    int mode; // index into kModes
    int x, y;
    int addr;
    uint8_t background;
    uint8_t clr; // R#44 as written (the engine masks it)
    uint8_t op;
    uint8_t expected;
};
constexpr LogicCase kLogicCases[] = {
    // SCREEN 5, odd X: lower nibble of byte 2 x 128 + 1; pixel 6 under 3.
    {0, 3, 2, 257, 0xA6, 0x03, 0, 0xA3},
    {0, 3, 2, 257, 0xA6, 0xF3, 0, 0xA3}, // colour masked to 4 bits
    {0, 3, 2, 257, 0xA6, 0x03, 1, 0xA2},
    {0, 3, 2, 257, 0xA6, 0x03, 2, 0xA7},
    {0, 3, 2, 257, 0xA6, 0x03, 3, 0xA5},
    {0, 3, 2, 257, 0xA6, 0x03, 4, 0xAC},
    {0, 3, 2, 257, 0xA6, 0x03, 5, 0xA6},
    {0, 3, 2, 257, 0xA6, 0x03, 7, 0xA6},
    {0, 3, 2, 257, 0xA6, 0x03, 8, 0xA3},
    {0, 3, 2, 257, 0xA6, 0x03, 11, 0xA5},
    {0, 3, 2, 257, 0xA6, 0x03, 12, 0xAC},
    {0, 3, 2, 257, 0xA6, 0x03, 13, 0xA6},
    {0, 3, 2, 257, 0xA6, 0x00, 0, 0xA0},  // SET writes colour 0
    {0, 3, 2, 257, 0xA6, 0x00, 4, 0xAF},  // NOT 0 within 4 bits
    {0, 3, 2, 257, 0xA6, 0x00, 8, 0xA6},  // TSET with colour 0 writes nothing
    {0, 3, 2, 257, 0xA6, 0x00, 12, 0xA6}, // TNOT too
    {0, 4, 2, 258, 0xA6, 0x03, 0, 0x36},  // even X: upper nibble
    // SCREEN 6: four pixels per byte, X AND 3 = 0 in bits 7..6; background 10 01 11 00.
    {1, 5, 2, 257, 0x9C, 0x02, 0, 0xAC},
    {1, 5, 2, 257, 0x9C, 0x02, 1, 0x8C},
    {1, 5, 2, 257, 0x9C, 0x02, 2, 0xBC},
    {1, 5, 2, 257, 0x9C, 0x03, 3, 0xAC},
    {1, 5, 2, 257, 0x9C, 0x03, 4, 0x8C},
    {1, 5, 2, 257, 0x9C, 0xFE, 0, 0xAC}, // colour masked to 2 bits
    {1, 4, 2, 257, 0x9C, 0x01, 0, 0x5C},
    {1, 7, 2, 257, 0x9C, 0x03, 0, 0x9F},
    {1, 509, 1, 255, 0x00, 0x03, 0, 0x30}, // 9-bit X
    // SCREEN 7: 256 bytes per row, nibbles.
    {2, 6, 3, 771, 0x5A, 0x0C, 0, 0xCA},
    {2, 6, 3, 771, 0x5A, 0x0C, 1, 0x4A},
    {2, 6, 3, 771, 0x5A, 0x0C, 2, 0xDA},
    {2, 6, 3, 771, 0x5A, 0x0C, 3, 0x9A},
    {2, 6, 3, 771, 0x5A, 0x0C, 4, 0x3A},
    {2, 7, 3, 771, 0x5A, 0x0C, 0, 0x5C},
    {2, 300, 3, 918, 0x5A, 0x0C, 10, 0xDA},
    {2, 6, 500, 128003, 0x5A, 0x0C, 0, 0xCA}, // high rows reach the top of 128 KB
    // SCREEN 8: whole bytes.
    {3, 7, 3, 775, 0x5A, 0xC3, 0, 0xC3},
    {3, 7, 3, 775, 0x5A, 0xC3, 1, 0x42},
    {3, 7, 3, 775, 0x5A, 0xC3, 2, 0xDB},
    {3, 7, 3, 775, 0x5A, 0xC3, 3, 0x99},
    {3, 7, 3, 775, 0x5A, 0xC3, 4, 0x3C},
    {3, 7, 3, 775, 0x5A, 0xC3, 9, 0x42},
    {3, 7, 3, 775, 0x5A, 0x00, 10, 0x5A},
    {3, 7, 3, 775, 0x5A, 0x00, 6, 0x5A},
};

TEST_F(CommandTest, LogicalOperationsOnEveryPixelCommandAndMode) {
    for (const LogicCase& k : kLogicCases) {
        const Mode& md = kModes[k.mode];
        const uint8_t s = k.clr & md.mask;
        screen(md);
        for (const char* name : {"PSET", "LMMV", "LMMC", "LMMM", "LINE"}) {
            SCOPED_TRACE(testing::Message() << "SCREEN " << md.screen << " " << name << " x=" << k.x
                                            << " op=" << int(k.op) << " clr=" << int(k.clr));
            std::fill(v.Vram.begin(), v.Vram.end(), 0);
            v.Vram[k.addr] = k.background;
            const std::string n = name;
            arg(0);
            if (n == "PSET") {
                area(0, 0, k.x, k.y, 0, 0);
                color(k.clr);
                command(0x50 | k.op);
            } else if (n == "LMMV") {
                area(0, 0, k.x, k.y, 1, 1);
                color(k.clr);
                command(0x80 | k.op);
            } else if (n == "LMMC") {
                // The first byte is the one in R#44 when the command starts.
                area(0, 0, k.x, k.y, 1, 1);
                color(k.clr);
                command(0xB0 | k.op);
            } else if (n == "LMMM") {
                // The source pixel, 8 rows down, is a byte full of the colour.
                const int sy = k.y < 400 ? k.y + 8 : k.y - 8;
                v.Vram[byte_addr(md, k.x, sy)] = replicate(md, s);
                area(k.x, sy, k.x, k.y, 1, 1);
                command(0x90 | k.op);
                v.Vram[byte_addr(md, k.x, sy)] = 0;
            } else {
                area(0, 0, k.x, k.y, 0, 0);
                color(k.clr);
                command(0x70 | k.op);
            }
            EXPECT_FALSE(ce());
            EXPECT_EQ(v.Vram[k.addr], k.expected);
            EXPECT_EQ(nonzero_bytes(), k.expected != 0 ? 1 : 0);
            // POINT reads the pixel back.
            area(k.x, k.y, 0, 0, 0, 0);
            command(0x40);
            const uint8_t pixel = pixel_in_byte(md, k.expected, k.x);
            EXPECT_EQ(v.Status[7], pixel);
            EXPECT_EQ(v.Regs[44], pixel);
        }
    }
}

TEST_F(CommandTest, HmmvFillsARectangleOfBytesInEveryMode) {
    for (const Mode& md : kModes) {
        SCOPED_TRACE(md.screen);
        std::fill(v.Vram.begin(), v.Vram.end(), 0);
        screen(md);
        arg(0);
        area(0, 0, 8, 4, 8, 2);
        color(0x5A);
        command(0xC0);
        const int row_bytes = 8 / md.pixels_per_byte;
        EXPECT_EQ(nonzero_bytes(), 2 * row_bytes);
        for (int y = 4; y < 6; ++y)
            for (int b = 0; b < row_bytes; ++b)
                EXPECT_EQ(v.Vram[byte_addr(md, 8, y) + b], 0x5A);
        EXPECT_FALSE(ce());
        EXPECT_EQ(reg_pair(38), 6);
        EXPECT_EQ(reg_pair(42), 0);
        EXPECT_EQ(reg_pair(36), 8); // DX, NX stay
        EXPECT_EQ(reg_pair(40), 8);
    }
}

TEST_F(CommandTest, HmmmAndYmmmCopyBytesInEveryMode) {
    for (const Mode& md : kModes) {
        SCOPED_TRACE(md.screen);
        screen(md);
        for (size_t i = 0; i < v.Vram.size(); ++i)
            v.Vram[i] = uint8_t((i * 2654435761u) >> 13);
        const auto before = v.Vram;
        const int row_bytes = 16 / md.pixels_per_byte;
        arg(0);
        area(8, 4, 32, 20, 16, 3);
        command(0xD0);
        for (int y = 0; y < 3; ++y)
            for (int b = 0; b < row_bytes; ++b)
                EXPECT_EQ(v.Vram[byte_addr(md, 32, 20 + y) + b],
                          before[byte_addr(md, 8, 4 + y) + b]);
        EXPECT_EQ(v.Vram[byte_addr(md, 32, 20) + row_bytes],
                  before[byte_addr(md, 32, 20) + row_bytes]);
        EXPECT_EQ(reg_pair(34), 7);
        EXPECT_EQ(reg_pair(38), 23);

        // YMMM: from DX leftwards to the edge, NX ignored; SX is not used.
        v.Vram = before;
        arg(vdparg::DIX);
        area(200, 4, 8, 30, 2, 2);
        command(0xE0);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x <= 8; x += md.pixels_per_byte)
                EXPECT_EQ(v.Vram[byte_addr(md, x, 30 + y)], before[byte_addr(md, x, 4 + y)]);
            EXPECT_EQ(v.Vram[byte_addr(md, 8, 30 + y) + 1], before[byte_addr(md, 8, 30 + y) + 1]);
        }
        EXPECT_FALSE(ce());
        EXPECT_EQ(reg_pair(34), 6);
        EXPECT_EQ(reg_pair(38), 32);
        EXPECT_EQ(reg_pair(42), 0);
    }
}

TEST_F(CommandTest, LmmmCopiesPixelsAcrossNibbles) {
    // SCREEN 5: a 3-pixel run from odd X to even X shifts every pixel between nibbles.
    v.Vram[0] = 0x12;
    v.Vram[1] = 0x34;
    area(1, 0, 4, 1, 3, 1);
    command(0x90);
    EXPECT_EQ(v.Vram[128 + 2], 0x23);
    EXPECT_EQ(v.Vram[128 + 3], 0x40);
    EXPECT_EQ(reg_pair(34), 1);
    EXPECT_EQ(reg_pair(38), 2);
}

TEST_F(CommandTest, HmmvExampleTakesOneCostPerByte) {
    color(0x11);
    area(0, 0, 0, 0, 256, 1);
    command(0xC0, 1000000);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(v.Vram[i], 0x11) << i;
    EXPECT_EQ(v.Vram[128], 0);
    EXPECT_EQ(c.op_budget, 1000000 - 128 * 549);
    EXPECT_EQ(reg_pair(38), 1);
    EXPECT_EQ(reg_pair(42), 0);
    EXPECT_FALSE(ce());
}

TEST_F(CommandTest, BudgetRunsOutAndIsRefilledPerScanline) {
    color(0x11);
    area(0, 0, 0, 0, 256, 1);
    command(0xC0, 12500);
    EXPECT_EQ(nonzero_bytes(), 22);
    EXPECT_EQ(c.op_budget, -127);
    EXPECT_TRUE(ce());
    run_command_slice(v, c); // 12373: 22 more bytes, the 23rd refused
    EXPECT_EQ(nonzero_bytes(), 44);
    EXPECT_EQ(c.op_budget, 12373 - 23 * 549);
    EXPECT_TRUE(ce());
    for (int i = 0; i < 10 && ce(); ++i)
        run_command_slice(v, c);
    EXPECT_EQ(nonzero_bytes(), 128);
    EXPECT_FALSE(ce());

    // The debt alone: ABRT leaves the budget, the next line adds a slice to it.
    command(0xC0, 12500);
    command(0x00, c.op_budget);
    EXPECT_EQ(c.op_budget, -127);
    run_command_slice(v, c);
    EXPECT_EQ(c.op_budget, 12373);
    // Time left over is not carried.
    run_command_slice(v, c);
    EXPECT_EQ(c.op_budget, 12500);

    // An operation that would leave the budget at exactly 0 is refused.
    std::fill(v.Vram.begin(), v.Vram.end(), 0);
    command(0xC0, 2 * 549);
    EXPECT_EQ(nonzero_bytes(), 1);
    EXPECT_EQ(c.op_budget, 0);
}

// The cost of one operation, by command and by timing column.
struct CostCase {
    uint8_t r1, r8, r9;
    uint8_t command;
    int32_t cost;
};
constexpr CostCase kCostCases[] = {
    {0x00, 0x00, 0x00, 0xC0, 439},  {0x40, 0x00, 0x00, 0xC0, 549}, {0x00, 0x02, 0x00, 0xC0, 439},
    {0x40, 0x02, 0x00, 0xC0, 531},  {0x00, 0x00, 0x02, 0xC0, 366}, {0x40, 0x00, 0x02, 0xC0, 439},
    {0x00, 0x02, 0x02, 0xC0, 366},  {0x40, 0x02, 0x02, 0xC0, 427}, {0x40, 0x00, 0x00, 0xF0, 549},
    {0x40, 0x02, 0x00, 0xE0, 610},  {0x40, 0x00, 0x02, 0xD0, 879}, {0x40, 0x00, 0x00, 0x80, 1135},
    {0x00, 0x02, 0x02, 0xA0, 732},  {0x40, 0x02, 0x02, 0xB0, 854}, {0x40, 0x00, 0x00, 0x90, 1599},
    {0x00, 0x00, 0x00, 0x70, 1063}, {0x40, 0x02, 0x02, 0x70, 953}, {0x40, 0x00, 0x00, 0x60, 1025},
    {0x00, 0x02, 0x02, 0x60, 696},
};

TEST_F(CommandTest, CostColumnsFollowTimingSpritesAndScreen) {
    for (const CostCase& k : kCostCases) {
        SCOPED_TRACE(testing::Message() << std::hex << "cmd " << int(k.command) << " R1 "
                                        << int(k.r1) << " R8 " << int(k.r8) << " R9 " << int(k.r9));
        screen(kModes[3]);
        write_vdp_register(m.vdp, 1, k.r1);
        write_vdp_register(m.vdp, 8, k.r8);
        write_vdp_register(m.vdp, 9, k.r9);
        std::fill(v.Vram.begin(), v.Vram.end(), 0);
        // One unit: a 1 x 1 rectangle, a one-dot line, a search that stops at its first pixel.
        // YMMM runs to the edge, so it starts on the last byte.
        area(0, 1, k.command == 0xE0 ? 255 : 0, 0, k.command == 0x70 ? 0 : 1, 1);
        arg(0);
        color(0);
        command(k.command, 100000);
        EXPECT_EQ(c.op_budget, 100000 - k.cost);
        EXPECT_FALSE(ce());
    }
}

TEST_F(CommandTest, TransparentFillWithColourZeroStillTakesTime) {
    std::fill(v.Vram.begin(), v.Vram.end(), 0x77);
    color(0);
    area(0, 0, 10, 10, 4, 2);
    command(0x88, 100000);
    for (uint8_t b : v.Vram)
        ASSERT_EQ(b, 0x77);
    EXPECT_EQ(c.op_budget, 100000 - 8 * 1135);
    EXPECT_EQ(reg_pair(38), 12);
}

TEST_F(CommandTest, NonCommandCodesOnlyMaskTheColour) {
    color(0xAB);
    command(0x10);
    EXPECT_EQ(v.Regs[44], 0x0B);
    EXPECT_EQ(v.Status[7], 0x0B);
    EXPECT_FALSE(ce());
    EXPECT_EQ(nonzero_bytes(), 0);

    // A running command is not disturbed and keeps its own write-back.
    color(0x11);
    area(0, 5, 0, 0, 256, 2);
    command(0xC0, 12500);
    ASSERT_TRUE(ce());
    command(0x37, c.op_budget);
    EXPECT_TRUE(ce());
    for (int i = 0; i < 20 && ce(); ++i)
        run_command_slice(v, c);
    EXPECT_FALSE(ce());
    EXPECT_EQ(nonzero_bytes(), 256);
    EXPECT_EQ(reg_pair(38), 2);
    EXPECT_EQ(reg_pair(34), 5); // HMMV does not write SY back
}

TEST_F(CommandTest, BitmapModesOnly) {
    struct {
        uint8_t r0, r1;
    } const others[] = {{0x02, 0x40}, {0x04, 0x50}}; // SCREEN 2, TEXT2
    for (auto o : others) {
        write_vdp_register(m.vdp, 0, o.r0);
        write_vdp_register(m.vdp, 1, o.r1);
        ASSERT_TRUE(v.ScrMode == scr::GRAPHIC2 || v.ScrMode == scr::TEXT2);
        for (uint8_t ce_before : {uint8_t(0), vdpbit::S2_CE}) {
            v.Status[2] = uint8_t((v.Status[2] & ~vdpbit::S2_CE) | ce_before);
            color(0xAB);
            area(0, 0, 0, 0, 0, 0);
            for (int code = 0; code < 16; ++code)
                command(uint8_t(code << 4));
            EXPECT_EQ(v.Status[2] & vdpbit::S2_CE, ce_before);
            EXPECT_EQ(v.Regs[44], 0xAB);
            EXPECT_EQ(v.Regs[46], 0xF0);
            EXPECT_EQ(nonzero_bytes(), 0);
            EXPECT_EQ(c.handler, nullptr);
        }
    }
}

TEST_F(CommandTest, RunningCommandKeepsItsModeWhenTheModeChanges) {
    screen(kModes[3]);
    color(0x42);
    area(0, 0, 0, 0, 256, 4);
    command(0xC0, 12500);
    ASSERT_TRUE(ce());
    write_vdp_register(m.vdp, 0, 0x04); // TEXT2
    write_vdp_register(m.vdp, 1, 0x50);
    for (int i = 0; i < 100 && ce(); ++i)
        run_command_slice(v, c);
    EXPECT_FALSE(ce());
    EXPECT_EQ(nonzero_bytes(), 1024);
    EXPECT_EQ(v.Vram[3 * 256 + 255], 0x42);
}

struct LineCase {
    uint8_t arg;
    int x0, y0, nx, ny;
    int dots[8][2];
    int count;
    int dy_after;
};
constexpr LineCase kLineCases[] = {
    {0, 10, 10, 4, 2, {{10, 10}, {11, 11}, {12, 11}, {13, 12}, {14, 12}}, 5, 13},
    {vdparg::MAJ, 10, 10, 4, 2, {{10, 10}, {11, 11}, {11, 12}, {12, 13}, {12, 14}}, 5, 15},
    {vdparg::DIX | vdparg::DIY, 10, 10, 4, 2, {{10, 10}, {9, 9}, {8, 9}, {7, 8}, {6, 8}}, 5, 7},
    {0, 20, 30, 0, 0, {{20, 30}}, 1, 31},
    {0, 253, 0, 10, 0, {{253, 0}, {254, 0}, {255, 0}}, 3, 0},   // clipped at the right edge
    {vdparg::DIX, 2, 7, 10, 0, {{2, 7}, {1, 7}, {0, 7}}, 3, 7}, // and at the left edge
    {vdparg::MAJ | vdparg::DIY, 40, 1, 3, 0, {{40, 1}, {40, 0}, {40, 1023}, {40, 1022}}, 4, 1021},
};

TEST_F(CommandTest, LineDrawsNxPlusOneDotsAndWritesDyBack) {
    screen(kModes[3]);
    for (const LineCase& k : kLineCases) {
        SCOPED_TRACE(testing::Message() << "from " << k.x0 << "," << k.y0 << " arg " << int(k.arg));
        std::fill(v.Vram.begin(), v.Vram.end(), 0);
        arg(k.arg);
        area(0, 0, k.x0, k.y0, k.nx, k.ny);
        color(0xFF);
        command(0x70, 100000);
        EXPECT_FALSE(ce());
        EXPECT_EQ(nonzero_bytes(), k.count);
        for (int i = 0; i < k.count; ++i)
            EXPECT_EQ(v.Vram[(k.dots[i][1] & 0x1FF) * 256 + k.dots[i][0]], 0xFF)
                << k.dots[i][0] << "," << k.dots[i][1];
        EXPECT_EQ(c.op_budget, 100000 - k.count * 1259);
        EXPECT_EQ(reg_pair(38), k.dy_after);
        EXPECT_EQ(reg_pair(36), k.x0);
        EXPECT_EQ(reg_pair(40), k.nx);
        EXPECT_EQ(reg_pair(42), k.ny);
    }
}

TEST_F(CommandTest, TransparentLineWithColourZeroPlotsNothing) {
    screen(kModes[3]);
    area(0, 0, 10, 10, 4, 2);
    color(0);
    command(0x78, 100000);
    EXPECT_EQ(nonzero_bytes(), 0);
    EXPECT_EQ(c.op_budget, 100000 - 5 * 1259);
    EXPECT_EQ(reg_pair(38), 13);
}

struct SearchCase {
    int mode;
    uint8_t arg;
    int sx;
    uint8_t clr;
    bool found;
    int stop_x;
    uint8_t s8, s9;
};
// Row 7 holds colour 1 everywhere except colour 9 at X = 100 and X = 300 (where the row is wide
// enough).
constexpr SearchCase kSearchCases[] = {
    {0, 0, 10, 9, true, 100, 100, 0xFE},
    {0, 0, 10, 0xF9, true, 100, 100, 0xFE}, // colour masked
    {0, vdparg::EQ, 10, 1, true, 100, 100, 0xFE},
    {0, 0, 101, 9, false, 256, 0x00, 0xFF},
    {0, vdparg::DIX, 99, 9, false, -1, 0xFF, 0xFF},
    {0, vdparg::DIX, 200, 9, true, 100, 100, 0xFE},
    {2, 0, 101, 9, true, 300, 44, 0xFF},
    {2, 0, 301, 9, false, 512, 0x00, 0xFE},
    {0, vdparg::EQ, 10, 9, true, 10, 10, 0xFE},
};

TEST_F(CommandTest, SearchReportsBorderAndPosition) {
    for (const SearchCase& k : kSearchCases) {
        const Mode& md = kModes[k.mode];
        SCOPED_TRACE(testing::Message() << "SCREEN " << md.screen << " from " << k.sx << " arg "
                                        << int(k.arg) << " clr " << int(k.clr));
        screen(md);
        for (int b = 0; b < md.pitch; ++b)
            v.Vram[7 * md.pitch + b] = 0x11;
        v.Vram[7 * md.pitch + 50] = 0x91; // X = 100, even: upper nibble
        if (md.width == 512) v.Vram[7 * md.pitch + 150] = 0x91;
        // BD is set or cleared by the result, whatever it was.
        v.Status[2] = uint8_t(k.found ? v.Status[2] & ~vdpbit::S2_BD : v.Status[2] | vdpbit::S2_BD);
        arg(k.arg);
        area(k.sx, 7, 0, 0, 0, 0);
        color(k.clr);
        command(0x60, 1000000);
        EXPECT_FALSE(ce());
        EXPECT_EQ(bool(v.Status[2] & vdpbit::S2_BD), k.found);
        EXPECT_EQ(v.Status[8], k.s8);
        EXPECT_EQ(v.Status[9], k.s9);
        const int compared =
            (k.stop_x > k.sx ? k.stop_x - k.sx : k.sx - k.stop_x) + (k.found ? 1 : 0);
        EXPECT_EQ(c.op_budget, 1000000 - compared * 1025);
        EXPECT_EQ(reg_pair(32), k.sx); // SX is not written back
    }
}

TEST_F(CommandTest, HmmcTakesBytesThroughTransferReady) {
    screen(kModes[3]);
    area(0, 0, 0, 0, 2, 2);
    color(0x11); // clears TR: the first byte is taken at once
    command(0xF0);
    EXPECT_EQ(v.Vram[0], 0x11);
    EXPECT_TRUE(tr());
    EXPECT_TRUE(ce());
    // While TR is set the command waits.
    run_command_slice(v, c);
    EXPECT_EQ(nonzero_bytes(), 1);
    color(0x22);
    EXPECT_EQ(v.Vram[1], 0x22);
    EXPECT_TRUE(tr());
    // With the budget spent, the byte waits for the next line.
    c.op_budget = -5;
    color(0x33);
    EXPECT_FALSE(tr());
    EXPECT_EQ(v.Vram[256], 0);
    run_command_slice(v, c);
    EXPECT_EQ(v.Vram[256], 0x33);
    EXPECT_EQ(c.op_budget, 12495 - 549);
    EXPECT_TRUE(tr());
    color(0x44);
    EXPECT_EQ(v.Vram[257], 0x44);
    EXPECT_FALSE(ce());
    EXPECT_TRUE(tr());
    EXPECT_EQ(reg_pair(38), 2);
    EXPECT_EQ(reg_pair(42), 0);
    color(0x55);
    EXPECT_EQ(nonzero_bytes(), 4);

    // Started with TR set, the command waits for the first byte.
    v.Status[2] |= vdpbit::S2_TR;
    area(0, 0, 10, 10, 1, 1);
    command(0xF0);
    EXPECT_EQ(v.Vram[10 * 256 + 10], 0);
    color(0x66);
    EXPECT_EQ(v.Vram[10 * 256 + 10], 0x66);
    EXPECT_FALSE(ce());
}

TEST_F(CommandTest, LmmcMasksEachByteAndAppliesTheOperation) {
    v.Vram[0] = 0x55;
    v.Vram[1] = 0x55;
    area(0, 0, 1, 0, 2, 1);
    color(0xF3);
    command(0xB3); // LMMC XOR; R#44 is masked at start and the first pixel taken
    EXPECT_EQ(v.Vram[0], 0x56);
    EXPECT_EQ(v.Regs[44], 0x03);
    EXPECT_TRUE(tr());
    color(0x3C);
    EXPECT_EQ(v.Regs[44], 0x0C);
    EXPECT_EQ(v.Status[7], 0x0C);
    EXPECT_EQ(v.Vram[1], 0x95);
    EXPECT_FALSE(ce());
    EXPECT_EQ(reg_pair(38), 1);
}

TEST_F(CommandTest, LmcmHandsPixelsToTheCpu) {
    v.Vram[3 * 128] = 0x12;
    v.Vram[3 * 128 + 1] = 0x34;
    area(0, 3, 0, 0, 3, 1);
    color(0);
    command(0xA0);
    EXPECT_TRUE(tr());
    EXPECT_EQ(v.Status[7], 1);
    EXPECT_EQ(read_s7(), 1); // the read returns the latched pixel and fetches the next
    EXPECT_TRUE(tr());
    EXPECT_EQ(v.Status[7], 2);
    EXPECT_TRUE(ce());
    EXPECT_EQ(read_s7(), 2);
    EXPECT_FALSE(ce());
    EXPECT_EQ(read_s7(), 3);
    EXPECT_FALSE(tr());
    EXPECT_EQ(reg_pair(34), 4);
    EXPECT_EQ(reg_pair(42), 0);
}

TEST_F(CommandTest, RowsWrittenBackWhenACopyRunsOffTheTop) {
    screen(kModes[3]);
    for (size_t i = 0; i < v.Vram.size(); ++i)
        v.Vram[i] = uint8_t(i / 256 + 1);
    arg(vdparg::DIY);
    area(0, 5, 100, 1, 4, 4);
    command(0xD0);
    EXPECT_FALSE(ce());
    EXPECT_EQ(v.Vram[1 * 256 + 100], 6);
    EXPECT_EQ(v.Vram[0 * 256 + 103], 5);
    EXPECT_EQ(v.Vram[511 * 256 + 100], 512 & 0xFF); // row -1 is not reached
    EXPECT_EQ(reg_pair(34), 3);
    EXPECT_EQ(reg_pair(38), 0x3FF);
    EXPECT_EQ(reg_pair(42), 2);
    EXPECT_EQ(reg_pair(32), 0);
    EXPECT_EQ(reg_pair(36), 100);
    EXPECT_EQ(reg_pair(40), 4);
}

TEST_F(CommandTest, ZeroHeightMeans1024Rows) {
    screen(kModes[3]);
    area(0, 0, 0, 0, 1, 0);
    color(0x01);
    command(0xC0, 10000000);
    EXPECT_FALSE(ce());
    EXPECT_EQ(c.op_budget, 10000000 - 1024 * 549);
    EXPECT_EQ(nonzero_bytes(), 512); // rows above 511 fold onto the lower ones in this mode
    EXPECT_EQ(reg_pair(38), 0);
    EXPECT_EQ(reg_pair(42), 0);
}

TEST_F(CommandTest, RowsStopAtTheScreenEdge) {
    // LMMV from X = 250 in a 256-wide mode: six pixels per row, nothing wraps to X = 0.
    area(0, 0, 250, 0, 20, 2);
    color(0x0F);
    command(0x80, 100000);
    EXPECT_EQ(c.op_budget, 100000 - 12 * 1135);
    EXPECT_EQ(nonzero_bytes(), 6);
    EXPECT_EQ(v.Vram[125], 0xFF);
    EXPECT_EQ(v.Vram[128 + 127], 0xFF);
    EXPECT_EQ(v.Vram[128], 0);

    // HMMV with NX = 0 (or below a byte) runs to the edge.
    screen(kModes[1]);
    std::fill(v.Vram.begin(), v.Vram.end(), 0);
    area(0, 0, 500, 0, 3, 1);
    color(0xAA);
    command(0xC0);
    EXPECT_EQ(nonzero_bytes(), 3);
    EXPECT_EQ(v.Vram[127], 0xAA);

    // HMMM leftwards stops when the source X leaves the screen.
    screen(kModes[3]);
    std::fill(v.Vram.begin(), v.Vram.end(), 0);
    for (int x = 0; x < 256; ++x)
        v.Vram[x] = uint8_t(x + 1);
    arg(vdparg::DIX);
    area(3, 0, 100, 10, 10, 1);
    command(0xD0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(v.Vram[10 * 256 + 100 - i], 4 - i);
    EXPECT_EQ(v.Vram[10 * 256 + 96], 0);
}

TEST_F(CommandTest, AbortStopsTheCommandAndPointPsetEndIt) {
    color(0x11);
    area(0, 0, 0, 0, 256, 8);
    command(0xC0, 12500);
    ASSERT_TRUE(ce());
    const int written = nonzero_bytes();
    command(0x00, 12500);
    EXPECT_FALSE(ce());
    EXPECT_EQ(c.handler, nullptr);
    for (int i = 0; i < 10; ++i)
        run_command_slice(v, c);
    EXPECT_EQ(nonzero_bytes(), written);
    EXPECT_EQ(reg_pair(38), 0); // no write-back
    EXPECT_EQ(reg_pair(42), 8);

    for (uint8_t immediate : {uint8_t(0x40), uint8_t(0x50)}) {
        command(0xC0, 12500);
        ASSERT_TRUE(ce());
        command(immediate, 12500);
        EXPECT_FALSE(ce());
        EXPECT_EQ(c.handler, nullptr);
    }
}

TEST_F(CommandTest, ResetAndStateLoadEndACommandInProgress) {
    color(0x11);
    area(0, 0, 0, 0, 256, 8);
    command(0xC0, 12500);
    ASSERT_TRUE(ce());
    vdp_reset(m.vdp);
    EXPECT_FALSE(ce());
    EXPECT_EQ(c.handler, nullptr);
    EXPECT_EQ(c.op_budget, 1);

    // A state saved while a command ran comes back idle, with CE clear.
    screen(kModes[0]);
    color(0x22);
    area(0, 0, 0, 0, 256, 8);
    command(0xC0, 12500);
    ASSERT_TRUE(ce());
    m.mem.ram_block.assign(4 * PAGE_SIZE, 0); // a machine without RAM has nothing to save
    std::vector<uint8_t> state;
    save_state(m, state);
    const int written = nonzero_bytes();
    ASSERT_TRUE(load_state(m, state.data(), state.size()));
    EXPECT_FALSE(ce());
    EXPECT_EQ(c.handler, nullptr);
    for (int i = 0; i < 10; ++i)
        run_command_slice(v, c);
    EXPECT_EQ(nonzero_bytes(), written);
}

TEST_F(CommandTest, AccessesStayInsideSmallVram) {
    // Every command over the whole coordinate range, with VRAM sizes that fold the addresses
    // (including one that is not a power of two) or leave no VRAM at all.
    for (size_t size : {size_t(16384), size_t(3 * 16384), size_t(0)}) {
        SCOPED_TRACE(size);
        v.Vram.assign(size, 0);
        for (const Mode& md : kModes) {
            screen(md);
            for (int code = 0; code < 16; ++code) {
                for (uint8_t a : {uint8_t(0), uint8_t(0x0F)}) {
                    arg(a);
                    area(511, 1023, 511, 1023, 0, 3);
                    color(0xFF);
                    command(uint8_t(code << 4), 100000000);
                    for (int i = 0; i < 5000 && ce(); ++i)
                        color(0x5A); // feed transfers
                    EXPECT_FALSE(ce()) << code;
                }
            }
        }
        EXPECT_EQ(v.Vram.size(), size);
    }
    // With 48 KB the top rows of SCREEN 8 fold onto 0xBF00.
    v.Vram.assign(3 * 16384, 0);
    screen(kModes[3]);
    arg(0);
    area(0, 0, 0, 511, 256, 1);
    color(0x77);
    command(0xC0);
    EXPECT_EQ(v.Vram[0xBF00], 0x77);
    EXPECT_EQ(v.Vram[0xBFFF], 0x77);
    EXPECT_EQ(nonzero_bytes(), 256);
}

} // namespace
