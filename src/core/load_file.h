#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads `size` bytes (0: the whole file) of `path` into `out`; false, with `out` empty, when the
// file is missing or shorter. A longer file is read only up to `size`.
bool load_file(const std::string& path, size_t size, std::vector<uint8_t>& out);
