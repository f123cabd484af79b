#pragma once
// The BIOS tape routines and the disk ROM's driver routines, done on host files. Machine start
// writes ED FE C9 over their entry points; the Z80 calls bios_trap for ED FE with PC past the two
// bytes, and the RET that follows returns to the caller.
#include <cstdint>

struct CpuState;
struct MemoryMap;
struct Drives;
struct Tape;

// Entry points of the trapped routines (the trap opcode sits at these addresses): the tape
// routines in the main BIOS ROM, the disk driver in the disk ROM as seen at 0x4000.
namespace trap {
constexpr uint16_t TAPION = 0x00E1; // find the next tape block header
constexpr uint16_t TAPIN = 0x00E4;  // read one tape byte into A
constexpr uint16_t TAPIOF = 0x00E7; // end of tape input
constexpr uint16_t TAPOON = 0x00EA; // write a tape block header
constexpr uint16_t TAPOUT = 0x00ED; // write A to the tape
constexpr uint16_t TAPOOF = 0x00F0; // end of tape output
constexpr uint16_t STMOTR = 0x00F3; // cassette motor
constexpr uint16_t DSKIO = 0x4010;  // read or write sectors
constexpr uint16_t DSKCHG = 0x4013; // disk change check, then the parameter block
constexpr uint16_t GETDPB = 0x4016; // build the drive parameter block
constexpr uint16_t DSKFMT = 0x401C; // format a disk
constexpr uint16_t DRVOFF = 0x401F; // drive motors off

// Where machine start writes the trap bytes.
constexpr uint16_t kTapeRoutines[] = {TAPION, TAPIN, TAPIOF, TAPOON, TAPOUT, TAPOOF, STMOTR};
constexpr uint16_t kDiskRoutines[] = {DSKIO, DSKCHG, GETDPB, DSKFMT, DRVOFF};
constexpr uint16_t DISK_ROM_BASE = 0x4000; // the disk ROM's first byte as the Z80 sees it
// The trap opcode ED FE and the RET after it.
constexpr uint8_t kTrapBytes[3] = {0xED, 0xFE, 0xC9};
} // namespace trap

// ED FE executed: the routine at cpu.pc - 2 is done on the drives' disk images and the tape.
void bios_trap(CpuState& cpu, MemoryMap& mem, Drives& drives, Tape& tape);
