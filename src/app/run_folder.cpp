#include "app/run_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

#ifndef MSX_DATA_DIR
#define MSX_DATA_DIR "/usr/local/share/msx"
#endif

namespace {

constexpr const char* CBIOS_DIR = "/usr/share/cbios";
constexpr const char* PER_GAME_FOLDERS[] = {"save", "kbd", "joy",  "cht", "set",
                                            "txt",  "scr", "roms", "disk"};
constexpr const char* IMAGES[] = {"splash.png", "background.png", "help.png", "thumb.png",
                                  "help.txt"};
constexpr const char* SKINS = "graphics";
// C-BIOS files under the names the machine reads.
constexpr const char* CBIOS_ROMS[][2] = {
    {"cbios_main_msx1.rom", "msx.rom"},    {"cbios_main_msx2.rom", "msx2.rom"},
    {"cbios_main_msx2+.rom", "msx2p.rom"}, {"cbios_sub.rom", "msx2ext.rom"},
    {"cbios_sub.rom", "msx2pext.rom"},     {"cbios_music.rom", "fmpac.rom"}};

bool present(const fs::path& p) {
    std::error_code e;
    return fs::exists(p, e);
}

void copy_missing(const fs::path& from, const fs::path& to) {
    std::error_code e;
    if (!present(from) || present(to)) return;
    if (fs::is_directory(from, e)) {
        fs::create_directories(to, e);
        for (const auto& entry : fs::directory_iterator(from, e))
            copy_missing(entry.path(), to / entry.path().filename());
        return;
    }
    fs::copy_file(from, to, fs::copy_options::skip_existing, e);
}

bool is_run_folder(const fs::path& p) {
    for (const char* mark : RUN_FOLDER_MARKS)
        if (present(p / mark)) return true;
    return false;
}

bool has_program_files(const fs::path& p) {
    return present(p / "background.png") && present(p / SKINS);
}

// Where the program's own files may be: beside an installed program, the install folder, a
// build folder.
std::vector<std::string> program_file_sources(const char* argv0) {
    std::vector<std::string> out;
    std::error_code e;
    fs::path exe = fs::read_symlink("/proc/self/exe", e);
    if (e && argv0) exe = fs::absolute(argv0, e);
    const fs::path dir = exe.parent_path();
    if (!dir.empty()) out.push_back((dir.parent_path() / "share" / "msx").string());
    out.push_back(MSX_DATA_DIR);
    if (!dir.empty()) out.push_back((dir / "assets").string());
    return out;
}

} // namespace

std::string user_run_folder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/') return (fs::path(data) / "msx").string();
    const char* home = std::getenv("HOME");
    return (fs::path(home ? home : ".") / ".local" / "share" / "msx").string();
}

void prepare_run_folder(const std::string& run, const std::vector<std::string>& sources,
                        const std::string& cbios) {
    std::error_code e;
    const fs::path r(run);
    fs::create_directories(r, e);
    for (const char* d : PER_GAME_FOLDERS)
        fs::create_directories(r / d, e);
    for (const std::string& s : sources) {
        const fs::path src(s);
        if (!has_program_files(src)) continue;
        for (const char* name : IMAGES)
            copy_missing(src / name, r / name);
        copy_missing(src / SKINS, r / SKINS);
        // Our disk boot ROM: installed as disk.rom, in a build folder made in src/storage.
        copy_missing(src / "disk.rom", r / "disk.rom");
        copy_missing(src.parent_path() / "src" / "storage" / "diskboot.rom", r / "disk.rom");
        break;
    }
    for (const auto& rom : CBIOS_ROMS)
        copy_missing(fs::path(cbios) / rom[0], r / rom[1]);
}

std::string missing_system_rom(const std::string& run, const std::string& cbios) {
    if (present(fs::path(run) / "msx2.rom")) return "";
    return "no system ROM msx2.rom in " + run + ", and no C-BIOS in " + cbios +
           " (Debian's cbios package)";
}

bool find_run_folder(const std::string& dir, const char* argv0, RunFolder& out,
                     std::string& problem) {
    std::error_code e;
    out.sources = program_file_sources(argv0);
    // A run folder is taken as it is; a new one (and the data folder's, at every start) gets
    // what it lacks.
    bool prepare = true;
    if (!dir.empty()) {
        out.path = fs::absolute(dir, e).string();
        prepare = !is_run_folder(out.path);
    } else if (is_run_folder(fs::current_path(e))) {
        out.path = fs::current_path(e).string();
        prepare = false;
    } else {
        out.path = user_run_folder();
    }
    if (prepare) prepare_run_folder(out.path, out.sources, CBIOS_DIR);
    if (!fs::is_directory(out.path, e)) {
        problem = "cannot make the run folder " + out.path;
        return false;
    }
    // Nothing of the program's own at all: say where it looked. A folder with some of them
    // runs (a missing image is drawn without, a missing skin is reported as the program
    // loads it).
    if (!present(fs::path(out.path) / "background.png") && !present(fs::path(out.path) / SKINS)) {
        problem = "missing the program's images and keyboard skins (background.png, graphics/): "
                  "looked in " +
                  out.path;
        for (const std::string& s : out.sources)
            problem += ", " + s;
        return false;
    }
    return true;
}
