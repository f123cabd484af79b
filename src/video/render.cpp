#include "video/render.h"

#include <algorithm>
#include <cstddef>

#include "video/render_sprites.h"
#include "video/vdp.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define RENDER_WIDE_VECTORS 1
#else
#define RENDER_WIDE_VECTORS 0
#endif

using namespace vdpbit;
using namespace render_detail;

bool render_detail::wide_vectors_available() {
#if RENDER_WIDE_VECTORS
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

namespace {

#if defined(__GNUC__)
#define RENDER_INLINE inline __attribute__((always_inline))
#else
#define RENDER_INLINE inline
#endif

constexpr int PICTURE_WIDTH = 256;
constexpr int BORDER_WIDTH = 32; // each side with R#18 = 0
// The border fill covers pixels 0..39 and 280..319 whatever the adjust (-8..7); the picture
// drawn afterwards overwrites what belongs to it.
constexpr int BORDER_FILL = 40;
constexpr int TOP_BORDER_192 = 18;
constexpr int TOP_BORDER_212 = 8;

constexpr PixelPath VECTORS = PixelPath::Vectors;

// Frame rows start on a word boundary (a surface's pixels are aligned and its stride is even),
// so the pixels at even offsets in a row are word-aligned and a pair store there is one word
// store. The picture starts 32 - H pixels in: an odd adjust H puts its even pixels off the word
// boundaries. The word path checks the first pixel of each run and has a copy of its loop for
// either case (an unaligned pair store costs two stores on a processor without unaligned
// stores); the vector path's stores need no alignment.
template <bool Aligned> RENDER_INLINE void store_pair(uint16_t* p, uint32_t pair) {
    if constexpr (Aligned)
        store32_aligned(p, pair);
    else
        store32_unaligned(p, pair);
}

// `count` pixels of one colour from p on.
template <PixelPath P> RENDER_INLINE void fill_run(uint16_t* p, int count, uint16_t colour) {
    if constexpr (P == VECTORS) {
        const Pixels8 eight = broadcast8(colour);
        const int whole = count & ~7;
        for (int i = 0; i < whole; i += 8)
            store8(p + i, eight);
        for (int i = whole; i < count; ++i)
            p[i] = colour;
    } else {
        uint16_t* const end = p + count;
        if (p != end && !word_aligned(p)) *p++ = colour;
        const uint32_t pair = pixel_pair(colour, colour);
#pragma GCC unroll 8
        for (; end - p >= 2; p += 2)
            store32_aligned(p, pair);
        if (p != end) *p = colour;
    }
}

template <PixelPath P> [[gnu::noinline]] void fill_out_of_line(uint16_t* p, int count, uint16_t c) {
    fill_run<P>(p, count, c);
}

} // namespace

void render_detail::fill_pixels(uint16_t* p, int count, uint16_t colour) {
    fill_run<kNativePath>(p, count, colour);
}

namespace {

// R#18 nibbles are signed 4-bit adjusts; a positive value moves the picture left or up.
int signed_nibble(unsigned n) {
    return int((n & 15) ^ 8) - 8;
}

// Which colours a mode takes its border and blanked picture from.
enum class Backdrop {
    Text,     // border DisplayColors[BackColor], blank = border (TEXT1, TEXT2)
    Palette,  // border and blank DisplayColors[BackColor]
    Palette2, // border and blank DisplayColors[BackColor AND 3] (GRAPHIC5)
    Eight,    // border and blank ScreenEightColors[R#7] (GRAPHIC7, YJK)
};

struct LineTarget {
    uint16_t* picture = nullptr; // first picture pixel; null: nothing more to draw
    uint16_t border = 0;
};

// Whole frame rows from `first` to `end` - 1 in the border colour.
template <PixelPath P>
[[gnu::noinline]] void fill_rows(const FrameTarget& f, int first, int end, uint16_t border) {
    for (int r = first; r < end; ++r) {
        uint16_t* row = f.origin + r * std::ptrdiff_t(f.stride);
        if constexpr (P == VECTORS) {
            const Pixels8 eight = broadcast8(border);
#pragma GCC unroll 40
            for (int i = 0; i < FRAME_WIDTH; i += 8)
                store8(row + i, eight);
        } else if (word_aligned(row)) {
            const uint32_t pair = pixel_pair(border, border);
#pragma GCC unroll 16
            for (int i = 0; i < FRAME_WIDTH; i += 2)
                store32_aligned(row + i, pair);
        } else {
            fill_run<P>(row, FRAME_WIDTH, border);
        }
    }
}

// The part every mode shares: border colour, top border, colour 0, side borders, bottom fill
// and screen disable. Returns where the 256 picture pixels go, or null when the mode has
// nothing more to draw on this line. VRAM is a whole number of 16 KB pages, so a table base
// folded into VRAM and aligned to its table's size keeps every offset within the table inside.
template <PixelPath P, Backdrop B>
RENDER_INLINE LineTarget begin_line(VdpState& v, RenderState& rs, int y) {
    LineTarget t;
    const FrameTarget& f = rs.frame;
    if (!f.origin || v.Vram.size() < VRAM_PAGE_SIZE) [[unlikely]] {
        sprite_status_line(v, rs, y); // no picture, but the chip still selects the sprites
        return t;
    }

    // The border colour is taken before colour 0 is refreshed.
    uint16_t border;
    if constexpr (B == Backdrop::Eight)
        border = rs.screen_eight_colors[v.Regs[7]];
    else if constexpr (B == Backdrop::Palette2)
        border = v.DisplayColors[v.BackColor & 3];
    else
        border = v.DisplayColors[v.BackColor & 15];
    t.border = border;

    if (y == 0)
        rs.top_border = ((v.Regs[9] & R9_LN) ? TOP_BORDER_212 : TOP_BORDER_192) -
                        signed_nibble(v.Regs[18] >> 4);
    const int top = rs.top_border;
    const int row = top + y;
    if (row >= FRAME_HEIGHT) [[unlikely]] {
        sprite_status_line(v, rs, y);
        return t;
    }

    // Colour 0 shows the backdrop unless TP makes it the palette colour.
    v.DisplayColors[0] = (v.BackColor == 0 || (v.Regs[8] & R8_TP))
                             ? v.Color0Display
                             : v.DisplayColors[v.BackColor & 15];

    const int rows = std::min(f.rows, FRAME_HEIGHT);
    if (y == 0) [[unlikely]]
        fill_rows<P>(f, 0, std::min(top, rows), border);
    if (y >= 191 && y == ((v.Regs[9] & R9_LN) ? 211 : 191)) [[unlikely]]
        fill_rows<P>(f, row + 1, rows, border);
    if (row >= rows) [[unlikely]] {
        sprite_status_line(v, rs, y);
        return t;
    }

    uint16_t* line = f.origin + row * std::ptrdiff_t(f.stride);
    if constexpr (P == VECTORS) {
        const Pixels8 eight = broadcast8(border);
#pragma GCC unroll 5
        for (int i = 0; i < BORDER_FILL; i += 8) {
            store8(line + i, eight);
            store8(line + FRAME_WIDTH - BORDER_FILL + i, eight);
        }
    } else if (word_aligned(line)) [[likely]] {
        const uint32_t pair = pixel_pair(border, border);
#pragma GCC unroll 20
        for (int i = 0; i < BORDER_FILL; i += 2) {
            store32_aligned(line + i, pair);
            store32_aligned(line + FRAME_WIDTH - BORDER_FILL + i, pair);
        }
    } else {
        fill_out_of_line<P>(line, BORDER_FILL, border);
        fill_out_of_line<P>(line + FRAME_WIDTH - BORDER_FILL, BORDER_FILL, border);
    }
    uint16_t* picture = line + BORDER_WIDTH - signed_nibble(v.Regs[18]);

    if (!(v.Regs[1] & R1_BL)) [[unlikely]] {
        uint16_t blank = border;
        if constexpr (B == Backdrop::Palette) blank = v.DisplayColors[v.BackColor & 15];
        if constexpr (B == Backdrop::Palette2) blank = v.DisplayColors[v.BackColor & 3];
        if constexpr (P == VECTORS)
            fill_run<P>(picture, PICTURE_WIDTH, blank);
        else
            fill_out_of_line<P>(picture, PICTURE_WIDTH, blank);
        return t;
    }
    t.picture = picture;
    return t;
}

// Picture line after the vertical scroll.
int scrolled(const VdpState& v, int y) {
    return (y + v.Regs[23]) & 0xFF;
}

// Start of a table of `size` bytes (a power of two up to 16 KB) whose base is `base`, folded
// into VRAM: any offset below `size` stays inside, and reads what base + offset would.
RENDER_INLINE const uint8_t* table_at(const VdpState& v, uint32_t base, uint32_t size) {
    return v.Vram.data() + (base & vram_mask(v) & ~(size - 1));
}

// `len` consecutive VRAM bytes from `address` on, wrapping at the end of VRAM (then through
// `scratch`).
RENDER_INLINE const uint8_t* vram_run(const VdpState& v, uint32_t address, uint32_t len,
                                      uint8_t* scratch) {
    const uint32_t m = vram_mask(v);
    const uint32_t a = address & m;
    if (a + len <= m + 1) return v.Vram.data() + a;
    for (uint32_t i = 0; i < len; ++i)
        scratch[i] = v.Vram[(address + i) & m];
    return scratch;
}

// Start of a bitmap line of `len` bytes, inside Vram whatever the registers say.
const uint8_t* bitmap_line(const VdpState& v, uint32_t address, uint32_t len) {
    return v.Vram.data() + (address & vram_mask(v) & ~(len - 1));
}

// `n` colours (4 or 16) equal to a kept copy, a machine word at a time (no library call).
RENDER_INLINE bool same_colour_words(const uint16_t* kept, const uint16_t* now, int n) {
    uint32_t diff = 0;
    for (int i = 0; i < n; i += 2)
        diff |= load32(kept + i) ^ load32(now + i);
    return diff == 0;
}

// The colour vectors of GRAPHIC1..3, brought up to date entry by entry: a changed palette
// entry renews the 32 colour bytes that hold it.
RENDER_INLINE void update_pattern_colours(const VdpState& v, RenderState& rs) {
    if (same_colours16(rs.pattern_colours_key, v.DisplayColors)) [[likely]]
        return;
    for (int i = 0; i < 16; ++i) {
        if (rs.pattern_colours_key[i] == v.DisplayColors[i]) continue;
        for (int k = 0; k < 16; ++k)
            for (const int c : {i << 4 | k, k << 4 | i}) {
                const uint16_t fg = v.DisplayColors[c >> 4], bg = v.DisplayColors[c & 15];
                rs.pattern_back[c] = broadcast8(bg);
                rs.pattern_diff[c] = broadcast8(uint16_t(fg ^ bg));
            }
    }
    std::memcpy(rs.pattern_colours_key, v.DisplayColors, sizeof rs.pattern_colours_key);
}

// Eight pixels of a pattern byte (bit 7 leftmost) in the colours of colour byte c: one vector
// store, or four pair stores from the first pair of each colour vector.
template <PixelPath P, bool Aligned = true>
RENDER_INLINE void draw_pattern8(uint16_t* d, unsigned pattern, const RenderState& rs, size_t c) {
    if constexpr (P == VECTORS) {
        store8(d, rs.pattern_back[c] ^ (rs.pattern_diff[c] & expand8(pattern)));
    } else {
        const uint32_t back = first_pair(rs.pattern_back[c]), diff = first_pair(rs.pattern_diff[c]);
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            store_pair<Aligned>(d + 2 * k, back ^ (diff & expand8_pair(pattern, k)));
    }
}

// The 32 columns of a pattern mode's picture: draw(column, target) per column, the target
// known to be word-aligned on the word path when the picture is.
template <PixelPath P, class Draw> RENDER_INLINE void pattern_columns(uint16_t* pic, Draw draw) {
    if constexpr (P == VECTORS) {
#pragma GCC unroll 8
        for (int col = 0; col < 32; ++col)
            draw(col, pic + col * 8, std::true_type{});
    } else if (word_aligned(pic)) {
#pragma GCC unroll 4
        for (int col = 0; col < 32; ++col)
            draw(col, pic + col * 8, std::true_type{});
    } else {
#pragma GCC unroll 2
        for (int col = 0; col < 32; ++col)
            draw(col, pic + col * 8, std::false_type{});
    }
}

// GRAPHIC2 / GRAPHIC3 picture: pattern and colour addresses by thirds of the screen, folded by
// the table masks. The masks keep the low 11 (patterns) and 6 (colours) address bits, so the
// name's part of the pattern address needs no mask.
template <PixelPath P>
RENDER_INLINE void draw_graphic23(const VdpState& v, RenderState& rs, uint16_t* pic, int ys) {
    uint8_t scratch[32];
    const uint8_t* names = vram_run(v, v.ChrTab + (ys >> 3) * 32, 32, scratch);
    const uint32_t third = uint32_t(ys >> 6) * 2048 + uint32_t(ys & 7);
    const uint8_t* patterns = table_at(v, v.ChrGen, 8192) + (third & v.ChrGenMask);
    const uint8_t* colour_table = table_at(v, v.ColTab, 8192);
    const uint32_t colour_mask = v.ColTabMask & 8191;
    update_pattern_colours(v, rs);
    pattern_columns<P>(pic, [&](int col, uint16_t* d, auto aligned) {
        const size_t name8 = names[col] * size_t(8);
        draw_pattern8<P, decltype(aligned)::value>(d, patterns[name8], rs,
                                                   colour_table[(third + name8) & colour_mask]);
    });
}

} // namespace

// --- Text modes ---

namespace {

// TEXT1 characters by pixel pairs. Character c takes picture pixels 9 + 6c .. 14 + 6c. When
// the picture starts on a word boundary (`Shifted`), each character starts one pixel past one:
// its first pair holds the last pixel of the character before (or the border) and its own
// first pixel, and its last pixel goes with the next character.
template <bool Shifted>
RENDER_INLINE void text40_words(uint16_t* pic, const uint8_t* names, const uint8_t* patterns,
                                uint16_t bg, uint16_t fg) {
    const uint32_t b = pixel_pair(bg, bg), x = pixel_pair(uint16_t(fg ^ bg), uint16_t(fg ^ bg));
    uint16_t* d = pic + (Shifted ? 8 : 9);
    fill_run<PixelPath::Words>(pic, Shifted ? 8 : 9, bg);
    unsigned carry = 0; // bit 7: the last pixel of the character before
#pragma GCC unroll 2
    for (int col = 0; col < 40; ++col, d += 6) {
        const unsigned p = patterns[names[col] * size_t(8)];
        const unsigned bits = Shifted ? (carry | p >> 1) : p;
        for (int k = 0; k < 3; ++k)
            store32_aligned(d + 2 * k, b ^ (x & expand8_pair(bits, k)));
        if (Shifted) carry = (p << 5) & 0x80;
    }
    if (Shifted) {
        store32_aligned(d, b ^ (x & expand8_pair(carry, 0))); // pixels 248 and 249
        d += 2;
    }
    // Pixels up to 255 in the border colour.
    fill_run<PixelPath::Words>(d, int(pic + PICTURE_WIDTH - d), bg);
}

template <PixelPath P> RENDER_INLINE void text40(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<P, Backdrop::Text>(v, rs, y);
    if (!t.picture) return;
    uint16_t* pic = t.picture;
    const uint16_t fg = v.DisplayColors[v.ForeColor & 15], bg = t.border;
    // The name row ignores the vertical scroll; only the pattern row follows it.
    uint8_t scratch[40];
    const uint8_t* names = vram_run(v, v.ChrTab + uint32_t(y >> 3) * 40, 40, scratch);
    const uint8_t* patterns = table_at(v, v.ChrGen, 2048) + (scrolled(v, y) & 7);
    if constexpr (P == VECTORS) {
        const Pixels8 b8 = broadcast8(bg), x8 = broadcast8(uint16_t(fg ^ bg));
        // Nine pixels of border colour in two overlapping stores.
        store8(pic, b8);
        store8(pic + 1, b8);
        // Eight pixels per character of six: the last two are drawn over by the next
        // character, and after the last one by the right fill.
        uint16_t* d = pic + 9;
#pragma GCC unroll 8
        for (int col = 0; col < 40; ++col, d += 6)
            store8(d, b8 ^ (x8 & expand8(patterns[names[col] * size_t(8)])));
        // Seven pixels, and the first of the right border (already the border colour).
        store8(pic + 249, b8);
    } else if (word_aligned(pic)) {
        text40_words<true>(pic, names, patterns, bg, fg);
    } else {
        text40_words<false>(pic, names, patterns, bg, fg);
    }
}

// TEXT2 pattern byte to a mask of four pixels: six dots at half width, a shown pixel lit when
// either of its two dots is; the fourth pixel stays clear (the next character draws over it).
// `bits`: the three shown pixels, bit 2 the leftmost.
struct Text2Masks {
    uint64_t m[256];
    uint8_t bits[256];
    constexpr Text2Masks() : m{}, bits{} {
        for (int p = 0; p < 256; ++p) {
            const unsigned dots = unsigned(p | p << 1);
            const unsigned shown =
                ((dots >> 7) & 1) << 3 | ((dots >> 5) & 1) << 2 | ((dots >> 3) & 1) << 1;
            m[p] = kExpand4.m[shown];
            bits[p] = uint8_t(shown >> 1);
        }
    }
};
constexpr Text2Masks kText2Masks{};

// Pairs whose first pixel belongs to one character and the second to the next.
constexpr uint32_t FIRST_PIXEL = pixel_pair(0xFFFF, 0), SECOND_PIXEL = pixel_pair(0, 0xFFFF);

// TEXT2 characters by pixel pairs, two characters (six pixels, three pairs) per step; the
// characters of a step start at picture pixel 9 + 6s. As in TEXT1, `Shifted` (the picture on
// a word boundary) puts each step one pixel past a word boundary: its first pair takes the
// last pixel of the step before. Each pixel takes the colours of its own character.
template <bool Shifted>
RENDER_INLINE void text80_words(uint16_t* pic, const uint8_t* names, const uint8_t* attrs,
                                const uint8_t* patterns, const uint32_t (&colours)[4],
                                uint16_t border, uint16_t bg) {
    uint16_t* d = pic + (Shifted ? 8 : 9);
    fill_run<PixelPath::Words>(pic, Shifted ? 8 : 9, border);
    // The last pixel of the step before: lit (bit 7) and its colours; at first the border.
    unsigned carry = 0;
    uint32_t carry_b = pixel_pair(border, border), carry_x = 0;
    for (int group = 0; group < 10; ++group) {
        const unsigned attr = attrs[group];
#pragma GCC unroll 2
        for (int k = 0; k < 8; k += 2, d += 6) {
            const unsigned lit =
                unsigned(kText2Masks.bits[patterns[names[group * 8 + k] * size_t(8)]]) << 3 |
                kText2Masks.bits[patterns[names[group * 8 + k + 1] * size_t(8)]];
            // colours[]: normal background and difference, then the blinking ones.
            const int a = (attr & (0x80u >> k)) ? 2 : 0, bsel = (attr & (0x40u >> k)) ? 2 : 0;
            const uint32_t ba = colours[a], xa = colours[a + 1];
            const uint32_t bb = colours[bsel], xb = colours[bsel + 1];
            if (Shifted) {
                const unsigned bits = carry | lit << 1; // (carry, A0) (A1, A2) (B0, B1)
                store32_aligned(d, ((carry_b & FIRST_PIXEL) | (ba & SECOND_PIXEL)) ^
                                       (((carry_x & FIRST_PIXEL) | (xa & SECOND_PIXEL)) &
                                        expand8_pair(bits, 0)));
                store32_aligned(d + 2, ba ^ (xa & expand8_pair(bits, 1)));
                store32_aligned(d + 4, bb ^ (xb & expand8_pair(bits, 2)));
                carry = (lit & 1) << 7;
                carry_b = bb;
                carry_x = xb;
            } else {
                const unsigned bits = lit << 2; // (A0, A1) (A2, B0) (B1, B2)
                store32_aligned(d, ba ^ (xa & expand8_pair(bits, 0)));
                store32_aligned(d + 2, ((ba & FIRST_PIXEL) | (bb & SECOND_PIXEL)) ^
                                           (((xa & FIRST_PIXEL) | (xb & SECOND_PIXEL)) &
                                            expand8_pair(bits, 1)));
                store32_aligned(d + 4, bb ^ (xb & expand8_pair(bits, 2)));
            }
        }
    }
    const uint32_t bg2 = pixel_pair(bg, bg);
    if (Shifted) {
        // The last character's last pixel and pixel 249.
        store32_aligned(d, ((carry_b & FIRST_PIXEL) | (bg2 & SECOND_PIXEL)) ^
                               (carry_x & FIRST_PIXEL & expand8_pair(carry, 0)));
        d += 2;
    }
    fill_run<PixelPath::Words>(d, int(pic + PICTURE_WIDTH - d), bg);
}

template <PixelPath P> RENDER_INLINE void text80(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<P, Backdrop::Text>(v, rs, y);
    if (!t.picture) return;
    uint16_t* pic = t.picture;
    const uint16_t bg = v.DisplayColors[v.BackColor & 15];
    const uint16_t blink_bg = v.DisplayColors[v.BlinkBackColor & 15];
    const uint32_t row = uint32_t(y >> 3);
    uint8_t name_scratch[80], attr_scratch[10];
    const uint8_t* names = vram_run(v, v.ChrTab + ((row * 80) & v.ChrTabMask), 80, name_scratch);
    const uint8_t* attrs = vram_run(v, v.ColTab + ((row * 10) & v.ColTabMask), 10, attr_scratch);
    const uint8_t* patterns = table_at(v, v.ChrGen, 2048) + (scrolled(v, y) & 7);
    if constexpr (P == VECTORS) {
        const uint64_t normal_b = pixel_quad(bg);
        const uint64_t normal_x = pixel_quad(v.DisplayColors[v.ForeColor & 15]) ^ normal_b;
        const uint64_t blink_b = pixel_quad(blink_bg);
        const uint64_t blink_x = pixel_quad(v.DisplayColors[v.BlinkForeColor & 15]) ^ blink_b;
        fill_run<P>(pic, 9, t.border);
        uint16_t* d = pic + 9;
        for (int group = 0; group < 10; ++group) {
            const unsigned attr = attrs[group];
#pragma GCC unroll 8
            for (int k = 0; k < 8; ++k, d += 3) {
                const uint64_t mask = kText2Masks.m[patterns[names[group * 8 + k] * size_t(8)]];
                const bool blink = attr & (0x80u >> k);
                const uint64_t b = blink ? blink_b : normal_b, x = blink ? blink_x : normal_x;
                store64(d, b ^ (x & mask));
            }
        }
        fill_run<P>(pic + 249, 7, bg);
    } else {
        const uint16_t fg = v.DisplayColors[v.ForeColor & 15];
        const uint16_t blink_fg = v.DisplayColors[v.BlinkForeColor & 15];
        const uint32_t colours[4] = {
            pixel_pair(bg, bg), pixel_pair(uint16_t(fg ^ bg), uint16_t(fg ^ bg)),
            pixel_pair(blink_bg, blink_bg),
            pixel_pair(uint16_t(blink_fg ^ blink_bg), uint16_t(blink_fg ^ blink_bg))};
        if (word_aligned(pic))
            text80_words<true>(pic, names, attrs, patterns, colours, t.border, bg);
        else
            text80_words<false>(pic, names, attrs, patterns, colours, t.border, bg);
    }
}

// --- Pattern modes with sprite mode 1 ---

template <PixelPath P> RENDER_INLINE void graphic1(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<P, Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    const int ys = scrolled(v, y);
    uint8_t scratch[32];
    const uint8_t* names = vram_run(v, v.ChrTab + (ys >> 3) * 32, 32, scratch);
    const uint8_t* patterns = table_at(v, v.ChrGen, 2048) + (ys & 7);
    const uint8_t* colour_table = table_at(v, v.ColTab, 64);
    update_pattern_colours(v, rs);
    pattern_columns<P>(t.picture, [&](int col, uint16_t* d, auto aligned) {
        const size_t name = names[col];
        draw_pattern8<P, decltype(aligned)::value>(d, patterns[name * 8], rs,
                                                   colour_table[name >> 3]);
    });
    sprite_detail::line_sprites_mode1<P>(v, ys, t.picture, rs.sprite_selection);
}

template <PixelPath P> RENDER_INLINE void graphic2(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<P, Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    const int ys = scrolled(v, y);
    draw_graphic23<P>(v, rs, t.picture, ys);
    sprite_detail::line_sprites_mode1<P>(v, ys, t.picture, rs.sprite_selection);
}

template <PixelPath P> RENDER_INLINE void multicolor(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<P, Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    const int ys = scrolled(v, y);
    uint8_t scratch[32];
    const uint8_t* names = vram_run(v, v.ChrTab + (ys >> 3) * 32, 32, scratch);
    const uint8_t* patterns = table_at(v, v.ChrGen, 2048) + ((ys >> 2) & 7);
    pattern_columns<P>(t.picture, [&](int col, uint16_t* d, auto aligned) {
        const uint8_t p = patterns[names[col] * size_t(8)];
        const uint16_t left = v.DisplayColors[p >> 4], right = v.DisplayColors[p & 15];
        if constexpr (P == VECTORS) {
            store64(d, pixel_quad(left));
            store64(d + 4, pixel_quad(right));
        } else {
            constexpr bool A = decltype(aligned)::value;
            store_pair<A>(d, pixel_pair(left, left));
            store_pair<A>(d + 2, pixel_pair(left, left));
            store_pair<A>(d + 4, pixel_pair(right, right));
            store_pair<A>(d + 6, pixel_pair(right, right));
        }
    });
    sprite_detail::line_sprites_mode1<P>(v, ys, t.picture, rs.sprite_selection);
}

// --- Modes with sprite mode 2 ---

template <PixelPath P> RENDER_INLINE void graphic3(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<P, Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    draw_graphic23<P>(v, rs, t.picture, scrolled(v, y));
    sprite_detail::line_sprites_mode2<P>(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

#if RENDER_WIDE_VECTORS

// 32 pixels from 32 colour indices (0..15, one per byte, in pixel order; each 128-bit lane
// holds 16): the low and high bytes of each colour looked up by byte shuffles and interleaved.
// Lane 0 goes to d[0..15], lane 1 to d[32..47].
[[gnu::target("avx2")]] inline void store_nibble_pixels(uint16_t* d, __m256i index, __m256i low,
                                                        __m256i high) {
    const __m256i l = _mm256_shuffle_epi8(low, index), h = _mm256_shuffle_epi8(high, index);
    const __m256i first = _mm256_unpacklo_epi8(l, h), second = _mm256_unpackhi_epi8(l, h);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32),
                        _mm256_permute2x128_si256(first, second, 0x31));
}

// 256 GRAPHIC4 pixels from 128 VRAM bytes, 64 per step (upper nibble first).
[[gnu::target("avx2")]] void nibble_line_wide(const uint8_t* src, uint16_t* d,
                                              const RenderState& rs) {
    const __m256i low = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(rs.nibble_low)));
    const __m256i high = _mm256_broadcastsi128_si256(
        _mm_load_si128(reinterpret_cast<const __m128i*>(rs.nibble_high)));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    for (int i = 0; i < 128; i += 32, d += 64) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i left = _mm256_and_si256(_mm256_srli_epi16(s, 4), nibble);
        const __m256i right = _mm256_and_si256(s, nibble);
        // Bytes 0..7 of each lane become pixels 0..15 and 32..47, bytes 8..15 16..31 and 48..63.
        store_nibble_pixels(d, _mm256_unpacklo_epi8(left, right), low, high);
        store_nibble_pixels(d + 16, _mm256_unpackhi_epi8(left, right), low, high);
    }
}

// 256 GRAPHIC7 pixels from 256 VRAM bytes: each byte pair gathers its two pixels from the
// pair table, eight pairs per step.
[[gnu::target("avx2")]] void byte_pair_line_wide(const uint8_t* src, uint16_t* d,
                                                 const uint32_t* pairs) {
    const int* table = reinterpret_cast<const int*>(pairs);
    for (int i = 0; i < 256; i += 16) {
        const __m256i index =
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                            _mm256_i32gather_epi32(table, index, 4));
    }
}

#endif

// The two display pixels of each of `count` VRAM bytes from a pair table, one pair store each.
template <bool Aligned>
RENDER_INLINE void byte_pairs_run(uint16_t* d, const uint8_t* src, const uint32_t* pairs,
                                  int count) {
#pragma GCC unroll 8
    for (int i = 0; i < count; ++i)
        store_pair<Aligned>(d + 2 * i, pairs[src[i]]);
}

// 256 pixels from 128 VRAM bytes through a table of pixel pairs (GRAPHIC4, GRAPHIC5).
template <PixelPath P>
RENDER_INLINE void pair_line(uint16_t* d, const uint8_t* src, const uint32_t* pairs) {
    if constexpr (P == VECTORS) {
#pragma GCC unroll 128
        for (int i = 0; i < 128; ++i)
            store32(d + 2 * i, pairs[src[i]]);
    } else if (word_aligned(d)) {
        byte_pairs_run<true>(d, src, pairs, 128);
    } else {
        byte_pairs_run<false>(d, src, pairs, 128);
    }
}

template <PixelPath P> RENDER_INLINE void graphic4(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<P, Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    if (!same_colours16(rs.nibble_pairs_key, v.DisplayColors)) [[unlikely]] {
        for (int b = 0; b < 256; ++b)
            rs.nibble_pairs[b] = pixel_pair(v.DisplayColors[b >> 4], v.DisplayColors[b & 15]);
        for (int c = 0; c < 16; ++c) {
            rs.nibble_low[c] = uint8_t(v.DisplayColors[c]);
            rs.nibble_high[c] = uint8_t(v.DisplayColors[c] >> 8);
        }
        std::memcpy(rs.nibble_pairs_key, v.DisplayColors, sizeof rs.nibble_pairs_key);
    }
    const uint8_t* src =
        bitmap_line(v, v.ChrTab + ((uint32_t(scrolled(v, y)) * 128) & v.ChrTabMask & 0x7FFF), 128);
    uint16_t* d = t.picture;
#if RENDER_WIDE_VECTORS
    if (P == VECTORS && rs.wide_vectors) {
        nibble_line_wide(src, d, rs);
    } else
#endif
    {
        pair_line<P>(d, src, rs.nibble_pairs);
    }
    sprite_detail::line_sprites_mode2<P>(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

template <PixelPath P> RENDER_INLINE void graphic5(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<P, Backdrop::Palette2>(v, rs, y);
    if (!t.picture) return;
    const uint16_t mask = rs.blend_mask;
    if (!same_colour_words(rs.crumb_pairs_key, v.DisplayColors, 4) || rs.crumb_pairs_mask != mask)
        [[unlikely]] {
        // Four chip pixels per byte (bits 7..6, 5..4, 3..2, 1..0), two per display pixel.
        const uint16_t* c = v.DisplayColors;
        for (int b = 0; b < 256; ++b)
            rs.crumb_pairs[b] = pixel_pair(mean_pixel(c[b >> 6], c[(b >> 4) & 3], mask),
                                           mean_pixel(c[(b >> 2) & 3], c[b & 3], mask));
        std::memcpy(rs.crumb_pairs_key, v.DisplayColors, sizeof rs.crumb_pairs_key);
        rs.crumb_pairs_mask = mask;
    }
    const uint8_t* src =
        bitmap_line(v, v.ChrTab + ((uint32_t(scrolled(v, y)) * 128) & v.ChrTabMask & 0x7FFF), 128);
    uint16_t* d = t.picture;
    if constexpr (P == VECTORS) {
        const uint32_t* pairs = rs.crumb_pairs;
#pragma GCC unroll 16
        for (int i = 0; i < 128; ++i)
            store32(d + 2 * i, pairs[src[i]]);
    } else {
        pair_line<P>(d, src, rs.crumb_pairs);
    }
    sprite_detail::line_sprites_mode2<P>(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

// GRAPHIC6 by pairs: the display pixels of two VRAM bytes, one pair store.
template <bool Aligned>
RENDER_INLINE void mean_pairs_run(uint16_t* d, const uint8_t* src, const uint16_t* means) {
#pragma GCC unroll 8
    for (int i = 0; i < 256; i += 2)
        store_pair<Aligned>(d + i, pixel_pair(means[src[i]], means[src[i + 1]]));
}

template <PixelPath P> RENDER_INLINE void graphic6(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<P, Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    const uint16_t mask = rs.blend_mask;
    if (!same_colour_words(rs.nibble_means_key, v.DisplayColors, 16) ||
        rs.nibble_means_mask != mask) [[unlikely]] {
        // Two chip pixels per byte (upper nibble first), one display pixel.
        const uint16_t* c = v.DisplayColors;
        for (int b = 0; b < 256; ++b)
            rs.nibble_means[b] = mean_pixel(c[b >> 4], c[b & 15], mask);
        std::memcpy(rs.nibble_means_key, v.DisplayColors, sizeof rs.nibble_means_key);
        rs.nibble_means_mask = mask;
    }
    const uint8_t* src =
        bitmap_line(v, v.ChrTab + ((uint32_t(scrolled(v, y)) * 256) & v.ChrTabMask & 0xFFFF), 256);
    const uint16_t* means = rs.nibble_means;
    uint16_t* d = t.picture;
    if constexpr (P == VECTORS) {
#pragma GCC unroll 16
        for (int i = 0; i < 256; ++i)
            d[i] = means[src[i]];
    } else if (word_aligned(d)) {
        mean_pairs_run<true>(d, src, means);
    } else {
        mean_pairs_run<false>(d, src, means);
    }
    sprite_detail::line_sprites_mode2<P>(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

// SCREEN 8 pair table and sprite colours, rebuilt when the colour table has changed.
void update_byte_pairs(RenderState& rs) {
    const ScreenEightColors& c = rs.screen_eight_colors;
    if (rs.byte_pairs_valid && rs.byte_pairs_key == c) return;
    uint32_t* pairs = rs.byte_pairs.data();
    for (unsigned i = 0; i < 65536; ++i) {
        // Index = the two bytes as one native 16-bit load.
        const unsigned first = std::endian::native == std::endian::little ? (i & 0xFF) : (i >> 8);
        const unsigned second = std::endian::native == std::endian::little ? (i >> 8) : (i & 0xFF);
        pairs[i] = pixel_pair(c[first], c[second]);
    }
    for (int s = 0; s < 16; ++s)
        rs.sprite_eight_display[s] = c[SpriteEightColors[s]];
    rs.byte_pairs_key = c;
    rs.byte_pairs_valid = true;
}

// GRAPHIC7 by pairs: each two VRAM bytes, read as one 16-bit load, index the pair table.
// `Aligned`: the pixels on word boundaries and the bytes on a 16-bit boundary; otherwise the
// index is put together from the two bytes.
template <bool Aligned>
RENDER_INLINE void byte_pair_line(uint16_t* d, const uint8_t* src, const uint32_t* pairs) {
    using Half = uint16_t __attribute__((may_alias, aligned(2)));
    constexpr bool little = std::endian::native == std::endian::little;
#pragma GCC unroll 8
    for (int i = 0; i < 128; ++i) {
        const unsigned first = src[2 * i], second = src[2 * i + 1];
        const unsigned two = Aligned ? *reinterpret_cast<const Half*>(src + 2 * i)
                                     : (little ? first | second << 8 : first << 8 | second);
        store_pair<Aligned>(d + 2 * i, pairs[two]);
    }
}

template <PixelPath P> RENDER_INLINE void graphic7(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<P, Backdrop::Eight>(v, rs, y);
    if (!t.picture) return;
    if (y == 0 || !rs.byte_pairs_valid) update_byte_pairs(rs);
    const uint8_t* src =
        bitmap_line(v, v.ChrTab + ((uint32_t(scrolled(v, y)) * 256) & v.ChrTabMask & 0xFFFF), 256);
    const uint32_t* pairs = rs.byte_pairs.data();
    uint16_t* d = t.picture;
    if constexpr (P == VECTORS) {
#if RENDER_WIDE_VECTORS
        if (rs.wide_vectors) {
            byte_pair_line_wide(src, d, pairs);
        } else
#endif
        {
#pragma GCC unroll 128
            for (int i = 0; i < 128; ++i) {
                uint16_t two;
                std::memcpy(&two, src + 2 * i, 2);
                store32(d + 2 * i, pairs[two]);
            }
        }
    } else if (word_aligned(d) && !(reinterpret_cast<uintptr_t>(src) & 1)) {
        byte_pair_line<true>(d, src, pairs);
    } else {
        byte_pair_line<false>(d, src, pairs);
    }
    sprite_detail::line_sprites_mode2<P>(v, y, t.picture, rs.sprite_eight_display,
                                         rs.sprite_selection);
}

// --- YJK modes (SCREEN 10..12) ---

int clamp31(int c) {
    return c < 0 ? 0 : (c > 31 ? 31 : c);
}

// Signed 6-bit chroma from the low three bits of two bytes (high part first).
int chroma(uint8_t high, uint8_t low) {
    return (((high & 7) << 3 | (low & 7)) ^ 32) - 32;
}

// A 5-bit level (0..31) in a display field `mask`, scaled to the field's width and rounded.
uint16_t field_level(int level, uint16_t mask) {
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned top = unsigned(mask) >> shift; // the field's largest value
    return uint16_t(((unsigned(level) * top + 15) / 31) << shift);
}

// The level tables for the display fields of ScreenEightColors' pure red, green and blue
// (map_rgb of 255 in one channel fills that channel's field).
RENDER_INLINE void update_yjk_levels(RenderState& rs) {
    const ScreenEightColors& c = rs.screen_eight_colors;
    YjkLevels& t = rs.yjk_levels;
    const uint16_t red = c[0x1C], green = c[0xE0], blue = c[0x03];
    if (t.key[0] == red && t.key[1] == green && t.key[2] == blue) [[likely]]
        return;
    for (int i = 0; i < 95; ++i) {
        t.red[i] = field_level(clamp31(i - 32), red);
        t.green[i] = field_level(clamp31(i - 32), green);
    }
    for (int i = 0; i < 345; ++i)
        t.blue[i] = field_level(clamp31((i - 93) / 4), blue);
    t.key[0] = red;
    t.key[1] = green;
    t.key[2] = blue;
}

// One group's chroma as pointers into the level tables: pixel luminance Y (0..31) then shows
// red[Y] | green[Y] | blue[5 Y].
struct YjkGroup {
    const uint16_t *red, *green, *blue;
    YjkGroup(const YjkLevels& t, int j, int k)
        : red(t.red + 32 + j), green(t.green + 32 + k), blue(t.blue + 93 - 2 * j - k) {}
    uint16_t pixel(uint8_t b) const {
        const unsigned y = b >> 3;
        return uint16_t(red[y] | green[y] | blue[5 * y]);
    }
};

// Pixels 0..3 show the border (sprites may cover them); 63 groups of four bytes fill 4..255,
// each pixel the 5-bit R, G and B of its luminance and the group's chroma J and K, shown in
// the display format. Reads past the end of VRAM wrap to its start.
template <PixelPath P, bool Attribute, bool Aligned>
RENDER_INLINE void draw_yjk(const VdpState& v, const RenderState& rs, uint16_t* pic,
                            uint16_t border, const uint8_t* bytes) {
    const YjkLevels& levels = rs.yjk_levels;
    const uint32_t edge = pixel_pair(border, border);
    store_pair<Aligned>(pic, edge);
    store_pair<Aligned>(pic + 2, edge);
    uint16_t* d = pic + 4;
    for (int g = 0; g < 63; ++g, d += 4, bytes += 4) {
        const uint8_t b0 = bytes[0], b1 = bytes[1], b2 = bytes[2], b3 = bytes[3];
        const YjkGroup group(levels, chroma(b3, b2), chroma(b1, b0));
        uint16_t p[4];
        const uint8_t b[4] = {b0, b1, b2, b3};
        for (int i = 0; i < 4; ++i) {
            if (Attribute && (b[i] & 0x08))
                p[i] = v.DisplayColors[b[i] >> 4];
            else
                p[i] = group.pixel(b[i]);
        }
        store_pair<Aligned>(d, pixel_pair(p[0], p[1]));
        store_pair<Aligned>(d + 2, pixel_pair(p[2], p[3]));
    }
}

template <PixelPath P, bool Attribute>
RENDER_INLINE void yjk_picture(const VdpState& v, RenderState& rs, uint16_t* pic, uint16_t border,
                               uint32_t address) {
    update_yjk_levels(rs);
    uint8_t scratch[252];
    const uint8_t* bytes = vram_run(v, address, 252, scratch);
    if (P == VECTORS || !word_aligned(pic))
        draw_yjk<P, Attribute, false>(v, rs, pic, border, bytes);
    else
        draw_yjk<P, Attribute, true>(v, rs, pic, border, bytes);
}

uint32_t yjk_line_address(const VdpState& v, int y) {
    return v.ChrTab + ((uint32_t(scrolled(v, y)) * 256) & v.ChrTabMask & 0xFFFF);
}

template <PixelPath P> RENDER_INLINE void yjk(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<P, Backdrop::Eight>(v, rs, y);
    if (!t.picture) return;
    uint32_t address = yjk_line_address(v, y);
    const unsigned offset = (unsigned(v.Regs[26] & 0x3F) << 3) | (v.Regs[27] & 7);
    // With two pages of width the scroll runs into the other 64 KB half.
    if ((v.Regs[25] & R25_SP2) && offset >= 256) address ^= 0x10000;
    yjk_picture<P, false>(v, rs, t.picture, t.border, address + (offset & 0xFC));
    sprite_detail::line_sprites_mode2<P>(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

template <PixelPath P> RENDER_INLINE void yae(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<P, Backdrop::Eight>(v, rs, y);
    if (!t.picture) return;
    yjk_picture<P, true>(v, rs, t.picture, t.border, yjk_line_address(v, y));
    sprite_detail::line_sprites_mode2<P>(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

} // namespace

// The program's renderers take the native path; the other path is there for the tests that
// compare the two, out of the way of the hot code.
#define RENDER_ENTRY(name)                                                                         \
    void render_##name(VdpState& v, RenderState& rs, int y) {                                      \
        name<kNativePath>(v, rs, y);                                                               \
    }                                                                                              \
    namespace {                                                                                    \
    [[gnu::cold]] void other_##name(VdpState& v, RenderState& rs, int y) {                         \
        name<kNativePath == VECTORS ? PixelPath::Words : VECTORS>(v, rs, y);                       \
    }                                                                                              \
    }
RENDER_ENTRY(text40)
RENDER_ENTRY(text80)
RENDER_ENTRY(graphic1)
RENDER_ENTRY(graphic2)
RENDER_ENTRY(multicolor)
RENDER_ENTRY(graphic3)
RENDER_ENTRY(graphic4)
RENDER_ENTRY(graphic5)
RENDER_ENTRY(graphic6)
RENDER_ENTRY(graphic7)
RENDER_ENTRY(yjk)
RENDER_ENTRY(yae)
#undef RENDER_ENTRY

// Value 9 never comes out of the mode decoding; TEXT1 stands in for it.
#define RENDER_LIST(prefix)                                                                        \
    {                                                                                              \
        prefix##text40, prefix##graphic1, prefix##graphic2, prefix##multicolor, prefix##graphic3,  \
            prefix##graphic4, prefix##graphic5, prefix##graphic6, prefix##graphic7,                \
            prefix##text40, prefix##yae, prefix##yae, prefix##yjk, prefix##text80                  \
    }
const RenderFn kRenderers[14] = RENDER_LIST(render_);
const RenderFn render_detail::kPathRenderers[2][14] = {
#if RENDER_VECTOR_PIXELS
    RENDER_LIST(render_), RENDER_LIST(other_)
#else
    RENDER_LIST(other_), RENDER_LIST(render_)
#endif
};
#undef RENDER_LIST
