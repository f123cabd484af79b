#pragma once
// Constant tables of the Z80 interpreter: flag lookups and the T-state cost of every opcode.
#include <array>
#include <cstdint>

// Flag bits of F.
constexpr uint8_t FLAG_S = 0x80;  // sign: bit 7 of the result
constexpr uint8_t FLAG_Z = 0x40;  // zero result
constexpr uint8_t FLAG_5 = 0x20;  // undocumented; never set by an operation here
constexpr uint8_t FLAG_H = 0x10;  // half carry / borrow out of bit 3 (bit 11 for 16-bit sums)
constexpr uint8_t FLAG_3 = 0x08;  // undocumented; never set by an operation here
constexpr uint8_t FLAG_PV = 0x04; // parity (logic) or signed overflow (arithmetic)
constexpr uint8_t FLAG_N = 0x02;  // last operation was a subtraction (read by DAA)
constexpr uint8_t FLAG_C = 0x01;  // carry / borrow out of bit 7 (bit 15 for 16-bit sums)

namespace z80 {

// Sign-zero: 0x40 for 0, 0x80 for values with bit 7 set.
inline constexpr std::array<uint8_t, 256> kSZ = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        t[v] = v == 0 ? FLAG_Z : (v & 0x80 ? FLAG_S : 0);
    return t;
}();

// Sign-zero-parity: the sign-zero value plus P/V for an even number of set bits.
inline constexpr std::array<uint8_t, 256> kSZP = [] {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int bits = 0;
        for (int b = 0; b < 8; ++b)
            bits += (v >> b) & 1;
        t[v] = kSZ[v] | (bits % 2 == 0 ? FLAG_PV : 0);
    }
    return t;
}();

// H, P/V and C of an 8-bit sum or difference, indexed by bits 4 to 8 of (a XOR b XOR result):
// bit 4 is the carry into bit 4, bit 7 the carry into bit 7 and bit 8 the carry out of bit 7.
// Signed overflow is a carry into bit 7 that differs from the carry out of it.
inline constexpr std::array<uint8_t, 32> kHalfOverflowCarry = [] {
    std::array<uint8_t, 32> t{};
    for (int i = 0; i < 32; ++i) {
        const bool half = i & 0x01, into7 = i & 0x08, out7 = i & 0x10;
        t[i] = (half ? FLAG_H : 0) | (into7 != out7 ? FLAG_PV : 0) | (out7 ? FLAG_C : 0);
    }
    return t;
}();

// Flags of INC r and DEC r (all but C, which they keep) by the result: H when the low nibble
// wrapped, P/V at 0x7F -> 0x80 (INC) and 0x80 -> 0x7F (DEC).
inline constexpr std::array<uint8_t, 256> kIncFlags = [] {
    std::array<uint8_t, 256> t{};
    for (int r = 0; r < 256; ++r)
        t[r] = kSZ[r] | ((r & 0x0F) == 0 ? FLAG_H : 0) | (r == 0x80 ? FLAG_PV : 0);
    return t;
}();
inline constexpr std::array<uint8_t, 256> kDecFlags = [] {
    std::array<uint8_t, 256> t{};
    for (int r = 0; r < 256; ++r)
        t[r] = kSZ[r] | FLAG_N | ((r & 0x0F) == 0x0F ? FLAG_H : 0) | (r == 0x7F ? FLAG_PV : 0);
    return t;
}();

// Decimal adjust: the new AF for index A + 256*C + 512*H + 1024*N (flags before DAA).
inline constexpr std::array<uint16_t, 2048> kDaa = [] {
    std::array<uint16_t, 2048> t{};
    for (int idx = 0; idx < 2048; ++idx) {
        const int a = idx & 0xFF;
        const bool c = idx & 0x100, h = idx & 0x200, n = idx & 0x400;
        int correction = 0;
        bool carry = c;
        if (h || (a & 0x0F) > 9) correction |= 0x06;
        if (c || a > 0x99) {
            correction |= 0x60;
            carry = true;
        }
        const int r = (n ? a - correction : a + correction) & 0xFF;
        const bool half = n ? (h && (a & 0x0F) < 6) : ((a & 0x0F) > 9);
        const int f = kSZP[r] | (half ? FLAG_H : 0) | (n ? FLAG_N : 0) | (carry ? FLAG_C : 0);
        t[idx] = static_cast<uint16_t>(r << 8 | f);
    }
    return t;
}();

// T-states of the unprefixed opcodes; conditional branches at their not-taken cost, the prefix
// bytes CB, DD, ED and FD at 0 (the prefixed tables charge the instruction).
// clang-format off
inline constexpr std::array<uint8_t, 256> kCyclesMain = {
    //  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
     4, 10,  7,  6,  4,  4,  7,  4,  4, 11,  7,  6,  4,  4,  7,  4, // 00
     8, 10,  7,  6,  4,  4,  7,  4, 12, 11,  7,  6,  4,  4,  7,  4, // 10
     7, 10, 16,  6,  4,  4,  7,  4,  7, 11, 16,  6,  4,  4,  7,  4, // 20
     7, 10, 13,  6, 11, 11, 10,  4,  7, 11, 13,  6,  4,  4,  7,  4, // 30
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4, // 40
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4, // 50
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4, // 60
     7,  7,  7,  7,  7,  7,  4,  7,  4,  4,  4,  4,  4,  4,  7,  4, // 70
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4, // 80
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4, // 90
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4, // A0
     4,  4,  4,  4,  4,  4,  7,  4,  4,  4,  4,  4,  4,  4,  7,  4, // B0
     5, 10, 10, 10, 10, 11,  7, 11,  5, 10, 10,  0, 10, 17,  7, 11, // C0
     5, 10, 10, 11, 10, 11,  7, 11,  5,  4, 10, 11, 10,  0,  7, 11, // D0
     5, 10, 10, 19, 10, 11,  7, 11,  5,  4, 10,  4, 10,  0,  7, 11, // E0
     5, 10, 10,  4, 10, 11,  7, 11,  5,  6, 10,  4, 10,  0,  7, 11, // F0
};
// clang-format on

// Extra T-states of a taken conditional branch.
constexpr int32_t CYCLES_TAKEN_JR = 5;   // JR cc and DJNZ: 12 / 13 in all
constexpr int32_t CYCLES_TAKEN_CALL = 7; // CALL cc: 17
constexpr int32_t CYCLES_TAKEN_RET = 6;  // RET cc: 11

// CB prefix: 8 on registers, 15 on (HL), 12 for BIT n,(HL).
inline constexpr std::array<uint8_t, 256> kCyclesCb = [] {
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 256; ++op)
        t[op] = (op & 7) != 6 ? 8 : ((op >> 6) == 1 ? 12 : 15);
    return t;
}();

// ED prefix. The repeating block instructions (B0-B3, B8-BB) charge each step themselves, and
// unrecognised opcodes cost nothing beyond the prefix.
// clang-format off
inline constexpr std::array<uint8_t, 256> kCyclesEd = {
    //  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // 00
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // 10
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // 20
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // 30
    12, 12, 15, 20,  8, 14,  8,  9, 12, 12, 15, 20,  0, 14,  0,  9, // 40
    12, 12, 15, 20,  0,  0,  8,  9, 12, 12, 15, 20,  0,  0,  8,  9, // 50
    12, 12, 15, 20,  0,  0,  0, 18, 12, 12, 15, 20,  0,  0,  0, 18, // 60
    12,  0, 15, 20,  0,  0,  0,  0, 12, 12, 15, 20,  0,  0,  0,  0, // 70
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // 80
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // 90
    16, 16, 16, 16,  0,  0,  0,  0, 16, 16, 16, 16,  0,  0,  0,  0, // A0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // B0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // C0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // D0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // E0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // F0
};

// DD and FD prefixes (IX and IY alike). Opcodes without an index-register meaning run as their
// unprefixed form; their 0 here is charged through kCyclesIndexCharged below.
inline constexpr std::array<uint8_t, 256> kCyclesIndex = {
    //  0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F
     0,  0,  0,  0,  0,  0,  0,  0,  0, 15,  0,  0,  0,  0,  0,  0, // 00
     0,  0,  0,  0,  0,  0,  0,  0,  0, 15,  0,  0,  0,  0,  0,  0, // 10
     0, 14, 20, 10,  9,  9,  9,  0,  0, 15, 20, 10,  9,  9,  9,  0, // 20
     0,  0,  0,  0, 23, 23, 19,  0,  0, 15,  0,  0,  0,  0,  0,  0, // 30
     0,  0,  0,  0,  9,  9, 19,  0,  0,  0,  0,  0,  9,  9, 19,  0, // 40
     0,  0,  0,  0,  9,  9, 19,  0,  0,  0,  0,  0,  9,  9, 19,  0, // 50
     9,  9,  9,  9,  9,  9, 19,  9,  9,  9,  9,  9,  9,  9, 19,  9, // 60
    19, 19, 19, 19, 19, 19, 19, 19,  0,  0,  0,  0,  9,  9, 19,  0, // 70
     0,  0,  0,  0,  9,  9, 19,  0,  0,  0,  0,  0,  9,  9, 19,  0, // 80
     0,  0,  0,  0,  9,  9, 19,  0,  0,  0,  0,  0,  9,  9, 19,  0, // 90
     0,  0,  0,  0,  9,  9, 19,  0,  0,  0,  0,  0,  9,  9, 19,  0, // A0
     0,  0,  0,  0,  9,  9, 19,  0,  0,  0,  0,  0,  9,  9, 19,  0, // B0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // C0
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // D0
     0, 14,  0, 23,  0, 15,  0,  0,  0,  8,  0,  0,  0,  0,  0,  0, // E0
     0,  0,  0,  0,  0,  0,  0,  0,  0, 10,  0,  0,  0,  0,  0,  0, // F0
};
// clang-format on

// DD CB d op / FD CB d op: 23 for rotate, shift, RES and SET on (IX+d), 20 for BIT n,(IX+d)
// (every op from 40 to 7F), 0 for the register-copy forms, which do nothing.
inline constexpr std::array<uint8_t, 256> kCyclesIndexCb = [] {
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 256; ++op)
        t[op] = (op >> 6) == 1 ? 20 : ((op & 7) == 6 ? 23 : 0);
    return t;
}();

// No instruction may cost nothing: a program looping on a zero-cost instruction (a prefixed jump
// to itself, or memory full of prefix bytes) would never end its period, the scanline step would
// never run again and the machine, menus included, would stop for good. What the tables above
// leave at 0 is therefore charged as the chip charges it: a DD/FD opcode without an index meaning
// costs its unprefixed form, a prefix given up for another prefix 4, an unrecognised ED opcode
// (and the trap opcode) or DD CB register-copy form 8. The repeating block instructions keep
// their 0: they charge their own steps.
inline constexpr std::array<uint8_t, 256> kCyclesIndexCharged = [] {
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 256; ++op) {
        if (kCyclesIndex[op]) t[op] = kCyclesIndex[op];
        else if (op == 0xDD || op == 0xFD || op == 0xED) t[op] = 4;
        else t[op] = kCyclesMain[op]; // CB stays 0: the DD CB table charges it
    }
    return t;
}();

inline constexpr std::array<uint8_t, 256> kCyclesEdCharged = [] {
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 256; ++op) {
        const bool repeating = (op >= 0xB0 && op <= 0xB3) || (op >= 0xB8 && op <= 0xBB);
        if (kCyclesEd[op] || repeating) t[op] = kCyclesEd[op];
        else t[op] = op == 0xED ? 4 : 8;
    }
    return t;
}();

inline constexpr std::array<uint8_t, 256> kCyclesIndexCbCharged = [] {
    std::array<uint8_t, 256> t{};
    for (int op = 0; op < 256; ++op) t[op] = kCyclesIndexCb[op] ? kCyclesIndexCb[op] : 8;
    return t;
}();

} // namespace z80
