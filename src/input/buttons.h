#pragma once
// The handheld's twelve buttons as the bits of one mask, and one reading of them. Whatever
// reads the buttons (SDL key events in the program, a joypad elsewhere) hands them over so.
#include <cstdint>

// One bit per button. The bit numbers also index the button names and the slots of the key
// mapping, so their order is fixed.
using ButtonMask = uint32_t;
namespace button {
constexpr ButtonMask UP = 0x0001;
constexpr ButtonMask RIGHT = 0x0002;
constexpr ButtonMask DOWN = 0x0004;
constexpr ButtonMask LEFT = 0x0008;
constexpr ButtonMask X = 0x0010;
constexpr ButtonMask A = 0x0020;
constexpr ButtonMask B = 0x0040;
constexpr ButtonMask Y = 0x0080;
constexpr ButtonMask SELECT = 0x0100;
constexpr ButtonMask START = 0x0200;
constexpr ButtonMask LTRIGGER = 0x0400;
constexpr ButtonMask RTRIGGER = 0x0800;
constexpr ButtonMask JOY_FIRE = 0x1000; // a mapping slot without a physical button
} // namespace button

constexpr int BUTTON_COUNT = 13;
constexpr ButtonMask BUTTON_READ_MASK = 0x7FFF; // what a reading ever holds
extern const char* const kButtonNames[BUTTON_COUNT];

// One poll of the buttons: the held buttons and the poll time in microseconds (millisecond
// ticks x 1000 in 32 bits, so it wraps; compare two stamps by 32-bit subtraction).
struct ButtonReading {
    uint32_t mask = 0;
    uint32_t time = 0;
};
