#pragma once
// The front-end's keyboard on the MSX keyboard matrix, by key position: the host key that sits
// where an MSX key sits presses that key, and the host SHIFT is the MSX SHIFT, so what a key
// types is what the MSX makes of it (its own layout, its own shifted characters).
#include <cstdint>

struct MatrixPlace {
    uint8_t row;  // 0..10
    uint8_t mask; // one bit of that row; 0: the key has no place on the MSX keyboard
};

// The place of a front-end key code (retro_key).
MatrixPlace msx_place_of_retro_key(unsigned keycode);
