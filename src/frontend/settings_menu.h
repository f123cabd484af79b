#pragma once
// The "Settings" menu.

struct EmulatorSettings;
struct Frontend;

void settings_menu(Frontend& f);
// The settings screen showing `shown` with the cursor on `cursor` (not flipped).
void draw_settings_screen(Frontend& f, const EmulatorSettings& shown, int cursor);
// "Reset Settings !" over the settings screen, then the defaults, shown for one second.
void reset_settings_with_message(Frontend& f, const EmulatorSettings& shown, int cursor);
