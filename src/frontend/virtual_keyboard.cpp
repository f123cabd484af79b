/*
 * Runs the on-screen keyboard: a grid of three by three cells with four characters each, where
 * held directions pick the cell and a face button picks the character. keyboard_input turns a
 * button mask into the cell, the shift state and a returned character; draw_keyboard then shows
 * the state it stored. The pictures come from a skin, a folder that scan_keyboard_skins lists and
 * load_keyboard_skin or change_keyboard_skin loads, and nothing is drawn until one is loaded.
 * key_for_character separately turns a character into the key of the emulated machine.
 */
#include "frontend/virtual_keyboard.h"

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>

#include "frontend/draw.h"
#include "frontend/file_listing.h"

// Indexed by set, shift and kind, the same indexes as the loaded images, so the order of the three
// names has to agree with KEYBOARD_DIMMED, KEYBOARD_PLAIN and KEYBOARD_HIGHLIGHT.
const char* const kKeyboardImageNames[2][2][3] = {
    {{"/keys.png", "/keys_t.png", "/keys_s.png"},
     {"/keys_c.png", "/keys_c_t.png", "/keys_s_c.png"}},
    {{"/nums.png", "/nums_t.png", "/nums_s.png"},
     {"/nums_c.png", "/nums_c_t.png", "/nums_s_c.png"}},
};

namespace {

// Control characters of the layout, each typing the key of the same name.
constexpr uint8_t CH_CTRL = 0x03, CH_NO_KEY_04 = 0x04, CH_NO_KEY_08 = 0x08, CH_DELETE = 0x09,
                  CH_ESC = 0x0B, CH_F0 = 0x0C, CH_F1 = 0x0D, CH_F2 = 0x0E, CH_F3 = 0x0F,
                  CH_F4 = 0x10, CH_F5 = 0x11, CH_F6 = 0x12, CH_F7 = 0x13, CH_F8 = 0x14,
                  CH_F9 = 0x15, CH_SHIFT = 0x16, CH_RETURN = 0x17, CH_TAB = 0x18,
                  CH_NO_KEY_19 = 0x19, CH_CAPS = 0x1A, CH_HOME = 0x1C;
constexpr int NO_CHARACTER = -1; // the cursor keys: no typed character reaches them

struct CharacterKey {
    MsxKey key;
    int character;
};

// Digits, letters, blank, the punctuation of the key table, the control characters and the
// four cursor keys.
// clang-format off
constexpr CharacterKey kCharacterKeys[] = {
    {10, '0'}, {1, '1'}, {2, '2'}, {3, '3'}, {4, '4'}, {5, '5'}, {6, '6'}, {7, '7'}, {8, '8'},
    {9, '9'},
    {53, 'A'}, {54, 'B'}, {55, 'C'}, {56, 'D'}, {57, 'E'}, {58, 'F'}, {59, 'G'}, {60, 'H'},
    {61, 'I'}, {62, 'J'}, {63, 'K'}, {64, 'L'}, {65, 'M'}, {66, 'N'}, {67, 'O'}, {68, 'P'},
    {69, 'Q'}, {70, 'R'}, {71, 'S'}, {72, 'T'}, {73, 'U'}, {74, 'V'}, {75, 'W'}, {76, 'X'},
    {77, 'Y'}, {78, 'Z'},
    {27, 'a'}, {28, 'b'}, {29, 'c'}, {30, 'd'}, {31, 'e'}, {32, 'f'}, {33, 'g'}, {34, 'h'},
    {35, 'i'}, {36, 'j'}, {37, 'k'}, {38, 'l'}, {39, 'm'}, {40, 'n'}, {41, 'o'}, {42, 'p'},
    {43, 'q'}, {44, 'r'}, {45, 's'}, {46, 't'}, {47, 'u'}, {48, 'v'}, {49, 'w'}, {50, 'x'},
    {51, 'y'}, {52, 'z'},
    {KEY_SPACE, ' '},
    {0, '_'}, {11, ';'}, {12, '-'}, {15, '!'}, {16, '"'}, {17, '#'}, {18, '$'}, {19, '%'},
    {20, '&'}, {21, '\''}, {22, '('}, {23, ')'}, {24, '+'}, {25, '='}, {101, '@'}, {102, ':'},
    {103, ','}, {104, '.'}, {105, '/'}, {106, '*'}, {107, '<'}, {108, '>'}, {109, '?'},
    {110, '|'}, {111, '}'}, {112, ']'}, {113, '['}, {114, '{'}, {115, '~'}, {116, '\\'},
    {117, '^'},
    {80, CH_CTRL}, {13, CH_DELETE}, {84, CH_ESC}, {90, CH_F0}, {91, CH_F1}, {92, CH_F2},
    {93, CH_F3}, {94, CH_F4}, {95, CH_F5}, {96, CH_F6}, {97, CH_F7}, {98, CH_F8}, {99, CH_F9},
    {KEY_SHIFT, CH_SHIFT}, {KEY_RETURN, CH_RETURN}, {26, CH_TAB}, {83, CH_CAPS}, {122, CH_HOME},
    {86, NO_CHARACTER}, {87, NO_CHARACTER}, {88, NO_CHARACTER}, {89, NO_CHARACTER},
};
// clang-format on
static_assert(std::size(kCharacterKeys) == 116);

constexpr ButtonMask DIRECTIONS = button::UP | button::DOWN | button::LEFT | button::RIGHT;
// Everything but the directions and the shift trigger acts once per press.
constexpr ButtonMask HELD_ONLY = DIRECTIONS | button::RTRIGGER;
// The face buttons in their priority order, which is also the order of a cell's characters.
constexpr ButtonMask kFaceButtons[KEYBOARD_CELL_CHARS] = {button::X, button::Y, button::B,
                                                          button::A};

// The closing slash lets the folder names be appended directly.
std::string graphics_dir(const std::string& home) {
    return home + "/graphics/";
}

// The caller owns the returned surface; null means that the file did not load. Without a video
// surface there is no screen format to convert to, so the image is returned as loaded.
SDL_Surface* load_skin_image(const char* path) {
    SDL_Surface* raw = IMG_Load(path);
    if (!raw || !SDL_GetVideoSurface()) return raw;
    // Blits to the screen go faster from its own format; an alpha channel stays.
    SDL_Surface* converted =
        (raw->flags & SDL_SRCALPHA) ? SDL_DisplayFormatAlpha(raw) : SDL_DisplayFormat(raw);
    // A failed conversion costs only speed: the unconverted image still draws.
    if (!converted) return raw;
    SDL_FreeSurface(raw);
    return converted;
}

// Gives 0 for `low` alone, 2 for `high` alone, and the middle, 1, for neither or both, so LEFT and
// RIGHT held together cancel out.
int grid_position(ButtonMask mask, ButtonMask low, ButtonMask high) {
    if ((mask & low) && !(mask & high)) return 0;
    if ((mask & high) && !(mask & low)) return 2;
    return 1;
}

} // namespace

// Indexed by set, shift, cell (row * 3 + column) and face button in the order X, Y, B, A. In the
// unshifted letters the top left cell, UP with LEFT, gives ',' on X and 'a', 'b', 'c' on Y, B, A.
// A 0 marks a button without a character.
const uint8_t kKeyboardLayout[2][2][KEYBOARD_GRID * KEYBOARD_GRID][KEYBOARD_CELL_CHARS] = {
    {
        // Letters.
        {{',', 'a', 'b', 'c'},
         {'.', 'd', 'e', 'f'},
         {'!', 'g', 'h', 'i'},
         {'-', 'j', 'k', 'l'},
         {CH_DELETE, 'm', ' ', 'n'},
         {'?', 'o', 'p', 'q'},
         {'(', 'r', 's', 't'},
         {':', 'u', 'v', 'w'},
         {')', 'x', 'y', 'z'}},
        // Letters shifted.
        {{'^', 'A', 'B', 'C'},
         {'@', 'D', 'E', 'F'},
         {'*', 'G', 'H', 'I'},
         {'_', 'J', 'K', 'L'},
         {CH_DELETE, 'M', ' ', 'N'},
         {'"', 'O', 'P', 'Q'},
         {'=', 'R', 'S', 'T'},
         {';', 'U', 'V', 'W'},
         {'/', 'X', 'Y', 'Z'}},
    },
    {
        // Numbers and the control keys.
        {{CH_CTRL, CH_F1, CH_SHIFT, '1'},
         {CH_ESC, CH_F2, CH_CAPS, '2'},
         {CH_NO_KEY_04, CH_F3, CH_SHIFT, '3'},
         {CH_TAB, CH_F4, 0, '4'},
         {CH_DELETE, CH_F5, ' ', '5'},
         {CH_RETURN, CH_F6, CH_HOME, '6'},
         {0, CH_F7, 0, '7'},
         {0, CH_F8, 0, '8'},
         {CH_NO_KEY_19, CH_F9, '0', '9'}},
        // Symbols.
        {{',', '(', '.', ')'},
         {'"', '<', '\'', '>'},
         {'-', '[', '_', ']'},
         {'!', '{', '?', '}'},
         {CH_NO_KEY_08, 0, ' ', 0},
         {'+', '\\', '=', '/'},
         {':', '@', ';', '#'},
         {'~', '$', '`', '%'},
         {'*', '^', '|', '&'}},
    },
};

// Case matters, as 'A' and 'a' are different keys. Characters missing from the table, such as '`',
// give KEY_UNASSIGNED; key 0 is a real key, that of '_', and cannot stand for "none".
MsxKey key_for_character(int character) {
    for (const CharacterKey& k : kCharacterKeys)
        if (k.character == character) return k.key;
    return KEY_UNASSIGNED;
}

// Rebuilds the list from the folder and makes k.skin a valid index into it. On failure the list is
// empty and `rescan` is left as it was, so a pending scan is tried again at the next load.
bool scan_keyboard_skins(VirtualKeyboard& k, const std::string& home) {
    const std::string dir = graphics_dir(home);
    k.skins.clear();
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(d)) {
            // The leading dot drops "." and ".." along with hidden folders.
            if (entry->d_name[0] == '.' || !is_directory_entry(dir, entry)) continue;
            // Names are kept with their slash, and KEYBOARD_DEFAULT_SKIN is looked up in that form
            // below.
            k.skins.push_back(std::string(entry->d_name) + "/");
        }
        closedir(d);
    }
    // Sorted as the file selector sorts its names; the first ones are kept, not the first the
    // folder happens to return.
    std::stable_sort(k.skins.begin(), k.skins.end(), name_sorts_before);
    if (k.skins.size() > size_t(KEYBOARD_SKIN_MAX)) k.skins.resize(KEYBOARD_SKIN_MAX);
    if (k.skins.empty()) {
        std::fprintf(stderr, "no keyboard skin in %s directory !\n", dir.c_str());
        return false;
    }
    k.last_skin = int(k.skins.size()) - 1;
    // An index that fits the list is kept. Any other falls back to the default skin, or to the
    // first one when the default is not there.
    if (k.skin < 0 || k.skin > k.last_skin) {
        const auto found = std::find(k.skins.begin(), k.skins.end(), KEYBOARD_DEFAULT_SKIN);
        k.skin = found != k.skins.end() ? int(found - k.skins.begin()) : 0;
    }
    k.rescan = false;
    return true;
}

namespace {

using SkinImages = SDL_Surface* [2][2][3];

// The pointers are cleared as they are freed, so a second call finds nothing to free, and a partly
// filled set works as long as its other entries are null.
void free_images(SkinImages& images) {
    for (auto& set : images)
        for (auto& shift : set)
            for (SDL_Surface*& image : shift) {
                if (image) SDL_FreeSurface(image);
                image = nullptr;
            }
}

// The twelve images of skin `index`, in their load order; at the first that does not load,
// those loaded are freed again and the path is said on the standard output.
bool load_skin_images(const VirtualKeyboard& k, const std::string& home, int index,
                      SkinImages& images) {
    if (index < 0 || index >= int(k.skins.size())) return false;
    // The base ends in a slash and the image names begin with one; the doubled slash in the path
    // counts as a single one.
    const std::string base = graphics_dir(home) + k.skins[size_t(index)];
    char path[4096];
    for (int set = 0; set < 2; ++set)
        for (int shift = 0; shift < 2; ++shift)
            for (int kind = 0; kind < 3; ++kind) {
                std::snprintf(path, sizeof path, "%s%s", base.c_str(),
                              kKeyboardImageNames[set][shift][kind]);
                images[set][shift][kind] = load_skin_image(path);
                // Entries not reached yet have to be null on entry, because free_images walks all
                // twelve.
                if (!images[set][shift][kind]) {
                    free_images(images);
                    std::printf("can't load image %s\n", path);
                    return false;
                }
            }
    return true;
}

} // namespace

// Clearing `loaded` stops draw_keyboard from using the freed images and lets load_keyboard_skin
// load again.
void free_keyboard_skin(VirtualKeyboard& k) {
    free_images(k.images);
    k.loaded = false;
}

// Returns at once when a skin is loaded, so it can be called before each use. The scan has to come
// before the images, since it settles which index k.skin holds.
bool load_keyboard_skin(VirtualKeyboard& k, const std::string& home) {
    if (k.loaded) return true;
    if (k.rescan && !scan_keyboard_skins(k, home)) return false;
    if (!load_skin_images(k, home, k.skin, k.images)) return false;
    k.loaded = true;
    return true;
}

bool change_keyboard_skin(VirtualKeyboard& k, const std::string& home, int index) {
    if (k.rescan && !scan_keyboard_skins(k, home)) return false;
    // The new images go into a local set first, so a skin that fails to load leaves the current
    // one in place and still drawable.
    SkinImages images = {};
    if (!load_skin_images(k, home, index, images)) return false;
    free_keyboard_skin(k);
    // Copies the pointers, and with them the ownership: the local set must not be freed after
    // this.
    std::memcpy(k.images, images, sizeof images);
    k.skin = index;
    k.loaded = true;
    return true;
}

// Offsets of 0 put the keyboard flush in the bottom right corner of the screen; negative ones move
// it left and up.
void set_keyboard_position(VirtualKeyboard& k, int dx, int dy) {
    k.x = SCREEN_WIDTH - KEYBOARD_SIZE + dx;
    k.y = SCREEN_HEIGHT - KEYBOARD_SIZE + dy;
}

void draw_keyboard(const VirtualKeyboard& k, Video& v) {
    SDL_Surface* screen = v.screen;
    if (!k.loaded || !screen) return;
    // The centre is also the resting cell, when no direction is held. Choosing another cell
    // switches to the dimmed picture, against which the highlighted tile stands out.
    const bool centre = k.column == 1 && k.row == 1;
    // SDL reads only the position of a destination rectangle and writes the clipped area back into
    // it, hence a fresh local one for each blit.
    SDL_Rect at{int16_t(k.x), int16_t(k.y), 0, 0};
    SDL_BlitSurface(k.images[k.set][k.shift][centre ? KEYBOARD_PLAIN : KEYBOARD_DIMMED], nullptr,
                    screen, &at);
    // The tile is cut from the highlight image in steps of the tile size but placed in steps of
    // KEYBOARD_CELL_STEP, so the two must not be merged into one offset.
    SDL_Rect tile{int16_t(KEYBOARD_TILE_SIZE * k.column), int16_t(KEYBOARD_TILE_SIZE * k.row),
                  KEYBOARD_TILE_SIZE, KEYBOARD_TILE_SIZE};
    SDL_Rect cell{int16_t(k.x + KEYBOARD_CELL_STEP * k.column),
                  int16_t(k.y + KEYBOARD_CELL_STEP * k.row), 0, 0};
    SDL_BlitSurface(k.images[k.set][k.shift][KEYBOARD_HIGHLIGHT], &tile, screen, &cell);
}

// Records buttons that are already down as if the keyboard had seen them pressed, so
// keyboard_input ignores them until they are released.
void keyboard_take_buttons(VirtualKeyboard& k, ButtonMask held) {
    k.previous_rest = held & ~HELD_ONLY;
}

// Has to be called at each poll, not only on presses: the cell and shift follow the held buttons
// even when nothing is typed, and a release is noticed only by a call made during it.
int keyboard_input(VirtualKeyboard& k, ButtonMask mask) {
    k.column = grid_position(mask, button::LEFT, button::RIGHT);
    k.row = grid_position(mask, button::UP, button::DOWN);
    k.shift = (mask & button::RTRIGGER) ? 1 : 0;
    const ButtonMask rest = mask & ~HELD_ONLY;
    // Acts only when no such button was down at the previous call. X, X, none, X types two
    // characters, and Y pressed while X is still held types nothing.
    const bool acts = k.previous_rest == 0;
    k.previous_rest = rest;
    if (!acts) return KEYBOARD_NOTHING;
    // UP with RIGHT is row 0, column 2, so cell 2; A then gives its fourth character, 'i', or 'I'
    // with RTRIGGER held. X wins when several face buttons go down together.
    for (int i = 0; i < KEYBOARD_CELL_CHARS; ++i)
        if (rest & kFaceButtons[i])
            return kKeyboardLayout[k.set][k.shift][k.row * KEYBOARD_GRID + k.column][i];
    if (rest & button::LTRIGGER) {
        // Flips between letters and numbers, and stays so until the next press of LTRIGGER, unlike
        // the shift, which lasts only while RTRIGGER is held.
        k.set ^= 1;
        return KEYBOARD_NOTHING;
    }
    if (rest & button::SELECT) return KEYBOARD_CLOSED_SELECT;
    if (rest & button::START) return KEYBOARD_CLOSED_START;
    return KEYBOARD_NOTHING;
}
