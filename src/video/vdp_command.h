#pragma once
#include <cstdint>

struct VdpState;

// Command codes (upper nibble of R#46).
namespace vdpcmd {
constexpr uint8_t ABRT = 0;  // stop the command in progress
constexpr uint8_t POINT = 4; // read one pixel into S#7
constexpr uint8_t PSET = 5;  // write one pixel with a logical operation
constexpr uint8_t SRCH = 6;  // search a row for a colour
constexpr uint8_t LINE = 7;  // draw a line
constexpr uint8_t LMMV = 8;  // fill a rectangle with pixels
constexpr uint8_t LMMM = 9;  // copy a rectangle pixel by pixel
constexpr uint8_t LMCM = 10; // VRAM to CPU, pixels
constexpr uint8_t LMMC = 11; // CPU to VRAM, pixels
constexpr uint8_t HMMV = 12; // fill a rectangle with bytes
constexpr uint8_t HMMM = 13; // copy a rectangle byte by byte
constexpr uint8_t YMMM = 14; // copy rows byte by byte, X shared
constexpr uint8_t HMMC = 15; // CPU to VRAM, bytes
} // namespace vdpcmd

// Bits of R#45 (ARG).
namespace vdparg {
constexpr uint8_t MAJ = 0x01; // LINE: Y is the long side
constexpr uint8_t EQ = 0x02;  // SRCH: stop at the first pixel that differs from the colour
constexpr uint8_t DIX = 0x04; // X runs leftwards
constexpr uint8_t DIY = 0x08; // Y runs upwards
} // namespace vdparg

// Time budget the scanline step gives the command engine on every line.
constexpr int32_t COMMAND_SLICE = 12500;

// The V9938 command engine: fills, copies, logical operations, lines, searches and CPU transfers
// through R#44 and S#7, spread over time by a per-scanline budget.
struct CommandEngine {
    // Command in progress, or none. The handler is chosen at command start for the screen mode
    // of that moment, so a mode change while it runs cannot take it outside its geometry.
    void (*handler)(VdpState&, CommandEngine&) = nullptr;
    uint8_t command = 0;    // upper nibble of the command byte
    uint8_t logic_op = 0;   // lower nibble of the command byte
    uint8_t color = 0;      // CLR at command start (masked to the pixel width for pixel commands)
    int32_t sx = 0, dx = 0; // row start X (LINE: dx is the current X)
    int32_t sy = 0, dy = 0; // current source and destination rows (LINE: dy is the current Y)
    int32_t step_x = 1;     // +/-1, or +/- pixels per byte for the byte commands
    int32_t step_y = 1;     // +/-1
    int32_t row_units = 0;  // NX in pixels or bytes
    int32_t rows_left = 0;  // NY still to do
    int32_t width = 256;    // 256 or 512 by mode
    int32_t cur_sx = 0;     // current source X (LINE: error term)
    int32_t cur_dx = 0;     // current destination X (LINE: dots drawn)
    int32_t units_left = 0; // units left in the row (LINE: NX; SRCH: the EQ bit)
    int32_t op_budget = 1;  // signed time budget
};

void start_command(VdpState& vdp, CommandEngine& cmd, uint8_t value);
void run_command_slice(VdpState& vdp, CommandEngine& cmd);
void write_command_color(VdpState& vdp, CommandEngine& cmd, uint8_t value);
uint8_t read_command_color(VdpState& vdp, CommandEngine& cmd);
// Ends a command in progress (machine start, reset and state load): the engine goes back to its
// initial record and CE is cleared, so that software waiting for CE sees the command finished.
void reset_command_engine(VdpState& vdp, CommandEngine& cmd);
