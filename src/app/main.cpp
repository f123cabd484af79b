// The program entry: the platform services and their exit handler, then the main sequence.
#include <cstdlib>

#include "frontend/frontend.h"

int main(int, char**) {
    // Lives until the process ends: the exit handler still uses its platform state, and the
    // process ends through exit() from inside the run.
    Frontend* frontend = new Frontend();
    platform_init(frontend->platform);
    on_exit(platform_exit_handler, &frontend->platform);
    // emulator_main comes back only when the screen or the machine could not be set up.
    return emulator_main(*frontend);
}
