#include "storage/bios_trap.h"

#include "core/machine.h"

bool open_tape(Tape& tape, const char* path) {
    if (tape.tape_stream) std::fclose(tape.tape_stream);
    tape.tape_stream = path ? std::fopen(path, "r+b") : nullptr;
    return tape.tape_stream != nullptr;
}

// Interim handler until the disk and tape routines land: every address is unknown.
void bios_trap(Machine& m) {
    std::printf("Unknown BIOS trap called at PC=%04Xh\n", unsigned(uint16_t(m.cpu.pc - 2)));
}
