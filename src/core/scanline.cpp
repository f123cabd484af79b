#include "core/machine.h"

using namespace vdpbit;

namespace {

// Per-standard line numbers of the frame.
struct Timing {
    int last_line;          // the counter wraps to 0 after it
    int32_t standard_frame; // cycles of a standard frame
    int vint_line[2];       // vertical interrupt: 192 / 212 lines
    int hint_withdraw[2];   // line interrupt flag withdrawn: 192 / 212 lines
};
constexpr Timing kPal = {312, CYCLES_PER_FRAME_PAL, {244, 254}, {256, 256}};
constexpr Timing kNtsc = {261, CYCLES_PER_FRAME_NTSC, {220, 230}, {235, 245}};

// The blink colours as the 80-column renderer shows them; a change is a change of the picture.
void set_blink_colours(Machine& m, uint8_t fore, uint8_t back) {
    Vdp& v = m.vdp;
    if (v.BlinkForeColor != fore || v.BlinkBackColor != back) v.display_changed = true;
    v.BlinkForeColor = fore;
    v.BlinkBackColor = back;
}

void blink_step(Machine& m) {
    MachineState& s = m.state;
    Vdp& v = m.vdp;
    if (s.blink_count) {
        --s.blink_count;
        return;
    }
    s.blink_phase = !s.blink_phase;
    if (v.Regs[13] == 0) {
        set_blink_colours(m, v.ForeColor, v.BackColor);
        return;
    }
    const int count = 10 * (s.blink_phase ? (v.Regs[13] & 0x0F) : (v.Regs[13] >> 4));
    s.blink_count = uint8_t(count);
    if (count == 0) return;
    if (s.blink_phase)
        set_blink_colours(m, v.ForeColor, v.BackColor);
    else
        set_blink_colours(m, v.Regs[12] >> 4, v.Regs[12] & 0x0F);
}

// The frame just ended is complete: the run stops at the end of this step so the caller can
// present it (a drawn frame) before the new one is drawn over it.
void frame_start(Machine& m) {
    MachineState& s = m.state;
    s.drawing_active = true;
    m.vdp.Status[2] &= uint8_t(~S2_VR);
    const bool drawn = s.frame_credit >= 100;
    if (drawn) s.frame_credit -= 100;
    s.frame_credit += s.draw_percent;
    blink_step(m);
    ++m.frame_count;
    m.stop = drawn ? Stop::FrameDrawn : Stop::FrameSkipped;
    m.resume = Machine::Resume::AfterFrame;
    m.keep_running = false;
}

bool same_target(const FrameTarget& a, const FrameTarget& b) {
    return a.origin == b.origin && a.stride == b.stride && a.rows == b.rows;
}

// Frames left as drawn (RenderState::reuse_frames). A frame that begins with nothing changed
// since the kept frame began shows the kept frame's pixels, line for line, until something
// changes; from there on its lines are drawn. A frame drawn to its last display line without
// a change on the way is kept. True when line `line` is left as it is.
[[gnu::noinline]] bool frame_begins(RenderState& rs, bool& display_changed) {
    const bool reusing = rs.frame_kept && !display_changed &&
                         same_target(rs.frame, rs.kept_target) &&
                         rs.screen_eight_colors == rs.kept_eight_colors;
    if (!reusing) {
        rs.kept_target = rs.frame;
        rs.kept_eight_colors = rs.screen_eight_colors;
    }
    rs.frame_kept = false; // drawn over from here on, unless left as it is to the end
    rs.drawn_clean = rs.frame.origin != nullptr;
    display_changed = false;
    return reusing;
}

inline bool line_reused(RenderState& rs, Vdp& v, int line) {
    if (!rs.reuse_frames) {
        rs.frame_kept = false;
        return false;
    }
    if (line == 0) {
        rs.reusing = frame_begins(rs, v.display_changed);
    } else if (line != rs.next_line || v.display_changed) {
        rs.reusing = false;
        rs.drawn_clean = false;
    }
    rs.next_line = line + 1;
    if (rs.drawn_clean && line == ((v.Regs[9] & R9_LN) ? 211 : 191)) rs.frame_kept = true;
    return rs.reusing;
}

// Out of line: most scanline steps draw nothing.
[[gnu::noinline]] void draw_line(Machine& m, int line) {
    Vdp& v = m.vdp;
    if ((v.ScrMode == scr::GRAPHIC6 || v.ScrMode == scr::GRAPHIC7) && (v.Regs[25] & R25_YJK)) {
        if (v.Regs[25] & R25_YAE)
            render_yae(v, m.render, line);
        else
            render_yjk(v, m.render, line);
    } else {
        kRenderers[v.ScrMode < 14 ? v.ScrMode : 0](v, m.render, line);
    }
}

} // namespace

uint16_t Machine::scanline_step() {
    MachineState& s = state;
    Vdp& v = vdp;
    const Timing& t = config.ntsc ? kNtsc : kPal;
    const int lines212 = (v.Regs[9] & R9_LN) ? 1 : 0;
    const int32_t active = is_text_mode(v.ScrMode) ? ACTIVE_CYCLES_TEXT : ACTIVE_CYCLES_OTHER;

    v.Status[2] ^= S2_HR;
    if (!(v.Status[2] & S2_HR)) {
        // A new line begins. The sound is rendered up to now every eighth line (half a
        // millisecond): a register write renders up to its moment first, so the samples are
        // the same as rendering on every line, in runs long enough to pay for the call.
        if (AudioOutput* a = audio.get(); a && a->rendering && (s.scanline & 7) == 0)
            render_sound(*a);
        cpu.cycles_per_slice = active;
        if (s.scanline < t.last_line) {
            if (s.scanline++ == -1) frame_start(*this);
        } else {
            s.scanline = 0;
            frame_start(*this);
        }
        const int withdraw = t.hint_withdraw[lines212];
        if (s.scanline == withdraw) {
            v.Status[1] &= uint8_t(~S1_FH);
            v.irq_pending &= uint8_t(~IRQ_LINE);
        } else if (s.scanline < withdraw) {
            if (((s.scanline + v.Regs[23] - v.Regs[19]) & 0xFF) == 2) {
                v.Status[1] |= S1_FH;
                if (v.Regs[0] & R0_IE1) v.irq_pending |= IRQ_LINE;
            } else if (!(v.Regs[0] & R0_IE1)) {
                v.Status[1] &= uint8_t(~S1_FH);
            }
        }
    } else {
        // Horizontal blanking begins.
        cpu.cycles_per_slice = s.cycles_per_line - active;
        if (s.scanline >= t.last_line && s.cycles_per_frame > t.standard_frame)
            cpu.cycles_per_slice += s.cycles_per_frame - t.standard_frame;
        if (s.scanline == (lines212 ? 212 : 192)) s.drawing_active = false;
        if (!s.drawing_active && s.scanline == t.vint_line[lines212]) {
            v.Status[2] |= S2_VR;
            v.Status[0] |= S0_F;
            if (v.Regs[1] & R1_IE0) v.irq_pending |= IRQ_VBLANK;
        }
        // A command at work may change VRAM anywhere.
        if (v.command.handler) v.display_changed = true;
        run_command_slice(v, v.command);
        if (s.drawing_active && s.scanline < 256) {
            if (s.frame_credit >= 100 && !line_reused(render, v, s.scanline))
                draw_line(*this, s.scanline);
            else
                sprite_status_line(v, render, s.scanline, v.display_changed); // it has sprites
        }
        if (s.scanline == POLL_LINE) {
            if (!(v.Regs[8] & R8_SPD) && v.ScrMode >= 1 && v.ScrMode <= 12)
                check_sprite_collision(v);
            // The poll point: the caller polls its inputs here, and the rest of this step
            // (which a poll that loads a state or resets the machine affects) runs after it.
            stop = Stop::Poll;
            resume = Resume::AfterPoll;
            keep_running = false;
            return REQ_NONE;
        }
    }
    emulated_cycles += uint64_t(cpu.cycles_per_slice);
    set_int_request(*this);
    return cpu.int_request;
}

// The Z80's run loop leaves after the scanline step that stopped it, once it has added the
// step's cycles to the budget; the interrupt request of that step is taken here when the run
// goes on. A poll point stops in the middle of its step: the budget is taken back for the
// caller's poll, so a state saved there holds the machine exactly as the poll sees it, and the
// step's end is done when the run goes on.
Stop run_until_stop(Machine& m) {
    CpuState& cpu = m.cpu;
    switch (m.resume) {
    case Machine::Resume::AfterPoll:
        m.emulated_cycles += uint64_t(cpu.cycles_per_slice);
        set_int_request(m);
        cpu.cycles_left += cpu.cycles_per_slice;
        [[fallthrough]];
    case Machine::Resume::AfterFrame:
        if (cpu.int_request != REQ_NONE) cpu_take_interrupt(cpu, m, cpu.int_request);
        break;
    case Machine::Resume::None: break;
    }
    m.resume = Machine::Resume::None;
    m.keep_running = true;
    cpu_run(cpu, m);
    if (m.resume == Machine::Resume::AfterPoll) cpu.cycles_left -= cpu.cycles_per_slice;
    return m.stop;
}

bool run_frame(Machine& m) {
    for (;;) {
        const Stop stop = run_until_stop(m);
        if (stop != Stop::Poll) return stop == Stop::FrameDrawn;
    }
}

void run_frames(Machine& m, uint64_t frames) {
    for (uint64_t i = 0; i < frames; ++i) run_frame(m);
}
