#include <cstdlib>

#include "video/render.h"
#include "video/vdp.h"

using namespace vdpbit;
using namespace render_detail;

const uint8_t SpriteEightColors[16] = {0,  2,  16, 18, 128, 130, 144, 146,
                                       73, 75, 89, 91, 201, 203, 217, 219};

namespace {

// Sprite attribute table: four bytes per sprite.
constexpr int SAT_Y = 0, SAT_X = 1, SAT_PATTERN = 2, SAT_ATTRIBUTE = 3;
constexpr int SPRITE_COUNT = 32;
constexpr uint8_t SAT_END_MODE1 = 208; // Y byte that ends the table in sprite mode 1
constexpr uint8_t SAT_END_MODE2 = 216; // and in sprite mode 2
constexpr int SPRITES_PER_LINE_MODE1 = 4;
constexpr int SPRITES_PER_LINE_MODE2 = 8;
// Attribute byte (mode 1) and colour-table byte (mode 2).
constexpr uint8_t SPRITE_EC = 0x80;     // early clock: the sprite sits 32 pixels further left
constexpr uint8_t SPRITE_CC = 0x40;     // mode 2: the next lower sprite merges its colour (OR)
constexpr uint8_t SPRITE_COLOUR = 0x0F; // colour; 0 is not drawn
constexpr int EARLY_CLOCK_SHIFT = 32;
// Mode 2 colour table: 16 bytes per sprite (one per row), just below the attribute table.
constexpr uint32_t SPRITE_COLOUR_TABLE_OFFSET = 512;
constexpr uint8_t S0_SPRITE_NUMBER = 0x1F; // S#0: sprite number field (always 31 here)

struct Selected {
    uint8_t number; // attribute table entry
    uint8_t row;    // pattern row shown on the line
};

int sprite_size(const VdpState& v) { return (v.Regs[1] & R1_SI) ? 16 : 8; }

const uint8_t* attribute_table(const VdpState& v) {
    // The table is 128-byte aligned and 128 bytes long, so one fold keeps it inside VRAM.
    return v.Vram.data() + (v.SprTab & vram_mask(v));
}

// Picks the sprites of one line in table order. A sprite whose Y byte, less `scroll`, is y'
// sits at y = y' (or y' - 256 when y' is above 256 - S) and covers lines y+1 .. y+S. The lines
// a sprite covers form one window of y' values modulo 256, found once per line, so each entry
// costs a subtraction and a compare. Line 0 never shows a sprite's last row: that y' would be
// 256 - S, which counts as y = 256 - S.
int select_sprites(const uint8_t* sat, int line, unsigned scroll, int size, uint8_t end, int limit,
                   Selected* out) {
    int low, span;
    if (line == 0) {
        low = 257 - size;
        span = size - 2;
    } else {
        low = (line - size) & 0xFF;
        span = line > 257 - size ? 256 - line : size - 1;
    }
    const unsigned base = scroll + unsigned(low);
    const unsigned last_row = unsigned(line - 1 - low);
    int count = 0;
    for (int n = 0; n < SPRITE_COUNT; ++n) {
        const uint8_t yb = sat[n * 4 + SAT_Y];
        if (yb == end) break;
        const unsigned d = (yb - base) & 0xFF;
        if (d <= unsigned(span)) {
            out[count].number = uint8_t(n);
            out[count].row = uint8_t((last_row - d) & 0xFF);
            if (++count == limit) break;
        }
    }
    return count;
}

// Pattern row as 16 bits, bit 15 the leftmost pixel (8x8 sprites use the upper byte).
uint32_t pattern_row(const VdpState& v, uint8_t pattern, int row, bool big) {
    const uint8_t* vram = v.Vram.data();
    const uint32_t m = vram_mask(v);
    if (big) {
        const uint32_t a = v.SprGen + (pattern & 0xFCu) * 8 + row;
        return uint32_t(vram[a & m]) << 8 | vram[(a + 16) & m];
    }
    return uint32_t(vram[(v.SprGen + pattern * 8u + row) & m]) << 8;
}

// Paints the set bits of a 16-pixel row at picture pixel x (may be negative), clipped to the
// 256 picture pixels, four pixels per masked 64-bit merge.
void paint_row(uint16_t* picture, int x, uint32_t bits, uint16_t colour) {
    if (x < 0) {
        if (x <= -16) return;
        bits &= (1u << (16 + x)) - 1;
    } else if (x > 240) {
        bits &= ~((1u << (x - 240)) - 1);
    }
    const uint64_t quad = pixel_quad(colour);
    for (int j = 0; j < 4; ++j) {
        const unsigned nib = (bits >> (12 - 4 * j)) & 15;
        if (!nib) continue;
        uint16_t* d = picture + x + 4 * j;
        const uint64_t mask = kExpand4.m[nib];
        store64(d, (load64(d) & ~mask) | (quad & mask));
    }
}

// 8-bit pattern (bit 7 leftmost) to a mask of eight buffer entries in memory order.
struct Expand8 {
    uint64_t m[256];
    constexpr Expand8() : m{} {
        for (int n = 0; n < 256; ++n)
            for (int k = 0; k < 8; ++k)
                if (n & (0x80 >> k)) {
                    const int lane = std::endian::native == std::endian::little ? k : 7 - k;
                    m[n] |= uint64_t(0xFF) << (8 * lane);
                }
    }
};
constexpr Expand8 kExpand8{};

void merge_entries(uint8_t* e, unsigned pattern, uint64_t colour8, bool merge) {
    if (!pattern) return;
    const uint64_t mask = kExpand8.m[pattern];
    uint64_t w;
    std::memcpy(&w, e, 8);
    w = merge ? (w | (colour8 & mask)) : ((w & ~mask) | (colour8 & mask));
    std::memcpy(e, &w, 8);
}

// Groups of 8 picture pixels touched by a sprite at picture pixel x.
uint32_t coverage(int x, int size) {
    const int lo = x < 0 ? 0 : x;
    const int hi = x + size > 256 ? 256 : x + size;
    if (lo >= hi) return 0;
    return uint32_t((uint64_t(2) << ((hi - 1) >> 3)) - (uint64_t(1) << (lo >> 3)));
}

} // namespace

void draw_sprites_mode1(const VdpState& v, int sprite_line, uint16_t* picture) {
    if (v.Regs[8] & R8_SPD) return;
    const int size = sprite_size(v);
    const bool big = size == 16;
    const uint8_t* sat = attribute_table(v);
    Selected sel[SPRITES_PER_LINE_MODE1];
    const int count = select_sprites(sat, sprite_line & 0xFF, 0, size, SAT_END_MODE1,
                                     SPRITES_PER_LINE_MODE1, sel);
    // Last selected first, so that the lowest-numbered sprite ends up on top.
    for (int i = count - 1; i >= 0; --i) {
        const uint8_t* e = sat + sel[i].number * 4;
        const uint8_t attr = e[SAT_ATTRIBUTE];
        const uint8_t c = attr & SPRITE_COLOUR;
        if (!c) continue;
        const int x = e[SAT_X] - ((attr & SPRITE_EC) ? EARLY_CLOCK_SHIFT : 0);
        paint_row(picture, x, pattern_row(v, e[SAT_PATTERN], sel[i].row, big), v.DisplayColors[c]);
    }
}

namespace {

struct Mode2Line {
    int count = 0;
    Selected sel[SPRITES_PER_LINE_MODE2];
    uint8_t colour[SPRITES_PER_LINE_MODE2]; // colour-table byte of each selected sprite's row
};

Mode2Line select_mode2(const VdpState& v, int line) {
    Mode2Line s;
    s.count = select_sprites(attribute_table(v), line & 0xFF, v.Regs[23], sprite_size(v),
                             SAT_END_MODE2, SPRITES_PER_LINE_MODE2, s.sel);
    const uint8_t* vram = v.Vram.data();
    const uint32_t m = vram_mask(v);
    const uint32_t colours = v.SprTab - SPRITE_COLOUR_TABLE_OFFSET;
    for (int i = 0; i < s.count; ++i)
        s.colour[i] = vram[(colours + s.sel[i].number * 16u + s.sel[i].row) & m];
    return s;
}

uint32_t build_from(const VdpState& v, const Mode2Line& s, SpriteLine& buffer) {
    const int size = sprite_size(v);
    const bool big = size == 16;
    const uint8_t* sat = attribute_table(v);
    uint32_t groups = 0;
    bool merge = false; // the previously built sprite had CC set
    for (int i = s.count - 1; i >= 0; --i) {
        const uint8_t cb = s.colour[i];
        const uint8_t c = cb & SPRITE_COLOUR;
        if (c) {
            const uint8_t* e = sat + s.sel[i].number * 4;
            const int entry = e[SAT_X] + ((cb & SPRITE_EC) ? 0 : EARLY_CLOCK_SHIFT);
            const uint32_t bits = pattern_row(v, e[SAT_PATTERN], s.sel[i].row, big);
            const uint64_t colour8 = uint64_t(c) * 0x0101010101010101ull;
            merge_entries(buffer.entry + entry, bits >> 8, colour8, merge);
            merge_entries(buffer.entry + entry + 8, bits & 0xFF, colour8, merge);
            groups |= coverage(entry - SPRITE_LINE_LEFT, size);
        }
        merge = (cb & SPRITE_CC) != 0;
    }
    return groups;
}

} // namespace

uint32_t build_sprite_line(const VdpState& v, int line, SpriteLine& buffer) {
    std::memset(buffer.entry, 0, sizeof buffer.entry);
    if (v.Regs[8] & R8_SPD) return 0;
    return build_from(v, select_mode2(v, line), buffer);
}

void draw_sprites_mode2(const VdpState& v, int line, uint16_t* picture, const uint16_t* colours) {
    if (v.Regs[8] & R8_SPD) return;
    const Mode2Line s = select_mode2(v, line);
    if (!s.count) return;
    // CC on any sprite but the lowest selected makes the next one merge colours: that needs
    // the colour-index buffer. Otherwise the sprites are painted straight over the picture,
    // last selected first.
    uint8_t cc = 0;
    for (int i = 1; i < s.count; ++i) cc |= s.colour[i];
    if (cc & SPRITE_CC) {
        SpriteLine buffer;
        std::memset(buffer.entry, 0, sizeof buffer.entry);
        uint32_t groups = build_from(v, s, buffer);
        while (groups) {
            const int g = std::countr_zero(groups);
            groups &= groups - 1;
            const uint8_t* e = buffer.entry + SPRITE_LINE_LEFT + g * 8;
            uint16_t* d = picture + g * 8;
            for (int k = 0; k < 8; ++k)
                if (e[k]) d[k] = colours[e[k]];
        }
        return;
    }
    const bool big = sprite_size(v) == 16;
    const uint8_t* sat = attribute_table(v);
    for (int i = s.count - 1; i >= 0; --i) {
        const uint8_t cb = s.colour[i];
        const uint8_t c = cb & SPRITE_COLOUR;
        if (!c) continue;
        const uint8_t* e = sat + s.sel[i].number * 4;
        const int x = e[SAT_X] - ((cb & SPRITE_EC) ? EARLY_CLOCK_SHIFT : 0);
        paint_row(picture, x, pattern_row(v, e[SAT_PATTERN], s.sel[i].row, big), colours[c]);
    }
}

void check_sprite_collision(VdpState& v) {
    const bool vblank = (v.Status[0] & S0_F) != 0;
    // Clears the fifth-sprite and collision bits; the sprite number field reads 31.
    v.Status[0] = uint8_t((v.Status[0] & S0_F) | S0_SPRITE_NUMBER);

    const uint8_t* sat = attribute_table(v);
    const uint8_t* vram = v.Vram.data();
    const uint32_t m = vram_mask(v);
    const bool big = (v.Regs[1] & R1_SI) != 0;
    const int size = big ? 16 : 8;
    const bool tp = (v.Regs[8] & R8_TP) != 0;

    struct Entry {
        int y, x;
        uint16_t rows[16];
    };
    Entry e[SPRITE_COUNT];
    int taking = 0;
    for (int n = 0; n < SPRITE_COUNT; ++n) {
        const uint8_t* a = sat + n * 4;
        // The collision test ends the table at 208 in every mode.
        if (a[SAT_Y] == SAT_END_MODE1) break;
        if (!(a[SAT_ATTRIBUTE] & SPRITE_COLOUR) && !tp) continue;
        Entry& s = e[taking++];
        s.y = a[SAT_Y];
        s.x = a[SAT_X];
        if (big) {
            const uint32_t p = v.SprGen + (a[SAT_PATTERN] & 0xFCu) * 8;
            for (int r = 0; r < 16; ++r)
                s.rows[r] = uint16_t(vram[(p + r) & m] << 8 | vram[(p + r + 16) & m]);
        } else {
            const uint32_t p = v.SprGen + a[SAT_PATTERN] * 8u;
            for (int r = 0; r < 8; ++r) s.rows[r] = vram[(p + r) & m];
        }
    }

    const int reach = size - 1;
    for (int j = 0; j < taking; ++j)
        for (int k = j + 1; k < taking; ++k) {
            const int dy = int8_t(uint8_t(e[j].y - e[k].y));
            const int dx = int8_t(uint8_t(e[j].x - e[k].x));
            if (std::abs(dy) > reach || std::abs(dx) > reach) continue;
            const Entry& upper = dy <= 0 ? e[j] : e[k];
            const Entry& lower = dy <= 0 ? e[k] : e[j];
            const bool upper_right = (dy <= 0) == (dx > 0);
            const int ady = std::abs(dy), adx = std::abs(dx);
            for (int r = 0; r + ady < size; ++r) {
                const unsigned u = upper.rows[r + ady], l = lower.rows[r];
                const unsigned hit = upper_right ? ((u >> adx) & l) : ((l >> adx) & u);
                if (hit) {
                    v.Status[0] = uint8_t((vblank ? S0_F : 0) | S0_C | S0_SPRITE_NUMBER);
                    return;
                }
            }
        }
}
