#pragma once
// A flat 64 KB CP/M machine for running Z80 test programs such as the instruction exercisers.
//
// Memory layout: the program at 0x0100, "JP 0F000h" at the BDOS entry 0x0005 (its address field
// doubles as the top of the stack), the trap bytes ED FE C9 at 0xF000 (BDOS call, then RET) and
// ED FE at 0x0000 (warm boot: the run ends).
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/z80.h"

constexpr uint16_t CPM_WARM_BOOT = 0x0000;  // a jump here ends the program
constexpr uint16_t CPM_BDOS_ENTRY = 0x0005; // CALL 5 with the function number in C
constexpr uint16_t CPM_BDOS_TRAP = 0xF000;  // where the entry jumps to; also the initial SP
constexpr uint16_t CPM_TPA = 0x0100;        // load and start address of a .com program
constexpr uint8_t BDOS_CONSOLE_OUTPUT = 2;  // print the character in E
constexpr uint8_t BDOS_PRINT_STRING = 9;    // print the '$'-terminated string at DE
constexpr int32_t CPM_SLICE = 1 << 20;      // cycles per period; no interrupts ever arrive

// Test table of the exercisers: 16-bit pointers to the test descriptors, ended by 0x0000.
constexpr uint16_t ZEX_TEST_TABLE = 0x013A;
constexpr int ZEX_TEST_COUNT = 67;

struct CpmBus {
    CpuState& cpu;
    std::array<uint8_t, 0x10000> mem{};
    std::string console;   // everything the program printed
    FILE* echo = nullptr;  // also written here as it is printed, when set
    bool finished = false; // the program jumped to 0x0000
    bool keep_running = true;
    uint64_t cycles_granted = 0; // sum of all budgets handed to the CPU
    uint64_t max_cycles = 0;     // non-zero: give up once this many cycles were granted

    explicit CpmBus(CpuState& c) : cpu(c) {}

    uint8_t read(uint16_t a) const { return mem[a]; }
    void write(uint16_t a, uint8_t v) { mem[a] = v; }
    uint8_t in(uint8_t) { return 0xFF; }
    void out(uint8_t, uint8_t) {}
    uint16_t scanline_step() {
        cpu.cycles_per_slice = CPM_SLICE;
        cycles_granted += CPM_SLICE;
        if (max_cycles && cycles_granted >= max_cycles) keep_running = false;
        return REQ_NONE;
    }
    bool running() const { return keep_running; }

    void print(char ch) {
        console.push_back(ch);
        if (echo) {
            std::fputc(ch, echo);
            if (ch == '\n') std::fflush(echo);
        }
    }

    void bios_trap() {
        const uint16_t at = static_cast<uint16_t>(cpu.pc - 2);
        if (at == CPM_BDOS_TRAP) {
            const uint8_t function = static_cast<uint8_t>(cpu.bc);
            if (function == BDOS_CONSOLE_OUTPUT) {
                print(static_cast<char>(cpu.de & 0xFF));
            } else if (function == BDOS_PRINT_STRING) {
                for (uint16_t a = cpu.de; mem[a] != '$'; ++a)
                    print(static_cast<char>(mem[a]));
            }
        } else if (at == CPM_WARM_BOOT) {
            finished = true;
            stop();
        }
    }

    // Ends the period at once; cpu_run returns after the next scanline step.
    void stop() {
        cpu.cycles_left = 0;
        cpu.cycles_saved = 0;
        keep_running = false;
    }
};

struct CpmMachine {
    CpuState cpu{};
    CpmBus bus{cpu};

    // Loads a .com image and sets the CPU up to start it. False when it does not fit.
    bool load(const std::vector<uint8_t>& program) {
        if (program.size() > CPM_BDOS_TRAP - CPM_TPA) return false;
        bus.mem.fill(0);
        std::copy(program.begin(), program.end(), bus.mem.begin() + CPM_TPA);
        const uint8_t boot[] = {0xED, 0xFE};
        const uint8_t bdos_entry[] = {0xC3, CPM_BDOS_TRAP & 0xFF, CPM_BDOS_TRAP >> 8};
        const uint8_t bdos[] = {0xED, 0xFE, 0xC9};
        std::copy(std::begin(boot), std::end(boot), bus.mem.begin() + CPM_WARM_BOOT);
        std::copy(std::begin(bdos_entry), std::end(bdos_entry), bus.mem.begin() + CPM_BDOS_ENTRY);
        std::copy(std::begin(bdos), std::end(bdos), bus.mem.begin() + CPM_BDOS_TRAP);
        cpu.cycles_per_slice = CPM_SLICE;
        cpu_reset(cpu);
        cpu.pc = CPM_TPA;
        cpu.sp = CPM_BDOS_TRAP;
        bus.cycles_granted = CPM_SLICE;
        return true;
    }

    // Exercisers only: ends the test table after the first `count` tests.
    void limit_zex_tests(int count) {
        if (count < 0 || count >= ZEX_TEST_COUNT) return;
        const uint16_t entry = static_cast<uint16_t>(ZEX_TEST_TABLE + 2 * count);
        bus.mem[entry] = 0;
        bus.mem[entry + 1] = 0;
    }

    void run() { cpu_run(cpu, bus); }

    // T-states executed so far.
    uint64_t cycles() const { return bus.cycles_granted - static_cast<int64_t>(cpu.cycles_left); }
};

// Reads a whole file; false when it cannot be read.
inline bool cpm_read_file(const std::string& path, std::vector<uint8_t>& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}
