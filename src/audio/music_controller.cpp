/*
 * Plays the music of one context at a time. A switch picks a track, loads it, fades the old voice
 * out and starts the new one silent with a fade up; in looping contexts with several tracks a
 * timer then leads on to the next. Switches, track changes, retries and stops first take a turn
 * from a shared queue, so one finishes before the next begins, and their helpers count on the
 * caller holding that turn. A context that fails to load or start can be kept as pending for a
 * later retry. A life guard tells resumed coroutines whether the player still exists.
 */
#include "audio/music_controller.h"

#include "audio/audio_controller.h"
#include "models/card_json_io.h"
#include "platform/asset_bundle.h"
#include "platform/async.h"
#include "platform/json_text.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "utils/error_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <limits>
#include <stdexcept>

namespace zd {

namespace {

std::unique_ptr<MusicController>& globalMusicController() {
    static std::unique_ptr<MusicController> controller;
    return controller;
}

const char* musicFlag(bool value) { return value ? "true" : "false"; }

AudioEngine& engine() { return AudioController::instance().engine(); }

std::chrono::milliseconds millis(int64_t ms) { return std::chrono::milliseconds(std::max<int64_t>(0, ms)); }

int timerMs(int64_t ms) { return static_cast<int>(std::clamp<int64_t>(ms, 0, std::numeric_limits<int>::max())); }

} // namespace

// Hands the music to one operation at a time, in the order they asked for it.
class MusicController::TurnQueue {
public:
    QCoro::Task<void> begin() {
        if (!m_busy) {
            m_busy = true;
            co_return;
        }
        const Completer<void> turn;
        m_waiting.push_back(turn);
        co_await turn;
    }

    // m_busy stays true when the turn is handed on. An operation that calls begin before the woken
    // one has run therefore queues up behind it.
    void end() {
        if (m_waiting.empty()) {
            m_busy = false;
            return;
        }
        // Taken out of the queue before it is completed, so a waiter that runs on at once and
        // calls end itself finds the next one in front.
        Completer<void> next = m_waiting.front();
        m_waiting.pop_front();
        next.complete();
    }

    // The player is gone: every waiting operation goes on, finds it gone and ends.
    void release() {
        // Emptied before anyone is woken, so an operation that ends its turn meanwhile finds
        // nobody waiting and completes no turn a second time.
        auto waiting = std::move(m_waiting);
        m_waiting.clear();
        for (auto& turn : waiting) {
            turn.complete();
        }
    }

private:
    bool m_busy = false;
    std::deque<Completer<void>> m_waiting;
};

namespace {

// One operation's turn, ended when the operation ends however it ends.
class Turn {
public:
    // The queue type is deduced, so this class need not name the controller's nested one. The
    // captured shared pointer keeps the queue alive until the turn has ended, even after the
    // player is gone.
    template <typename Queue> explicit Turn(std::shared_ptr<Queue> queue) : m_end([queue]() { queue->end(); }) {}
    ~Turn() { m_end(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    std::function<void()> m_end;
};

} // namespace

MusicController& MusicController::instance() {
    auto& controller = globalMusicController();
    if (!controller) {
        controller = std::make_unique<MusicController>(TimerSource::real());
    }
    return *controller;
}

void MusicController::resetForTesting(TimerSource& timers) {
    globalMusicController().reset();
    globalMusicController() = std::make_unique<MusicController>(timers);
}

MusicController::MusicController(TimerSource& timers)
    : m_timers(timers), m_random(SeededRandom::unseeded()), m_turns(std::make_shared<TurnQueue>()) {}

MusicController::~MusicController() {
    m_trackEndTimer.reset();
    m_turns->release();
}

void MusicController::log(const std::string& text) { logLine("[MusicController] " + text); }

// Runs fn in a later step of the event loop, if the player still exists. Timer callbacks go
// through here because what they start can destroy the timer, and with it the callback that would
// still be running.
void MusicController::later(std::function<void()> fn) {
    postToLoop([alive = m_life.guard(), fn = std::move(fn)]() {
        if (alive) {
            fn();
        }
    });
}

// The prefix counts only at the very start: battle.ogg becomes assets/audio/music/battle.ogg,
// while assets/x.ogg stays as it is.
std::string MusicController::resolveTrackPath(const std::string& track) {
    return track.rfind("assets/", 0) == 0 ? track : kMusicFolder + track;
}

// A configuration that fails to load still counts as initialised, so it is not read again;
// contexts stored before the fault stay usable.
QCoro::Task<void> MusicController::init() {
    if (m_initialized) {
        co_return;
    }
    AudioController::instance().musicVolumeCallback = [alive = m_life.guard(), this]() {
        if (alive) {
            refreshVolume();
        }
    };
    try {
        readConfig();
        m_initialized = true;
        log("Loaded " + formatNumber(static_cast<int64_t>(m_contexts.size())) + " music contexts");
    } catch (...) {
        log("Failed to load music config: " + describeError(std::current_exception()));
        m_initialized = true;
    }
}

void MusicController::readConfig() {
    std::string error;
    const auto text = AssetBundle::instance().loadString(kConfigPath, &error);
    if (!text) {
        throw std::runtime_error(std::string(kConfigPath) + ": " + error);
    }
    const Json document = parseJsonText(*text, kConfigPath);
    if (!document.is_object()) {
        throw std::runtime_error(std::string(kConfigPath) + ": the configuration is not a JSON object");
    }
    const auto contexts = document.find("contexts");
    if (contexts == document.end() || contexts->is_null()) {
        return;
    }
    // Each context is stored as soon as it is read, so a fault further on keeps those before it.
    for (const auto& [name, value] : cardjson::readObject(*contexts, "contexts").items()) {
        auto context = MusicContext::fromJson(name, value, cardjson::childPath("contexts", name));
        m_contexts.insert_or_assign(name, std::move(context));
    }
}

// A mute gives 0 and leaves the voice playing, so unmuting needs just a volume refresh. Otherwise
// a context at 0.5 with music volume 0.6 and master volume 1 gets 0.3.
double MusicController::targetVolume(double ownVolume) const {
    const AudioController& audio = AudioController::instance();
    if (audio.isMuted() || audio.isMusicMuted()) {
        return 0.0;
    }
    return ownVolume * audio.musicVolume() * audio.masterVolume();
}

QCoro::Task<void> MusicController::setContext(std::string name) {
    const LifeGuard alive = m_life.guard();
    // A share of its own keeps the queue alive if the player is destroyed during the wait.
    const auto turns = m_turns;
    co_await turns->begin();
    // Made before the liveness check, so leaving early ends the turn too.
    const Turn turn(turns);
    if (!alive) {
        co_return;
    }
    co_await switchTo(name);
}

// Expects the caller to hold the turn. A request for the current context does nothing, which keeps
// its music from starting over.
QCoro::Task<void> MusicController::switchTo(std::string name) {
    if (!AudioController::instance().isInitialized() || m_currentContext == name) {
        co_return;
    }
    const LifeGuard alive = m_life.guard();
    log("setContext: " + name + " (current: " + m_currentContext.value_or("null") + ")");
    const auto found = m_contexts.find(name);
    if (found == m_contexts.end()) {
        log("Music context not found: " + name);
        co_return;
    }
    const MusicContext context = found->second;
    co_await stopAllLayers();
    if (!alive) {
        co_return;
    }
    cancelTrackEndTimer();

    const auto track = pickRandomTrack(playableTracks(context.tracks), std::nullopt);
    if (!track || track->empty()) {
        log("No tracks for context " + name + ", stopping music");
        co_await fadeOutCurrent(context.crossfadeMs);
        if (!alive) {
            co_return;
        }
        m_currentContext = name;
        m_pendingContext.reset();
        co_return;
    }

    log("Playing track: " + *track + " for context " + name);
    const std::string path = resolveTrackPath(*track);
    const AudioSourcePtr source = co_await getOrLoadSource(path);
    if (!alive) {
        co_return;
    }
    if (!source) {
        // The music that plays goes on; the context is tried again later.
        m_currentContext = name;
        // Passing the path makes the retry depend on the file: once its failed loads have used up
        // the attempts, no retry is armed.
        armPendingRetry(name, path);
        co_return;
    }
    // The old track fades to silence first, then the new one fades in over the same time.
    co_await fadeOutCurrent(context.crossfadeMs);
    if (!alive) {
        co_return;
    }
    m_currentContext = name;
    m_currentTrack = *track;
    co_await startTrack(source, context, context.crossfadeMs);
}

QCoro::Task<void> MusicController::startTrack(AudioSourcePtr source, MusicContext context, int64_t fadeMs) {
    const LifeGuard alive = m_life.guard();
    const AudioController& audio = AudioController::instance();
    const bool muted = audio.isMuted() || audio.isMusicMuted();
    const double target = targetVolume(context.volume);
    // A looping context with several tracks changes tracks instead of looping one.
    const bool engineLoop = context.loop && context.tracks.size() <= 1;
    log("Playing music: targetVol=" + formatNumber(target) + ", fadeMs=" + formatNumber(fadeMs) +
        ", loop=" + musicFlag(engineLoop) + ", tracks=" + formatNumber(static_cast<int64_t>(context.tracks.size())));
    if (target <= 0 && !muted) {
        log("WARNING: \"" + context.name +
            "\" will be SILENT — targetVol is 0 but audio is not muted. context.volume=" +
            formatNumber(context.volume) + " x musicVolume=" + formatNumber(audio.musicVolume()) +
            " x masterVolume=" + formatNumber(audio.masterVolume()) + ". Check the music slider in Settings.");
    }
    std::exception_ptr failure;
    try {
        // The voice starts at 0 so that nothing is heard before the fade raises it to the target.
        const VoiceHandle handle = co_await engine().play(source, 0.0, engineLoop);
        if (!alive) {
            co_return;
        }
        // Stored before the fade, so that the voice can still be stopped if starting the fade
        // throws.
        m_currentVoice = handle;
        if (m_pendingContext == context.name) {
            m_pendingContext.reset();
        }
        m_retryBudget.recordContextSuccess(context.name);
        engine().fadeVolume(handle, target, millis(fadeMs));
        log("Music playing successfully, handle=" + formatNumber(handle) + ", fading to " + formatNumber(target) +
            " over " + formatNumber(fadeMs) + "ms");
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        log("Failed to play music track: " + describeError(failure));
        armPendingRetry(context.name, std::nullopt);
        co_return;
    }
    // The engine repeats the track of a looping one-track context, and a context without loop
    // plays its track once, so a timer is needed just for loop with several tracks.
    if (context.loop && context.tracks.size() > 1) {
        scheduleNextTrack(source, context);
    }
}

// Arms the one timer that ends in transitionToNextTrack. With a known length it fires once, early
// enough for the crossfade; without one it polls the voice.
void MusicController::scheduleNextTrack(const AudioSourcePtr& source, const MusicContext& context) {
    cancelTrackEndTimer();
    int64_t lengthMs = 0;
    try {
        lengthMs = std::chrono::duration_cast<std::chrono::milliseconds>(engine().length(*source)).count();
    } catch (...) {
        log("Could not get track length, falling back to poll: " + describeError(std::current_exception()));
        // Each tick asks whether the voice still plays; the answer is acted on a step later, and
        // only while this timer is still the one armed.
        m_trackEndTimer = m_timers.makeTimer(true, [this, context]() {
            const Timer* ticking = m_trackEndTimer.get();
            later([this, context, ticking]() {
                if (m_trackEndTimer.get() != ticking) {
                    return;
                }
                if (!m_currentVoice) {
                    cancelTrackEndTimer();
                    return;
                }
                bool ended = false;
                try {
                    ended = !engine().isVoiceHandleValid(*m_currentVoice);
                } catch (...) {
                    cancelTrackEndTimer();
                    return;
                }
                if (ended) {
                    // Cancelled before the change starts, or further ticks would find the voice
                    // ended and start the change again.
                    cancelTrackEndTimer();
                    detach(transitionToNextTrack(context), "music track change");
                }
            });
        });
        m_trackEndTimer->start(kLengthPollMs);
        return;
    }
    // If the crossfade took 3000 ms, a track of 180000 ms would hand over after 177000 ms. A track
    // no longer than the crossfade waits for its full length, which keeps the delay from going
    // negative.
    int64_t delayMs = lengthMs;
    if (lengthMs > kTrackCrossfadeMs) {
        delayMs = lengthMs - kTrackCrossfadeMs;
        log("Track length: " + formatNumber(lengthMs) + "ms, scheduling next track in " + formatNumber(delayMs) + "ms");
    }
    m_trackEndTimer = m_timers.makeTimer(false, [this, context]() {
        later([this, context]() { detach(transitionToNextTrack(context), "music track change"); });
    });
    m_trackEndTimer->start(timerMs(delayMs));
}

// Runs from the timer and not inside the turn that armed it, so it takes a turn of its own and
// then checks that its context is still the current one; a switch or stop may have come first.
QCoro::Task<void> MusicController::transitionToNextTrack(MusicContext context) {
    const LifeGuard alive = m_life.guard();
    const auto turns = m_turns;
    co_await turns->begin();
    const Turn turn(turns);
    if (!alive || m_currentContext != context.name) {
        co_return;
    }
    // The current track is excluded so that it does not follow itself, unless nothing else is
    // playable.
    const auto track = pickRandomTrack(playableTracks(context.tracks), m_currentTrack);
    if (!track) {
        co_return;
    }
    log("Transitioning to next track: " + *track + " (crossfade " + formatNumber(kTrackCrossfadeMs) + "ms)");
    const AudioSourcePtr source = co_await getOrLoadSource(resolveTrackPath(*track));
    if (!alive || !source || m_currentContext != context.name) {
        // The current track plays to its end, and nothing follows it.
        co_return;
    }
    if (m_currentVoice) {
        const VoiceHandle old = *m_currentVoice;
        try {
            engine().fadeVolume(old, 0.0, millis(kTrackCrossfadeMs));
        } catch (...) {
        }
        // From here the old voice belongs to stopLater; volume changes and stop no longer act on
        // it.
        m_currentVoice.reset();
        // Detached, so the new track starts while the old one still fades. A context switch, in
        // contrast, waits for the fade to end.
        detach(stopLater(old, kTrackCrossfadeMs), "music fade-out");
    }
    m_currentTrack = *track;
    co_await startTrack(source, context, kTrackCrossfadeMs);
}

QCoro::Task<void> MusicController::stopLater(VoiceHandle handle, int64_t delayMs) {
    const LifeGuard alive = m_life.guard();
    co_await pause(delayMs, alive);
    if (!alive) {
        co_return;
    }
    // The track may have ended by itself during the wait, and the engine throws for a handle
    // without a playing voice, so an error here is ignored.
    try {
        co_await engine().stop(handle);
    } catch (...) {
    }
}

void MusicController::armPendingRetry(const std::string& name, const std::optional<std::string>& onlyIfAssetLive) {
    if (m_retryBudget.isContextAbandoned(name)) {
        return;
    }
    // A track that can never load is not retried.
    if (onlyIfAssetLive && m_retryBudget.isPathAbandoned(*onlyIfAssetLive)) {
        return;
    }
    m_pendingContext = name;
}

// Does nothing while a voice is current, so a context that failed while older music went on stays
// pending until that voice is gone.
QCoro::Task<void> MusicController::retryPendingContext() {
    const LifeGuard alive = m_life.guard();
    const auto turns = m_turns;
    co_await turns->begin();
    const Turn turn(turns);
    if (!alive || !m_pendingContext || m_currentVoice) {
        co_return;
    }
    const std::string name = *m_pendingContext;
    // The retry is paid for before the attempt. switchTo can arm the context again if it fails, so
    // the budget is what ends the chain of retries.
    const auto retry = m_retryBudget.consumeContextRetry(name);
    m_pendingContext.reset();
    if (!retry) {
        log("Giving up on music context \"" + name + "\" after " + formatNumber(MusicRetryBudget::kMaxContextRetries) +
            " retries — staying silent");
        co_return;
    }
    // Not current any more, so that the switch is not taken as done already.
    m_currentContext.reset();
    log("Retrying pending music context: " + name + " (attempt " + formatNumber(*retry) + "/" +
        formatNumber(MusicRetryBudget::kMaxContextRetries) + ")");
    co_await switchTo(name);
}

// Returns null on failure. Callers hold the turn, so two loads of one path cannot overlap here.
QCoro::Task<AudioSourcePtr> MusicController::getOrLoadSource(std::string path) {
    if (const auto cached = m_trackSources.find(path); cached != m_trackSources.end()) {
        log("Using cached source: " + path);
        // A copy: QCoro's co_return moves from any other lvalue, which would empty the cache.
        const AudioSourcePtr source = cached->second;
        co_return source;
    }
    if (m_retryBudget.isPathAbandoned(path)) {
        co_return AudioSourcePtr();
    }
    const LifeGuard alive = m_life.guard();
    log("Loading music source: " + path);
    AudioSourcePtr source;
    std::exception_ptr failure;
    try {
        source = co_await engine().load(path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return AudioSourcePtr();
    }
    if (failure || !source) {
        // The first two failures of a path stay quiet; the third drops it for the run.
        if (m_retryBudget.recordLoadFailure(path)) {
            log("Failed to load music source after " + formatNumber(MusicRetryBudget::kMaxLoadAttempts) +
                " attempts: " + path + " (" + (failure ? describeError(failure) : "no source") +
                ") — disabled for this session");
        }
        co_return AudioSourcePtr();
    }
    m_trackSources[path] = source;
    m_retryBudget.recordLoadSuccess(path);
    log("Successfully loaded music source: " + path);
    co_return source;
}

// Returns after the fade has run its course and the voice is stopped, so the caller can start new
// music in silence. The pause lasts as long as the fade; a negative duration counts as 0.
QCoro::Task<void> MusicController::fadeOutCurrent(int64_t durationMs) {
    if (!m_currentVoice) {
        co_return;
    }
    const LifeGuard alive = m_life.guard();
    const VoiceHandle handle = *m_currentVoice;
    try {
        engine().fadeVolume(handle, 0.0, millis(durationMs));
    } catch (...) {
    }
    co_await pause(std::max<int64_t>(0, durationMs), alive);
    if (!alive) {
        co_return;
    }
    try {
        co_await engine().stop(handle);
    } catch (...) {
    }
    if (!alive) {
        co_return;
    }
    if (m_currentVoice == handle) {
        m_currentVoice.reset();
    }
}

// Draws from the tracks that differ from exclude: a, b and c without b leaves a or c. A single
// track is returned even when it is the excluded one, or a context could fall silent.
std::optional<std::string> MusicController::pickRandomTrack(const std::vector<std::string>& tracks,
                                                            const std::optional<std::string>& exclude) {
    if (tracks.empty()) {
        return std::nullopt;
    }
    if (tracks.size() == 1) {
        return tracks.front();
    }
    std::vector<std::string> candidates;
    for (const auto& track : tracks) {
        if (!exclude || track != *exclude) {
            candidates.push_back(track);
        }
    }
    if (candidates.empty()) {
        candidates = tracks;
    }
    return candidates[static_cast<size_t>(m_random.nextInt(static_cast<int64_t>(candidates.size())))];
}

std::vector<std::string> MusicController::playableTracks(const std::vector<std::string>& tracks) const {
    std::vector<std::string> playable;
    for (const auto& track : tracks) {
        // The budget knows resolved paths, so the entry is resolved for the question; the list
        // returned keeps the raw entries, which is the form m_currentTrack is compared in.
        if (!m_retryBudget.isPathAbandoned(resolveTrackPath(track))) {
            playable.push_back(track);
        }
    }
    return playable;
}

void MusicController::cancelTrackEndTimer() { m_trackEndTimer.reset(); }

QCoro::Task<void> MusicController::stopAllLayers() {
    const LifeGuard alive = m_life.guard();
    // A copy, because the player and its map can be destroyed during an await in the loop.
    const auto voices = m_layerVoices;
    for (const auto& [name, handle] : voices) {
        try {
            co_await engine().stop(handle);
        } catch (...) {
        }
        if (!alive) {
            co_return;
        }
    }
    m_layerVoices.clear();
    m_layerSources.clear();
}

// Runs as the sound player's callback. setVolume ends a running fade, so a change during the
// fade-in goes straight to the new volume.
void MusicController::refreshVolume() {
    if (!m_currentVoice || !m_currentContext) {
        return;
    }
    const auto context = m_contexts.find(*m_currentContext);
    if (context == m_contexts.end()) {
        return;
    }
    const double volume = targetVolume(context->second.volume);
    try {
        engine().setVolume(*m_currentVoice, volume);
        log("Volume refreshed to " + formatNumber(volume) + " for context " + context->first);
    } catch (...) {
    }
}

void MusicController::updateVolume() {
    if (!m_currentVoice || !m_currentContext) {
        return;
    }
    const auto context = m_contexts.find(*m_currentContext);
    if (context == m_contexts.end()) {
        return;
    }
    try {
        engine().setVolume(*m_currentVoice, targetVolume(context->second.volume));
    } catch (...) {
    }
    for (const auto& [name, handle] : m_layerVoices) {
        const MusicLayer* layer = context->second.layers.find(name);
        if (layer == nullptr) {
            continue;
        }
        try {
            engine().setVolume(handle, targetVolume(layer->volume));
        } catch (...) {
        }
    }
}

// Waits for its turn, so a switch under way finishes first and its music is then stopped.
QCoro::Task<void> MusicController::stop(int64_t fadeOutMs) {
    const LifeGuard alive = m_life.guard();
    const auto turns = m_turns;
    co_await turns->begin();
    const Turn turn(turns);
    if (!alive) {
        co_return;
    }
    log("Stopping music (context=" + m_currentContext.value_or("null") + ", fadeOut=" + formatNumber(fadeOutMs) +
        "ms)");
    cancelTrackEndTimer();
    co_await stopAllLayers();
    if (!alive) {
        co_return;
    }
    co_await fadeOutCurrent(fadeOutMs);
    if (!alive) {
        co_return;
    }
    // The pending retry stays, and so do the loaded tracks.
    m_currentContext.reset();
    m_currentTrack.reset();
}

} // namespace zd
