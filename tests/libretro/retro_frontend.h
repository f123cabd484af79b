/*
 * Binds a libretro core's C entry points to function pointers and plays the host's side of its
 * callbacks. The constructor resolves the symbols, registers the handlers and initialises the
 * core; load and run_frames then drive it, and it calls back into the static handlers meanwhile.
 * Those callbacks carry no user pointer, so they find their object through the one static
 * current_, which allows a single live instance at a time. Options and held buttons are read when
 * the core asks, while pictures and samples pile up until the caller clears them.
 */
#pragma once
// A small libretro front-end for the tests: loads the core with dlopen, answers its
// environment calls (system folder, options), feeds it joypad buttons and keyboard events per
// frame, and keeps every picture and every sound frame it hands over.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "libretro/retro_api.h"

class RetroFrontend {
  public:
    // One picture as the core handed it over, rows packed.
    struct Picture {
        unsigned width = 0, height = 0;
        std::vector<uint16_t> pixels;
    };

    // On failure ready() stays false and error() holds the reason. Check it before calling through
    // the pointers, as unresolved ones are null.
    explicit RetroFrontend(const std::string& library) {
        // RTLD_NOW makes an unresolved function fail here instead of in the middle of a run;
        // RTLD_LOCAL keeps the core's symbols from serving libraries loaded later.
        handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            error_ = dlerror();
            return;
        }
        bool all = true;
        // The cast takes its type from the pointer passed in, so a signature is written only at
        // its declaration below. A missing name does not stop the search: error_ lists them all.
        auto sym = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle_, name));
            if (!fn) {
                all = false;
                error_ += std::string("missing ") + name + "\n";
            }
        };
        sym(api_version, "retro_api_version");
        sym(set_environment, "retro_set_environment");
        sym(set_video_refresh, "retro_set_video_refresh");
        sym(set_audio_sample, "retro_set_audio_sample");
        sym(set_audio_sample_batch, "retro_set_audio_sample_batch");
        sym(set_input_poll, "retro_set_input_poll");
        sym(set_input_state, "retro_set_input_state");
        sym(init, "retro_init");
        sym(deinit, "retro_deinit");
        sym(get_system_info, "retro_get_system_info");
        sym(get_system_av_info, "retro_get_system_av_info");
        sym(load_game, "retro_load_game");
        sym(unload_game, "retro_unload_game");
        sym(run, "retro_run");
        sym(reset, "retro_reset");
        sym(serialize_size, "retro_serialize_size");
        sym(serialize, "retro_serialize");
        sym(unserialize, "retro_unserialize");
        sym(get_memory_data, "retro_get_memory_data");
        sym(get_memory_size, "retro_get_memory_size");
        sym(get_region, "retro_get_region");
        if (!all) return;
        // Must precede set_environment, since a core may call the environment handler from inside
        // it.
        current_ = this;
        set_environment(&environment);
        set_video_refresh(&video);
        set_audio_sample(&sample);
        set_audio_sample_batch(&batch);
        set_input_poll(&poll);
        set_input_state(&input);
        init();
        ready_ = true;
    }
    // Teardown runs backwards: current_ outlives deinit, which may still call a handler, and the
    // library is closed last because the pointers lead into its code.
    ~RetroFrontend() {
        if (ready_) {
            if (loaded_) unload_game();
            deinit();
        }
        current_ = nullptr;
        if (handle_) dlclose(handle_);
    }
    // A copy would deinitialise the core and close the handle a second time.
    RetroFrontend(const RetroFrontend&) = delete;
    RetroFrontend& operator=(const RetroFrontend&) = delete;

    bool ready() const { return ready_; }
    const std::string& error() const { return error_; }

    // Still empty while the constructor runs init, so set it before load. The core gets a pointer
    // into this string, not a copy.
    std::string system_dir;
    std::map<std::string, std::string> options; // option key -> value
    bool options_changed = false;               // reported once by GET_VARIABLE_UPDATE
    std::set<unsigned> pad;                     // joypad buttons held in port 0
    // Starts outside libretro's formats (0 to 2), so a core that never declares one can be told
    // apart.
    unsigned pixel_format = 99;
    std::vector<std::string> variables; // the option definitions the core declared
    retro_keyboard_event_t keyboard = nullptr;
    // Zero until the core announces a change; what get_system_av_info returns is not stored here.
    retro_system_av_info av{};                       // as the core last changed it
    std::vector<retro_memory_descriptor> memory_map; // as the core last published it

    std::vector<Picture> pictures;
    std::vector<int16_t> samples; // stereo, interleaved
    // Set to false for long runs: a 320x240 picture takes 153,600 bytes, so 300 frames need about
    // 46 MB.
    bool keep_pictures = true;

    // A null path starts the core without content, by passing no info at all. Otherwise only the
    // path is given, with no data, so the core has to open the file itself.
    bool load(const char* path) {
        retro_game_info info{path, nullptr, 0, nullptr};
        loaded_ = load_game(path ? &info : nullptr);
        return loaded_;
    }
    void run_frames(int n) {
        for (int i = 0; i < n; ++i)
            run();
    }
    // Calls the core at once, outside run; dropped if no keyboard callback was registered.
    void key(bool down, unsigned code) {
        if (keyboard) keyboard(down, code, 0, 0);
    }

    unsigned (*api_version)() = nullptr;
    void (*set_environment)(retro_environment_t) = nullptr;
    void (*set_video_refresh)(retro_video_refresh_t) = nullptr;
    void (*set_audio_sample)(retro_audio_sample_t) = nullptr;
    void (*set_audio_sample_batch)(retro_audio_sample_batch_t) = nullptr;
    void (*set_input_poll)(retro_input_poll_t) = nullptr;
    void (*set_input_state)(retro_input_state_t) = nullptr;
    void (*init)() = nullptr;
    void (*deinit)() = nullptr;
    void (*get_system_info)(retro_system_info*) = nullptr;
    void (*get_system_av_info)(retro_system_av_info*) = nullptr;
    bool (*load_game)(const retro_game_info*) = nullptr;
    void (*unload_game)() = nullptr;
    void (*run)() = nullptr;
    void (*reset)() = nullptr;
    size_t (*serialize_size)() = nullptr;
    bool (*serialize)(void*, size_t) = nullptr;
    bool (*unserialize)(const void*, size_t) = nullptr;
    void* (*get_memory_data)(unsigned) = nullptr;
    size_t (*get_memory_size)(unsigned) = nullptr;
    unsigned (*get_region)() = nullptr;

  private:
    static inline RetroFrontend* current_ = nullptr;

    static bool environment(unsigned cmd, void* data) {
        RetroFrontend& f = *current_;
        switch (cmd) {
        case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
            *static_cast<const char**>(data) = f.system_dir.c_str();
            return true;
        // The format is stored before it is judged, so a refused one can be seen too.
        case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
            f.pixel_format = *static_cast<const unsigned*>(data);
            return f.pixel_format == RETRO_PIXEL_FORMAT_RGB565;
        case RETRO_ENVIRONMENT_SET_VARIABLES:
            // The array ends at an entry with a null key.
            for (auto* v = static_cast<const retro_variable*>(data); v->key; ++v)
                f.variables.push_back(std::string(v->key) + "=" + v->value);
            return true;
        // An option not set gives null and false. Otherwise the pointer leads into the map's
        // string and holds until that entry changes.
        case RETRO_ENVIRONMENT_GET_VARIABLE: {
            auto* v = static_cast<retro_variable*>(data);
            const auto it = f.options.find(v->key);
            v->value = it == f.options.end() ? nullptr : it->second.c_str();
            return it != f.options.end();
        }
        case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
            *static_cast<bool*>(data) = f.options_changed;
            f.options_changed = false;
            return true;
        case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
            f.keyboard = static_cast<const retro_keyboard_callback*>(data)->callback;
            return true;
        // Replaces the picture part only; the timing in av stays.
        case RETRO_ENVIRONMENT_SET_GEOMETRY:
            f.av.geometry = *static_cast<const retro_game_geometry*>(data);
            return true;
        case RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO:
            f.av = *static_cast<const retro_system_av_info*>(data);
            return true;
        case RETRO_ENVIRONMENT_SET_MEMORY_MAPS: {
            const auto* map = static_cast<const retro_memory_map*>(data);
            f.memory_map.assign(map->descriptors, map->descriptors + map->num_descriptors);
            return true;
        }
        case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
        case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
        case RETRO_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS: return true;
        default: return false;
        }
    }
    // Null data is libretro's way to repeat the last picture; nothing is added then, so pictures
    // can number fewer than frames run. The pitch is in bytes and may exceed a row (272 pixels
    // fill 544), hence the copy row by row.
    static void video(const void* data, unsigned width, unsigned height, size_t pitch) {
        RetroFrontend& f = *current_;
        if (!f.keep_pictures || !data) return;
        Picture p;
        p.width = width;
        p.height = height;
        p.pixels.resize(size_t(width) * height);
        for (unsigned y = 0; y < height; ++y)
            std::memcpy(&p.pixels[size_t(y) * width], static_cast<const uint8_t*>(data) + y * pitch,
                        width * sizeof(uint16_t));
        f.pictures.push_back(std::move(p));
    }
    static void sample(int16_t l, int16_t r) {
        current_->samples.push_back(l);
        current_->samples.push_back(r);
    }
    // Counts stereo frames, not values: 735 frames append 1,470 samples. Returning the full count
    // tells the core that everything was taken.
    static size_t batch(const int16_t* data, size_t frames) {
        current_->samples.insert(current_->samples.end(), data, data + 2 * frames);
        return frames;
    }
    static void poll() {}
    // Buttons read 1 while in pad. Keyboard queries get 0 here, as keys arrive through the
    // callback.
    static int16_t input(unsigned port, unsigned device, unsigned, unsigned id) {
        return port == 0 && device == RETRO_DEVICE_JOYPAD && current_->pad.count(id) ? 1 : 0;
    }

    void* handle_ = nullptr;
    std::string error_;
    bool ready_ = false;
    bool loaded_ = false;
};
