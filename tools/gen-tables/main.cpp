// Writes the sound chips' fixed tables as C++ initialisers (the build runs it on the build
// host):  msx-gen-tables OUTPUT.cpp
#include "tables_double.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

namespace {

// Prints tables as brace lists and counts the bytes they stand for. The lists carry no member
// names that bind, so calls must follow the order in which the record declares its members. The
// count equals sizeof only if each member is written once and the record has no padding.
struct Writer {
    std::FILE* f;
    std::size_t bytes = 0; // member bytes written, checked against the record's size

    // Widening each element to long long lets one format serve every integer type used. The comma
    // after the last value is legal in an initialiser, so the loop needs no special case for it.
    template <class T> void values(const char* name, const T* p, std::size_t n) {
        std::fprintf(f, "    // %s\n    {", name);
        for (std::size_t i = 0; i < n; ++i)
            std::fprintf(f, "%s%lld,", i % 16 == 0 ? "\n        " : " ", (long long)p[i]);
        std::fprintf(f, "\n    },\n");
        bytes += n * sizeof(T);
    }
    template <class T, std::size_t N> void member(const char* name, const std::array<T, N>& a) {
        if constexpr (std::is_arithmetic_v<T>) {
            values(name, a.data(), N);
        } else { // an array of arrays: one flat list, brace elision fills the rows
            // Nested std::arrays lie end to end, so the pointer to row 0 runs on through all N
            // rows.
            values(name, a[0].data(), N * a[0].size());
        }
    }
    // Takes built-in arrays of any rank: int[2][3] gives T = int and 6 values. A std::array goes
    // to the more specialised overload above.
    template <class A> void member(const char* name, const A& a) {
        using T = std::remove_all_extents_t<A>;
        values(name, reinterpret_cast<const T*>(&a), sizeof(A) / sizeof(T));
    }
};

#define MEMBER(w, t, m) (w).member(#m, (t).m)

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: msx-gen-tables OUTPUT.cpp\n");
        return 2;
    }
    const std::string out = argv[1];
    // Output goes to a side file and is renamed at the end, so a failed run leaves an earlier
    // OUTPUT.cpp untouched.
    const std::string tmp = out + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) {
        std::perror(tmp.c_str());
        return 1;
    }
    auto opll = std::make_unique<OpllTables>();
    auto y8950 = std::make_unique<Y8950Tables>();
    tables_double::build_opll(*opll);
    tables_double::build_y8950(*y8950);

    std::fprintf(f, "// Generated at build time by tools/gen-tables from the double-precision "
                    "formulas.\n#include \"sound/opll.h\"\n#include \"sound/y8950.h\"\n\n");
    Writer w{f};
    // A namespace-scope const has internal linkage by default; this declaration before the
    // definition lets other sources link to the table.
    std::fprintf(f, "extern const OpllTables kOpllGeneratedTables;\n");
    std::fprintf(f, "constinit const OpllTables kOpllGeneratedTables = {\n");
    MEMBER(w, *opll, vibrato);
    MEMBER(w, *opll, tremolo);
    MEMBER(w, *opll, linear);
    MEMBER(w, *opll, attack_curve);
    MEMBER(w, *opll, envelope_curve);
    MEMBER(w, *opll, sine);
    MEMBER(w, *opll, key_scale_level);
    MEMBER(w, *opll, total_level);
    MEMBER(w, *opll, sustain_level);
    MEMBER(w, *opll, multiplier);
    MEMBER(w, *opll, key_scale_rate);
    std::fprintf(f, "};\n\n");
    // Must be taken before the counter is reset for the second record.
    const bool opll_whole = w.bytes == sizeof(OpllTables);

    w.bytes = 0;
    std::fprintf(f, "extern const Y8950Tables kY8950GeneratedTables;\n");
    std::fprintf(f, "constinit const Y8950Tables kY8950GeneratedTables = {\n");
    MEMBER(w, *y8950, level);
    MEMBER(w, *y8950, sine);
    MEMBER(w, *y8950, envelope);
    MEMBER(w, *y8950, tremolo);
    MEMBER(w, *y8950, vibrato);
    MEMBER(w, *y8950, key_scale_level);
    MEMBER(w, *y8950, sustain_level);
    std::fprintf(f, "};\n");
    const bool y8950_whole = w.bytes == sizeof(Y8950Tables);

    // fclose stands first so that it runs whatever the size checks say: it flushes buffered text,
    // where a full disk may show, and closes the file before it is removed or renamed.
    if (std::fclose(f) != 0 || !opll_whole || !y8950_whole) {
        std::fprintf(stderr, "msx-gen-tables: %s\n",
                     opll_whole && y8950_whole ? "write failed"
                                               : "a table record has members "
                                                 "this generator does not write");
        std::remove(tmp.c_str());
        return 1;
    }
    return std::rename(tmp.c_str(), out.c_str()) == 0 ? 0 : 1;
}
