#pragma once
// Reading the front-end's text files: lines of any ending, and "key=value" files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

// How a line of a text file ended.
enum class LineEnd : uint8_t { None, Lf, Cr, CrLf };

// One line of a text file made by anyone: "\n", "\r" and "\r\n" all end a line. At most
// `size` - 1 bytes are stored (NUL bytes too; the length is returned) and the buffer is
// always terminated. Returns -1 at the end of the file with nothing read. `complete` is false
// when the line did not fit; the next call goes on with the same line. `end`, when given, gets
// the line's ending (None for a last line without one or a line that did not fit).
int read_text_line(std::FILE* file, char* buffer, size_t size, bool& complete,
                   LineEnd* end = nullptr);
// Reads and drops the rest of the current line.
void skip_text_line(std::FILE* file);

// Text files of "key=value" lines: 512-byte lines, "\n" and "\r" cut, "#" comment lines and
// lines without "=" skipped. `line` gets the key and the value read as atoi reads it
// (saturated to the int range). False when the file cannot be opened.
bool read_key_value_file(const char* path,
                         const std::function<void(const char* key, int value)>& line);
