/*
 * Restarts the CPU at address 0 with one period's budget.
 */
#include "core/z80.h"

void cpu_reset(CpuState& cpu) {
    cpu.af = cpu.bc = cpu.de = cpu.hl = 0;
    cpu.ix = cpu.iy = 0;
    cpu.pc = 0;
    cpu.sp = 0xF000;
    cpu.af_alt = cpu.bc_alt = cpu.de_alt = cpu.hl_alt = 0;
    // Drops HALT and a pending EI too, so the old cycles_saved goes unread.
    cpu.iff = 0;
    cpu.i = 0;
    cpu.cycles_left = cpu.cycles_per_slice;
    cpu.int_request = REQ_NONE;
}
