#pragma once
// Register access of the trapped routines: their arguments and results travel in the Z80's
// registers and carry flag, as the BIOS defines them.
#include <cstdint>

#include "core/z80.h"

namespace trapcpu {

inline uint8_t reg_a(const CpuState& c) {
    return uint8_t(c.af >> 8);
}
inline uint8_t reg_b(const CpuState& c) {
    return uint8_t(c.bc >> 8);
}
inline uint8_t reg_c(const CpuState& c) {
    return uint8_t(c.bc);
}
inline uint8_t reg_d(const CpuState& c) {
    return uint8_t(c.de >> 8);
}
inline void set_a(CpuState& c, uint8_t v) {
    c.af = uint16_t((c.af & 0x00FF) | (v << 8));
}
inline void set_b(CpuState& c, uint8_t v) {
    c.bc = uint16_t((c.bc & 0x00FF) | (v << 8));
}
inline void set_carry(CpuState& c) {
    c.af |= FLAG_C;
}
inline void clear_carry(CpuState& c) {
    c.af &= uint16_t(~FLAG_C);
}

} // namespace trapcpu
