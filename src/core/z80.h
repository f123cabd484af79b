#pragma once
// Z80 interpreter with a cycle budget per period.
//
// The CPU is generic over its bus, so the same core runs inside the machine and in the flat-RAM
// CP/M harness. A Bus provides, all inline:
//   uint8_t  read(uint16_t addr);             memory read
//   void     write(uint16_t addr, uint8_t v); memory write
//   uint8_t  in(uint8_t port);                port read (C or n only; the upper byte is not passed)
//   void     out(uint8_t port, uint8_t v);    port write
//   uint16_t scanline_step();                 end of a period: sets cycles_per_slice, returns the
//                                             interrupt request word
//   void     bios_trap();                     ED FE executed; pc is already past the two bytes
//   bool     running() const;                 checked right after each scanline_step
//   bool     quiet_in(uint8_t port, uint8_t& v) const;  optional (QuietPorts): a port polled
//                                             without effect, for skipping poll loops
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "core/z80_tables.h"

// Interrupt request word exchanged with the scanline step.
constexpr uint16_t REQ_NONE = 0xFFFF; // no interrupt
constexpr uint16_t REQ_NMI = 0xFFFD;  // non-maskable interrupt
constexpr uint16_t REQ_IRQ = 0x00FF;  // maskable; the low byte is the data bus (RST 38h in IM 0)

// Bits of CpuState::iff.
constexpr uint8_t IFF_1 = 0x01;    // maskable interrupts accepted
constexpr uint8_t IFF_IM1 = 0x02;  // interrupt mode 1
constexpr uint8_t IFF_IM2 = 0x04;  // interrupt mode 2 (neither mode bit: mode 0)
constexpr uint8_t IFF_2 = 0x08;    // copy of IFF1 kept across an NMI, read by LD A,I / LD A,R
constexpr uint8_t IFF_EI = 0x20;   // EI executed, interrupts enabled after the next instruction
constexpr uint8_t IFF_HALT = 0x80; // halted: PC stays on the HALT opcode

// The Z80 register file, interrupt flags and cycle budget (stored whole in save states, where the
// block has 4 more zero bytes before report_tag).
struct CpuState {
    uint16_t af = 0, bc = 0, de = 0, hl = 0; // F, C, E, L in the low bytes
    uint16_t ix = 0, iy = 0;
    uint16_t pc = 0, sp = 0;
    uint16_t af_alt = 0, bc_alt = 0, de_alt = 0, hl_alt = 0;
    uint8_t iff = 0;
    uint8_t i = 0;
    uint8_t r = 0;                // advanced only by LD A,R
    int32_t cycles_per_slice = 0; // cycles granted per period; set by the scanline step
    int32_t cycles_left = 0;      // remaining budget of the current period
    int32_t cycles_saved = 0;     // budget put aside while an EI is pending
    uint16_t int_request = REQ_NONE;
    uint8_t auto_clear_request = 0;
    uint8_t report_bad_opcodes = 0;
    int32_t report_tag = 0;
};

void cpu_reset(CpuState& cpu);
template <class Bus> void cpu_take_interrupt(CpuState& cpu, Bus& bus, uint16_t word);
template <class Bus> void cpu_run(CpuState& cpu, Bus& bus);
// Executes one instruction without the period logic (for tests and tools). A prefix followed by
// another prefix ends here; the next step runs the second prefix.
template <class Bus> void cpu_step(CpuState& cpu, Bus& bus);

namespace z80 {

#define Z80_INLINE [[gnu::always_inline]] inline

// Which register pair stands for HL: HL itself, or IX / IY after a DD / FD prefix.
enum class Idx { HL, IX, IY };

constexpr int kHiByte = std::endian::native == std::endian::little ? 1 : 0;
Z80_INLINE uint8_t& hi(uint16_t& r) {
    return reinterpret_cast<uint8_t*>(&r)[kHiByte];
}
Z80_INLINE uint8_t& lo(uint16_t& r) {
    return reinterpret_cast<uint8_t*>(&r)[1 - kHiByte];
}
Z80_INLINE uint8_t& reg_a(CpuState& c) {
    return hi(c.af);
}
Z80_INLINE uint8_t& reg_f(CpuState& c) {
    return lo(c.af);
}

// Flags left alone by the instructions that only change C (rotates of A, SCF, CCF, ADD HL,rr).
constexpr uint8_t FLAGS_KEPT_NO_SZ = FLAG_S | FLAG_Z | FLAG_5 | FLAG_3 | FLAG_PV;
// Flags left alone by LDI, LDD, LDIR and LDDR.
constexpr uint8_t FLAGS_KEPT_LD_BLOCK = FLAG_S | FLAG_Z | FLAG_5 | FLAG_3 | FLAG_C;

template <Idx X> Z80_INLINE uint16_t& index_reg(CpuState& c) {
    if constexpr (X == Idx::HL)
        return c.hl;
    else if constexpr (X == Idx::IX)
        return c.ix;
    else
        return c.iy;
}

// 8-bit register by its code B C D E H L - A; H and L become the halves of IX / IY.
template <unsigned R, Idx X> Z80_INLINE uint8_t& reg8(CpuState& c) {
    static_assert(R != 6 && R < 8, "code 6 is the memory operand");
    if constexpr (R == 0)
        return hi(c.bc);
    else if constexpr (R == 1)
        return lo(c.bc);
    else if constexpr (R == 2)
        return hi(c.de);
    else if constexpr (R == 3)
        return lo(c.de);
    else if constexpr (R == 4)
        return hi(index_reg<X>(c));
    else if constexpr (R == 5)
        return lo(index_reg<X>(c));
    else
        return hi(c.af);
}

// Register pair by its code: BC DE HL SP (rp) or BC DE HL AF (rp2, for PUSH and POP).
template <unsigned P, Idx X, bool AF> Z80_INLINE uint16_t& reg16(CpuState& c) {
    if constexpr (P == 0)
        return c.bc;
    else if constexpr (P == 1)
        return c.de;
    else if constexpr (P == 2)
        return index_reg<X>(c);
    else if constexpr (AF)
        return c.af;
    else
        return c.sp;
}

template <unsigned CC> Z80_INLINE bool condition(CpuState& c) {
    const uint8_t f = reg_f(c);
    constexpr uint8_t kFlag[4] = {FLAG_Z, FLAG_C, FLAG_PV, FLAG_S}; // NZ/Z NC/C PO/PE P/M
    const bool set = f & kFlag[CC >> 1];
    return (CC & 1) ? set : !set;
}

// The running CPU: PC and the budget live here, in host registers, while instructions execute;
// store() and load() exchange them with the CpuState around calls that read or change it.
template <class Bus> struct Core {
    CpuState& c;
    Bus& b;
    uint16_t pc;
    int32_t left;

    Z80_INLINE void store() {
        c.pc = pc;
        c.cycles_left = left;
    }
    Z80_INLINE void load() {
        pc = c.pc;
        left = c.cycles_left;
    }
};

template <class Bus> Z80_INLINE uint8_t fetch(Core<Bus>& k) {
    return k.b.read(k.pc++);
}

template <class Bus> Z80_INLINE uint16_t fetch16(Core<Bus>& k) {
    const uint16_t low = fetch(k);
    return static_cast<uint16_t>(low | fetch(k) << 8);
}

// Port accesses see PC and the budget up to date in the CpuState.
template <class Bus> Z80_INLINE uint8_t port_in(Core<Bus>& k, uint8_t port) {
    k.store();
    return k.b.in(port);
}

template <class Bus> Z80_INLINE void port_out(Core<Bus>& k, uint8_t port, uint8_t v) {
    k.store();
    k.b.out(port, v);
}

template <class Bus> Z80_INLINE uint16_t read16(Bus& b, uint16_t a) {
    const uint16_t low = b.read(a);
    return static_cast<uint16_t>(low | b.read(static_cast<uint16_t>(a + 1)) << 8);
}

template <class Bus> Z80_INLINE void write16(Bus& b, uint16_t a, uint16_t v) {
    b.write(a, static_cast<uint8_t>(v));
    b.write(static_cast<uint16_t>(a + 1), static_cast<uint8_t>(v >> 8));
}

// SP is updated once: a memory write may alias the register file as far as the compiler knows.
template <class Bus> Z80_INLINE void push(CpuState& c, Bus& b, uint16_t v) {
    const uint16_t sp = static_cast<uint16_t>(c.sp - 2);
    c.sp = sp;
    b.write(static_cast<uint16_t>(sp + 1), static_cast<uint8_t>(v >> 8));
    b.write(sp, static_cast<uint8_t>(v));
}

template <class Bus> Z80_INLINE uint16_t pop(CpuState& c, Bus& b) {
    const uint16_t sp = c.sp;
    c.sp = static_cast<uint16_t>(sp + 2);
    return read16(b, sp);
}

// Address of the memory operand: (HL), or (IX+d) / (IY+d) with the displacement fetched here.
template <Idx X, class Bus> Z80_INLINE uint16_t mem_operand(Core<Bus>& k) {
    if constexpr (X == Idx::HL)
        return k.c.hl;
    else
        return static_cast<uint16_t>(index_reg<X>(k.c) + static_cast<int8_t>(fetch(k)));
}

template <class Bus> Z80_INLINE void jump_relative(Core<Bus>& k, uint8_t d) {
    k.pc = static_cast<uint16_t>(k.pc + static_cast<int8_t>(d));
}

// --- 8-bit arithmetic and logic ---

// ADD ADC SUB SBC AND XOR OR CP by their code.
template <unsigned OP> Z80_INLINE void alu(CpuState& c, uint8_t v) {
    const unsigned a = reg_a(c);
    if constexpr (OP <= 3 || OP == 7) {
        constexpr bool sub = OP >= 2;
        const unsigned carry = (OP == 1 || OP == 3) ? (reg_f(c) & FLAG_C) : 0;
        const unsigned r = sub ? a - v - carry : a + v + carry;
        const unsigned f =
            kSZ[r & 0xFF] | kHalfOverflowCarry[((a ^ v ^ r) >> 4) & 0x1F] | (sub ? FLAG_N : 0);
        if constexpr (OP == 7)
            reg_f(c) = static_cast<uint8_t>(f);
        else
            c.af = static_cast<uint16_t>((r & 0xFF) << 8 | f);
    } else {
        const unsigned r = OP == 4 ? (a & v) : OP == 5 ? (a ^ v) : (a | v);
        c.af = static_cast<uint16_t>(r << 8 | kSZP[r] | (OP == 4 ? FLAG_H : 0));
    }
}

Z80_INLINE uint8_t inc8(CpuState& c, uint8_t v) {
    const uint8_t r = static_cast<uint8_t>(v + 1);
    reg_f(c) = static_cast<uint8_t>((reg_f(c) & FLAG_C) | kIncFlags[r]);
    return r;
}

Z80_INLINE uint8_t dec8(CpuState& c, uint8_t v) {
    const uint8_t r = static_cast<uint8_t>(v - 1);
    reg_f(c) = static_cast<uint8_t>((reg_f(c) & FLAG_C) | kDecFlags[r]);
    return r;
}

// RLC RRC RL RR SLA SRA SLL SRL by their code; S, Z, P/V from the result, C the bit shifted out.
template <unsigned OP> Z80_INLINE uint8_t rotate(CpuState& c, uint8_t v) {
    const unsigned old_c = reg_f(c) & FLAG_C;
    unsigned r, carry;
    if constexpr (OP == 0 || OP == 2 || OP == 4 || OP == 6) {
        carry = v >> 7;
        r = static_cast<unsigned>(v) << 1;
        r |= OP == 0 ? carry : OP == 2 ? old_c : OP == 6 ? 1 : 0;
    } else {
        carry = v & 1;
        r = v >> 1;
        r |= OP == 1 ? carry << 7 : OP == 3 ? old_c << 7 : OP == 5 ? (v & 0x80u) : 0;
    }
    r &= 0xFF;
    reg_f(c) = static_cast<uint8_t>(kSZP[r] | carry);
    return static_cast<uint8_t>(r);
}

// BIT n: Z and P/V when the bit is 0, S only for a set bit 7, H set, C kept.
template <unsigned N> Z80_INLINE void bit_test(CpuState& c, uint8_t v) {
    reg_f(c) = static_cast<uint8_t>((reg_f(c) & FLAG_C) | FLAG_H | kSZP[v & (1u << N)]);
}

// Rotate/shift (X 0), RES (X 2) or SET (X 3) of bit Y.
template <unsigned X, unsigned Y> Z80_INLINE uint8_t cb_modify(CpuState& c, uint8_t v) {
    if constexpr (X == 0)
        return rotate<Y>(c, v);
    else if constexpr (X == 2)
        return static_cast<uint8_t>(v & ~(1u << Y));
    else
        return static_cast<uint8_t>(v | (1u << Y));
}

// --- 16-bit arithmetic ---

Z80_INLINE void add16(CpuState& c, uint16_t& dst, uint16_t v) {
    const unsigned r = static_cast<unsigned>(dst) + v;
    reg_f(c) = static_cast<uint8_t>((reg_f(c) & FLAGS_KEPT_NO_SZ) |
                                    (((dst ^ v ^ r) >> 8) & FLAG_H) | (r >> 16));
    dst = static_cast<uint16_t>(r);
}

template <bool SUB> Z80_INLINE void adc16(CpuState& c, uint16_t v) {
    const unsigned hl = c.hl, carry = reg_f(c) & FLAG_C;
    const unsigned r = SUB ? hl - v - carry : hl + v + carry;
    const unsigned overflow = SUB ? ((hl ^ v) & (hl ^ r)) : ((hl ^ r) & (v ^ r));
    reg_f(c) = static_cast<uint8_t>(((r >> 8) & FLAG_S) | ((r & 0xFFFF) == 0 ? FLAG_Z : 0) |
                                    (((hl ^ v ^ r) >> 8) & FLAG_H) | ((overflow & 0x8000) >> 13) |
                                    (SUB ? FLAG_N : 0) | ((r >> 16) & FLAG_C));
    c.hl = static_cast<uint16_t>(r);
}

// --- control ---

template <class Bus> Z80_INLINE void halt(Core<Bus>& k) {
    --k.pc;
    k.c.iff |= IFF_HALT;
    k.left = 0;
    k.c.cycles_saved = 0;
}

template <class Bus> Z80_INLINE void enable_interrupts(Core<Bus>& k) {
    if (k.c.iff & (IFF_1 | IFF_EI)) return;
    k.c.iff |= IFF_2 | IFF_EI;
    k.c.cycles_saved = k.left;
    k.left = 1; // one more instruction, then the run loop enables and checks
}

template <class Bus> Z80_INLINE void disable_interrupts(Core<Bus>& k) {
    if (k.c.iff & IFF_EI) k.left = k.c.cycles_saved + k.left - 1;
    k.c.iff &= static_cast<uint8_t>(~(IFF_1 | IFF_2 | IFF_EI));
}

template <class Bus> Z80_INLINE void exec_cb(Core<Bus>& k);
template <class Bus> Z80_INLINE void exec_ed(Core<Bus>& k);
template <Idx X, class Bus> Z80_INLINE void exec_index(Core<Bus>& k);
template <Idx X, class Bus> Z80_INLINE void exec_index_cb(Core<Bus>& k);

// One opcode of the main table; X selects what HL means after a DD / FD prefix.
template <unsigned OP, Idx X, class Bus> Z80_INLINE void exec_main(Core<Bus>& k) {
    [[maybe_unused]] CpuState& c = k.c;
    [[maybe_unused]] Bus& b = k.b;
    constexpr unsigned x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7, p = y >> 1, q = y & 1;
    if constexpr (x == 1) {
        if constexpr (OP == 0x76) {
            halt(k);
        } else if constexpr (z == 6) { // LD r,(IX+d): the register is the real H or L
            reg8<y, Idx::HL>(c) = b.read(mem_operand<X>(k));
        } else if constexpr (y == 6) {
            const uint16_t a = mem_operand<X>(k);
            b.write(a, reg8<z, Idx::HL>(c));
        } else {
            reg8<y, X>(c) = reg8<z, X>(c);
        }
    } else if constexpr (x == 2) {
        if constexpr (z == 6)
            alu<y>(c, b.read(mem_operand<X>(k)));
        else
            alu<y>(c, reg8<z, X>(c));
    } else if constexpr (x == 0) {
        if constexpr (z == 0) {
            if constexpr (y == 1) {
                std::swap(c.af, c.af_alt);
            } else if constexpr (y == 2) { // DJNZ
                const uint8_t d = fetch(k);
                if (--hi(c.bc)) {
                    jump_relative(k, d);
                    k.left -= CYCLES_TAKEN_JR;
                }
            } else if constexpr (y == 3) {
                jump_relative(k, fetch(k));
            } else if constexpr (y >= 4) {
                const uint8_t d = fetch(k);
                if (condition<y - 4>(c)) {
                    jump_relative(k, d);
                    k.left -= CYCLES_TAKEN_JR;
                }
            } // y 0: NOP
        } else if constexpr (z == 1) {
            if constexpr (q == 0)
                reg16<p, X, false>(c) = fetch16(k);
            else
                add16(c, index_reg<X>(c), reg16<p, X, false>(c));
        } else if constexpr (z == 2) {
            if constexpr (y == 0)
                b.write(c.bc, reg_a(c));
            else if constexpr (y == 1)
                reg_a(c) = b.read(c.bc);
            else if constexpr (y == 2)
                b.write(c.de, reg_a(c));
            else if constexpr (y == 3)
                reg_a(c) = b.read(c.de);
            else if constexpr (y == 4)
                write16(b, fetch16(k), index_reg<X>(c));
            else if constexpr (y == 5)
                index_reg<X>(c) = read16(b, fetch16(k));
            else if constexpr (y == 6)
                b.write(fetch16(k), reg_a(c));
            else
                reg_a(c) = b.read(fetch16(k));
        } else if constexpr (z == 3) {
            if constexpr (q == 0)
                ++reg16<p, X, false>(c);
            else
                --reg16<p, X, false>(c);
        } else if constexpr (z == 4 || z == 5) {
            if constexpr (y == 6) {
                const uint16_t a = mem_operand<X>(k);
                const uint8_t v = b.read(a);
                b.write(a, z == 4 ? inc8(c, v) : dec8(c, v));
            } else {
                uint8_t& r = reg8<y, X>(c);
                r = z == 4 ? inc8(c, r) : dec8(c, r);
            }
        } else if constexpr (z == 6) {
            if constexpr (y == 6) {
                const uint16_t a = mem_operand<X>(k);
                b.write(a, fetch(k));
            } else {
                reg8<y, X>(c) = fetch(k);
            }
        } else { // z 7: rotates of A and the flag instructions
            const uint8_t a = reg_a(c), f = reg_f(c);
            const uint8_t kept = f & FLAGS_KEPT_NO_SZ;
            if constexpr (y == 0) // RLCA
                c.af = static_cast<uint16_t>(((a << 1 | a >> 7) & 0xFF) << 8 | kept | a >> 7);
            else if constexpr (y == 1) // RRCA
                c.af = static_cast<uint16_t>(((a >> 1 | a << 7) & 0xFF) << 8 | kept | (a & 1));
            else if constexpr (y == 2) // RLA
                c.af = static_cast<uint16_t>(((a << 1 | (f & FLAG_C)) & 0xFF) << 8 | kept | a >> 7);
            else if constexpr (y == 3) // RRA
                c.af = static_cast<uint16_t>((a >> 1 | (f & FLAG_C) << 7) << 8 | kept | (a & 1));
            else if constexpr (y == 4) // DAA
                c.af = kDaa[a | (f & FLAG_C) << 8 | (f & FLAG_H) << 5 | (f & FLAG_N) << 9];
            else if constexpr (y == 5) // CPL
                c.af = static_cast<uint16_t>((a ^ 0xFF) << 8 | f | FLAG_H | FLAG_N);
            else if constexpr (y == 6) // SCF
                reg_f(c) = kept | FLAG_C;
            else // CCF: the old carry goes to H
                reg_f(c) = static_cast<uint8_t>(kept | (f & FLAG_C) << 4 | ((f & FLAG_C) ^ 1));
        }
    } else { // x 3
        if constexpr (z == 0) {
            if (condition<y>(c)) {
                k.pc = pop(c, b);
                k.left -= CYCLES_TAKEN_RET;
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0) {
                reg16<p, X, true>(c) = pop(c, b);
            } else if constexpr (p == 0) {
                k.pc = pop(c, b);
            } else if constexpr (p == 1) { // EXX keeps working on HL
                std::swap(c.bc, c.bc_alt);
                std::swap(c.de, c.de_alt);
                std::swap(c.hl, c.hl_alt);
            } else if constexpr (p == 2) {
                k.pc = index_reg<X>(c);
            } else {
                c.sp = index_reg<X>(c);
            }
        } else if constexpr (z == 2) {
            const uint16_t nn = fetch16(k);
            if (condition<y>(c)) k.pc = nn;
        } else if constexpr (z == 3) {
            if constexpr (y == 0) {
                k.pc = fetch16(k);
            } else if constexpr (y == 1) {
                if constexpr (X == Idx::HL)
                    exec_cb(k);
                else
                    exec_index_cb<X>(k);
            } else if constexpr (y == 2) {
                port_out(k, fetch(k), reg_a(c));
            } else if constexpr (y == 3) {
                reg_a(c) = port_in(k, fetch(k));
            } else if constexpr (y == 4) { // EX (SP),HL: high byte written first
                uint16_t& rr = index_reg<X>(c);
                const uint16_t v = read16(b, c.sp);
                b.write(static_cast<uint16_t>(c.sp + 1), static_cast<uint8_t>(rr >> 8));
                b.write(c.sp, static_cast<uint8_t>(rr));
                rr = v;
            } else if constexpr (y == 5) { // EX DE,HL keeps working on HL
                std::swap(c.de, c.hl);
            } else if constexpr (y == 6) {
                disable_interrupts(k);
            } else {
                enable_interrupts(k);
            }
        } else if constexpr (z == 4) {
            const uint16_t nn = fetch16(k);
            if (condition<y>(c)) {
                push(c, b, k.pc);
                k.pc = nn;
                k.left -= CYCLES_TAKEN_CALL;
            }
        } else if constexpr (z == 5) {
            if constexpr (q == 0) {
                push(c, b, reg16<p, X, true>(c));
            } else if constexpr (p == 0) {
                const uint16_t nn = fetch16(k);
                push(c, b, k.pc);
                k.pc = nn;
            } else if constexpr (X == Idx::HL) {
                if constexpr (p == 1)
                    exec_index<Idx::IX>(k);
                else if constexpr (p == 2)
                    exec_ed(k);
                else
                    exec_index<Idx::IY>(k);
            } else if constexpr (p == 2) { // DD ED / FD ED: unrecognised, FD ED reported
                if constexpr (X == Idx::IY) {
                    std::printf("Unrecognized instruction: FD %02X at PC=%04X\n", 0xED,
                                static_cast<unsigned>(static_cast<uint16_t>(k.pc - 2)));
                    std::fflush(stdout);
                }
            } else { // DD or FD after a prefix: run it as a new prefix
                --k.pc;
            }
        } else if constexpr (z == 6) {
            alu<y>(c, fetch(k));
        } else { // RST
            push(c, b, k.pc);
            k.pc = y * 8;
        }
    }
}

// Generates the 256 case labels of an opcode switch.
// clang-format off
#define Z80_CASES_16(n, E)                                                                         \
    E(n + 0x0) E(n + 0x1) E(n + 0x2) E(n + 0x3) E(n + 0x4) E(n + 0x5) E(n + 0x6) E(n + 0x7)        \
    E(n + 0x8) E(n + 0x9) E(n + 0xA) E(n + 0xB) E(n + 0xC) E(n + 0xD) E(n + 0xE) E(n + 0xF)
#define Z80_CASES_256(E)                                                                           \
    Z80_CASES_16(0x00, E) Z80_CASES_16(0x10, E) Z80_CASES_16(0x20, E) Z80_CASES_16(0x30, E)        \
    Z80_CASES_16(0x40, E) Z80_CASES_16(0x50, E) Z80_CASES_16(0x60, E) Z80_CASES_16(0x70, E)        \
    Z80_CASES_16(0x80, E) Z80_CASES_16(0x90, E) Z80_CASES_16(0xA0, E) Z80_CASES_16(0xB0, E)        \
    Z80_CASES_16(0xC0, E) Z80_CASES_16(0xD0, E) Z80_CASES_16(0xE0, E) Z80_CASES_16(0xF0, E)
// clang-format on

// CB prefix on the main registers and (HL).
template <unsigned OP, class Bus> Z80_INLINE void exec_cb_op(Core<Bus>& k) {
    CpuState& c = k.c;
    Bus& b = k.b;
    constexpr unsigned x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7;
    if constexpr (z == 6) {
        const uint8_t v = b.read(c.hl);
        if constexpr (x == 1)
            bit_test<y>(c, v);
        else
            b.write(c.hl, cb_modify<x, y>(c, v));
    } else {
        uint8_t& r = reg8<z, Idx::HL>(c);
        if constexpr (x == 1)
            bit_test<y>(c, r);
        else
            r = cb_modify<x, y>(c, r);
    }
}

template <class Bus> Z80_INLINE void exec_cb(Core<Bus>& k) {
    const uint8_t op = fetch(k);
    k.left -= kCyclesCb[op];
    switch (op) {
#define Z80_CB_CASE(n)                                                                             \
    case (n): exec_cb_op<(n)>(k); break;
        Z80_CASES_256(Z80_CB_CASE)
#undef Z80_CB_CASE
    }
}

// DD CB d op / FD CB d op on (IX+d). The register-copy forms do nothing.
template <unsigned OP, class Bus>
Z80_INLINE void exec_index_cb_op([[maybe_unused]] Core<Bus>& k, [[maybe_unused]] uint16_t a) {
    [[maybe_unused]] CpuState& c = k.c;
    [[maybe_unused]] Bus& b = k.b;
    constexpr unsigned x = OP >> 6, y = (OP >> 3) & 7, z = OP & 7;
    if constexpr (x == 1)
        bit_test<y>(c, b.read(a));
    else if constexpr (z == 6)
        b.write(a, cb_modify<x, y>(c, b.read(a)));
}

template <Idx X, class Bus> Z80_INLINE void exec_index_cb(Core<Bus>& k) {
    const uint16_t a = mem_operand<X>(k);
    const uint8_t op = fetch(k);
    k.left -= kCyclesIndexCbCharged[op];
    switch (op) {
#define Z80_INDEX_CB_CASE(n)                                                                       \
    case (n): exec_index_cb_op<(n)>(k, a); break;
        Z80_CASES_256(Z80_INDEX_CB_CASE)
#undef Z80_INDEX_CB_CASE
    }
}

template <Idx X, class Bus> Z80_INLINE void exec_index(Core<Bus>& k) {
    const uint8_t op = fetch(k);
    k.left -= kCyclesIndexCharged[op];
    switch (op) {
#define Z80_INDEX_CASE(n)                                                                          \
    case (n): exec_main<(n), X>(k); break;
        Z80_CASES_256(Z80_INDEX_CASE)
#undef Z80_INDEX_CASE
    }
}

// --- ED prefix ---

template <class Bus> Z80_INLINE uint8_t in_c(Core<Bus>& k) {
    CpuState& c = k.c;
    const uint8_t v = port_in(k, lo(c.bc));
    reg_f(c) = static_cast<uint8_t>((reg_f(c) & FLAG_C) | kSZP[v]);
    return v;
}

// LDI / LDD (D +1 / -1), and LDIR / LDDR looping inside one execution.
template <int D, bool REPEAT, class Bus> Z80_INLINE void block_load(Core<Bus>& k) {
    CpuState& c = k.c;
    Bus& b = k.b;
    uint16_t hl = c.hl, de = c.de, bc = c.bc;
    int32_t left = k.left;
    uint8_t f = reg_f(c) & FLAGS_KEPT_LD_BLOCK;
    for (;;) {
        b.write(de, b.read(hl));
        hl = static_cast<uint16_t>(hl + D);
        de = static_cast<uint16_t>(de + D);
        --bc;
        if (!REPEAT) {
            f |= bc ? FLAG_PV : 0;
            break;
        }
        if (bc == 0) {
            left -= 16;
            break;
        }
        left -= 21;
        if (left <= 0) { // out of budget: continue in the next period
            k.pc -= 2;
            f |= FLAG_N;
            break;
        }
    }
    c.hl = hl;
    c.de = de;
    c.bc = bc;
    k.left = left;
    reg_f(c) = f;
}

// CPI / CPD, and CPIR / CPDR stopping on a match.
template <int D, bool REPEAT, class Bus> Z80_INLINE void block_compare(Core<Bus>& k) {
    CpuState& c = k.c;
    Bus& b = k.b;
    const unsigned a = reg_a(c);
    const uint8_t carry = reg_f(c) & FLAG_C;
    uint16_t hl = c.hl, bc = c.bc;
    int32_t left = k.left;
    uint8_t f;
    for (;;) {
        const unsigned v = b.read(hl);
        const unsigned r = a - v;
        hl = static_cast<uint16_t>(hl + D);
        --bc;
        f = static_cast<uint8_t>(carry | FLAG_N | kSZ[r & 0xFF] | ((a ^ v ^ r) & FLAG_H) |
                                 (bc ? FLAG_PV : 0));
        if (!REPEAT) break;
        if (bc == 0 || (r & 0xFF) == 0) {
            left -= 16;
            break;
        }
        left -= 21;
        if (left <= 0) {
            k.pc -= 2;
            break;
        }
    }
    c.hl = hl;
    c.bc = bc;
    k.left = left;
    reg_f(c) = f;
}

// INI / IND, and INIR / INDR counting B.
template <int D, bool REPEAT, class Bus> Z80_INLINE void block_in(Core<Bus>& k) {
    CpuState& c = k.c;
    Bus& b = k.b;
    for (;;) {
        b.write(c.hl, port_in(k, lo(c.bc)));
        c.hl = static_cast<uint16_t>(c.hl + D);
        const uint8_t count = --hi(c.bc);
        if (!REPEAT || count == 0) {
            reg_f(c) = count == 0 ? FLAG_Z | FLAG_N : FLAG_N;
            if (REPEAT) k.left -= 16;
            return;
        }
        k.left -= 21;
        if (k.left <= 0) {
            k.pc -= 2;
            reg_f(c) = FLAG_N;
            return;
        }
    }
}

// OUTI / OUTD, and OTIR / OTDR counting B. H and C show the byte plus the new L carrying.
template <int D, bool REPEAT, class Bus> Z80_INLINE void block_out(Core<Bus>& k) {
    CpuState& c = k.c;
    Bus& b = k.b;
    for (;;) {
        const uint8_t count = --hi(c.bc);
        const uint8_t v = b.read(c.hl);
        port_out(k, lo(c.bc), v);
        c.hl = static_cast<uint16_t>(c.hl + D);
        const uint8_t carry = v + lo(c.hl) > 255 ? FLAG_H | FLAG_C : 0;
        if (!REPEAT || count == 0) {
            reg_f(c) = static_cast<uint8_t>(FLAG_N | carry | (count == 0 ? FLAG_Z : 0));
            if (REPEAT) k.left -= 16;
            return;
        }
        k.left -= 21;
        if (k.left <= 0) {
            k.pc -= 2;
            reg_f(c) = FLAG_N | carry;
            return;
        }
    }
}

template <class Bus> Z80_INLINE void exec_ed(Core<Bus>& k) {
    CpuState& c = k.c;
    Bus& b = k.b;
    const uint8_t op = fetch(k);
    k.left -= kCyclesEdCharged[op];
    switch (op) {
    // IN r,(C) and OUT (C),r; ED 70 reads and only sets the flags.
    case 0x40: hi(c.bc) = in_c(k); break;
    case 0x48: lo(c.bc) = in_c(k); break;
    case 0x50: hi(c.de) = in_c(k); break;
    case 0x58: lo(c.de) = in_c(k); break;
    case 0x60: hi(c.hl) = in_c(k); break;
    case 0x68: lo(c.hl) = in_c(k); break;
    case 0x70: in_c(k); break;
    case 0x78: reg_a(c) = in_c(k); break;
    case 0x41: port_out(k, lo(c.bc), hi(c.bc)); break;
    case 0x49: port_out(k, lo(c.bc), lo(c.bc)); break;
    case 0x51: port_out(k, lo(c.bc), hi(c.de)); break;
    case 0x59: port_out(k, lo(c.bc), lo(c.de)); break;
    case 0x61: port_out(k, lo(c.bc), hi(c.hl)); break;
    case 0x69: port_out(k, lo(c.bc), lo(c.hl)); break;
    case 0x79: port_out(k, lo(c.bc), reg_a(c)); break;
    // 16-bit arithmetic and loads.
    case 0x42: adc16<true>(c, c.bc); break;
    case 0x52: adc16<true>(c, c.de); break;
    case 0x62: adc16<true>(c, c.hl); break;
    case 0x72: adc16<true>(c, c.sp); break;
    case 0x4A: adc16<false>(c, c.bc); break;
    case 0x5A: adc16<false>(c, c.de); break;
    case 0x6A: adc16<false>(c, c.hl); break;
    case 0x7A: adc16<false>(c, c.sp); break;
    case 0x43: write16(b, fetch16(k), c.bc); break;
    case 0x53: write16(b, fetch16(k), c.de); break;
    case 0x63: write16(b, fetch16(k), c.hl); break;
    case 0x73: write16(b, fetch16(k), c.sp); break;
    case 0x4B: c.bc = read16(b, fetch16(k)); break;
    case 0x5B: c.de = read16(b, fetch16(k)); break;
    case 0x6B: c.hl = read16(b, fetch16(k)); break;
    case 0x7B: c.sp = read16(b, fetch16(k)); break;
    case 0x44: { // NEG
        const uint8_t a = reg_a(c);
        reg_a(c) = 0;
        alu<2>(c, a);
        break;
    }
    case 0x45: // RETN
        c.iff = static_cast<uint8_t>((c.iff & ~IFF_1) | ((c.iff & IFF_2) ? IFF_1 : 0));
        k.pc = pop(c, b);
        break;
    case 0x4D: k.pc = pop(c, b); break; // RETI
    case 0x46: c.iff &= static_cast<uint8_t>(~(IFF_IM1 | IFF_IM2)); break;
    case 0x56: c.iff = static_cast<uint8_t>((c.iff & ~IFF_IM2) | IFF_IM1); break;
    case 0x5E: c.iff = static_cast<uint8_t>((c.iff & ~IFF_IM1) | IFF_IM2); break;
    case 0x47: c.i = reg_a(c); break;
    case 0x4F: break; // LD R,A: R is not kept (LD A,R derives it from the budget)
    case 0x57:        // LD A,I
        reg_a(c) = c.i;
        reg_f(c) = static_cast<uint8_t>((reg_f(c) & FLAG_C) | kSZ[c.i] | (c.iff & IFF_2) >> 1);
        break;
    case 0x5F: { // LD A,R: the refresh counter stands in for the time within the period
        ++c.r;
        const uint8_t v = static_cast<uint8_t>(c.r - k.left);
        reg_a(c) = v;
        reg_f(c) = static_cast<uint8_t>((reg_f(c) & FLAG_C) | kSZ[v] | (c.iff & IFF_2) >> 1);
        break;
    }
    case 0x67: { // RRD
        const uint8_t m = b.read(c.hl), a = reg_a(c);
        b.write(c.hl, static_cast<uint8_t>(a << 4 | m >> 4));
        const uint8_t r = static_cast<uint8_t>((a & 0xF0) | (m & 0x0F));
        c.af = static_cast<uint16_t>(r << 8 | kSZP[r] | (reg_f(c) & FLAG_C));
        break;
    }
    case 0x6F: { // RLD
        const uint8_t m = b.read(c.hl), a = reg_a(c);
        b.write(c.hl, static_cast<uint8_t>(m << 4 | (a & 0x0F)));
        const uint8_t r = static_cast<uint8_t>((a & 0xF0) | m >> 4);
        c.af = static_cast<uint16_t>(r << 8 | kSZP[r] | (reg_f(c) & FLAG_C));
        break;
    }
    // Block transfer, compare and I/O.
    case 0xA0: block_load<1, false>(k); break;
    case 0xA8: block_load<-1, false>(k); break;
    case 0xB0: block_load<1, true>(k); break;
    case 0xB8: block_load<-1, true>(k); break;
    case 0xA1: block_compare<1, false>(k); break;
    case 0xA9: block_compare<-1, false>(k); break;
    case 0xB1: block_compare<1, true>(k); break;
    case 0xB9: block_compare<-1, true>(k); break;
    case 0xA2: block_in<1, false>(k); break;
    case 0xAA: block_in<-1, false>(k); break;
    case 0xB2: block_in<1, true>(k); break;
    case 0xBA: block_in<-1, true>(k); break;
    case 0xA3: block_out<1, false>(k); break;
    case 0xAB: block_out<-1, false>(k); break;
    case 0xB3: block_out<1, true>(k); break;
    case 0xBB: block_out<-1, true>(k); break;
    case 0xED: --k.pc; break; // ED ED: the second ED starts a new instruction
    case 0xFE: // trap opcode of the BIOS replacement routines; they read and change everything
        k.store();
        b.bios_trap();
        k.load();
        break;
    default: break; // unrecognised: both bytes consumed, nothing else
    }
}

// A bus may offer `bool quiet_in(uint8_t port, uint8_t& value) const`: true, with the value, when
// a read of the port now would return that value and change nothing, and would go on doing so
// until the period ends (a status register the CPU polls).
template <class Bus>
concept QuietPorts = requires(const Bus& b, uint8_t port, uint8_t& v) {
    { b.quiet_in(port, v) } -> std::same_as<bool>;
};

// Where skip_poll_rounds leaves PC and the budget.
struct PollEnd {
    int32_t left;
    uint16_t pc;
};

// The poll loop "L: IN A,(n); op; JR cc,L" with op RLCA, RRCA, RLA, RRA, AND n or CP n, on a
// quiet port: when one more round would leave A and F as they are and jump back again, every
// round until the period ends is the same, so they are charged at once, and the period ends
// where running them would end it. `at` is L, just jumped to by JR cc (OP) from `span` bytes
// further on. PC and the budget go by value: the run loop keeps them in registers.
template <unsigned OP, class Bus>
[[gnu::noinline]] PollEnd skip_poll_rounds(CpuState& c, Bus& b, uint16_t at, int32_t left,
                                           unsigned span) {
    const uint8_t op = b.read(static_cast<uint16_t>(at + 2));
    uint8_t value;
    if (b.read(at) != 0xDB || !b.quiet_in(b.read(static_cast<uint16_t>(at + 1)), value))
        return {left, at};
    CpuState t;
    t.af = c.af;
    Core<Bus> round{t, b, static_cast<uint16_t>(at + 3), 0};
    reg_a(t) = value;
    switch (span == 5 ? op : span == 6 ? op | 0x100 : 0) {
    case 0x07: exec_main<0x07, Idx::HL>(round); break;
    case 0x0F: exec_main<0x0F, Idx::HL>(round); break;
    case 0x17: exec_main<0x17, Idx::HL>(round); break;
    case 0x1F: exec_main<0x1F, Idx::HL>(round); break;
    case 0x1E6: exec_main<0xE6, Idx::HL>(round); break;
    case 0x1FE: exec_main<0xFE, Idx::HL>(round); break;
    default: return {left, at};
    }
    if (t.af != c.af || !condition<(OP >> 3) - 4>(t)) return {left, at};
    // The rounds, then the instructions of the last one that the period still begins.
    const int32_t in = kCyclesMain[0xDB], test = in + kCyclesMain[op];
    const int32_t cycles = test + kCyclesMain[OP] + CYCLES_TAKEN_JR;
    left -= (left - 1) / cycles * cycles;
    if (left <= in) { // ends after the IN
        reg_a(c) = value;
        return {left - in, static_cast<uint16_t>(at + 2)};
    }
    if (left <= test) return {left - test, static_cast<uint16_t>(at + span - 2)}; // after the test
    return {left - cycles, at}; // after the jump back
}

// An opcode as the run loop executes it. JR to itself, the idle loop of many programs, repeats
// until the period's budget is spent and changes nothing else, so the remaining rounds are
// charged at once (the budget ends exactly where running them one by one would end it). A JR cc
// back over a poll loop does the same with its rounds (skip_poll_rounds).
template <unsigned OP, class Bus> Z80_INLINE void exec_run(Core<Bus>& k) {
    if constexpr (OP == 0x18) {
        const uint16_t at = static_cast<uint16_t>(k.pc - 1);
        exec_main<OP, Idx::HL>(k);
        if (k.pc == at && k.left > 0) [[unlikely]] {
            constexpr int32_t round = kCyclesMain[OP];
            k.left -= (k.left + round - 1) / round * round;
        }
    } else if constexpr ((OP & 0xE7) == 0x20 && QuietPorts<Bus>) { // JR cc, as exec_main does it
        const uint8_t d = fetch(k);
        if (condition<(OP >> 3) - 4>(k.c)) {
            jump_relative(k, d);
            k.left -= CYCLES_TAKEN_JR;
            // Back by 5 or 6 bytes (displacement FB or FA): a poll loop's length.
            if (static_cast<uint8_t>(d + 6) < 2 && k.left > 64) [[unlikely]] {
                const PollEnd end = skip_poll_rounds<OP>(k.c, k.b, k.pc, k.left, 0x100u - d);
                k.pc = end.pc;
                k.left = end.left;
            }
        }
    } else {
        exec_main<OP, Idx::HL>(k);
    }
}

template <class Bus> Z80_INLINE void step(Core<Bus>& k) {
    const uint8_t op = fetch(k);
    k.left -= kCyclesMain[op];
    switch (op) {
#define Z80_MAIN_CASE(n)                                                                           \
    case (n): exec_main<(n), Idx::HL>(k); break;
        Z80_CASES_256(Z80_MAIN_CASE)
#undef Z80_MAIN_CASE
    }
}

#undef Z80_CASES_256
#undef Z80_CASES_16

// The 256 opcodes as literal tokens 0x00 to 0xFF.
// clang-format off
#define Z80_OPCODE_ROW(M, h)                                                                       \
    M(h##0) M(h##1) M(h##2) M(h##3) M(h##4) M(h##5) M(h##6) M(h##7)                                \
    M(h##8) M(h##9) M(h##A) M(h##B) M(h##C) M(h##D) M(h##E) M(h##F)
#define Z80_OPCODES(M)                                                                             \
    Z80_OPCODE_ROW(M, 0x0) Z80_OPCODE_ROW(M, 0x1) Z80_OPCODE_ROW(M, 0x2) Z80_OPCODE_ROW(M, 0x3)    \
    Z80_OPCODE_ROW(M, 0x4) Z80_OPCODE_ROW(M, 0x5) Z80_OPCODE_ROW(M, 0x6) Z80_OPCODE_ROW(M, 0x7)    \
    Z80_OPCODE_ROW(M, 0x8) Z80_OPCODE_ROW(M, 0x9) Z80_OPCODE_ROW(M, 0xA) Z80_OPCODE_ROW(M, 0xB)    \
    Z80_OPCODE_ROW(M, 0xC) Z80_OPCODE_ROW(M, 0xD) Z80_OPCODE_ROW(M, 0xE) Z80_OPCODE_ROW(M, 0xF)
// clang-format on

} // namespace z80

template <class Bus> void cpu_step(CpuState& cpu, Bus& bus) {
    z80::Core<Bus> k{cpu, bus, cpu.pc, cpu.cycles_left};
    z80::step(k);
    k.store();
}

template <class Bus> void cpu_take_interrupt(CpuState& cpu, Bus& bus, uint16_t word) {
    if (word != REQ_NMI && !(cpu.iff & IFF_1))
        return; // still asserted: offered again at the next period end
    if (cpu.iff & IFF_HALT) {
        cpu.iff &= static_cast<uint8_t>(~IFF_HALT);
        ++cpu.pc;
    }
    z80::push(cpu, bus, cpu.pc);
    if (word == REQ_NMI) {
        cpu.iff = static_cast<uint8_t>((cpu.iff & ~(IFF_1 | IFF_2 | IFF_EI)) |
                                       ((cpu.iff & IFF_1) ? IFF_2 : 0));
        cpu.pc = 0x0066;
        return;
    }
    cpu.iff &= static_cast<uint8_t>(~(IFF_1 | IFF_2 | IFF_EI));
    const uint8_t data = static_cast<uint8_t>(word);
    if (cpu.iff & IFF_IM2)
        cpu.pc = z80::read16(bus, static_cast<uint16_t>(cpu.i << 8 | data));
    else if (cpu.iff & IFF_IM1)
        cpu.pc = 0x0038;
    else if ((data & 0xC7) == 0xC7) // IM 0: the data byte is executed, only RST is understood
        cpu.pc = data & 0x38;
}

template <class Bus> void cpu_run(CpuState& cpu, Bus& bus) {
    z80::Core<Bus> k{cpu, bus, cpu.pc, cpu.cycles_left};
    // Threaded dispatch: every opcode body ends with its own budget check and jump to the next
    // opcode's body through this table (labels as values, a GCC and Clang extension).
    // Body and cycle count of an opcode side by side: one index computation and two loads from
    // one cache line per dispatch.
    struct Dispatch {
        void* body;
        int32_t cycles;
    };
#define Z80_LABEL_ADDRESS(n) {&&main_##n, z80::kCyclesMain[n]},
    static const Dispatch kMain[256] = {Z80_OPCODES(Z80_LABEL_ADDRESS)};
#undef Z80_LABEL_ADDRESS
    uint8_t op;
#define Z80_NEXT()                                                                                 \
    if (k.left <= 0) goto period_end;                                                              \
    op = z80::fetch(k);                                                                            \
    k.left -= kMain[op].cycles;                                                                    \
    goto* kMain[op].body;
    for (;;) {
        Z80_NEXT()
#define Z80_LABEL_BODY(n)                                                                          \
    main_##n : z80::exec_run<n>(k);                                                                \
    Z80_NEXT()
        Z80_OPCODES(Z80_LABEL_BODY)
#undef Z80_LABEL_BODY
#undef Z80_NEXT
    period_end:
        k.store();
        uint16_t word = REQ_NONE;
        bool accepted_early = false;
        if (cpu.iff & IFF_EI) { // the instruction after EI is done: enable, then check at once
            cpu.iff = static_cast<uint8_t>((cpu.iff & ~IFF_EI) | IFF_1);
            cpu.cycles_left = cpu.cycles_saved - 1 + cpu.cycles_left;
            if (cpu.cycles_left > 0) {
                word = cpu.int_request;
                accepted_early = true;
            }
        }
        if (!accepted_early) {
            word = bus.scanline_step();
            cpu.cycles_left += cpu.cycles_per_slice;
            if (word == REQ_NONE) word = cpu.int_request;
            if (!bus.running()) return;
        }
        if (word != REQ_NONE) cpu_take_interrupt(cpu, bus, word);
        k.load();
    }
}

#undef Z80_OPCODES
#undef Z80_OPCODE_ROW
