#pragma once

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>

#include <string>

namespace zd {

// The SDL2 and SDL2_mixer calls the audio engine makes. The two libraries (and the forty-odd
// codec and sound-server libraries SDL2_mixer brings with it) are opened at run time rather than
// linked, so that starting the program does not wait for the dynamic linker to map and bind them
// all: the program starts opening them on a worker thread as it starts, and the engine takes
// them when it starts.
struct SdlApi {
    decltype(&::SDL_GetError) getError = nullptr;
    decltype(&::SDL_SetHint) setHint = nullptr;
    decltype(&::SDL_SetMainReady) setMainReady = nullptr;
    decltype(&::SDL_InitSubSystem) initSubSystem = nullptr;
    decltype(&::SDL_QuitSubSystem) quitSubSystem = nullptr;
    decltype(&::SDL_RWFromFile) rwFromFile = nullptr;
    decltype(&::Mix_OpenAudioDevice) openAudioDevice = nullptr;
    decltype(&::Mix_CloseAudio) closeAudio = nullptr;
    decltype(&::Mix_AllocateChannels) allocateChannels = nullptr;
    decltype(&::Mix_LoadWAV_RW) loadWavRw = nullptr;
    decltype(&::Mix_FreeChunk) freeChunk = nullptr;
    decltype(&::Mix_Playing) playing = nullptr;
    decltype(&::Mix_Volume) volume = nullptr;
    decltype(&::Mix_PlayChannelTimed) playChannelTimed = nullptr;
    decltype(&::Mix_HaltChannel) haltChannel = nullptr;
};

class SdlLibrary {
public:
    // Starts opening the libraries on a worker thread; later calls do nothing.
    static void preload();
    // The calls, once the libraries are open (waiting for a preload under way, or opening them
    // here when none was started); nothing when a library or a call is missing, the reason in
    // error. The outcome is kept: a missing library is not looked for again.
    static const SdlApi* get(std::string* error = nullptr);
};

} // namespace zd
