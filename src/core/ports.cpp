/*
 * Decodes the Z80's I/O ports and passes each access to the VDP, sound, printer, PPI, clock, kanji
 * ROM or RAM mapper. port_write and port_read are the entry points; the PPI and clock chips are
 * emulated here, and the other devices are mostly reached through calls. Several devices take two
 * steps, a write that latches a register number or address and then a data access that uses it, so
 * the latches in Machine carry state between calls. PPI output also steers the rest: port A
 * selects the primary slots and the low half of port C the keyboard row.
 */
#include "core/ports.h"

#include "core/machine.h"
#include "sound/audio_output.h"
#include "video/vdp.h"

namespace {

constexpr int PSG_REG_JOYSTICK = 14; // I/O port A: joystick lines and cassette input
constexpr int PSG_REG_PORT_B = 15;   // I/O port B: joystick select (reads 0 here)
constexpr uint8_t JOY_PIN_HIGH = 0x40; // bit 6 of register 14 reads 1

// Recomputes the output pins from the latches and the control word. A port set to input drives 0,
// while its latch keeps the value for when it becomes an output again.
void ppi_update_outputs(Ppi& p) {
    p.out_a = (p.control & ppibit::A_INPUT) ? 0 : p.latch_a;
    p.out_b = (p.control & ppibit::B_INPUT) ? 0 : p.latch_b;
    uint8_t lo = (p.control & ppibit::C_LOW_INPUT) ? 0 : (p.latch_c & 0x0F);
    uint8_t hi = (p.control & ppibit::C_HIGH_INPUT) ? 0 : (p.latch_c & 0xF0);
    p.out_c = lo | hi;
}

// A program's writes to the time registers (block 0) are kept in the clock memory but never
// read back: the clock always shows the time it counts from the host's, and a program cannot
// set it.
void rtc_write(Machine& m, uint8_t v) {
    Rtc& rtc = m.rtc;
    const int reg = rtc.register_select;
    if (reg == 13) {
        rtc.mode = v;
    } else if (reg < 13) {
        // The largest index is 3 * 13 + 12 = 51, the last byte of cmos. Registers 14 and 15 are
        // ignored, as they would run into the next block.
        rtc.cmos[(rtc.mode & 3) * 13 + reg] = v;
    }
}

uint8_t rtc_read(Machine& m) {
    Rtc& rtc = m.rtc;
    const int reg = rtc.register_select;
    // The registers are four bits wide, so reads set the upper half to ones.
    if (reg == 13) return rtc.mode | 0xF0;
    if (reg > 13) return 0xFF;
    const int block = rtc.mode & 3;
    if (block != 0) return (rtc.cmos[block * 13 + reg] & 0x0F) | 0xF0;
    RtcClock& clock = m.rtc_clock;
    if (!clock.started) rtc_start_clock(m); // a machine read before any start
    // A 64-bit division, made only when a program reads a time register.
    const uint64_t elapsed = m.emulated_cycles - clock.start_cycles + clock.start_fraction;
    // Because start_fraction counts as time already elapsed, a clock started half a second into a
    // host second ticks over after half a second of emulated cycles.
    const time_t now = clock.start_time + time_t(elapsed / Z80_CLOCK_HZ);
    // Local time is worked out again only when the second changes; the digits of one second share
    // the cached result.
    if (now != clock.shown) {
        clock.shown = now;
        localtime_r(&now, &clock.local);
    }
    const std::tm& t = clock.local;
    // Years count from 1980 and the registers hold two digits: 2025 gives 45, so register 11 reads
    // 5 and register 12 reads 4.
    const int year = t.tm_year + 1900 - 1980;
    int value = 0;
    switch (reg) {
    case 0: value = t.tm_sec % 10; break;
    case 1: value = t.tm_sec / 10; break;
    case 2: value = t.tm_min % 10; break;
    case 3: value = t.tm_min / 10; break;
    case 4: value = t.tm_hour % 10; break;
    case 5: value = t.tm_hour / 10; break;
    case 6: value = t.tm_wday; break;
    case 7: value = t.tm_mday % 10; break;
    case 8: value = t.tm_mday / 10; break;
    case 9: value = (t.tm_mon + 1) % 10; break;
    case 10: value = (t.tm_mon + 1) / 10; break;
    case 11: value = year % 10; break;
    case 12: value = (year / 10) % 10; break;
    }
    return uint8_t((value & 0x0F) | 0xF0);
}

} // namespace

void ppi_reset(Ppi& ppi) {
    ppi = Ppi{};
    // 0x9B makes all ports inputs. The outputs are already 0 from the fresh Ppi, which agrees with
    // that, so no update is needed.
    ppi.control = 0x9B;
}

void ppi_write(Ppi& p, int reg, uint8_t v) {
    switch (reg & 3) {
    case 0: p.latch_a = v; break;
    case 1: p.latch_b = v; break;
    case 2: p.latch_c = v; break;
    case 3:
        if (v & ppibit::MODE_SET) {
            p.control = v;
        } else {
            // Without MODE_SET the byte changes one bit of port C: bits 1 to 3 number it and bit 0
            // is its new value. 0x0F sets bit 7, 0x0E clears it.
            const uint8_t bit = uint8_t(1 << ((v >> 1) & 7));
            if (v & 1)
                p.latch_c |= bit;
            else
                p.latch_c &= uint8_t(~bit);
        }
        break;
    }
    ppi_update_outputs(p);
}

// An output port reads back its latch, an input port the value last placed in in_a, in_b or in_c.
uint8_t ppi_read(const Ppi& p, int reg) {
    switch (reg & 3) {
    case 0: return (p.control & ppibit::A_INPUT) ? p.in_a : p.latch_a;
    case 1: return (p.control & ppibit::B_INPUT) ? p.in_b : p.latch_b;
    case 2: {
        uint8_t lo = (p.control & ppibit::C_LOW_INPUT) ? (p.in_c & 0x0F) : (p.latch_c & 0x0F);
        uint8_t hi = (p.control & ppibit::C_HIGH_INPUT) ? (p.in_c & 0xF0) : (p.latch_c & 0xF0);
        return lo | hi;
    }
    default: return p.control;
    }
}

void rtc_start_clock(Machine& m) {
    RtcClock& clock = m.rtc_clock;
    clock.started = true;
    clock.start_cycles = m.emulated_cycles;
    clock.start_fraction = 0;
    // No real time matches -1 here, so the next read of a time register refreshes `local`.
    clock.shown = -1;
    // host_time gives whole seconds only, so the fraction stays 0 on this path.
    if (m.host_time) {
        clock.start_time = m.host_time();
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    clock.start_time = now.tv_sec;
    // The product needs 64 bits before the division; 500000000 ns becomes half of Z80_CLOCK_HZ.
    clock.start_fraction = uint32_t(uint64_t(now.tv_nsec) * Z80_CLOCK_HZ / 1000000000u);
}

void rtc_default_cmos(Rtc& rtc) {
    for (auto& b : rtc.cmos) b = 0;
    const uint8_t block2[5] = {0x28, 0x50, 0x0F, 0x04, 0x04}; // registers 4..8 of block 2
    // Fills cmos[30] to cmos[34].
    for (int i = 0; i < 5; ++i) rtc.cmos[2 * 13 + 4 + i] = block2[i];
}

void port_write(Machine& m, uint8_t port, uint8_t v) {
    switch (port) {
    case 0x7C: m.opll_latch = v; break;
    case 0x7D: write_opll(m.audio.get(), m.opll_latch, v); break;
    case 0x91: printer_write(m.printer, v); break;
    case 0x98: case 0x99: case 0x9A: case 0x9B:
        write_vdp_port(m.vdp, port, v);
        set_int_request(m); // a register write may raise or drop the interrupt
        break;
    case 0xA0: m.psg_latch = v; break;
    case 0xA1: write_psg(m.audio.get(), m.psg_latch, v); break;
    case 0xA8: case 0xA9: case 0xAA: case 0xAB: {
        ppi_write(m.ppi, port - 0xA8, v);
        if (m.ppi.out_c != m.ppi_port_c_copy) m.ppi_port_c_copy = m.ppi.out_c;
        // Compared after any PPI write, since a control word can change port A's output as well:
        // 0x9B turns it into 0.
        if (m.ppi.out_a != m.mem.primary_register) set_primary_slots(m.mem, m.ppi.out_a);
        break;
    }
    case 0xB4: m.rtc.register_select = v & 0x0F; break;
    case 0xB5: rtc_write(m, v); break;
    case 0xC0: case 0xC1: write_y8950(m.audio.get(), port - 0xC0, v); break;
    case 0xD8:
        // This port sets address bits 5 to 10 and 0xD9 sets bits 11 to 16. Writing 2 here and 1
        // there selects 0x840. Either write restarts the counter.
        m.kanji.address = (m.kanji.address & ~0x7E0u) | (uint32_t(v & 0x3F) << 5);
        m.kanji.counter = 0;
        break;
    case 0xD9:
        m.kanji.address = (m.kanji.address & ~0x1F800u) | (uint32_t(v & 0x3F) << 11);
        m.kanji.counter = 0;
        break;
    case 0xFC: case 0xFD: case 0xFE: case 0xFF: ram_mapper_write(m.mem, port - 0xFC, v); break;
    default: break;
    }
}

uint8_t port_read(Machine& m, uint8_t port) {
    const bool msx_audio = m.config.msx_audio;
    switch (port) {
    case 0x04: return msx_audio ? 2 : 0xFF;
    case 0x05: return msx_audio ? 0 : 0xFF;
    case 0x90: return PRINTER_STATUS_READY;
    case 0x98: case 0x99: {
        const uint8_t value = read_vdp_port(m.vdp, port);
        set_int_request(m); // a status read acknowledges the interrupt
        return value;
    }
    case 0xA2:
        // The lines are active low: with only UP held the register reads 0x7E, with nothing held
        // 0x7F.
        if (m.psg_latch == PSG_REG_JOYSTICK) return uint8_t((~m.joystick_state & 0x3F) | JOY_PIN_HIGH);
        if (m.psg_latch == PSG_REG_PORT_B) return 0;
        return read_psg(m.audio.get(), m.psg_latch);
    case 0xA8: case 0xA9: case 0xAA: case 0xAB:
        // The row is sampled at the read, so port B shows the keys as they are now. key_matrix
        // must have 16 rows, as the index can reach 15.
        m.ppi.in_b = m.key_matrix[m.ppi.out_c & 0x0F];
        return ppi_read(m.ppi, port - 0xA8);
    case 0xB5: return rtc_read(m);
    case 0xC0: case 0xC1: return msx_audio ? read_y8950(m.audio.get(), port - 0xC0) : 0xFF;
    case 0xD9: {
        uint8_t v = 0xFF;
        const uint32_t a = m.kanji.address + m.kanji.counter;
        if (m.kanji.image.size() == KANJI_ROM_SIZE) v = m.kanji.image[a & (KANJI_ROM_SIZE - 1)];
        // Successive reads step through 32 bytes and wrap, so from 0x840 they run to 0x85F and
        // start over. The counter advances even when no ROM is loaded and 0xFF is returned.
        m.kanji.counter = (m.kanji.counter + 1) & 0x1F;
        return v;
    }
    case 0xFC: case 0xFD: case 0xFE: case 0xFF: return ram_mapper_read(m.mem, port - 0xFC);
    default: return 0xFF;
    }
}
