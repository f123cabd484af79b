// The frame-level collision test: table end, taking part, overlap by pattern bits, the
// magnified size, S#0 bit 5 (the fifth sprite flag and number belong to the line selection).
#include <vector>

#include "render_test_util.h"

using namespace rendertest;

namespace {

// Each case puts a small sprite attribute table into VRAM, seeds S#0, calls check_sprite_collision
// directly and compares the whole status byte, so flags that must survive are checked along with
// the collision bit. The fixture writes the patterns once per test, and run() rebuilds the table
// and the size, magnification and TP bits for every case. No line is rendered, so the results
// depend only on registers, VRAM and the earlier S#0. These two addresses must agree with the R#5
// and R#6 values written in SetUp.
constexpr uint32_t SAT = 0x1B00;    // R#5 = 0x36
constexpr uint32_t SPRGEN = 0x3800; // R#6 = 0x07

// Patterns of the fixture.
constexpr uint8_t P_LEFT = 0;       // 8x8: every row 0x80
constexpr uint8_t P_SOLID = 1;      // 8x8 solid
// A 16x16 sprite uses four consecutive 8x8 patterns, so this shape takes 4..7. The numbers here
// are spaced so that no shape overwrites another.
constexpr uint8_t P_RIGHT16 = 4;    // 16x16: right column only (pixel 15)
constexpr uint8_t P_SOLID16 = 8;    // 16x16 solid
constexpr uint8_t P_LAST_ROW = 12;  // 8x8: row 7 solid
constexpr uint8_t P_FIRST_ROW = 13; // 8x8: row 0 solid
constexpr uint8_t P_COLUMN4 = 14;   // 8x8: every row 0x08 (pixel 4)
constexpr uint8_t P_LEFT16 = 16;    // 16x16: left column (pixel 0)

// The fields follow the byte order of an attribute table entry, which run() copies out one by one.
struct Sprite {
    uint8_t y, x, pattern, attr;
};

struct CollisionCase {
    const char* what;
    // With tp set, sprites of colour 0 collide as well.
    bool big, tp;
    uint8_t s0_before;
    std::vector<Sprite> sprites; // the table ends after them (unless 32 are given)
    uint8_t s0_after;
    // Last and defaulted, so that unmagnified cases can leave it out.
    bool mag = false; // R#1 bit 0: magnified sprites
};

class SpriteCollision : public RenderTest {
  protected:
    void SetUp() override {
        set_mode(scr::GRAPHIC2);
        reg(5, 0x36);
        reg(6, 0x07);
        // 2048 bytes are all 256 patterns, so bits not set below are known to be 0.
        fill(SPRGEN, 2048, 0);
        fill(SPRGEN + P_LEFT * 8, 8, 0x80);
        fill(SPRGEN + P_COLUMN4 * 8, 8, 0x08);
        fill(SPRGEN + P_LEFT16 * 8, 16, 0x80);
        fill(SPRGEN + P_SOLID * 8, 8, 0xFF);
        // The first 16 bytes of a 16x16 pattern are its left half and the next 16 its right half;
        // bit 0 there is pixel 15.
        fill(SPRGEN + P_RIGHT16 * 8 + 16, 16, 0x01);
        fill(SPRGEN + P_SOLID16 * 8, 32, 0xFF);
        poke(SPRGEN + P_LAST_ROW * 8 + 7, {0xFF});
        poke(SPRGEN + P_FIRST_ROW * 8, {0xFF});
    }
    // Returns S#0 after one check. Everything a case varies is written again here, so the order of
    // cases does not matter; R#23 is left alone, which the scroll test relies on.
    uint8_t run(const CollisionCase& c) {
        set_mode(scr::GRAPHIC2,
                 uint8_t((c.big ? vdpbit::R1_SI : 0) | (c.mag ? vdpbit::R1_MAG : 0)));
        reg(8, c.tp ? vdpbit::R8_TP : 0);
        fill(SAT, 128, 0);
        uint32_t a = SAT;
        for (const Sprite& s : c.sprites) {
            poke(a, {s.y, s.x, s.pattern, s.attr});
            a += 4;
        }
        // A full table gets no end byte: it would land at SAT + 128, past the last entry.
        if (c.sprites.size() < 32) poke(a, {208});
        v.Status[0] = c.s0_before;
        check_sprite_collision(v);
        return v.Status[0];
    }
};

TEST_F(SpriteCollision, Cases) {
    std::vector<Sprite> many(32, Sprite{100, 0, P_SOLID, 0x0F});
    // Sprites 0..29 each light one column, 8 pixels from the next, so none of them meet.
    for (int n = 0; n < 30; ++n)
        many[size_t(n)] = Sprite{uint8_t(n * 6), uint8_t(n * 8), P_LEFT, 1};
    // Only the last two entries overlap, in columns 104..107 and rows 4..7 of the first, so the
    // flag appears only if the walk reaches entry 31. Their Y bytes also put them below the
    // picture.
    many[30] = Sprite{220, 100, P_SOLID, 1};
    many[31] = Sprite{224, 104, P_SOLID, 1};

    // Many cases come in pairs on either side of a boundary. Magnified, row 7 at Y 0 covers
    // offsets 14 and 15, so a first row at Y 14 meets it and one at Y 16 does not. For the early
    // clock, X 40 less 32 would equal the other sprite's X 8, so a result of 0 shows that X is
    // compared unshifted.
    const CollisionCase cases[] = {
        {"table ends at once",
         false,
         false,
         0x00,
         {{208, 0, P_SOLID, 1}, {9, 0, P_SOLID, 1}, {9, 0, P_SOLID, 1}},
         0x00},
        {"an earlier collision flag is cleared", false, false, 0x25, {{9, 0, P_SOLID, 1}}, 0x05},
        {"no overlap keeps F", false, false, 0x80, {{9, 0, P_SOLID, 1}, {9, 8, P_SOLID, 1}}, 0x80},
        {"fifth sprite flag and number kept", false, false, 0x47, {{9, 0, P_SOLID, 1}}, 0x47},
        {"columns one apart", false, false, 0x00, {{9, 10, P_LEFT, 1}, {9, 11, P_LEFT, 1}}, 0x00},
        {"columns at equal X", false, false, 0x00, {{9, 10, P_LEFT, 1}, {9, 10, P_LEFT, 1}}, 0x20},
        {"equal X with F and 5S set",
         false,
         false,
         0xC3,
         {{9, 10, P_LEFT, 1}, {9, 10, P_LEFT, 1}},
         0xE3},
        {"colour 0 takes no part",
         false,
         false,
         0x00,
         {{9, 10, P_SOLID, 0}, {9, 12, P_SOLID, 1}},
         0x00},
        {"unless TP is set", false, true, 0x00, {{9, 10, P_SOLID, 0}, {9, 12, P_SOLID, 1}}, 0x20},
        {"16x16 edge pixels meet",
         true,
         false,
         0x00,
         {{9, 0, P_RIGHT16, 1}, {9, 15, P_LEFT16, 1}},
         0x20},
        {"16x16 sixteen apart",
         true,
         false,
         0x00,
         {{9, 0, P_SOLID16, 1}, {9, 16, P_SOLID16, 1}},
         0x00},
        {"16x16 right of left",
         true,
         false,
         0x00,
         {{9, 15, P_RIGHT16, 1}, {9, 0, P_LEFT16, 1}},
         0x00},
        {"8x8 rows meet",
         false,
         false,
         0x00,
         {{0, 0, P_LAST_ROW, 1}, {7, 0, P_FIRST_ROW, 1}},
         0x20},
        {"8x8 rows meet, lower first",
         false,
         false,
         0x00,
         {{7, 3, P_FIRST_ROW, 1}, {0, 0, P_LAST_ROW, 1}},
         0x20},
        {"8x8 rows miss",
         false,
         false,
         0x00,
         {{0, 0, P_LAST_ROW, 1}, {6, 0, P_FIRST_ROW, 1}},
         0x00},
        {"8x8 eight rows apart",
         false,
         false,
         0x00,
         {{0, 0, P_SOLID, 1}, {8, 0, P_SOLID, 1}},
         0x00},
        {"Y wraps", true, false, 0x00, {{250, 0, P_SOLID16, 1}, {2, 0, P_SOLID16, 1}}, 0x20},
        {"X wraps", true, false, 0x00, {{9, 250, P_SOLID16, 1}, {9, 2, P_SOLID16, 1}}, 0x20},
        {"216 does not end the table",
         false,
         false,
         0x00,
         {{216, 0, P_SOLID, 0}, {9, 0, P_SOLID, 1}, {9, 4, P_SOLID, 1}},
         0x20},
        {"early clock plays no part",
         false,
         false,
         0x00,
         {{9, 40, P_SOLID, 0x81}, {9, 8, P_SOLID, 1}},
         0x00},
        {"all 32 entries", false, false, 0x00, many, 0x20},
        // Magnified, each pattern bit covers 2 x 2 pixels from the sprite's corner on.
        {"magnified columns one apart meet",
         false,
         false,
         0x00,
         {{9, 10, P_LEFT, 1}, {9, 11, P_LEFT, 1}},
         0x20,
         true},
        {"magnified columns two apart",
         false,
         false,
         0x00,
         {{9, 10, P_LEFT, 1}, {9, 12, P_LEFT, 1}},
         0x00,
         true},
        {"unmagnified meeting pixels drawn apart",
         false,
         false,
         0x00,
         {{9, 0, P_COLUMN4, 1}, {9, 4, P_LEFT, 1}},
         0x00,
         true},
        {"the same pair unmagnified",
         false,
         false,
         0x00,
         {{9, 0, P_COLUMN4, 1}, {9, 4, P_LEFT, 1}},
         0x20},
        {"magnified rows meet",
         false,
         false,
         0x00,
         {{0, 0, P_LAST_ROW, 1}, {14, 0, P_FIRST_ROW, 1}},
         0x20,
         true},
        {"magnified rows sixteen apart",
         false,
         false,
         0x00,
         {{0, 0, P_LAST_ROW, 1}, {16, 0, P_FIRST_ROW, 1}},
         0x00,
         true},
        {"magnified 16x16 edge pixels meet",
         true,
         false,
         0x00,
         {{9, 0, P_RIGHT16, 1}, {9, 31, P_LEFT16, 1}},
         0x20,
         true},
        {"magnified 16x16 thirty-two apart",
         true,
         false,
         0x00,
         {{9, 0, P_SOLID16, 1}, {41, 0, P_SOLID16, 1}},
         0x00,
         true},
        {"magnified 16x16 thirty-one apart",
         true,
         false,
         0x00,
         {{9, 0, P_SOLID16, 1}, {40, 0, P_SOLID16, 1}},
         0x20,
         true},
    };
    // The casts make a failure print numbers instead of characters.
    for (const CollisionCase& c : cases)
        EXPECT_EQ(int(run(c)), int(c.s0_after)) << c.what;
}

// Vertical scroll and the sprite mode play no part: the same table gives the same answer.
TEST_F(SpriteCollision, IgnoresScrollAndMode) {
    const CollisionCase c{"", false, false, 0x00, {{9, 10, P_LEFT, 1}, {9, 10, P_LEFT, 1}}, 0x20};
    reg(23, 50);
    EXPECT_EQ(run(c), 0x20);
    set_mode(scr::GRAPHIC4);
    // R#5 = 0x37 alone would give 0x1B80; dropping the bits below 512 leaves 0x1A00, so the table
    // has to be copied there.
    reg(5, 0x37); // 0x1A00: mode 2 tables are 512-byte aligned
    for (uint32_t i = 0; i < 128; ++i)
        v.Vram[0x1A00 + i] = v.Vram[SAT + i];
    // run() left bit 5 set, so clear it to be sure the flag comes from this call.
    v.Status[0] = 0;
    check_sprite_collision(v);
    EXPECT_EQ(v.Status[0], 0x20);
}

} // namespace
