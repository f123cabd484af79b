#pragma once
// The cassette: a host file in place of the tape recorder, read and written by the BIOS tape
// routines (their traps).
#include <cstdint>
#include <cstdio>

struct CpuState;

// Tape image (".cas"): the BIOS data bytes, each block starting at a file offset that is a
// multiple of 8 with the 8-byte block header. Opened at machine start from "default.cas".
// Reading moves through the image and rewinds at its end; writing always adds to the end, so a
// save never lands on a file already on the tape.
struct Tape {
    FILE* tape_stream = nullptr;
    bool read_only = false; // the image could only be opened for reading: every write fails
    // Direction of the last transfer: a stream opened for update needs a seek between a write
    // and a following read (and the other way round).
    enum class Last : uint8_t { None, Read, Write } last = Last::None;

    Tape() = default;
    Tape(const Tape&) = delete;
    Tape& operator=(const Tape&) = delete;
    ~Tape() {
        if (tape_stream) std::fclose(tape_stream);
    }
};

// The 8-byte header that starts every tape block.
constexpr uint8_t kTapeHeader[8] = {0x1F, 0xA6, 0xDE, 0xBA, 0xCC, 0x13, 0x7D, 0x74};

// Opens the tape image, a regular file, for reading and writing, or for reading alone when it
// cannot be written (nullptr or "" takes the tape out); false when there is no tape afterwards.
bool open_tape(Tape& tape, const char* path);

// One of the BIOS tape routines (its entry point in `routine`), done on the tape: carry clear
// when it succeeded, set when it failed or there is no tape.
void tape_trap(Tape& tape, CpuState& cpu, uint16_t routine);
