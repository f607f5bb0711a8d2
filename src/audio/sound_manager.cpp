/*
 * Passes sound requests on to two singletons, AudioController for effects, volumes and mutes and
 * MusicController for the music, and keeps only the table of spots itself. The table is filled in
 * init(), so playSpot() finds nothing before that has run. Volumes and mutes are read back from
 * AudioController rather than stored here, and a change that bears on the music is followed by a
 * call that makes MusicController take it up.
 */
#include "audio/sound_manager.h"

#include "audio/audio_controller.h"
#include "audio/music_controller.h"
#include "models/card_json_io.h"
#include "platform/asset_bundle.h"
#include "platform/json_text.h"
#include "platform/log.h"

#include <nlohmann/json.hpp>

namespace zd {

SoundManager& SoundManager::instance() {
    static SoundManager manager;
    return manager;
}

// Assigns over the one object instead of replacing it, so references handed out by instance() stay
// valid. The two controllers keep their state.
void SoundManager::resetForTesting() { instance() = SoundManager(); }

QCoro::Task<void> SoundManager::init() {
    if (m_initialized) {
        co_return;
    }
    co_await AudioController::instance().init();
    co_await MusicController::instance().init();
    loadSpots();
    // Set last, so when either controller throws, the manager stays uninitialised and a later call
    // tries again.
    m_initialized = true;
}

void SoundManager::loadSpots() {
    // Any fault ends the reading without a word; the spots stored before it stay.
    try {
        const auto text = AssetBundle::instance().loadString(kSpotsPath);
        if (!text) {
            return;
        }
        const Json document = parseJsonText(*text, kSpotsPath);
        if (!document.is_object()) {
            return;
        }
        const auto spots = document.find("spots");
        if (spots == document.end() || spots->is_null()) {
            return;
        }
        for (const auto& [name, value] : cardjson::readObject(*spots, "spots").items()) {
            // Each spot is stored as soon as it is read: a fault in the third of five leaves the
            // first two in the table.
            m_spots.set(name, SoundSpot::fromJson(value, cardjson::childPath("spots", name)));
        }
    } catch (...) {
    }
}

std::vector<SoundSpot> SoundManager::allSpots() const {
    std::vector<SoundSpot> spots;
    for (const auto& [name, spot] : m_spots) {
        spots.push_back(spot);
    }
    return spots;
}

QCoro::Task<std::optional<VoiceHandle>> SoundManager::playSfx(std::string sfxId) {
    co_return co_await AudioController::instance().playSfx(sfxId);
}

QCoro::Task<void> SoundManager::playSpot(std::string name) {
    const SoundSpot* spot = m_spots.find(name);
    // Covers both a name not in the table and a spot whose sfx_id was absent or null, since
    // fromJson() leaves the id empty then.
    if (spot == nullptr || spot->sfxId.empty()) {
        if (logListening()) {
            logLine("[SoundManager] Spot \"" + name + "\" has no SFX assigned");
        }
        co_return;
    }
    // The coroutine keeps its own copy of the id, so nothing from here on reads the table entry
    // while playback is awaited.
    const std::string sfxId = spot->sfxId;
    if (logListening()) {
        logLine("[SoundManager] playSpot: " + name + " -> sfxId=" + sfxId);
    }
    co_await AudioController::instance().playSfx(sfxId);
}

QCoro::Task<void> SoundManager::setMusicContext(std::string name) {
    co_await MusicController::instance().setContext(name);
}

QCoro::Task<void> SoundManager::stopMusic() { co_await MusicController::instance().stop(); }

double SoundManager::masterVolume() const { return AudioController::instance().masterVolume(); }
double SoundManager::sfxVolume() const { return AudioController::instance().sfxVolume(); }
double SoundManager::musicVolume() const { return AudioController::instance().musicVolume(); }
bool SoundManager::isMuted() const { return AudioController::instance().isMuted(); }
bool SoundManager::isSfxMuted() const { return AudioController::instance().isSfxMuted(); }
bool SoundManager::isMusicMuted() const { return AudioController::instance().isMusicMuted(); }

QCoro::Task<void> SoundManager::setMasterVolume(double volume) {
    co_await AudioController::instance().setMasterVolume(volume);
    // Comes after the wait because updateVolume() carries no value: the new volume has to be in
    // place already.
    MusicController::instance().updateVolume();
}

QCoro::Task<void> SoundManager::setSfxVolume(double volume) {
    // No music refresh follows, as the music's level does not depend on the effect volume.
    co_await AudioController::instance().setSfxVolume(volume);
}

QCoro::Task<void> SoundManager::setMusicVolume(double volume) {
    co_await AudioController::instance().setMusicVolume(volume);
    MusicController::instance().updateVolume();
}

QCoro::Task<void> SoundManager::toggleMute() {
    co_await AudioController::instance().toggleMute();
    // This mute covers the music too, hence the refresh that toggleSfxMute() goes without.
    MusicController::instance().updateVolume();
}

QCoro::Task<void> SoundManager::toggleSfxMute() { co_await AudioController::instance().toggleSfxMute(); }

QCoro::Task<void> SoundManager::toggleMusicMute() {
    co_await AudioController::instance().toggleMusicMute();
    MusicController::instance().updateVolume();
}

} // namespace zd
