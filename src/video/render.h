#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "video/frame.h"

struct VdpState;

// The sprite selection of the last sprite mode 2 line, kept while the attribute table, R#23 and
// the sprite size stay as they were: consecutive lines then select the same sprites (one row
// further down) until a walked sprite starts or ends, and need no walk of the table.
struct SpriteSelectionCache {
    uint8_t attributes[128] = {}; // attribute table the selection was made from
    uint8_t scroll = 0, size = 0;
    int first_line = 0, end_line = 0; // valid for lines first_line .. end_line - 1
    int count = 0;
    uint8_t entry[8] = {}; // attribute offset (number x 4) of each selected sprite
    uint8_t row[8] = {};   // its pattern row on first_line
};

// Per-frame renderer state: the frame being drawn, the colour table of SCREEN 8 / YJK, and the
// look-up tables the bitmap modes derive from the colour tables (rebuilt when those change).
struct RenderState {
    FrameTarget frame;
    ScreenEightColors screen_eight_colors{};
    int top_border = 18; // frame row of display line 0, fixed when line 0 is drawn

    // GRAPHIC4 (and GRAPHIC6): the two display pixels of each VRAM byte, for DisplayColors
    // as they were when the table was built.
    uint32_t nibble_pairs[256] = {};
    uint16_t nibble_pairs_key[16] = {};
    bool nibble_pairs_valid = false;
    // GRAPHIC5: the two shown display pixels (bits 7..6 and 3..2) of each VRAM byte.
    uint32_t crumb_pairs[256] = {};
    uint16_t crumb_pairs_key[4] = {};
    bool crumb_pairs_valid = false;
    // GRAPHIC7: the two display pixels of each pair of VRAM bytes (index: first byte in the
    // low 8 bits), and the display pixel of each sprite colour, for screen_eight_colors as
    // they were when the table was built. Checked on line 0 of every frame.
    std::vector<uint32_t> byte_pairs = std::vector<uint32_t>(65536);
    ScreenEightColors byte_pairs_key{};
    uint16_t sprite_eight_display[16] = {};
    bool byte_pairs_valid = false;
    SpriteSelectionCache sprite_selection;
};

using RenderFn = void (*)(VdpState& vdp, RenderState& rs, int line);

// Renderer of each ScrMode (0..13; 9 never occurs, 10..12 are chosen per line from R#25).
extern const RenderFn kRenderers[14];

void render_text40(VdpState& vdp, RenderState& rs, int line);
void render_text80(VdpState& vdp, RenderState& rs, int line);
void render_graphic1(VdpState& vdp, RenderState& rs, int line);
void render_graphic2(VdpState& vdp, RenderState& rs, int line);
void render_multicolor(VdpState& vdp, RenderState& rs, int line);
void render_graphic3(VdpState& vdp, RenderState& rs, int line);
void render_graphic4(VdpState& vdp, RenderState& rs, int line);
void render_graphic5(VdpState& vdp, RenderState& rs, int line);
void render_graphic6(VdpState& vdp, RenderState& rs, int line);
void render_graphic7(VdpState& vdp, RenderState& rs, int line);
void render_yjk(VdpState& vdp, RenderState& rs, int line);
void render_yae(VdpState& vdp, RenderState& rs, int line);

// Frame-level sprite collision test (once per frame, on scanline 192): sets S#0.
void check_sprite_collision(VdpState& vdp);

// --- Sprites ---

// Fixed GRB 3-3-2 colour of each sprite colour in SCREEN 8 (the YJK modes use the palette).
extern const uint8_t SpriteEightColors[16];

// Sprite line buffer of sprite mode 2: colour indices, entry SPRITE_LINE_LEFT + k is picture
// pixel k (0..255); the entries before catch early-clock sprites, those after sprites that run
// past the right edge. 0 means no sprite.
constexpr int SPRITE_LINE_LEFT = 32;
constexpr int SPRITE_LINE_SIZE = 320;
struct SpriteLine {
    alignas(8) uint8_t entry[SPRITE_LINE_SIZE];
};

// Sprite mode 1 (screen modes 1..3): draws the sprites of sprite line L (display line plus R#23)
// straight over the 256 picture pixels at `picture`, with DisplayColors.
void draw_sprites_mode1(const VdpState& vdp, int sprite_line, uint16_t* picture);

// Sprite mode 2 (screen modes 4..12): fills the buffer with the colour indices of display line
// `line`. Returns a mask of the 8-pixel picture groups that may hold a sprite pixel (bit g:
// pixels 8g..8g+7); 0 when the line has no visible sprite.
uint32_t build_sprite_line(const VdpState& vdp, int line, SpriteLine& buffer);

// Sprite mode 2 composed over the 256 picture pixels at `picture`: sprite colour c shows
// colours[c]. Draws straight into the frame when no selected sprite merges colours (CC), and
// through the colour-index buffer otherwise; both give the pixels build_sprite_line describes.
void draw_sprites_mode2(const VdpState& vdp, int line, uint16_t* picture, const uint16_t* colours,
                        SpriteSelectionCache& cache);

// --- Helpers shared by the renderer files ---
namespace render_detail {

// Unaligned stores of two and four display pixels, the first pixel at the lowest address.
inline void store32(uint16_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
inline void store64(uint16_t* p, uint64_t v) {
    std::memcpy(p, &v, 8);
}
inline uint64_t load64(const uint16_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Two pixels as one 32-bit word in memory order.
constexpr uint32_t pixel_pair(uint16_t first, uint16_t second) {
    if constexpr (std::endian::native == std::endian::little)
        return uint32_t(first) | uint32_t(second) << 16;
    else
        return uint32_t(first) << 16 | uint32_t(second);
}
constexpr uint64_t pixel_quad(uint16_t c) {
    return uint64_t(c) * 0x0001000100010001ull;
}

// 4-bit pattern (bit 3 = leftmost pixel) to a 64-bit mask of four pixels in memory order.
struct Expand4 {
    uint64_t m[16];
    constexpr Expand4() : m{} {
        for (int n = 0; n < 16; ++n)
            for (int k = 0; k < 4; ++k)
                if (n & (8 >> k)) {
                    const int lane = std::endian::native == std::endian::little ? k : 3 - k;
                    m[n] |= uint64_t(0xFFFF) << (16 * lane);
                }
    }
};
inline constexpr Expand4 kExpand4{};

void fill_pixels(uint16_t* p, int count, uint16_t colour);

} // namespace render_detail
