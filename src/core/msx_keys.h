#pragma once
#include <cstdint>

// The emulated keys, joystick inputs and front-end commands (MsxKey codes 0..140) with their
// display names and keyboard-matrix positions.
using MsxKey = int;

constexpr MsxKey KEY_UNASSIGNED = -1;
constexpr MsxKey KEY_L_MAPPING = -2;
constexpr MsxKey KEY_R_MAPPING = -3;
constexpr int MSX_KEY_COUNT = 141;
constexpr MsxKey KEY_FIRST_JOYSTICK = 123;
constexpr MsxKey KEY_FIRST_COMMAND = 129;

// A few codes the rest of the program names directly.
constexpr MsxKey KEY_SHIFT = 82;
constexpr MsxKey KEY_SPACE = 85;
constexpr MsxKey KEY_RETURN = 79;

enum class MsxKeyKind : uint8_t { Matrix, Joystick, Command };

struct MsxKeyInfo {
    const char* name;
    MsxKeyKind kind;
    uint8_t row;   // keyboard-matrix row (Matrix keys)
    uint8_t mask;  // bits in that row, or joystick_state bits (Joystick keys)
    bool shift;    // SHIFT is pressed around the key
};

// Entry for a code 0..140; nullptr for anything else.
const MsxKeyInfo* msx_key_info(MsxKey code);
// Code whose name equals `name` exactly (case-sensitive, the names are unique), or -1.
MsxKey msx_key_by_name(const char* name);
