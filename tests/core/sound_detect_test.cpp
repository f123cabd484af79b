// How programs find the sound chips: our detection cartridge (tests/data/cartridges/
// sound_detect.asm) on C-BIOS, with each chip switched on and off.
#include <gtest/gtest.h>

#include <string>

#include "common/test_machine.h"

using namespace testutil;

namespace {

constexpr uint16_t RESULTS = 0xC000;
constexpr uint16_t DONE = 0xC0FF;
constexpr uint8_t DONE_MARK = 0x5A;

struct Detected {
    uint8_t scc_in[3];   // 0x9800 and 0x981F read back, 0x9880 read, with 0x3F at 0x9000
    uint8_t scc_out;     // 0x9800 read back with bank 2 at 0x9000
    uint8_t audio_idle;  // MSX-AUDIO status bits 7-5 after the flag reset
    uint8_t audio_timer; // and after timer 1 ran out
    std::string fm_signature;
};

Detected detect(bool fm, bool msx_audio) {
    TempDir dir;
    install_cbios(dir.path(), true);
    MachineConfig c = bare_config(dir.path());
    c.cartridge[0] = MSX_BUILD_DIR "/tests/data/cartridges/sound_detect.rom";
    c.mapper[0] = MAPPER_KONAMI5;
    c.fm = fm;
    c.msx_audio = msx_audio;
    auto m = std::make_unique<Machine>();
    enable_sound(*m, AUDIO_RATE);
    EXPECT_TRUE(machine_start(*m, c));
    for (int f = 0; f < 600 && m->read(DONE) != DONE_MARK; ++f) run_frame(*m);
    EXPECT_EQ(m->read(DONE), DONE_MARK) << "the cartridge did not finish";
    Detected d;
    for (int i = 0; i < 3; ++i) d.scc_in[i] = m->read(uint16_t(RESULTS + i));
    d.scc_out = m->read(RESULTS + 3);
    d.audio_idle = m->read(RESULTS + 4);
    d.audio_timer = m->read(RESULTS + 5);
    for (int i = 0; i < 8; ++i) d.fm_signature += char(m->read(uint16_t(RESULTS + 6 + i)));
    return d;
}

TEST(SoundDetection, EachChipIsFoundExactlyWhenItIsThere) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on ? "FM and MSX-AUDIO on" : "FM and MSX-AUDIO off");
        const Detected d = detect(on, on);
        // The SCC answers at 0x9800 only with 0x3F at 0x9000; its registers do not read back.
        EXPECT_EQ(d.scc_in[0], 0x55);
        EXPECT_EQ(d.scc_in[1], 0xAA);
        EXPECT_EQ(d.scc_in[2], 0xFF);
        EXPECT_EQ(d.scc_out, 2) << "bank 2's own byte";
        EXPECT_EQ(d.audio_idle, on ? 0x00 : 0xE0);
        EXPECT_EQ(d.audio_timer, on ? 0xC0 : 0xE0);
        EXPECT_EQ(d.fm_signature == "APRLOPLL", on);
    }
}

TEST(SoundDetection, TheFmRomFollowsTheSettingInAStartedMachine) {
    TempDir dir;
    install_cbios(dir.path(), true);
    Machine m;
    ASSERT_TRUE(machine_start(m, bare_config(dir.path())));
    auto signature = [&] { return std::string(reinterpret_cast<const char*>(m.mem.slot_blocks[3][3][2] + 0x18), 8); };
    EXPECT_NE(signature(), "APRLOPLL");
    set_sound_chips(m, true, false);
    EXPECT_EQ(signature(), "APRLOPLL");
    set_sound_chips(m, false, false);
    EXPECT_NE(signature(), "APRLOPLL");
}

} // namespace
