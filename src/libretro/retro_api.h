/*
 * Declares types and constants only, so nothing here runs or keeps state. Most requests go through
 * one environment callback, where the command number decides what the untyped data pointer refers
 * to. Video, audio and input each have a callback type of their own. The structs carry
 * descriptions and settings across the library boundary. Because separately built binaries share
 * these definitions, the numeric values, field order and field types must stay as they are.
 */
#pragma once
// The part of the libretro API (version 1) this core uses: the C entry points a front-end looks
// up in the shared library, the callbacks it hands in, and the constants of the environment
// calls, devices, pixel formats and memory ids, with the values the published ABI gives them.
#include <cstddef>
#include <cstdint>

constexpr unsigned RETRO_API_VERSION = 1;

// Input devices and the joypad's buttons.
constexpr unsigned RETRO_DEVICE_NONE = 0;
constexpr unsigned RETRO_DEVICE_JOYPAD = 1;
constexpr unsigned RETRO_DEVICE_KEYBOARD = 3;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_B = 0;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_Y = 1;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_SELECT = 2;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_START = 3;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_UP = 4;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_DOWN = 5;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_LEFT = 6;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_RIGHT = 7;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_A = 8;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_X = 9;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_L = 10;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_R = 11;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_L2 = 12;
constexpr unsigned RETRO_DEVICE_ID_JOYPAD_R2 = 13;

// Memory ids of retro_get_memory_data / _size.
constexpr unsigned RETRO_MEMORY_SAVE_RAM = 0;
// Id 1 has no constant here, so the ids are not a dense range to index a table with.
constexpr unsigned RETRO_MEMORY_SYSTEM_RAM = 2;
constexpr unsigned RETRO_MEMORY_VIDEO_RAM = 3;

constexpr unsigned RETRO_REGION_NTSC = 0;
constexpr unsigned RETRO_REGION_PAL = 1;

// The format fixes the bytes per pixel: four for XRGB8888, two for the other two.
enum retro_pixel_format {
    RETRO_PIXEL_FORMAT_0RGB1555 = 0,
    RETRO_PIXEL_FORMAT_XRGB8888 = 1,
    RETRO_PIXEL_FORMAT_RGB565 = 2
};

// Environment calls (the experimental ones carry this bit).
constexpr unsigned RETRO_ENVIRONMENT_EXPERIMENTAL = 0x10000;
constexpr unsigned RETRO_ENVIRONMENT_GET_CAN_DUPE = 3;
constexpr unsigned RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY = 9;
constexpr unsigned RETRO_ENVIRONMENT_SET_PIXEL_FORMAT = 10;
constexpr unsigned RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS = 11;
constexpr unsigned RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK = 12;
constexpr unsigned RETRO_ENVIRONMENT_GET_VARIABLE = 15;
constexpr unsigned RETRO_ENVIRONMENT_SET_VARIABLES = 16;
constexpr unsigned RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE = 17;
constexpr unsigned RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME = 18;
constexpr unsigned RETRO_ENVIRONMENT_GET_LOG_INTERFACE = 27;
constexpr unsigned RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY = 31;
constexpr unsigned RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO = 32;
// The flag is part of the number passed: 36 is 0x24, so the command is 0x10024.
constexpr unsigned RETRO_ENVIRONMENT_SET_MEMORY_MAPS = 36 | RETRO_ENVIRONMENT_EXPERIMENTAL;
constexpr unsigned RETRO_ENVIRONMENT_SET_GEOMETRY = 37;
constexpr unsigned RETRO_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS = 42 | RETRO_ENVIRONMENT_EXPERIMENTAL;

// Keyboard keys (enum retro_key) the MSX keyboard has a place for; printable keys are their
// ASCII codes.
constexpr unsigned RETROK_BACKSPACE = 8, RETROK_TAB = 9, RETROK_RETURN = 13, RETROK_PAUSE = 19,
                   RETROK_ESCAPE = 27, RETROK_SPACE = 32, RETROK_DELETE = 127;
// The keypad digits must stay consecutive, because the key lookup subtracts RETROK_KP0 to get the
// digit.
constexpr unsigned RETROK_KP0 = 256, RETROK_KP9 = 265, RETROK_KP_PERIOD = 266,
                   RETROK_KP_DIVIDE = 267, RETROK_KP_MULTIPLY = 268, RETROK_KP_MINUS = 269,
                   RETROK_KP_PLUS = 270, RETROK_KP_ENTER = 271;
// F2 to F4 have no names; the lookup reaches them as RETROK_F1 + 1 to RETROK_F1 + 3.
constexpr unsigned RETROK_UP = 273, RETROK_DOWN = 274, RETROK_RIGHT = 275, RETROK_LEFT = 276,
                   RETROK_INSERT = 277, RETROK_HOME = 278, RETROK_END = 279, RETROK_PAGEUP = 280,
                   RETROK_PAGEDOWN = 281, RETROK_F1 = 282, RETROK_F5 = 286;
constexpr unsigned RETROK_CAPSLOCK = 301, RETROK_RSHIFT = 303, RETROK_LSHIFT = 304,
                   RETROK_RCTRL = 305, RETROK_LCTRL = 306, RETROK_RALT = 307, RETROK_LALT = 308;
constexpr unsigned RETROK_LAST = 323;

enum retro_log_level { RETRO_LOG_DEBUG = 0, RETRO_LOG_INFO, RETRO_LOG_WARN, RETRO_LOG_ERROR };

// Flags of a memory descriptor.
constexpr uint64_t RETRO_MEMDESC_CONST = 1 << 0;
// Each flag is a separate bit, so they combine with OR: constant system RAM is 1 | 4 = 5.
constexpr uint64_t RETRO_MEMDESC_SYSTEM_RAM = 1 << 2;
constexpr uint64_t RETRO_MEMDESC_VIDEO_RAM = 1 << 4;

extern "C" {

// The compiler cannot check data against cmd, so each call must pass the type that its command
// expects. A false result means the command was not carried out.
typedef bool (*retro_environment_t)(unsigned cmd, void* data);
// The pitch is in bytes, not pixels, and may exceed the visible row: 256 RGB565 pixels need at
// least 512.
typedef void (*retro_video_refresh_t)(const void* data, unsigned width, unsigned height,
                                      size_t pitch);
typedef void (*retro_audio_sample_t)(int16_t left, int16_t right);
// A frame is one left and one right sample, so 100 frames are 200 int16_t values.
typedef size_t (*retro_audio_sample_batch_t)(const int16_t* data, size_t frames);
typedef void (*retro_input_poll_t)(void);
typedef int16_t (*retro_input_state_t)(unsigned port, unsigned device, unsigned index, unsigned id);
typedef void (*retro_keyboard_event_t)(bool down, unsigned keycode, uint32_t character,
                                       uint16_t key_modifiers);
// As with printf, the arguments must match fmt in number and type.
typedef void (*retro_log_printf_t)(enum retro_log_level level, const char* fmt, ...);

struct retro_system_info {
    const char* library_name;
    const char* library_version;
    const char* valid_extensions; // separated by '|'
    bool need_fullpath;           // the core reads the file itself, from `path`
    bool block_extract;           // archives are handed over as they are
};

// The base size is the nominal picture; the maximum bounds any later size set through
// SET_GEOMETRY.
struct retro_game_geometry {
    unsigned base_width, base_height;
    unsigned max_width, max_height;
    float aspect_ratio;
};

// Together the rates give the audio due per video frame: 44,100 Hz at 60 fps is 735 sample frames.
struct retro_system_timing {
    double fps;
    double sample_rate;
};

struct retro_system_av_info {
    retro_game_geometry geometry;
    retro_system_timing timing;
};

// When need_fullpath is set, data may be null and the file has to be opened through path.
struct retro_game_info {
    const char* path;
    const void* data;
    size_t size;
    const char* meta;
};

// SET_VARIABLES takes an array ended by an entry with null pointers; GET_VARIABLE takes one entry,
// whose value the front-end fills in.
struct retro_variable {
    const char* key;
    const char* value;
};

struct retro_input_descriptor {
    unsigned port, device, index, id;
    const char* description;
};

// The wrapper lets a function pointer travel through the environment call's void*, which points to
// this struct.
struct retro_keyboard_callback {
    retro_keyboard_event_t callback;
};

struct retro_log_callback {
    retro_log_printf_t log;
};

// The byte at ptr + offset answers to the emulated address start.
struct retro_memory_descriptor {
    uint64_t flags;
    void* ptr;
    size_t offset;
    size_t start;
    size_t select;
    size_t disconnect;
    size_t len;
    const char* addrspace;
};

// The count gives the array's length, so no closing entry is needed.
struct retro_memory_map {
    const retro_memory_descriptor* descriptors;
    unsigned num_descriptors;
};

} // extern "C"
