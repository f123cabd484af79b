/*
 * Turns the contents of a folder into the sorted entry list of a FileSelector and indexes the save
 * pictures and comments by game name. Names from readdir are sorted out by extension, paired with
 * a folded sort key, cut to the selector's limit and then sorted, folders ahead of files. The two
 * index lists are filled separately by build_file_indexes, which does not depend on the entry
 * list. Both fillers clear their own lists first, so they can be called again, and a folder that
 * cannot be opened adds nothing.
 */
#include "frontend/file_listing.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Shift-JIS lead bytes: the byte after one is the second half of a two-byte character.
constexpr bool is_sjis_lead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}

// The sort key of a name: a..z as A..Z, both bytes of a Shift-JIS character kept.
std::string sort_key(const std::string& name) {
    std::string key(name);
    for (size_t i = 0; i < key.size(); ++i) {
        if (is_sjis_lead(static_cast<unsigned char>(key[i]))) {
            // The second byte can fall in the a..z range, and folding it would turn the character
            // into another one. A lead byte at the very end just ends the loop.
            ++i;
            continue;
        }
        key[i] = upper_ascii(key[i]);
    }
    return key;
}

// Byte by byte as signed chars, the terminating zero included.
bool key_less(const std::string& a, const std::string& b) {
    const char* p = a.c_str();
    const char* q = b.c_str();
    while (*p && *p == *q) {
        ++p;
        ++q;
    }
    // Bytes from 0x80 up are negative here, so they sort before ASCII and even before the end of a
    // string: "AB" comes before "ABC" (0 < 67), but "AB" followed by 0x83 comes before "AB" (-125
    // < 0).
    return static_cast<signed char>(*p) < static_cast<signed char>(*q);
}

} // namespace

const char* base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::string without_extension(const char* path) {
    const char* name = base_name(path);
    // Only the last component is searched, so a dot in a folder name is left alone: "./a.b/game"
    // stays whole, and "./a.b/x.y.rom" becomes "./a.b/x.y".
    const char* dot = std::strrchr(name, '.');
    return dot ? std::string(path, size_t(dot - path)) : std::string(path);
}

FileKind file_kind_of(const char* name) {
    struct Extension {
        const char* text;
        FileKind kind;
    };
    static constexpr Extension kExtensions[] = {
        {".rom", FILE_KIND_ROM},    {".mx1", FILE_KIND_ROM},     {".mx2", FILE_KIND_ROM},
        {".sta", FILE_KIND_STATE},  {".kbd", FILE_KIND_KEYS},    {".joy", FILE_KIND_JOYSTICK},
        {".cht", FILE_KIND_CHEATS}, {".dsk", FILE_KIND_DISK},    {".dsz", FILE_KIND_DISK},
        {".zip", FILE_KIND_ZIP},    {".set", FILE_KIND_SETTINGS}};
    const char* dot = std::strrchr(base_name(name), '.');
    if (!dot) return FILE_KIND_NONE;
    for (const Extension& e : kExtensions)
        if (strcasecmp(dot, e.text) == 0) return e.kind;
    return FILE_KIND_NONE;
}

bool is_directory_entry(const std::string& dir, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder. A broken link fails here and
    // is treated as a file.
    return stat((dir + entry->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool name_sorts_before(const std::string& a, const std::string& b) {
    return key_less(sort_key(a), sort_key(b));
}

// The result indexes start_dir, so it must stay below SELECTOR_START_DIRS.
int start_dir_index(FileKind kind) {
    switch (kind) {
    case FILE_KIND_KEYS: return 1;
    case FILE_KIND_JOYSTICK: return 2;
    case FILE_KIND_CHEATS: return 3;
    case FILE_KIND_DISK: return 4;
    case FILE_KIND_SETTINGS: return 5;
    default: return 0;
    }
}

void list_directory(FileSelector& s, const std::string& directory) {
    s.entries.clear();
    s.more_entries = false;
    if (directory != "./") s.entries.push_back({"..", true});
    // At least 1, so that twice the limit is always more than the limit and keep_first leaves a
    // name.
    const size_t limit = std::max<size_t>(s.max_entries, 1);
    // Every name is read and sorted before the limit applies, so the names kept are the first
    // ones whatever order the folder returns them in; the list never holds more than twice
    // the limit while it is read.
    using Keyed = std::pair<std::string, DirEntry>; // the sort key and the entry
    auto before = [](const Keyed& a, const Keyed& b) {
        if (a.second.is_dir != b.second.is_dir) return a.second.is_dir;
        return key_less(a.first, b.first);
    };
    std::vector<Keyed> keyed;
    // Needs more than `limit` names in the list. nth_element moves the first `limit` to the front
    // unsorted, which is enough because the full sort comes last. With a limit of 100, the list is
    // cut back to 100 each time it reaches 200; a dropped name already has 100 others that sort no
    // later than it.
    auto keep_first = [&] {
        std::nth_element(keyed.begin(), keyed.begin() + std::ptrdiff_t(limit), keyed.end(), before);
        keyed.resize(limit);
        s.more_entries = true;
    };
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* d = readdir(dir)) {
            // Skips hidden names along with "." and ".."; the ".." entry was added above, outside
            // the sort and the limit.
            if (d->d_name[0] == '.') continue;
            DirEntry entry;
            if (is_directory_entry(directory, d)) {
                entry = {std::string(d->d_name) + "/", true};
            } else {
                const FileKind kind = file_kind_of(d->d_name);
                // Zip archives hold cartridges only: they are listed for ROMs alone.
                if (kind != s.kind && !(kind == FILE_KIND_ZIP && s.kind == FILE_KIND_ROM)) continue;
                entry = {d->d_name, false};
            }
            std::string key = sort_key(entry.name);
            keyed.emplace_back(std::move(key), std::move(entry));
            if (keyed.size() >= 2 * limit) keep_first();
        }
        closedir(dir);
    }
    if (keyed.size() > limit) keep_first();
    const size_t n = keyed.size();
    // Equal names keep the order of a shuffle.
    for (size_t i = 0; n > 1 && i < n; ++i)
        std::swap(keyed[i], keyed[s.shuffle() % n]);
    // Must be stable, or the shuffled order of names with equal keys, such as "a.rom" and "A.ROM",
    // would be lost.
    std::stable_sort(keyed.begin(), keyed.end(), before);
    s.entries.reserve(s.entries.size() + n);
    for (Keyed& k : keyed)
        s.entries.push_back(std::move(k.second));
}

void build_file_indexes(FileSelector& s, const std::string& home) {
    s.thumbnails.clear();
    s.comments.clear();
    auto scan = [&](const char* folder, auto&& add) {
        const std::string dir_path = home + "/" + folder + "/";
        DIR* dir = opendir(dir_path.c_str());
        if (!dir) return;
        while (const dirent* d = readdir(dir)) {
            if (d->d_name[0] == '.' || is_directory_entry(dir_path, d)) continue;
            add(std::string(d->d_name));
        }
        closedir(dir);
    };
    auto ends_with = [](const std::string& name, const char* tail) {
        const size_t n = std::strlen(tail);
        return name.size() >= n && name.compare(name.size() - n, n, tail) == 0;
    };
    // Thumbnails are written as "sav_<game>_<slot>.png"; the game name may hold "_" itself.
    scan("save", [&](const std::string& name) {
        if (!ends_with(name, ".png") || name.compare(0, 4, "sav_") != 0) return;
        const size_t last = name.rfind('_');
        // A name with no second "_", such as "sav_x.png", finds the one at index 3 and has no game
        // part. For "sav_a_b_0.png" the last one is at 7, giving "a_b".
        if (last < 4) return;
        const std::string game = name.substr(4, last - 4);
        // The first picture met for a game stands for all its slots, in whatever order the folder
        // returns them.
        if (std::none_of(s.thumbnails.begin(), s.thumbnails.end(),
                         [&](const GameFile& g) { return g.game == game; }))
            s.thumbnails.push_back({game, name});
    });
    scan("txt", [&](const std::string& name) {
        if (!ends_with(name, ".txt")) return;
        const std::string game = name.substr(0, name.size() - 4);
        if (std::none_of(s.comments.begin(), s.comments.end(),
                         [&](const GameFile& g) { return g.game == game; }))
            s.comments.push_back({game, name});
    });
}
