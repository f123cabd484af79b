#include "video/render.h"

#include <algorithm>
#include <cstddef>

#include "video/vdp.h"

using namespace vdpbit;
using namespace render_detail;

void render_detail::fill_pixels(uint16_t* p, int count, uint16_t colour) {
    const uint64_t quad = pixel_quad(colour);
    int i = 0;
    for (; i + 4 <= count; i += 4)
        store64(p + i, quad);
    for (; i < count; ++i)
        p[i] = colour;
}

namespace {

constexpr int PICTURE_WIDTH = 256;
constexpr int BORDER_WIDTH = 32; // each side with R#18 = 0
// The border fill covers pixels 0..39 and 280..319 whatever the adjust (-8..7); the picture
// drawn afterwards overwrites what belongs to it.
constexpr int BORDER_FILL = 40;
constexpr int TOP_BORDER_192 = 18;
constexpr int TOP_BORDER_212 = 8;

// R#18 nibbles are signed 4-bit adjusts; a positive value moves the picture left or up.
int signed_nibble(unsigned n) {
    return int(n & 7) - int(n & 8);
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

// The part every mode shares: border colour, top border, colour 0, side borders, bottom fill
// and screen disable. Returns where the 256 picture pixels go, or null when the mode has
// nothing more to draw on this line.
template <Backdrop B> LineTarget begin_line(VdpState& v, RenderState& rs, int y) {
    LineTarget t;
    const FrameTarget& f = rs.frame;
    if (!f.origin || v.Vram.empty()) return t;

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
    if (row >= FRAME_HEIGHT) return t;

    // Colour 0 shows the backdrop unless TP makes it the palette colour.
    v.DisplayColors[0] = (v.BackColor == 0 || (v.Regs[8] & R8_TP))
                             ? v.Color0Display
                             : v.DisplayColors[v.BackColor & 15];

    const int rows = std::min(f.rows, FRAME_HEIGHT);
    const std::ptrdiff_t stride = f.stride;
    if (y == 0)
        for (int r = 0; r < std::min(top, rows); ++r)
            fill_pixels(f.origin + r * stride, FRAME_WIDTH, border);
    const int last_line = (v.Regs[9] & R9_LN) ? 211 : 191;
    if (y == last_line)
        for (int r = row + 1; r < rows; ++r)
            fill_pixels(f.origin + r * stride, FRAME_WIDTH, border);
    if (row >= rows) return t;

    uint16_t* line = f.origin + row * stride;
    const uint64_t quad = pixel_quad(border);
#pragma GCC unroll 10
    for (int i = 0; i < BORDER_FILL; i += 4) {
        store64(line + i, quad);
        store64(line + FRAME_WIDTH - BORDER_FILL + i, quad);
    }
    uint16_t* picture = line + BORDER_WIDTH - signed_nibble(v.Regs[18]);

    if (!(v.Regs[1] & R1_BL)) {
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

// Eight pixels of a pattern byte (bit 7 leftmost) in two colours.
inline void draw_pattern8(uint16_t* d, unsigned pattern, uint16_t fg, uint16_t bg) {
    const uint64_t b4 = pixel_quad(bg);
    const uint64_t x4 = pixel_quad(fg) ^ b4;
    store64(d, b4 ^ (x4 & kExpand4.m[pattern >> 4]));
    store64(d + 4, b4 ^ (x4 & kExpand4.m[pattern & 15]));
}

// Start of a bitmap line of `len` bytes, inside Vram whatever the registers say.
const uint8_t* bitmap_line(const VdpState& v, uint32_t address, uint32_t len) {
    return v.Vram.data() + (address & vram_mask(v) & ~(len - 1));
}

// GRAPHIC2 / GRAPHIC3 picture: pattern and colour addresses by thirds of the screen, folded by
// the table masks.
void draw_graphic23(const VdpState& v, uint16_t* pic, int ys) {
    const uint8_t* vram = v.Vram.data();
    const uint32_t m = vram_mask(v);
    const uint32_t names = v.ChrTab + (ys >> 3) * 32;
    const uint32_t third = (ys >> 6) * 2048 + (ys & 7);
    for (int col = 0; col < 32; ++col) {
        const uint32_t a = third + vram[(names + col) & m] * 8u;
        const uint8_t p = vram[(v.ChrGen + (a & v.ChrGenMask)) & m];
        const uint8_t c = vram[(v.ColTab + (a & v.ColTabMask)) & m];
        draw_pattern8(pic + col * 8, p, v.DisplayColors[c >> 4], v.DisplayColors[c & 15]);
    }
}

bool same_colours(const uint16_t* a, const uint16_t* b, size_t n) {
    return std::memcmp(a, b, n * sizeof(uint16_t)) == 0;
}

} // namespace

// --- Text modes ---

void render_text40(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Text>(v, rs, y);
    if (!t.picture) return;
    uint16_t* pic = t.picture;
    const uint8_t* vram = v.Vram.data();
    const uint32_t m = vram_mask(v);
    const uint16_t fg = v.DisplayColors[v.ForeColor & 15], bg = t.border;
    // The name row ignores the vertical scroll; only the pattern row follows it.
    const uint32_t names = v.ChrTab + uint32_t(y >> 3) * 40;
    const uint32_t patterns = v.ChrGen + (scrolled(v, y) & 7);
    const uint64_t b4 = pixel_quad(bg), x4 = pixel_quad(fg) ^ b4;
    const uint32_t tail[4] = {pixel_pair(bg, bg), pixel_pair(bg, fg), pixel_pair(fg, bg),
                              pixel_pair(fg, fg)};
    fill_pixels(pic, 9, bg);
    uint16_t* d = pic + 9;
    for (int col = 0; col < 40; ++col, d += 6) {
        const uint8_t p = vram[(patterns + vram[(names + col) & m] * 8u) & m];
        store64(d, b4 ^ (x4 & kExpand4.m[p >> 4]));
        store32(d + 4, tail[(p >> 2) & 3]);
    }
    fill_pixels(pic + 249, 7, bg);
}

void render_text80(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Text>(v, rs, y);
    if (!t.picture) return;
    uint16_t* pic = t.picture;
    const uint8_t* vram = v.Vram.data();
    const uint32_t m = vram_mask(v);
    const uint16_t normal[2] = {v.DisplayColors[v.BackColor & 15],
                                v.DisplayColors[v.ForeColor & 15]};
    const uint16_t blink[2] = {v.DisplayColors[v.BlinkBackColor & 15],
                               v.DisplayColors[v.BlinkForeColor & 15]};
    const uint32_t row = uint32_t(y >> 3);
    const uint32_t names = v.ChrTab + ((row * 80) & v.ChrTabMask);
    const uint32_t attrs = v.ColTab + ((row * 10) & v.ColTabMask);
    const uint32_t patterns = v.ChrGen + (scrolled(v, y) & 7);
    fill_pixels(pic, 9, t.border);
    uint16_t* d = pic + 9;
    for (int col = 0; col < 80; col += 8) {
        const uint8_t attr = vram[(attrs + col / 8) & m];
        for (int k = 0; k < 8; ++k, d += 3) {
            const uint8_t p = vram[(patterns + vram[(names + col + k) & m] * 8u) & m];
            // Six dots at half width: a shown pixel is lit when either of its two dots is.
            const unsigned dots = p | (p << 1);
            const uint16_t* c = (attr & (0x80 >> k)) ? blink : normal;
            d[0] = c[(dots >> 7) & 1];
            d[1] = c[(dots >> 5) & 1];
            d[2] = c[(dots >> 3) & 1];
        }
    }
    fill_pixels(pic + 249, 7, normal[0]);
}

// --- Pattern modes with sprite mode 1 ---

void render_graphic1(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    const uint8_t* vram = v.Vram.data();
    const uint32_t m = vram_mask(v);
    const int ys = scrolled(v, y);
    const uint32_t names = v.ChrTab + (ys >> 3) * 32;
    const uint32_t patterns = v.ChrGen + (ys & 7);
    for (int col = 0; col < 32; ++col) {
        const uint8_t name = vram[(names + col) & m];
        const uint8_t p = vram[(patterns + name * 8u) & m];
        const uint8_t c = vram[(v.ColTab + name / 8u) & m];
        draw_pattern8(t.picture + col * 8, p, v.DisplayColors[c >> 4], v.DisplayColors[c & 15]);
    }
    draw_sprites_mode1(v, ys, t.picture);
}

void render_graphic2(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    const int ys = scrolled(v, y);
    draw_graphic23(v, t.picture, ys);
    draw_sprites_mode1(v, ys, t.picture);
}

void render_multicolor(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    const uint8_t* vram = v.Vram.data();
    const uint32_t m = vram_mask(v);
    const int ys = scrolled(v, y);
    const uint32_t names = v.ChrTab + (ys >> 3) * 32;
    const uint32_t patterns = v.ChrGen + ((ys >> 2) & 7);
    for (int col = 0; col < 32; ++col) {
        const uint8_t p = vram[(patterns + vram[(names + col) & m] * 8u) & m];
        store64(t.picture + col * 8, pixel_quad(v.DisplayColors[p >> 4]));
        store64(t.picture + col * 8 + 4, pixel_quad(v.DisplayColors[p & 15]));
    }
    draw_sprites_mode1(v, ys, t.picture);
}

// --- Modes with sprite mode 2 ---

void render_graphic3(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    draw_graphic23(v, t.picture, scrolled(v, y));
    draw_sprites_mode2(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

void render_graphic4(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    if (!rs.nibble_pairs_valid || !same_colours(rs.nibble_pairs_key, v.DisplayColors, 16)) {
        for (int b = 0; b < 256; ++b)
            rs.nibble_pairs[b] = pixel_pair(v.DisplayColors[b >> 4], v.DisplayColors[b & 15]);
        std::memcpy(rs.nibble_pairs_key, v.DisplayColors, sizeof rs.nibble_pairs_key);
        rs.nibble_pairs_valid = true;
    }
    const uint8_t* src =
        bitmap_line(v, v.ChrTab + ((uint32_t(scrolled(v, y)) * 128) & v.ChrTabMask & 0x7FFF), 128);
    const uint32_t* pairs = rs.nibble_pairs;
    uint16_t* d = t.picture;
#pragma GCC unroll 32
    for (int i = 0; i < 128; ++i)
        store32(d + 2 * i, pairs[src[i]]);
    draw_sprites_mode2(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

void render_graphic5(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Palette2>(v, rs, y);
    if (!t.picture) return;
    if (!rs.crumb_pairs_valid || !same_colours(rs.crumb_pairs_key, v.DisplayColors, 4)) {
        // Of the chip's four pixels per byte only the first of each pair is shown.
        for (int b = 0; b < 256; ++b)
            rs.crumb_pairs[b] = pixel_pair(v.DisplayColors[b >> 6], v.DisplayColors[(b >> 2) & 3]);
        std::memcpy(rs.crumb_pairs_key, v.DisplayColors, sizeof rs.crumb_pairs_key);
        rs.crumb_pairs_valid = true;
    }
    const uint8_t* src =
        bitmap_line(v, v.ChrTab + ((uint32_t(scrolled(v, y)) * 128) & v.ChrTabMask & 0x7FFF), 128);
    const uint32_t* pairs = rs.crumb_pairs;
    uint16_t* d = t.picture;
#pragma GCC unroll 16
    for (int i = 0; i < 128; ++i)
        store32(d + 2 * i, pairs[src[i]]);
    draw_sprites_mode2(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

void render_graphic6(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Palette>(v, rs, y);
    if (!t.picture) return;
    const uint8_t* src =
        bitmap_line(v, v.ChrTab + ((uint32_t(scrolled(v, y)) * 256) & v.ChrTabMask & 0xFFFF), 256);
    // 512 pixels wide: the left pixel of each pair is shown.
    uint16_t* d = t.picture;
#pragma GCC unroll 8
    for (int i = 0; i < 256; ++i)
        d[i] = v.DisplayColors[src[i] >> 4];
    draw_sprites_mode2(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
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
#pragma GCC unroll 32
    for (int i = 0; i < 128; ++i) {
        uint16_t two;
        std::memcpy(&two, src + 2 * i, 2);
        store32(d + 2 * i, pairs[two]);
    }
    draw_sprites_mode2(v, y, t.picture, rs.sprite_eight_display, rs.sprite_selection);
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
    draw_sprites_mode2(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

void render_yae(VdpState& v, RenderState& rs, int y) {
    const LineTarget t = begin_line<Backdrop::Eight>(v, rs, y);
    if (!t.picture) return;
    draw_yjk<true>(v, rs, t.picture, t.border, yjk_line_address(v, y));
    draw_sprites_mode2(v, y, t.picture, v.DisplayColors, rs.sprite_selection);
}

// Value 9 never comes out of the mode decoding; TEXT1 stands in for it.
const RenderFn kRenderers[14] = {
    render_text40,   render_graphic1, render_graphic2, render_multicolor, render_graphic3,
    render_graphic4, render_graphic5, render_graphic6, render_graphic7,   render_text40,
    render_yae,      render_yae,      render_yjk,      render_text80};
