// The program entry: the command line, the run folder, the platform services and their exit
// handler, then the main sequence.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/run_folder.h"
#include "core/load_file.h"
#include "core/version.h"
#include "frontend/frontend.h"
#include "frontend/program.h"
#include "frontend/start_file.h"
#include "frontend/window.h"

namespace {

// Goes to stdout for --help and to stderr after a bad command line. The scale range and default
// are plain text here, and the range again in the --scale error, so a change to the WINDOW_SCALE
// constants must be repeated by hand.
const char* kUsage =
    "usage: msx [--dir RUNDIR] [--scale N] [FILE]\n"
    "  FILE         a cartridge (.rom, or a .zip holding one), a disk image (.dsk, .dsz) or a\n"
    "               tape (.cas), inserted at the start\n"
    "  --dir RUNDIR the folder with the system ROMs, images and per-game folders (default: the\n"
    "               current folder when it is one, else $XDG_DATA_HOME/msx or\n"
    "               ~/.local/share/msx, prepared at the first start)\n"
    "  --scale N    the window shows each pixel N times as large, 1 to 4 (default 2)\n"
    "  --help, --version\n";

// An empty string means "not given" for both names; parse also relies on that to notice a second
// file.
struct StartOptions {
    std::string dir, file;
    int scale = WINDOW_SCALE_DEFAULT;
};

// False with the reason for a bad command line.
bool parse(int argc, char** argv, StartOptions& o, std::string& error, bool& done) {
    // True has two meanings, told apart by `done`: go on with the options, or stop because --help
    // or --version has printed. Arguments are taken in order, so a mistake before --help is still
    // an error and one after it is never seen.
    done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            done = true;
            return true;
        }
        if (a == "--version") {
            std::printf("msx %s\n", kEmulatorVersion);
            done = true;
            return true;
        }
        if (a == "--dir" || a == "--scale") {
            if (i + 1 >= argc) return error = a + " needs a value", false;
            // The next argument is the value whatever it looks like: "--dir --scale" names a
            // folder called "--scale".
            const std::string v = argv[++i];
            if (a == "--dir") {
                o.dir = v;
            } else {
                char* end = nullptr;
                // "3x" fails because `end` stops at the x; an empty value parses as 0 and fails
                // the range test instead.
                const long n = std::strtol(v.c_str(), &end, 10);
                if (*end || n < WINDOW_SCALE_MIN || n > WINDOW_SCALE_MAX)
                    return error = "--scale takes 1 to 4, not \"" + v + "\"", false;
                o.scale = int(n);
            }
        } else if (!a.empty() && a[0] == '-') {
            return error = "unknown option \"" + a + "\"", false;
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            return error = "one file at most (\"" + a + "\" is a second)", false;
        }
    }
    if (!o.file.empty()) {
        if (start_kind(o.file) == StartKind::None)
            return error = "\"" + o.file + "\" is no .rom, .zip, .dsk, .dsz or .cas file", false;
        // Opened only to report an unreadable file before any set-up begins, then closed again.
        std::FILE* file = fopen_regular(o.file.c_str(), "rb");
        if (!file) return error = "cannot read \"" + o.file + "\"", false;
        std::fclose(file);
        std::error_code e;
        // main changes into the run folder later, where a relative name would point elsewhere:
        // "a.rom" given in /home/u becomes /home/u/a.rom.
        o.file = std::filesystem::absolute(o.file, e).string();
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    StartOptions options;
    std::string problem;
    bool done = false;
    if (!parse(argc, argv, options, problem, done)) {
        std::fprintf(stderr, "msx: %s\n%s", problem.c_str(), kUsage);
        return 2;
    }
    if (done) return 0;
    RunFolder run;
    // A relative --dir is resolved before chdir moves the process. When chdir itself fails,
    // `problem` is empty and the path is printed instead.
    if (!find_run_folder(options.dir, argv[0], run, problem) || chdir(run.path.c_str()) != 0) {
        std::fprintf(stderr, "msx: %s\n", problem.empty() ? run.path.c_str() : problem.c_str());
        return 1;
    }
    // Only a warning: the start goes on without the ROM.
    const std::string no_bios = missing_system_rom(run.path, "/usr/share/cbios");
    if (!no_bios.empty()) std::fprintf(stderr, "msx: %s\n", no_bios.c_str());
    set_window_scale(options.scale);
    // Lives until the process ends: the exit handler, which runs after main returns, still
    // uses its platform state.
    Frontend* frontend = new Frontend();
    platform_init(frontend->platform);
    // Registered after platform_init, so the early returns above never run the handler.
    on_exit(platform_exit_handler, &frontend->platform);
    // The code the program ended with: 0 for the menu's Exit, 1 when the screen, the machine
    // or the keyboard skin could not be set up.
    return emulator_main(*frontend, options.file);
}
