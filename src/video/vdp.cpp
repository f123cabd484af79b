/*
 * Turns the CPU's port accesses into changes of one shared Vdp state: VRAM bytes, registers,
 * palette entries and status flags. Register writes from the control and indirect ports meet in
 * write_vdp_register, which stores the value and refreshes what is derived from it, such as the
 * mode, table addresses, access page and interrupt bits. Table addresses depend on the mode as
 * well as on their own registers, so update_screen_mode recomputes them together. Changes to what
 * is drawn raise display_changed. After a state is loaded, vdp_rebuild_derived has to run so that
 * the derived fields match the registers again.
 */
#include "video/vdp.h"

using namespace vdpbit;

const uint8_t kDefaultPalette[16][3] = {
    {0, 0, 0},      {0, 0, 0},      {32, 192, 32},  {96, 224, 96},   {32, 32, 224},  {64, 96, 224},
    {160, 32, 32},  {64, 192, 224}, {224, 32, 32},  {224, 96, 96},   {192, 192, 32}, {192, 192, 128},
    {32, 128, 32},  {192, 64, 160}, {160, 160, 160}, {224, 224, 224},
};

namespace {

// Register bits forming each table base (columns 0..3) and acting as address masks (4..7),
// per ScrMode.
struct ModeMasks {
    uint8_t base[4];
    uint8_t mask[4];
};
constexpr ModeMasks kModeMasks[14] = {
    {{0x7F, 0x00, 0x3F, 0x00}, {0x00, 0x00, 0x00, 0x00}}, // 0 TEXT1
    {{0x7F, 0xFF, 0x3F, 0xFF}, {0x00, 0x00, 0x00, 0x00}}, // 1 GRAPHIC1
    {{0x7F, 0x80, 0x3C, 0xFF}, {0x00, 0x7F, 0x03, 0x00}}, // 2 GRAPHIC2
    {{0x7F, 0x00, 0x3F, 0xFF}, {0x00, 0x00, 0x00, 0x00}}, // 3 MULTICOLOR
    {{0x7F, 0x80, 0x3C, 0xFC}, {0x00, 0x7F, 0x03, 0x03}}, // 4 GRAPHIC3
    {{0x60, 0x00, 0x00, 0xFC}, {0x1F, 0x00, 0x00, 0x03}}, // 5 GRAPHIC4
    {{0x60, 0x00, 0x00, 0xFC}, {0x1F, 0x00, 0x00, 0x03}}, // 6 GRAPHIC5
    {{0x20, 0x00, 0x00, 0xFC}, {0x1F, 0x00, 0x00, 0x03}}, // 7 GRAPHIC6
    {{0x20, 0x00, 0x00, 0xFC}, {0x1F, 0x00, 0x00, 0x03}}, // 8 GRAPHIC7
    {{0, 0, 0, 0}, {0, 0, 0, 0}},                         // 9..12 are never decoded
    {{0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0, 0, 0, 0}, {0, 0, 0, 0}},
    {{0x7C, 0xF8, 0x3F, 0x00}, {0x03, 0x07, 0x00, 0x00}}, // 13 TEXT2
};

// ScrMode of each mode key (R#0 bits 1..3 >> 1 | R#1 & 0x18); -1 keeps the current mode.
int mode_of_key(int key) {
    switch (key) {
    case 0x10: return scr::TEXT1;
    case 0x00: return scr::GRAPHIC1;
    case 0x01: return scr::GRAPHIC2;
    case 0x08: return scr::MULTICOLOR;
    case 0x02: return scr::GRAPHIC3;
    case 0x03: return scr::GRAPHIC4;
    case 0x04: return scr::GRAPHIC5;
    case 0x05: return scr::GRAPHIC6;
    case 0x07: return scr::GRAPHIC7;
    case 0x12: return scr::TEXT2;
    default: return -1;
    }
}

// A ScrMode beyond the table falls back to row 0, so the lookup stays in bounds.
const ModeMasks& masks(const VdpState& v) { return kModeMasks[v.ScrMode < 14 ? v.ScrMode : 0]; }

bool wide_name_table(const VdpState& v) { return v.ScrMode == scr::GRAPHIC6 || v.ScrMode == scr::GRAPHIC7; }

// Splits R#2 into a base and an AND mask for addresses. In GRAPHIC4 R#2 = 0x3F gives base 0x20 <<
// 10 = 0x8000 and a mask of all ones; with R#2 = 0x20 the mask becomes 0xFFFF83FF, which clears
// address bits 10 to 14. The two wide modes count in units of 2 KB instead of 1 KB.
void compute_chr_tab(VdpState& v) {
    const int s = wide_name_table(v) ? 11 : 10;
    const uint32_t low = wide_name_table(v) ? 0x7FF : 0x3FF;
    const ModeMasks& t = masks(v);
    v.ChrTab = uint32_t(v.Regs[2] & t.base[0]) << s;
    v.ChrTabMask = low | ((uint32_t(v.Regs[2]) | ~uint32_t(t.mask[0])) << s);
}
void compute_col_tab(VdpState& v) {
    const ModeMasks& t = masks(v);
    v.ColTab = uint32_t(v.Regs[3] & t.base[1]) * 64 + uint32_t(v.Regs[10]) * 16384;
    v.ColTabMask = ((uint32_t(v.Regs[3]) | ~uint32_t(t.mask[1])) << 6) | 0x1C03F;
}
// In GRAPHIC2 the low two bits of R#4 act as mask bits: 0x03 leaves addresses whole, while 0x00
// gives 0xFFFFE7FF, so bits 11 and 12 drop out and the three parts of the screen share one 2 KB
// pattern set.
void compute_chr_gen(VdpState& v) {
    const ModeMasks& t = masks(v);
    v.ChrGen = uint32_t(v.Regs[4] & t.base[2]) * 2048;
    v.ChrGenMask = ((uint32_t(v.Regs[4]) | ~uint32_t(t.mask[2])) << 11) | 0x7FF;
}
void compute_spr_tab(VdpState& v) {
    const ModeMasks& t = masks(v);
    v.SprTab = uint32_t(v.Regs[5] & t.base[3]) * 128 + uint32_t(v.Regs[11]) * 32768;
    v.SprTabMask = ((uint32_t(v.Regs[5]) | ~uint32_t(t.mask[3])) << 7) | 0x1807F;
}

uint8_t vram_at(const VdpState& v, uint32_t offset) { return v.Vram[offset & vram_mask(v)]; }

// A VRAM write that changes a byte changes what a picture may show.
void store_vram(Vdp& v, uint32_t offset, uint8_t value) {
    // Folding by AND works only while Vram is not empty and its size is a power of two.
    uint8_t& cell = v.Vram[offset & vram_mask(v)];
    if (cell != value) v.display_changed = true;
    cell = value;
}

// Registers a picture is drawn from (bit n: R#n): modes and tables, colours, sprites, lines,
// display adjust, vertical scroll and the V9958's YJK and horizontal scroll.
constexpr uint64_t kDisplayRegisters =
    0x3FFF | 1ull << 18 | 1ull << 23 | 1ull << 25 | 1ull << 26 | 1ull << 27;

// The address wraps within 16 KB. From GRAPHIC3 up, TEXT2 included, the wrap carries into R#14:
// 0x3FFF in page 2 is followed by address 0 in page 3, with AccessPage 0xC000. In lower modes it
// returns to the start of the same page.
void advance_address(VdpState& v) {
    v.AccessAddress = (v.AccessAddress + 1) & 0x3FFF;
    if (v.AccessAddress == 0 && v.ScrMode >= scr::GRAPHIC3) {
        v.Regs[14] = uint8_t((v.Regs[14] + 1) & (v.VramPages - 1));
        v.AccessPage = uint32_t(v.Regs[14]) * VRAM_PAGE_SIZE;
    }
}

void write_vram_data(Vdp& v, uint8_t value) {
    // A data access abandons a half-finished control pair, so the next control byte counts as a
    // first one.
    v.ControlFirstByte = true;
    if (v.WriteMode) {
        store_vram(v, v.AccessPage + v.AccessAddress, value);
        v.ReadAhead = value;
        advance_address(v);
    } else {
        // After a read set-up the byte at the pointer goes to ReadAhead first, then the pointer
        // moves and the value is stored at the new address, where the pointer stays.
        v.ReadAhead = vram_at(v, v.AccessPage + v.AccessAddress);
        advance_address(v);
        store_vram(v, v.AccessPage + v.AccessAddress, value);
    }
}

// Returns the byte fetched earlier and then fetches the next one. The read set-up in write_control
// has already loaded the first byte, so reads run one step behind the pointer.
uint8_t read_vram_data(VdpState& v) {
    v.ControlFirstByte = true;
    const uint8_t result = v.ReadAhead;
    v.ReadAhead = vram_at(v, v.AccessPage + v.AccessAddress);
    advance_address(v);
    return result;
}

// Takes bytes in pairs; the top two bits of the second choose the action. 0x34 then 0x52 sets
// address 0x1234 for writing, and 0x0F then 0x87 writes 0x0F to R#7.
void write_control(Vdp& v, uint8_t value) {
    if (v.ControlFirstByte) {
        v.ControlLatch = value;
        v.ControlFirstByte = false;
        return;
    }
    v.ControlFirstByte = true;
    switch (value >> 6) {
    case 1:
        v.AccessAddress = uint16_t(((value << 8) | v.ControlLatch) & 0x3FFF);
        v.WriteMode = true;
        break;
    case 0:
        v.AccessAddress = uint16_t(((value << 8) | v.ControlLatch) & 0x3FFF);
        v.WriteMode = false;
        // The fetch uses the new address and must come before the pointer advances, or the first
        // read would return the following byte.
        v.ReadAhead = vram_at(v, v.AccessPage + v.AccessAddress);
        advance_address(v);
        break;
    case 2:
        write_vdp_register(v, value & 0x3F, v.ControlLatch);
        break;
    default:
        break;
    }
}

// The first byte carries red in bits 4..6 and blue in bits 0..2, the second green. Each 3-bit
// level is stretched to 0..255, so level 3 becomes 3 * 255 / 7 = 109. The entry number in R#16
// then moves on, from 15 back to 0.
void write_palette(Vdp& v, uint8_t value) {
    if (v.PaletteFirstByte) {
        v.PaletteLatch = value;
        v.PaletteFirstByte = false;
        return;
    }
    const int n = v.Regs[16] & 0x0F;
    const int red = ((v.PaletteLatch & 0x70) * 255) / 0x70;
    const int green = ((value & 7) * 255) / 7;
    const int blue = ((v.PaletteLatch & 7) * 255) / 7;
    v.Palette[n] = uint32_t(red) << 16 | uint32_t(green) << 8 | uint32_t(blue);
    v.PaletteFirstByte = true;
    set_palette_color(v, n, red, green, blue);
    v.Regs[16] = uint8_t((n + 1) & 0x0F);
}

void write_indirect(Vdp& v, uint8_t value) {
    const int j = v.Regs[17] & 0x3F;
    // R#17 cannot be written through itself, which would replace the pointer in use; such a write
    // is dropped but the pointer still advances.
    if (j != 17) write_vdp_register(v, j, value);
    if (!(v.Regs[17] & R17_AII)) v.Regs[17] = uint8_t((j + 1) & 0x3F);
}

uint8_t read_status(Vdp& v) {
    v.ControlFirstByte = true;
    const int r = v.Regs[15] & 0x0F;
    // Taken before the switch, because reading S#0 or S#1 clears the flags the caller is asking
    // about.
    const uint8_t result = v.Status[r];
    switch (r) {
    case 0:
        // The sprite number in bits 4..0 stays; the three flags above it are cleared.
        v.Status[0] &= uint8_t(~(S0_F | S0_5S | S0_C));
        v.irq_pending &= uint8_t(~IRQ_VBLANK);
        break;
    case 1:
        v.Status[1] &= uint8_t(~S1_FH);
        v.irq_pending &= uint8_t(~IRQ_LINE);
        break;
    case 7: {
        // The caller gets the old S#7, while this call clears TR and lets a waiting LMCM fetch its
        // next pixel for the following read.
        const uint8_t c = read_command_color(v, v.command);
        v.Status[7] = c;
        v.Regs[44] = c;
        break;
    }
    default:
        break;
    }
    return result;
}

} // namespace

// Decodes the mode from R#0 and R#1: 0x06 and 0x60 give key 3, GRAPHIC4. An unknown key keeps the
// mode, but the tables are still recomputed, which vdp_rebuild_derived relies on.
void update_screen_mode(VdpState& v) {
    const int key = ((v.Regs[0] & 0x0E) >> 1) | (v.Regs[1] & 0x18);
    const int mode = mode_of_key(key);
    if (mode >= 0) v.ScrMode = uint8_t(mode);
    compute_chr_tab(v);
    compute_col_tab(v);
    compute_chr_gen(v);
    compute_spr_tab(v);
    v.SprGen = uint32_t(v.Regs[6]) * 2048;
}

// Updates the display pixel only; callers store the RGB value in Palette themselves. Entry 0 goes
// to Color0Display because the renderers refresh DisplayColors[0].
void set_palette_color(Vdp& v, int index, int r, int g, int b) {
    const uint16_t pixel = map_rgb(v.pixel_format, r, g, b);
    uint16_t& entry = index == 0 ? v.Color0Display : v.DisplayColors[index & 15];
    if (entry != pixel) v.display_changed = true;
    entry = pixel;
}

void write_vdp_register(Vdp& v, int reg, uint8_t value) {
    reg &= 0x3F;
    // Must come before the switch overwrites the old value. It compares the unmasked value, so a
    // write whose extra bits are dropped may raise the mark without a real change, which costs no
    // more than a redraw.
    if ((kDisplayRegisters >> reg & 1) && v.Regs[reg] != value) v.display_changed = true;
    switch (reg) {
    case 0:
        // Turning the line interrupt off also withdraws one that is already pending.
        if ((v.Status[1] & S1_FH) && !(value & R0_IE1)) {
            v.Status[1] &= uint8_t(~S1_FH);
            v.irq_pending &= uint8_t(~IRQ_LINE);
        }
        if (value != v.Regs[0]) {
            v.Regs[0] = value;
            update_screen_mode(v);
        }
        return;
    case 1:
        // With the vertical flag still set, IE0 acts at once: enabling it raises the interrupt,
        // disabling it withdraws it. S#0 keeps the flag until it is read.
        if (v.Status[0] & S0_F) {
            if (value & R1_IE0)
                v.irq_pending |= IRQ_VBLANK;
            else
                v.irq_pending &= uint8_t(~IRQ_VBLANK);
        }
        if (value != v.Regs[1]) {
            v.Regs[1] = value;
            update_screen_mode(v);
        }
        return;
    case 2: v.Regs[2] = value; compute_chr_tab(v); return;
    case 3: v.Regs[3] = value; compute_col_tab(v); return;
    case 4: v.Regs[4] = value; compute_chr_gen(v); return;
    case 5: v.Regs[5] = value; compute_spr_tab(v); return;
    case 6:
        v.Regs[6] = value & 0x3F;
        v.SprGen = uint32_t(v.Regs[6]) * 2048;
        return;
    case 7:
        v.Regs[7] = value;
        v.ForeColor = value >> 4;
        v.BackColor = value & 0x0F;
        return;
    case 10:
        // R#10 supplies address bits 14..16, which ColTabMask leaves set, so only the base needs
        // recomputing. R#11 does the same for bits 15 and 16 of SprTab.
        v.Regs[10] = value & 7;
        v.ColTab = uint32_t(v.Regs[10]) * 16384 + uint32_t(v.Regs[3] & masks(v).base[1]) * 64;
        return;
    case 11:
        v.Regs[11] = value & 3;
        v.SprTab = uint32_t(v.Regs[11]) * 32768 + uint32_t(v.Regs[5] & masks(v).base[3]) * 128;
        return;
    case 14:
        // Page numbers wrap at the VRAM size: with 8 pages, 0x0A selects page 2 and AccessPage
        // 0x8000. VramPages has to be a power of two.
        v.Regs[14] = uint8_t(value & (v.VramPages - 1));
        v.AccessPage = uint32_t(v.Regs[14]) * VRAM_PAGE_SIZE;
        return;
    case 15: v.Regs[15] = value & 0x0F; return;
    case 16:
        v.Regs[16] = value & 0x0F;
        // Choosing an entry restarts the byte pair, so a leftover first byte is not combined with
        // the new entry.
        v.PaletteFirstByte = true;
        return;
    case 17: v.Regs[17] = value & 0xBF; return;
    case 25:
        v.Regs[25] = value;
        update_screen_mode(v);
        return;
    case 44: // the commands write VRAM
        v.display_changed = true;
        write_command_color(v, v.command, value);
        return;
    case 46:
        v.display_changed = true;
        // Starts the command at once with the operands in R#32..R#45, so a program must load those
        // first.
        start_command(v, v.command, value);
        v.Regs[46] = value;
        return;
    default:
        v.Regs[reg] = value;
        return;
    }
}

void write_vdp_port(Vdp& v, uint8_t port, uint8_t value) {
    switch (port & 3) {
    case 0: write_vram_data(v, value); break;
    case 1: write_control(v, value); break;
    case 2: write_palette(v, value); break;
    case 3: write_indirect(v, value); break;
    }
}

uint8_t read_vdp_port_slow(Vdp& v, uint8_t port) {
    switch (port & 3) {
    case 0: return read_vram_data(v);
    case 1: return read_status(v);
    default: return 0xFF;
    }
}

void vdp_load_default_palette(Vdp& v) {
    for (int i = 0; i < 16; ++i) {
        const uint8_t* c = kDefaultPalette[i];
        v.Palette[i] = uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
        set_palette_color(v, i, c[0], c[1], c[2]);
    }
    // Entry 0 of DisplayColors is refreshed by the renderers before each line.
    v.DisplayColors[0] = v.Color0Display;
    // Set even if no pixel differed, since DisplayColors[0] is copied without a comparison.
    v.display_changed = true;
}

// Writes the fields directly instead of through write_vdp_register. R#1 = 0x10 decodes to TEXT1,
// which matches ScrMode 0; table bases start at 0 and follow R#2..R#5 once those or the mode
// registers are written. VRAM and palette are left as they are.
void vdp_reset(Vdp& v) {
    for (auto& r : v.Regs) r = 0;
    v.Regs[1] = 0x10;
    v.Regs[2] = v.Regs[3] = v.Regs[4] = v.Regs[5] = 0xFF;
    for (auto& s : v.Status) s = 0;
    v.Status[0] = 0x9F;
    v.Status[2] = 0x6C;
    v.ScrMode = 0;
    v.ChrTab = v.ChrGen = v.ColTab = v.SprTab = v.SprGen = 0;
    v.ChrTabMask = v.ChrGenMask = v.ColTabMask = v.SprTabMask = ~0u;
    v.AccessAddress = 0;
    v.AccessPage = 0;
    v.ControlFirstByte = true;
    v.ControlLatch = 0;
    v.WriteMode = false;
    v.ReadAhead = 0xFF;
    v.PaletteFirstByte = true;
    v.PaletteLatch = 0;
    v.ForeColor = v.BackColor = v.BlinkForeColor = v.BlinkBackColor = 0;
    reset_command_engine(v, v.command);
    v.display_changed = true;
}

// Needs pixel_format and VramPages set beforehand, since display pixels and the access page are
// computed from them.
void vdp_rebuild_derived(Vdp& v) {
    for (int i = 0; i < 16; ++i) {
        const uint32_t c = v.Palette[i];
        set_palette_color(v, i, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
    }
    v.DisplayColors[0] = v.Color0Display;
    // A loaded ScrMode survives when R#0 and R#1 hold a key that decodes to no mode.
    update_screen_mode(v);
    v.Regs[14] &= uint8_t(v.VramPages - 1);
    v.AccessPage = uint32_t(v.Regs[14]) * VRAM_PAGE_SIZE;
    // The blink colours restart from R#7 too, which a plain R#7 write does not do.
    v.ForeColor = v.BlinkForeColor = v.Regs[7] >> 4;
    v.BackColor = v.BlinkBackColor = v.Regs[7] & 0x0F;
    // VRAM and registers came from elsewhere (a state file).
    v.display_changed = true;
}
