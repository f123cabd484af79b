#pragma once
// The ".kbd" key-mapping file: one "name=value" line per slot of each layer, the slot names
// with "L_" or "R_" before them for the left and right layers.
#include "input/key_mapping.h"

// Lets go of a held layer, then reads the file on top of the default layers (a slot it does
// not name gets its default). A file written before fast-forward and rewind existed (no
// "KEYS=" line) gets them where it still holds the old defaults of their slots. False when it
// cannot be opened: the layers then stay.
bool load_key_mapping(KeyMapping& k, const char* path);
// Writes every slot of every layer and the "KEYS=" line (the key codes known); false when the
// file cannot be written.
bool save_key_mapping(const KeyMapping& k, const char* path);
