#include "storage/tape.h"

#include <cstring>

#include "core/load_file.h"
#include "storage/bios_trap.h"
#include "storage/trap_registers.h"

using namespace trapcpu;

namespace {

// Makes the stream ready for a transfer in the given direction. After writing, the tape stands
// at the end of what was written, which is the end of the image.
void tape_turn(Tape& t, Tape::Last direction) {
    if (t.last != Tape::Last::None && t.last != direction)
        std::fseek(t.tape_stream, 0, t.last == Tape::Last::Write ? SEEK_END : SEEK_CUR);
    t.last = direction;
}

void tape_rewind(Tape& t) {
    std::rewind(t.tape_stream);
    t.last = Tape::Last::None;
}

// Moves forward to the next multiple of 8, where blocks start.
bool tape_align(Tape& t) {
    const long pos = std::ftell(t.tape_stream);
    if (pos < 0) return false;
    if (pos % 8 == 0) return true;
    t.last = Tape::Last::None; // a seek ends the last direction
    return std::fseek(t.tape_stream, pos + (8 - pos % 8), SEEK_SET) == 0;
}

bool tapion(Tape& t) {
    if (!tape_align(t)) {
        tape_rewind(t);
        return false;
    }
    tape_turn(t, Tape::Last::Read);
    uint8_t block[8];
    while (std::fread(block, 1, sizeof block, t.tape_stream) == sizeof block)
        if (std::memcmp(block, kTapeHeader, sizeof block) == 0) return true;
    tape_rewind(t);
    return false;
}

bool tapin(Tape& t, CpuState& c) {
    tape_turn(t, Tape::Last::Read);
    const int v = std::fgetc(t.tape_stream);
    if (v == EOF) {
        tape_rewind(t);
        return false;
    }
    set_a(c, uint8_t(v));
    return true;
}

// A new block at the end of the image: a failed search or a read past the end has rewound the
// tape, and a save made then must not overwrite the first file. The stream appends every write;
// the padding to the next multiple of 8 is written out.
bool tapoon(Tape& t) {
    if (t.read_only) return false;
    if (std::fseek(t.tape_stream, 0, SEEK_END) != 0) return false;
    t.last = Tape::Last::Write;
    const long end = std::ftell(t.tape_stream);
    if (end < 0) return false;
    static constexpr uint8_t kPadding[8] = {};
    const size_t pad = size_t((8 - end % 8) % 8);
    return std::fwrite(kPadding, 1, pad, t.tape_stream) == pad &&
           std::fwrite(kTapeHeader, 1, sizeof kTapeHeader, t.tape_stream) == sizeof kTapeHeader;
}

bool tapout(Tape& t, uint8_t v) {
    if (t.read_only) return false;
    tape_turn(t, Tape::Last::Write);
    return std::fputc(v, t.tape_stream) != EOF;
}

} // namespace

bool open_tape(Tape& tape, const char* path) {
    if (tape.tape_stream) std::fclose(tape.tape_stream);
    tape.tape_stream = nullptr;
    tape.read_only = false;
    tape.last = Tape::Last::None;
    if (!path || !*path) return false;
    // Opened for appending: every write goes to the end, wherever reading stands.
    tape.tape_stream = fopen_regular(path, "a+b");
    if (!tape.tape_stream) {
        tape.tape_stream = fopen_regular(path, "rb");
        tape.read_only = tape.tape_stream != nullptr;
    }
    if (tape.tape_stream) std::rewind(tape.tape_stream); // the tape starts at its beginning
    return tape.tape_stream != nullptr;
}

// Every tape routine fails with carry set when there is no tape; otherwise carry clear means
// done. A failed write is reported the same way, as the BIOS reports an aborted one.
void tape_trap(Tape& t, CpuState& c, uint16_t routine) {
    if (!t.tape_stream) return set_carry(c);
    bool ok = true;
    switch (routine) {
    case trap::TAPION: ok = tapion(t); break;
    case trap::TAPIN: ok = tapin(t, c); break;
    case trap::TAPOON: ok = tapoon(t); break;
    case trap::TAPOUT: ok = tapout(t, reg_a(c)); break;
    default: break; // TAPIOF, TAPOOF, STMOTR: nothing to do
    }
    if (ok)
        clear_carry(c);
    else
        set_carry(c);
}
