#pragma once

#include "audio/audio_engine.h"
#include "audio/sound_spot.h"
#include "models/ordered_string_map.h"

#include <QCoroTask>

#include <optional>
#include <string>
#include <vector>

namespace zd {

// The one door to sound for the rest of the program: start-up initialises the audio through it,
// the settings read and change the volumes and mutes through it, and the game plays sound spots
// and sound ids and switches the music through it. It hands the work to the sound-effect
// player (AudioController) and the music player (MusicController).
class SoundManager {
public:
    static constexpr const char* kSpotsPath = "assets/audio/sound_spots.json";

    static SoundManager& instance();
    // A fresh facade with no spots, as at process start (tests).
    static void resetForTesting();

    // Starts the sound-effect player, then the music player, then reads the sound spots (a broken
    // spots file keeps the spots read before the fault, silently). Runs once.
    QCoro::Task<void> init();
    bool isInitialized() const { return m_initialized; }

    // The spots in file order.
    std::vector<SoundSpot> allSpots() const;
    const OrderedStringMap<SoundSpot>& spots() const { return m_spots; }

    QCoro::Task<std::optional<VoiceHandle>> playSfx(std::string sfxId);
    // Plays the spot's sound; a spot that is missing or has no sound is logged and skipped.
    QCoro::Task<void> playSpot(std::string name);
    QCoro::Task<void> setMusicContext(std::string name);
    // Stops the music with the default fade.
    QCoro::Task<void> stopMusic();

    double masterVolume() const;
    double sfxVolume() const;
    double musicVolume() const;
    bool isMuted() const;
    bool isSfxMuted() const;
    bool isMusicMuted() const;

    // Each takes effect at once and completes once saved; the music follows master and music
    // volume and both mutes of its own.
    QCoro::Task<void> setMasterVolume(double volume);
    QCoro::Task<void> setSfxVolume(double volume);
    QCoro::Task<void> setMusicVolume(double volume);
    QCoro::Task<void> toggleMute();
    QCoro::Task<void> toggleSfxMute();
    QCoro::Task<void> toggleMusicMute();

private:
    void loadSpots();

    OrderedStringMap<SoundSpot> m_spots;
    bool m_initialized = false;
};

} // namespace zd
