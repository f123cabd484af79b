#pragma once
// The frame's way to the screen: where the renderers draw in each render mode, the copy or
// stretch onto the display, what is drawn over the picture, the speed limit.
#include <cstdint>

struct Frontend;

// Render modes: where the renderers draw and how a frame reaches the screen.
constexpr int RENDER_FAST = 0;   // straight into the screen surface
constexpr int RENDER_NORMAL = 1; // the emulator surface, copied unscaled
constexpr int RENDER_FIT = 2;    // the emulator surface, stretched to the screen's width

// Frame origins on the screen.
constexpr int FAST_ORIGIN_X = 40, FAST_ORIGIN_Y = 6;
constexpr int NORMAL_ORIGIN_X = 40, NORMAL_ORIGIN_Y = 5;
// Fit: screen column x shows frame column ((x * 3) >> 2) + FIT_FIRST_COLUMN, so frame columns
// 10..309 fill the 400 columns.
constexpr int FIT_FIRST_COLUMN = 10;
// Fit: screen row y shows frame row y - FIT_ROW_SHIFT, which centres the picture (18 frame rows
// above a 192-line picture and 30 below, 8 and 20 around 212 lines).
constexpr int FIT_ROW_SHIFT = 6;
constexpr int fit_source_column(int x) {
    return ((x * 3) >> 2) + FIT_FIRST_COLUMN;
}

constexpr int SCREENSHOT_DELAY_FRAMES = 10;             // shown frames between request and file
constexpr int VKBD_FRAME_DX = -30, VKBD_FRAME_DY = -75; // keyboard offset over the picture

// Mode 0 or less: direct rendering; any other value: the emulator surface. Stores the mode in
// msx_render_mode and points the renderers' frame at the new place.
void set_render_mode(Frontend& f, int mode);
// The end of a rendered frame: cheats, show (unless skipped), screenshot countdown, then
// pace_frame.
void present_frame(Frontend& f);
// Every frame end, drawn or not: the speed limit (a sleep until shortly before the frame's
// deadline, in microseconds, then a short busy wait), the sound's latency and the frame counter.
void pace_frame(Frontend& f);
// The frame rate of a video standard, which the speed limit follows when the user switches it.
constexpr int PAL_FRAME_RATE = 50, NTSC_FRAME_RATE = 60;
int standard_frame_rate(bool ntsc);
// The speed limiter's hold on the sound's latency: while the limiter is on, waits until the
// next frame's sound will find at most AUDIO_LATENCY_BLOCKS device blocks waiting before it
// (the device drains them in real time, so this also keeps the emulation from running ahead of
// the sound), but never longer than AUDIO_WAIT_MAX_MS. pace_frame calls it.
constexpr int AUDIO_LATENCY_BLOCKS = 3;
constexpr int AUDIO_WAIT_MAX_MS = 50;
void limit_audio_latency(Frontend& f);
// Makes the emulator surface hold the current picture (a copy from the screen in mode 0).
void copy_frame_to_emulator_surface(Frontend& f);
// The SCREEN 8 / YJK colour table in the screen's pixel format.
void build_screen_eight_colors(Frontend& f);
