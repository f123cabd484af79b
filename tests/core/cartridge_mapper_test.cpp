// Mapped cartridges started through machine start on C-BIOS: the mapper the machine settles on
// and what the running cartridge sees in its banks after switching them.
#include <gtest/gtest.h>

#include <map>

#include "common/test_machine.h"
#include "common/test_process.h"
#include "core/memory.h"
#include "core/savestate.h"

using namespace testutil;

namespace {

const std::string kOurs = MSX_BUILD_DIR "/tests/data/cartridges/";
const std::string kFree = MSX_TEST_DATA "/roms/";

// What our cartridges leave in RAM (tests/data/cartridges/cartridge.inc).
constexpr uint16_t RESULTS = 0xC000;
constexpr uint16_t DONE = 0xC0FF;
constexpr uint8_t DONE_MARK = 0x5A;

enum class Placing {
    CARTRIDGE_A, // the image as carta: machine start guesses the mapper
    MSXDOS2,     // the image as msxdos2.rom next to a disk ROM: machine start gives it GENERIC/16kB
};
enum class Readback {
    RAM,            // our cartridges record each bank's number in RAM
    SEGMENT_VIEWER, // the free images list the first bytes of every segment on their text screen
};

struct MapperCase {
    std::string image;
    int model;
    Placing placing;
    uint8_t type;
    Readback readback;
    std::vector<int> banks; // RAM: the numbers recorded, in order (-1: 0xFF)
};

// 16 KB banks: the halves of bank b hold b and 0x80 + b; past the image both read 0xFF.
std::vector<int> halves(std::initializer_list<int> banks) {
    std::vector<int> v;
    for (int b : banks) {
        v.push_back(b < 0 ? -1 : b);
        v.push_back(b < 0 ? -1 : 0x80 | b);
    }
    return v;
}

// One row of the free images' segment viewer (TEXT1, 40 columns; their font sits one code
// above ASCII): " 12  |FF FF FF FF FF FF FF|" gives segment 12 and its first seven bytes.
bool viewer_row(const Machine& m, int row, int& segment, std::string& bytes) {
    const uint32_t names = uint32_t(m.vdp.Regs[2] & 0x0F) << 10;
    std::string text;
    for (int x = 0; x < 40; ++x) text += char(m.vdp.Vram[names + uint32_t(row * 40 + x)] - 1);
    const std::string number = text.substr(1, 3);
    bytes = text.substr(7, 20);
    if (number.find_first_not_of(' ') == std::string::npos ||
        number.find_first_not_of("0123456789 ") != std::string::npos ||
        bytes.find_first_not_of("0123456789ABCDEF ") != std::string::npos)
        return false;
    segment = std::stoi(number);
    return true;
}

// Segments listed now (rows 12 to 19), by number.
void read_viewer(const Machine& m, std::map<int, std::string>& seen) {
    for (int row = 12; row < 20; ++row) {
        int segment;
        std::string bytes;
        if (viewer_row(m, row, segment, bytes)) seen[segment] = bytes;
    }
}

std::string first_bytes(const std::vector<uint8_t>& image, size_t offset) {
    std::string s;
    char hex[4];
    for (size_t i = 0; i < 7; ++i) {
        std::snprintf(hex, sizeof hex, i ? " %02X" : "%02X", image[offset + i]);
        s += hex;
    }
    return s;
}

constexpr int KEY_ROW_CURSORS = 8, KEY_DOWN = 0x40;

TEST(CartridgeMapper, MachineStartPicksTheMapperAndEveryBankReadsBack) {
    const MapperCase cases[] = {
        {"generic8.rom", 0, Placing::CARTRIDGE_A, MAPPER_GENERIC8, Readback::RAM,
         {0, 1, 2, 4, 5, 6, 7, 1, 0, 3, 2, 6}},
        {"generic16.rom", 1, Placing::MSXDOS2, MAPPER_GENERIC16, Readback::RAM,
         halves({0, 1, 2, 3, 1, 0, 2, 3})},
        {"konami5.rom", 0, Placing::CARTRIDGE_A, MAPPER_KONAMI5, Readback::RAM,
         {0, 1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 0, 5}},
        {"konami4.rom", 0, Placing::CARTRIDGE_A, MAPPER_KONAMI4, Readback::RAM,
         {0, 1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 0}},
        {"ascii8.rom", 0, Placing::CARTRIDGE_A, MAPPER_ASCII8, Readback::RAM,
         {0, 1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 0, 6}},
        {"ascii16.rom", 0, Placing::CARTRIDGE_A, MAPPER_ASCII16, Readback::RAM,
         halves({0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 3})},
        {"ascii16_13banks.rom", 1, Placing::CARTRIDGE_A, MAPPER_ASCII16, Readback::RAM,
         halves({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1, -1, 1, 0})},
        // No mapper: the guess does not run and ROM writes change nothing.
        {"plain48k.rom", 0, Placing::CARTRIDGE_A, MAPPER_UNKNOWN, Readback::RAM, {2, 3, 4, 5, 3, 4, 0, 1}},
        {"msxgl-target-konami128k.rom", 0, Placing::CARTRIDGE_A, MAPPER_KONAMI4, Readback::SEGMENT_VIEWER, {}},
        {"msxgl-target-ascii8-128k.rom", 0, Placing::CARTRIDGE_A, MAPPER_ASCII8, Readback::SEGMENT_VIEWER, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        const bool ours = c.readback == Readback::RAM;
        const std::string path = (ours ? kOurs : kFree) + c.image;
        const std::vector<uint8_t> image = read_file(path);
        ASSERT_FALSE(image.empty()) << path;

        TempDir dir;
        install_cbios(dir.path());
        MachineConfig config = bare_config(dir.path(), c.model);
        auto m = std::make_unique<Machine>();
        if (c.placing == Placing::MSXDOS2) {
            write_file(dir.file("msxdos2.rom"), image);
            write_file(dir.file("disk.rom"), std::vector<uint8_t>(16384, 0xFF)); // no header: not started
        } else {
            config.cartridge[0] = path;
        }
        ASSERT_TRUE(machine_start(*m, config));
        ASSERT_NE(m->mem.rom_data[0], nullptr);
        EXPECT_STREQ(mapper_name(m->mem.mapper_type[0]), mapper_name(c.type));

        if (ours) {
            for (int frames = 0; frames < 600 && m->read(DONE) != DONE_MARK; frames += 10) run_frames(*m, 10);
            ASSERT_EQ(m->read(DONE), DONE_MARK) << "the cartridge did not finish its sequence";
            std::vector<int> seen;
            for (size_t i = 0; i < c.banks.size(); ++i) {
                const int v = m->read(uint16_t(RESULTS + i));
                seen.push_back(v == 0xFF ? -1 : v);
            }
            EXPECT_EQ(seen, c.banks);
            continue;
        }

        // The viewer switches bank 2 through segments 0-7 and then, one cursor step down at a
        // time, through 8-15; every segment's row must show that segment's own first bytes.
        std::map<int, std::string> seen;
        for (int frames = 0; frames < 600 && seen.size() < 8; frames += 10) {
            run_frames(*m, 10);
            read_viewer(*m, seen);
        }
        for (int press = 0; press < 16 && !seen.count(15); ++press) {
            m->key_matrix[KEY_ROW_CURSORS] &= uint8_t(~KEY_DOWN);
            run_frames(*m, 3);
            m->key_matrix[KEY_ROW_CURSORS] |= KEY_DOWN;
            run_frames(*m, 10);
            read_viewer(*m, seen);
        }
        for (int segment = 0; segment < 16; ++segment) {
            ASSERT_TRUE(seen.count(segment)) << "segment " << segment << " never listed";
            EXPECT_EQ(seen[segment], first_bytes(image, size_t(segment) * BLOCK_SIZE)) << "segment " << segment;
        }
    }
}

// The banks each cartridge has switched to, as the Z80 sees them: pages 1 and 2 on the
// cartridge's slot, the block number each 8 KB bank of a numbered image holds.
std::vector<int> banks_seen(Machine& m, int c) {
    const uint8_t before = m.mem.primary_register;
    set_primary_slots(m.mem,
                      uint8_t(before & 0xC3) | uint8_t((c + 1) << 2) | uint8_t((c + 1) << 4));
    std::vector<int> seen;
    for (uint16_t a = 0x4100; a < 0xC000; a += 0x2000)
        seen.push_back(m.read(a));
    set_primary_slots(m.mem, before);
    return seen;
}

// Banks switched in both cartridges (each its own numbers, so a mix-up of A and B shows) come
// back from a save state loaded into a freshly started machine, and stay through a restart on
// another model that keeps the cartridges as they are placed: their files gone (as the zip
// loader's are) or changed since.
TEST(CartridgeMapper, SaveStateAndModelChangeKeepTheBanksOfBothCartridges) {
    enum class Way { SAVE_STATE, MODEL_CHANGE_FILES_GONE, MODEL_CHANGE_FILES_CHANGED };
    const std::vector<int> power_on = {0, 1, 2, 3};
    const std::vector<int> switched[2] = {{5, 9, 14, 3}, {12, 7, 1, 10}};
    for (Way way :
         {Way::SAVE_STATE, Way::MODEL_CHANGE_FILES_GONE, Way::MODEL_CHANGE_FILES_CHANGED}) {
        SCOPED_TRACE(way == Way::SAVE_STATE                ? "save state"
                     : way == Way::MODEL_CHANGE_FILES_GONE ? "model change, files gone"
                                                           : "model change, files changed");
        TempDir dir;
        install_cbios(dir.path());
        MachineConfig config = bare_config(dir.path(), MODEL_MSX2);
        for (int c = 0; c < 2; ++c) {
            config.cartridge[c] = dir.file(c ? "b.rom" : "a.rom");
            write_file(config.cartridge[c], numbered_rom(16));
            config.mapper[c] = MAPPER_ASCII8;
        }
        auto m = std::make_unique<Machine>();
        ASSERT_TRUE(machine_start(*m, config));
        for (int c = 0; c < 2; ++c) {
            ASSERT_EQ(banks_seen(*m, c), power_on) << "cartridge " << c;
            // ASCII 8 KB: a write to 0x6000, 0x6800, 0x7000 or 0x7800 selects the bank at
            // 0x4000, 0x6000, 0x8000 or 0xA000.
            set_primary_slots(m->mem, uint8_t((c + 1) << 2));
            for (int k = 0; k < 4; ++k)
                m->write(uint16_t(0x6000 + 0x800 * k), uint8_t(switched[c][size_t(k)]));
            ASSERT_EQ(banks_seen(*m, c), switched[c]) << "cartridge " << c;
        }
        if (way == Way::SAVE_STATE) {
            std::vector<uint8_t> state;
            save_state(*m, state);
            m = std::make_unique<Machine>();
            ASSERT_TRUE(machine_start(*m, config));
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(banks_seen(*m, c), power_on) << "cartridge " << c;
            ASSERT_TRUE(load_state(*m, state.data(), state.size()));
        } else {
            for (int c = 0; c < 2; ++c) {
                if (way == Way::MODEL_CHANGE_FILES_GONE)
                    std::filesystem::remove(config.cartridge[c]);
                else
                    write_file(config.cartridge[c], numbered_rom(32));
            }
            MachineConfig msx1 = m->config;
            msx1.model = MODEL_MSX;
            ASSERT_TRUE(restart_machine(*m, msx1, Media::Keep));
            ASSERT_EQ(m->config.model, MODEL_MSX);
        }
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(banks_seen(*m, c), switched[c]) << "cartridge " << c;
            EXPECT_EQ(std::vector<int>(m->mem.rom_banks[c], m->mem.rom_banks[c] + 4), switched[c])
                << "cartridge " << c;
        }
    }
}

TEST(CartridgeMapper, NamesOfTheTypes) {
    const struct {
        const char* name;
        int type;
    } cases[] = {
        {"GENERIC/8kB", MAPPER_GENERIC8},
        {"generic/16KB", MAPPER_GENERIC16},
        {"KONAMI5/8kB", MAPPER_KONAMI5},
        {"konami4/8kb", MAPPER_KONAMI4},
        {"ASCII/8kB", MAPPER_ASCII8},
        {"ASCII/16kB", MAPPER_ASCII16},
        {"generic8", MAPPER_GENERIC8},
        {"Generic16", MAPPER_GENERIC16},
        {"KONAMI5", MAPPER_KONAMI5},
        {"konami4", MAPPER_KONAMI4},
        {"ascii8", MAPPER_ASCII8},
        {"ASCII16", MAPPER_ASCII16},
        {"auto", MAPPER_UNKNOWN},
        {"Unknown", MAPPER_UNKNOWN},
        {"ascii", -1},
        {"", -1},
        {"konami", -1},
        {"ASCII/16kB ", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapper_by_name(c.name), c.type) << '"' << c.name << '"';
    EXPECT_EQ(mapper_by_name(nullptr), -1);
    for (int type = MAPPER_GENERIC8; type <= MAPPER_ASCII16; ++type)
        EXPECT_EQ(mapper_by_name(mapper_name(type)), type);
}

// The headless runner's --mapper and --mapper-b take the place of the guess: the run's state,
// loaded into a machine of the same ROMs, shows what the cartridge recorded.
TEST(CartridgeMapper, HeadlessRunnerUsesTheMapperItIsGiven) {
    const std::string rom = kOurs + "ascii16.rom";
    const std::vector<int> right = halves({0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 3});
    TempDir dir;
    install_cbios(dir.path());
    const struct {
        const char* options;
        int cart;
        bool as_recorded; // the banks read back as on the cartridge's own board
    } cases[] = {
        {"", 0, true},
        {"--mapper auto", 0, true},
        {"--mapper ASCII/16kB", 0, true},
        {"--mapper Ascii16", 0, true},
        {"--mapper konami4", 0, false},
        {"--mapper-b ascii16", 1, true},
        {"--mapper ascii16 --mapper-b generic8", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const std::string state = dir.file("run.sta");
        std::remove(state.c_str());
        const std::string command = quoted(MSX_HEADLESS) + " --dir " + quoted(dir.path()) +
                                    (c.cart ? " --rom-b " : " --rom ") + quoted(rom) +
                                    " --frames 400 --save-state " + quoted(state) + " " + c.options;
        ASSERT_EQ(testutil::run(command), "");

        MachineConfig config = bare_config(dir.path(), MODEL_MSX2);
        config.cartridge[c.cart] = rom;
        auto m = std::make_unique<Machine>();
        ASSERT_TRUE(machine_start(*m, config));
        ASSERT_TRUE(load_state(*m, state));
        ASSERT_EQ(m->read(DONE), DONE_MARK) << "the cartridge did not finish its sequence";
        std::vector<int> seen;
        for (size_t i = 0; i < right.size(); ++i) {
            const int v = m->read(uint16_t(RESULTS + i));
            seen.push_back(v == 0xFF ? -1 : v);
        }
        if (c.as_recorded)
            EXPECT_EQ(seen, right);
        else
            EXPECT_NE(seen, right);
    }
    const std::string bad =
        testutil::run(quoted(MSX_HEADLESS) + " --dir " + quoted(dir.path()) + " --mapper scc 2>&1");
    EXPECT_NE(bad.find("bad value for --mapper: \"scc\""), std::string::npos) << bad;
    EXPECT_NE(bad.find("[exit status 512]"), std::string::npos) << bad;
}

} // namespace
