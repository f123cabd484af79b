// Z80 interpreter: interrupts, the cycle budget, block instructions, prefixes and cycle costs,
// on a flat 64 KB test bus.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/z80.h"

namespace {

// Stands in for the machine behind the CPU: cpu_step, cpu_run and cpu_take_interrupt reach memory,
// ports and timing through it. At each period end the core calls scanline_step, which sets the
// length of the next period in cpu.cycles_per_slice and returns an interrupt word; running() then
// tells cpu_run whether to go on.
struct TestBus {
    CpuState& cpu;
    std::array<uint8_t, 0x10000> mem{};
    // Holds what went through write(), in order. poke() stores into mem directly, so test programs
    // and data do not show up here and a test can expect an empty list.
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    std::vector<std::pair<uint8_t, uint8_t>> outs;
    uint8_t in_value = 0;
    int32_t slice = 1000;
    std::vector<uint16_t> words; // returned by the n-th scanline step; REQ_NONE past the end
    // Counts over the life of the bus; cpu_reset does not touch it, so a test that wants a fresh
    // count clears it itself.
    int steps = 0;
    int max_steps = 1; // running() turns false after this many scanline steps
    int traps = 0;
    uint16_t trap_pc = 0;

    explicit TestBus(CpuState& c) : cpu(c) {}
    uint8_t read(uint16_t a) const { return mem[a]; }
    void write(uint16_t a, uint8_t v) {
        writes.emplace_back(a, v);
        mem[a] = v;
    }
    uint8_t in(uint8_t) { return in_value; }
    void out(uint8_t port, uint8_t v) { outs.emplace_back(port, v); }
    uint16_t scanline_step() {
        cpu.cycles_per_slice = slice;
        // The count is read before it goes up, so words[0] answers the first step; with {NONE,
        // NONE, IRQ} the request comes with the third.
        const uint16_t w = steps < static_cast<int>(words.size()) ? words[steps] : REQ_NONE;
        ++steps;
        return w;
    }
    void bios_trap() {
        ++traps;
        // PC is noted during the call, so a test can tell whether the core had already moved past
        // the trap opcode.
        trap_pc = cpu.pc;
    }
    bool running() const { return steps < max_steps; }
};

class Z80 : public ::testing::Test {
  protected:
    // bus keeps a reference to cpu, so the two belong together and cpu is declared first.
    CpuState cpu{};
    TestBus bus{cpu};

    void SetUp() override {
        // Matches the bus's default slice and is set before the reset, so the first period is 1000
        // T-states long like the later ones; the period count of the 64 KB LDIR test depends on
        // that.
        cpu.cycles_per_slice = 1000;
        cpu_reset(cpu);
    }
    // Stores past the bus's write log. The address is 16 bits wide, so bytes after 0xFFFF go on at
    // 0x0000.
    void poke(uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            bus.mem[at++] = b;
    }
    // Runs until `periods` scanline steps have happened.
    void run_periods(int periods) {
        // The limit is relative to the steps already taken, so calls can follow each other:
        // run_periods(2) twice ends at step 4.
        bus.max_steps = bus.steps + periods;
        cpu_run(cpu, bus);
    }
    // T-states charged by the instruction at PC.
    int32_t step_cost() {
        // Replaces whatever budget was left. A repeating block instruction runs on inside one
        // cpu_step while budget remains, so its result is the cost of all its rounds, up to about
        // 1000. An EI that starts the interrupt delay cuts the budget to 1, so it cannot be
        // measured this way.
        cpu.cycles_left = 1000;
        cpu_step(cpu, bus);
        return 1000 - cpu.cycles_left;
    }
    // The word `index` places above SP, low byte first. The casts wrap both addresses at 64 KB,
    // for a stack that crosses the top of memory.
    uint16_t stack_word(int index = 0) const {
        const uint16_t a = static_cast<uint16_t>(cpu.sp + 2 * index);
        return static_cast<uint16_t>(bus.mem[a] | bus.mem[static_cast<uint16_t>(a + 1)] << 8);
    }
    uint8_t a() const { return static_cast<uint8_t>(cpu.af >> 8); }
    uint8_t f() const { return static_cast<uint8_t>(cpu.af); }
};

// --- interrupts and the budget ---

TEST_F(Z80, AssertedRequestIsAcceptedRightAfterTheInstructionFollowingEi) {
    // IM 1; EI; LD A,(4000h); NOP; NOP; JR $ and a HALT at 0038h.
    poke(0x0000, {0xED, 0x56, 0xFB, 0x3A, 0x00, 0x40, 0x00, 0x00, 0x18, 0xFE});
    // HALT keeps PC in place until the period ends, so the final PC shows where the handler was
    // entered.
    poke(0x0038, {0x76});
    // The request is up before EI runs. IM 1 takes two bytes, EI one and LD A,(nn) three, so
    // acceptance one instruction after EI pushes 2 + 1 + 3 = 6; acceptance straight after EI would
    // push 3.
    cpu.int_request = REQ_IRQ;
    run_periods(1);
    EXPECT_EQ(bus.steps, 1);
    EXPECT_EQ(cpu.pc, 0x0038);
    EXPECT_EQ(stack_word(), 0x0006); // return address right after LD A,(nn)
    EXPECT_EQ(cpu.iff & (IFF_1 | IFF_2 | IFF_EI), 0);
}

TEST_F(Z80, EiThenDiRestoresTheBudgetAndTakesNoInterrupt) {
    poke(0x0000, {0xFB, 0xF3, 0x18, 0xFE}); // EI; DI; JR $
    cpu.int_request = REQ_IRQ;
    cpu.cycles_left = 100;
    // EI costs 4, which leaves 96. The core puts that aside in cycles_saved and cuts the running
    // budget to 1, so that the next instruction, whatever it costs, uses it up and brings the
    // interrupt check.
    cpu_step(cpu, bus);
    EXPECT_EQ(cpu.cycles_left, 1);
    EXPECT_EQ(cpu.cycles_saved, 96);
    // DI ends the delay early: the saved 96 comes back less DI's own 4, and the pending request
    // finds interrupts disabled.
    cpu_step(cpu, bus);
    EXPECT_EQ(cpu.cycles_left, 92); // 100 - 4 - 4
    EXPECT_EQ(cpu.iff & (IFF_1 | IFF_2 | IFF_EI), 0);
    run_periods(3);
    EXPECT_EQ(cpu.pc, 0x0002);
    // SP is still at its reset value, so nothing was pushed in three periods with the request up.
    EXPECT_EQ(cpu.sp, 0xF000);
}

TEST_F(Z80, EiDelayChargesTheBudgetExactly) {
    poke(0x0000, {0xFB, 0x00, 0x18, 0xFE}); // EI; NOP; JR $
    cpu.cycles_left = 100;
    // No request is up here, so only the accounting of the delay is seen. After the NOP, eight
    // rounds of JR $ cost 96 of the 92 left.
    run_periods(1);
    // 100 - 4 - 4 = 92 after the NOP, then JR $ at 12 runs it to -4; the next slice is added.
    EXPECT_EQ(cpu.cycles_left, 1000 - 4);
    // The delay bit is gone while both enable bits stay, so the delay lasted one instruction and
    // was not started again.
    EXPECT_EQ(cpu.iff & (IFF_1 | IFF_2 | IFF_EI), IFF_1 | IFF_2);
}

TEST_F(Z80, EiWithInterruptsEnabledLeavesTheBudgetAlone) {
    poke(0x0000, {0xFB});
    cpu.iff = IFF_1 | IFF_2;
    // With IFF_1 already set there is no delay to start. Had EI cut the budget to 1, the cost
    // would read 1000 - 1 = 999.
    EXPECT_EQ(step_cost(), 4);
    EXPECT_EQ(cpu.iff & IFF_EI, 0);
}

TEST_F(Z80, HaltWithInterruptsDisabledStaysHaltedEveryPeriod) {
    poke(0x0100, {0x76});
    cpu.pc = 0x0100;
    cpu.int_request = REQ_IRQ;
    // A request comes both from int_request and from the first three steps; the fourth step
    // returns REQ_NONE. None may wake the CPU while IFF_1 is clear.
    bus.words = {REQ_IRQ, REQ_IRQ, REQ_IRQ};
    run_periods(4);
    // PC rests on the HALT itself, not after it. It moves past only when an interrupt is accepted,
    // as the pushed 0x0101 in the next test shows.
    EXPECT_EQ(cpu.pc, 0x0100);
    EXPECT_TRUE(cpu.iff & IFF_HALT);
    EXPECT_EQ(cpu.sp, 0xF000);
    // The period is given up at once: the budget is the new slice, untouched by the HALT.
    EXPECT_EQ(cpu.cycles_left, bus.slice);
}

TEST_F(Z80, HaltResumesAfterTheHaltWhenARequestArrives) {
    poke(0x0100, {0x76, 0x00});
    poke(0x0038, {0x18, 0xFE}); // JR $
    cpu.pc = 0x0100;
    cpu.iff = IFF_1 | IFF_2 | IFF_IM1;
    bus.words = {REQ_NONE, REQ_NONE, REQ_IRQ};
    // Uses up the two REQ_NONE words, so the CPU has to be halted still.
    run_periods(2);
    EXPECT_EQ(cpu.pc, 0x0100);
    EXPECT_TRUE(cpu.iff & IFF_HALT);
    run_periods(2); // the third period end brings the request
    EXPECT_FALSE(cpu.iff & IFF_HALT);
    EXPECT_EQ(stack_word(), 0x0101);
}

TEST_F(Z80, RequestWithInterruptsDisabledIsOfferedAgainEveryPeriod) {
    poke(0x0000, {0x18, 0xFE}); // JR $
    poke(0x0038, {0x76});
    cpu.iff = IFF_IM1;
    cpu.int_request = REQ_IRQ;
    // No words are queued, so each step returns REQ_NONE. The request in int_request has to
    // outlast both those answers and the periods in which it is refused.
    run_periods(3);
    EXPECT_EQ(cpu.sp, 0xF000);
    cpu.iff |= IFF_1;
    run_periods(2);
    // JR $ jumps to its own address, so the address pushed is that of the JR, 0x0000.
    EXPECT_EQ(stack_word(), 0x0000);
    EXPECT_EQ(cpu.pc, 0x0038);
}

// One interrupt offered to cpu_take_interrupt. `iff` selects the mode and whether IFF_1 is set;
// `word` is the request, whose low byte is the byte on the data bus.
struct AcceptCase {
    const char* name;
    uint8_t iff;
    uint16_t word;
    uint16_t expected_pc;
};

TEST_F(Z80, InterruptAcceptanceByMode) {
    // In mode 0 the low byte acts as an opcode: 0xCF is RST 08h and enters at 0x0008. 0x3E is no
    // RST, so PC stays at 0x1234, though the return address is still pushed. In mode 2 I = 0x80
    // and the low byte 0xFF form the address 0x80FF, where the bytes EF BE give 0xBEEF.
    const AcceptCase cases[] = {
        {"im0 rst 38h", IFF_1, REQ_IRQ, 0x0038},
        {"im0 rst 08h", IFF_1, 0x00CF, 0x0008},
        {"im0 other byte", IFF_1, 0x003E, 0x1234},
        {"im1", IFF_1 | IFF_IM1, REQ_IRQ, 0x0038},
        {"im2 vector", IFF_1 | IFF_IM2, REQ_IRQ, 0xBEEF},
        {"nmi with iff1 clear", 0, REQ_NMI, 0x0066},
    };
    for (const AcceptCase& c : cases) {
        SCOPED_TRACE(c.name);
        cpu_reset(cpu);
        cpu.pc = 0x1234;
        // IFF_2 and IFF_EI are set in each case, so the check below shows that acceptance itself
        // clears IFF_EI, for the NMI as well.
        cpu.iff = c.iff | IFF_2 | IFF_EI;
        cpu.i = 0x80;
        poke(0x80FF, {0xEF, 0xBE});
        cpu_take_interrupt(cpu, bus, c.word);
        EXPECT_EQ(cpu.pc, c.expected_pc);
        EXPECT_EQ(cpu.sp, 0xEFFE);
        EXPECT_EQ(stack_word(), 0x1234);
        EXPECT_EQ(cpu.iff & (IFF_1 | IFF_EI), 0);
    }
}

TEST_F(Z80, MaskableRequestIsIgnoredWithInterruptsDisabled) {
    cpu.pc = 0x1234;
    // The function checks IFF_1 itself, so a caller may offer a maskable request at any time. A
    // refusal leaves PC and SP as they were.
    cpu_take_interrupt(cpu, bus, REQ_IRQ);
    EXPECT_EQ(cpu.pc, 0x1234);
    EXPECT_EQ(cpu.sp, 0xF000);
}

TEST_F(Z80, NmiKeepsIff1InIff2AndRetnRestoresIt) {
    poke(0x0066, {0xED, 0x45}); // RETN
    cpu.pc = 0x4000;
    cpu.iff = IFF_1 | IFF_2;
    cpu_take_interrupt(cpu, bus, REQ_NMI);
    EXPECT_EQ(cpu.pc, 0x0066);
    // The NMI clears IFF_1 but leaves IFF_2 set; that bit is the memory from which RETN brings
    // IFF_1 back.
    EXPECT_EQ(cpu.iff & (IFF_1 | IFF_2), IFF_2);
    EXPECT_EQ(step_cost(), 14);
    EXPECT_EQ(cpu.pc, 0x4000);
    EXPECT_EQ(cpu.iff & IFF_1, IFF_1);
}

TEST_F(Z80, LdARDependsOnWhereInThePeriodItRuns) {
    poke(0x0000, {0xED, 0x5F, 0x47, 0x00, 0x00, 0xED, 0x5F}); // LD A,R; LD B,A; NOP; NOP; LD A,R
    cpu.r = 0x10;
    cpu.cycles_left = 100;
    for (int i = 0; i < 5; ++i)
        cpu_step(cpu, bus);
    // LD A,R reads R less the cycles left in the period. The first takes R to 0x11 and the budget
    // to 100 - 9 = 91, giving 0xB6. LD B,A and two NOPs cost 12 and the second read 9, so it sees
    // 0x12 - 70 = 0xCC.
    EXPECT_EQ(cpu.bc >> 8, static_cast<uint8_t>(0x11 - 91));
    EXPECT_EQ(a(), static_cast<uint8_t>(0x12 - 70));
    // R itself went up by two over five instructions, one for each LD A,R; the subtraction affects
    // only the value read.
    EXPECT_EQ(cpu.r, 0x12);
}

TEST_F(Z80, StackPushAcrossTopOfMemoryGoesThroughTheBusWrite) {
    poke(0x0000, {0xC5}); // PUSH BC
    cpu.sp = 0x0000;
    cpu.bc = 0xA55A;
    cpu_step(cpu, bus);
    ASSERT_EQ(bus.writes.size(), 2u);
    // SP wraps from 0x0000 to 0xFFFF. The high byte goes first, to the higher address, and both
    // bytes must pass through write() rather than straight into memory.
    EXPECT_EQ(bus.writes[0], std::make_pair(uint16_t{0xFFFF}, uint8_t{0xA5}));
    EXPECT_EQ(bus.writes[1], std::make_pair(uint16_t{0xFFFE}, uint8_t{0x5A}));
}

// --- block instructions ---

TEST_F(Z80, LdirWithBcZeroCopies65536BytesOverManyPeriods) {
    poke(0x0000, {0xED, 0xB0, 0x18, 0xFE}); // LDIR; JR $
    cpu.hl = cpu.de = 0x0000;               // copy memory onto itself: the program survives
    // BC is decremented before it is tested, so 0 stands for 65536 rounds and HL and DE wrap back
    // to 0.
    cpu.bc = 0;
    bus.max_steps = 1 << 30;
    // Running one period at a time stops the step count at the period in which LDIR finished. The
    // bound of 5000 ends the loop if it never does.
    while (cpu.pc != 0x0002 && bus.steps < 5000)
        run_periods(1);
    EXPECT_EQ(cpu.pc, 0x0002);
    EXPECT_EQ(bus.writes.size(), 65536u);
    EXPECT_EQ(cpu.bc, 0);
    EXPECT_EQ(cpu.hl, 0);
    EXPECT_EQ(cpu.de, 0);
    // 65535 steps of 21 and a last one of 16 (1376251 cycles) at 1000 per period: the last step
    // runs in period 1377, after 1376 scanline steps, and that period ends with the 1377th.
    EXPECT_EQ(bus.steps, 1377);
}

TEST_F(Z80, LdirOutOfBudgetResumesInTheNextPeriod) {
    poke(0x0000, {0xED, 0xB0, 0x18, 0xFE});
    for (int i = 0; i < 10; ++i)
        bus.mem[0x4000 + i] = static_cast<uint8_t>(0xA0 + i);
    cpu.hl = 0x4000;
    cpu.de = 0x5000;
    cpu.bc = 10;
    cpu.af = 0x00FF;
    cpu.cycles_left = 50; // three steps: 50 - 63 < 0
    run_periods(1);
    // PC is back on the ED, so the next period fetches the LDIR again and goes on from the
    // registers; no other state marks it as unfinished.
    EXPECT_EQ(cpu.pc, 0x0000);
    EXPECT_EQ(cpu.bc, 7);
    EXPECT_EQ(cpu.hl, 0x4003);
    EXPECT_EQ(cpu.de, 0x5003);
    // The mask 0xE9 clears H, P/V and N and keeps the rest. N is then set as long as rounds remain
    // and is clear once BC reaches 0.
    EXPECT_EQ(f(), (0xFF & 0xE9) | FLAG_N); // flags while it is still running
    run_periods(1);
    EXPECT_EQ(cpu.pc, 0x0002);
    EXPECT_EQ(cpu.bc, 0);
    EXPECT_EQ(cpu.hl, 0x400A);
    EXPECT_EQ(cpu.de, 0x500A);
    EXPECT_EQ(f(), 0xFF & 0xE9);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(bus.mem[0x5000 + i], 0xA0 + i);
}

struct CompareCase {
    const char* name;
    uint8_t opcode;
    uint16_t hl;
    uint16_t bc;
    uint16_t expected_hl;
    uint16_t expected_bc;
    int32_t expected_cost;
    uint8_t expected_f;
};

TEST_F(Z80, CpirAndCpdrStopOnTheFirstMatch) {
    // HL ends one place past the last byte compared and BC counts that byte too. CPIR from 0x4000
    // matches at 0x4003, so HL is 0x4004 and BC 10 - 4 = 6. The round that ends the search costs
    // 16, whether it ends by a match or by BC running out.
    const CompareCase cases[] = {
        // 0x42 at 0x4003: three misses of 21, the match 16.
        {"cpir", 0xB1, 0x4000, 10, 0x4004, 6, 3 * 21 + 16, FLAG_Z | FLAG_N | FLAG_PV | FLAG_C},
        {"cpdr", 0xB9, 0x4006, 10, 0x4002, 6, 3 * 21 + 16, FLAG_Z | FLAG_N | FLAG_PV | FLAG_C},
        // No match within BC: stops at BC 0 with P/V clear (0x42 - 0x08 borrows from bit 4).
        {"cpir count", 0xB1, 0x4004, 4, 0x4008, 0, 3 * 21 + 16, FLAG_H | FLAG_N | FLAG_C},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        poke(0x4000, {0x01, 0x02, 0x03, 0x42, 0x05, 0x06, 0x07, 0x08});
        poke(0x0000, {0xED, c.opcode});
        cpu.pc = 0;
        // A is 0x42, the byte searched for. Carry is set beforehand because the compare has to
        // leave it alone.
        cpu.af = 0x4201;
        cpu.hl = c.hl;
        cpu.bc = c.bc;
        EXPECT_EQ(step_cost(), c.expected_cost);
        EXPECT_EQ(cpu.hl, c.expected_hl);
        EXPECT_EQ(cpu.bc, c.expected_bc);
        EXPECT_EQ(f(), c.expected_f);
        EXPECT_EQ(cpu.pc, 2);
    }
}

struct RunningCase {
    const char* name;
    uint8_t opcode;
    uint8_t memory_byte;
    uint8_t expected_f;
};

TEST_F(Z80, RepeatingBlockInstructionFlagsWhileRunning) {
    // The OTIR cases add the byte sent to L after its increment, 0x11: 0x10 + 0x11 = 0x21 sets
    // nothing more, while 0xF0 + 0x11 = 0x101 overflows and sets H and C.
    const RunningCase cases[] = {
        {"ldir", 0xB0, 0x00, (0xD7 & 0xE9) | FLAG_N},
        {"lddr", 0xB8, 0x00, (0xD7 & 0xE9) | FLAG_N},
        {"cpir", 0xB1, 0x10, FLAG_N | FLAG_PV | FLAG_C}, // A 0x20 - 0x10, C kept
        {"inir", 0xB2, 0x00, FLAG_N},
        {"otir no carry", 0xB3, 0x10, FLAG_N},
        {"otir carry", 0xB3, 0xF0, FLAG_N | FLAG_H | FLAG_C},
    };
    for (const RunningCase& c : cases) {
        SCOPED_TRACE(c.name);
        cpu_reset(cpu);
        poke(0x0000, {0xED, c.opcode});
        poke(0x4010, {c.memory_byte});
        cpu.af = 0x20D7;
        cpu.hl = 0x4010;
        cpu.de = 0x5000;
        // Serves both kinds of instruction: a byte count of 0x0510 for LDIR, LDDR and CPIR, and
        // five rounds on port 0x10 for INIR and OTIR. Either way more rounds remain after the
        // first.
        cpu.bc = 0x0510;
        cpu.cycles_left = 10; // one step of 21, then out of budget
        cpu_step(cpu, bus);
        // An unfinished round puts PC back on the prefix, so the instruction is fetched again.
        EXPECT_EQ(cpu.pc, 0x0000);
        EXPECT_EQ(cpu.cycles_left, 10 - 21);
        EXPECT_EQ(f(), c.expected_f);
    }
}

// `b` is the round counter before the instruction and `l` the low byte of HL, which enters the
// flags of OUTI and OUTD.
struct BlockIoCase {
    const char* name;
    uint8_t opcode;
    uint8_t b;
    uint8_t l;
    uint8_t byte;
    uint8_t expected_f;
};

TEST_F(Z80, IniAndOutiFlags) {
    // For OUTI and OUTD, H and C come from the byte plus L as it is after HL has moved. OUTI with
    // L = 0xFE and byte 0x02 adds 0xFF + 0x02 and carries; OUTD with L = 0x01 adds 0xFF + 0x00 and
    // does not. Z is set when B reaches 0.
    const BlockIoCase cases[] = {
        {"ini last", 0xA2, 1, 0x00, 0x00, FLAG_Z | FLAG_N},
        {"ini more", 0xA2, 2, 0x00, 0x00, FLAG_N},
        {"outi more", 0xA3, 2, 0x00, 0x10, FLAG_N},                         // 0x10 + 0x01
        {"outi more carry", 0xA3, 2, 0x7F, 0x80, FLAG_N | FLAG_H | FLAG_C}, // 0x80 + 0x80
        {"outi last", 0xA3, 1, 0x00, 0x10, FLAG_Z | FLAG_N},
        {"outi last carry", 0xA3, 1, 0xFE, 0x02, FLAG_Z | FLAG_N | FLAG_H | FLAG_C},
        {"outd last carry", 0xAB, 1, 0x02, 0xFF, FLAG_Z | FLAG_N | FLAG_H | FLAG_C}, // 0xFF + 0x01
        {"outd last", 0xAB, 1, 0x01, 0xFF, FLAG_Z | FLAG_N},                         // 0xFF + 0x00
    };
    for (const BlockIoCase& c : cases) {
        SCOPED_TRACE(c.name);
        cpu_reset(cpu);
        // cpu_reset leaves the bus alone, so without this the output of an earlier case would
        // break the check for exactly one.
        bus.outs.clear();
        const uint16_t hl = static_cast<uint16_t>(0x4000 | c.l);
        poke(0x0000, {0xED, c.opcode});
        poke(hl, {c.byte});
        bus.in_value = 0x99;
        cpu.hl = hl;
        cpu.bc = static_cast<uint16_t>(c.b << 8 | 0x98);
        // F starts with all bits set, so a flag absent from expected_f must have been cleared by
        // the instruction.
        cpu.af = 0x00FF;
        EXPECT_EQ(step_cost(), 16);
        EXPECT_EQ(cpu.bc >> 8, c.b - 1);
        if (c.opcode == 0xA2) {
            EXPECT_EQ(bus.mem[hl], 0x99);
        } else {
            ASSERT_EQ(bus.outs.size(), 1u);
            EXPECT_EQ(bus.outs[0], std::make_pair(uint8_t{0x98}, c.byte));
        }
        EXPECT_EQ(f(), c.expected_f);
    }
}

// --- prefixes and special opcodes ---

TEST_F(Z80, IndexCbRegisterCopyFormDoesNothing) {
    poke(0x0000, {0xDD, 0xCB, 0x05, 0x00}); // DD CB 05 00 (RLC (IX+5),B on silicon)
    poke(0x4005, {0x81});
    cpu.ix = 0x4000;
    cpu.bc = 0x1234;
    cpu.af = 0x00FF;
    const CpuState before = cpu;
    // All four bytes are passed over for 8 T-states, where the form that works on memory costs 23.
    // No write may reach the bus, not even one of the unchanged byte.
    EXPECT_EQ(step_cost(), 8);
    EXPECT_EQ(cpu.pc, 4);
    EXPECT_EQ(bus.mem[0x4005], 0x81);
    EXPECT_EQ(cpu.bc, before.bc);
    EXPECT_EQ(cpu.af, before.af);
    EXPECT_TRUE(bus.writes.empty());
}

TEST_F(Z80, IndexCbOperatesOnTheDisplacedByte) {
    poke(0x0000, {0xFD, 0xCB, 0xFE, 0x06, 0xFD, 0xCB, 0xFE, 0x7E}); // RLC (IY-2); BIT 7,(IY-2)
    // The displacement 0xFE is signed, -2, so the operand is at 0x4000 - 2. Rotating 0x81 left
    // gives 0x03 with carry, and its two set bits make the parity even. BIT 7 then finds 0, so Z,
    // H and P/V are set, and the carry from the rotate stays.
    poke(0x3FFE, {0x81});
    cpu.iy = 0x4000;
    EXPECT_EQ(step_cost(), 23);
    EXPECT_EQ(bus.mem[0x3FFE], 0x03);
    EXPECT_EQ(f(), FLAG_PV | FLAG_C);
    EXPECT_EQ(step_cost(), 20);
    EXPECT_EQ(f(), FLAG_Z | FLAG_H | FLAG_PV | FLAG_C);
}

TEST_F(Z80, TrapOpcodeCallsTheBiosTrapWithPcPastIt) {
    poke(0x1000, {0xED, 0xFE, 0xC9});
    cpu.pc = 0x1000;
    EXPECT_EQ(step_cost(), 8);
    EXPECT_EQ(bus.traps, 1);
    // PC was already two bytes on when the trap was called, and it is the same afterwards, so
    // execution goes on at the C9.
    EXPECT_EQ(bus.trap_pc, 0x1002);
    EXPECT_EQ(cpu.pc, 0x1002);
}

TEST_F(Z80, FdEdIsReportedOnceWithTheAddressOfTheFd) {
    // The steps start at 0x1234, 0x1236, 0x1238 and 0x1239. The third uses up only the DD, because
    // the FD after it begins an instruction of its own; hence the second report names 0x1239.
    poke(0x1234, {0xFD, 0xED, 0xDD, 0xED, 0xDD, 0xFD, 0xED, 0x00});
    cpu.pc = 0x1234;
    testing::internal::CaptureStdout();
    cpu_step(cpu, bus); // FD ED
    cpu_step(cpu, bus); // DD ED: unrecognised, silent
    cpu_step(cpu, bus); // DD, then FD starts a new prefix
    cpu_step(cpu, bus); // FD ED
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Unrecognized instruction: FD ED at PC=1234\n"
                   "Unrecognized instruction: FD ED at PC=1239\n");
    EXPECT_EQ(cpu.pc, 0x123B);
}

TEST_F(Z80, EdEdStartsANewEdInstruction) {
    poke(0x0000, {0xED, 0xED, 0x44}); // ED ED 44: NEG
    // NEG turns A = 1 into 0 - 1 = 0xFF, so A tells whether the second ED and the 44 were taken
    // together.
    cpu.af = 0x0100;
    cpu.cycles_left = 1000;
    cpu_step(cpu, bus);
    EXPECT_EQ(cpu.pc, 1);
    cpu_step(cpu, bus);
    EXPECT_EQ(cpu.pc, 3);
    EXPECT_EQ(a(), 0xFF);
    EXPECT_EQ(cpu.cycles_left, 1000 - 4 - 8); // the ED given up costs 4
}

TEST_F(Z80, UnrecognisedEdSkipsBothBytes) {
    poke(0x0000, {0xED, 0x4C, 0xED, 0x71}); // undocumented NEG copy, OUT (C),0
    // Had the first opcode run as NEG, A would become 0xFF; had the second run as OUT, the port
    // log would not be empty.
    cpu.af = 0x0100;
    EXPECT_EQ(step_cost(), 8);
    EXPECT_EQ(step_cost(), 8);
    EXPECT_EQ(cpu.pc, 4);
    EXPECT_EQ(cpu.af, 0x0100);
    EXPECT_TRUE(bus.outs.empty());
}

TEST_F(Z80, IndexPrefixReplacesHlOnlyWhereItMeansTheRegister) {
    // LD H,(IX+1) loads the real H; LD IXh,B uses the index half; EX DE,HL keeps HL.
    poke(0x0000, {0xDD, 0x66, 0x01, 0xDD, 0x60, 0xDD, 0xEB});
    poke(0x4001, {0x77});
    cpu.ix = 0x4000;
    cpu.hl = 0x1111;
    cpu.de = 0x2222;
    // B is 0x55 and IX has a zero low byte, so 0x5500 shows that only the high half of IX was
    // replaced.
    cpu.bc = 0x5500;
    cpu_step(cpu, bus);
    EXPECT_EQ(cpu.hl, 0x7711);
    cpu_step(cpu, bus);
    EXPECT_EQ(cpu.ix, 0x5500);
    cpu_step(cpu, bus);
    EXPECT_EQ(cpu.hl, 0x2222);
    EXPECT_EQ(cpu.de, 0x7711);
}

// --- cycle tables ---

struct CostCase {
    // One instruction, with the flags and BC it starts from and the T-states that a single
    // cpu_step must charge.
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t f; // flags before, for conditional branches
    int32_t cost;
    // B = 2 makes DJNZ jump, as it counts down to 1. The LDIR cases need their own count: 0x0201
    // would be 513 rounds, far more than the budget of step_cost.
    uint16_t bc = 0x0201;
};

TEST_F(Z80, CycleCosts) {
    const CostCase cases[] = {
        {"nop", {0x00}, 0, 4},
        {"ld (hl),n", {0x36, 0x00}, 0, 10},
        {"inc (hl)", {0x34}, 0, 11},
        {"ld (nn),hl", {0x22, 0x00, 0x40}, 0, 16},
        {"ex (sp),hl", {0xE3}, 0, 19},
        {"call nn", {0xCD, 0x00, 0x40}, 0, 17},
        {"rst", {0xFF}, 0, 11},
        {"jr nz taken", {0x20, 0x00}, 0, 12},
        {"jr nz not taken", {0x20, 0x00}, FLAG_Z, 7},
        {"djnz taken", {0x10, 0x00}, 0, 13},
        {"call z taken", {0xCC, 0x00, 0x40}, FLAG_Z, 17},
        {"call z not taken", {0xCC, 0x00, 0x40}, 0, 10},
        {"ret c taken", {0xD8}, FLAG_C, 11},
        {"ret c not taken", {0xD8}, 0, 5},
        {"jp pe taken", {0xEA, 0x00, 0x40}, FLAG_PV, 10},
        {"cb register", {0xCB, 0x00}, 0, 8},
        {"cb (hl)", {0xCB, 0x06}, 0, 15},
        {"bit n,(hl)", {0xCB, 0x46}, 0, 12},
        {"in r,(c)", {0xED, 0x40}, 0, 12},
        {"in (c)", {0xED, 0x70}, 0, 12},
        {"out (c),r", {0xED, 0x79}, 0, 12},
        {"sbc hl,bc", {0xED, 0x42}, 0, 15},
        {"ld (nn),de", {0xED, 0x53, 0x00, 0x40}, 0, 20},
        {"neg", {0xED, 0x44}, 0, 8},
        {"reti", {0xED, 0x4D}, 0, 14},
        {"im 2", {0xED, 0x5E}, 0, 8},
        {"ld a,i", {0xED, 0x57}, 0, 9},
        {"rld", {0xED, 0x6F}, 0, 18},
        {"ldi", {0xED, 0xA0}, 0, 16},
        {"outd", {0xED, 0xAB}, 0, 16},
        {"ldir one byte", {0xED, 0xB0}, 0, 16, 0x0001},
        {"ldir two bytes", {0xED, 0xB0}, 0, 21 + 16, 0x0002},
        {"unrecognised ed", {0xED, 0x00}, 0, 8},
        {"add ix,bc", {0xDD, 0x09}, 0, 15},
        {"ld ix,nn", {0xDD, 0x21, 0x00, 0x00}, 0, 14},
        {"ld (nn),ix", {0xDD, 0x22, 0x00, 0x40}, 0, 20},
        {"inc iy", {0xFD, 0x23}, 0, 10},
        {"inc (ix+d)", {0xDD, 0x34, 0x00}, 0, 23},
        {"ld (ix+d),n", {0xDD, 0x36, 0x00, 0x00}, 0, 19},
        {"ld b,(iy+d)", {0xFD, 0x46, 0x00}, 0, 19},
        {"add a,(ix+d)", {0xDD, 0x86, 0x00}, 0, 19},
        {"ld ixh,n", {0xDD, 0x26, 0x00}, 0, 9},
        {"add a,iyl", {0xFD, 0x85}, 0, 9},
        {"pop ix", {0xDD, 0xE1}, 0, 14},
        {"push iy", {0xFD, 0xE5}, 0, 15},
        {"ex (sp),ix", {0xDD, 0xE3}, 0, 23},
        {"jp (ix)", {0xDD, 0xE9}, 0, 8},
        {"ld sp,iy", {0xFD, 0xF9}, 0, 10},
        // Without an index meaning the unprefixed cost applies (never 0, see the tables).
        {"dd nop", {0xDD, 0x00}, 0, 4},
        {"fd ld a,a", {0xFD, 0x7F}, 0, 4},
        {"dd jr", {0xDD, 0x18, 0x00}, 0, 12},
        {"fd jr nz taken", {0xFD, 0x20, 0x00}, 0, 12},
        {"dd cb register copy", {0xDD, 0xCB, 0x00, 0x00}, 0, 8},
        {"rlc (ix+d)", {0xDD, 0xCB, 0x00, 0x06}, 0, 23},
        {"set 7,(iy+d)", {0xFD, 0xCB, 0x00, 0xFE}, 0, 23},
        {"bit 0,(ix+d) register column", {0xDD, 0xCB, 0x00, 0x40}, 0, 20},
    };
    for (const CostCase& c : cases) {
        SCOPED_TRACE(c.name);
        cpu_reset(cpu);
        for (size_t i = 0; i < c.bytes.size(); ++i)
            bus.mem[0x1000 + i] = c.bytes[i];
        // Registers are set after the reset, which would overwrite them. The jumps relative to PC
        // have displacement 0 and so end at the same address taken or not; only the cost tells the
        // two apart.
        cpu.pc = 0x1000;
        cpu.af = c.f;
        cpu.bc = c.bc;
        // Memory operands land at 0x4000, well away from the code at 0x1000, and the stack
        // operations use SP from the reset.
        cpu.hl = cpu.ix = cpu.iy = 0x4000;
        EXPECT_EQ(step_cost(), c.cost);
    }
}

TEST_F(Z80, FdLdAAKeepsEverything) {
    poke(0x0000, {0xFD, 0x7F, 0xDD, 0x00});
    cpu.af = 0x5AC3;
    cpu_step(cpu, bus);
    cpu_step(cpu, bus);
    EXPECT_EQ(cpu.af, 0x5AC3);
    // Each prefix and its opcode are used up together in one step, so two steps cover all four
    // bytes.
    EXPECT_EQ(cpu.pc, 4);
}

// --- flags ---

struct FlagCase {
    // `af` and `expected_af` hold A in the high byte and F in the low one, so a single comparison
    // checks the result and all eight flag bits.
    const char* name;
    std::vector<uint8_t> bytes;
    uint16_t af;
    uint16_t bc;
    uint16_t expected_af;
    uint16_t hl = 0;
};

TEST_F(Z80, FlagResults) {
    // ADC: 0x7F + 0 + carry is 0x80, which sets S, H and P/V, 0x94. DAA: 0x9A + 0x66 wraps to
    // 0x00, giving Z, H, P/V and C, 0x55. SLL shifts 0x80 out into carry and a 1 into bit 0; F is
    // therefore just 0x01, where a 0 shifted in would leave B zero and set Z and P/V too.
    const FlagCase cases[] = {
        // Bits 5 and 3 of F stay as they were where S, Z and P/V are left alone ...
        {"scf", {0x37}, 0x0028, 0, 0x0029},
        {"ccf", {0x3F}, 0x0029, 0, 0x0038},
        {"cpl", {0x2F}, 0x0F28, 0, 0xF03A},
        {"rlca", {0x07}, 0x81EC, 0, 0x03ED},
        {"add hl,bc", {0x09}, 0x00FF, 0x0001, 0x00FC, 0x0FFF}, // H from bit 11
        // ... and are cleared where S and Z are computed.
        {"add a,b", {0x80}, 0x0F28, 0x0100, 0x1010},
        {"adc overflow", {0x88}, 0x7F01, 0x0000, 0x8094},
        {"sub borrow", {0x90}, 0x0028, 0x0100, 0xFF93},
        {"cp equal", {0xB8}, 0x4228, 0x4200, 0x4242},
        {"inc b to 0x80", {0x04}, 0x0029, 0x7F00, 0x0095},
        {"dec b to 0x7f", {0x05}, 0x0028, 0x8000, 0x0016},
        {"and", {0xA0}, 0xF028, 0x0F00, 0x0054},
        {"xor parity", {0xA8}, 0x0300, 0x0000, 0x0304},
        {"daa after add", {0x27}, 0x1500 | FLAG_H, 0, 0x1B04},
        {"daa after sub", {0x27}, 0x0F00 | FLAG_N, 0, 0x0906},
        {"daa carry", {0x27}, 0x9A00, 0, 0x0055},
        {"neg 0x80", {0xED, 0x44}, 0x8000, 0, 0x8087},
        {"neg 0", {0xED, 0x44}, 0x0000, 0, 0x0042},
        {"bit 7 set", {0xCB, 0x78}, 0x0001, 0x8000, 0x0091},
        {"bit 0 clear", {0xCB, 0x40}, 0x0000, 0x0000, 0x0054},
        {"sll", {0xCB, 0x30}, 0x0000, 0x8000, 0x0001},
        {"sbc hl,bc zero", {0xED, 0x42}, 0x0001, 0x0000, 0x0042, 0x0001},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        cpu_reset(cpu);
        for (size_t i = 0; i < c.bytes.size(); ++i)
            bus.mem[0x1000 + i] = c.bytes[i];
        cpu.pc = 0x1000;
        cpu.af = c.af;
        cpu.bc = c.bc;
        cpu.hl = c.hl;
        cpu_step(cpu, bus);
        // Results that go to B or HL are not compared here; they show only through the flags they
        // produce.
        EXPECT_EQ(cpu.af, c.expected_af) << std::hex << cpu.af;
    }
}

} // namespace

namespace {

// Loops that would cost nothing with zero-cost prefixed opcodes still end their periods.
TEST_F(Z80, NoLoopOfPrefixedOpcodesStopsTheClock) {
    struct {
        const char* name;
        std::vector<uint8_t> fill; // repeated over all 64 KB
    } cases[] = {
        {"DD JR to itself", {0xDD, 0x18, 0xFD}},
        {"memory full of DD", {0xDD}},
        {"memory full of ED", {0xED}},
        {"memory full of DD ED", {0xDD, 0xED}},
        {"DD CB register copies", {0xDD, 0xCB, 0x00, 0x00}},
        {"trap opcodes", {0xED, 0xFE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pattern starts at address 0, where PC begins. DD 18 FD there is a JR with
        // displacement -3 from address 3, back to 0. Patterns of one, two or four bytes divide 64
        // KB evenly, so they also go on unbroken when PC wraps.
        for (size_t i = 0; i < bus.mem.size(); ++i) bus.mem[i] = c.fill[i % c.fill.size()];
        cpu_reset(cpu);
        // The count is checked as exactly 5 below, so it has to start again for each case.
        bus.steps = 0;
        run_periods(5); // returns only if every period ends
        EXPECT_EQ(bus.steps, 5);
    }
}

// --- poll loops on a quiet port ---

// A bus whose port 0x99 reads `value` until scanline step `change_at`, then `later`.
struct PollBus {
    CpuState& cpu;
    std::array<uint8_t, 0x10000> mem{};
    uint8_t value = 0, later = 0;
    // The default lies far beyond the 400 steps of a run, so the value then never changes.
    int change_at = 1 << 30;
    int32_t slice = 228;
    int steps = 0, max_steps = 1, reads = 0;
    std::vector<std::array<int32_t, 3>> ends; // PC, AF and budget at every period end

    explicit PollBus(CpuState& c) : cpu(c) {}
    uint8_t read(uint16_t a) const { return mem[a]; }
    void write(uint16_t a, uint8_t v) { mem[a] = v; }
    uint8_t in(uint8_t port) {
        ++reads;
        return port == 0x99 ? value : 0xFF;
    }
    void out(uint8_t, uint8_t) {}
    uint16_t scanline_step() {
        // Recorded before the new slice is set, so the budget is what the finished period left
        // over. Any difference in when a period ended shows up here.
        ends.push_back({cpu.pc, cpu.af, cpu.cycles_left});
        // Lengths run from 228 to 264: steps 0, 1, 2 and 3 give 228, 241, 254 and 230. As 13 and
        // 37 share no factor, 37 steps go through all 37 lengths.
        cpu.cycles_per_slice = slice + steps * 13 % 37; // periods end at every point of a round
        // The count goes up after the slice is worked out. Reads made after step `change_at` see
        // the new value; the period before it sees only the old one.
        if (++steps == change_at) value = later;
        return REQ_NONE;
    }
    void bios_trap() {}
    bool running() const { return steps < max_steps; }
};
// The same bus with quiet_in added, through which the core may learn a port's value without a real
// read. PollBus lacks it, so there each round of a loop is run; that run is the reference.
struct QuietPollBus : PollBus {
    using PollBus::PollBus;
    bool quiet_in(uint8_t port, uint8_t& v) const {
        // Does not count in `reads`, so that counter shows only the rounds really executed. A
        // false result means that the port has to be read through in().
        v = value;
        return port == 0x99;
    }
};

struct PollCase {
    const char* name;
    std::vector<uint8_t> loop; // at 0x0100; a HALT follows it
    // `value` is what the port gives at first and `later` what it gives after the change; for AND
    // 0x81 with JR NZ, 0x80 keeps the loop going and 0x40 ends it.
    uint8_t value, later;
    uint16_t af; // before the loop
};

// The rounds a poll loop skips leave every register, the budget and the exit point exactly as
// running them one by one does, whatever the loop tests and wherever the period ends.
TEST(Z80PollLoop, SkippedRoundsEndAsRunningThemDoes) {
    // RRA takes the old carry into bit 7, so its first round differs: from carry 0 the value 0x01
    // gives A = 0x00 with carry 1, and from then on A = 0x80. Rounds may be skipped only once a
    // round ends in the state it began with, here from the second on.
    const PollCase cases[] = {
        {"IN; RRCA; JR C", {0xDB, 0x99, 0x0F, 0x38, 0xFB}, 0x01, 0x00, 0x0000},
        {"IN; RLCA; JR NC", {0xDB, 0x99, 0x07, 0x30, 0xFB}, 0x7F, 0x80, 0x00FF},
        {"IN; RRA; JR C (fixed from the second round)",
         {0xDB, 0x99, 0x1F, 0x38, 0xFB},
         0x01,
         0x00,
         0x0000},
        {"IN; AND n; JR NZ", {0xDB, 0x99, 0xE6, 0x81, 0x20, 0xFA}, 0x80, 0x40, 0x0000},
        {"IN; CP n; JR Z", {0xDB, 0x99, 0xFE, 0x42, 0x28, 0xFA}, 0x42, 0x43, 0x0000},
        {"IN; AND n; JR Z on another port",
         {0xDB, 0x98, 0xE6, 0x01, 0x28, 0xFA},
         0x00,
         0x01,
         0x0000},
    };
    for (const PollCase& pc : cases) {
        // With 40 the loop's input changes during the run; with the huge value it stays the same
        // through all 400 steps.
        for (int change_at : {40, 1 << 30}) {
            SCOPED_TRACE(testing::Message() << pc.name << ", value changes at step " << change_at);
            CpuState plain_cpu{}, quiet_cpu{};
            PollBus plain{plain_cpu};
            QuietPollBus quiet{quiet_cpu};
            // Taking the bus as auto& keeps its own type, so cpu_run can see quiet_in on a
            // QuietPollBus. A PollBus& parameter would hide it and both runs would be the same.
            auto run = [&](auto& bus, CpuState& cpu) {
                cpu_reset(cpu);
                cpu.pc = 0x0100;
                cpu.af = pc.af;
                // A budget of 1 is used up by the first IN, so the first period ends inside the
                // loop's first round.
                cpu.cycles_left = 1;
                for (size_t i = 0; i < pc.loop.size(); ++i)
                    bus.mem[0x0100 + i] = pc.loop[i];
                // Both CPUs stop here once the loop is left, so a wrong exit point or time shows
                // in the recorded period ends.
                bus.mem[0x0100 + pc.loop.size()] = 0x76;
                bus.value = pc.value;
                bus.later = pc.later;
                bus.change_at = change_at;
                bus.max_steps = 400;
                cpu_run(cpu, bus);
            };
            run(plain, plain_cpu);
            run(quiet, quiet_cpu);
            // Compares PC, AF and budget at all 400 period ends, not just the final state, so a
            // skip that overshoots one period and recovers later is still caught.
            EXPECT_EQ(quiet.ends, plain.ends);
            EXPECT_EQ(quiet_cpu.pc, plain_cpu.pc);
            EXPECT_EQ(quiet_cpu.af, plain_cpu.af);
            EXPECT_EQ(quiet_cpu.cycles_left, plain_cpu.cycles_left);
            EXPECT_EQ(quiet_cpu.iff, plain_cpu.iff);
            // The second byte of the loop is the port operand of IN A,(n).
            const bool on_quiet_port = pc.loop[1] == 0x99;
            // Equal end states alone would also pass if no round were ever skipped; the read count
            // proves that the shortcut was taken.
            if (on_quiet_port)
                EXPECT_LT(quiet.reads * 4, plain.reads) << "the rounds were skipped";
            else
                EXPECT_EQ(quiet.reads, plain.reads);
        }
    }
}

} // namespace
