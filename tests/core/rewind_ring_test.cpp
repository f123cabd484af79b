// The rewind ring: states taken from a running C-BIOS machine come back exactly, newest first;
// the memory budget drops the oldest; a machine of another size starts the ring afresh.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "common/test_machine.h"
#include "core/rewind_ring.h"
#include "core/savestate.h"
#include "sound/audio_output.h"

namespace {

class RewindRingTest : public ::testing::Test {
  protected:
    void SetUp() override { testutil::install_cbios(dir.path()); }

    std::unique_ptr<Machine> started(int ram_pages = 8) {
        MachineConfig config = testutil::bare_config(dir.path(), MODEL_MSX2);
        config.ram_pages = ram_pages;
        auto m = std::make_unique<Machine>();
        enable_sound(*m, AUDIO_RATE);
        EXPECT_TRUE(machine_start(*m, config)) << m->start_error;
        return m;
    }

    // Runs to the poll point `frames` frames on.
    static void run_to_poll(Machine& m, int frames) {
        for (int i = 0; i < frames; ++i) run_frame(m);
        while (run_until_stop(m) != Stop::Poll) {
        }
    }

    testutil::TempDir dir;
};

TEST_F(RewindRingTest, StepsBackThroughEveryStateTaken) {
    auto m = started();
    RewindRing ring;
    std::vector<std::vector<uint8_t>> taken;
    for (int k = 0; k < 20; ++k) {
        run_to_poll(*m, 25);
        // The machine changes between states: a mark in RAM as well as what C-BIOS does.
        m->mem.ram_block[size_t(k) * 1000] ^= 0x5A;
        rewind_capture(ring, *m);
        taken.emplace_back();
        save_state(*m, taken.back());
    }
    EXPECT_EQ(rewind_states(ring), 20u);
    run_to_poll(*m, 10);
    const size_t ram = m->mem.ram_block.size();
    for (int k = 19; k >= 0; --k) {
        ASSERT_TRUE(rewind_step_back(ring, *m, k == 19)) << k;
        EXPECT_EQ(ring.newest, taken[size_t(k)]) << k;
        EXPECT_EQ(std::memcmp(m->mem.ram_block.data(), taken[size_t(k)].data() + statefile::RAM, ram), 0) << k;
        EXPECT_EQ(std::memcmp(m->vdp.Vram.data(), taken[size_t(k)].data() + statefile::RAM + ram,
                              m->vdp.Vram.size()),
                  0)
            << k;
    }
    EXPECT_FALSE(rewind_step_back(ring, *m, false)); // nothing older: the machine stays
    EXPECT_EQ(std::memcmp(m->mem.ram_block.data(), taken[0].data() + statefile::RAM, ram), 0);
    // Play goes on from there, and the ring with it.
    run_to_poll(*m, 25);
    rewind_capture(ring, *m);
    EXPECT_EQ(rewind_states(ring), 2u);
    ASSERT_TRUE(rewind_step_back(ring, *m, true));
    ASSERT_TRUE(rewind_step_back(ring, *m, false));
    EXPECT_EQ(ring.newest, taken[0]);
}

TEST_F(RewindRingTest, TheBudgetDropsTheOldestAndAnotherMachineStartsAfresh) {
    auto m = started();
    RewindRing ring;
    auto step = [&](int k) {
        run_to_poll(*m, 25);
        m->mem.ram_block[size_t(k) * 512] ^= 0xA5; // as much change each time
        rewind_capture(ring, *m);
    };
    step(0);
    step(1);
    const size_t before = ring.packed_bytes;
    step(2);
    const size_t one = ring.packed_bytes - before;
    ASSERT_GT(one, 0u);
    // Room for the work buffers and three and a half older states of this size.
    ring.budget = rewind_memory(ring) - ring.packed_bytes + 3 * one + one / 2;
    for (int k = 3; k < 30; ++k) {
        step(k);
        EXPECT_LE(rewind_memory(ring), ring.budget) << k;
    }
    EXPECT_GE(rewind_states(ring), 3u);
    EXPECT_LE(rewind_states(ring), 5u);
    // Another RAM size: the states of the first machine are gone.
    auto other = started(16);
    run_to_poll(*other, 1);
    rewind_capture(ring, *other);
    EXPECT_EQ(rewind_states(ring), 1u);
    EXPECT_TRUE(rewind_step_back(ring, *other, true));
    EXPECT_FALSE(rewind_step_back(ring, *other, false));
    rewind_clear(ring);
    EXPECT_FALSE(rewind_step_back(ring, *other, true));
}

// The ring keeps the ROM checksum between states; whatever replaces a ROM (another cartridge
// of the same size, which may even land at the same address, or a slot emptied) must show in
// the next state taken.
TEST_F(RewindRingTest, TheRomChecksumFollowsEveryRomChange) {
    auto m = started();
    RewindRing ring;
    auto cartridge = [](uint8_t fill) {
        std::vector<uint8_t> rom(0x8000, fill);
        rom[0] = 'A';
        rom[1] = 'B';
        return rom;
    };
    const std::vector<uint8_t> one = cartridge(0x11), two = cartridge(0x22);
    auto stored_sum = [&] { return uint16_t(ring.newest[7] | ring.newest[8] << 8); };
    const struct {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"nothing", [] {}},
        {"cartridge in", [&] { ASSERT_TRUE(load_cartridge_image(m->mem, one.data(), one.size(), 0)); }},
        {"another of the same size", [&] { ASSERT_TRUE(load_cartridge_image(m->mem, two.data(), two.size(), 0)); }},
        {"slot emptied", [&] { EXPECT_FALSE(load_cartridge(m->mem, dir.path() + "/none.rom", 0)); }},
    };
    uint16_t last = 0;
    for (const auto& c : changes) {
        c.apply();
        run_to_poll(*m, 1);
        rewind_capture(ring, *m);
        EXPECT_EQ(stored_sum(), rom_checksum(*m)) << c.change;
        if (&c != &changes[0]) {
            EXPECT_NE(stored_sum(), last) << c.change;
        }
        last = stored_sum();
    }
}

} // namespace
