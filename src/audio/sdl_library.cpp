#include "audio/sdl_library.h"

#include <dlfcn.h>

#include <future>
#include <mutex>
#include <thread>

namespace zd {

namespace {

struct Loaded {
    SdlApi api;
    std::string error;
    bool ok = false;
};

// Each library is kept open for the life of the process. Its calls are bound when first made:
// the engine makes a handful of the many thousand calls that SDL2_mixer and its codec and
// sound-server libraries bring, and binding them all at once was about a quarter of the
// processor time of opening them (libraries built to be bound at once still are).
void* openLibrary(const char* name, std::string& error) {
    void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = std::string(name) + " could not be opened: " + (reason != nullptr ? reason : "unknown reason");
    }
    return handle;
}

template <typename Function> bool bind(void* library, const char* symbol, Function& target, std::string& error) {
    target = reinterpret_cast<Function>(dlsym(library, symbol));
    if (target == nullptr) {
        error = std::string("the audio library has no ") + symbol;
        return false;
    }
    return true;
}

Loaded load() {
    Loaded loaded;
    void* sdl = openLibrary("libSDL2-2.0.so.0", loaded.error);
    if (sdl == nullptr) {
        return loaded;
    }
    void* mixer = openLibrary("libSDL2_mixer-2.0.so.0", loaded.error);
    if (mixer == nullptr) {
        return loaded;
    }
    SdlApi& api = loaded.api;
    std::string& error = loaded.error;
    loaded.ok = bind(sdl, "SDL_GetError", api.getError, error) && bind(sdl, "SDL_SetHint", api.setHint, error) &&
                bind(sdl, "SDL_SetMainReady", api.setMainReady, error) &&
                bind(sdl, "SDL_InitSubSystem", api.initSubSystem, error) &&
                bind(sdl, "SDL_QuitSubSystem", api.quitSubSystem, error) &&
                bind(sdl, "SDL_RWFromFile", api.rwFromFile, error) &&
                bind(mixer, "Mix_OpenAudioDevice", api.openAudioDevice, error) &&
                bind(mixer, "Mix_CloseAudio", api.closeAudio, error) &&
                bind(mixer, "Mix_AllocateChannels", api.allocateChannels, error) &&
                bind(mixer, "Mix_LoadWAV_RW", api.loadWavRw, error) &&
                bind(mixer, "Mix_FreeChunk", api.freeChunk, error) && bind(mixer, "Mix_Playing", api.playing, error) &&
                bind(mixer, "Mix_Volume", api.volume, error) &&
                bind(mixer, "Mix_PlayChannelTimed", api.playChannelTimed, error) &&
                bind(mixer, "Mix_HaltChannel", api.haltChannel, error);
    return loaded;
}

std::mutex g_mutex;
std::shared_future<Loaded> g_loaded;

// The one load of the process, started on first demand.
std::shared_future<Loaded> loading(bool onWorker) {
    const std::lock_guard lock(g_mutex);
    if (!g_loaded.valid()) {
        g_loaded = std::async(onWorker ? std::launch::async : std::launch::deferred, load).share();
    }
    return g_loaded;
}

} // namespace

void SdlLibrary::preload() { loading(true); }

const SdlApi* SdlLibrary::get(std::string* error) {
    const Loaded& loaded = loading(false).get();
    if (!loaded.ok) {
        if (error != nullptr) {
            *error = loaded.error;
        }
        return nullptr;
    }
    return &loaded.api;
}

} // namespace zd
