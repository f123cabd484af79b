#pragma once
#include <cstdint>
#include <cstdio>

constexpr uint8_t PRINTER_STATUS_READY = 0xFD; // port 0x90: bit 1 (busy) clear

// Every byte sent to port 0x91 goes unchanged to the printer stream (standard output).
struct Printer {
    FILE* printer_stream = stdout;
};

inline void printer_write(Printer& p, uint8_t byte) {
    if (p.printer_stream) std::fputc(byte, p.printer_stream);
}
