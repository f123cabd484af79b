// The Z80 instruction exercisers in the CP/M harness. zexdoc checks the documented flags and
// must pass completely; zexall also checks flag bits 5 and 3, which this CPU does not produce
// (it keeps them at 0 where it computes S and Z), so its failing groups are only recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../tools/cpm/cpm_harness.h"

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

TEST(Zex, ZexallRunsToTheEndAndRecordsItsFailingGroups) {
    const ZexRun run = run_exerciser("zexall.com");
    ASSERT_TRUE(run.finished) << "the program did not end with a jump to 0x0000";
    int results = 0;
    std::string failing;
    for (const std::string& line : run.lines) {
        if (!is_result_line(line)) continue;
        ++results;
        if (line.find("  ERROR") != std::string::npos)
            failing += line.substr(0, line.find("  ERROR")) + "\n";
    }
    EXPECT_EQ(results, ZEX_TEST_COUNT);
    ASSERT_FALSE(run.lines.empty());
    EXPECT_EQ(run.lines.back(), "Tests complete");
    std::cout << "zexall groups failing on flag bits 5 and 3:\n" << failing;
    testing::Test::RecordProperty("zexall_failing_groups", failing);
}

} // namespace
