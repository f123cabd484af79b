#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "video/frame.h"

struct VdpState;

// Eight display pixels as one vector (a GCC and Clang extension): one 16-byte load or store
// where the processor has such registers, narrower operations where it has not.
using Pixels8 = uint16_t __attribute__((vector_size(16)));

// Processors with 16-byte vector registers draw eight pixels per store. The others (the
// handheld's 32-bit MIPS) would split each vector into four words and copy it through the
// stack: they draw two pixels per 32-bit store instead, aligned to the word where the row is.
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__aarch64__) || defined(__ALTIVEC__)
#define RENDER_VECTOR_PIXELS 1
#else
#define RENDER_VECTOR_PIXELS 0
#endif

namespace render_detail {
// True when the processor runs the renderers' 32-byte vector paths (checked once per caller).
bool wide_vectors_available();

// The two ways of drawing pixels; both give the same pixels. The program runs the native one.
enum class PixelPath { Vectors, Words };
constexpr PixelPath kNativePath = RENDER_VECTOR_PIXELS ? PixelPath::Vectors : PixelPath::Words;
} // namespace render_detail

// The YJK modes' display fields of each 5-bit level of red, green and blue, clamped to 0..31:
// red at [Y + J + 32] and green at [Y + K + 32] (Y + J from -32 to 62), blue at
// [5Y - 2J - K + 93] with the division by four done (5Y - 2J - K from -93 to 251). Made from
// the fields of pure red, green and blue in ScreenEightColors (`key`), rebuilt when they change.
struct YjkLevels {
    uint16_t red[95] = {}, green[95] = {}, blue[345] = {};
    uint16_t key[3] = {};
};

// The sprite selection of the last line, kept while the part of the attribute table it was made
// from, R#23, the sprite size and the sprite tables stay as they were: consecutive lines then
// select the same sprites (one row further down) until a walked sprite starts or ends, and need
// no walk of the table.
struct SpriteSelectionCache {
    alignas(16) uint8_t attributes[128] = {}; // attribute table the selection was made from
    int compared = 0; // bytes of it the selection depends on (the entries walked, rounded up)
    uint32_t key = 0; // sprite mode (0: no selection yet), R#23, size and magnification
    // The attribute, colour and pattern tables it was made with, and what they came from.
    const uint8_t* tables[3] = {};
    uint32_t table_registers[2] = {}; // SprTab, SprGen
    const uint8_t* vram = nullptr;
    const uint8_t* vram_end = nullptr;
    int first_line = 0, end_line = 0; // valid for lines first_line .. end_line - 1
    int count = 0;
    // S#0 bits 6..0 the selection gives: the fifth (ninth) sprite flag with that sprite's
    // number, or without the flag the number of the sprite at which the walk ended.
    uint8_t status = 0;
    uint8_t entry[8] = {}; // attribute offset (number x 4) of each selected sprite
    uint8_t row[8] = {};   // the line of the sprite it shows on first_line (0: its top line)
    // Per selected sprite, from the attribute table: X, the pattern bytes and (mode 2) the
    // colour bytes. Unmagnified: of row 0 of first_line's row numbering (index with the lines
    // since then); magnified: of pattern row 0 (index with (row + lines since then) / 2).
    std::ptrdiff_t x[8] = {};
    const uint8_t* pattern[8] = {};
    const uint8_t* colour[8] = {};
    uint8_t attribute[8] = {}; // mode 1: the attribute byte
    // The sprite colours as eight-pixel vectors, for the colour table they were made from.
    Pixels8 colour8[16] = {};
    alignas(16) uint16_t colour8_key[16] = {};
};

// Per-frame renderer state: the frame being drawn, the colour table of SCREEN 8 / YJK, and the
// look-up tables the bitmap modes derive from the colour tables (rebuilt when those change).
struct RenderState {
    FrameTarget frame;
    ScreenEightColors screen_eight_colors{};
    int top_border = 18; // frame row of display line 0, fixed when line 0 is drawn

    // Each table below starts all zero, which is what its all-zero key gives.
    // GRAPHIC4: the two display pixels of each VRAM byte, for DisplayColors as they were when
    // the table was built.
    uint32_t nibble_pairs[256] = {};
    alignas(16) uint16_t nibble_pairs_key[16] = {};
    // The same colours split into their low and high bytes, for the byte-shuffle path.
    alignas(16) uint8_t nibble_low[16] = {};
    alignas(16) uint8_t nibble_high[16] = {};
    // The 512-pixel modes show each pair of chip pixels as one display pixel, the mean of the
    // two colours (channel by channel, rounded down). `blend_mask`: display pixels with the
    // lowest bit of each colour field clear (blend_mask_of the display format; 5-6-5 here).
    uint16_t blend_mask = 0xF7DE;
    // GRAPHIC5: the two display pixels of each VRAM byte (its four chip pixels, two by two),
    // for DisplayColors 0..3 and the blend mask as they were when the table was built.
    uint32_t crumb_pairs[256] = {};
    uint16_t crumb_pairs_key[4] = {};
    uint16_t crumb_pairs_mask = 0;
    // GRAPHIC6: the display pixel of each VRAM byte (its two chip pixels), likewise.
    uint16_t nibble_means[256] = {};
    alignas(16) uint16_t nibble_means_key[16] = {};
    uint16_t nibble_means_mask = 0;
    // GRAPHIC7: the two display pixels of each pair of VRAM bytes (index: first byte in the
    // low 8 bits), and the display pixel of each sprite colour, for screen_eight_colors as
    // they were when the table was built. Checked on line 0 of every frame.
    std::vector<uint32_t> byte_pairs = std::vector<uint32_t>(65536);
    ScreenEightColors byte_pairs_key{};
    uint16_t sprite_eight_display[16] = {};
    bool byte_pairs_valid = false;
    YjkLevels yjk_levels; // SCREEN 10..12
    // GRAPHIC1..3: per colour byte (upper nibble foreground, lower background), the background
    // and the difference foreground XOR background as eight-pixel vectors, for DisplayColors as
    // they were when the entries were made.
    Pixels8 pattern_back[256] = {};
    Pixels8 pattern_diff[256] = {};
    alignas(16) uint16_t pattern_colours_key[16] = {};
    SpriteSelectionCache sprite_selection;
    // The processor has 32-byte vectors with byte shuffles and gathers (x86-64 AVX2): the
    // GRAPHIC4 and GRAPHIC7 pictures then take 64 and 16 pixels per step. Tests clear it to
    // check the plain path against it.
    bool wide_vectors = render_detail::wide_vectors_available();

    // Unchanged frames left as they are. The frame's owner sets `reuse_frames` when nothing but
    // the renderers draws into the frame memory. A frame drawn from exactly what the last fully
    // drawn frame was drawn from, with no change on the way (the VDP's display_changed mark
    // stayed clear), has the same pixels; the scanline step then leaves its lines as they are.
    // Whoever draws over the frame memory calls forget_kept_frame.
    bool reuse_frames = false;
    // Bookkeeping of the scanline step.
    bool frame_kept = false;  // the frame memory holds a frame drawn without a change
    bool reusing = false;     // the lines of the frame in progress are left as they are
    bool drawn_clean = false; // every line of the frame in progress so far without a change
    int next_line = 0;        // the display line expected next
    FrameTarget kept_target;  // where the kept frame was drawn, with which SCREEN 8 colours
    ScreenEightColors kept_eight_colors{};
};

// The frame memory was drawn over (a menu, a cleared surface): the next frame is drawn whole.
inline void forget_kept_frame(RenderState& rs) {
    rs.frame_kept = false;
}

// RenderState::blend_mask of a display format: every bit but the lowest of each colour field.
inline uint16_t blend_mask_of(const PixelFormat& f) {
    return uint16_t(~((1u << f.rshift) | (1u << f.gshift) | (1u << f.bshift)));
}

namespace render_detail {
// The mean of two display pixels, channel by channel, rounded down: the common bits plus half
// the differing ones, each field's lowest differing bit dropped so that no half spills into
// the field below.
constexpr uint16_t mean_pixel(uint16_t a, uint16_t b, uint16_t blend_mask) {
    return uint16_t((a & b) + (((a ^ b) & blend_mask) >> 1));
}
} // namespace render_detail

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

namespace render_detail {
// The renderers of each PixelPath, laid out as kRenderers (which holds the native path's), for
// tests that check the paths against each other.
extern const RenderFn kPathRenderers[2][14];
} // namespace render_detail

// Frame-level sprite collision test (once per frame, on scanline 192): sets S#0.
void check_sprite_collision(VdpState& vdp);

// The fifth (ninth) sprite status of display line `line` for a line that no renderer draws
// (a skipped frame, a frame left as drawn, no frame memory): the sprites are selected as the
// renderer of the mode would select them and S#0 is raised the same way. `display_changed` is
// the VDP's mark: the kept selection of a frame left as drawn holds only while it is clear
// (callers that do not know it pass true, and the sprites are selected anew).
void sprite_status_line(VdpState& vdp, RenderState& rs, int line, bool display_changed = true);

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
// straight over the 256 picture pixels at `picture`, with DisplayColors, and raises the line's
// fifth sprite status in S#0. (The renderers keep the selection from line to line.)
void draw_sprites_mode1(VdpState& vdp, int sprite_line, uint16_t* picture);

// Sprite mode 2 (screen modes 4..12): fills the buffer with the colour indices of display line
// `line`. Returns a mask of the 8-pixel picture groups that may hold a sprite pixel (bit g:
// pixels 8g..8g+7); 0 when the line has no visible sprite. Changes no status.
uint32_t build_sprite_line(const VdpState& vdp, int line, SpriteLine& buffer);

// Sprite mode 2 composed over the 256 picture pixels at `picture`: sprite colour c shows
// colours[c]. Draws straight into the frame when no selected sprite merges colours (CC), and
// through the colour-index buffer otherwise; both give the pixels build_sprite_line describes.
// Raises the line's ninth sprite status in S#0.
void draw_sprites_mode2(VdpState& vdp, int line, uint16_t* picture, const uint16_t* colours,
                        SpriteSelectionCache& cache);

// --- Helpers shared by the renderer files ---
namespace render_detail {

// 32-bit words of pixels and other data, typed so that they may alias anything: the compiler
// makes each a single load or store (unaligned: the processor's unaligned pair where it has
// no unaligned access), never a copy through a stack slot as a memcpy into a local can be.
using AliasedWord = uint32_t __attribute__((may_alias, aligned(4)));
// A packed one-word record is the unaligned word: its type's alignment is 1, so the access is
// defined at any address (an aligned(1) typedef of uint32_t still claims 4 to the checkers).
struct __attribute__((packed, may_alias)) UnalignedWord {
    uint32_t v;
};
inline uint32_t load32_aligned(const void* p) {
    return *static_cast<const AliasedWord*>(p);
}
inline uint32_t load32(const void* p) {
    return static_cast<const UnalignedWord*>(p)->v;
}
// Two pixels at a word-aligned address, or at any.
inline void store32_aligned(uint16_t* p, uint32_t v) {
    *reinterpret_cast<AliasedWord*>(p) = v;
}
inline void store32_unaligned(uint16_t* p, uint32_t v) {
    reinterpret_cast<UnalignedWord*>(p)->v = v;
}
inline bool word_aligned(const void* p) {
    return (reinterpret_cast<uintptr_t>(p) & 3) == 0;
}

// Unaligned loads and stores of two, four and eight display pixels, the first pixel at the
// lowest address.
inline Pixels8 load8(const uint16_t* p) {
    Pixels8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store8(uint16_t* p, Pixels8 v) {
    std::memcpy(p, &v, sizeof v);
}
inline Pixels8 broadcast8(uint16_t c) {
    return Pixels8{} + c;
}
// Sixteen colours equal to a kept copy (16-byte aligned): two vector compares, or a word at a
// time.
inline bool same_colours16(const uint16_t* kept, const uint16_t* now) {
#if RENDER_VECTOR_PIXELS
    Pixels8 a0, a1, k0, k1;
    std::memcpy(&a0, now, 16);
    std::memcpy(&a1, now + 8, 16);
    std::memcpy(&k0, __builtin_assume_aligned(kept, 16), 16);
    std::memcpy(&k1, __builtin_assume_aligned(kept + 8, 16), 16);
    using Words = uint64_t __attribute__((vector_size(16)));
    const Words diff = Words((a0 ^ k0) | (a1 ^ k1));
    return (diff[0] | diff[1]) == 0;
#else
    uint32_t diff = 0;
    if (word_aligned(now)) {
#pragma GCC unroll 8
        for (int i = 0; i < 16; i += 2)
            diff |= load32_aligned(kept + i) ^ load32_aligned(now + i);
    } else {
#pragma GCC unroll 8
        for (int i = 0; i < 16; i += 2)
            diff |= load32_aligned(kept + i) ^ load32(now + i);
    }
    return diff == 0;
#endif
}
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

// 8-bit pattern (bit 7 leftmost) to a mask of eight display pixels in memory order.
struct Expand8Pixels {
    alignas(16) uint64_t m[256][2];
    constexpr Expand8Pixels() : m{} {
        for (int n = 0; n < 256; ++n) {
            const bool le = std::endian::native == std::endian::little;
            m[n][le ? 0 : 1] = kExpand4.m[n >> 4];
            m[n][le ? 1 : 0] = kExpand4.m[n & 15];
        }
    }
};
inline constexpr Expand8Pixels kExpand8Pixels{};

inline Pixels8 expand8(unsigned pattern) {
    Pixels8 v;
    std::memcpy(&v, kExpand8Pixels.m[pattern], sizeof v);
    return v;
}
// Pair k of that mask (pixels 2k and 2k + 1) as a word in memory order.
inline uint32_t expand8_pair(unsigned pattern, int k) {
    return load32_aligned(reinterpret_cast<const char*>(kExpand8Pixels.m[pattern]) + 4 * k);
}
// The first two pixels of a vector (its lowest address), as a word in memory order.
inline uint32_t first_pair(const Pixels8& v) {
    return load32_aligned(&v);
}

void fill_pixels(uint16_t* p, int count, uint16_t colour);

} // namespace render_detail
