#include "core/version.h"

// Keeps the core library non-empty while its first sources land.
const char* emulator_version() { return kEmulatorVersion; }
