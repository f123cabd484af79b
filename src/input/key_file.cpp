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

} // namespace

bool load_key_mapping(KeyMapping& k, const char* path) {
    clear_layer_flags(k);
    std::FILE* file = fopen_regular(path, "r");
    if (!file) return false;
    KeyLayers layers = kDefaultKeyLayers;
    char line[KBD_LINE_SIZE];
    char name[KBD_LINE_SIZE];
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
        for (int l = 0; l < KEY_LAYER_COUNT; ++l) {
            const size_t prefix = std::strlen(LAYER_PREFIX[l]);
            if (strncasecmp(name, LAYER_PREFIX[l], prefix) != 0) continue;
            for (int s = 0; s < KEY_SLOT_COUNT; ++s)
                if (strcasecmp(name + prefix, kKeySlotNames[s]) == 0) layers.slot[l][s] = value;
        }
    }
    std::fclose(file);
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
    return out.commit();
}
