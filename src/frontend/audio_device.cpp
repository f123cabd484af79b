#include "frontend/audio_device.h"

#include <SDL/SDL.h>

#include <cstring>

#include "frontend/platform.h"
#include "sound/audio_output.h"

// The SDL device calls back on its own thread; the AudioOutput travels as the callback's user
// data, so there is no program-wide instance.
void audio_callback(void* user_data, uint8_t* stream, int byte_count) {
    AudioOutput& a = *static_cast<AudioOutput*>(user_data);
    std::memset(stream, 0, size_t(byte_count));
    if (a.settings && !a.settings->msx_snd_enable) return;
    const int gain = software_gain(a);
    // The mix buffer is sized to the granted block; a larger request is mixed piece by piece,
    // so nothing is ever written past the buffer. The chip lock is held only while the chips
    // render, never around SDL's own mix (which takes the device lock).
    const int capacity = int(a.mix_buffer.size() / 2);
    int frames_left = byte_count / 4;
    uint8_t* out = stream;
    while (frames_left > 0) {
        const int n = frames_left < capacity ? frames_left : capacity;
        {
            std::lock_guard<std::mutex> guard(a.lock);
            mix_frames(a, a.mix_buffer.data(), n);
        }
        if (gain > 0) SDL_MixAudio(out, reinterpret_cast<uint8_t*>(a.mix_buffer.data()), uint32_t(n * 4), gain);
        out += n * 4;
        frames_left -= n;
    }
}

int open_audio(AudioOutput& a, const std::function<void()>& apply_volume,
               const std::function<void(uint32_t)>& delay_ms) {
    if (!a.chips_created) return 0;
    SDL_AudioSpec desired{};
    desired.freq = a.requested_rate;
    desired.format = AUDIO_S16LSB;
    desired.channels = 2;
    desired.samples = AUDIO_BLOCK_FRAMES;
    desired.callback = audio_callback;
    desired.userdata = &a;
    // Without an "obtained" spec SDL converts to the device's own format, so the callback always
    // sees signed 16-bit stereo at the requested rate; `desired` then holds the block granted.
    if (SDL_OpenAudio(&desired, nullptr) < 0) return 0;
    {
        std::lock_guard<std::mutex> guard(a.lock);
        a.buffer_frames = desired.samples > 0 ? desired.samples : AUDIO_BLOCK_FRAMES;
        a.mix_buffer.assign(size_t(2 * a.buffer_frames), 0);
    }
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
