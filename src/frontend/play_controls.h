#pragma once
// Fast-forward and rewind while their buttons are held, and the short marks and messages drawn
// over the picture. Fast-forward runs the machine unpaced, drawing one frame in four, with the
// sound left out. Rewind takes the machine's state into memory every half second of emulated
// time (core/rewind_ring.h) and, while held, goes back one state every half second of real
// time, showing the picture of each; play goes on from the last one shown.
#include <cstdint>
#include <string>

#include "core/rewind_ring.h"

struct Frontend;

constexpr int FAST_FORWARD_DRAW_PERCENT = 25; // one frame in four drawn
constexpr uint32_t REWIND_STEP_MS = 500;      // real time between two steps back
constexpr uint32_t REWIND_POLL_MS = 5;        // between readings of the buttons meanwhile
constexpr uint32_t MESSAGE_MS = 2000;         // a message over the picture stays this long

struct PlayControls {
    RewindRing ring;
    bool fast_forward = false; // running unpaced now
    uint8_t normal_draw_percent = 0;
    bool rewinding = false;
    uint32_t next_step_ms = 0; // rewinding: the next step back is due then
    uint64_t next_capture = 0; // frame count of the next state taken
    std::string message;       // shown over the picture until message_until
    uint32_t message_until = 0;
    int mark_blanks = 0, message_blanks = 0; // frames to blank a mark or message gone
    std::string title_game;                  // the game the window's title names
};

// Frames between two states taken: half a second of the machine's video standard.
int rewind_interval_frames(const Frontend& f);
// At the machine's poll point: takes a state when one is due.
void take_rewind_state(Frontend& f);
// After the poll: starts or ends fast-forward as its button is held, and starts rewinding.
void follow_play_buttons(Frontend& f);
// One pass while rewinding (the machine stands at its poll point): reads the buttons, steps
// back when a step is due, and ends the rewind once its button is let go.
void rewind_pass(Frontend& f);
// A message over the picture for MESSAGE_MS.
void show_message(Frontend& f, const char* text);
// What is drawn over each shown frame: ">>" while fast-forwarding, "<<" while rewinding, the
// message of the moment.
void draw_play_overlay(Frontend& f);
