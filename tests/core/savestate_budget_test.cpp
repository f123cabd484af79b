// A save state whose cycle budget holds more than a frame (a damaged or hostile file): the load
// bounds it, so the loaded machine still reaches its frame ends at once.
#include <gtest/gtest.h>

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
    testutil::install_cbios(dir.path());
    auto m = std::make_unique<Machine>();
    ASSERT_TRUE(machine_start(*m, testutil::bare_config(dir.path()))) << m->start_error;
    run_frames(*m, 20);
    std::vector<uint8_t> saved;
    save_state(*m, saved);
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
        std::vector<uint8_t> state = saved;
        put32(state, SLICE, c.slice);
        put32(state, LEFT, c.left);
        put32(state, SAVED, c.saved);
        ASSERT_TRUE(load_state(*m, state.data(), state.size()));
        EXPECT_EQ(m->cpu.cycles_per_slice, c.want_slice);
        EXPECT_EQ(m->cpu.cycles_left, c.want_left);
        EXPECT_EQ(m->cpu.cycles_saved, c.want_saved);

        // Two frame starts take at most the bounded budget and two frames of periods.
        const uint64_t cycles = m->emulated_cycles;
        run_frames(*m, 2);
        EXPECT_LE(m->emulated_cycles - cycles, uint64_t(3 * frame));
    }
}

} // namespace
