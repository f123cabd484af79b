#pragma once
// The "Keyboard" menu: the mapping editor (the slots' keys in each of the three layers, the
// on-screen keyboard's skin, loading and saving the ".kbd" file, the hotkeys and the defaults
// back).

struct Frontend;

void keyboard_menu(Frontend& f);
