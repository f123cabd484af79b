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

void render_detail::fill_pixels(uint16_t* p, int count, uint16_t colour) {
    const Pixels8 eight = broadcast8(colour);
    int i = 0;
    for (; i + 8 <= count; i += 8)
        store8(p + i, eight);
    for (; i < count; ++i)
        p[i] = colour;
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
[[gnu::noinline]] void fill_rows(const FrameTarget& f, int first, int end, uint16_t border) {
    const Pixels8 eight = broadcast8(border);
    for (int r = first; r < end; ++r) {
        uint16_t* row = f.origin + r * std::ptrdiff_t(f.stride);
#pragma GCC unroll 40
        for (int i = 0; i < FRAME_WIDTH; i += 8)
            store8(row + i, eight);
    }
}

// The part every mode shares: border colour, top border, colour 0, side borders, bottom fill
// and screen disable. Returns where the 256 picture pixels go, or null when the mode has
// nothing more to draw on this line. VRAM is a whole number of 16 KB pages, so a table base
// folded into VRAM and aligned to its table's size keeps every offset within the table inside.
template <Backdrop B> RENDER_INLINE LineTarget begin_line(VdpState& v, RenderState& rs, int y) {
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
        fill_rows(f, 0, std::min(top, rows), border);
    if (y >= 191 && y == ((v.Regs[9] & R9_LN) ? 211 : 191)) [[unlikely]]
        fill_rows(f, row + 1, rows, border);
    if (row >= rows) [[unlikely]] {
        sprite_status_line(v, rs, y);
        return t;
    }

    uint16_t* line = f.origin + row * std::ptrdiff_t(f.stride);
    const Pixels8 eight = broadcast8(border);
#pragma GCC unroll 5
    for (int i = 0; i < BORDER_FILL; i += 8) {
        store8(line + i, eight);
        store8(line + FRAME_WIDTH - BORDER_FILL + i, eight);
    }
    uint16_t* picture = line + BORDER_WIDTH - signed_nibble(v.Regs[18]);

    if (!(v.Regs[1] & R1_BL)) [[unlikely]] {
        uint16_t blank = border;
        if constexpr (B == Backdrop::Palette) blank = v.DisplayColors[v.BackColor & 15];
        if constexpr (B == Backdrop::Palette2) blank = v.DisplayColors[v.BackColor & 3];
        fill_pixels(picture, PICTURE_WIDTH, blank);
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
    constexpr int per_word = sizeof(uintptr_t) / sizeof(uint16_t);
    uintptr_t diff = 0;
    for (int i = 0; i < n; i += per_word) {
        uintptr_t a, b;
        std::memcpy(&a, kept + i, sizeof a);
        std::memcpy(&b, now + i, sizeof b);
        diff |= a ^ b;
    }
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

// Eight pixels of a pattern byte (bit 7 leftmost) in the colours of colour byte c.
RENDER_INLINE void draw_pattern8(uint16_t* d, unsigned pattern, const RenderState& rs, size_t c) {
    store8(d, rs.pattern_back[c] ^ (rs.pattern_diff[c] & expand8(pattern)));
}

// GRAPHIC2 / GRAPHIC3 picture: pattern and colour addresses by thirds of the screen, folded by
// the table masks. The masks keep the low 11 (patterns) and 6 (colours) address bits, so the
// name's part of the pattern address needs no mask.
RENDER_INLINE void draw_graphic23(const VdpState& v, RenderState& rs, uint16_t* pic, int ys) {
    uint8_t scratch[32];
    const uint8_t* names = vram_run(v, v.ChrTab + (ys >> 3) * 32, 32, scratch);
    const uint32_t third = uint32_t(ys >> 6) * 2048 + uint32_t(ys & 7);
    const uint8_t* patterns = table_at(v, v.ChrGen, 8192) + (third & v.ChrGenMask);
    const uint8_t* colour_table = table_at(v, v.ColTab, 8192);
    const uint32_t colour_mask = v.ColTabMask & 8191;
    update_pattern_colours(v, rs);
#pragma GCC unroll 8
    for (int col = 0; col < 32; ++col) {
        const size_t name8 = names[col] * size_t(8);
        draw_pattern8(pic + col * 8, patterns[name8], rs,
                      colour_table[(third + name8) & colour_mask]);
    }
}

} // namespace

// --- Text modes ---

void render_text40(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Text>(v, rs, y);
    if (!t.picture) return;
    uint16_t* pic = t.picture;
    const uint16_t fg = v.DisplayColors[v.ForeColor & 15], bg = t.border;
    // The name row ignores the vertical scroll; only the pattern row follows it.
    uint8_t scratch[40];
    const uint8_t* names = vram_run(v, v.ChrTab + uint32_t(y >> 3) * 40, 40, scratch);
    const uint8_t* patterns = table_at(v, v.ChrGen, 2048) + (scrolled(v, y) & 7);
    const Pixels8 b8 = broadcast8(bg), x8 = broadcast8(uint16_t(fg ^ bg));
    // Nine pixels of border colour in two overlapping stores.
    store8(pic, b8);
    store8(pic + 1, b8);
    // Eight pixels per character of six: the last two are drawn over by the next character,
    // and after the last one by the right fill.
    uint16_t* d = pic + 9;
#pragma GCC unroll 8
    for (int col = 0; col < 40; ++col, d += 6)
        store8(d, b8 ^ (x8 & expand8(patterns[names[col] * size_t(8)])));
    // Seven pixels, and the first of the right border (already the border colour).
    store8(pic + 249, b8);
}

namespace {
// TEXT2 pattern byte to a mask of four pixels: six dots at half width, a shown pixel lit when
// either of its two dots is; the fourth pixel stays clear (the next character draws over it).
struct Text2Masks {
    uint64_t m[256];
    constexpr Text2Masks() : m{} {
        for (int p = 0; p < 256; ++p) {
            const unsigned dots = unsigned(p | p << 1);
            const unsigned shown =
                ((dots >> 7) & 1) << 3 | ((dots >> 5) & 1) << 2 | ((dots >> 3) & 1) << 1;
            m[p] = kExpand4.m[shown];
        }
    }
};
constexpr Text2Masks kText2Masks{};
} // namespace

void render_text80(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Text>(v, rs, y);
    if (!t.picture) return;
    uint16_t* pic = t.picture;
    const uint16_t bg = v.DisplayColors[v.BackColor & 15];
    const uint16_t blink_bg = v.DisplayColors[v.BlinkBackColor & 15];
    const uint64_t normal_b = pixel_quad(bg);
    const uint64_t normal_x = pixel_quad(v.DisplayColors[v.ForeColor & 15]) ^ normal_b;
    const uint64_t blink_b = pixel_quad(blink_bg);
    const uint64_t blink_x = pixel_quad(v.DisplayColors[v.BlinkForeColor & 15]) ^ blink_b;
    const uint32_t row = uint32_t(y >> 3);
    uint8_t name_scratch[80], attr_scratch[10];
    const uint8_t* names = vram_run(v, v.ChrTab + ((row * 80) & v.ChrTabMask), 80, name_scratch);
    const uint8_t* attrs = vram_run(v, v.ColTab + ((row * 10) & v.ColTabMask), 10, attr_scratch);
    const uint8_t* patterns = table_at(v, v.ChrGen, 2048) + (scrolled(v, y) & 7);
    fill_pixels(pic, 9, t.border);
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
    fill_pixels(pic + 249, 7, bg);
}

// --- Pattern modes with sprite mode 1 ---

void render_graphic1(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    const int ys = scrolled(v, y);
    uint8_t scratch[32];
    const uint8_t* names = vram_run(v, v.ChrTab + (ys >> 3) * 32, 32, scratch);
    const uint8_t* patterns = table_at(v, v.ChrGen, 2048) + (ys & 7);
    const uint8_t* colour_table = table_at(v, v.ColTab, 64);
    update_pattern_colours(v, rs);
#pragma GCC unroll 8
    for (int col = 0; col < 32; ++col) {
        const size_t name = names[col];
        draw_pattern8(t.picture + col * 8, patterns[name * 8], rs, colour_table[name >> 3]);
    }
    sprite_detail::line_sprites_mode1(v, ys, t.picture, rs.sprite_selection);
}

void render_graphic2(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    const int ys = scrolled(v, y);
    draw_graphic23(v, rs, t.picture, ys);
    sprite_detail::line_sprites_mode1(v, ys, t.picture, rs.sprite_selection);
}

void render_multicolor(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    const int ys = scrolled(v, y);
    uint8_t scratch[32];
    const uint8_t* names = vram_run(v, v.ChrTab + (ys >> 3) * 32, 32, scratch);
    const uint8_t* patterns = table_at(v, v.ChrGen, 2048) + ((ys >> 2) & 7);
    for (int col = 0; col < 32; ++col) {
        const uint8_t p = patterns[names[col] * size_t(8)];
        store64(t.picture + col * 8, pixel_quad(v.DisplayColors[p >> 4]));
        store64(t.picture + col * 8 + 4, pixel_quad(v.DisplayColors[p & 15]));
    }
    sprite_detail::line_sprites_mode1(v, ys, t.picture, rs.sprite_selection);
}

// --- Modes with sprite mode 2 ---

void render_graphic3(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    draw_graphic23(v, rs, t.picture, scrolled(v, y));
    sprite_detail::line_sprites_mode2(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

#if RENDER_WIDE_VECTORS
namespace {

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

} // namespace
#endif

void render_graphic4(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Palette>(v, rs, y);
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
    if (rs.wide_vectors) {
        nibble_line_wide(src, d, rs);
    } else
#endif
    {
        const uint32_t* pairs = rs.nibble_pairs;
#pragma GCC unroll 128
        for (int i = 0; i < 128; ++i)
            store32(d + 2 * i, pairs[src[i]]);
    }
    sprite_detail::line_sprites_mode2(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

void render_graphic5(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Palette2>(v, rs, y);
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
    const uint32_t* pairs = rs.crumb_pairs;
    uint16_t* d = t.picture;
#pragma GCC unroll 16
    for (int i = 0; i < 128; ++i)
        store32(d + 2 * i, pairs[src[i]]);
    sprite_detail::line_sprites_mode2(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

void render_graphic6(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Palette>(v, rs, y);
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
#pragma GCC unroll 16
    for (int i = 0; i < 256; ++i)
        d[i] = means[src[i]];
    sprite_detail::line_sprites_mode2(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

namespace {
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
} // namespace

void render_graphic7(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Eight>(v, rs, y);
    if (!t.picture) return;
    if (y == 0 || !rs.byte_pairs_valid) update_byte_pairs(rs);
    const uint8_t* src =
        bitmap_line(v, v.ChrTab + ((uint32_t(scrolled(v, y)) * 256) & v.ChrTabMask & 0xFFFF), 256);
    const uint32_t* pairs = rs.byte_pairs.data();
    uint16_t* d = t.picture;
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
    sprite_detail::line_sprites_mode2(v, y, t.picture, rs.sprite_eight_display,
                                      rs.sprite_selection);
}

// --- YJK modes (SCREEN 10..12) ---

namespace {

int clamp31(int c) {
    return c < 0 ? 0 : (c > 31 ? 31 : c);
}

// Signed 6-bit chroma from the low three bits of two bytes (high part first).
int chroma(uint8_t high, uint8_t low) {
    return (((high & 7) << 3 | (low & 7)) ^ 32) - 32;
}

// One YJK pixel: luminance from bits 7..3, the group's chroma J and K.
uint16_t yjk_pixel(const ScreenEightColors& colours, uint8_t b, int j, int k) {
    const int l = b >> 3;
    const int r = clamp31(l + j);
    const int g = clamp31(l + k);
    const int bl = clamp31((5 * l - 2 * j - k) / 4);
    return colours[(r & 0x1C) | ((g & 0x1C) << 3) | (bl >> 3)];
}

// Pixels 0..3 show the border (sprites may cover them); 63 groups of four bytes fill 4..255.
// Reads past the end of VRAM wrap to its start.
template <bool Attribute>
void draw_yjk(const VdpState& v, const RenderState& rs, uint16_t* pic, uint16_t border,
              uint32_t address) {
    const uint8_t* vram = v.Vram.data();
    const uint32_t m = vram_mask(v);
    const ScreenEightColors& colours = rs.screen_eight_colors;
    fill_pixels(pic, 4, border);
    uint16_t* d = pic + 4;
    for (int g = 0; g < 63; ++g, d += 4, address += 4) {
        const uint8_t b[4] = {vram[address & m], vram[(address + 1) & m], vram[(address + 2) & m],
                              vram[(address + 3) & m]};
        const int k = chroma(b[1], b[0]);
        const int j = chroma(b[3], b[2]);
        for (int i = 0; i < 4; ++i) {
            if (Attribute && (b[i] & 0x08))
                d[i] = v.DisplayColors[b[i] >> 4];
            else
                d[i] = yjk_pixel(colours, b[i], j, k);
        }
    }
}

uint32_t yjk_line_address(const VdpState& v, int y) {
    return v.ChrTab + ((uint32_t(scrolled(v, y)) * 256) & v.ChrTabMask & 0xFFFF);
}

} // namespace

void render_yjk(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Eight>(v, rs, y);
    if (!t.picture) return;
    uint32_t address = yjk_line_address(v, y);
    const unsigned offset = (unsigned(v.Regs[26] & 0x3F) << 3) | (v.Regs[27] & 7);
    // With two pages of width the scroll runs into the other 64 KB half.
    if ((v.Regs[25] & R25_SP2) && offset >= 256) address ^= 0x10000;
    draw_yjk<false>(v, rs, t.picture, t.border, address + (offset & 0xFC));
    sprite_detail::line_sprites_mode2(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

void render_yae(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Eight>(v, rs, y);
    if (!t.picture) return;
    draw_yjk<true>(v, rs, t.picture, t.border, yjk_line_address(v, y));
    sprite_detail::line_sprites_mode2(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

// Value 9 never comes out of the mode decoding; TEXT1 stands in for it.
const RenderFn kRenderers[14] = {
    render_text40,   render_graphic1, render_graphic2, render_multicolor, render_graphic3,
    render_graphic4, render_graphic5, render_graphic6, render_graphic7,   render_text40,
    render_yae,      render_yae,      render_yjk,      render_text80};
