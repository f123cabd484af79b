#include "frontend_bench.h"
#include "frontend/program.h"

#include <SDL/SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "fuzz_util.h"
#include "video/png_io.h"

namespace fuzz {

namespace {

// Each clock reading advances this much: the 200 ms gap between two scripted buttons is then
// 20 readings of a menu's loop rather than 200.
constexpr uint32_t READ_STEP_MS = 10;
constexpr uint32_t HOLD_MS = 2;
constexpr uint32_t GAP_MS = 200;
constexpr ButtonMask kButtons[12] = {
    button::UP, button::RIGHT, button::DOWN,   button::LEFT,  button::X,        button::A,
    button::B,  button::Y,     button::SELECT, button::START, button::LTRIGGER, button::RTRIGGER};

// A key event carrying both the handheld scancode and the desktop key symbol of the button.
void push_button(ButtonMask b, bool down) {
    int scancode = 0, sym = 0;
    while (scancode < 256 && button_for_scancode(scancode) != b)
        ++scancode;
    while (sym < SDLK_LAST && button_for_key_symbol(sym) != b)
        ++sym;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.type = e.type;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = uint8_t(scancode);
    e.key.keysym.sym = SDLKey(sym);
    SDL_PushEvent(&e);
}

const char* const kHomeFolders[] = {"set", "kbd", "joy", "cht", "save", "scr", "txt"};

// The home folder, made once with the keyboard skin video start needs (plain images of one
// colour each).
const std::string& home_folder() {
    static const std::string home = [] {
        const std::string h = scratch_file("home");
        const std::string skin = h + "/graphics/default/";
        std::filesystem::create_directories(skin);
        std::vector<uint16_t> pixels;
        for (int set = 0; set < 2; ++set)
            for (int shift = 0; shift < 2; ++shift)
                for (int kind = 0; kind < 3; ++kind) {
                    const int size =
                        kind == KEYBOARD_HIGHLIGHT ? 3 * KEYBOARD_TILE_SIZE : KEYBOARD_SIZE;
                    pixels.assign(size_t(size) * size,
                                  uint16_t(0x1234 * (set * 6 + shift * 3 + kind + 1)));
                    const std::string path = skin + kKeyboardImageNames[set][shift][kind];
                    if (!png_write_565(path.c_str(), pixels.data(), size, size, size)) std::abort();
                }
        return h;
    }();
    return home;
}

} // namespace

uint32_t ButtonFeed::ticks_ms() {
    const uint32_t t = now;
    now += READ_STEP_MS;
    feed();
    return t;
}

void ButtonFeed::delay_ms(uint32_t ms) {
    now += ms;
    feed();
}

void ButtonFeed::add_from_bytes(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i)
        presses_.push_back((data[i] & 15) < 12 ? kButtons[data[i] & 15] : 0);
}

void ButtonFeed::feed() {
    if (next_ >= presses_.size()) {
        if (now - last_change_ > idle_limit_ms) throw ButtonsOver();
        return;
    }
    const ButtonMask b = presses_[next_];
    if (holding_) {
        if (now - last_change_ < HOLD_MS) return;
        if (b) push_button(b, false);
        holding_ = false;
        ++next_;
        last_change_ = now;
    } else if (now - last_change_ >= GAP_MS) {
        if (b) push_button(b, true);
        holding_ = true;
        last_change_ = now;
    }
}

// SDL, the screen, the work surfaces and the keyboard skin, made once for the process as the
// program makes them once for its run (SDL's compatibility layer keeps a little memory of every
// video mode set). Each bench borrows them and hands them back with whatever it loaded.
struct SharedVideo {
    FakeClock clock;
    Frontend owner{&clock};
    SharedVideo() {
        owner.HomeDir = home_folder();
        if (!video_init(owner)) {
            std::fprintf(stderr, "video_init: %s\n", SDL_GetError());
            std::abort();
        }
        owner.video.present = false;
    }
};

SharedVideo& shared_video() {
    static SharedVideo video;
    return video;
}

// The skin fields of the on-screen keyboard; the typing state starts afresh with every bench.
void move_skin(VirtualKeyboard& to, VirtualKeyboard& from) {
    to.skins = std::move(from.skins);
    to.last_skin = from.last_skin;
    to.skin = from.skin;
    to.rescan = from.rescan;
    to.loaded = from.loaded;
    std::memcpy(to.images, from.images, sizeof to.images);
    std::memset(from.images, 0, sizeof from.images);
    from.loaded = false;
}

FrontendBench::FrontendBench(bool start_machine) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SharedVideo& shared = shared_video();
    // The per-game folders start empty for every input.
    home = home_folder();
    for (const char* d : kHomeFolders) {
        std::error_code ec;
        std::filesystem::remove_all(home + "/" + d, ec);
        std::filesystem::create_directories(home + "/" + d);
    }
    f = std::make_unique<Frontend>(&clock);
    f->HomeDir = home;
    f->video = shared.owner.video;
    move_skin(f->vkbd, shared.owner.vkbd);
    for (int k = 0; k < THUMBNAIL_COUNT; ++k)
        f->slots[k].thumbnail = f->video.thumbnails[k];
    f->machine.vdp.pixel_format = shared.owner.machine.vdp.pixel_format;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    Machine& m = f->machine;
    m.config = bare_config(cbios_dir(), MODEL_MSX2);
    for (auto& c : m.config.cartridge)
        c = home + "/no-cartridge.rom";
    m.config.state_file = home + "/no-state.sta";
    // The first poll would open the main menu.
    f->first_poll = false;
    if (start_machine) {
        if (!machine_start(m, machine_config(*f))) std::abort();
        m.printer.printer_stream = nullptr;
    }
}

FrontendBench::~FrontendBench() {
    SharedVideo& shared = shared_video();
    shared.owner.video = f->video;
    f->video = Video{};
    move_skin(shared.owner.vkbd, f->vkbd);
    f.reset();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
}

void FrontendBench::run_frames(uint64_t frames) {
    // Unpaced: the speed limit would wait on the fed clock, which takes a wait after the last
    // button for a screen that hangs.
    f->output.unpaced = true;
    const uint64_t end = f->machine.frame_count + frames;
    while (f->machine.frame_count < end && emulation_step(*f)) {
    }
}

} // namespace fuzz
