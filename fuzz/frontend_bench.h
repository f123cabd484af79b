#pragma once
// A front-end for the fuzz targets of its readers: SDL on its dummy drivers, a home folder of
// its own under the scratch folder, C-BIOS for its machine and a clock that plays buttons.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/frontend.h"

namespace fuzz {

// Thrown from a clock reading once every scripted button was played and the screen under
// test still waits: the harness catches it instead of hanging.
struct ButtonsOver : std::runtime_error {
    ButtonsOver() : std::runtime_error("the screen still waits after the last button") {}
};

// Each reading advances 10 ms, a delay its length. Each scripted button is pressed, held for
// its time and let go; the next follows after a gap beyond the menus' 150 ms repeat. Only one
// button is ever held, so the exit combination never comes.
class ButtonFeed final : public Clock {
  public:
    uint32_t ticks_ms() override;
    void delay_ms(uint32_t ms) override;

    // Buttons from bytes: bits 0..3 pick one of the twelve buttons (12..15: none, a pause).
    void add_from_bytes(const uint8_t* data, size_t size);
    void add(ButtonMask button) { presses_.push_back(button); }

    uint32_t now = 10000;
    uint32_t idle_limit_ms = 500; // waiting this long after the last button ends the script

  private:
    void feed();
    std::vector<ButtonMask> presses_;
    size_t next_ = 0;
    bool holding_ = false;
    uint32_t last_change_ = 10000;
};

struct FrontendBench {
    ButtonFeed clock;
    std::unique_ptr<Frontend> f;
    std::string home; // HomeDir, with the per-game folders

    // `start_machine`: the machine runs C-BIOS (MSX2) like the program after its start.
    explicit FrontendBench(bool start_machine);
    ~FrontendBench();
    FrontendBench(const FrontendBench&) = delete;
    FrontendBench& operator=(const FrontendBench&) = delete;

    // home + "/" + name
    std::string file(const std::string& name) const { return home + "/" + name; }
    // Runs the program's loop (polls, frame ends) for `frames` frames.
    void run_frames(uint64_t frames);
};

} // namespace fuzz
