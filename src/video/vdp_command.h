#pragma once
#include <cstdint>

struct VdpState;

// The V9938 command engine: fills, copies, logical operations, lines, searches and CPU transfers
// through R#44 and S#7, spread over time by a per-scanline budget.
struct CommandEngine {
    void (*handler)(VdpState&, CommandEngine&) = nullptr; // command in progress, or none
    uint8_t command = 0;
    uint8_t logic_op = 0;
    uint8_t color = 0;
    int32_t sx = 0, dx = 0, sy = 0, dy = 0;
    int32_t step_x = 1, step_y = 1;
    int32_t row_units = 0, rows_left = 0, width = 256;
    int32_t cur_sx = 0, cur_dx = 0;
    int32_t units_left = 0;
    int32_t op_budget = 1;
};

void start_command(VdpState& vdp, CommandEngine& cmd, uint8_t value);
void run_command_slice(VdpState& vdp, CommandEngine& cmd);
void write_command_color(VdpState& vdp, CommandEngine& cmd, uint8_t value);
uint8_t read_command_color(VdpState& vdp, CommandEngine& cmd);
// Drops a command in progress (machine start, reset and state load).
void reset_command_engine(VdpState& vdp, CommandEngine& cmd);
