#pragma once
// The folder the program runs in: the one named with --dir, the current one when it is a run
// folder, otherwise one in the user's data folder. The data folder's, and a --dir folder that
// is no run folder yet, are prepared the way scripts/prepare_run.sh prepares one: the per-game
// folders, the program's images, keyboard skins, help text and disk boot ROM, and the C-BIOS system
// ROMs of Debian's cbios package, each only where it is missing.
#include <string>
#include <vector>

// What the program reads at start, found in a run folder.
constexpr const char* RUN_FOLDER_MARKS[] = {"background.png", "msx.rom", "msx2.rom"};

struct RunFolder {
    std::string path;                 // where the program runs
    std::vector<std::string> sources; // where the program's own files were looked for
};

// The run folder for `dir` (empty: none given) and the program started as `argv0`; prepares
// it. False with `problem` set (one line) when it cannot be made or still lacks the program's
// images and skins.
bool find_run_folder(const std::string& dir, const char* argv0, RunFolder& out,
                     std::string& problem);
// The data folder's run folder: $XDG_DATA_HOME/msx, or ~/.local/share/msx.
std::string user_run_folder();
// Copies into `run` what it lacks (never replacing a file): per-game folders, the program's
// files from the first of `sources` that holds them, the C-BIOS ROMs from `cbios`.
void prepare_run_folder(const std::string& run, const std::vector<std::string>& sources,
                        const std::string& cbios);
// A one-line note when the system ROM of the default model is missing (empty: none).
std::string missing_system_rom(const std::string& run, const std::string& cbios);
