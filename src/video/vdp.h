#pragma once
#include <cstdint>
#include <vector>

#include "video/frame.h"
#include "video/vdp_command.h"

// Register and status bits the machine uses (V9938 names).
namespace vdpbit {
constexpr uint8_t R0_IE1 = 0x10;  // R#0: line interrupt enable
constexpr uint8_t R1_BL = 0x40;   // R#1: screen enable
constexpr uint8_t R1_IE0 = 0x20;  // R#1: vertical interrupt enable
constexpr uint8_t R1_SI = 0x02;   // R#1: 16x16 sprites
constexpr uint8_t R1_MAG = 0x01;  // R#1: sprite magnification (2 x 2 pixels per pattern bit)
constexpr uint8_t R8_TP = 0x20;   // R#8: colour 0 is the palette colour, not transparent
constexpr uint8_t R8_SPD = 0x02;  // R#8: sprites disabled
constexpr uint8_t R9_LN = 0x80;   // R#9: 212 lines
constexpr uint8_t R9_NT = 0x02;   // R#9: PAL timing (command engine cost column)
constexpr uint8_t R17_AII = 0x80; // R#17: indirect register pointer does not advance
constexpr uint8_t R25_YJK = 0x08; // R#25: YJK colours in SCREEN 7/8
constexpr uint8_t R25_YAE = 0x10; // R#25: YJK with palette attribute
constexpr uint8_t R25_SP2 = 0x01; // R#25: 512-pixel wide horizontal scroll
constexpr uint8_t S0_F = 0x80;    // S#0: vertical interrupt flag
constexpr uint8_t S0_5S = 0x40;   // S#0: fifth (ninth) sprite on a line, number in bits 4..0
constexpr uint8_t S0_C = 0x20;    // S#0: sprite collision
constexpr uint8_t S1_FH = 0x01;   // S#1: line interrupt flag
constexpr uint8_t S1_ID_V9958 = 0x04; // S#1: identification bits of the V9958
constexpr uint8_t S2_TR = 0x80;   // S#2: command engine ready for a colour byte
constexpr uint8_t S2_VR = 0x40;   // S#2: vertical retrace
constexpr uint8_t S2_HR = 0x20;   // S#2: horizontal retrace
constexpr uint8_t S2_BD = 0x10;   // S#2: border colour found (SRCH)
constexpr uint8_t S2_CE = 0x01;   // S#2: command executing
} // namespace vdpbit

// Bits of Vdp::irq_pending (the VDP's interrupt output).
constexpr uint8_t IRQ_VBLANK = 0x01;
constexpr uint8_t IRQ_LINE = 0x02;

// Decoded screen modes (ScrMode).
namespace scr {
constexpr uint8_t TEXT1 = 0, GRAPHIC1 = 1, GRAPHIC2 = 2, MULTICOLOR = 3, GRAPHIC3 = 4,
                  GRAPHIC4 = 5, GRAPHIC5 = 6, GRAPHIC6 = 7, GRAPHIC7 = 8, TEXT2 = 13;
}

constexpr int VRAM_PAGE_SIZE = 16384;

struct VdpState {
    uint8_t Regs[64] = {};
    uint8_t Status[16] = {};
    uint32_t Palette[16] = {};       // 0x00RRGGBB
    uint16_t DisplayColors[16] = {}; // display pixel of each palette entry (entry 0: see renderers)
    uint16_t Color0Display = 0;      // display pixel of palette entry 0 itself
    std::vector<uint8_t> Vram;       // VramPages x 16 KB
    int VramPages = 8;
    uint16_t AccessAddress = 0;      // 14 bits within the access page
    uint32_t AccessPage = 0;         // R#14 x 16 KB
    bool ControlFirstByte = true;
    uint8_t ControlLatch = 0;
    bool WriteMode = false;
    uint8_t ReadAhead = 0xFF;
    bool PaletteFirstByte = true;
    uint8_t PaletteLatch = 0;
    uint8_t ForeColor = 0, BackColor = 0;
    uint8_t BlinkForeColor = 0, BlinkBackColor = 0;
    uint8_t ScrMode = 0;
    uint32_t ChrTab = 0, ChrGen = 0, ColTab = 0, SprTab = 0, SprGen = 0;
    uint32_t ChrTabMask = ~0u, ChrGenMask = ~0u, ColTabMask = ~0u, SprTabMask = ~0u;
};

// VRAM size minus one: every renderer and command-engine address is folded with it, so that no
// access leaves Vram whatever the registers say (smaller VRAM mirrors, as address lines that are
// not connected do).
inline uint32_t vram_mask(const VdpState& v) { return uint32_t(v.Vram.size()) - 1; }

inline bool is_text_mode(uint8_t scr_mode) { return scr_mode == scr::TEXT1 || scr_mode == scr::TEXT2; }

// The VDP as a device: its registers and memory, its command engine, its interrupt output and
// the mark that tells whoever keeps drawn frames that the picture may have changed.
struct Vdp : VdpState {
    CommandEngine command;
    // Interrupt sources asserting the INT line (IRQ_VBLANK, IRQ_LINE). The machine mirrors it
    // into the CPU's int_request after every port access and scanline step.
    uint8_t irq_pending = 0;
    // Set by every change of what a picture is drawn from: a VRAM byte, a display register, a
    // palette entry, the blink colours, a running command, a reset or a loaded state. Whoever
    // changes VRAM or the registers behind the VDP's back sets it as well (RenderState's
    // reuse_frames reads and clears it).
    bool display_changed = true;
    PixelFormat pixel_format; // of DisplayColors
};

// Default palette (R, G, B) loaded at machine start and reset.
extern const uint8_t kDefaultPalette[16][3];

void write_vdp_port(Vdp& vdp, uint8_t port, uint8_t value);
// Reads other than a plain status register (VRAM data, S#0, S#1 and S#7, which clear flags or
// continue a command, and the unused ports).
uint8_t read_vdp_port_slow(Vdp& vdp, uint8_t port);
// A program waiting for a command or a retrace polls a status register: S#2..S#6 and S#8..S#15
// only show what they hold, so their read is done here, inline on the CPU's port path.
inline uint8_t read_vdp_port(Vdp& vdp, uint8_t port) {
    const int r = vdp.Regs[15] & 0x0F;
    if ((port & 3) == 1 && r >= 2 && r != 7) {
        vdp.ControlFirstByte = true;
        return vdp.Status[r];
    }
    return read_vdp_port_slow(vdp, port);
}
void write_vdp_register(Vdp& vdp, int reg, uint8_t value);
void update_screen_mode(VdpState& vdp);
void set_palette_color(Vdp& vdp, int index, int r, int g, int b);
// Reset tables of registers, status and palette, and the access and derived state (mode 0). The
// command engine stops; the interrupt output is left to the caller.
void vdp_reset(Vdp& vdp);
// Derived fields after a save state load: display colours, mode and tables, access page, colours.
void vdp_rebuild_derived(Vdp& vdp);
// Loads the 16 default palette entries (stored and through set_palette_color).
void vdp_load_default_palette(Vdp& vdp);
