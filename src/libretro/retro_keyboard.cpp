/*
 * Turns a front-end key code into one row and bit of the MSX matrix. Runs of consecutive codes are
 * computed by arithmetic, and scattered ones go through a switch. The result depends on the code
 * alone, with no state kept between calls.
 */
#include "libretro/retro_keyboard.h"

#include "libretro/retro_api.h"

namespace {

// The bit must be 0 to 7 to survive the cast: at(6, 3) gives row 6, mask 8.
constexpr MatrixPlace at(int row, int bit) {
    return {uint8_t(row), uint8_t(1 << bit)};
}

} // namespace

MatrixPlace msx_place_of_retro_key(unsigned k) {
    // The international keyboard: row 0 '0'..'7', row 1 '8' '9' '-' '=' '\' '[' ']' ';',
    // row 2 ''' '`' ',' '.' '/' (dead key) 'A' 'B', rows 3..5 'C'..'Z', rows 9 and 10 the keypad.
    if (k >= '0' && k <= '7') return at(0, int(k - '0'));
    if (k == '8' || k == '9') return at(1, int(k - '8'));
    // Only lower-case codes match; an upper-case 'A' ends in the default.
    if (k >= 'a' && k <= 'z') {
        const int p = int(k - 'a') + 6; // 'a' is row 2 bit 6
        // Positions run on across rows of eight: 'c' is 8, so row 3 bit 0, and 'z' is 31, row 5
        // bit 7.
        return at(2 + p / 8, p % 8);
    }
    if (k >= RETROK_KP0 && k <= RETROK_KP9) {
        const int p = int(k - RETROK_KP0) + 3; // keypad 0 is row 9 bit 3
        // Keypad 5 gives 8, row 10 bit 0; keypad 9 gives 12, row 10 bit 4.
        return at(9 + p / 8, p % 8);
    }
    switch (k) {
    case '-': return at(1, 2);
    case '=': return at(1, 3);
    case '\\': return at(1, 4);
    case '[': return at(1, 5);
    case ']': return at(1, 6);
    case ';': return at(1, 7);
    case '\'': return at(2, 0);
    case '`': return at(2, 1);
    case ',': return at(2, 2);
    case '.': return at(2, 3);
    case '/': return at(2, 4);
    case RETROK_LSHIFT:
    case RETROK_RSHIFT: return at(6, 0);
    case RETROK_LCTRL:
    case RETROK_RCTRL: return at(6, 1);
    case RETROK_LALT: return at(6, 2); // GRAPH
    case RETROK_CAPSLOCK: return at(6, 3);
    case RETROK_RALT: return at(6, 4); // CODE
    case RETROK_F1: return at(6, 5);
    case RETROK_F1 + 1: return at(6, 6);
    case RETROK_F1 + 2: return at(6, 7);
    case RETROK_F1 + 3: return at(7, 0);
    case RETROK_F5: return at(7, 1);
    case RETROK_ESCAPE: return at(7, 2);
    case RETROK_TAB: return at(7, 3);
    case RETROK_END:
    case RETROK_PAUSE: return at(7, 4); // STOP
    case RETROK_BACKSPACE: return at(7, 5);
    case RETROK_PAGEUP: return at(7, 6); // SELECT
    case RETROK_RETURN:
    case RETROK_KP_ENTER: return at(7, 7);
    case RETROK_SPACE: return at(8, 0);
    case RETROK_HOME: return at(8, 1);
    case RETROK_INSERT: return at(8, 2);
    case RETROK_DELETE: return at(8, 3);
    case RETROK_LEFT: return at(8, 4);
    case RETROK_UP: return at(8, 5);
    case RETROK_DOWN: return at(8, 6);
    case RETROK_RIGHT: return at(8, 7);
    case RETROK_KP_MULTIPLY: return at(9, 0);
    case RETROK_KP_PLUS: return at(9, 1);
    case RETROK_KP_DIVIDE: return at(9, 2);
    case RETROK_KP_MINUS: return at(10, 5);
    case RETROK_KP_PERIOD: return at(10, 7);
    // Row 0 is a real row, so test the mask: key '0' returns {0, 1}.
    default: return {0, 0};
    }
}
