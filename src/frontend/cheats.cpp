#include "frontend/cheats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/load_file.h"
#include "core/replacing_file.h"
#include "frontend/text_files.h"

namespace {

constexpr size_t CHEAT_LINE_BUFFER = 512;
constexpr const char* NO_CHEAT_FILE = "no cheat file found !";

bool is_blank_line(const char* text) {
    for (; *text; ++text)
        if (*text != ' ') return false;
    return true;
}

bool parse_hex(const char* text, unsigned& out) {
    return std::sscanf(text, "%x", &out) == 1;
}

// One ".cht" line: "status,address,value,comment".
bool parse_cheat_line(char* line, Cheat& c) {
    char* comma1 = std::strchr(line, ',');
    char* comma2 = comma1 ? std::strchr(comma1 + 1, ',') : nullptr;
    char* comma3 = comma2 ? std::strchr(comma2 + 1, ',') : nullptr;
    if (!comma3) return false;
    *comma1 = *comma2 = *comma3 = 0;
    int status = 0;
    unsigned address = 0, value = 0;
    if (std::sscanf(line, "%d", &status) != 1) return false;
    if (!parse_hex(comma1 + 1, address) || !parse_hex(comma2 + 1, value)) return false;
    // Only the two states a record can have; anything else is not a cheat of this program.
    if (status != CHEAT_ENABLED && status != CHEAT_DISABLED) return false;
    c = Cheat{};
    c.status = uint8_t(status);
    c.address = address;
    c.value = uint8_t(value);
    set_cheat_comment(c, comma3 + 1);
    return true;
}

} // namespace

void set_cheat_comment(Cheat& c, const char* text) {
    std::snprintf(c.comment, sizeof c.comment, "%s", text ? text : "");
}

void clear_cheats(CheatState& s) {
    for (Cheat& c : s.cheats)
        c = Cheat{};
}

void apply_cheats(const CheatState& s, std::vector<uint8_t>& ram) {
    if (ram.empty()) return;
    for (const Cheat& c : s.cheats)
        if (c.status == CHEAT_ENABLED) ram[c.address % ram.size()] = c.value;
}

bool read_cheat_file(CheatState& s, const char* path) {
    clear_cheats(s);
    std::FILE* file = fopen_regular(path, "rb");
    if (!file) return false;
    char line[CHEAT_LINE_BUFFER];
    bool complete = true;
    int count = 0;
    while (count < CHEAT_COUNT && read_text_line(file, line, sizeof line, complete) >= 0) {
        // The rest of an overlong line is not a line of its own.
        if (!complete) skip_text_line(file);
        if (line[0] == '#') continue;
        Cheat c;
        if (parse_cheat_line(line, c)) s.cheats[count++] = c;
    }
    std::fclose(file);
    return true;
}

bool write_cheat_file(const CheatState& s, const char* path) {
    ReplacingFile out(path ? path : "");
    std::FILE* file = out.stream();
    if (!file) return false;
    for (const Cheat& c : s.cheats)
        if (c.status != CHEAT_EMPTY)
            std::fprintf(file, "%d,%x,%x,%s\n", c.status, unsigned(c.address), c.value, c.comment);
    return out.commit();
}

void ram_search(CheatState& s, const std::vector<uint8_t>& ram) {
    s.match_count = 0;
    const size_t size = std::min(ram.size(), s.snapshot.size());
    for (size_t i = 0; i < size; ++i) {
        if (s.snapshot[i] != s.old_value || ram[i] != s.new_value) continue;
        if (s.match_count < CHEAT_MATCHES_SHOWN) s.matches[s.match_count] = uint32_t(i);
        ++s.match_count;
    }
}

bool parse_import_line(const char* line, uint32_t ram_size, Cheat& c) {
    unsigned address = 0, value = 0;
    if (std::sscanf(line, "%x-%x", &address, &value) != 2) return false;
    c = Cheat{};
    c.status = CHEAT_ENABLED;
    c.address = ram_size ? address % ram_size : address;
    c.value = uint8_t(value);
    const char* comment = "";
    if (const char* dash = std::strchr(line, '-')) {
        if (const char* blank = std::strchr(dash, ' ')) {
            comment = blank;
            while (*comment == ' ')
                ++comment;
        }
    }
    set_cheat_comment(c, comment);
    return true;
}

int first_empty_cheat(const CheatState& s) {
    for (int k = 0; k < CHEAT_COUNT; ++k)
        if (s.cheats[k].status == CHEAT_EMPTY) return k;
    return -1;
}

void make_snapshot(CheatState& s, const std::vector<uint8_t>& ram) {
    s.snapshot.assign(std::max(CHEAT_SNAPSHOT_MIN, ram.size()), 0);
    std::copy(ram.begin(), ram.end(), s.snapshot.begin());
}

void add_cheats(CheatState& s, const std::vector<uint8_t>& ram) {
    int empty = 0;
    for (const Cheat& c : s.cheats)
        empty += c.status == CHEAT_EMPTY;
    int wanted = std::max(empty, 1);
    const size_t size = std::min(ram.size(), s.snapshot.size());
    for (size_t i = 0; i < size && wanted > 0; ++i) {
        if (s.snapshot[i] != s.old_value || ram[i] != s.new_value) continue;
        const int free_record = first_empty_cheat(s);
        Cheat& c = s.cheats[free_record >= 0 ? free_record : s.selected];
        c = Cheat{};
        c.status = CHEAT_ENABLED;
        c.address = uint32_t(i);
        c.value = s.poke_value;
        // "Cheat " and at most eight digits: always within the comment.
        std::snprintf(c.comment, sizeof c.comment, "Cheat %04X", unsigned(i));
        --wanted;
    }
}

void load_import_list(CheatState& s, const char* path) {
    if (s.import_loaded) return;
    s.import_loaded = true;
    s.import_lines.clear();
    std::FILE* file = fopen_regular(path, "rb");
    if (!file) {
        s.import_lines.emplace_back(NO_CHEAT_FILE);
        return;
    }
    char line[CHEAT_LINE_BUFFER];
    bool complete = true;
    while (int(s.import_lines.size()) < CHEAT_IMPORT_MAX_LINES &&
           read_text_line(file, line, sizeof line, complete) >= 0) {
        if (!complete) skip_text_line(file);
        if (line[0] && !is_blank_line(line)) s.import_lines.emplace_back(line);
    }
    std::fclose(file);
}
