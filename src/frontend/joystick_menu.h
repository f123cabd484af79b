#pragma once
// The "Joystick" menu: the direction swap, the auto-fire period and switch, the ".joy" file.

struct Frontend;

void joystick_menu(Frontend& f);
