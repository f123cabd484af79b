#pragma once

// Version text shown on the splash screen and printed by the tools.
inline constexpr const char* kEmulatorVersion = "1.1.0";
