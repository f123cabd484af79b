/*
 * Names the buttons by mask bit: 0x0020 is bit 5, "A".
 */
#include "input/buttons.h"

const char* const kButtonNames[BUTTON_COUNT] = {
    "UP", "RIGHT",  "DOWN",  "LEFT",     "X",        "A",       "B",
    "Y",  "SELECT", "START", "LTRIGGER", "RTRIGGER", "JOY_FIRE"};
