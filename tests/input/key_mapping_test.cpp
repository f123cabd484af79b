// Key events, button dispatch with layers, the frame poll's edges, auto-fire and the presses
// handed back to the caller, on the mapping alone.
#include "common/key_mapping_fixture.h"

namespace {

using KeyEvent = KeyMappingTest;
using Dispatch = KeyMappingTest;
using FramePoll = KeyMappingTest;
using AutoFire = KeyMappingTest;
using Hotkeys = KeyMappingTest;

constexpr MsxKey K_a = 27, K_A = 53, K_c = 29, K_z = 52, K_DELETE = 13, K_F6 = 96;
constexpr MsxKey K_UP = 87, K_RIGHT = 88, K_DOWN = 89, K_SPACE = 85, K_JOY_FIRE2 = 128;

TEST_F(KeyEvent, MatrixKeysClearTheirBitsAndShiftGoesAroundThem) {
    struct Case {
        MsxKey code;
        int row;
        uint8_t mask;
        bool shift;
    };
    for (const Case& c :
         {Case{K_a, 2, 0x40, false}, Case{K_c, 3, 0x01, false}, Case{K_z, 5, 0x80, false},
          Case{K_A, 2, 0x40, true}, Case{K_F6, 6, 0x20, true}, Case{K_DELETE, 7, 0x20, false},
          Case{83, 6, 0x08, false}}) { // 83: CAPSLOCK
        uint8_t* matrix = machine->key_matrix;
        EXPECT_TRUE(msx_key_event(input(), c.code, true));
        EXPECT_EQ(matrix[c.row] & c.mask, 0) << c.code;
        EXPECT_EQ(shift_down(), c.shift) << c.code;
        EXPECT_TRUE(msx_key_event(input(), c.code, false));
        for (int row = 0; row < 9; ++row)
            EXPECT_EQ(matrix[row], 0xFF) << "key " << c.code << " row " << row;
    }
    // F0, a key the MSX does not have, changes no bit.
    for (MsxKey code : {90}) {
        msx_key_event(input(), code, true);
        EXPECT_TRUE(no_matrix_key_down()) << code;
    }
}

TEST_F(KeyEvent, JoystickBitsCommandsAndCodesOutOfRange) {
    msx_key_event(input(), 127, true);
    msx_key_event(input(), K_JOY_FIRE2, true);
    msx_key_event(input(), 124, true);
    EXPECT_EQ(machine->joystick_state, 0x32);
    msx_key_event(input(), 127, false);
    EXPECT_EQ(machine->joystick_state, 0x22);
    // A command goes to the caller on the press only.
    msx_key_event(input(), C_FPS, true);
    msx_key_event(input(), C_FPS, false);
    EXPECT_EQ(events, (std::vector<std::string>{"command 129"}));
    for (int code : {-1, -2, -3, -1000, 141, 100000}) {
        EXPECT_FALSE(msx_key_event(input(), code, true)) << code;
        EXPECT_FALSE(msx_key_event(input(), code, false)) << code;
    }
    EXPECT_EQ(machine->joystick_state, 0x22);
    EXPECT_TRUE(no_matrix_key_down());
    EXPECT_EQ(events.size(), 1u);
    // Without a command handler a command does nothing.
    KeyInput bare{keys, *machine, settings, {}, {}, {}};
    EXPECT_TRUE(msx_key_event(bare, C_RESET, true));
}

TEST_F(Dispatch, DirectionButtonsDriveTheJoystickUnlessSwapped) {
    dispatch_button(input(), SLOT_UP, true);
    EXPECT_EQ(machine->joystick_state, joybit::UP);
    EXPECT_FALSE(key_down(K_UP));
    dispatch_button(input(), SLOT_UP, false);
    EXPECT_EQ(machine->joystick_state, 0);
    settings.psp_reverse_analog = 1;
    dispatch_button(input(), SLOT_RIGHT, true);
    EXPECT_TRUE(key_down(K_RIGHT));
    EXPECT_EQ(machine->joystick_state, 0);
    dispatch_button(input(), SLOT_RIGHT, false);
    EXPECT_FALSE(key_down(K_RIGHT));
    // The joystick slots themselves then drive the joystick.
    dispatch_button(input(), SLOT_JOY_LEFT, true);
    EXPECT_EQ(machine->joystick_state, joybit::LEFT);
}

TEST_F(Dispatch, ReleaseGoesToTheKeyThePressPressed) {
    // RTRIGGER held: A is the second fire button. RTRIGGER goes first, then A: the fire button
    // pressed is the one released, the standard layer's first fire button is never touched.
    dispatch_button(input(), SLOT_RTRIGGER, true);
    EXPECT_EQ(keys.right_layer, 1);
    dispatch_button(input(), SLOT_A, true);
    EXPECT_EQ(machine->joystick_state, joybit::FIRE_B);
    dispatch_button(input(), SLOT_RTRIGGER, false);
    EXPECT_EQ(keys.right_layer, 0);
    machine->joystick_state |= joybit::FIRE_A;
    dispatch_button(input(), SLOT_A, false);
    EXPECT_EQ(machine->joystick_state, joybit::FIRE_A);
    // A layer button cancels the other layer.
    dispatch_button(input(), SLOT_RTRIGGER, true);
    dispatch_button(input(), SLOT_LTRIGGER, true);
    EXPECT_EQ(keys.left_layer, 1);
    EXPECT_EQ(keys.right_layer, 0);
    // Unassigned and out-of-range slot values press nothing.
    keys.current.slot[LAYER_LEFT][SLOT_X] = 500;
    dispatch_button(input(), SLOT_X, true);
    dispatch_button(input(), SLOT_X, false);
    EXPECT_TRUE(no_matrix_key_down());
    dispatch_button(input(), -1, true);
    dispatch_button(input(), KEY_SLOT_COUNT, true);
    EXPECT_TRUE(events.empty());
}

// LTRIGGER with RIGHT (fast-forward) or LEFT (rewind): held commands, down while the button is,
// with the direction swap on or off; the caller gets no command.
TEST_F(Dispatch, FastForwardAndRewindAreHeldWithTheLeftLayer) {
    for (int swap : {0, 1}) {
        settings.psp_reverse_analog = swap;
        dispatch_button(input(), SLOT_LTRIGGER, true);
        dispatch_button(input(), SLOT_RIGHT, true);
        EXPECT_TRUE(keys.fast_forward) << swap;
        dispatch_button(input(), SLOT_LTRIGGER, false);
        EXPECT_TRUE(keys.fast_forward) << swap; // until RIGHT goes up
        dispatch_button(input(), SLOT_RIGHT, false);
        EXPECT_FALSE(keys.fast_forward) << swap;
        dispatch_button(input(), SLOT_LTRIGGER, true);
        dispatch_button(input(), SLOT_LEFT, true);
        EXPECT_TRUE(keys.rewind) << swap;
        EXPECT_FALSE(keys.fast_forward) << swap;
        dispatch_button(input(), SLOT_LEFT, false);
        EXPECT_FALSE(keys.rewind) << swap;
        dispatch_button(input(), SLOT_LTRIGGER, false);
    }
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(no_matrix_key_down());
    EXPECT_EQ(machine->joystick_state, 0);
    // A menu in between lets go of them.
    msx_key_event(input(), C_REWIND, true);
    clear_layer_flags(keys);
    EXPECT_FALSE(keys.rewind);
}

// The standard layer decides what a button is: one UNASSIGNED there presses nothing in any
// layer, whatever the left and right layers hold for it (the layers only choose the key of a
// button that is a key button). A key button whose left or right slot is UNASSIGNED presses
// nothing while that layer is held, and still its own key without it.
TEST_F(Dispatch, UnassignedInTheStandardLayerIsNothingInEveryLayer) {
    keys.current.slot[LAYER_STANDARD][SLOT_X] = KEY_UNASSIGNED;
    keys.current.slot[LAYER_LEFT][SLOT_X] = K_a;
    keys.current.slot[LAYER_RIGHT][SLOT_X] = K_c;
    keys.current.slot[LAYER_STANDARD][SLOT_Y] = K_SPACE;
    keys.current.slot[LAYER_LEFT][SLOT_Y] = KEY_UNASSIGNED;
    keys.current.slot[LAYER_RIGHT][SLOT_Y] = KEY_UNASSIGNED;
    const struct {
        int layer_button; // -1: no layer held
        int button;
        MsxKey down; // the key down while the button is held; -1: none
    } cases[] = {
        {-1, SLOT_X, -1},      {SLOT_LTRIGGER, SLOT_X, -1}, {SLOT_RTRIGGER, SLOT_X, -1},
        {-1, SLOT_Y, K_SPACE}, {SLOT_LTRIGGER, SLOT_Y, -1}, {SLOT_RTRIGGER, SLOT_Y, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "layer button " << c.layer_button << ", button " << c.button);
        if (c.layer_button >= 0) dispatch_button(input(), c.layer_button, true);
        dispatch_button(input(), c.button, true);
        if (c.down < 0)
            EXPECT_TRUE(no_matrix_key_down());
        else
            EXPECT_TRUE(key_down(c.down));
        EXPECT_EQ(machine->joystick_state, 0);
        dispatch_button(input(), c.button, false);
        if (c.layer_button >= 0) dispatch_button(input(), c.layer_button, false);
        EXPECT_TRUE(no_matrix_key_down());
        EXPECT_TRUE(events.empty());
    }
}

// SELECT and START are the caller's whatever the mapping holds, on their press alone.
TEST_F(Dispatch, SelectAndStartGoToTheCaller) {
    keys.current.slot[LAYER_STANDARD][SLOT_SELECT] = K_SPACE;
    keys.current.slot[LAYER_STANDARD][SLOT_START] = K_SPACE;
    for (int swap : {0, 1}) {
        settings.psp_reverse_analog = swap;
        events.clear();
        for (bool pressed : {true, false}) {
            dispatch_button(input(), SLOT_SELECT, pressed);
            dispatch_button(input(), SLOT_START, pressed);
        }
        EXPECT_EQ(events, (std::vector<std::string>{"select", "start"})) << swap;
        EXPECT_FALSE(key_down(K_SPACE));
    }
}

TEST_F(FramePoll, PressAtOnceReleaseOneFrameLater) {
    start_key_poll(keys, {0, 0});
    frame(button::B); // SPACE
    EXPECT_TRUE(key_down(K_SPACE));
    frame(0); // the release is seen here ...
    EXPECT_TRUE(key_down(K_SPACE));
    EXPECT_EQ(keys.pending_release, 1);
    frame(0); // ... and delivered here
    EXPECT_FALSE(key_down(K_SPACE));
    EXPECT_EQ(keys.pending_release, 0);
    // Two buttons together, one released: the other stays.
    frame(button::B | button::Y);
    EXPECT_TRUE(key_down(K_SPACE));
    EXPECT_TRUE(key_down(K_DELETE));
    frame(button::Y);
    frame(button::Y);
    EXPECT_FALSE(key_down(K_SPACE));
    EXPECT_TRUE(key_down(K_DELETE));
    // What the first poll finds held is no press.
    keys = KeyMapping{};
    machine = std::make_unique<Machine>();
    start_key_poll(keys, {button::A, now_ms * 1000});
    frame(button::A);
    EXPECT_EQ(machine->joystick_state, 0);
}

// Presses of one frame go out in bit order, the caller's at the moment of the press: a layer
// button pressed in the same frame as DOWN comes too late for it.
TEST_F(FramePoll, PressesOfOneFrameGoOutInBitOrder) {
    start_key_poll(keys, {0, 0});
    frame(button::RTRIGGER | button::DOWN);
    EXPECT_EQ(machine->joystick_state, joybit::DOWN);
    frame(0);
    frame(0);
    EXPECT_EQ(machine->joystick_state, 0);
    // RTRIGGER first, then DOWN: the right layer's JOY_DOWN slot is the cursor key DOWN.
    frame(button::RTRIGGER);
    frame(button::RTRIGGER | button::DOWN);
    EXPECT_TRUE(key_down(K_DOWN));
    frame(0);
    frame(0);
    EXPECT_FALSE(key_down(K_DOWN));
    EXPECT_EQ(keys.right_layer, 0);
    // LTRIGGER held, then Y (C_FPS), B (C_SAVE) and SELECT in one frame: Y and B by their
    // bits, SELECT after them.
    frame(button::LTRIGGER);
    frame(button::LTRIGGER | button::SELECT | button::B | button::Y);
    EXPECT_EQ(events, (std::vector<std::string>{"command 133", "command 129", "select"}));
}

// The fire button changes state at the first poll more than 1,000,000 / (period + 1) us after
// the last change; polled every millisecond, that is the next whole millisecond.
TEST_F(AutoFire, ToggleIntervalsFollowThePeriod) {
    struct Case {
        int period;
        uint32_t interval_us;
    };
    for (const Case& c : {Case{0, 1001000}, Case{6, 143000}, Case{10, 91000}, Case{19, 51000},
                          Case{-1, 1001000}, Case{25, 51000}}) {
        keys = KeyMapping{};
        machine->joystick_state = 0;
        settings.msx_auto_fire_period = c.period;
        set_auto_fire(keys, *machine, true);
        // The last toggle time starts at -1: the first poll toggles once the time is past the
        // interval, which a clock beyond a second always is.
        std::vector<uint32_t> toggles;
        const uint32_t start = now_ms;
        bool fire = false;
        for (int ms = 0; ms < 4500 && toggles.size() < 4; ++ms) {
            const uint32_t before = keys.last_fire_toggle;
            frame(0, ms == 0 ? 0 : 1);
            if (keys.last_fire_toggle != before) {
                toggles.push_back(keys.last_fire_toggle);
                // The first toggle releases, the second presses, and so on.
                EXPECT_EQ((machine->joystick_state & joybit::FIRE_A) != 0, fire);
                fire = !fire;
            }
        }
        ASSERT_EQ(toggles.size(), 4u) << "period " << c.period;
        EXPECT_EQ(toggles[0], start * 1000) << "the first poll toggles at once";
        for (size_t i = 1; i < toggles.size(); ++i)
            EXPECT_EQ(toggles[i] - toggles[i - 1], c.interval_us) << "period " << c.period;
        set_auto_fire(keys, *machine, false);
        now_ms += 5000;
    }
}

TEST_F(AutoFire, SwitchingOffReleasesTheFireButton) {
    set_auto_fire(keys, *machine, true);
    frame(0); // the first toggle releases
    EXPECT_EQ(machine->joystick_state, 0);
    frame(0, 200); // the second presses
    EXPECT_EQ(machine->joystick_state, joybit::FIRE_A);
    // Switched off while auto-fire holds the button: it is released, not left pressed.
    set_auto_fire(keys, *machine, false);
    EXPECT_EQ(keys.auto_fire, 0);
    EXPECT_EQ(machine->joystick_state, 0);
    frame(0, 2000);
    EXPECT_EQ(machine->joystick_state, 0);
    // Off after a release: the phase goes back to 0, so switched on again the first toggle is
    // a release.
    set_auto_fire(keys, *machine, true);
    frame(0, 2000);
    EXPECT_EQ(keys.auto_fire_phase, 1);
    set_auto_fire(keys, *machine, false);
    EXPECT_EQ(keys.auto_fire_phase, 0);
    set_auto_fire(keys, *machine, true);
    frame(0, 2000);
    EXPECT_EQ(machine->joystick_state, 0);
}

TEST_F(Hotkeys, ResetAndRestore) {
    KeyLayers& c = keys.current;
    c.slot[LAYER_LEFT][SLOT_X] = 5;      // was C_LOAD
    c.slot[LAYER_RIGHT][SLOT_RIGHT] = 6; // was C_INCFIRE
    c.slot[LAYER_STANDARD][SLOT_X] = 7;  // was RETURN
    c.slot[LAYER_STANDARD][SLOT_SELECT] = 130;
    restore_hotkeys(keys);
    EXPECT_EQ(c.slot[LAYER_LEFT][SLOT_X], C_LOAD);
    EXPECT_EQ(c.slot[LAYER_RIGHT][SLOT_RIGHT], C_INCFIRE);
    EXPECT_EQ(c.slot[LAYER_STANDARD][SLOT_X], 7);
    EXPECT_EQ(c.slot[LAYER_STANDARD][SLOT_SELECT], 130);
    reset_key_mapping(keys);
    EXPECT_EQ(std::memcmp(&c, &kDefaultKeyLayers, sizeof c), 0);
}

TEST(KeyValueText, NamesAndSpecialValues) {
    struct Case {
        int value;
        const char* text;
    };
    char text[32];
    for (const Case& c :
         {Case{87, "UP"}, Case{26, "TAB  "}, Case{138, "C_SCREEN"}, Case{-1, "UNASSIGNED"},
          Case{-2, "L MAPPING"}, Case{-3, "R MAPPING"}, Case{-4, "KEY -4"}, Case{139, "C_FASTFWD"},
          Case{140, "C_REWIND"}, Case{141, "KEY 141"}}) {
        key_value_text(c.value, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

} // namespace
