// msx-cpm: runs a CP/M .com program on the emulator's Z80 and prints its console output.
//   msx-cpm [--tests N] [--max-cycles N] [--stats] FILE.com
// --tests N       stop the Z80 exercisers after their first N tests
// --max-cycles N  give up after about N T-states (exit status 1)
// --stats         print T-states, wall time and emulated MHz to stderr at the end
// Exit status: 0 when the program ended by jumping to 0x0000, 1 when it was given up, 2 for bad
// arguments or files.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cpm_harness.h"

static int usage() {
    std::fprintf(stderr, "usage: msx-cpm [--tests N] [--max-cycles N] [--stats] FILE.com\n");
    return 2;
}

int main(int argc, char** argv) {
    int tests = -1;
    unsigned long long max_cycles = 0;
    bool stats = false;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--tests") && i + 1 < argc) {
            char* end = nullptr;
            tests = static_cast<int>(std::strtol(argv[++i], &end, 10));
            if (*end || tests < 0) return usage();
        } else if (!std::strcmp(argv[i], "--max-cycles") && i + 1 < argc) {
            char* end = nullptr;
            max_cycles = std::strtoull(argv[++i], &end, 10);
            if (*end || max_cycles == 0) return usage();
        } else if (!std::strcmp(argv[i], "--stats")) {
            stats = true;
        } else if (argv[i][0] == '-' || file) {
            return usage();
        } else {
            file = argv[i];
        }
    }
    if (!file) return usage();

    std::vector<uint8_t> program;
    if (!cpm_read_file(file, program)) {
        std::fprintf(stderr, "msx-cpm: cannot read %s\n", file);
        return 2;
    }
    auto machine = std::make_unique<CpmMachine>();
    if (!machine->load(program)) {
        std::fprintf(stderr, "msx-cpm: %s is too large for the TPA\n", file);
        return 2;
    }
    machine->limit_zex_tests(tests);
    machine->bus.echo = stdout;
    machine->bus.max_cycles = max_cycles;

    const auto start = std::chrono::steady_clock::now();
    machine->run();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fflush(stdout);
    if (stats) {
        const double cycles = static_cast<double>(machine->cycles());
        std::fprintf(stderr, "t_states=%.0f wall_s=%.3f emulated_mhz=%.1f\n", cycles, wall,
                     wall > 0 ? cycles / wall / 1e6 : 0.0);
    }
    return machine->bus.finished ? 0 : 1;
}
