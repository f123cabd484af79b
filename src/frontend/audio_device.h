#pragma once
// The SDL audio device: its callback plays the frames the machine rendered into the sound ring
// (AudioOutput::ring), with the user's gain. The callback touches nothing else.
#include <cstdint>
#include <functional>

struct AudioOutput;

// Opens the device for the chips of `a` (created already, create_sound_chips) at their rate,
// and sizes the ring to the block the device granted. `apply_volume` writes the output volume
// to the hardware mixer; `delay_ms` waits (the one-second start delay). Returns the rate
// obtained, 0 without chips or device.
int open_audio(AudioOutput& a, const std::function<void()>& apply_volume,
               const std::function<void(uint32_t)>& delay_ms);
void pause_audio(AudioOutput& a);
void resume_audio(AudioOutput& a);
void audio_callback(void* user_data, uint8_t* stream, int byte_count);
// Frames the device's latency stands at: those waiting in the ring (0 without an open device).
uint32_t audio_backlog(const AudioOutput& a);
