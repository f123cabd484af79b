// INTERIM bodies of the entry points declared in pending.h. Each keeps the program usable
// until the real part replaces it; none of them is the finished behaviour.
#include "frontend/pending.h"

#include <cstring>

#include "frontend/frontend.h"

// Interim: no cheats.
void apply_cheats(Frontend&) {}
int read_cheat_file(Frontend&, const char*) {
    return 0;
}

// Interim: the screens of the other menus show nothing and return at once.
int cheat_menu(Frontend&) {
    return 1;
}
void text_editor(Frontend&, const char*) {}
