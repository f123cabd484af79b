#include "frontend/play_controls.h"

#include <cstring>

#include "frontend/button_poll.h"
#include "frontend/clock.h"
#include "frontend/draw.h"
#include "frontend/frontend.h"
#include "frontend/screen_output.h"

namespace {

constexpr int MARK_X = SCREEN_WIDTH - 16, MARK_Y = 2;
constexpr int MESSAGE_X = 4, MESSAGE_Y = SCREEN_HEIGHT - TEXT_LINE_HEIGHT - 2;

// The sound is rendered on (the chips keep their time) but left out of the device's ring.
void mute(Frontend& f, bool on) {
    if (f.machine.audio) f.machine.audio->muted = on;
}

uint32_t now_ms(Frontend& f) {
    return f.platform.clock->ticks_ms();
}

void set_fast_forward(Frontend& f, bool on) {
    PlayControls& p = f.play;
    if (p.fast_forward == on) return;
    p.fast_forward = on;
    MachineState& s = f.machine.state;
    if (on) {
        p.normal_draw_percent = s.draw_percent;
        s.draw_percent = FAST_FORWARD_DRAW_PERCENT;
    } else {
        s.draw_percent = p.normal_draw_percent;
    }
    f.output.unpaced = on;
    mute(f, on);
}

// The machine has just taken a state at its poll point: runs on to the end of the next whole
// frame, drawn, presents it, and stops at the poll point after it. The keys are not polled
// on the way.
void show_rewound_frame(Frontend& f) {
    Machine& m = f.machine;
    // Drawn: the frame this poll point belongs to (its lines above the poll point are not in
    // the state, so it is not shown) and the whole one after it.
    if (m.state.frame_credit < 200) m.state.frame_credit = 200;
    int ends = 0;
    while (!program_ending(f)) {
        const Stop stop = run_until_stop(m);
        if (stop == Stop::Poll) {
            if (ends == 2) return;
        } else if (++ends == 2) {
            present_frame(f);
        }
    }
}

void end_rewind(Frontend& f) {
    PlayControls& p = f.play;
    p.rewinding = false;
    mute(f, false);
    p.next_capture = f.machine.frame_count + uint64_t(rewind_interval_frames(f));
}

void step_back(Frontend& f, bool first) {
    if (rewind_step_back(f.play.ring, f.machine, first)) show_rewound_frame(f);
}

} // namespace

int rewind_interval_frames(const Frontend& f) {
    return f.machine.config.ntsc ? 30 : 25;
}

void take_rewind_state(Frontend& f) {
    PlayControls& p = f.play;
    if (f.machine.frame_count < p.next_capture) return;
    rewind_capture(p.ring, f.machine);
    p.next_capture = f.machine.frame_count + uint64_t(rewind_interval_frames(f));
}

void follow_play_buttons(Frontend& f) {
    PlayControls& p = f.play;
    if (f.keys.rewind && !p.rewinding && rewind_states(p.ring)) {
        set_fast_forward(f, false);
        p.rewinding = true;
        mute(f, true);
        p.next_step_ms = now_ms(f) + REWIND_STEP_MS;
        step_back(f, true);
        return;
    }
    set_fast_forward(f, f.keys.fast_forward && !p.rewinding);
}

void rewind_pass(Frontend& f) {
    PlayControls& p = f.play;
    poll_keys(f);
    if (!f.keys.rewind || program_ending(f)) {
        end_rewind(f);
        return;
    }
    const uint32_t now = now_ms(f);
    if (int32_t(now - p.next_step_ms) >= 0) {
        p.next_step_ms += REWIND_STEP_MS;
        if (int32_t(now - p.next_step_ms) >= 0) p.next_step_ms = now + REWIND_STEP_MS;
        step_back(f, false);
    } else {
        f.platform.clock->delay_ms(REWIND_POLL_MS);
    }
}

void show_message(Frontend& f, const char* text) {
    f.play.message = text;
    f.play.message_until = now_ms(f) + MESSAGE_MS;
}

void draw_play_overlay(Frontend& f) {
    PlayControls& p = f.play;
    Video& v = f.video;
    if (!v.screen) return;
    const uint16_t white = map_rgb(v, 255, 255, 255), black = map_rgb(v, 0, 0, 0);
    if (!p.message.empty() && int32_t(now_ms(f) - p.message_until) >= 0) p.message.clear();
    const char* mark = p.fast_forward ? ">>" : p.rewinding ? "<<" : nullptr;
    // Outside the picture (render modes other than "fit") nothing else draws: what was shown
    // there is blanked on both buffers of a double-buffered display once it is gone.
    if (mark) {
        draw_text_opaque(v, MARK_X, MARK_Y, mark, white, black);
        p.mark_blanks = 2;
    } else if (p.mark_blanks > 0) {
        --p.mark_blanks;
        fill_rect(v, MARK_X, MARK_Y, 2 * FONT_WIDTH, TEXT_LINE_HEIGHT, black);
    }
    if (!p.message.empty()) {
        draw_text_opaque(v, MESSAGE_X, MESSAGE_Y, p.message.c_str(), map_rgb(v, 255, 255, 0),
                         black);
        p.message_blanks = 2;
    } else if (p.message_blanks > 0) {
        --p.message_blanks;
        fill_rect(v, 0, MESSAGE_Y, SCREEN_WIDTH - 1, TEXT_LINE_HEIGHT, black);
    }
}
