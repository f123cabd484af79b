// The sound chips in save states: a loaded state sounds as the run it was saved from went on,
// the SCC's window comes back with it, and a damaged sound block changes nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "common/test_machine.h"
#include "core/savestate.h"

namespace {

using namespace statefile;

const std::string kDemoRom = std::string(MSX_BUILD_DIR) + "/demo/demo.rom";

class SoundStateTest : public ::testing::Test {
  protected:
    void SetUp() override { testutil::install_cbios(dir.path()); }

    // The demo cartridge with its FM bass, sound rendered.
    std::unique_ptr<Machine> demo() {
        MachineConfig c = testutil::bare_config(dir.path(), MODEL_MSX2);
        c.cartridge[0] = kDemoRom;
        c.fm = true;
        auto m = std::make_unique<Machine>();
        enable_sound(*m, AUDIO_RATE);
        EXPECT_TRUE(machine_start(*m, c)) << m->start_error;
        set_sound_output(*m, true);
        return m;
    }
    // `frames` frames, their sound taken out as they go.
    static std::vector<int16_t> play(Machine& m, int frames) {
        std::vector<int16_t> all, part(4096);
        for (int f = 0; f < frames; ++f) {
            run_frame(m);
            for (size_t n; (n = take_sound(m, part.data(), part.size())) > 0;)
                all.insert(all.end(), part.begin(), part.begin() + ptrdiff_t(n));
        }
        return all;
    }
    static double rms(const std::vector<int16_t>& v) {
        double sum = 0;
        for (int16_t s : v) sum += double(s) * s;
        return v.empty() ? 0 : std::sqrt(sum / double(v.size()));
    }

    testutil::TempDir dir;
};

TEST_F(SoundStateTest, ALoadedStateSoundsAsTheRunWentOn) {
    auto a = demo();
    play(*a, 260);
    std::vector<uint8_t> state;
    save_state(*a, state);
    const std::vector<int16_t> went_on = play(*a, 50); // the first second after the save
    ASSERT_GT(rms(went_on), 500) << "the demo plays";

    // Elsewhere in the music before the load: the chips hold other notes.
    auto b = demo();
    play(*b, 130);
    ASSERT_TRUE(load_state(*b, state.data(), state.size()));
    const double loaded = rms(play(*b, 50));
    std::printf("first second: RMS %.0f after the load, %.0f in the run that went on\n", loaded, rms(went_on));
    EXPECT_NEAR(loaded, rms(went_on), rms(went_on) / 10);
    // The same registers (the counters may stand a sample apart: the two machines' output
    // frames fall on their own grids of emulated time).
    EXPECT_EQ(a->audio->psg.registers, b->audio->psg.registers);
    EXPECT_EQ(a->audio->scc.waveform, b->audio->scc.waveform);
    EXPECT_EQ(a->audio->scc.volume, b->audio->scc.volume);
    EXPECT_EQ(a->audio->opll->registers, b->audio->opll->registers);
    // Without the block (a file of the first layout) the chips go on from what they held.
    auto c = demo();
    play(*c, 130);
    std::vector<uint8_t> first_layout(state.begin(), state.begin() + ptrdiff_t(RAM + c->mem.ram_block.size() + c->vdp.Vram.size()));
    ASSERT_TRUE(load_state(*c, first_layout.data(), first_layout.size()));
    const double without = rms(play(*c, 50));
    std::printf("without the sound block: RMS %.0f\n", without);
    EXPECT_LT(without, rms(went_on) * 0.9) << "the notes held before the load play wrongly";
}

TEST_F(SoundStateTest, TheSccWindowComesBackWithTheState) {
    MachineConfig c = testutil::bare_config(dir.path(), MODEL_MSX2);
    c.cartridge[0] = dir.file("scc.rom");
    c.mapper[0] = MAPPER_KONAMI5;
    testutil::write_file(c.cartridge[0], testutil::numbered_rom(8));
    auto start = [&] {
        auto m = std::make_unique<Machine>();
        enable_sound(*m, AUDIO_RATE);
        EXPECT_TRUE(machine_start(*m, c));
        set_primary_slots(m->mem, 0x10); // page 2 shows cartridge A
        return m;
    };
    auto a = start();
    a->write(0x9000, 0x3F);
    a->write(0x9805, 0x42);
    ASSERT_EQ(a->read(0x9805), 0x42);
    EXPECT_EQ(a->read(0x9905), 7) << "beyond the window the bank shows";
    std::vector<uint8_t> state;
    save_state(*a, state);
    auto b = start();
    ASSERT_EQ(b->read(0x9805), 2);
    ASSERT_TRUE(load_state(*b, state.data(), state.size()));
    EXPECT_EQ(b->read(0x9805), 0x42);
    b->write(0x9000, 3);
    EXPECT_EQ(b->read(0x9805), 3);
}

TEST_F(SoundStateTest, ADamagedSoundBlockChangesNothing) {
    auto a = demo();
    play(*a, 100);
    std::vector<uint8_t> state;
    save_state(*a, state);
    const size_t layout = RAM + a->mem.ram_block.size() + a->vdp.Vram.size();
    ASSERT_EQ(0, std::memcmp(state.data() + layout, SOUND_TAG, 4));

    auto b = demo();
    play(*b, 20);
    const PsgState psg = b->audio->psg;
    const CpuState cpu = b->cpu;
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool loads;
    };
    std::vector<uint8_t> cut(state.begin(), state.end() - 7), longer = state, wrong = state, junk = state;
    longer[layout + 4] ^= 0x10;     // a length beyond the file
    wrong[layout + BLOCK_HEADER_SIZE] = 9; // a version that does not exist
    junk.resize(layout);
    junk.insert(junk.end(), {1, 2, 3, 4, 5}); // bytes that are no block: passed over, as before
    const Case cases[] = {{"cut short", cut, false}, {"length", longer, false}, {"version", wrong, false},
                          {"no block, junk", junk, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(load_state(*b, k.file.data(), k.file.size()), k.loads);
        if (k.loads) continue;
        EXPECT_TRUE(b->audio->psg == psg);
        EXPECT_TRUE(testutil::same_registers(b->cpu, cpu));
    }
}

} // namespace
