#pragma once
#include <cstdint>
#include <ctime>
#include <vector>

struct Machine;

// The 8255 PPI, in the byte order the save state stores.
struct Ppi {
    uint8_t latch_a = 0, latch_b = 0, latch_c = 0;
    uint8_t control = 0x9B;
    uint8_t out_a = 0, out_b = 0, out_c = 0;
    uint8_t in_a = 0, in_b = 0, in_c = 0;
};
static_assert(sizeof(Ppi) == 10);

// PPI control word bits: a set bit makes the port (or half of port C) an input.
namespace ppibit {
constexpr uint8_t MODE_SET = 0x80;
constexpr uint8_t A_INPUT = 0x10;
constexpr uint8_t C_HIGH_INPUT = 0x08;
constexpr uint8_t B_INPUT = 0x02;
constexpr uint8_t C_LOW_INPUT = 0x01;
} // namespace ppibit

constexpr int CMOS_SIZE = 52; // four blocks of 13 clock registers

struct Rtc {
    uint8_t register_select = 0;
    uint8_t mode = 0;
    uint8_t cmos[CMOS_SIZE] = {};
};

// The clock chip's date and time. The host's is read once at machine start; from then on the
// clock advances with the emulated clock (cycles / Z80_CLOCK_HZ), so a program timing itself by
// it sees as many seconds pass as its frames take, whatever the speed of the emulation.
struct RtcClock {
    bool started = false;
    time_t start_time = 0;       // the host's time at the start, whole seconds
    uint64_t start_cycles = 0;   // emulated cycles at the start
    uint32_t start_fraction = 0; // the part of start_time's second already gone, in cycles
    time_t shown = -1;           // the time `local` was made from
    std::tm local = {};
};

constexpr int KANJI_ROM_SIZE = 128 * 1024;

struct Kanji {
    std::vector<uint8_t> image; // "kanji.rom", or empty
    uint32_t address = 0;       // 17 bits
    uint8_t counter = 0;        // 5 bits
};

// Joystick bits (joystick_state, active high).
namespace joybit {
constexpr uint8_t UP = 0x01, DOWN = 0x02, LEFT = 0x04, RIGHT = 0x08, FIRE_A = 0x10, FIRE_B = 0x20;
}

void ppi_reset(Ppi& ppi);
void ppi_write(Ppi& ppi, int reg, uint8_t value);
uint8_t ppi_read(const Ppi& ppi, int reg);
void port_write(Machine& m, uint8_t port, uint8_t value);
uint8_t port_read(Machine& m, uint8_t port);
// Clock memory used when "cmos.rom" is missing.
void rtc_default_cmos(Rtc& rtc);
// Sets the clock chip to the host's date and time (Machine::host_time, or the system clock),
// from the emulated moment now. Machine start does this.
void rtc_start_clock(Machine& m);
