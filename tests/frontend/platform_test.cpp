/*
 * Feeds key events through SDL's real queue and checks the button masks that come out, then drives
 * the processor clock, the exit handler and the volume against fakes that record what is written.
 * The button tests share the fixture's platform state, whose held word carries over from one read
 * to the next, so the order of pushes and reads matters. The clock and volume tests mostly build a
 * PlatformState of their own and hang recording objects on its pointers; with a pointer left
 * unset, only the stored value changes.
 */
#include <sys/mman.h>

#include <cstdio>
#include <tuple>

#include "common/frontend_fixture.h"
#include "frontend/platform.h"

namespace {

// The key tables: every physical button by scancode (handheld) and by key symbol (desktop).
struct KeyCase {
    int scancode;
    int sym;
    ButtonMask button;
};
// One row gives both keys of a button, so a single walk checks both tables. Between them the
// twelve masks have to cover bits 0 to 11, which is what the 0x0FFF unions below test.
constexpr KeyCase kKeys[] = {
    {1, SDLK_ESCAPE, button::SELECT}, {14, SDLK_BACKSPACE, button::RTRIGGER},
    {15, SDLK_TAB, button::LTRIGGER}, {28, SDLK_RETURN, button::START},
    {29, SDLK_LCTRL, button::A},      {42, SDLK_LSHIFT, button::Y},
    {56, SDLK_LALT, button::B},       {57, SDLK_SPACE, button::X},
    {103, SDLK_UP, button::UP},       {105, SDLK_LEFT, button::LEFT},
    {106, SDLK_RIGHT, button::RIGHT}, {108, SDLK_DOWN, button::DOWN}};

TEST(ButtonTables, EveryButtonByScancodeAndByKeySymbol) {
    ButtonMask all_scancodes = 0, all_symbols = 0;
    for (const KeyCase& k : kKeys) {
        EXPECT_EQ(button_for_scancode(k.scancode), k.button) << "scancode " << k.scancode;
        EXPECT_EQ(button_for_key_symbol(k.sym), k.button) << "symbol " << k.sym;
        all_scancodes |= button_for_scancode(k.scancode);
        all_symbols |= button_for_key_symbol(k.sym);
    }
    EXPECT_EQ(all_scancodes, 0x0FFFu); // the twelve buttons; JOY_FIRE has none
    EXPECT_EQ(all_symbols, 0x0FFFu);
    // Letters, the right-hand modifiers and the desktop's shifted scancodes are no buttons.
    for (int scancode : {0, 2, 30, 36, 37, 111, 113, 114, 116})
        EXPECT_EQ(button_for_scancode(scancode), 0u) << scancode;
    for (int sym : {SDLK_a, SDLK_RCTRL, SDLK_RSHIFT, SDLK_RALT, SDLK_F1, SDLK_KP_ENTER})
        EXPECT_EQ(button_for_key_symbol(sym), 0u) << sym;
    EXPECT_STREQ(kButtonNames[0], "UP");
    EXPECT_STREQ(kButtonNames[9], "START");
    // Index 12 lies just past the twelve buttons with keys: JOY_FIRE has a name although no key
    // gives it.
    EXPECT_STREQ(kButtonNames[12], "JOY_FIRE");
}

using ButtonTest = FrontendTest;

// Both sources through the real event queue: the event's other field holds a decoy that
// would be a different button if it were read.
TEST_F(ButtonTest, ReadsEachTableFromKeyEvents) {
    for (ButtonSource source : {ButtonSource::Scancode, ButtonSource::KeySymbol}) {
        f->platform.button_source = source;
        for (const KeyCase& k : kKeys) {
            const bool by_scancode = source == ButtonSource::Scancode;
            // The decoy is Space, button X, in whichever field the source ignores. For A read by
            // scancode the event holds 29 and SDLK_SPACE, so reading the wrong field would give X.
            push_key(true, by_scancode ? k.scancode : 57, by_scancode ? SDLK_SPACE : k.sym);
            ButtonReading r;
            EXPECT_TRUE(read_buttons(f->platform, r));
            EXPECT_EQ(r.mask, k.button);
            // The release has to be read before the next row, because the held word persists and
            // the masks would add up. With nothing held the read returns false.
            push_key(false, by_scancode ? k.scancode : 57, by_scancode ? SDLK_SPACE : k.sym);
            EXPECT_FALSE(read_buttons(f->platform, r));
            EXPECT_EQ(r.mask, 0u);
        }
    }
}

TEST_F(ButtonTest, HeldWordFollowsPressesAndReleases) {
    f->platform.button_source = ButtonSource::Scancode;
    ButtonReading r;
    // All five events are queued before the first read; each read below takes one of them, so the
    // expected masks line up with the pushes.
    push_key(true, 29, 0);  // A
    push_key(true, 108, 0); // DOWN
    push_key(false, 29, 0);
    push_key(false, 56, 0); // B released without a press
    push_key(true, 30, 0);  // a letter
    const uint32_t expected[] = {button::A, button::A | button::DOWN, button::DOWN, button::DOWN,
                                 button::DOWN};
    for (uint32_t mask : expected) {
        // The result says whether anything is held, not whether something changed: the stray
        // release of B and the letter both leave DOWN and still return true.
        EXPECT_TRUE(read_buttons(f->platform, r));
        EXPECT_EQ(r.mask, mask);
    }
    EXPECT_EQ(f->platform.held_buttons, button::DOWN);
}

TEST_F(ButtonTest, OneEventPerCallAndNoEventKeepsTheMaskWithANewTime) {
    f->platform.button_source = ButtonSource::KeySymbol;
    push_key(true, 0, SDLK_RETURN);
    push_key(true, 0, SDLK_TAB);
    ButtonReading r;
    // The fake clock counts milliseconds and the reading is stamped in microseconds, so 5 becomes
    // 5000.
    clock.now = 5;
    read_buttons(f->platform, r);
    EXPECT_EQ(r.mask, button::START);
    EXPECT_EQ(r.time, 5000u);
    read_buttons(f->platform, r);
    EXPECT_EQ(r.mask, button::START | button::LTRIGGER);
    // 4294968 * 1000 is 704 more than 2^32, so the stamp reads 704. The queue is empty by now, and
    // the read still returns the held mask with a fresh time.
    clock.now = 4294968; // the microsecond stamp wraps in 32 bits
    EXPECT_TRUE(read_buttons(f->platform, r));
    EXPECT_EQ(r.mask, button::START | button::LTRIGGER);
    EXPECT_EQ(r.time, uint32_t(4294968u * 1000u));
}

TEST_F(ButtonTest, OtherEventsCountAsTheCallsEvent) {
    f->platform.button_source = ButtonSource::KeySymbol;
    push_key(true, 0, SDLK_LCTRL);
    ButtonReading r;
    read_buttons(f->platform, r);
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
    // Queued behind the user event, so the release is seen only by the second read below.
    push_key(false, 0, SDLK_LCTRL);
    EXPECT_TRUE(read_buttons(f->platform, r)); // the user event: A still held
    EXPECT_EQ(r.mask, button::A);
    EXPECT_FALSE(read_buttons(f->platform, r));
}

TEST_F(ButtonTest, WaitForButtonSleeps100msAfterEveryEmptyRead) {
    f->platform.button_source = ButtonSource::KeySymbol;
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    SDL_PushEvent(&e);
    SDL_PushEvent(&e);
    push_key(true, 0, SDLK_LALT);
    ButtonReading r;
    // Zeroed here so that only the sleeps of the wait itself are counted.
    clock.slept_ms = 0;
    EXPECT_TRUE(wait_for_button(f->platform, r));
    EXPECT_EQ(r.mask, button::B);
    // The two user events give two reads with an empty mask, 100 ms each; the third read finds B
    // and returns without sleeping.
    EXPECT_EQ(clock.slept_ms, 200u);
    // A button still held returns at once.
    EXPECT_TRUE(wait_for_button(f->platform, r));
    EXPECT_EQ(clock.slept_ms, 200u);
}

// A tap that went down and up between two polls: the next poll sees it pressed, the one
// after released.
TEST_F(ButtonTest, TapBetweenTwoPollsCountsAsPressedAtTheNext) {
    f->platform.button_source = ButtonSource::KeySymbol;
    push_key(true, 0, SDLK_DOWN);
    push_key(false, 0, SDLK_DOWN);
    ButtonReading r;
    EXPECT_TRUE(read_buttons(f->platform, r));
    EXPECT_EQ(r.mask, button::DOWN);
    EXPECT_FALSE(read_buttons(f->platform, r));
}

// What was pressed while nothing read the buttons (a one-second message) is dropped whole:
// taps, and a button still held, which counts again from its next press.
TEST_F(ButtonTest, DroppedPressesCountAgainFromTheirNextPress) {
    PlatformState& p = f->platform;
    p.button_source = ButtonSource::KeySymbol;
    push_key(true, 0, SDLK_DOWN);
    push_key(false, 0, SDLK_DOWN);
    push_key(true, 0, SDLK_LCTRL); // A, still held
    drop_pending_buttons(p);
    ButtonReading r;
    EXPECT_FALSE(read_buttons(p, r));
    // The held word still records the key as physically down, while the reported mask leaves it
    // out until the key has been released and pressed again.
    EXPECT_EQ(p.held_buttons, button::A);
    wait_for_release(p); // returns: nothing counts as held
    push_key(true, 0, SDLK_UP);
    EXPECT_TRUE(read_buttons(p, r));
    EXPECT_EQ(r.mask, button::UP);
    // The release ends the dropped press. The first read takes it and still reports UP alone; the
    // second takes the new press and adds A.
    push_key(false, 0, SDLK_LCTRL);
    push_key(true, 0, SDLK_LCTRL);
    read_buttons(p, r);
    EXPECT_EQ(r.mask, button::UP);
    read_buttons(p, r);
    EXPECT_EQ(r.mask, button::UP | button::A);
}

TEST_F(ButtonTest, WindowCloseCallsTheQuitHandler) {
    int quits = 0;
    f->platform.on_quit = [&] { ++quits; };
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    ButtonReading r;
    // The handler runs inside the read that takes the event, so one call is enough.
    read_buttons(f->platform, r);
    EXPECT_EQ(quits, 1);
}

// Register writes in order: (block, width, offset, value).
struct RegisterLog {
    std::vector<std::tuple<char, int, uint32_t, uint32_t>> writes;
};
// Logs writes instead of touching hardware. Two blocks can share one log, so the order across both
// is kept and the name tells them apart. The log is held by reference and must outlive the block.
class FakeBlock final : public RegisterBlock {
  public:
    FakeBlock(RegisterLog& log, char name) : log_(log), name_(name) {}
    void write32(uint32_t offset, uint32_t value) override {
        log_.writes.emplace_back(name_, 32, offset, value);
    }
    void write16(uint32_t offset, uint16_t value) override {
        log_.writes.emplace_back(name_, 16, offset, value);
    }

  private:
    RegisterLog& log_;
    char name_;
};

// The platform state points at this object's own blocks, and they refer to its own log, so use a
// rig in place: a copy would still point into the original.
struct ClockRig {
    RegisterLog log;
    FakeBlock clock_block{log, 'C'}, memctl_block{log, 'M'};
    PlatformState p;
    ClockRig() {
        p.clock_block = &clock_block;
        p.memctl_block = &memctl_block;
    }
};

TEST(ProcessorClock, WriteSequenceAndWorkedValues) {
    struct Case {
        int mhz;
        uint32_t divider, pll_field, refresh;
    };
    // Each pll_field here equals mhz / 6 - 2 in whole numbers: 400 / 6 is 66, less 2 gives 64.
    const Case cases[] = {{224, 1, 35, 62},
                          {264, 1, 42, 82},
                          {336, 2, 54, 123},
                          {400, 3, 64, 123},
                          {432, 3, 70, 123}};
    for (const Case& c : cases) {
        ClockRig rig;
        // Setting the current clock writes nothing, so the start value must differ from every
        // case.
        rig.p.cpu_clock = 300;
        set_cpu_clock(rig.p, c.mhz);
        EXPECT_EQ(rig.p.cpu_clock, c.mhz);
        using W = std::tuple<char, int, uint32_t, uint32_t>;
        // The order is part of the check: three 32-bit writes to the clock block, then the refresh
        // value twice to the memory controller. For 336 MHz the third value is 54 << 23 | 0x120,
        // or 0x1B000120.
        const std::vector<W> expected = {W{'C', 32, 0x6C, c.divider}, W{'C', 32, 0x00, 0x40022220},
                                         W{'C', 32, 0x10, c.pll_field << 23 | 0x120},
                                         W{'M', 16, 0x8C, c.refresh}, W{'M', 16, 0x88, c.refresh}};
        EXPECT_EQ(rig.log.writes, expected) << c.mhz << " MHz";
    }
}

TEST(ProcessorClock, LimitsAndRepeats) {
    ClockRig rig;
    // The accepted range is 224 to 432, both included. These two lie one step outside and are
    // ignored, not clamped.
    set_cpu_clock(rig.p, 223);
    set_cpu_clock(rig.p, 433);
    set_cpu_clock(rig.p, 336); // the current clock
    EXPECT_TRUE(rig.log.writes.empty());
    EXPECT_EQ(rig.p.cpu_clock, 336);
    set_cpu_clock(rig.p, 224);
    // One real change costs five writes, so the log's size counts the changes.
    EXPECT_EQ(rig.log.writes.size(), 5u);
    set_cpu_clock(rig.p, 432);
    EXPECT_EQ(rig.log.writes.size(), 10u);
    set_cpu_clock(rig.p, 432);
    EXPECT_EQ(rig.log.writes.size(), 10u);
    EXPECT_EQ(rig.p.cpu_clock, 432);
}

TEST(ProcessorClock, WithoutMappedRegistersOnlyTheValueIsKept) {
    PlatformState p; // as on a desktop: no register windows
    set_cpu_clock(p, 264);
    EXPECT_EQ(p.cpu_clock, 264);
    // One window alone is not written either.
    RegisterLog log;
    FakeBlock clock_block(log, 'C');
    p.clock_block = &clock_block;
    set_cpu_clock(p, 300);
    EXPECT_TRUE(log.writes.empty());
}

TEST(ProcessorClock, MappedBlockDropsWritesOutsideItsWindow) {
    // The eight bytes past the window are guards: a write that gets through lands in them and
    // shows, instead of hitting other memory.
    alignas(4) uint8_t window[CLOCK_BLOCK_LENGTH + 8] = {};
    MappedRegisterBlock block(window, CLOCK_BLOCK_LENGTH);
    block.write32(CLK_BUS_DIVIDER, 0x11223344);
    // The last word that fits: its offset plus four is exactly the window's length.
    block.write32(CLOCK_BLOCK_LENGTH - 4, 0xAABBCCDD);
    // Starts inside the window but would end two bytes past it. It must be dropped whole, or the
    // word just written would lose half its bytes.
    block.write32(CLOCK_BLOCK_LENGTH - 2, 0xFFFFFFFF);
    block.write16(CLOCK_BLOCK_LENGTH, 0xFFFF);
    uint32_t v;
    std::memcpy(&v, window + CLK_BUS_DIVIDER, 4);
    EXPECT_EQ(v, 0x11223344u);
    std::memcpy(&v, window + CLOCK_BLOCK_LENGTH - 4, 4);
    EXPECT_EQ(v, 0xAABBCCDDu);
    for (size_t k = CLOCK_BLOCK_LENGTH; k < sizeof window; ++k)
        EXPECT_EQ(window[k], 0) << k;
}

// The exit handler closes the standard streams, so it runs in a child process; the child
// reports through its exit status.
int exit_handler_result(int clock_before) {
    ClockRig rig;
    rig.p.cpu_clock = clock_before;
    platform_exit(rig.p);
    const bool back = rig.p.cpu_clock == 336;
    const bool released = !rig.p.clock_block && !rig.p.memctl_block;
    if (clock_before == 336) return back && released && rig.log.writes.empty() ? 0 : 1;
    // The third write is the one with the PLL field, and 54 is the field for 336 MHz.
    const bool programmed =
        rig.log.writes.size() == 5 && std::get<3>(rig.log.writes[2]) == (54u << 23 | 0x120);
    return back && released && programmed ? 0 : 1;
}

TEST(PlatformExit, PutsTheClockBackTo336) {
    // _Exit ends the child without running exit handlers or static destructors, so its status is
    // the helper's result. The empty pattern accepts whatever the child prints to stderr.
    EXPECT_EXIT(std::_Exit(exit_handler_result(400)), ::testing::ExitedWithCode(0), "");
}

TEST(PlatformExit, WritesNothingWhenTheClockNeverChanged) {
    EXPECT_EXIT(std::_Exit(exit_handler_result(336)), ::testing::ExitedWithCode(0), "");
}

// Keeps each word even when told to fail, so a test can see that a write was attempted.
class FakeMixer final : public VolumeMixer {
  public:
    bool write_volume(uint32_t word) override {
        words.push_back(word);
        return ok;
    }
    std::vector<uint32_t> words;
    bool ok = true;
};

TEST(Volume, StepsClampAndTheMixerWord) {
    PlatformState p;
    FakeMixer mixer;
    p.mixer = &mixer;
    EXPECT_EQ(output_volume(p), 50);
    apply_volume(p);
    ASSERT_EQ(mixer.words.size(), 1u);
    // The level sits in both low bytes: 50 is 0x32, giving 0x3232.
    EXPECT_EQ(mixer.words[0], 0x3232u);
    for (int expected = 52; expected <= 100; expected += 2) {
        volume_up(p);
        EXPECT_EQ(output_volume(p), expected);
    }
    volume_up(p);
    EXPECT_EQ(output_volume(p), 100);
    EXPECT_EQ(mixer.words.back(), 0x6464u);
    // An odd level, set directly: a step of two would reach -1, so this needs the clamp at 0.
    p.volume = 1;
    volume_down(p);
    EXPECT_EQ(output_volume(p), 0);
    volume_down(p);
    EXPECT_EQ(output_volume(p), 0);
    EXPECT_EQ(mixer.words.back(), 0x0000u);
    // A failed write keeps the new level; the next change writes again.
    mixer.ok = false;
    volume_up(p);
    EXPECT_EQ(output_volume(p), 2);
    // The mixer still fails here, yet the level goes from 2 to 4 and the word 0x0404 is sent.
    volume_up(p);
    EXPECT_EQ(mixer.words.back(), 0x0404u);
    // The conversion clamps on its own, whatever level it is given: 150 becomes 100, or 0x64 in
    // each byte.
    EXPECT_EQ(volume_word(150), 0x6464u);
    EXPECT_EQ(volume_word(-3), 0u);
}

TEST(Volume, NoMixerNoWrite) {
    PlatformState p; // as on a desktop: no hardware mixer
    volume_up(p);
    EXPECT_EQ(output_volume(p), 52);
}

} // namespace
