#include "frontend/audio_device.h"

#include <SDL/SDL.h>

#include "sound/audio_output.h"

namespace {

// Ring frames per granted block: room for the blocks the speed limit keeps waiting and many
// more, so the emulation drops whole blocks only when it runs well ahead.
constexpr uint32_t RING_BLOCKS = 16;

} // namespace

// The SDL device calls back on its own thread; the AudioOutput travels as the callback's user
// data, so there is no program-wide instance. Only the ring is touched here: its frames and its
// atomic counters and gain.
void audio_callback(void* user_data, uint8_t* stream, int byte_count) {
    AudioOutput& a = *static_cast<AudioOutput*>(user_data);
    // The stream is 16-bit stereo (SDL converts to the device's own format), 4 bytes a frame,
    // and suitably aligned for 16-bit samples.
    sound_ring_play(a.ring, reinterpret_cast<int16_t*>(stream), uint32_t(byte_count / 4));
    for (int i = byte_count & ~3; i < byte_count; ++i) stream[i] = 0;
}

int open_audio(AudioOutput& a, const std::function<void()>& apply_volume,
               const std::function<void(uint32_t)>& delay_ms) {
    if (!a.chips_created) return 0;
    SDL_AudioSpec desired{};
    desired.freq = a.requested_rate;
    desired.format = AUDIO_S16SYS;
    desired.channels = 2;
    desired.samples = AUDIO_BLOCK_FRAMES;
    desired.callback = audio_callback;
    desired.userdata = &a;
    // Without an "obtained" spec SDL converts to the device's own format, so the callback always
    // sees signed 16-bit stereo at the requested rate; `desired` then holds the block granted.
    if (SDL_OpenAudio(&desired, nullptr) < 0) return 0;
    // The ring is sized for the block granted while the device is paused, under the device's
    // lock: its thread runs already and takes that lock around every callback.
    SDL_LockAudio();
    a.buffer_frames = desired.samples > 0 ? desired.samples : AUDIO_BLOCK_FRAMES;
    sound_ring_init(a.ring, RING_BLOCKS * uint32_t(a.buffer_frames));
    SDL_UnlockAudio();
    a.device_open = true;
    if (apply_volume) apply_volume();
    if (delay_ms) delay_ms(1000);
    SDL_PauseAudio(0);
    return desired.freq;
}

void pause_audio(AudioOutput& a) {
    if (a.device_open) SDL_PauseAudio(1);
}

void resume_audio(AudioOutput& a) {
    if (a.device_open && (!a.settings || a.settings->msx_snd_enable)) SDL_PauseAudio(0);
}

uint32_t audio_backlog(const AudioOutput& a) {
    return a.device_open ? sound_ring_fill(a.ring) : 0;
}
