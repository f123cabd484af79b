#include "video/vdp_command.h"

#include "video/vdp.h"

// Interim engine: commands are accepted and stored but do nothing yet.
void start_command(VdpState&, CommandEngine& cmd, uint8_t value) {
    cmd.command = value >> 4;
    cmd.logic_op = value & 0x0F;
}
void run_command_slice(VdpState&, CommandEngine&) {}
void write_command_color(VdpState& vdp, CommandEngine&, uint8_t value) {
    vdp.Status[2] &= uint8_t(~vdpbit::S2_TR);
    vdp.Status[7] = value;
    vdp.Regs[44] = value;
}
uint8_t read_command_color(VdpState& vdp, CommandEngine&) {
    vdp.Status[2] &= uint8_t(~vdpbit::S2_TR);
    return vdp.Regs[44];
}
void reset_command_engine(VdpState& vdp, CommandEngine& cmd) {
    cmd = CommandEngine{};
    vdp.Status[2] &= uint8_t(~vdpbit::S2_CE);
}
