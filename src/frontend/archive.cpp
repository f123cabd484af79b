#include "frontend/archive.h"

#include <unzip.h>

#include <cstring>
#include <strings.h>

namespace {

constexpr size_t ZIP_READ_CHUNK = 8192;
// unzLocateFile compares names through a buffer of this size.
constexpr size_t ZIP_LOCATE_NAME_MAX = 256;
// Words that mark a cartridge image in an entry name, compared ignoring case.
constexpr const char* kRomWords[] = {"rom", "mx1", "mx2"};

unzFile open_archive(const char* archive) {
    unzFile zip = unzOpen(archive);
    if (!zip) zip = unzOpen((std::string(archive) + ".zip").c_str());
    return zip;
}

bool contains_ignoring_case(const std::string& text, const char* word) {
    const size_t n = std::strlen(word);
    for (size_t i = 0; i + n <= text.size(); ++i)
        if (strncasecmp(text.data() + i, word, n) == 0) return true;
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

bool find_rom_in_zip(const char* archive, ZipEntry& entry) {
    unzFile zip = open_archive(archive);
    if (!zip) return false;
    unz_global_info global;
    bool found = false;
    if (unzGetGlobalInfo(zip, &global) == UNZ_OK && global.number_entry > 0 &&
        unzGoToFirstFile(zip) == UNZ_OK) {
        for (uLong k = 0; k < global.number_entry && !found; ++k) {
            std::string name;
            unz_file_info info;
            if (!current_entry(zip, name, info)) break;
            for (const char* word : kRomWords)
                if (contains_ignoring_case(name, word)) found = true;
            if (found) {
                unz_file_pos pos;
                if (unzGetFilePos(zip, &pos) != UNZ_OK) {
                    found = false;
                    break;
                }
                entry.name = name;
                entry.directory_offset = pos.pos_in_zip_directory;
                entry.file_number = pos.num_of_file;
            } else if (unzGoToNextFile(zip) != UNZ_OK) {
                break;
            }
        }
    }
    unzClose(zip);
    return found;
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
