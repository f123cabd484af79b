#pragma once
// Sprite drawing on the renderers' hot path. Inline on the vector path, so that each renderer
// draws the sprites of its line without a call; the word path has one copy out of line. The
// selection walk and the colour-merging case stay out of line.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "video/render.h"
#include "video/vdp.h"

#if defined(__GNUC__)
#define SPRITE_INLINE inline __attribute__((always_inline))
#else
#define SPRITE_INLINE inline
#endif

namespace sprite_detail {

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

// The three sprite tables as pointers. Each base is folded into VRAM and aligned to its table's
// size (attributes 128 bytes, mode 2 colours 512, patterns 2 KB, as the registers give them),
// so every offset within a table stays inside VRAM without a fold per access.
struct SpriteTables {
    const uint8_t* attributes;
    const uint8_t* colours; // mode 2: 16 bytes per sprite just below the attributes
    const uint8_t* patterns;
};

SPRITE_INLINE SpriteTables sprite_tables(const VdpState& v) {
    const uint8_t* vram = v.Vram.data();
    const uint32_t m = vram_mask(v);
    return {vram + (v.SprTab & m & ~127u),
            vram + ((v.SprTab - SPRITE_COLOUR_TABLE_OFFSET) & m & ~511u),
            vram + (v.SprGen & m & ~2047u)};
}

// Walks the attribute table for line `line` and keeps the selection in `c` (out of line).
template <int Mode, bool Big, bool Mag>
void select_walk(const VdpState& v, int line, uint8_t scroll, SpriteSelectionCache& c);
// Redraws the sprites of the kept selection through the colour-index buffer (the CC case).
template <bool Big, bool Mag>
void draw_buffered(const VdpState& v, const SpriteSelectionCache& c, int delta, uint16_t* picture,
                   const uint16_t* colours);
// Magnified sprites (R#1 bit 0): selection, status and drawing of one line (out of line).
template <int Mode, bool Big>
void draw_magnified(VdpState& v, int line, uint8_t scroll, uint16_t* picture,
                    const uint16_t* colours, SpriteSelectionCache& c);

#if defined(__SSE2__) || defined(__ARM_NEON)
using CompareWord = uint64_t __attribute__((vector_size(16)));

// Differences of 16 bytes ORed into `diff`. `kept` is aligned to the vector (the loads of
// `now` need no alignment).
SPRITE_INLINE void diff16(CompareWord& diff, const uint8_t* kept, const uint8_t* now) {
    CompareWord a, b;
    std::memcpy(&a, __builtin_assume_aligned(kept, 16), 16);
    std::memcpy(&b, now, 16);
    diff |= a ^ b;
}
#endif

#if !(defined(__SSE2__) || defined(__ARM_NEON))
// The word compare of same_attributes, leaving at the first difference; `Aligned`: `now` is on
// a word boundary too.
template <bool Aligned>
SPRITE_INLINE bool same_words(const uint8_t* kept, const uint8_t* now, int bytes) {
    for (const uint8_t* const end = kept + bytes; kept != end; kept += 16, now += 16) {
#pragma GCC unroll 4
        for (int k = 0; k < 16; k += 4) {
            const uint32_t n =
                Aligned ? render_detail::load32_aligned(now + k) : render_detail::load32(now + k);
            if (render_detail::load32_aligned(kept + k) != n) return false;
        }
    }
    return true;
}
#endif

// The first `bytes` bytes (16 to 128, a multiple of 16) of two attribute tables are the same;
// `kept` is 16-byte aligned. Processors with 16-byte registers compare 16 bytes per step,
// unrolled and entered at the length: a full table of 32 sprites costs little more than a
// short one. Others compare a word at a time in a small loop, four words per step.
SPRITE_INLINE bool same_attributes(const uint8_t* kept, const uint8_t* now, int bytes) {
#if defined(__SSE2__) || defined(__ARM_NEON)
    CompareWord diff{};
    // Up to four entries walked (a table that ends early): no jump into the sequence.
    if (bytes <= 16) {
        diff16(diff, kept, now);
    } else {
        switch (bytes >> 4) {
        default: diff16(diff, kept + 112, now + 112); [[fallthrough]];
        case 7: diff16(diff, kept + 96, now + 96); [[fallthrough]];
        case 6: diff16(diff, kept + 80, now + 80); [[fallthrough]];
        case 5: diff16(diff, kept + 64, now + 64); [[fallthrough]];
        case 4: diff16(diff, kept + 48, now + 48); [[fallthrough]];
        case 3: diff16(diff, kept + 32, now + 32); [[fallthrough]];
        case 2: diff16(diff, kept + 16, now + 16); [[fallthrough]];
        case 1: diff16(diff, kept, now);
        }
    }
    return (diff[0] | diff[1]) == 0;
#else
    return render_detail::word_aligned(now) ? same_words<true>(kept, now, bytes)
                                            : same_words<false>(kept, now, bytes);
#endif
}

// What a selection is made for: the sprite mode, R#23, the pattern size and magnification.
constexpr uint32_t selection_key(int mode, uint8_t scroll, int size, bool mag) {
    return uint32_t(mode) | uint32_t(scroll) << 8 | uint32_t(size) << 16 | uint32_t(mag) << 24;
}

// The kept selection holds for line `line` (sprite line L in mode 1, display line in mode 2,
// where the scroll is subtracted from the Y bytes): same tables, scroll and size, a line
// before the next start or end of a walked sprite, and the walked entries unchanged.
template <int Mode, bool Big, bool Mag = false>
SPRITE_INLINE bool selection_holds(const VdpState& v, int line, uint8_t scroll,
                                   const SpriteSelectionCache& c) {
    return line >= c.first_line && line < c.end_line &&
           c.key == selection_key(Mode, scroll, Big ? 16 : 8, Mag) &&
           c.table_registers[0] == v.SprTab && c.table_registers[1] == v.SprGen &&
           c.vram == v.Vram.data() && c.vram_end == v.Vram.data() + v.Vram.size() &&
           same_attributes(c.attributes, c.tables[0], c.compared);
}

// The sprite colours as eight-pixel vectors, made again when the colours have changed (the
// initial all-zero vectors belong to the initial all-zero key).
SPRITE_INLINE const Pixels8* colour_vectors(SpriteSelectionCache& c, const uint16_t* colours) {
    if (!render_detail::same_colours16(c.colour8_key, colours)) [[unlikely]] {
        for (int i = 0; i < 16; ++i)
            c.colour8[i] = render_detail::broadcast8(colours[i]);
        std::memcpy(c.colour8_key, colours, sizeof c.colour8_key);
    }
    return c.colour8;
}

// Eight pixels of one masked merge: lanes whose pattern bit is clear keep their pixel.
SPRITE_INLINE void merge8(uint16_t* d, unsigned pattern, Pixels8 colour) {
    const Pixels8 w = render_detail::load8(d);
    render_detail::store8(d, w ^ ((w ^ colour) & render_detail::expand8(pattern)));
}

// Clips a sprite row (left and right pattern bytes, bit 7 leftmost) at picture pixel x
// (-32..255) to the 256 picture pixels; false when none of its pixels is left.
template <bool Big> SPRITE_INLINE bool clip_row(std::ptrdiff_t x, unsigned& left, unsigned& right) {
    constexpr int size = Big ? 16 : 8;
    if (size_t(x) > size_t(256 - size)) [[unlikely]] {
        uint32_t bits = left << 8 | right;
        if (x < 0) {
            if (x <= -size) return false;
            bits &= (1u << (16 + x)) - 1;
        } else {
            bits &= ~((1u << (x - 240)) - 1);
        }
        left = bits >> 8;
        right = bits & 0xFF;
    }
    return true;
}

// Paints the set bits of a sprite row at picture pixel x, clipped to the 256 picture pixels.
// Merges whose pixels are all clipped still run: they reach at most 15 pixels beyond the
// picture, inside the row's borders, and write back what they read.
template <bool Big>
SPRITE_INLINE void paint_row(uint16_t* picture, std::ptrdiff_t x, unsigned left, unsigned right,
                             Pixels8 colour) {
    constexpr int size = Big ? 16 : 8;
    if (size_t(x) > size_t(256 - size)) [[unlikely]] {
        uint32_t bits = left << 8 | right;
        if (x < 0) {
            if (x <= -size) return;
            bits &= (1u << (16 + x)) - 1;
        } else {
            bits &= ~((1u << (x - 240)) - 1);
        }
        left = bits >> 8;
        right = bits & 0xFF;
    }
    uint16_t* d = picture + x;
    merge8(d, left, colour);
    if constexpr (Big) merge8(d + 8, right, colour);
}

// Eight pixels of one colour, two per word store (one pixel alone at each end when the first
// is not on a word boundary).
SPRITE_INLINE void fill8_words(uint16_t* d, uint16_t colour) {
    const uint32_t pair = render_detail::pixel_pair(colour, colour);
    if (render_detail::word_aligned(d)) {
        for (int k = 0; k < 8; k += 2)
            render_detail::store32_aligned(d + k, pair);
    } else {
        d[0] = colour;
        for (int k = 1; k < 7; k += 2)
            render_detail::store32_aligned(d + k, pair);
        d[7] = colour;
    }
}

// The set bits of one pattern byte (bit 7 leftmost) at d: a full byte by words, any other pixel
// by pixel (no read of the frame).
SPRITE_INLINE void paint8_words(uint16_t* d, unsigned bits, uint16_t colour) {
    if (bits == 0xFF) {
        fill8_words(d, colour);
        return;
    }
    if (!bits) return;
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k)
        if (bits & (0x80u >> k)) d[k] = colour;
}

// paint_row for processors without vector registers: only the set bits are written.
template <bool Big>
SPRITE_INLINE void paint_row_words(uint16_t* picture, std::ptrdiff_t x, unsigned left,
                                   unsigned right, uint16_t colour) {
    if (!clip_row<Big>(x, left, right)) return;
    uint16_t* d = picture + x;
    paint8_words(d, left, colour);
    if constexpr (Big) paint8_words(d + 8, right, colour);
}

// The fifth (ninth) sprite flag and number of a line's selection into S#0. Once the flag is
// up, the flag and the number stay until the program reads S#0; without it, every line
// leaves the number of the sprite at which its walk ended.
SPRITE_INLINE void raise_sprite_status(VdpState& v, const SpriteSelectionCache& c) {
    const uint8_t s0 = v.Status[0];
    if (!(s0 & vdpbit::S0_5S))
        v.Status[0] = uint8_t((s0 & (vdpbit::S0_F | vdpbit::S0_C)) | c.status);
}

using render_detail::PixelPath;

template <PixelPath P, bool Big>
SPRITE_INLINE void draw_mode1(VdpState& v, int sprite_line, uint16_t* picture,
                              SpriteSelectionCache& c) {
    if (!selection_holds<1, Big>(v, sprite_line, 0, c)) [[unlikely]]
        select_walk<1, Big, false>(v, sprite_line, 0, c);
    // The status is raised after the drawing: a byte store may alias everything the drawing
    // reads, which would otherwise be loaded again.
    if (c.count) {
        const int delta = sprite_line - c.first_line;
        // Last selected first, so that the lowest-numbered sprite ends up on top.
        if constexpr (P == PixelPath::Vectors) {
            const Pixels8* colours = colour_vectors(c, v.DisplayColors);
            for (int i = c.count - 1; i >= 0; --i) {
                const unsigned colour = c.attribute[i] & SPRITE_COLOUR;
                if (!colour) continue;
                const uint8_t* p = c.pattern[i] + delta;
                paint_row<Big>(picture, c.x[i], p[0], Big ? p[16] : 0, colours[colour]);
            }
        } else {
            for (int i = c.count - 1; i >= 0; --i) {
                const unsigned colour = c.attribute[i] & SPRITE_COLOUR;
                if (!colour) continue;
                const uint8_t* p = c.pattern[i] + delta;
                paint_row_words<Big>(picture, c.x[i], p[0], Big ? p[16] : 0,
                                     v.DisplayColors[colour]);
            }
        }
    }
    raise_sprite_status(v, c);
}

// One selected sprite of a sprite mode 2 line, straight over the picture; ORs its colour byte
// into `cc` unless it is the first.
template <bool Big, int I>
SPRITE_INLINE void draw_kept_mode2(const SpriteSelectionCache& c, int delta, uint16_t* picture,
                                   const Pixels8* colour8, unsigned& cc) {
    const uint8_t cb = c.colour[I][delta];
    if constexpr (I > 0) cc |= cb;
    const unsigned colour = cb & SPRITE_COLOUR;
    if (!colour) return;
    std::ptrdiff_t x = c.x[I];
    if (cb & SPRITE_EC) [[unlikely]]
        x -= EARLY_CLOCK_SHIFT;
    const uint8_t* p = c.pattern[I] + delta;
    paint_row<Big>(picture, x, p[0], Big ? p[16] : 0, colour8[colour]);
}

template <PixelPath P, bool Big>
SPRITE_INLINE void draw_mode2(VdpState& v, int line, uint16_t* picture, const uint16_t* colours,
                              SpriteSelectionCache& c) {
    const uint8_t scroll = v.Regs[23];
    if (!selection_holds<2, Big>(v, line, scroll, c)) [[unlikely]]
        select_walk<2, Big, false>(v, line, scroll, c);
    if (!c.count) {
        raise_sprite_status(v, c);
        return;
    }
    const int delta = line - c.first_line;
    // Last selected first, straight over the picture. A CC bit on any sprite but the first
    // makes the one before it merge colours: then the line is redone through the colour-index
    // buffer, whose sprite pixels cover every pixel painted here.
    unsigned cc = 0;
    if constexpr (P == PixelPath::Vectors) {
        const Pixels8* colour8 = colour_vectors(c, colours);
        switch (c.count) {
        case 8: draw_kept_mode2<Big, 7>(c, delta, picture, colour8, cc); [[fallthrough]];
        case 7: draw_kept_mode2<Big, 6>(c, delta, picture, colour8, cc); [[fallthrough]];
        case 6: draw_kept_mode2<Big, 5>(c, delta, picture, colour8, cc); [[fallthrough]];
        case 5: draw_kept_mode2<Big, 4>(c, delta, picture, colour8, cc); [[fallthrough]];
        case 4: draw_kept_mode2<Big, 3>(c, delta, picture, colour8, cc); [[fallthrough]];
        case 3: draw_kept_mode2<Big, 2>(c, delta, picture, colour8, cc); [[fallthrough]];
        case 2: draw_kept_mode2<Big, 1>(c, delta, picture, colour8, cc); [[fallthrough]];
        default: draw_kept_mode2<Big, 0>(c, delta, picture, colour8, cc);
        }
    } else {
        // A loop rather than eight copies: the code stays small enough for the processor's
        // instruction cache.
        for (int i = c.count - 1; i >= 0; --i) {
            const uint8_t cb = c.colour[i][delta];
            cc |= i ? cb : 0;
            const unsigned colour = cb & SPRITE_COLOUR;
            if (!colour) continue;
            std::ptrdiff_t x = c.x[i];
            if (cb & SPRITE_EC) [[unlikely]]
                x -= EARLY_CLOCK_SHIFT;
            const uint8_t* p = c.pattern[i] + delta;
            paint_row_words<Big>(picture, x, p[0], Big ? p[16] : 0, colours[colour]);
        }
    }
    if (cc & SPRITE_CC) [[unlikely]]
        draw_buffered<Big, false>(v, c, delta, picture, colours);
    raise_sprite_status(v, c); // after the drawing (see draw_mode1)
}

// The renderers' sprite calls (same drawing as draw_sprites_mode1 and draw_sprites_mode2);
// they also raise the line's fifth (ninth) sprite status.
template <PixelPath P>
SPRITE_INLINE void sprites_mode1(VdpState& v, int sprite_line, uint16_t* picture,
                                 SpriteSelectionCache& c) {
    switch (v.Regs[1] & (vdpbit::R1_SI | vdpbit::R1_MAG)) {
    case 0: draw_mode1<P, false>(v, sprite_line & 0xFF, picture, c); break;
    case vdpbit::R1_SI: draw_mode1<P, true>(v, sprite_line & 0xFF, picture, c); break;
    case vdpbit::R1_MAG:
        draw_magnified<1, false>(v, sprite_line & 0xFF, 0, picture, v.DisplayColors, c);
        break;
    default: draw_magnified<1, true>(v, sprite_line & 0xFF, 0, picture, v.DisplayColors, c);
    }
}

template <PixelPath P>
SPRITE_INLINE void sprites_mode2(VdpState& v, int line, uint16_t* picture, const uint16_t* colours,
                                 SpriteSelectionCache& c) {
    switch (v.Regs[1] & (vdpbit::R1_SI | vdpbit::R1_MAG)) {
    case 0: draw_mode2<P, false>(v, line & 0xFF, picture, colours, c); break;
    case vdpbit::R1_SI: draw_mode2<P, true>(v, line & 0xFF, picture, colours, c); break;
    case vdpbit::R1_MAG:
        draw_magnified<2, false>(v, line & 0xFF, v.Regs[23], picture, colours, c);
        break;
    default: draw_magnified<2, true>(v, line & 0xFF, v.Regs[23], picture, colours, c);
    }
}

// The word path's sprite drawing, one copy out of line that every renderer calls: a call
// costs a few instructions a line, and each renderer stays a fraction of the instruction cache.
void sprites_mode1_words(VdpState& v, int sprite_line, uint16_t* picture, SpriteSelectionCache& c);
void sprites_mode2_words(VdpState& v, int line, uint16_t* picture, const uint16_t* colours,
                         SpriteSelectionCache& c);

template <PixelPath P>
SPRITE_INLINE void line_sprites_mode1(VdpState& v, int sprite_line, uint16_t* picture,
                                      SpriteSelectionCache& c) {
    if (v.Regs[8] & vdpbit::R8_SPD) return;
    if constexpr (P == PixelPath::Vectors)
        sprites_mode1<P>(v, sprite_line, picture, c);
    else
        sprites_mode1_words(v, sprite_line, picture, c);
}

template <PixelPath P>
SPRITE_INLINE void line_sprites_mode2(VdpState& v, int line, uint16_t* picture,
                                      const uint16_t* colours, SpriteSelectionCache& c) {
    if (v.Regs[8] & vdpbit::R8_SPD) return;
    if constexpr (P == PixelPath::Vectors)
        sprites_mode2<P>(v, line, picture, colours, c);
    else
        sprites_mode2_words(v, line, picture, colours, c);
}

} // namespace sprite_detail
