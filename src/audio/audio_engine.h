#pragma once

// The audio engine the sound player and the music player play through. The program uses the
// SDL2_mixer engine (sdl_audio_engine.h); tests hand in a recording stand-in. Every operation
// runs on the event-loop thread; a failure throws AudioError with a readable reason, and the
// players catch it (no failure of the engine reaches their callers).

#include <QCoroTask>

#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace zd {

class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A loaded sound or track, decoded and ready to play any number of times at once. Only the
// engine that loaded it can play it.
class AudioSource {
public:
    virtual ~AudioSource() = default;
};
using AudioSourcePtr = std::shared_ptr<const AudioSource>;

// One playing voice. Handles are never reused: a handle whose voice has ended names no voice,
// not a later one.
using VoiceHandle = int64_t;

class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    // Opens the audio device. Nothing plays before; a failure leaves the engine unusable.
    virtual QCoro::Task<void> start() = 0;
    // Loads an asset path ("assets/audio/sfx/x.wav"); the path resolves inside the assets folder only.
    virtual QCoro::Task<AudioSourcePtr> load(std::string assetPath) = 0;
    // Starts a voice of the source at a volume (0 silent, 1 as recorded), repeating until stopped
    // when looping.
    virtual QCoro::Task<VoiceHandle> play(AudioSourcePtr source, double volume, bool looping) = 0;
    // Ends the voice at once. Throws for a handle that names no playing voice.
    virtual QCoro::Task<void> stop(VoiceHandle handle) = 0;
    // Sets the voice's volume at once, ending a fade that runs on it.
    virtual void setVolume(VoiceHandle handle, double volume) = 0;
    // Moves the voice's volume from where it is to target, evenly over duration; returns at once.
    virtual void fadeVolume(VoiceHandle handle, double target, std::chrono::milliseconds duration) = 0;
    // Plays the voice on at a relative speed (2 twice as fast and an octave higher).
    virtual void setRelativePlaySpeed(VoiceHandle handle, double speed) = 0;
    // Whether the handle names a voice that still plays.
    virtual bool isVoiceHandleValid(VoiceHandle handle) const = 0;
    // The source's playing time at speed 1.
    virtual std::chrono::microseconds length(const AudioSource& source) const = 0;
};

} // namespace zd
