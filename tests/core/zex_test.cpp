// The Z80 instruction exercisers in the CP/M harness. zexdoc checks the documented flags and
// must pass completely; zexall also checks flag bits 5 and 3, which this CPU does not produce
// (it keeps them where it leaves S, Z and P/V alone and clears them where it computes S and Z),
// so the zexall groups that fail on those two bits are listed, and every other group must pass.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../../tools/cpm/cpm_harness.h"
#include "core/z80_tables.h"

namespace {

struct ZexRun {
    std::vector<std::string> lines; // console output, CR removed, split at LF
    bool finished = false;
    double seconds = 0;
    uint64_t cycles = 0;
};

ZexRun run_exerciser(const std::string& name) {
    ZexRun result;
    std::vector<uint8_t> program;
    if (!cpm_read_file(std::string(MSX_TEST_DATA) + "/z80/" + name, program)) {
        ADD_FAILURE() << "cannot read " << name;
        return result;
    }
    auto machine = std::make_unique<CpmMachine>();
    EXPECT_TRUE(machine->load(program));
    const auto start = std::chrono::steady_clock::now();
    machine->run();
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.finished = machine->bus.finished;
    result.cycles = machine->cycles();
    std::string text;
    for (char ch : machine->bus.console)
        if (ch != '\r') text.push_back(ch);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.lines.push_back(line);
    std::cout << name << ": " << result.seconds << " s, " << result.cycles << " T-states, "
              << result.cycles / result.seconds / 1e6 << " emulated MHz\n";
    return result;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(cpm_read_file(path, bytes)) << path;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// One test group of an exerciser, from its descriptor (layout in tests/data/z80/README.md).
struct ZexGroup {
    std::string name;           // as printed: 30 characters, padded with dots
    uint8_t flag_mask = 0;      // the bits of F the group's CRC covers
    std::vector<uint8_t> cases; // base state, increment mask and shift mask: what it runs
};

std::vector<ZexGroup> read_groups(const std::string& file) {
    std::vector<uint8_t> program;
    EXPECT_TRUE(cpm_read_file(std::string(MSX_TEST_DATA) + "/z80/" + file, program)) << file;
    auto at = [&](size_t address) -> uint8_t {
        const size_t i = address - CPM_TPA;
        return i < program.size() ? program[i] : 0;
    };
    std::vector<ZexGroup> groups;
    for (size_t entry = ZEX_TEST_TABLE;; entry += 2) {
        const size_t d = at(entry) | at(entry + 1) << 8;
        if (d == 0 || groups.size() > ZEX_TEST_COUNT) break;
        ZexGroup g;
        g.flag_mask = at(d);
        for (size_t i = 1; i <= 60; ++i)
            g.cases.push_back(at(d + i));
        for (size_t i = d + 65; at(i) != '$' && g.name.size() < 64; ++i)
            g.name.push_back(static_cast<char>(at(i)));
        groups.push_back(g);
    }
    return groups;
}

bool is_result_line(const std::string& line) {
    return line.find("  OK") != std::string::npos || line.find("  ERROR") != std::string::npos;
}

TEST(Zex, ZexdocPassesEveryTest) {
    const ZexRun run = run_exerciser("zexdoc.com");
    ASSERT_TRUE(run.finished) << "the program did not end with a jump to 0x0000";
    const std::vector<std::string> expected =
        read_lines(std::string(MSX_TEST_DATA) + "/z80/expected_zexdoc.txt");
    int results = 0;
    for (const std::string& line : run.lines) {
        if (!is_result_line(line)) continue;
        ++results;
        EXPECT_NE(line.find("  OK"), std::string::npos) << line;
    }
    EXPECT_EQ(results, ZEX_TEST_COUNT);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "Tests complete");
    EXPECT_EQ(run.lines, expected);
}

// The zexall groups this CPU fails, each only on flag bits 5 and 3. zexdoc runs the same cases
// with those bits left out of its CRC and passes them all (ZexdocPassesEveryTest). For a few
// groups zexdoc also leaves out flags it takes as undefined; those flags are checked by the
// FlagResults cases in z80_test.cpp only.
struct Bits5And3Failure {
    const char* name;
    uint8_t zexdoc_also_masks;
};
const Bits5And3Failure kFailingOnBits5And3[] = {
    {"<adc,sbc> hl,<bc,de,hl,sp>....", FLAG_H},
    {"add hl,<bc,de,hl,sp>..........", FLAG_H},
    {"add ix,<bc,de,ix,sp>..........", FLAG_H},
    {"add iy,<bc,de,iy,sp>..........", FLAG_H},
    {"aluop a,nn....................", 0},
    {"aluop a,<b,c,d,e,h,l,(hl),a>..", 0},
    {"aluop a,<ixh,ixl,iyh,iyl>.....", 0},
    {"aluop a,(<ix,iy>+1)...........", 0},
    {"bit n,<b,c,d,e,h,l,(hl),a>....", FLAG_S | FLAG_PV},
    {"cpd<r>........................", 0},
    {"cpi<r>........................", 0},
    {"<daa,cpl,scf,ccf>.............", 0},
    {"<inc,dec> a...................", 0},
    {"<inc,dec> b...................", 0},
    {"<inc,dec> c...................", 0},
    {"<inc,dec> d...................", 0},
    {"<inc,dec> e...................", 0},
    {"<inc,dec> h...................", 0},
    {"<inc,dec> l...................", 0},
    {"<inc,dec> (hl)................", 0},
    {"<inc,dec> (<ix,iy>+1).........", 0},
    {"<inc,dec> iyl.................", 0},
    {"ldd<r> (2)....................", 0},
    {"ldi<r> (1)....................", 0},
    {"ldi<r> (2)....................", 0},
    {"neg...........................", 0},
    {"<rrd,rld>.....................", 0},
    {"<rlca,rrca,rla,rra>...........", 0},
    {"shf/rot (<ix,iy>+1)...........", 0},
    {"shf/rot <b,c,d,e,h,l,(hl),a>..", 0},
};

TEST(Zex, ZexallFailsOnlyOnFlagBits5And3) {
    const std::vector<ZexGroup> all = read_groups("zexall.com");
    const std::vector<ZexGroup> doc = read_groups("zexdoc.com");
    ASSERT_EQ(all.size(), size_t(ZEX_TEST_COUNT));
    ASSERT_EQ(doc.size(), size_t(ZEX_TEST_COUNT));
    const ZexRun run = run_exerciser("zexall.com");
    ASSERT_TRUE(run.finished) << "the program did not end with a jump to 0x0000";
    std::vector<std::string> results;
    for (const std::string& line : run.lines)
        if (is_result_line(line)) results.push_back(line);
    ASSERT_EQ(results.size(), size_t(ZEX_TEST_COUNT));
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "Tests complete");

    std::string failing;
    for (size_t i = 0; i < all.size(); ++i) {
        const ZexGroup& a = all[i];
        ASSERT_EQ(results[i].compare(0, a.name.size(), a.name), 0) << results[i];
        const bool fails = results[i].find("  ERROR") != std::string::npos;
        if (fails) failing += a.name + "\n";
        const Bits5And3Failure* listed = nullptr;
        for (const Bits5And3Failure& f : kFailingOnBits5And3)
            if (a.name == f.name) listed = &f;
        if (!listed) {
            EXPECT_FALSE(fails) << results[i] << ": a fault beyond flag bits 5 and 3";
            continue;
        }
        EXPECT_TRUE(fails) << a.name << " passes zexall now: take it off the list";
        // zexall checks every flag bit; zexdoc has the same cases and leaves bits 5 and 3 (and
        // the listed extra flags) out.
        EXPECT_EQ(a.flag_mask, 0xFF) << a.name;
        EXPECT_EQ(doc[i].name, a.name);
        EXPECT_EQ(doc[i].cases, a.cases) << a.name;
        EXPECT_EQ(doc[i].flag_mask, 0xFF & ~(FLAG_5 | FLAG_3 | listed->zexdoc_also_masks))
            << a.name;
    }
    std::cout << "zexall groups failing on flag bits 5 and 3:\n" << failing;
    testing::Test::RecordProperty("zexall_failing_groups", failing);
}

} // namespace
