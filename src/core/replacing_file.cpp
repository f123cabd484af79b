#include "core/replacing_file.h"

#include <cerrno>

ReplacingFile::ReplacingFile(const std::string& path) : path_(path), temp_(path + ".tmp") {
    if (!path.empty()) file_ = std::fopen(temp_.c_str(), "wb");
}

ReplacingFile::~ReplacingFile() {
    if (file_) {
        std::fclose(file_);
        std::remove(temp_.c_str());
    }
}

bool ReplacingFile::commit() {
    if (!file_) return false;
    const bool written = !std::ferror(file_) && std::fflush(file_) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (written && closed && std::rename(temp_.c_str(), path_.c_str()) == 0) return true;
    std::remove(temp_.c_str());
    return false;
}
