/*
 * Turns a sound id into a playing voice: the id's definition is looked up, its file is loaded or
 * taken from a cache, and the voice is started on the engine at a volume scaled by the user's
 * settings. init has to succeed first, since playing and stopping do nothing until then. The same
 * object holds the volumes and mutes, tells the music through a callback when one it depends on
 * changes, and writes them to the preferences. Coroutines that touch members after an await check
 * a life guard, because the player can be destroyed while they are suspended.
 */
#include "audio/audio_controller.h"

#include "audio/music_controller.h"
#include "audio/sdl_audio_engine.h"
#include "platform/async.h"
#include "platform/log.h"
#include "platform/number_format.h"
#include "platform/preferences.h"
#include "platform/random.h"
#include "utils/error_text.h"
#include "vfx/vfx_database.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <string_view>
#include <utility>
#include <variant>

namespace zd {

namespace {

std::unique_ptr<AudioController>& globalController() {
    static std::unique_ptr<AudioController> controller;
    return controller;
}

const char* flag(bool value) { return value ? "true" : "false"; }

// A volume within 0 .. 1; a value that is no number changes nothing.
double clampVolume(double volume, double current) {
    // std::clamp hands NaN back unchanged because both of its comparisons are false, so NaN is
    // caught first. Otherwise 1.7 becomes 1 and -0.2 becomes 0.
    return std::isnan(volume) ? current : std::clamp(volume, 0.0, 1.0);
}

} // namespace

AudioController& AudioController::instance() {
    auto& controller = globalController();
    if (!controller) {
        controller = std::make_unique<AudioController>(std::make_shared<SdlAudioEngine>());
    }
    return *controller;
}

// The old player is destroyed with its cached sounds, its settings and its musicVolumeCallback, so
// init has to run again and the music has to hook itself in again.
void AudioController::resetForTesting(std::shared_ptr<AudioEngine> engine) {
    globalController() = std::make_unique<AudioController>(std::move(engine));
}

AudioController::AudioController(std::shared_ptr<AudioEngine> engine) : m_engine(std::move(engine)) {}

void AudioController::log(const std::string& text) { logLine("[AudioController] " + text); }

// m_initialized is set only after a successful start, so calling this again after a failure starts
// the engine again, while a call after success returns at once.
QCoro::Task<void> AudioController::init() {
    if (m_initialized) {
        co_return;
    }
    const LifeGuard alive = m_life.guard();
    m_headless = false;
    std::exception_ptr failure;
    try {
        co_await m_engine->start();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    if (failure) {
        log("Failed to initialize audio engine: " + describeError(failure));
        co_return;
    }
    m_initialized = true;
    log("Audio engine initialized");
    loadVolumeSettings();
    log("Volume settings: master=" + formatNumber(m_masterVolume) + ", sfx=" + formatNumber(m_sfxVolume) +
        ", music=" + formatNumber(m_musicVolume) + ", muted=" + flag(m_muted));
}

void AudioController::loadVolumeSettings() {
    // Set before the first read, so a reading that stops halfway still counts as done and later
    // saves write all six values.
    m_settingsRead = true;
    // Read in this order; a value of another type ends the reading, keeping what it had read.
    try {
        const Preferences& store = Preferences::instance();
        // Returns false only for a key that exists but yields no value, which stops the chain of
        // && below. If the sound volume is such a key, the master volume just read stays, and the
        // music volume and the three mutes keep their earlier values. A missing key is no failure:
        // it gives the fallback and the reading goes on.
        const auto readVolume = [&store](const char* key, double fallback, double& into) {
            if (!store.containsKey(key)) {
                into = fallback;
                return true;
            }
            const auto value = store.getDouble(key);
            if (value) {
                into = *value;
            }
            return value.has_value();
        };
        const auto readFlag = [&store](const char* key, bool& into) {
            if (!store.containsKey(key)) {
                into = false;
                return true;
            }
            const auto value = store.getBool(key);
            if (value) {
                into = *value;
            }
            return value.has_value();
        };
        (void)(readVolume(kMasterVolumeKey, 1.0, m_masterVolume) && readVolume(kSfxVolumeKey, 1.0, m_sfxVolume) &&
               readVolume(kMusicVolumeKey, 0.6, m_musicVolume) && readFlag(kMutedKey, m_muted) &&
               readFlag(kSfxMutedKey, m_sfxMuted) && readFlag(kMusicMutedKey, m_musicMuted));
    } catch (...) {
        // An unreadable store leaves the values as they were.
    }
}

QCoro::Task<void> AudioController::saveVolumeSettings(const char* changedKey) {
    // The values are copied here, in the order they are written. The variant remembers whether an
    // entry is a volume or a flag, which picks setDouble or setBool below.
    const std::array<std::pair<const char*, std::variant<double, bool>>, 6> settings = {{
        {kMasterVolumeKey, m_masterVolume},
        {kSfxVolumeKey, m_sfxVolume},
        {kMusicVolumeKey, m_musicVolume},
        {kMutedKey, m_muted},
        {kSfxMutedKey, m_sfxMuted},
        {kMusicMutedKey, m_musicMuted},
    }};
    try {
        Preferences& store = Preferences::instance();
        for (const auto& [key, value] : settings) {
            // Compared as text, because two const char pointers would compare by address.
            if (!m_settingsRead && std::string_view(changedKey) != key) {
                continue;
            }
            const bool written = std::holds_alternative<double>(value) ? store.setDouble(key, std::get<double>(value))
                                                                       : store.setBool(key, std::get<bool>(value));
            if (!written) {
                // A failed write ends the save; what was written before stays.
                break;
            }
        }
    } catch (...) {
        // The change holds for this run only.
    }
    co_return;
}

void AudioController::updateMusicVolume() {
    if (musicVolumeCallback) {
        musicVolumeCallback();
    }
}

QCoro::Task<void> AudioController::setMasterVolume(double volume) {
    m_masterVolume = clampVolume(volume, m_masterVolume);
    updateMusicVolume();
    co_await saveVolumeSettings(kMasterVolumeKey);
}

// The music is not told, since its volume does not depend on this one. A voice that already plays
// keeps its volume, because the product is worked out once, when the voice starts.
QCoro::Task<void> AudioController::setSfxVolume(double volume) {
    m_sfxVolume = clampVolume(volume, m_sfxVolume);
    co_await saveVolumeSettings(kSfxVolumeKey);
}

QCoro::Task<void> AudioController::setMusicVolume(double volume) {
    m_musicVolume = clampVolume(volume, m_musicVolume);
    updateMusicVolume();
    co_await saveVolumeSettings(kMusicVolumeKey);
}

// Sounds that already play go on; the flag is read when a new sound is asked for. The music hears
// of the change through the callback.
QCoro::Task<void> AudioController::toggleMute() {
    m_muted = !m_muted;
    updateMusicVolume();
    co_await saveVolumeSettings(kMutedKey);
}

QCoro::Task<void> AudioController::toggleSfxMute() {
    m_sfxMuted = !m_sfxMuted;
    co_await saveVolumeSettings(kSfxMutedKey);
}

QCoro::Task<void> AudioController::toggleMusicMute() {
    m_musicMuted = !m_musicMuted;
    updateMusicVolume();
    co_await saveVolumeSettings(kMusicMutedKey);
}

QCoro::Task<std::optional<VoiceHandle>> AudioController::playSfx(std::string sfxId) {
    if (!m_initialized || m_muted || m_sfxMuted) {
        // The sound-effect mute is not shown; muted= is the master mute. A silent run (every
        // headless match) asks for sounds all the time: the line is built only when it goes out.
        if (logListening()) {
            log("Cannot play \"" + sfxId + "\": init=" + flag(m_initialized) + ", headless=" + flag(m_headless) +
                ", muted=" + flag(m_muted));
        }
        co_return std::nullopt;
    }
    const auto definition = VfxDatabase::instance().getSfx(sfxId);
    if (!definition) {
        log("SFX definition not found: " + sfxId);
        co_return std::nullopt;
    }
    log("Playing SFX: " + definition->id + " -> " + definition->asset_path);
    co_return co_await playSfxFromDefinition(definition);
}

// Shifts the pitch by a random share of the variance, up or down. With pitch 1, variance 0.1 and a
// draw of 0.75, the share is 2 * 0.75 - 1 = 0.5 and the result 1.05. The negated test also sends a
// NaN variance to the early return.
double AudioController::applyPitchVariance(double pitch, double variance) {
    if (!(variance > 0)) {
        return pitch;
    }
    SeededRandom random = SeededRandom::unseeded();
    return pitch + (2 * random.nextDouble() - 1) * variance;
}

QCoro::Task<std::optional<VoiceHandle>>
AudioController::playSfxFromDefinition(std::shared_ptr<const SfxDefinition> definition) {
    const LifeGuard alive = m_life.guard();
    const std::string& id = definition->id;
    if (definition->asset_path.empty()) {
        log("SFX " + id + " has no asset path");
        co_return std::nullopt;
    }
    const AudioSourcePtr source = co_await getOrLoadSource(definition->asset_path);
    if (!alive) {
        co_return std::nullopt;
    }
    if (!source) {
        log("Source load returned null for " + id + ", cannot play");
        co_return std::nullopt;
    }
    // Three factors multiply: 0.8 from the definition with sound volume 0.5 and master volume 0.5
    // gives 0.2.
    const double volume = definition->volume * m_sfxVolume * m_masterVolume;
    const double pitch = applyPitchVariance(definition->pitch, definition->pitch_variance);
    log("Playing " + id + ": vol=" + formatNumber(volume) + ", pitch=" + formatNumber(pitch));
    // Declared outside the try so that a failure after play, in setting the speed, still leaves
    // the handle known for the clean-up.
    std::optional<VoiceHandle> handle;
    // C++ does not allow co_await inside a catch block, and the clean-up awaits stopHandle, so the
    // exception is carried out of the block.
    std::exception_ptr failure;
    try {
        handle = co_await m_engine->play(source, volume, definition->loop);
        if (alive && pitch != 1.0) {
            m_engine->setRelativePlaySpeed(*handle, pitch);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return std::nullopt;
    }
    if (failure) {
        log("FAILED to play SFX " + id + ": " + describeError(failure));
        if (handle) {
            // The caller gets no handle to stop it with, so a voice whose speed could not be set
            // (a looping one would never end) is stopped here.
            co_await stopHandle(*handle);
        }
        co_return std::nullopt;
    }
    log("SFX " + id + " playing successfully (handle=" + formatNumber(*handle) + ")");
    // Every sound that starts gives music that failed to start another chance.
    detach(MusicController::instance().retryPendingContext(), "music retry");
    co_return handle;
}

// Returns a null pointer on failure and does not pass the engine's exception on, so callers need
// to test the result.
QCoro::Task<AudioSourcePtr> AudioController::getOrLoadSource(std::string path) {
    if (const auto cached = m_sources.find(path); cached != m_sources.end()) {
        log("Using cached source: " + path);
        // A copy: QCoro's co_return moves from any other lvalue, which would empty the cache.
        const AudioSourcePtr source = cached->second;
        co_return source;
    }
    const LifeGuard alive = m_life.guard();
    log("Loading new audio source: " + path);
    AudioSourcePtr source;
    std::exception_ptr failure;
    try {
        source = co_await m_engine->load(path);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return AudioSourcePtr();
    }
    if (failure || !source) {
        // Not remembered: the next play of the file tries again.
        log("FAILED to load audio source: " + path + " — " + (failure ? describeError(failure) : "no source"));
        co_return AudioSourcePtr();
    }
    // Two plays that loaded the file at once keep the first source in the cache.
    m_sources.try_emplace(path, source);
    log("Successfully loaded: " + path);
    co_return source;
}

// Takes no life guard because it touches no member after the await.
QCoro::Task<void> AudioController::stopHandle(VoiceHandle handle) {
    if (!m_initialized) {
        co_return;
    }
    try {
        co_await m_engine->stop(handle);
    } catch (...) {
        // A voice that has ended, or an engine failure: nothing to do.
    }
}

} // namespace zd
