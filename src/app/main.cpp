// The program entry: the platform services and their exit handler, then the main sequence.
#include <cstdlib>

#include "frontend/frontend.h"
#include "frontend/program.h"

int main(int, char**) {
    // Lives until the process ends: the exit handler, which runs after main returns, still
    // uses its platform state.
    Frontend* frontend = new Frontend();
    platform_init(frontend->platform);
    on_exit(platform_exit_handler, &frontend->platform);
    // The code the program ended with: 0 for the menu's Exit, 1 when the screen, the machine
    // or the keyboard skin could not be set up.
    return emulator_main(*frontend);
}
