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

int sprite_size(const VdpState& v) {
    return (v.Regs[1] & R1_SI) ? 16 : 8;
}

// Magnification: each pattern bit covers two pixels side by side (and two lines).
struct Double8 {
    uint16_t m[256];
    constexpr Double8() : m{} {
        for (int n = 0; n < 256; ++n)
            for (int k = 0; k < 8; ++k)
                if (n & (1 << k)) m[n] |= uint16_t(3u << (2 * k));
    }
};
constexpr Double8 kDouble8{};

// The pixels a sprite row lights, bit 31 the leftmost, from its pattern row (16 bits, bit 15
// leftmost): 8, 16 or (magnified) 16, 32 pixels.
template <bool Mag> SPRITE_INLINE uint32_t pixel_mask(uint32_t bits) {
    if constexpr (Mag)
        return uint32_t(kDouble8.m[bits >> 8]) << 16 | kDouble8.m[bits & 0xFF];
    else
        return bits << 16;
}

// The sprites of one line, in table order.
template <int Limit> struct LineSprites {
    int count = 0;
    const uint8_t* entry[Limit]; // attribute table entry
    uint8_t row[Limit];          // pattern row shown on the line
    uint8_t colour[Limit];       // mode 2: the colour-table byte of that row
};

// Picks the sprites of one line in table order. A sprite whose Y byte, less `scroll`, is y'
// sits at y = y' (or y' - 256 when y' is above 256 - S) and covers lines y+1 .. y+S, S being
// the lines it covers on the screen (doubled when magnified: `shift` 1 halves the line offset
// into the pattern row). The lines a sprite covers form one window of y' values modulo 256,
// found once per line, so each entry costs a subtraction and a compare. Line 0 never shows a
// sprite's last line: that y' would be 256 - S, which counts as y = 256 - S.
template <int Limit, bool ColourTable>
SPRITE_INLINE void select_sprites(const SpriteTables& t, int line, unsigned scroll, int size,
                                  int shift, uint8_t end, LineSprites<Limit>& out) {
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
            const uint8_t r = uint8_t(uint8_t(last_row - d) >> shift);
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
template <bool Big, bool Mag>
uint32_t build_from(const SpriteTables& t, const Mode2Line& s, SpriteLine& buffer) {
    constexpr int width = (Big ? 16 : 8) << Mag;
    uint32_t groups = 0;
    bool merge = false; // the previously built sprite had CC set
    for (int i = s.count - 1; i >= 0; --i) {
        const uint8_t cb = s.colour[i];
        const uint8_t c = cb & SPRITE_COLOUR;
        if (c) {
            const uint8_t* e = s.entry[i];
            const int entry = e[SAT_X] + ((cb & SPRITE_EC) ? 0 : EARLY_CLOCK_SHIFT);
            const uint32_t pixels =
                pixel_mask<Mag>(pattern_row<Big>(t.patterns, e[SAT_PATTERN], s.row[i]));
            const uint64_t colour8 = uint64_t(c) * 0x0101010101010101ull;
            for (int g = 0; g < width / 8; ++g)
                merge_entries(buffer.entry + entry + 8 * g, (pixels >> (24 - 8 * g)) & 0xFF,
                              colour8, merge);
            groups |= coverage(entry - SPRITE_LINE_LEFT, width);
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
// covering; until the first such line the same sprites are selected, each one line further
// down. Everything the drawing takes from the attribute table is kept with the selection, and
// the walked entries are compared whole before the selection is used again.
// On a full line the walk goes on to the first sprite that does not fit (the fifth in mode 1,
// the ninth in mode 2): the chip stops there and reports its number with the 5S flag.
// Otherwise the number is that of the entry at which the walk ended: the table end, or 31.
template <int Mode, bool Big, bool Mag>
void sprite_detail::select_walk(const VdpState& v, int line, uint8_t scroll,
                                SpriteSelectionCache& c) {
    constexpr int size = (Big ? 16 : 8) << Mag; // lines (and pixels) a sprite covers
    constexpr int limit = SpriteMode<Mode>::limit;
    const SpriteTables t = sprite_tables(v);
    // With y' = Y byte less the scroll, as in select_sprites: the sprites on the line have y'
    // in a window of `span` + 1 values from `low` on (modulo 256), so f = y' - low is at most
    // `span`. Those that start on a later line have y' from `line` to 256 - S, the f values
    // just above the window, up to 256 - line; every other entry (gone by) has f above that.
    // The smallest f past the window gives the next start: on line y' + 1.
    int low, span;
    if (line == 0) {
        low = 257 - size;
        span = size - 2;
    } else {
        low = (line - size) & 0xFF;
        span = line > 257 - size ? 256 - line : size - 1;
    }
    const uint8_t window = uint8_t(span), base = uint8_t(scroll + unsigned(low));
    const uint8_t last_row = uint8_t(line - 1 - low);
    int count = 0, until = 256;
    unsigned next = 255; // smallest f past the window
    bool overflow = false;
    const uint8_t* e = t.attributes;
    const uint8_t* const stop = t.attributes + SPRITE_COUNT * 4;
#pragma GCC unroll 4
    for (; e != stop; e += 4) {
        const uint8_t yb = e[SAT_Y];
        if (yb == SpriteMode<Mode>::end) break;
        const uint8_t f = uint8_t(yb - base);
        if (f > window) {
            next = std::min(next, unsigned(f));
            continue;
        }
        const int row = uint8_t(last_row - f);
        until = std::min(until, line - row + size); // the line after its last
        if (count == limit) {
            overflow = true;
            break;
        }
        c.entry[count] = uint8_t(e - t.attributes);
        c.row[count] = uint8_t(row);
        ++count;
    }
    if (int(next) <= 256 - line) until = std::min(until, line + int(next) - span);
    const int n = int(e - t.attributes) / 4;
    c.status = overflow ? uint8_t(S0_5S | n) : uint8_t(std::min(n, SPRITE_COUNT - 1));
    const int walked = std::min(n + 1, SPRITE_COUNT);
    c.compared = std::min(int(sizeof c.attributes), (walked * 4 + 15) & ~15);
    std::memcpy(c.attributes, t.attributes, sizeof c.attributes);
    c.key = selection_key(Mode, scroll, Big ? 16 : 8, Mag);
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
        // Magnified rows change every second line: keep the tables' row 0.
        const int row = Mag ? 0 : c.row[i];
        c.attribute[i] = attr;
        c.x[i] = e[SAT_X] - (Mode == 1 && (attr & SPRITE_EC) ? EARLY_CLOCK_SHIFT : 0);
        c.pattern[i] = pattern_bytes<Big>(t.patterns, e[SAT_PATTERN], row);
        c.colour[i] = t.colours + c.entry[i] * 4 + row;
    }
}

template <bool Big, bool Mag>
void sprite_detail::draw_buffered(const VdpState& v, const SpriteSelectionCache& c, int delta,
                                  uint16_t* picture, const uint16_t* colours) {
    const SpriteTables t = sprite_tables(v);
    Mode2Line s;
    s.count = c.count;
    for (int i = 0; i < c.count; ++i) {
        const int row = Mag ? (c.row[i] + delta) >> 1 : c.row[i] + delta;
        s.entry[i] = t.attributes + c.entry[i];
        s.row[i] = uint8_t(row);
        s.colour[i] = c.colour[i][Mag ? row : delta];
    }
    SpriteLine buffer;
    std::memset(buffer.entry, 0, sizeof buffer.entry);
    uint32_t groups = build_from<Big, Mag>(t, s, buffer);
    while (groups) {
        const int g = std::countr_zero(groups);
        groups &= groups - 1;
        const uint8_t* e = buffer.entry + SPRITE_LINE_LEFT + g * 8;
        uint16_t* d = picture + g * 8;
        for (int k = 0; k < 8; ++k)
            if (e[k]) d[k] = colours[e[k]];
    }
}

namespace {

// One magnified sprite row (left and right pattern bytes, bit 7 leftmost) at picture pixel x
// (-32..255): each set bit paints two pixels, one 32-bit store. Near an edge the pixels are
// clipped one by one.
template <bool Big>
SPRITE_INLINE void paint_magnified(uint16_t* picture, std::ptrdiff_t x, unsigned left,
                                   unsigned right, uint16_t colour) {
    constexpr int width = Big ? 32 : 16;
    if (size_t(x) > size_t(256 - width)) [[unlikely]] {
        uint32_t lit = pixel_mask<true>(left << 8 | right) >> (32 - width); // bit width-1 leftmost
        if (x < 0) {
            if (x <= -width) return;
            lit &= (1u << (width + x)) - 1;
        } else {
            lit &= ~((1u << (x - (256 - width))) - 1);
        }
        for (; lit; lit &= lit - 1)
            picture[x + width - 1 - std::countr_zero(lit)] = colour;
        return;
    }
    constexpr int bits_per_row = Big ? 16 : 8;
    const uint32_t pair = pixel_pair(colour, colour);
    uint16_t* d = picture + x;
    for (unsigned bits = Big ? (left << 8 | right) : left; bits; bits &= bits - 1)
        store32(d + 2 * (bits_per_row - 1 - std::countr_zero(bits)), pair);
}

} // namespace

// Magnified lines are drawn pixel pair by pixel pair, without the eight-pixel merges of the
// unmagnified paths: few programs magnify, and those show few sprites.
template <int Mode, bool Big>
void sprite_detail::draw_magnified(VdpState& v, int line, uint8_t scroll, uint16_t* picture,
                                   const uint16_t* colours, SpriteSelectionCache& c) {
    if (!selection_holds<Mode, Big, true>(v, line, scroll, c))
        select_walk<Mode, Big, true>(v, line, scroll, c);
    raise_sprite_status(v, c);
    const int delta = line - c.first_line;
    unsigned cc = 0; // mode 2: CC bits of the sprites after the first
    for (int i = c.count - 1; i >= 0; --i) {
        const int row = (c.row[i] + delta) >> 1;
        std::ptrdiff_t x = c.x[i];
        uint8_t cb = c.attribute[i]; // mode 1: early clock already in x
        if constexpr (Mode == 2) {
            cb = c.colour[i][row];
            if (i > 0) cc |= cb;
            if (cb & SPRITE_EC) x -= EARLY_CLOCK_SHIFT;
        }
        const unsigned colour = cb & SPRITE_COLOUR;
        if (!colour) continue;
        const uint8_t* p = c.pattern[i] + row;
        paint_magnified<Big>(picture, x, p[0], Big ? p[16] : 0, colours[colour]);
    }
    if (Mode == 2 && (cc & SPRITE_CC)) draw_buffered<Big, true>(v, c, delta, picture, colours);
}

template void sprite_detail::draw_magnified<1, false>(VdpState&, int, uint8_t, uint16_t*,
                                                      const uint16_t*, SpriteSelectionCache&);
template void sprite_detail::draw_magnified<1, true>(VdpState&, int, uint8_t, uint16_t*,
                                                     const uint16_t*, SpriteSelectionCache&);
template void sprite_detail::draw_magnified<2, false>(VdpState&, int, uint8_t, uint16_t*,
                                                      const uint16_t*, SpriteSelectionCache&);
template void sprite_detail::draw_magnified<2, true>(VdpState&, int, uint8_t, uint16_t*,
                                                     const uint16_t*, SpriteSelectionCache&);
template void sprite_detail::select_walk<1, false, false>(const VdpState&, int, uint8_t,
                                                          SpriteSelectionCache&);
template void sprite_detail::select_walk<1, true, false>(const VdpState&, int, uint8_t,
                                                         SpriteSelectionCache&);
template void sprite_detail::select_walk<2, false, false>(const VdpState&, int, uint8_t,
                                                          SpriteSelectionCache&);
template void sprite_detail::select_walk<2, true, false>(const VdpState&, int, uint8_t,
                                                         SpriteSelectionCache&);
template void sprite_detail::draw_buffered<false, false>(const VdpState&,
                                                         const SpriteSelectionCache&, int,
                                                         uint16_t*, const uint16_t*);
template void sprite_detail::draw_buffered<true, false>(const VdpState&,
                                                        const SpriteSelectionCache&, int, uint16_t*,
                                                        const uint16_t*);

namespace {

template <int Mode, bool Big, bool Mag>
void select_kept(const VdpState& v, int line, uint8_t scroll, SpriteSelectionCache& c) {
    if (!selection_holds<Mode, Big, Mag>(v, line, scroll, c))
        select_walk<Mode, Big, Mag>(v, line, scroll, c);
}

template <int Mode>
void select_line(const VdpState& v, int line, uint8_t scroll, SpriteSelectionCache& c) {
    switch (v.Regs[1] & (R1_SI | R1_MAG)) {
    case 0: select_kept<Mode, false, false>(v, line, scroll, c); break;
    case R1_SI: select_kept<Mode, true, false>(v, line, scroll, c); break;
    case R1_MAG: select_kept<Mode, false, true>(v, line, scroll, c); break;
    default: select_kept<Mode, true, true>(v, line, scroll, c); break;
    }
}

// The selection for a line that is not drawn (out of line: the kept one mostly holds).
[[gnu::noinline]] void select_undrawn(const VdpState& v, int selection_line, bool mode1,
                                      SpriteSelectionCache& c) {
    if (mode1)
        select_line<1>(v, selection_line, 0, c);
    else
        select_line<2>(v, selection_line, v.Regs[23], c);
}

} // namespace

// The chip selects the sprites of every shown line whether or not a picture is made of it, and
// programs poll the flag: a frame that is skipped or left as drawn raises it all the same.
// While the flag is up no line changes S#0. A frame left as drawn has the registers and VRAM
// of the frame that was drawn, whose lines checked the kept selection for this mode and size:
// within its lines the selection holds without a compare.
void sprite_status_line(VdpState& v, RenderState& rs, int line, bool display_changed) {
    if (v.Status[0] & S0_5S) return;
    const uint8_t mode = v.ScrMode;
    if (uint8_t(mode - scr::GRAPHIC1) > scr::GRAPHIC7 - scr::GRAPHIC1) return; // text modes
    if ((v.Regs[8] & R8_SPD) || !(v.Regs[1] & R1_BL) || v.Vram.size() < VRAM_PAGE_SIZE) return;
    SpriteSelectionCache& c = rs.sprite_selection;
    const bool mode1 = mode <= scr::MULTICOLOR;
    const int selection_line = mode1 ? (line + v.Regs[23]) & 0xFF : line & 0xFF;
    if (!(rs.reusing && !display_changed && selection_line >= c.first_line &&
          selection_line < c.end_line && c.key))
        select_undrawn(v, selection_line, mode1, c);
    raise_sprite_status(v, c);
}

void sprite_detail::sprites_mode1_words(VdpState& v, int sprite_line, uint16_t* picture,
                                        SpriteSelectionCache& c) {
    sprites_mode1<PixelPath::Words>(v, sprite_line, picture, c);
}

void sprite_detail::sprites_mode2_words(VdpState& v, int line, uint16_t* picture,
                                        const uint16_t* colours, SpriteSelectionCache& c) {
    sprites_mode2<PixelPath::Words>(v, line, picture, colours, c);
}

void draw_sprites_mode1(VdpState& v, int sprite_line, uint16_t* picture) {
    SpriteSelectionCache fresh;
    line_sprites_mode1<kNativePath>(v, sprite_line, picture, fresh);
}

uint32_t build_sprite_line(const VdpState& v, int line, SpriteLine& buffer) {
    std::memset(buffer.entry, 0, sizeof buffer.entry);
    if (v.Regs[8] & R8_SPD) return 0;
    const SpriteTables t = sprite_tables(v);
    Mode2Line s;
    const bool big = sprite_size(v) == 16, mag = (v.Regs[1] & R1_MAG) != 0;
    select_sprites<SPRITES_PER_LINE_MODE2, true>(t, line & 0xFF, v.Regs[23], sprite_size(v) << mag,
                                                 mag, SAT_END_MODE2, s);
    if (mag)
        return big ? build_from<true, true>(t, s, buffer) : build_from<false, true>(t, s, buffer);
    return big ? build_from<true, false>(t, s, buffer) : build_from<false, false>(t, s, buffer);
}

void draw_sprites_mode2(VdpState& v, int line, uint16_t* picture, const uint16_t* colours,
                        SpriteSelectionCache& cache) {
    line_sprites_mode2<kNativePath>(v, line, picture, colours, cache);
}

// The sprite number field and the 5S flag belong to the line selection: the test changes
// only the collision flag.
void check_sprite_collision(VdpState& v) {
    v.Status[0] &= uint8_t(~S0_C);

    const SpriteTables t = sprite_tables(v);
    const bool big = (v.Regs[1] & R1_SI) != 0;
    const bool mag = (v.Regs[1] & R1_MAG) != 0;
    const int pattern_size = big ? 16 : 8;
    // Sprites meet where they cover the screen: a magnified pattern bit covers 2 x 2 pixels.
    const int size = pattern_size << mag;
    const bool tp = (v.Regs[8] & R8_TP) != 0;

    struct Entry {
        int y, x;
        uint32_t columns;  // every row ORed: the screen columns the sprite lights at all
        uint16_t rows[16]; // pattern rows, `pattern_size` bits, the leftmost pixel highest
    };
    // Pattern row bits (`pattern_size` wide) to screen pixels (`size` wide).
    auto widen = [&](uint32_t bits) {
        return mag ? pixel_mask<true>(bits << (16 - pattern_size)) >> (32 - size) : bits;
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
        for (int r = 0; r < pattern_size; ++r) {
            s.rows[r] = uint16_t(big ? pattern_row<true>(t.patterns, a[SAT_PATTERN], r)
                                     : pattern_row<false>(t.patterns, a[SAT_PATTERN], r) >> 8);
            columns |= s.rows[r];
        }
        s.columns = widen(columns);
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
                const uint32_t u = widen(upper.rows[(r + ady) >> mag]);
                const uint32_t l = widen(lower.rows[r >> mag]);
                const uint32_t hit = upper_right ? ((u >> adx) & l) : ((l >> adx) & u);
                if (hit) {
                    v.Status[0] |= S0_C;
                    return;
                }
            }
        }
}
