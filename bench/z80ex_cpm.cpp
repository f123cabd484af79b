// z80ex-cpm: the peer of msx-cpm for the benchmark. It runs a CP/M program (the Z80 exercisers)
// on Debian's z80ex library, one z80ex_step at a time, with the same flat 64 KB RAM, BDOS
// functions 2 and 9 at 0x0005 and the end at a jump to 0x0000, and counts Z80 instructions, so
// both cores can be compared on the same instruction stream.
//   z80ex-cpm [--tests N] [--stats] FILE.com
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <z80ex/z80ex.h>
}

namespace {

struct Cpm {
    uint8_t mem[0x10000] = {};
};

Z80EX_BYTE mem_read(Z80EX_CONTEXT*, Z80EX_WORD addr, int, void* user) { return static_cast<Cpm*>(user)->mem[addr]; }
void mem_write(Z80EX_CONTEXT*, Z80EX_WORD addr, Z80EX_BYTE value, void* user) { static_cast<Cpm*>(user)->mem[addr] = value; }
Z80EX_BYTE port_read(Z80EX_CONTEXT*, Z80EX_WORD, void*) { return 0xFF; }
void port_write(Z80EX_CONTEXT*, Z80EX_WORD, Z80EX_BYTE, void*) {}
Z80EX_BYTE int_read(Z80EX_CONTEXT*, void*) { return 0xFF; }

constexpr uint16_t kTestTable = 0x013A; // the exercisers' list of test pointers

} // namespace

int main(int argc, char** argv) {
    long tests = -1;
    bool stats = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--tests") && i + 1 < argc) tests = std::atol(argv[++i]);
        else if (!std::strcmp(argv[i], "--stats")) stats = true;
        else if (argv[i][0] != '-') file = argv[i];
        else {
            std::fprintf(stderr, "usage: z80ex-cpm [--tests N] [--stats] FILE.com\n");
            return 2;
        }
    }
    if (!file) {
        std::fprintf(stderr, "usage: z80ex-cpm [--tests N] [--stats] FILE.com\n");
        return 2;
    }
    Cpm cpm;
    FILE* f = std::fopen(file, "rb");
    if (!f) {
        std::fprintf(stderr, "z80ex-cpm: cannot read \"%s\"\n", file);
        return 2;
    }
    const size_t n = std::fread(cpm.mem + 0x100, 1, 0x10000 - 0x100, f);
    std::fclose(f);
    (void)n;
    // JP F000h at the BDOS entry: the word at 0006h becomes the program's stack pointer.
    cpm.mem[5] = 0xC3;
    cpm.mem[6] = 0x00;
    cpm.mem[7] = 0xF0;
    if (tests >= 0) {
        cpm.mem[kTestTable + 2 * tests] = 0;
        cpm.mem[kTestTable + 2 * tests + 1] = 0;
    }
    Z80EX_CONTEXT* z = z80ex_create(mem_read, &cpm, mem_write, &cpm, port_read, nullptr, port_write, nullptr,
                                    int_read, nullptr);
    z80ex_set_reg(z, regPC, 0x0100);
    z80ex_set_reg(z, regSP, 0xF000);
    uint64_t tstates = 0, instructions = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (;;) {
        const uint16_t pc = z80ex_get_reg(z, regPC);
        if (pc == 0x0000) break;
        if (pc == 0x0005) {
            const uint16_t bc = z80ex_get_reg(z, regBC), de = z80ex_get_reg(z, regDE);
            if ((bc & 0xFF) == 2) {
                std::putchar(de & 0xFF);
            } else if ((bc & 0xFF) == 9) {
                for (uint16_t a = de; cpm.mem[a] != '$'; ++a) std::putchar(cpm.mem[a]);
            }
            // Return as RET would.
            const uint16_t sp = z80ex_get_reg(z, regSP);
            z80ex_set_reg(z, regPC, uint16_t(cpm.mem[sp] | cpm.mem[uint16_t(sp + 1)] << 8));
            z80ex_set_reg(z, regSP, uint16_t(sp + 2));
            continue;
        }
        tstates += unsigned(z80ex_step(z));
        if (z80ex_last_op_type(z) == 0) ++instructions;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::fflush(stdout);
    z80ex_destroy(z);
    if (stats)
        std::fprintf(stderr, "tstates=%llu instructions=%llu wall_s=%.3f mhz=%.1f\n", (unsigned long long)tstates,
                     (unsigned long long)instructions, wall, wall > 0 ? double(tstates) / wall / 1e6 : 0.0);
    return 0;
}
