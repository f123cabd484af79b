// A save state whose cycle budget holds more than a frame (a damaged or hostile file): the load
// bounds it, so the loaded machine still reaches its frame ends at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>

#include "common/test_machine.h"
#include "core/savestate.h"

namespace {

void put32(std::vector<uint8_t>& f, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
        f[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

TEST(SaveStateBudget, BudgetBeyondAFrameIsBoundedToOneFrame) {
    testutil::TempDir dir;
    chmod(dir.path().c_str(), 0755);
    testutil::install_cbios(dir.path());
    EmulatorSettings settings;
    auto m = testutil::make_machine(settings, dir.path());
    ASSERT_EQ(machine_start(*m), 1) << m->start_error;
    testutil::run_frames(*m, 20);
    const std::string file = dir.file("budget.sta");
    ASSERT_EQ(save_state(*m, file.c_str()), 1);
    const int32_t frame = m->state.cycles_per_frame;

    // Offsets of the budget fields in the CPU block.
    constexpr size_t SLICE = statefile::CPU + 28, LEFT = statefile::CPU + 32,
                     SAVED = statefile::CPU + 36;
    const struct {
        int32_t slice, left, saved;
        int32_t want_slice, want_left, want_saved;
    } cases[] = {
        {INT_MAX, INT_MAX, INT_MAX, frame, frame, frame},
        {INT_MIN, INT_MIN, INT_MIN, 0, -frame, -frame},
        {170, 5, -3, 170, 5, -3}, // in range: kept as saved
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "left " << c.left);
        std::vector<uint8_t> state = testutil::read_file(file);
        put32(state, SLICE, c.slice);
        put32(state, LEFT, c.left);
        put32(state, SAVED, c.saved);
        const std::string damaged = dir.file("damaged.sta");
        testutil::write_file(damaged, state);
        ASSERT_EQ(load_state(*m, damaged.c_str()), 1);
        EXPECT_EQ(m->cpu.cycles_per_slice, c.want_slice);
        EXPECT_EQ(m->cpu.cycles_left, c.want_left);
        EXPECT_EQ(m->cpu.cycles_saved, c.want_saved);

        // Two frame starts take at most the bounded budget and two frames of periods.
        const uint64_t cycles = m->emulated_cycles;
        testutil::run_frames(*m, 2);
        EXPECT_LE(m->emulated_cycles - cycles, uint64_t(3 * frame));
    }
}

} // namespace
