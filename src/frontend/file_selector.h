#pragma once
// The file selector: browsing the folders for a file of one kind (letter jumps on the
// on-screen keyboard, deleting a file), then loading what was chosen.
#include <string>

#include "frontend/file_listing.h"

struct Frontend;

// What became of a browse for a file.
enum class SelectorResult { Cancelled, Loaded, Failed };

// The browser screen. On a choice `path` becomes the directory and the entry's name,
// `directory` the directory it was chosen from, and the result is true; false on cancel.
bool browse_directory(Frontend& f, std::string& path, std::string& directory);
// Browses for a file of `kind` and loads it (`drive` 0 or 1 for disk images). Failed: the
// file is gone or did not load.
SelectorResult file_selector(Frontend& f, FileKind kind, int drive);
