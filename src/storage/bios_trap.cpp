/*
 * Routes each trap by the address of its opcode: tape entries work on the tape and registers, disk
 * entries also on memory and drives.
 */
#include "storage/bios_trap.h"

#include <cstdio>

#include "core/z80.h"
#include "storage/disk_trap.h"
#include "storage/tape.h"

void bios_trap(CpuState& cpu, MemoryMap& mem, Drives& drives, Tape& tape) {
    // For example, PC 0x4012 gives 0x4010, DSKIO.
    const uint16_t routine = uint16_t(cpu.pc - 2);
    switch (routine) {
    case trap::TAPION:
    case trap::TAPIN:
    case trap::TAPIOF:
    case trap::TAPOON:
    case trap::TAPOUT:
    case trap::TAPOOF:
    case trap::STMOTR: tape_trap(tape, cpu, routine); break;
    case trap::DSKIO:
    case trap::DSKCHG:
    case trap::GETDPB:
    case trap::DSKFMT:
    case trap::DRVOFF: disk_trap(cpu, mem, drives, routine); break;
    // Registers and memory stay untouched here.
    default: std::printf("Unknown BIOS trap called at PC=%04Xh\n", unsigned(routine)); break;
    }
}
