#pragma once

#include "audio/audio_engine.h"
#include "platform/timer_source.h"

#include <map>
#include <memory>
#include <vector>

namespace zd {

// The audio engine over SDL2_mixer. Every source is decoded whole into a chunk of the device's
// format (44.1 kHz, 16-bit, stereo), so any number of voices of any sources can sound at once,
// two music tracks crossfading included; mixer channels are added whenever all are busy.
//
// Everything the engine keeps lives on the event-loop thread: fades are stepped by a timer
// there, and a voice at another play speed gets a chunk resampled there (pitch and speed change
// together). The mixer's audio thread only reads the chunks of playing voices, which the engine
// neither changes nor frees while they play, and calls none of our code; the mixer's own calls
// take its lock.
//
// One engine may have the device open at a time.
class SdlAudioEngine : public AudioEngine {
public:
    // Fades step on timers of timers.
    explicit SdlAudioEngine(TimerSource& timers = TimerSource::real());
    ~SdlAudioEngine() override;
    SdlAudioEngine(const SdlAudioEngine&) = delete;
    SdlAudioEngine& operator=(const SdlAudioEngine&) = delete;

    static constexpr int kFrequency = 44100;
    static constexpr int kChannels = 2;
    // The play speeds a voice accepts.
    static constexpr double kMinSpeed = 0.1;
    static constexpr double kMaxSpeed = 10.0;

    // Starts opening the audio libraries on a worker thread, so that they are ready when the
    // first engine starts; the program calls it as it starts.
    static void preloadLibraries();

    QCoro::Task<void> start() override;
    QCoro::Task<AudioSourcePtr> load(std::string assetPath) override;
    QCoro::Task<VoiceHandle> play(AudioSourcePtr source, double volume, bool looping) override;
    QCoro::Task<void> stop(VoiceHandle handle) override;
    void setVolume(VoiceHandle handle, double volume) override;
    void fadeVolume(VoiceHandle handle, double target, std::chrono::milliseconds duration) override;
    void setRelativePlaySpeed(VoiceHandle handle, double speed) override;
    bool isVoiceHandleValid(VoiceHandle handle) const override;
    std::chrono::microseconds length(const AudioSource& source) const override;

    // Mixer channels allocated so far (they only grow).
    int channelCount() const { return static_cast<int>(m_channelOwners.size()); }

private:
    struct Voice;

    void requireStarted() const;
    Voice& liveVoice(VoiceHandle handle);
    int takeFreeChannel();
    void stepFades();

    TimerSource& m_timers;
    std::unique_ptr<Timer> m_fadeTimer;
    bool m_started = false;
    VoiceHandle m_lastHandle = 0;
    std::map<VoiceHandle, std::unique_ptr<Voice>> m_voices;
    // The handle of the voice last started on each channel, 0 for none.
    std::vector<VoiceHandle> m_channelOwners;
};

} // namespace zd
