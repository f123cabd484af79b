#include <gtest/gtest.h>

#include "common/test_machine.h"

using namespace testutil;

namespace {

class ScanlineTest : public ::testing::Test {
  protected:
    // One call of the step; returns the interrupt word. A stop the step makes is counted and
    // let go, as if the caller went on at once.
    uint16_t step() {
        const uint16_t word = m.scanline_step();
        if (!m.keep_running) {
            if (m.stop == Stop::Poll) poll_lines.push_back(m.state.scanline);
            if (m.stop == Stop::FrameDrawn) ++presented;
            m.keep_running = true;
        }
        return word;
    }
    // Steps until `scanline` reaches `line` at the start of a new line (A branch done).
    void run_to_line(int line) {
        for (int guard = 0; guard < 2000; ++guard) {
            step();
            if (!(m.vdp.Status[2] & vdpbit::S2_HR) && m.state.scanline == line) return;
        }
        FAIL() << "line " << line << " never reached";
    }
    Machine m;
    int presented = 0;
    std::vector<int> poll_lines;
};

TEST_F(ScanlineTest, PeriodLengthsPerMode) {
    // TEXT1 after reset: 160 + 68; a graphic mode: 170 + 58.
    step();
    EXPECT_EQ(m.cpu.cycles_per_slice, 160);
    step();
    EXPECT_EQ(m.cpu.cycles_per_slice, 68);
    write_vdp_register(m.vdp, 1, 0x00); // GRAPHIC1
    step();
    EXPECT_EQ(m.cpu.cycles_per_slice, 170);
    step();
    EXPECT_EQ(m.cpu.cycles_per_slice, 58);
}

TEST_F(ScanlineTest, VerticalInterruptLinePerStandard) {
    struct {
        int ntsc;
        bool lines212;
        int vint_line;
        int lines_per_frame;
    } cases[] = {{0, false, 244, 313}, {0, true, 254, 313}, {1, false, 220, 262}, {1, true, 230, 262}};
    for (auto c : cases) {
        SCOPED_TRACE(testing::Message() << "ntsc " << c.ntsc << " 212 " << c.lines212);
        set_video_standard(m, c.ntsc);
        m.state.scanline = 0;
        m.state.drawing_active = false;
        write_vdp_register(m.vdp, 9, c.lines212 ? vdpbit::R9_LN : 0);
        write_vdp_register(m.vdp, 1, 0x20); // IE0
        m.vdp.Status[0] = 0;
        int raised_at = -1, raised = 0, wrap_after = -1, last = 0;
        for (int i = 0; i < 2 * 320; ++i) {
            const int before = m.state.scanline;
            step();
            if (m.state.scanline == 0 && before != 0) wrap_after = before;
            if ((m.vdp.Status[0] & vdpbit::S0_F) && raised_at < 0) {
                raised_at = m.state.scanline;
                ++raised;
                EXPECT_EQ(m.cpu.int_request, REQ_IRQ);
                port_read(m, 0x99); // acknowledge: a new F may not come in the same frame
            } else if (m.vdp.Status[0] & vdpbit::S0_F) {
                ++raised;
            }
            last = m.state.scanline;
            if (wrap_after >= 0) break;
        }
        (void)last;
        EXPECT_EQ(raised_at, c.vint_line);
        EXPECT_EQ(raised, 1);
        EXPECT_EQ(wrap_after + 1, c.lines_per_frame);
    }
}

TEST_F(ScanlineTest, LineInterruptAndItsWithdrawal) {
    set_video_standard(m, true);
    write_vdp_register(m.vdp, 1, 0x00);
    // R#19 = R#23 = 0: the flag rises on line 2.
    write_vdp_register(m.vdp, 0, vdpbit::R0_IE1);
    run_to_line(2);
    EXPECT_TRUE(m.vdp.Status[1] & vdpbit::S1_FH);
    EXPECT_EQ(m.vdp.irq_pending & IRQ_LINE, IRQ_LINE);
    EXPECT_EQ(m.cpu.int_request, REQ_IRQ);
    run_to_line(100); // with IE1 it stays until read
    EXPECT_TRUE(m.vdp.Status[1] & vdpbit::S1_FH);
    run_to_line(235);  // withdrawal line of 192-line NTSC
    EXPECT_FALSE(m.vdp.Status[1] & vdpbit::S1_FH);
    EXPECT_EQ(m.vdp.irq_pending, 0);
    // R#23 - R#19 == 2 (mod 256): raised on line 0; without IE1 FH falls on the next line.
    write_vdp_register(m.vdp, 0, 0);
    write_vdp_register(m.vdp, 19, 0xFE);
    write_vdp_register(m.vdp, 23, 0x00);
    run_to_line(0);
    EXPECT_TRUE(m.vdp.Status[1] & vdpbit::S1_FH);
    EXPECT_EQ(m.vdp.irq_pending, 0);
    run_to_line(1);
    EXPECT_FALSE(m.vdp.Status[1] & vdpbit::S1_FH);
}

TEST_F(ScanlineTest, FrameSkipByDrawPercent) {
    struct {
        uint8_t percent;
        int frames;
        int presented;
    } cases[] = {{100, 20, 19}, {75, 22, 15}, {1, 300, 3}};
    for (auto c : cases) {
        SCOPED_TRACE(int(c.percent));
        m.state.draw_percent = c.percent;
        m.state.frame_credit = 1;
        presented = 0;
        m.frame_count = 0;
        while (m.frame_count < uint64_t(c.frames)) step();
        EXPECT_EQ(presented, c.presented);
    }
}

TEST_F(ScanlineTest, PollOnLine192OnlyAndNoRenderPast256) {
    set_video_standard(m, false);
    for (int i = 0; i < 2 * 313 * 2; ++i) step();
    ASSERT_FALSE(poll_lines.empty());
    for (int line : poll_lines) EXPECT_EQ(line, 192);
    EXPECT_EQ(poll_lines.size(), 2u);
}

// The run stops at each frame's poll point and at its end, in that order, whatever the line
// count; after a stop the run goes on with the same budget and interrupt as without one.
TEST_F(ScanlineTest, RunStopsAtThePollPointAndTheFrameEnd) {
    for (bool lines212 : {false, true}) {
        SCOPED_TRACE(lines212);
        write_vdp_register(m.vdp, 9, lines212 ? vdpbit::R9_LN : 0);
        m.state.draw_percent = 100;
        Stop expected = Stop::Poll;
        for (int k = 0; k < 6; ++k) {
            const uint64_t cycles = m.emulated_cycles;
            const Stop stop = run_until_stop(m);
            if (expected == Stop::Poll) {
                EXPECT_EQ(stop, Stop::Poll);
                EXPECT_EQ(m.state.scanline, POLL_LINE);
                EXPECT_TRUE(m.vdp.Status[2] & vdpbit::S2_HR) << "in the line's blanking";
                EXPECT_EQ(m.state.drawing_active, lines212); // 212 lines: 20 still to draw
                expected = Stop::FrameDrawn;
            } else {
                EXPECT_NE(stop, Stop::Poll);
                EXPECT_EQ(m.state.scanline, 0);
                EXPECT_GT(m.emulated_cycles, cycles);
                expected = Stop::Poll;
            }
        }
    }
    // A poll point's state holds the budget of the period before it; the rest of the step (its
    // cycles, its interrupt) comes when the run goes on.
    Machine fresh;
    while (run_until_stop(fresh) != Stop::Poll) {
    }
    const int32_t left = fresh.cpu.cycles_left;
    const uint64_t granted = fresh.emulated_cycles;
    EXPECT_LE(left, 0) << "the period's budget is used up at its end";
    write_vdp_register(fresh.vdp, 1, 0x00);
    while (run_until_stop(fresh) != Stop::Poll) {
    }
    EXPECT_GT(fresh.emulated_cycles, granted);
}

// run_frame runs to each frame's end, passing the poll point; it tells whether the frame was
// drawn.
TEST_F(ScanlineTest, RunFrameEndsAtTheFrameEnd) {
    m.state.draw_percent = 75;
    m.state.frame_credit = 1;
    std::vector<bool> drawn;
    for (int k = 0; k < 6; ++k) drawn.push_back(run_frame(m));
    EXPECT_EQ(drawn, (std::vector<bool>{false, false, true, true, true, false}));
    EXPECT_EQ(m.frame_count, 6u);
    EXPECT_EQ(m.state.scanline, 0);
}

TEST_F(ScanlineTest, LastLineAbsorbsExtraFrameCycles) {
    set_video_standard(m, true);
    m.state.cycles_per_frame = CYCLES_PER_FRAME_NTSC + 100; // after the standard set it
    write_vdp_register(m.vdp, 1, 0x00);
    run_to_line(261);
    step(); // blanking of the last line
    EXPECT_EQ(m.cpu.cycles_per_slice, 58 + 100);
}

TEST_F(ScanlineTest, RestoredScanlineMinusOneStartsAFrame) {
    m.state.scanline = -1;
    presented = 0;
    m.state.frame_credit = 100;
    m.vdp.Status[2] |= vdpbit::S2_HR; // the next call starts a line
    step();
    EXPECT_EQ(m.state.scanline, 0);
    EXPECT_TRUE(m.state.drawing_active);
    EXPECT_EQ(presented, 1);
}

TEST_F(ScanlineTest, BlinkPhases) {
    // R#13 = 0x21: on phase 10 frames, off phase 20 frames; R#12 gives the blink colours.
    write_vdp_register(m.vdp, 7, 0xF4);
    write_vdp_register(m.vdp, 12, 0x1E);
    write_vdp_register(m.vdp, 13, 0x21);
    std::vector<int> fore;
    for (int f = 0; f < 62; ++f) {
        const uint64_t start = m.frame_count;
        while (m.frame_count == start) step();
        fore.push_back(m.vdp.BlinkForeColor);
    }
    // First frame: phase set, count 10, normal colours; then 10 more frames, then 20 frames of R#12's pair.
    EXPECT_EQ(fore[0], 0xF);
    EXPECT_EQ(fore[10], 0xF);
    EXPECT_EQ(fore[11], 0x1);
    EXPECT_EQ(fore[31], 0x1);
    EXPECT_EQ(fore[32], 0xF);
    write_vdp_register(m.vdp, 13, 0);
    for (int f = 0; f < 40; ++f) {
        const uint64_t start = m.frame_count;
        while (m.frame_count == start) step();
    }
    EXPECT_EQ(m.vdp.BlinkForeColor, 0xF);
    EXPECT_EQ(m.vdp.BlinkBackColor, 0x4);
}

} // namespace
