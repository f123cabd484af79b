#pragma once
// Opening and reading the user's files (ROMs, cartridges, states, disks, the tape, per-game
// files). Only regular files are opened, and opening never waits: a FIFO or a device named in
// place of a file would otherwise block the program or feed it without end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Opens `path` with `flags` (O_RDONLY, O_RDWR, with O_APPEND and the like) when it is a regular
// file, following symbolic links; -1 otherwise. A path that names something else fails with
// errno EINVAL after the open, which was made without blocking so that a FIFO cannot hold it.
int open_regular_file(const char* path, int flags);
// The same as a stream. `mode` is that of fopen ("rb", "r", "r+b", "a+b"); "w" modes are not
// for this (they create and truncate; see ReplacingFile).
FILE* fopen_regular(const char* path, const char* mode);

// Reads `size` bytes of `path` into `out`; false, with `out` empty, when the file is missing,
// is not a regular file or is shorter. A longer file is read only up to `size`.
bool load_file(const std::string& path, size_t size, std::vector<uint8_t>& out);
// Reads the whole of `path` into `out` when it is a regular file of at most `max_size` bytes;
// false, with `out` empty, otherwise. No more than max_size + 1 bytes are ever read, so a huge
// file costs no more than a file one byte too long.
bool load_whole_file(const std::string& path, size_t max_size, std::vector<uint8_t>& out);
