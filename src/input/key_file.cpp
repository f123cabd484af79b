#include "input/key_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/load_file.h"
#include "core/replacing_file.h"
#include "input/key_mapping.h"

namespace {

constexpr int KBD_LINE_SIZE = 512;
constexpr const char* LAYER_PREFIX[KEY_LAYER_COUNT] = {"", "L_", "R_"};
// The line that tells how many key codes the file's writer knew. Files written before the held
// commands (C_FASTFWD, C_REWIND) have none; readers that do not know it pass over it.
constexpr const char* KEY_COUNT_NAME = "KEYS";

// Slots that the held commands took over, with what they held before.
struct MovedSlot {
    int layer, slot, before;
};
constexpr MovedSlot kMovedSlots[] = {{LAYER_LEFT, SLOT_RIGHT, 88},
                                     {LAYER_LEFT, SLOT_LEFT, 86},
                                     {LAYER_LEFT, SLOT_JOY_RIGHT, 2},
                                     {LAYER_LEFT, SLOT_JOY_LEFT, 3}};

// A file from before the held commands: where it keeps the old default of a slot they took
// over, the slot gets its new default; a slot the user changed stays as it is.
void give_new_commands(KeyLayers& layers) {
    for (const MovedSlot& m : kMovedSlots)
        if (layers.slot[m.layer][m.slot] == m.before)
            layers.slot[m.layer][m.slot] = kDefaultKeyLayers.slot[m.layer][m.slot];
}

} // namespace

bool load_key_mapping(KeyMapping& k, const char* path) {
    clear_layer_flags(k);
    std::FILE* file = fopen_regular(path, "r");
    if (!file) return false;
    KeyLayers layers = kDefaultKeyLayers;
    char line[KBD_LINE_SIZE];
    char name[KBD_LINE_SIZE];
    int key_count = 0;
    while (std::fgets(line, sizeof line, file)) {
        if (char* end = std::strchr(line, '\n')) *end = 0;
        if (char* end = std::strchr(line, '\r')) *end = 0;
        if (line[0] == '#') continue;
        const char* equals = std::strchr(line, '=');
        if (!equals) continue;
        const size_t length = size_t(equals - line);
        std::memcpy(name, line, length);
        name[length] = 0;
        const int value = std::atoi(equals + 1);
        if (strcasecmp(name, KEY_COUNT_NAME) == 0) {
            key_count = value;
            continue;
        }
        for (int l = 0; l < KEY_LAYER_COUNT; ++l) {
            const size_t prefix = std::strlen(LAYER_PREFIX[l]);
            if (strncasecmp(name, LAYER_PREFIX[l], prefix) != 0) continue;
            for (int s = 0; s < KEY_SLOT_COUNT; ++s)
                if (strcasecmp(name + prefix, kKeySlotNames[s]) == 0) layers.slot[l][s] = value;
        }
    }
    std::fclose(file);
    if (key_count < MSX_KEY_COUNT) give_new_commands(layers);
    k.current = layers;
    return true;
}

bool save_key_mapping(const KeyMapping& k, const char* path) {
    ReplacingFile out(path ? path : "");
    std::FILE* file = out.stream();
    if (!file) return false;
    for (int l = 0; l < KEY_LAYER_COUNT; ++l)
        for (int s = 0; s < KEY_SLOT_COUNT; ++s)
            std::fprintf(file, "%s%s=%d\n", LAYER_PREFIX[l], kKeySlotNames[s],
                         k.current.slot[l][s]);
    std::fprintf(file, "%s=%d\n", KEY_COUNT_NAME, MSX_KEY_COUNT);
    return out.commit();
}
