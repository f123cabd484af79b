#include "frontend/screen_output.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "frontend/audio_device.h"
#include "frontend/cheats.h"
#include "frontend/clock.h"
#include "frontend/draw.h"
#include "frontend/frontend.h"
#include "frontend/png_files.h"
#include "frontend/virtual_keyboard.h"

namespace {

constexpr int FPS_TEXT_X = 0, FPS_TEXT_Y = 0;
constexpr int START_ERROR_X = 4, START_ERROR_Y = 115;
constexpr int START_ERROR_COLUMNS = 66; // the screen's width in characters

// In fit mode every 4 screen columns show 3 frame columns: 4k..4k+3 take 3k, 3k, 3k+1 and 3k+2
// (plus the first column shown).
static_assert(fit_source_column(0) == FIT_FIRST_COLUMN &&
              fit_source_column(1) == FIT_FIRST_COLUMN &&
              fit_source_column(2) == FIT_FIRST_COLUMN + 1 &&
              fit_source_column(3) == FIT_FIRST_COLUMN + 2 &&
              fit_source_column(4) == FIT_FIRST_COLUMN + 3);
static_assert(fit_source_column(SCREEN_WIDTH - 1) < FRAME_WIDTH && SCREEN_WIDTH % 4 == 0);

uint16_t* pixel_at(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch) + x;
}

int stride_of(const SDL_Surface* s) {
    return s->pitch / 2;
}

// Rows of a FRAME_WIDTH-wide frame placed at (x, y) of the surface that exist in its memory.
int frame_rows_inside(const SDL_Surface* s, int x, int y) {
    if (x + FRAME_WIDTH > s->w) return 0;
    return std::clamp(s->h - y, 0, FRAME_HEIGHT);
}

// Where the renderers draw now, with the number of frame rows that exist there.
void point_renderers(Frontend& f) {
    ScreenOutput& o = f.output;
    SDL_Surface* s = o.direct_rendering ? f.video.screen : f.video.emulator;
    FrameTarget target;
    if (!s || !s->pixels) {
        target = FrameTarget{nullptr, FRAME_WIDTH, 0};
    } else if (o.direct_rendering) {
        target = FrameTarget{pixel_at(s, FAST_ORIGIN_X, FAST_ORIGIN_Y), stride_of(s),
                             frame_rows_inside(s, FAST_ORIGIN_X, FAST_ORIGIN_Y)};
    } else {
        target = FrameTarget{pixel_at(s, 0, 0), stride_of(s), frame_rows_inside(s, 0, 0)};
    }
    if (!target.rows) target.origin = nullptr;
    o.frame_origin = target.origin;
    f.machine.render.frame = target;
    // In the emulator surface nothing but the renderers draws (the menus clear it and say so),
    // so an unchanged frame may stay as drawn; on the screen itself the keyboard and the fps
    // line are drawn over the picture.
    f.machine.render.reuse_frames = !o.direct_rendering;
}

void copy_normal(Frontend& f) {
    SDL_Surface* src = f.video.emulator;
    SDL_Surface* dst = f.video.screen;
    if (!src || !dst) return;
    const int rows = std::min(frame_rows_inside(dst, NORMAL_ORIGIN_X, NORMAL_ORIGIN_Y), src->h);
    const int width = std::min(FRAME_WIDTH, src->w);
    for (int y = 0; y < rows; ++y)
        std::memcpy(pixel_at(dst, NORMAL_ORIGIN_X, NORMAL_ORIGIN_Y + y), pixel_at(src, 0, y),
                    size_t(width) * 2);
}

void stretch_fit(Frontend& f) {
    SDL_Surface* src = f.video.emulator;
    SDL_Surface* dst = f.video.screen;
    if (!src || !dst || src->w < FRAME_WIDTH || dst->w < SCREEN_WIDTH) return;
    const int rows = std::min(dst->h, src->h);
    for (int y = 0; y < rows; ++y) {
        // Centred: the rows above the picture repeat the frame's top row (border).
        const int from = std::max(y - FIT_ROW_SHIFT, 0);
        const uint16_t* in = pixel_at(src, FIT_FIRST_COLUMN, from);
        uint16_t* out = pixel_at(dst, 0, y);
        for (int x = 0; x < SCREEN_WIDTH; x += 4, in += 3) {
            out[x] = in[0];
            out[x + 1] = in[0];
            out[x + 2] = in[1];
            out[x + 3] = in[2];
        }
    }
}

void show_frame(Frontend& f) {
    ScreenOutput& o = f.output;
    const EmulatorSettings& cfg = f.settings;
    if (!o.direct_rendering) {
        if (cfg.msx_render_mode == RENDER_NORMAL)
            copy_normal(f);
        else
            stretch_fit(f);
    }
    if (f.vkbd.shown) {
        set_keyboard_position(f.vkbd, VKBD_FRAME_DX, VKBD_FRAME_DY);
        draw_keyboard(f.vkbd, f.video);
    }
    if (!f.machine.start_error.empty()) {
        // Without its system ROMs the machine shows nothing: the reason stands on one line.
        char text[START_ERROR_COLUMNS + 1];
        std::snprintf(text, sizeof text, "Can't start: %s", f.machine.start_error.c_str());
        draw_text_opaque(f.video, START_ERROR_X, START_ERROR_Y, text, map_rgb(f.video, 255, 0, 0),
                         map_rgb(f.video, 0, 0, 0));
    }
    if (cfg.msx_view_fps) {
        char text[32];
        std::snprintf(text, sizeof text, "%03d %3d", f.platform.cpu_clock, o.measured_fps);
        draw_text_opaque(f.video, FPS_TEXT_X, FPS_TEXT_Y, text, map_rgb(f.video, 255, 255, 255),
                         map_rgb(f.video, 0, 0, 0));
    }
    if (o.overlay) o.overlay(f);
    flip_screen(f.video);
    // A double-buffered display hands out the other buffer after a flip.
    if (o.direct_rendering) point_renderers(f);
    if (o.screenshot_countdown != 0) {
        if (--o.screenshot_countdown <= 0) {
            copy_frame_to_emulator_surface(f);
            take_screenshot(f.video, f.HomeDir);
            o.screenshot_countdown = 0;
        }
    }
}

constexpr uint32_t US_PER_SECOND = 1000000;
// What the busy wait after a sleep covers at least, and at most of a sleep's lateness (a kernel
// with a 100 Hz tick wakes up to 10 ms late).
constexpr uint32_t SPIN_MARGIN_US = 200;
constexpr uint32_t OVERSHOOT_MAX_US = 10000;
constexpr uint64_t SLEEP_MAX_US = US_PER_SECOND;

// Sleeps until shortly before `deadline`, then reads the clock until it passes; returns the
// time then. A busy wait alone keeps a core at full load, and on the single-core handheld it
// takes the time the sound thread needs; a sleep alone wakes too late by the scheduler's slack.
uint64_t wait_until(ScreenOutput& o, Clock& clock, uint64_t deadline) {
    uint64_t now = clock.ticks_us();
    const uint64_t margin = SPIN_MARGIN_US + o.sleep_overshoot_us;
    if (now + margin < deadline) {
        const uint64_t wake = deadline - margin;
        clock.delay_us(uint32_t(std::min(wake - now, SLEEP_MAX_US)));
        now = clock.ticks_us();
        const uint32_t late =
            now > wake ? uint32_t(std::min<uint64_t>(now - wake, OVERSHOOT_MAX_US)) : 0;
        // Up at once, down slowly: one late wake-up widens the margin for the frames after it.
        o.sleep_overshoot_us = std::max(late, o.sleep_overshoot_us - o.sleep_overshoot_us / 16);
    }
    while (now < deadline)
        now = clock.ticks_us();
    return now;
}

// How long the sound waiting for the device lasts beyond one block (the device's next take);
// without a playing device, longer than any frame.
uint64_t sound_left_us(const Frontend& f) {
    const AudioOutput* a = f.machine.audio.get();
    if (!a || !a->device_open || !a->rendering || a->muted || !f.settings.msx_snd_enable ||
        a->rate <= 0)
        return US_PER_SECOND;
    const uint32_t backlog = audio_backlog(*a), block = uint32_t(a->buffer_frames);
    return backlog > block ? uint64_t(backlog - block) * US_PER_SECOND / uint32_t(a->rate) : 0;
}

} // namespace

void set_render_mode(Frontend& f, int mode) {
    f.output.direct_rendering = mode <= RENDER_FAST;
    f.settings.msx_render_mode = mode;
    point_renderers(f);
}

void present_frame(Frontend& f) {
    ScreenOutput& o = f.output;
    const EmulatorSettings& cfg = f.settings;
    apply_cheats(f.cheats, f.machine.mem.ram_block);

    // A count left from a larger skip setting does not hold the picture once skipping is off.
    if (o.shown_frame_skip > 0 && cfg.psp_skip_max_frame != 0) {
        --o.shown_frame_skip;
    } else {
        o.shown_frame_skip = cfg.psp_skip_max_frame;
        show_frame(f);
    }

    pace_frame(f);
}

int standard_frame_rate(bool ntsc) {
    return ntsc ? NTSC_FRAME_RATE : PAL_FRAME_RATE;
}

void pace_frame(Frontend& f) {
    ScreenOutput& o = f.output;
    const EmulatorSettings& cfg = f.settings;
    Clock& clock = *f.platform.clock;
    uint64_t now;
    const int fps = cfg.msx_speed_limiter;
    if (fps > 0 && !o.unpaced) {
        // The sound device drains its frames at its own pace (a PAL machine at 50.00 frames
        // per second renders 0.3 % too few for 44,100 a second, SDL's dummy and disk drivers
        // take 4 % more): the wait ends when the device would otherwise run dry, and the
        // deadlines count on from then.
        const uint64_t start = clock.ticks_us();
        const uint64_t dry = start + sound_left_us(f);
        if (dry < o.next_frame_time) o.next_frame_time = dry;
        now = wait_until(o, clock, o.next_frame_time);
        // Whole microseconds with the remainder carried, so 60 fps is 60.00 and not 60.02.
        uint64_t period = US_PER_SECOND / uint32_t(fps);
        o.frame_time_fraction += int(US_PER_SECOND % uint32_t(fps));
        while (o.frame_time_fraction >= fps) {
            o.frame_time_fraction -= fps;
            ++period;
        }
        o.next_frame_time += period;
        // Behind: count the next deadline from now, without catching up.
        if (o.next_frame_time < now) o.next_frame_time = now + period;
        limit_audio_latency(f);
    } else {
        now = clock.ticks_us();
    }

    if (cfg.msx_view_fps) {
        ++o.frames_this_second;
        if (o.next_fps_time < now) {
            // The frames since the last update over the time they took, rounded: a plain count
            // of frames until a second has passed gives 51 at 50 fps whenever the 50th frame
            // ends a few microseconds early.
            const uint64_t took = now - o.fps_since;
            o.measured_fps = o.fps_since && took
                                 ? int((uint64_t(o.frames_this_second) * US_PER_SECOND + took / 2) / took)
                                 : o.frames_this_second;
            o.fps_since = now;
            o.next_fps_time = now + US_PER_SECOND;
            o.frames_this_second = 0;
        }
    }
}

void limit_audio_latency(Frontend& f) {
    if (f.settings.msx_speed_limiter <= 0 || !f.machine.audio) return;
    const AudioOutput& a = *f.machine.audio;
    // The next frame adds its frames of sound; with them at most three device blocks may wait.
    const Machine& m = f.machine;
    const int32_t standard = m.config.ntsc ? CYCLES_PER_FRAME_NTSC : CYCLES_PER_FRAME_PAL;
    const uint32_t cycles = uint32_t(std::max(m.state.cycles_per_frame, standard));
    // Rounded up, and one more for the fraction a frame carries over from the last.
    const uint32_t next = uint32_t((uint64_t(cycles) * uint32_t(a.rate) + SOUND_CLOCK - 1) / SOUND_CLOCK) + 1;
    const uint32_t most = AUDIO_LATENCY_BLOCKS * uint32_t(a.buffer_frames);
    const uint32_t limit = most > next ? most - next : 0;
    Clock& clock = *f.platform.clock;
    for (int waited = 0; waited < AUDIO_WAIT_MAX_MS && audio_backlog(a) > limit; ++waited)
        clock.delay_ms(1);
}

void copy_frame_to_emulator_surface(Frontend& f) {
    ScreenOutput& o = f.output;
    SDL_Surface* screen = f.video.screen;
    SDL_Surface* emulator = f.video.emulator;
    if (!o.direct_rendering || !screen || !emulator) return;
    const int rows = std::min(frame_rows_inside(screen, FAST_ORIGIN_X, FAST_ORIGIN_Y), emulator->h);
    const int width = std::min(FRAME_WIDTH, emulator->w);
    for (int y = 0; y < rows; ++y)
        std::memcpy(pixel_at(emulator, 0, y), pixel_at(screen, FAST_ORIGIN_X, FAST_ORIGIN_Y + y),
                    size_t(width) * 2);
}

void build_screen_eight_colors(Frontend& f) {
    build_screen_eight_colors(f.machine.render.screen_eight_colors, f.machine.vdp.pixel_format);
}
