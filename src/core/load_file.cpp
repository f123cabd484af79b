#include "core/load_file.h"

#include <cstdio>

bool load_file(const std::string& path, size_t size, std::vector<uint8_t>& out) {
    out.clear();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    if (size == 0) {
        uint8_t chunk[16384];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + got);
        std::fclose(f);
        return true;
    }
    out.resize(size);
    const size_t got = std::fread(out.data(), 1, size, f);
    std::fclose(f);
    if (got != size) {
        out.clear();
        return false;
    }
    return true;
}
