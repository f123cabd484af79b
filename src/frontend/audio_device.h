#pragma once
// The SDL audio device: its callback mixes the machine's sound chips (AudioOutput) into each
// block the device asks for.
#include <cstdint>
#include <functional>

struct AudioOutput;

// Opens the device for the chips of `a` (created already, create_sound_chips) at their rate.
// `apply_volume` writes the output volume to the hardware mixer; `delay_ms` waits (the
// one-second start delay). Returns the rate obtained, 0 without chips or device.
int open_audio(AudioOutput& a, const std::function<void()>& apply_volume,
               const std::function<void(uint32_t)>& delay_ms);
void pause_audio(AudioOutput& a);
void resume_audio(AudioOutput& a);
void audio_callback(void* user_data, uint8_t* stream, int byte_count);
