/*
 * Builds at compile time one table whose index is the key code, and finds entries in it by code or
 * by name. The order of the entries is the numbering: 0 to 26 come from a first list, 27 to 52 are
 * the small letters, 53 to 78 the capitals, 79 to 140 a second list. An entry inserted or moved
 * shifts the codes after it, so constants in the header such as KEY_SPACE have to move with it.
 */
#include "core/msx_keys.h"

#include <array>
#include <cstring>

namespace {

// Two entries may share a row and mask and differ only in shift: "1" and "!" are both row 0, mask
// 0x02.
constexpr MsxKeyInfo M(const char* n, int row, int mask, bool shift) {
    return {n, MsxKeyKind::Matrix, uint8_t(row), uint8_t(mask), shift};
}
// Row 0 is only a filler here and the mask belongs to joystick_state, so check kind before using
// either on the key matrix.
constexpr MsxKeyInfo J(const char* n, int mask) { return {n, MsxKeyKind::Joystick, 0, uint8_t(mask), false}; }
constexpr MsxKeyInfo C(const char* n) { return {n, MsxKeyKind::Command, 0, 0, false}; }

constexpr const char* kLower[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
constexpr const char* kUpper[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};

// Letter n sits at matrix position n + 6: row 2 + p / 8, bit p mod 8.
constexpr MsxKeyInfo letter(int n, bool upper) {
    // For "c", n = 2 gives p = 8: row 3, mask 0x01. For "z", n = 25 gives p = 31: row 5, mask
    // 0x80.
    int p = n + 6;
    return M(upper ? kUpper[n] : kLower[n], 2 + p / 8, 1 << (p % 8), upper);
}

constexpr std::array<MsxKeyInfo, MSX_KEY_COUNT> build_table() {
    // A slot that no step below fills keeps a null name, which strcmp in msx_key_by_name cannot
    // take.
    std::array<MsxKeyInfo, MSX_KEY_COUNT> t{};
    const MsxKeyInfo head[27] = {
        M("_", 1, 0x04, true),  M("1", 0, 0x02, false), M("2", 0, 0x04, false),
        M("3", 0, 0x08, false), M("4", 0, 0x10, false), M("5", 0, 0x20, false),
        M("6", 0, 0x40, false), M("7", 0, 0x80, false), M("8", 1, 0x01, false),
        M("9", 1, 0x02, false), M("0", 0, 0x01, false), M(";", 1, 0x80, false),
        M("-", 1, 0x04, false), M("DELETE", 7, 0x20, false), M("POUND", 0, 0x10, true),
        M("!", 0, 0x02, true),  M("\"", 2, 0x01, true), M("#", 0, 0x08, true),
        M("$", 0, 0x10, true),  M("%", 0, 0x20, true),  M("&", 0, 0x80, true),
        M("'", 2, 0x01, false), M("(", 1, 0x02, true),  M(")", 0, 0x01, true),
        M("+", 1, 0x08, true),  M("=", 1, 0x08, false), M("TAB  ", 7, 0x08, false),
    };
    for (int i = 0; i < 27; ++i) t[i] = head[i];
    for (int n = 0; n < 26; ++n) {
        t[27 + n] = letter(n, false);
        t[53 + n] = letter(n, true);
    }
    // F6 to F10 are the positions of F1 to F5 with shift. F0 has an empty mask, so it selects no
    // matrix bit.
    const MsxKeyInfo tail[] = {
        M("RETURN", 7, 0x80, false),
        M("CTRL_L", 6, 0x02, false),
        M("CTRL_R", 2, 0x20, false),
        M("SHIFT", 6, 0x01, false),
        M("CAPSLOCK", 6, 0x08, false), // the CAPS key, next to GRAPH
        M("ESC", 7, 0x04, false),
        M("SPACE", 8, 0x01, false),
        M("LEFT", 8, 0x10, false),
        M("UP", 8, 0x20, false),
        M("RIGHT", 8, 0x80, false),
        M("DOWN", 8, 0x40, false),
        M("F0", 0, 0x00, false),
        M("F1", 6, 0x20, false),
        M("F2", 6, 0x40, false),
        M("F3", 6, 0x80, false),
        M("F4", 7, 0x01, false),
        M("F5", 7, 0x02, false),
        M("F6", 6, 0x20, true),
        M("F7", 6, 0x40, true),
        M("F8", 6, 0x80, true),
        M("F9", 7, 0x01, true),
        M("F10", 7, 0x02, true),
        M("@", 0, 0x04, true),
        M(":", 1, 0x80, true),
        M(",", 2, 0x04, false),
        M(".", 2, 0x08, false),
        M("/", 2, 0x10, false),
        M("*", 1, 0x01, true),
        M("<", 2, 0x04, true),
        M(">", 2, 0x08, true),
        M("?", 2, 0x10, true),
        M("|", 1, 0x10, true),
        M("}", 1, 0x40, true),
        M("]", 1, 0x40, false),
        M("[", 1, 0x20, false),
        M("{", 1, 0x20, true),
        M("~", 2, 0x02, true),
        M("\\", 1, 0x10, false),
        M("^", 0, 0x40, true),
        M("SUPPR", 8, 0x08, false),
        M("SELECT", 7, 0x40, false),
        M("GRAPH", 6, 0x04, false),
        M("STOP", 7, 0x10, false),
        M("HOME", 8, 0x02, false),
        J("JOY_UP", 0x01),
        J("JOY_DOWN", 0x02),
        J("JOY_LEFT", 0x04),
        J("JOY_RIGHT", 0x08),
        J("JOY_FIRE1", 0x10),
        J("JOY_FIRE2", 0x20),
        C("C_FPS"),
        C("C_JOY"),
        C("C_RENDER"),
        C("C_LOAD"),
        C("C_SAVE"),
        C("C_RESET"),
        C("C_AUTOFIRE"),
        C("C_INCFIRE"),
        C("C_DECFIRE"),
        C("C_SCREEN"),
        C("C_FASTFWD"),
        C("C_REWIND"),
    };
    // One entry too many would index past the array, which stops the compilation.
    for (int i = 0; i < int(sizeof(tail) / sizeof(tail[0])); ++i) t[79 + i] = tail[i];
    return t;
}

constexpr auto kKeyTable = build_table();
// One entry too few would leave the last slot without a name and fail here.
static_assert(kKeyTable[MSX_KEY_COUNT - 1].kind == MsxKeyKind::Command &&
              kKeyTable[MSX_KEY_COUNT - 1].name != nullptr);
static_assert(kKeyTable[138].kind == MsxKeyKind::Command && kKeyTable[138].name != nullptr);
static_assert(kKeyTable[85].row == 8 && kKeyTable[85].mask == 0x01); // SPACE

} // namespace

// The negative codes, such as KEY_UNASSIGNED, also give nullptr. The pointer leads into the static
// table and stays valid.
const MsxKeyInfo* msx_key_info(MsxKey code) {
    if (code < 0 || code >= MSX_KEY_COUNT) return nullptr;
    return &kKeyTable[code];
}

// A linear search; `name` must not be null. Padding counts: "TAB  " matches only with its two
// trailing spaces. The -1 for no match equals KEY_UNASSIGNED.
MsxKey msx_key_by_name(const char* name) {
    for (int i = 0; i < MSX_KEY_COUNT; ++i)
        if (std::strcmp(kKeyTable[i].name, name) == 0) return i;
    return -1;
}
