#pragma once

#include "audio/audio_engine.h"
#include "audio/music_context.h"
#include "audio/music_retry_budget.h"
#include "platform/lifetime.h"
#include "platform/random.h"
#include "platform/timer_source.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zd {

// The process-wide music player. The music follows named contexts read from the music
// configuration: switching fades the music that plays out and a random track of the new
// context in; a looping context with several tracks moves on to another track 2 s before the
// current one ends, crossfading. Music that fails to load or start is remembered and retried
// after the next sound effect that starts, within the retry budget.
//
// Switches, retries, track changes and stops take turns: each waits until the one before has
// finished, so at any time only the current voice and voices fading out can be heard.
class MusicController {
public:
    static constexpr const char* kConfigPath = "assets/audio/music_config.json";
    static constexpr const char* kMusicFolder = "assets/audio/music/";
    static constexpr int64_t kTrackCrossfadeMs = 2000;
    static constexpr int64_t kDefaultStopFadeMs = 1500;
    static constexpr int kLengthPollMs = 1000;

    static MusicController& instance();
    // A fresh player, as at process start, whose track timers come from timers (tests).
    static void resetForTesting(TimerSource& timers = TimerSource::real());

    explicit MusicController(TimerSource& timers);
    ~MusicController();
    MusicController(const MusicController&) = delete;
    MusicController& operator=(const MusicController&) = delete;

    // Registers the volume refresh with the sound-effect player and reads the contexts. Runs once;
    // a broken configuration is logged and keeps the contexts read before the fault.
    QCoro::Task<void> init();
    // Switches the music to the named context; nothing while the sound-effect player has no
    // engine, or when the context is already current.
    QCoro::Task<void> setContext(std::string name);
    // Starts the pending context again when nothing plays, within the retry budget.
    QCoro::Task<void> retryPendingContext();
    // Fades out and stops all music; the current context becomes none.
    QCoro::Task<void> stop(int64_t fadeOutMs = kDefaultStopFadeMs);
    // The current voice at its target volume, with a log line.
    void refreshVolume();
    // The current voice and every layer voice at their target volumes.
    void updateVolume();

    bool isInitialized() const { return m_initialized; }
    const std::map<std::string, MusicContext>& contexts() const { return m_contexts; }
    const std::optional<std::string>& currentContext() const { return m_currentContext; }
    const std::optional<VoiceHandle>& currentVoice() const { return m_currentVoice; }
    const std::optional<std::string>& currentTrack() const { return m_currentTrack; }
    const std::optional<std::string>& pendingContext() const { return m_pendingContext; }
    const MusicRetryBudget& retryBudget() const { return m_retryBudget; }
    // Whether a timer that leads to the next track is armed.
    bool hasTrackEndTimer() const { return m_trackEndTimer && m_trackEndTimer->isActive(); }

    // The asset path of a track entry.
    static std::string resolveTrackPath(const std::string& track);

private:
    class TurnQueue;

    void readConfig();
    QCoro::Task<void> switchTo(std::string name);
    QCoro::Task<void> startTrack(AudioSourcePtr source, MusicContext context, int64_t fadeMs);
    void scheduleNextTrack(const AudioSourcePtr& source, const MusicContext& context);
    QCoro::Task<void> transitionToNextTrack(MusicContext context);
    void armPendingRetry(const std::string& name, const std::optional<std::string>& onlyIfAssetLive);
    QCoro::Task<AudioSourcePtr> getOrLoadSource(std::string path);
    // Fades the current voice to silence, stops it and forgets it unless another took its place.
    QCoro::Task<void> fadeOutCurrent(int64_t durationMs);
    QCoro::Task<void> stopLater(VoiceHandle handle, int64_t delayMs);
    std::optional<std::string> pickRandomTrack(const std::vector<std::string>& tracks,
                                               const std::optional<std::string>& exclude);
    std::vector<std::string> playableTracks(const std::vector<std::string>& tracks) const;
    void cancelTrackEndTimer();
    QCoro::Task<void> stopAllLayers();
    double targetVolume(double ownVolume) const;
    // Runs fn on a later step, unless this player is gone by then (timer callbacks go through it,
    // so no timer is destroyed inside its own callback).
    void later(std::function<void()> fn);
    static void log(const std::string& text);

    TimerSource& m_timers;
    std::map<std::string, MusicContext> m_contexts;
    SeededRandom m_random;
    bool m_initialized = false;
    std::optional<std::string> m_currentContext;
    std::optional<VoiceHandle> m_currentVoice;
    std::optional<std::string> m_currentTrack;
    std::unique_ptr<Timer> m_trackEndTimer;
    std::optional<std::string> m_pendingContext;
    std::map<std::string, VoiceHandle> m_layerVoices;
    std::map<std::string, AudioSourcePtr> m_layerSources;
    std::map<std::string, AudioSourcePtr> m_trackSources;
    MusicRetryBudget m_retryBudget;
    std::shared_ptr<TurnQueue> m_turns;
    Lifetime m_life;
};

} // namespace zd
