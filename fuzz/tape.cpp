// Tape images behind the BIOS tape routines: TAPION and TAPIN (and the writing routines, as a
// program may mix them) called as the Z80 calls them, on an image made of the input's bytes.
//
// Input: byte 0 the number of calls, that many call bytes, the image. A call byte selects the
// routine in bits 0..2 (TAPION, TAPIN, TAPIOF, TAPOON, TAPOUT, TAPOOF, STMOTR; 7: TAPIN again)
// and gives TAPOUT's byte in A; bit 7 reads the block that follows a found header to its end.
#include <cstddef>
#include <cstdint>

#include "core/machine.h"
#include "fuzz_util.h"
#include "storage/bios_trap.h"
#include "storage/tape.h"

namespace {

constexpr uint16_t kRoutines[8] = {trap::TAPION, trap::TAPIN,  trap::TAPIOF, trap::TAPOON,
                                   trap::TAPOUT, trap::TAPOOF, trap::STMOTR, trap::TAPIN};
constexpr uint8_t CALL_READ_BLOCK = 0x80;
// A block read stops after this many bytes (a header block is 16 bytes, a data block longer).
constexpr int BLOCK_READ_LIMIT = 4096;

void call(Machine& m, uint16_t routine, uint8_t a) {
    m.cpu.af = uint16_t(a << 8 | (m.cpu.af & 0xFF));
    m.cpu.pc = uint16_t(routine + 2);
    m.bios_trap();
}

bool carry(const Machine& m) {
    return m.cpu.af & FLAG_C;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size < 1 + size_t(data[0])) return 0;
    const size_t count = data[0];
    const uint8_t* calls = data + 1;
    const uint8_t* image = calls + count;
    const size_t image_size = size - 1 - count;

    Machine m;
    const std::string path = fuzz::scratch_file("tape.cas");
    fuzz::write_file(path, image, image_size);
    if (!open_tape(m.tape, path.c_str())) __builtin_trap();

    for (size_t i = 0; i < count; ++i) {
        const uint8_t c = calls[i];
        const uint16_t routine = kRoutines[c & 7];
        call(m, routine, c);
        if (routine == trap::TAPION && !carry(m) && (c & CALL_READ_BLOCK))
            for (int n = 0; n < BLOCK_READ_LIMIT; ++n) {
                call(m, trap::TAPIN, 0);
                if (carry(m)) break;
            }
    }
    open_tape(m.tape, nullptr);
    return 0;
}
