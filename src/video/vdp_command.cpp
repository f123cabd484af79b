#include "video/vdp_command.h"

#include "video/vdp.h"

using namespace vdpbit;
using namespace vdpcmd;

namespace {

// Command registers (V9938 numbering).
constexpr int R_SX = 32;  // R#32/33: source X, 9 bits
constexpr int R_SY = 34;  // R#34/35: source Y, 10 bits
constexpr int R_DX = 36;  // R#36/37: destination X, 9 bits
constexpr int R_DY = 38;  // R#38/39: destination Y, 10 bits
constexpr int R_NX = 40;  // R#40/41: width, 10 bits
constexpr int R_NY = 42;  // R#42/43: height, 10 bits
constexpr int R_CLR = 44; // R#44: colour byte
constexpr int R_ARG = 45; // R#45: direction and mode bits

inline int reg_pair(const VdpState& v, int reg, int mask) {
    return (v.Regs[reg] | v.Regs[reg + 1] << 8) & mask;
}

inline void set_reg_pair(VdpState& v, int reg, int value) {
    v.Regs[reg] = uint8_t(value);
    v.Regs[reg + 1] = uint8_t((value >> 8) & 0x03);
}

// Pixel layout of the four bitmap modes. Every address stays below 128 KB and is folded again
// with the VRAM size before use.
struct Graphic4 { // SCREEN 5: 256 x 4 bits
    static constexpr int kPixelsPerByte = 2;
    static constexpr uint8_t kMask = 0x0F;
    static constexpr int kWidth = 256;
    static uint32_t addr(int x, int y) {
        return (uint32_t(y) & 0x3FF) << 7 | (uint32_t(x) & 0xFF) >> 1;
    }
    static int shift(int x) { return (~x & 1) << 2; } // even X is the upper nibble
};
struct Graphic5 { // SCREEN 6: 512 x 2 bits
    static constexpr int kPixelsPerByte = 4;
    static constexpr uint8_t kMask = 0x03;
    static constexpr int kWidth = 512;
    static uint32_t addr(int x, int y) {
        return (uint32_t(y) & 0x3FF) << 7 | (uint32_t(x) & 0x1FF) >> 2;
    }
    static int shift(int x) { return (~x & 3) << 1; } // X AND 3 = 0 is bits 7..6
};
struct Graphic6 { // SCREEN 7: 512 x 4 bits
    static constexpr int kPixelsPerByte = 2;
    static constexpr uint8_t kMask = 0x0F;
    static constexpr int kWidth = 512;
    static uint32_t addr(int x, int y) {
        return (uint32_t(y) & 0x1FF) << 8 | (uint32_t(x) & 0x1FF) >> 1;
    }
    static int shift(int x) { return (~x & 1) << 2; }
};
struct Graphic7 { // SCREEN 8: 256 x 8 bits
    static constexpr int kPixelsPerByte = 1;
    static constexpr uint8_t kMask = 0xFF;
    static constexpr int kWidth = 256;
    static uint32_t addr(int x, int y) { return (uint32_t(y) & 0x1FF) << 8 | (uint32_t(x) & 0xFF); }
    static int shift(int) { return 0; }
};

struct ModeInfo {
    int width, pixels_per_byte;
    uint8_t color_mask;
};
constexpr ModeInfo kModes[4] = {
    {Graphic4::kWidth, Graphic4::kPixelsPerByte, Graphic4::kMask},
    {Graphic5::kWidth, Graphic5::kPixelsPerByte, Graphic5::kMask},
    {Graphic6::kWidth, Graphic6::kPixelsPerByte, Graphic6::kMask},
    {Graphic7::kWidth, Graphic7::kPixelsPerByte, Graphic7::kMask},
};

// Cost rows and the cost of one operation by timing column.
enum CostRow { COST_HMMV, COST_YMMM, COST_HMMM, COST_LMMV, COST_LMMM, COST_LINE, COST_SRCH };
constexpr int32_t kCosts[7][8] = {
    {439, 549, 439, 531, 366, 439, 366, 427},      // HMMV, HMMC
    {586, 952, 586, 610, 488, 720, 488, 500},      // YMMM
    {818, 1111, 818, 854, 684, 879, 684, 708},     // HMMM
    {873, 1135, 873, 1056, 732, 909, 732, 854},    // LMMV, LMCM, LMMC
    {1160, 1599, 1160, 1172, 964, 1257, 964, 977}, // LMMM
    {1063, 1259, 1063, 1161, 904, 1026, 904, 953}, // LINE
    {818, 1025, 818, 830, 696, 854, 696, 684},     // SRCH
};

// The column follows the chip's memory load: PAL timing, sprites off, screen on.
inline int32_t op_cost(const VdpState& v, CostRow row) {
    const int column = ((v.Regs[9] & R9_NT) ? 4 : 0) + ((v.Regs[8] & R8_SPD) ? 2 : 0) +
                       ((v.Regs[1] & R1_BL) ? 1 : 0);
    return kCosts[row][column];
}

// Logical operations on one pixel: source S, destination D; the caller masks the result. Each
// is (S & s) ^ (D & d) ^ (S & D & sd) ^ inv with the masks of its row, so a pixel needs no
// branch or call on the operation.
struct Logic {
    uint8_t s, d, sd, inv;
    uint8_t apply(uint8_t src, uint8_t dst) const {
        return uint8_t((src & s) ^ (dst & d) ^ (src & dst & sd) ^ inv);
    }
};
constexpr Logic kLogic[8] = {
    {0xFF, 0x00, 0x00, 0x00}, // SET: S
    {0x00, 0x00, 0xFF, 0x00}, // AND: S & D
    {0xFF, 0xFF, 0xFF, 0x00}, // OR: S ^ D ^ (S & D)
    {0xFF, 0xFF, 0x00, 0x00}, // XOR
    {0xFF, 0x00, 0x00, 0xFF}, // NOT: S ^ 0xFF
    {0x00, 0xFF, 0x00, 0x00}, // no operation: D
    {0x00, 0xFF, 0x00, 0x00}, // no operation
    {0x00, 0xFF, 0x00, 0x00}, // no operation
};
constexpr uint8_t LOGIC_T = 0x08; // T-operations leave the pixel alone when the source is 0

// VRAM as the command engine sees it: every address folded into the buffer.
struct VramView {
    uint8_t* ram;
    uint32_t mask;
    explicit VramView(VdpState& v) : ram(v.Vram.data()), mask(vram_mask(v)) {}
    uint8_t& at(uint32_t a) const { return ram[a & mask]; }
};

template <class G> inline uint8_t get_pixel(const VramView& m, int x, int y) {
    return uint8_t(m.at(G::addr(x, y)) >> G::shift(x)) & G::kMask;
}

// A logical operation as a command runs it: the masks of its code and the T flag.
struct PixelOp {
    Logic logic;
    bool transparent;
    explicit PixelOp(uint8_t op) : logic(kLogic[op & 7]), transparent(op & LOGIC_T) {}
};

template <class G>
inline void put_pixel(const VramView& m, int x, int y, uint8_t s, const PixelOp& op) {
    if (op.transparent && s == 0) return;
    uint8_t& b = m.at(G::addr(x, y));
    if constexpr (G::kMask == 0xFF) {
        b = op.logic.apply(s, b);
    } else {
        const int sh = G::shift(x);
        const uint8_t d = uint8_t(b >> sh) & G::kMask;
        const uint8_t n = op.logic.apply(s, d) & G::kMask;
        b = uint8_t((b & ~(G::kMask << sh)) | n << sh);
    }
}

template <class G> inline void put_pixel(const VramView& m, int x, int y, uint8_t s, uint8_t op) {
    put_pixel<G>(m, x, y, s, PixelOp(op));
}

// Registers written back at the end of each command.
constexpr uint8_t WB_SY = 1, WB_DY = 2, WB_NY = 4, WB_SEARCH = 8;
constexpr uint8_t kWriteBack[16] = {
    0, // ABRT
    0, // 1..3: not commands
    0,
    0,
    0,                     // POINT
    0,                     // PSET
    WB_SEARCH,             // SRCH
    WB_DY,                 // LINE
    WB_DY | WB_NY,         // LMMV
    WB_SY | WB_DY | WB_NY, // LMMM
    WB_SY | WB_NY,         // LMCM
    WB_DY | WB_NY,         // LMMC
    WB_DY | WB_NY,         // HMMV
    WB_SY | WB_DY | WB_NY, // HMMM
    WB_SY | WB_DY | WB_NY, // YMMM
    WB_DY | WB_NY,         // HMMC
};

void end_command(VdpState& v, CommandEngine& c) {
    c.handler = nullptr;
    v.Status[2] &= uint8_t(~S2_CE);
    const uint8_t wb = kWriteBack[c.command & 15];
    if (wb & WB_SY) set_reg_pair(v, R_SY, c.sy & 0x3FF);
    if (wb & WB_DY) set_reg_pair(v, R_DY, c.dy & 0x3FF);
    if (wb & WB_NY) set_reg_pair(v, R_NY, c.rows_left & 0x3FF);
    if (wb & WB_SEARCH) {
        v.Status[8] = uint8_t(c.cur_sx);
        v.Status[9] = uint8_t((c.cur_sx >> 8) | 0xFE);
    }
}

// Coordinates a rectangle command works with: source X, destination X, source row, destination
// row. Only those end a row at the screen edge or the command at the top of VRAM.
constexpr int USE_XS = 1, USE_XD = 2, USE_YS = 4, USE_YD = 8;

// Moves a rectangle command past the unit just done; false when the command has ended.
template <int U> inline bool rect_advance(VdpState& v, CommandEngine& c) {
    if (c.units_left != 1) {
        c.cur_sx += c.step_x;
        c.cur_dx += c.step_x;
        --c.units_left;
        const bool off =
            ((U & USE_XS) && (c.cur_sx & c.width)) || ((U & USE_XD) && (c.cur_dx & c.width));
        if (!off) return true;
    }
    --c.rows_left;
    c.sy += c.step_y;
    c.dy += c.step_y;
    if ((c.rows_left & 0x3FF) == 0 || ((U & USE_YS) && c.sy == -1) ||
        ((U & USE_YD) && c.dy == -1)) {
        end_command(v, c);
        return false;
    }
    c.cur_sx = c.sx;
    c.cur_dx = c.dx;
    c.units_left = c.row_units;
    return true;
}

// Runs a rectangle command while its budget lasts: each unit is charged first and done only while
// the budget stays above 0; the refused unit's debt stays in the budget. The position lives in
// locals while a row runs (VRAM stores could alias the engine's fields); op(sx, dx, sy, dy)
// does one unit.
template <int U, class Op>
inline void run_rect(VdpState& v, CommandEngine& c, int32_t cost, Op op) {
    int32_t budget = c.op_budget;
    int32_t sx = c.cur_sx, dx = c.cur_dx, units = c.units_left;
    int32_t sy = c.sy, dy = c.dy;
    const int32_t step = c.step_x, width = c.width;
    // The position goes back into the engine when the slice or the command ends.
    const auto keep = [&] {
        c.op_budget = budget;
        c.cur_sx = sx;
        c.cur_dx = dx;
        c.units_left = units;
        c.sy = sy;
        c.dy = dy;
    };
    for (;;) {
        budget -= cost;
        if (budget <= 0) break;
        op(sx, dx, sy, dy);
        if (units != 1) {
            sx += step;
            dx += step;
            --units;
            const bool off = ((U & USE_XS) && (sx & width)) || ((U & USE_XD) && (dx & width));
            if (!off) continue;
        }
        // The row is over.
        sy += c.step_y;
        dy += c.step_y;
        if ((--c.rows_left & 0x3FF) == 0 || ((U & USE_YS) && sy == -1) ||
            ((U & USE_YD) && dy == -1)) {
            keep();
            end_command(v, c);
            return;
        }
        sx = c.sx;
        dx = c.dx;
        units = c.row_units;
    }
    keep();
}

template <class G> void do_hmmv(VdpState& v, CommandEngine& c) {
    const VramView m(v);
    const uint8_t color = c.color;
    run_rect<USE_XD | USE_YD>(v, c, op_cost(v, COST_HMMV),
                              [&](int, int dx, int, int dy) { m.at(G::addr(dx, dy)) = color; });
}

template <class G> void do_hmmm(VdpState& v, CommandEngine& c) {
    const VramView m(v);
    run_rect<USE_XS | USE_XD | USE_YS | USE_YD>(
        v, c, op_cost(v, COST_HMMM),
        [&](int sx, int dx, int sy, int dy) { m.at(G::addr(dx, dy)) = m.at(G::addr(sx, sy)); });
}

template <class G> void do_ymmm(VdpState& v, CommandEngine& c) {
    const VramView m(v);
    run_rect<USE_XD | USE_YS | USE_YD>(
        v, c, op_cost(v, COST_YMMM),
        [&](int, int dx, int sy, int dy) { m.at(G::addr(dx, dy)) = m.at(G::addr(dx, sy)); });
}

template <class G> void do_lmmv(VdpState& v, CommandEngine& c) {
    const VramView m(v);
    const uint8_t color = c.color;
    const PixelOp op(c.logic_op);
    run_rect<USE_XD | USE_YD>(v, c, op_cost(v, COST_LMMV), [&](int, int dx, int, int dy) {
        put_pixel<G>(m, dx, dy, color, op);
    });
}

template <class G> void do_lmmm(VdpState& v, CommandEngine& c) {
    const VramView m(v);
    const PixelOp op(c.logic_op);
    run_rect<USE_XS | USE_XD | USE_YS | USE_YD>(
        v, c, op_cost(v, COST_LMMM), [&](int sx, int dx, int sy, int dy) {
            put_pixel<G>(m, dx, dy, get_pixel<G>(m, sx, sy), op);
        });
}

// CPU transfers: one unit per call, charged without a check, while TR says the CPU side is done.
template <class G> void do_hmmc(VdpState& v, CommandEngine& c) {
    if (v.Status[2] & S2_TR) return;
    VramView(v).at(G::addr(c.cur_dx, c.dy)) = v.Regs[R_CLR];
    c.op_budget -= op_cost(v, COST_HMMV);
    v.Status[2] |= S2_TR;
    rect_advance<USE_XD | USE_YD>(v, c);
}

template <class G> void do_lmmc(VdpState& v, CommandEngine& c) {
    if (v.Status[2] & S2_TR) return;
    const uint8_t s = v.Regs[R_CLR] & G::kMask;
    v.Regs[R_CLR] = v.Status[7] = s;
    put_pixel<G>(VramView(v), c.cur_dx, c.dy, s, c.logic_op);
    c.op_budget -= op_cost(v, COST_LMMV);
    v.Status[2] |= S2_TR;
    rect_advance<USE_XD | USE_YD>(v, c);
}

template <class G> void do_lmcm(VdpState& v, CommandEngine& c) {
    if (v.Status[2] & S2_TR) return;
    v.Regs[R_CLR] = v.Status[7] = get_pixel<G>(VramView(v), c.cur_sx, c.sy);
    c.op_budget -= op_cost(v, COST_LMMV);
    v.Status[2] |= S2_TR;
    rect_advance<USE_XS | USE_YS>(v, c);
}

// Search along row `sy` from `cur_sx`; `units_left` holds the EQ bit.
template <class G> void do_srch(VdpState& v, CommandEngine& c) {
    const VramView m(v);
    const int32_t cost = op_cost(v, COST_SRCH);
    const bool stop_on_differ = c.units_left != 0;
    for (;;) {
        c.op_budget -= cost;
        if (c.op_budget <= 0) return;
        if ((get_pixel<G>(m, c.cur_sx, c.sy) == c.color) != stop_on_differ) {
            v.Status[2] |= S2_BD;
            end_command(v, c);
            return;
        }
        c.cur_sx += c.step_x;
        if (c.cur_sx & c.width) {
            v.Status[2] &= uint8_t(~S2_BD);
            end_command(v, c);
            return;
        }
    }
}

// Bresenham line of NX + 1 dots: `cur_sx` is the error term, `cur_dx` the dots drawn,
// `units_left` NX and `rows_left` NY. Y_MAJOR moves Y on every dot.
template <class G, bool Y_MAJOR> void do_line(VdpState& v, CommandEngine& c) {
    const VramView m(v);
    const int32_t cost = op_cost(v, COST_LINE);
    const PixelOp op(c.logic_op);
    for (;;) {
        c.op_budget -= cost;
        if (c.op_budget <= 0) return;
        put_pixel<G>(m, c.dx, c.dy, c.color, op);
        int32_t error = c.cur_sx - c.rows_left;
        if (Y_MAJOR) {
            if (error < 0) {
                error += c.units_left;
                c.dx += c.step_x;
            }
            c.dy += c.step_y;
        } else {
            if (error < 0) {
                error += c.units_left;
                c.dy += c.step_y;
            }
            c.dx += c.step_x;
        }
        if (c.cur_dx == c.units_left || (c.dx & c.width)) {
            end_command(v, c);
            return;
        }
        c.cur_sx = error & 0x3FF;
        ++c.cur_dx;
    }
}

using Handler = void (*)(VdpState&, CommandEngine&);

// Stepping commands by mode and code; LINE's entry is the X-major one.
template <class G>
constexpr Handler kModeHandlers[16] = {
    nullptr,    nullptr,           nullptr,    nullptr,    nullptr,    nullptr,
    do_srch<G>, do_line<G, false>, do_lmmv<G>, do_lmmm<G>, do_lmcm<G>, do_lmmc<G>,
    do_hmmv<G>, do_hmmm<G>,        do_ymmm<G>, do_hmmc<G>,
};
constexpr const Handler* kHandlers[4] = {kModeHandlers<Graphic4>, kModeHandlers<Graphic5>,
                                         kModeHandlers<Graphic6>, kModeHandlers<Graphic7>};
constexpr Handler kLineYMajor[4] = {do_line<Graphic4, true>, do_line<Graphic5, true>,
                                    do_line<Graphic6, true>, do_line<Graphic7, true>};

// POINT and PSET act at once.
template <class G> void do_point(VdpState& v) {
    const uint8_t p = get_pixel<G>(VramView(v), reg_pair(v, R_SX, 0x1FF), reg_pair(v, R_SY, 0x3FF));
    v.Status[7] = v.Regs[R_CLR] = p;
}
template <class G> void do_pset(VdpState& v, uint8_t op) {
    put_pixel<G>(VramView(v), reg_pair(v, R_DX, 0x1FF), reg_pair(v, R_DY, 0x3FF), v.Regs[R_CLR],
                 op);
}
using Immediate = void (*)(VdpState&);
using PixelSet = void (*)(VdpState&, uint8_t);
constexpr Immediate kPoint[4] = {do_point<Graphic4>, do_point<Graphic5>, do_point<Graphic6>,
                                 do_point<Graphic7>};
constexpr PixelSet kPset[4] = {do_pset<Graphic4>, do_pset<Graphic5>, do_pset<Graphic6>,
                               do_pset<Graphic7>};

inline void continue_command(VdpState& v, CommandEngine& c) {
    if (c.handler && c.op_budget > 0 && !v.Vram.empty()) c.handler(v, c);
}

} // namespace

void start_command(VdpState& v, CommandEngine& c, uint8_t value) {
    // Commands work only in the bitmap modes; TEXT2 and the character modes ignore them.
    if (v.ScrMode < scr::GRAPHIC4 || v.ScrMode > scr::GRAPHIC7 || v.Vram.empty()) return;
    const int mode = v.ScrMode - scr::GRAPHIC4;
    const ModeInfo& info = kModes[mode];
    const uint8_t code = value >> 4;

    // The pixel commands take a colour of the mode's pixel width.
    if (code >= 1 && code <= 11) v.Status[7] = v.Regs[R_CLR] &= info.color_mask;

    switch (code) {
    case ABRT:
        c.command = code;
        c.handler = nullptr;
        v.Status[2] &= uint8_t(~S2_CE);
        return;
    case 1:
    case 2:
    case 3: // not commands: whatever runs keeps running
        return;
    case POINT:
        c.command = code;
        c.handler = nullptr;
        v.Status[2] &= uint8_t(~S2_CE);
        kPoint[mode](v);
        return;
    case PSET:
        c.command = code;
        c.handler = nullptr;
        v.Status[2] &= uint8_t(~S2_CE);
        kPset[mode](v, value & 0x0F);
        return;
    default: break;
    }

    const uint8_t arg = v.Regs[R_ARG];
    const int nx = reg_pair(v, R_NX, 0x3FF);
    c.handler = (code == LINE && (arg & vdparg::MAJ)) ? kLineYMajor[mode] : kHandlers[mode][code];
    c.command = code;
    c.logic_op = value & 0x0F;
    c.color = v.Regs[R_CLR];
    c.sx = reg_pair(v, R_SX, 0x1FF);
    c.sy = reg_pair(v, R_SY, 0x3FF);
    c.dx = reg_pair(v, R_DX, 0x1FF);
    c.dy = reg_pair(v, R_DY, 0x3FF);
    c.rows_left = reg_pair(v, R_NY, 0x3FF);
    c.width = info.width;
    c.step_y = (arg & vdparg::DIY) ? -1 : 1;
    if (code >= HMMV) {
        c.step_x = (arg & vdparg::DIX) ? -info.pixels_per_byte : info.pixels_per_byte;
        // YMMM ignores NX and always runs to the screen edge.
        c.row_units = code == YMMM ? 0 : nx / info.pixels_per_byte;
    } else {
        c.step_x = (arg & vdparg::DIX) ? -1 : 1;
        c.row_units = nx;
    }
    if (code == LINE) {
        c.cur_dx = 0;
        c.cur_sx = (c.row_units - 1) >> 1;
        c.units_left = nx;
    } else {
        c.cur_sx = c.sx;
        c.cur_dx = c.dx;
        c.units_left = code == SRCH ? ((arg & vdparg::EQ) ? 1 : 0) : c.row_units;
    }
    v.Status[2] |= S2_CE;
    continue_command(v, c);
}

void run_command_slice(VdpState& v, CommandEngine& c) {
    // Time left over is not carried to the next line; a debt is paid back first.
    if (c.op_budget > 0)
        c.op_budget = COMMAND_SLICE;
    else
        c.op_budget += COMMAND_SLICE;
    continue_command(v, c);
}

void write_command_color(VdpState& v, CommandEngine& c, uint8_t value) {
    v.Status[2] &= uint8_t(~S2_TR);
    v.Status[7] = value;
    v.Regs[R_CLR] = value;
    continue_command(v, c);
}

uint8_t read_command_color(VdpState& v, CommandEngine& c) {
    v.Status[2] &= uint8_t(~S2_TR);
    continue_command(v, c);
    return v.Regs[R_CLR];
}

void reset_command_engine(VdpState& v, CommandEngine& c) {
    // The engine is not part of a save state: a command cut short here is simply over, and a
    // state saved while CE was set comes back with CE clear instead of waiting for ever.
    c = CommandEngine{};
    v.Status[2] &= uint8_t(~S2_CE);
}
