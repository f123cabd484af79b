// The cassette routines on a ".cas" image: blocks at multiples of 8, each after the block header.
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "storage/storage_test.h"

namespace {

const std::vector<uint8_t> kHeader(kTapeHeader, kTapeHeader + 8);

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class TapeTrapTest : public storagetest::TrapTest {
  protected:
    void open(const std::vector<uint8_t>& cas) {
        path = image("tape.cas", cas);
        ASSERT_TRUE(open_tape(m.tape, path.c_str()));
    }
    long position() { return std::ftell(m.tape.tape_stream); }
    void seek(long pos) { ASSERT_EQ(std::fseek(m.tape.tape_stream, pos, SEEK_SET), 0); }

    // Runs a tape routine with carry set or clear beforehand; returns whether it succeeded.
    bool run(uint16_t routine, bool carry_before) {
        m.cpu.af = uint16_t((m.cpu.af & 0xFF00) | (carry_before ? FLAG_C : 0) | FLAG_Z);
        call(routine);
        EXPECT_TRUE(m.cpu.af & FLAG_Z) << "only the carry flag changes";
        return !carry();
    }
    bool tapion() { return run(trap::TAPION, false); }
    int tapin() { return run(trap::TAPIN, false) ? a() : -1; }

    std::string path;
};

TEST_F(TapeTrapTest, ReadsBlocksAlignedToEightBytes) {
    // Block 1: "ABC" (offsets 8..10), padding to 16; block 2 at 16: "xy"; a header-like run of
    // bytes that does not start at a multiple of 8 (offset 27) is data, not a block.
    const std::vector<uint8_t> cas = kHeader + std::vector<uint8_t>{'A', 'B', 'C', 0, 0, 0, 0, 0} +
                                     kHeader + std::vector<uint8_t>{'x', 'y', 0} + kHeader;
    open(cas);
    m.cpu.iff = 0;
    EXPECT_TRUE(tapion());
    EXPECT_EQ(position(), 8);
    EXPECT_EQ(tapin(), 'A');
    EXPECT_EQ(tapin(), 'B');
    EXPECT_EQ(tapin(), 'C');
    EXPECT_EQ(position(), 11);
    EXPECT_TRUE(tapion()) << "skips to 16 and finds the second block";
    EXPECT_EQ(position(), 24);
    EXPECT_EQ(tapin(), 'x');
    EXPECT_EQ(m.cpu.iff, 0) << "tape routines leave the interrupts alone";

    // From 25 the next multiple of 8 is 32: the header at 27 is not seen, the tape rewinds.
    EXPECT_FALSE(tapion());
    EXPECT_EQ(position(), 0);
    EXPECT_TRUE(tapion());
    EXPECT_EQ(position(), 8);
}

TEST_F(TapeTrapTest, TapionPastTheLastHeaderRewindsAndFails) {
    open(kHeader + std::vector<uint8_t>(12, 0x11)); // 20 bytes
    seek(13);
    EXPECT_FALSE(tapion()) << "16..19 is no header and the file ends";
    EXPECT_EQ(position(), 0);
    EXPECT_EQ(tapin(), 0x1F) << "the next read starts at the beginning";
}

TEST_F(TapeTrapTest, TapinAtTheEndFailsThenReadsTheFirstByte) {
    open(kHeader + std::vector<uint8_t>{0x42});
    seek(9);
    m.cpu.af = 0x7700;
    EXPECT_EQ(tapin(), -1);
    EXPECT_EQ(a(), 0x77) << "A untouched by the failed read";
    EXPECT_EQ(tapin(), 0x1F);
    EXPECT_EQ(tapin(), 0xA6);
}

TEST_F(TapeTrapTest, WritesBlocksAndReadsThemBack) {
    open({});
    m.cpu.af = 0x0000;
    EXPECT_TRUE(run(trap::TAPOON, true));
    for (uint8_t c : {'X', 'Y', 'Z'}) {
        m.cpu.af = uint16_t(c << 8);
        EXPECT_TRUE(run(trap::TAPOUT, true));
    }
    EXPECT_TRUE(run(trap::TAPOOF, true));
    EXPECT_TRUE(run(trap::TAPOON, true)) << "pads from 11 to 16 first";
    m.cpu.af = 0x2100;
    EXPECT_TRUE(run(trap::TAPOUT, false));

    // Straight from writing to reading: the stream is at the end, so the search rewinds.
    EXPECT_FALSE(tapion());
    EXPECT_TRUE(tapion());
    EXPECT_EQ(tapin(), 'X');
    // Writing in the middle of the tape adds to its end; reading then goes on from there.
    m.cpu.af = 0x7900;
    EXPECT_TRUE(run(trap::TAPOUT, false));
    EXPECT_EQ(tapin(), -1);
    EXPECT_EQ(tapin(), 0x1F) << "rewound";

    std::fflush(m.tape.tape_stream);
    const std::vector<uint8_t> expected = kHeader +
                                          std::vector<uint8_t>{'X', 'Y', 'Z', 0, 0, 0, 0, 0} +
                                          kHeader + std::vector<uint8_t>{0x21, 'y'};
    EXPECT_EQ(testutil::read_file(path), expected);
}

// A failed search, a read past the end and the machine's start all leave the tape at its
// beginning; a save made then goes after the files already on the tape.
TEST_F(TapeTrapTest, SaveAtTheBeginningKeepsTheFirstFile) {
    const std::vector<uint8_t> first = kHeader + std::vector<uint8_t>{'F', 'I', 'R', 'S', 'T'};
    const struct {
        const char* what;
        std::function<void()> rewind;
    } cases[] = {
        {"fresh tape", [] {}},
        {"failed search",
         [&] {
             EXPECT_TRUE(tapion());
             EXPECT_FALSE(tapion());
         }},
        {"read past the end",
         [&] {
             EXPECT_TRUE(tapion());
             int bytes = 0;
             while (tapin() >= 0) ++bytes;
             EXPECT_EQ(bytes, 5);
         }},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        open(first);
        t.rewind();
        EXPECT_EQ(position(), 0);
        EXPECT_TRUE(run(trap::TAPOON, true));
        for (uint8_t c : {'S', 'V'}) {
            m.cpu.af = uint16_t(c << 8);
            EXPECT_TRUE(run(trap::TAPOUT, true));
        }
        std::fflush(m.tape.tape_stream);
        const std::vector<uint8_t> expected =
            first + std::vector<uint8_t>{0, 0, 0} + kHeader + std::vector<uint8_t>{'S', 'V'};
        EXPECT_EQ(testutil::read_file(path), expected);
        EXPECT_FALSE(tapion()) << "the tape stands after the save";
        EXPECT_TRUE(tapion());
        EXPECT_EQ(tapin(), 'F');
    }
}

// A tape that can only be read is inserted for reading; every write fails with carry set.
TEST_F(TapeTrapTest, ReadOnlyTapeIsReadAndRefusesWrites) {
    const std::vector<uint8_t> cas = kHeader + std::vector<uint8_t>{'R', 'O'};
    path = image("locked.cas", cas);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const int failed = testutil::without_root([&] {
        if (!open_tape(m.tape, path.c_str()) || !m.tape.read_only) return 1;
        if (!tapion() || tapin() != 'R') return 2;
        m.cpu.af = 0x4100;
        if (run(trap::TAPOON, false) || run(trap::TAPOUT, false)) return 3;
        if (tapin() != 'O') return 4; // the failed writes moved nothing
        return 0;
    });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(testutil::read_file(path), cas);
}

TEST_F(TapeTrapTest, RoutinesWithoutWorkOnlyClearCarry) {
    open(kHeader);
    for (uint16_t routine : {trap::TAPIOF, trap::TAPOOF, trap::STMOTR}) {
        m.cpu.af = 0x5500 | FLAG_C;
        call(routine);
        EXPECT_EQ(m.cpu.af, 0x5500) << std::hex << routine;
        EXPECT_EQ(position(), 0);
    }
}

TEST_F(TapeTrapTest, EveryRoutineFailsWithoutATape) {
    ASSERT_FALSE(open_tape(m.tape, dir.file("missing.cas").c_str()));
    for (uint16_t routine : {trap::TAPION, trap::TAPIN, trap::TAPIOF, trap::TAPOON, trap::TAPOUT,
                             trap::TAPOOF, trap::STMOTR}) {
        m.cpu.af = 0x5500;
        call(routine);
        EXPECT_EQ(m.cpu.af, 0x5500 | FLAG_C) << std::hex << routine;
    }
}

} // namespace
