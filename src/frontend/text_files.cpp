/*
 * Reads text files byte by byte or line by line for the front-end. The line readers look one byte
 * past a CR or a full buffer and push it back when it belongs to what follows, so calls on the
 * same file can follow each other.
 */
#include "frontend/text_files.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/load_file.h"

namespace {

constexpr int KEY_VALUE_LINE_SIZE = 512;

} // namespace

int read_text_line(std::FILE* file, char* buffer, size_t size, bool& complete, LineEnd* end) {
    complete = true;
    LineEnd ending = LineEnd::None;
    if (end) *end = ending;
    if (size == 0) return -1;
    buffer[0] = 0;
    int c = std::getc(file);
    if (c == EOF) return -1;
    // A CR, then an LF when one follows.
    auto after_cr = [&] {
        // One byte of look-ahead is enough, and one is what ungetc guarantees.
        const int next = std::getc(file);
        if (next == '\n') return LineEnd::CrLf;
        if (next != EOF) std::ungetc(next, file);
        return LineEnd::Cr;
    };
    size_t length = 0;
    for (; c != EOF; c = std::getc(file)) {
        if (c == '\n') {
            ending = LineEnd::Lf;
            break;
        }
        if (c == '\r') {
            ending = after_cr();
            break;
        }
        buffer[length++] = char(c);
        // With `size` 4 and "abc\n", the buffer is full after 'c'; the line end is taken here, so
        // the line counts as complete and no empty line follows.
        if (length + 1 >= size) {
            // Full: a line end that follows at once still ends this line.
            const int next = std::getc(file);
            if (next == '\n') {
                ending = LineEnd::Lf;
            } else if (next == '\r') {
                ending = after_cr();
            } else if (next != EOF) {
                std::ungetc(next, file);
                complete = false;
            }
            break;
        }
    }
    buffer[length] = 0;
    if (end) *end = ending;
    return int(length);
}

void skip_text_line(std::FILE* file) {
    for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
        if (c == '\n') return;
        if (c == '\r') {
            const int next = std::getc(file);
            if (next != '\n' && next != EOF) std::ungetc(next, file);
            return;
        }
    }
}

bool read_key_value_file(const char* path,
                         const std::function<void(const char* key, int value)>& line) {
    // A null path counts as a file that cannot be opened.
    FILE* file = path ? fopen_regular(path, "r") : nullptr;
    if (!file) return false;
    char buffer[KEY_VALUE_LINE_SIZE];
    while (std::fgets(buffer, sizeof buffer, file)) {
        buffer[std::strcspn(buffer, "\n")] = 0;
        buffer[std::strcspn(buffer, "\r")] = 0;
        if (buffer[0] == '#') continue;
        // The key is all before the first '=', blanks included.
        char* equals = std::strchr(buffer, '=');
        if (!equals) continue;
        *equals = 0;
        // atoi's reading (leading blanks, sign, digits), saturated instead of undefined.
        const long value = std::strtol(equals + 1, nullptr, 10);
        // 9999999999 arrives as 2147483647, and text without digits as 0. The key points into the
        // buffer, which the next line overwrites.
        line(buffer, int(std::clamp<long>(value, INT_MIN, INT_MAX)));
    }
    std::fclose(file);
    return true;
}
