#pragma once
// The "Cheats" menu: the RAM search, the ten records, the import list and the ".cht" file.

struct Frontend;

void cheat_menu(Frontend& f);
// The list of "cheat.txt" lines; taking one fills record `index`. True when a cheat was taken.
bool import_cheat(Frontend& f, int index);
