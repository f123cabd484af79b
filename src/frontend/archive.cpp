#include "frontend/archive.h"

#include <strings.h>
#include <unzip.h>

#include <cstring>

#include "core/load_file.h"

namespace {

constexpr size_t ZIP_READ_CHUNK = 8192;
// unzLocateFile compares names through a buffer of this size.
constexpr size_t ZIP_LOCATE_NAME_MAX = 256;
// The endings of an entry name that mark a cartridge image, compared ignoring case.
constexpr const char* kRomExtensions[] = {".rom", ".ri", ".mx1", ".mx2"};

// The archive's own file through the C library, opened only when it is a regular file: a FIFO
// or a device named as an archive would block the open or never end.
voidpf ZCALLBACK open_regular_archive(voidpf, const char* filename, int mode) {
    if (!filename || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ)
        return nullptr;
    return fopen_regular(filename, "rb");
}

unzFile open_one(const std::string& path) {
    zlib_filefunc_def io;
    fill_fopen_filefunc(&io);
    io.zopen_file = open_regular_archive;
    return unzOpen2(path.c_str(), &io);
}

unzFile open_archive(const char* archive) {
    unzFile zip = open_one(archive);
    if (!zip) zip = open_one(std::string(archive) + ".zip");
    return zip;
}

bool ends_ignoring_case(const std::string& text, const char* ending) {
    const size_t n = std::strlen(ending);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, ending) == 0;
}

bool names_a_cartridge(const std::string& name) {
    for (const char* ending : kRomExtensions)
        if (ends_ignoring_case(name, ending)) return true;
    return false;
}

// The current entry's name (every byte of it) and size.
bool current_entry(unzFile zip, std::string& name, unz_file_info& info) {
    if (unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    name.assign(info.size_filename, '\0');
    if (info.size_filename == 0) return true;
    // The buffer size is the name length, so no terminator is written.
    unz_file_info again;
    return unzGetCurrentFileInfo(zip, &again, name.data(), info.size_filename, nullptr, 0, nullptr,
                                 0) == UNZ_OK;
}

bool go_to_entry(unzFile zip, const ZipEntry& entry) {
    const std::string& name = entry.name;
    if (name.size() < ZIP_LOCATE_NAME_MAX && std::strlen(name.c_str()) == name.size())
        return unzLocateFile(zip, name.c_str(), 1) == UNZ_OK;
    unz_file_pos pos{entry.directory_offset, entry.file_number};
    return unzGoToFilePos(zip, &pos) == UNZ_OK;
}

} // namespace

bool find_rom_entries(const char* archive, std::vector<ZipEntry>& entries) {
    entries.clear();
    unzFile zip = open_archive(archive);
    if (!zip) return false;
    unz_global_info global;
    if (unzGetGlobalInfo(zip, &global) == UNZ_OK && global.number_entry > 0 &&
        unzGoToFirstFile(zip) == UNZ_OK) {
        for (uLong k = 0; k < global.number_entry; ++k) {
            std::string name;
            unz_file_info info;
            if (!current_entry(zip, name, info)) break;
            unz_file_pos pos;
            // A name with a zero byte inside cannot be told from a shorter one: left out.
            if (names_a_cartridge(name) && std::strlen(name.c_str()) == name.size() &&
                unzGetFilePos(zip, &pos) == UNZ_OK)
                entries.push_back({name, pos.pos_in_zip_directory, pos.num_of_file});
            if (unzGoToNextFile(zip) != UNZ_OK) break;
        }
    }
    unzClose(zip);
    return !entries.empty();
}

bool extract_zip_entry(const char* archive, const ZipEntry& entry, std::vector<uint8_t>& data,
                       size_t max_size) {
    data.clear();
    const std::string& name = entry.name;
    if (name.empty() || name.back() == '/' || name.back() == '\\') return false;
    unzFile zip = open_archive(archive);
    if (!zip) return false;
    bool ok = false;
    unz_file_info info;
    std::string stored_name;
    if (go_to_entry(zip, entry) && current_entry(zip, stored_name, info) &&
        info.uncompressed_size <= max_size && unzOpenCurrentFile(zip) == UNZ_OK) {
        data.reserve(info.uncompressed_size);
        uint8_t chunk[ZIP_READ_CHUNK];
        ok = true;
        for (;;) {
            const int n = unzReadCurrentFile(zip, chunk, sizeof chunk);
            if (n < 0 || data.size() + size_t(n) > max_size) {
                ok = false;
                break;
            }
            if (n == 0) break;
            data.insert(data.end(), chunk, chunk + n);
        }
        // Closing the entry checks its CRC once it was read to the end.
        if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
    }
    unzClose(zip);
    if (!ok) {
        data.clear();
        data.shrink_to_fit();
    }
    return ok;
}
