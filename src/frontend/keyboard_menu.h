#pragma once
// The "Keyboard" menu: the mapping editor (three layers, the slots' keys, the on-screen
// keyboard's skin, loading and saving the ".kbd" file, the hotkeys and the defaults back).

struct Frontend;

void keyboard_menu(Frontend& f);
