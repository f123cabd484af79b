#pragma once
#include <cstdio>

struct Machine;

// Tape image (".cas") used by the tape traps; opened at machine start from "default.cas".
struct Tape {
    FILE* tape_stream = nullptr;
    Tape() = default;
    Tape(const Tape&) = delete;
    Tape& operator=(const Tape&) = delete;
    ~Tape() { if (tape_stream) std::fclose(tape_stream); }
};

// Opens (or closes, with nullptr) the tape image for reading and writing.
bool open_tape(Tape& tape, const char* path);

// ED FE executed: the routine at cpu.pc - 2 is done on the host's disk images and tape.
void bios_trap(Machine& m);
