// The pacing benchmark: the program's own loop (emulation, the picture presented to the window,
// the speed limit, the sound device) on the cartridge of the run folder, without the menus, for
// a number of seconds after a short warm-up. Prints the frame rate over the run (frame ends per
// second of wall time) and the process's CPU use (every thread, the sound's too) in per cent of
// one core:
//   msx-pacing-bench [--seconds N] [--ntsc] [--limit FPS] [--silent]     (in the run folder)
// With sound the pace follows the device's (which SDL's dummy driver sets about 4 % fast);
// --silent switches the sound off, so the speed limit alone paces.
//   fps=50.00 cpu=7.9% seconds=30.0 frames=1500
#include <SDL/SDL.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/audio_device.h"
#include "frontend/button_poll.h"
#include "frontend/frontend.h"
#include "frontend/program.h"
#include "frontend/screen_output.h"
#include "frontend/window.h"

namespace {

double cpu_seconds() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double wall_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// One step of the program's loop; true at a frame end.
bool step(Frontend& f) {
    switch (run_until_stop(f.machine)) {
    case Stop::Poll: poll_keys(f); return false;
    case Stop::FrameDrawn: present_frame(f); return true;
    case Stop::FrameSkipped: pace_frame(f); return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 30;
    bool ntsc = false;
    int limit = 0;
    bool silent = false;
    bool full_screen = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--ntsc"))
            ntsc = true;
        else if (!std::strcmp(argv[i], "--silent"))
            silent = true;
        else if (!std::strcmp(argv[i], "--full-screen"))
            full_screen = true;
        else if (!std::strcmp(argv[i], "--limit") && i + 1 < argc)
            limit = std::atoi(argv[++i]);
        else {
            std::fprintf(
                stderr,
                "usage: msx-pacing-bench [--seconds N] [--ntsc] [--limit FPS] [--silent] [--full-screen]\n");
            return 2;
        }
    }
    Frontend* f = new Frontend(); // lives to the end, as in the program
    f->HomeDir = ".";
    if (!video_init(*f) || program_ending(*f)) {
        std::fprintf(stderr, "cannot open the screen\n");
        return 2;
    }
    if (full_screen && !toggle_full_screen(f->video)) std::fprintf(stderr, "no full screen\n");
    machine_init(*f);
    EmulatorSettings& s = f->settings;
    s.msx_view_fps = 1;
    s.msx_ntsc = ntsc ? 1 : 0;
    s.msx_speed_limiter = limit > 0 ? limit : standard_frame_rate(ntsc);
    s.msx_snd_enable = silent ? 0 : 1;
    apply_machine_settings(*f);
    f->first_poll = false; // straight into the emulation
    if (f->machine.audio) resume_audio(*f->machine.audio);

    for (const double warm_end = wall_seconds() + 3; wall_seconds() < warm_end;)
        step(*f);
    while (!step(*f)) { // measured from a frame end to a frame end
    }
    const double wall0 = wall_seconds(), cpu0 = cpu_seconds();
    long frames = 0;
    while (wall_seconds() - wall0 < seconds)
        frames += step(*f);
    const double wall = wall_seconds() - wall0, cpu = cpu_seconds() - cpu0;
    std::printf("fps=%.2f cpu=%.1f%% seconds=%.1f frames=%ld\n", double(frames) / wall,
                100.0 * cpu / wall, wall, frames);
    // Closes the audio device before the exit handlers run: its thread would otherwise call into
    // the SDL runtime while that is being unloaded.
    SDL_Quit();
    return 0;
}
