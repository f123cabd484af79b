#include "video/render_sprites.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "video/render.h"
#include "video/vdp.h"

using namespace vdpbit;
using namespace render_detail;
using namespace sprite_detail;

const uint8_t SpriteEightColors[16] = {0,  2,  16, 18, 128, 130, 144, 146,
                                       73, 75, 89, 91, 201, 203, 217, 219};

namespace {

constexpr uint8_t S0_SPRITE_NUMBER = 0x1F; // S#0: sprite number field (always 31 here)

int sprite_size(const VdpState& v) {
    return (v.Regs[1] & R1_SI) ? 16 : 8;
}

// The sprites of one line, in table order.
template <int Limit> struct LineSprites {
    int count = 0;
    const uint8_t* entry[Limit]; // attribute table entry
    uint8_t row[Limit];          // pattern row shown on the line
    uint8_t colour[Limit];       // mode 2: the colour-table byte of that row
};

// Picks the sprites of one line in table order. A sprite whose Y byte, less `scroll`, is y'
// sits at y = y' (or y' - 256 when y' is above 256 - S) and covers lines y+1 .. y+S. The lines
// a sprite covers form one window of y' values modulo 256, found once per line, so each entry
// costs a subtraction and a compare. Line 0 never shows a sprite's last row: that y' would be
// 256 - S, which counts as y = 256 - S.
template <int Limit, bool ColourTable>
SPRITE_INLINE void select_sprites(const SpriteTables& t, int line, unsigned scroll, int size,
                                  uint8_t end, LineSprites<Limit>& out) {
    int low, span;
    if (line == 0) {
        low = 257 - size;
        span = size - 2;
    } else {
        low = (line - size) & 0xFF;
        span = line > 257 - size ? 256 - line : size - 1;
    }
    const uint8_t base = uint8_t(scroll + unsigned(low));
    const uint8_t last_row = uint8_t(line - 1 - low);
    const uint8_t window = uint8_t(span);
    int count = 0;
    const uint8_t* const stop = t.attributes + SPRITE_COUNT * 4;
#pragma GCC unroll 4
    for (const uint8_t* e = t.attributes; e != stop; e += 4) {
        const uint8_t yb = e[SAT_Y];
        if (yb == end) break;
        const uint8_t d = uint8_t(yb - base);
        if (d <= window) {
            const uint8_t r = uint8_t(last_row - d);
            out.entry[count] = e;
            out.row[count] = r;
            if constexpr (ColourTable) out.colour[count] = t.colours[(e - t.attributes) * 4 + r];
            if (++count == Limit) break;
        }
    }
    out.count = count;
}

// Pattern row as 16 bits, bit 15 the leftmost pixel (8x8 sprites use the upper byte).
template <bool Big>
SPRITE_INLINE uint32_t pattern_row(const uint8_t* patterns, uint8_t p, int row) {
    if constexpr (Big) {
        const uint8_t* a = patterns + (p & 0xFCu) * 8 + row;
        return uint32_t(a[0]) << 8 | a[16];
    } else {
        return uint32_t(patterns[p * 8u + row]) << 8;
    }
}

// First pattern byte of a sprite row; for 16x16 the right half is 16 bytes further on.
template <bool Big>
SPRITE_INLINE const uint8_t* pattern_bytes(const uint8_t* patterns, uint8_t p, int row) {
    return patterns + (Big ? (p & 0xFCu) : p) * 8 + row;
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

using Mode2Line = LineSprites<SPRITES_PER_LINE_MODE2>;

// Builds the colour indices of the selected sprites, last selected first: a set pattern bit
// stores the colour, or ORs it when the sprite built just before had CC set.
template <bool Big>
uint32_t build_from(const SpriteTables& t, const Mode2Line& s, SpriteLine& buffer) {
    uint32_t groups = 0;
    bool merge = false; // the previously built sprite had CC set
    for (int i = s.count - 1; i >= 0; --i) {
        const uint8_t cb = s.colour[i];
        const uint8_t c = cb & SPRITE_COLOUR;
        if (c) {
            const uint8_t* e = s.entry[i];
            const int entry = e[SAT_X] + ((cb & SPRITE_EC) ? 0 : EARLY_CLOCK_SHIFT);
            const uint32_t bits = pattern_row<Big>(t.patterns, e[SAT_PATTERN], s.row[i]);
            const uint64_t colour8 = uint64_t(c) * 0x0101010101010101ull;
            merge_entries(buffer.entry + entry, bits >> 8, colour8, merge);
            merge_entries(buffer.entry + entry + 8, bits & 0xFF, colour8, merge);
            groups |= coverage(entry - SPRITE_LINE_LEFT, Big ? 16 : 8);
        }
        // A colour 0 sprite draws nothing but still passes its CC bit on.
        merge = (cb & SPRITE_CC) != 0;
    }
    return groups;
}

// Sprite modes: the selection rule's limit and table end.
template <int Mode> struct SpriteMode {
    static constexpr int limit = Mode == 1 ? SPRITES_PER_LINE_MODE1 : SPRITES_PER_LINE_MODE2;
    static constexpr uint8_t end = Mode == 1 ? SAT_END_MODE1 : SAT_END_MODE2;
};

} // namespace

// A walk notes, for every entry it looks at, the next line on which that entry starts or stops
// covering; until the first such line the same sprites are selected, each one row further
// down. Everything the drawing takes from the attribute table is kept with the selection, and
// the walked entries are compared whole before the selection is used again.
template <int Mode, bool Big>
void sprite_detail::select_walk(const VdpState& v, int line, uint8_t scroll,
                                SpriteSelectionCache& c) {
    constexpr int size = Big ? 16 : 8;
    const SpriteTables t = sprite_tables(v);
    int count = 0, until = 256, n = 0;
    for (; n < SPRITE_COUNT; ++n) {
        const uint8_t yb = t.attributes[n * 4 + SAT_Y];
        if (yb == SpriteMode<Mode>::end) break;
        int y = uint8_t(yb - scroll);
        if (y > 256 - size) y -= 256;
        if (y < line && line <= y + size) {
            c.entry[count] = uint8_t(n * 4);
            c.row[count] = uint8_t(line - 1 - y);
            until = std::min(until, y + size + 1);
            if (++count == SpriteMode<Mode>::limit) break;
        } else if (y >= line) {
            until = std::min(until, y + 1);
        }
    }
    const int walked = std::min(n + 1, SPRITE_COUNT);
    c.compared = std::min(int(sizeof c.attributes), (walked * 4 + 15) & ~15);
    std::memcpy(c.attributes, t.attributes, sizeof c.attributes);
    c.key = selection_key(Mode, scroll, size);
    c.tables[0] = t.attributes;
    c.tables[1] = t.colours;
    c.tables[2] = t.patterns;
    c.table_registers[0] = v.SprTab;
    c.table_registers[1] = v.SprGen;
    c.vram = v.Vram.data();
    c.vram_end = v.Vram.data() + v.Vram.size();
    c.first_line = line;
    c.end_line = until;
    c.count = count;
    for (int i = 0; i < count; ++i) {
        const uint8_t* e = t.attributes + c.entry[i];
        const uint8_t attr = e[SAT_ATTRIBUTE];
        c.attribute[i] = attr;
        c.x[i] = e[SAT_X] - (Mode == 1 && (attr & SPRITE_EC) ? EARLY_CLOCK_SHIFT : 0);
        c.pattern[i] = pattern_bytes<Big>(t.patterns, e[SAT_PATTERN], c.row[i]);
        c.colour[i] = t.colours + c.entry[i] * 4 + c.row[i];
    }
}

template <bool Big>
void sprite_detail::draw_buffered(const VdpState& v, const SpriteSelectionCache& c, int delta,
                                  uint16_t* picture, const uint16_t* colours) {
    const SpriteTables t = sprite_tables(v);
    Mode2Line s;
    s.count = c.count;
    for (int i = 0; i < c.count; ++i) {
        s.entry[i] = t.attributes + c.entry[i];
        s.row[i] = uint8_t(c.row[i] + delta);
        s.colour[i] = c.colour[i][delta];
    }
    SpriteLine buffer;
    std::memset(buffer.entry, 0, sizeof buffer.entry);
    uint32_t groups = build_from<Big>(t, s, buffer);
    while (groups) {
        const int g = std::countr_zero(groups);
        groups &= groups - 1;
        const uint8_t* e = buffer.entry + SPRITE_LINE_LEFT + g * 8;
        uint16_t* d = picture + g * 8;
        for (int k = 0; k < 8; ++k)
            if (e[k]) d[k] = colours[e[k]];
    }
}

template void sprite_detail::select_walk<1, false>(const VdpState&, int, uint8_t,
                                                   SpriteSelectionCache&);
template void sprite_detail::select_walk<1, true>(const VdpState&, int, uint8_t,
                                                  SpriteSelectionCache&);
template void sprite_detail::select_walk<2, false>(const VdpState&, int, uint8_t,
                                                   SpriteSelectionCache&);
template void sprite_detail::select_walk<2, true>(const VdpState&, int, uint8_t,
                                                  SpriteSelectionCache&);
template void sprite_detail::draw_buffered<false>(const VdpState&, const SpriteSelectionCache&, int,
                                                  uint16_t*, const uint16_t*);
template void sprite_detail::draw_buffered<true>(const VdpState&, const SpriteSelectionCache&, int,
                                                 uint16_t*, const uint16_t*);

void draw_sprites_mode1(const VdpState& v, int sprite_line, uint16_t* picture) {
    SpriteSelectionCache fresh;
    line_sprites_mode1(v, sprite_line, picture, fresh);
}

uint32_t build_sprite_line(const VdpState& v, int line, SpriteLine& buffer) {
    std::memset(buffer.entry, 0, sizeof buffer.entry);
    if (v.Regs[8] & R8_SPD) return 0;
    const SpriteTables t = sprite_tables(v);
    Mode2Line s;
    const int size = sprite_size(v);
    select_sprites<SPRITES_PER_LINE_MODE2, true>(t, line & 0xFF, v.Regs[23], size, SAT_END_MODE2,
                                                 s);
    return size == 16 ? build_from<true>(t, s, buffer) : build_from<false>(t, s, buffer);
}

void draw_sprites_mode2(const VdpState& v, int line, uint16_t* picture, const uint16_t* colours,
                        SpriteSelectionCache& cache) {
    line_sprites_mode2(v, line, picture, colours, cache);
}

void check_sprite_collision(VdpState& v) {
    const bool vblank = (v.Status[0] & S0_F) != 0;
    // Clears the fifth-sprite and collision bits; the sprite number field reads 31.
    v.Status[0] = uint8_t((v.Status[0] & S0_F) | S0_SPRITE_NUMBER);

    const SpriteTables t = sprite_tables(v);
    const bool big = (v.Regs[1] & R1_SI) != 0;
    const int size = big ? 16 : 8;
    const bool tp = (v.Regs[8] & R8_TP) != 0;

    struct Entry {
        int y, x;
        unsigned columns; // every row ORed: the columns the pattern lights at all
        uint16_t rows[16];
    };
    Entry e[SPRITE_COUNT];
    int taking = 0;
    for (int n = 0; n < SPRITE_COUNT; ++n) {
        const uint8_t* a = t.attributes + n * 4;
        // The collision test ends the table at 208 in every mode.
        if (a[SAT_Y] == SAT_END_MODE1) break;
        if (!(a[SAT_ATTRIBUTE] & SPRITE_COLOUR) && !tp) continue;
        Entry& s = e[taking];
        s.y = a[SAT_Y];
        s.x = a[SAT_X];
        unsigned columns = 0;
        for (int r = 0; r < size; ++r) {
            s.rows[r] = uint16_t(big ? pattern_row<true>(t.patterns, a[SAT_PATTERN], r)
                                     : pattern_row<false>(t.patterns, a[SAT_PATTERN], r) >> 8);
            columns |= s.rows[r];
        }
        s.columns = columns;
        // A sprite without a set pattern bit meets nothing.
        if (columns) ++taking;
    }

    // Rows are paired by screen line; the row of the sprite further right is shifted right by
    // the distance between them and ANDed with the other. Pairs whose lit columns cannot meet
    // at that distance have no row to compare.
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
            if (!(upper_right ? ((upper.columns >> adx) & lower.columns)
                              : ((lower.columns >> adx) & upper.columns)))
                continue;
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
