#pragma once

#include "audio/audio_engine.h"
#include "platform/lifetime.h"

#include <QCoroTask>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zd {

struct SfxDefinition;

// The process-wide sound-effect player over the audio engine. It holds the three volumes and
// three mute flags (which the music player reads too) and keeps them in the preferences, plays
// sound definitions of the effect catalogue by id at their volume scaled by the user's, with
// their pitch varied at random, and keeps each loaded sound file for the run.
class AudioController {
public:
    static constexpr const char* kMasterVolumeKey = "audio_master_volume";
    static constexpr const char* kSfxVolumeKey = "audio_sfx_volume";
    static constexpr const char* kMusicVolumeKey = "audio_music_volume";
    static constexpr const char* kMutedKey = "audio_muted";
    static constexpr const char* kSfxMutedKey = "audio_sfx_muted";
    static constexpr const char* kMusicMutedKey = "audio_music_muted";

    // The one player, made on first use over the SDL2_mixer engine.
    static AudioController& instance();
    // A fresh player over engine, as at process start (tests).
    static void resetForTesting(std::shared_ptr<AudioEngine> engine);

    explicit AudioController(std::shared_ptr<AudioEngine> engine);
    AudioController(const AudioController&) = delete;
    AudioController& operator=(const AudioController&) = delete;

    AudioEngine& engine() { return *m_engine; }

    // Starts the engine and, once it runs, reads the volumes and mutes. Runs once; a failed start
    // is logged and leaves the player silent for the run, with the settings unread.
    QCoro::Task<void> init();

    // The handle of the voice that started, or nothing (refused, unknown, unloadable or failed;
    // each logged).
    QCoro::Task<std::optional<VoiceHandle>> playSfx(std::string sfxId);
    // Stops one voice; a voice that has ended or an engine failure is ignored.
    QCoro::Task<void> stopHandle(VoiceHandle handle);

    // Each changes its value at once (volumes clamped to 0 .. 1), brings the music in line where
    // the music hears it, then saves.
    QCoro::Task<void> setMasterVolume(double volume);
    QCoro::Task<void> setSfxVolume(double volume);
    QCoro::Task<void> setMusicVolume(double volume);
    QCoro::Task<void> toggleMute();
    QCoro::Task<void> toggleSfxMute();
    QCoro::Task<void> toggleMusicMute();

    bool isInitialized() const { return m_initialized; }
    bool isHeadless() const { return m_headless; }
    double masterVolume() const { return m_masterVolume; }
    double sfxVolume() const { return m_sfxVolume; }
    double musicVolume() const { return m_musicVolume; }
    bool isMuted() const { return m_muted; }
    bool isSfxMuted() const { return m_sfxMuted; }
    bool isMusicMuted() const { return m_musicMuted; }

    // Called after every change the music hears (the music player's volume refresh).
    std::function<void()> musicVolumeCallback;

private:
    QCoro::Task<std::optional<VoiceHandle>> playSfxFromDefinition(std::shared_ptr<const SfxDefinition> definition);
    static double applyPitchVariance(double pitch, double variance);
    QCoro::Task<AudioSourcePtr> getOrLoadSource(std::string path);
    void loadVolumeSettings();
    // Writes the six settings; in a run that never read them, only the one that changed, so
    // stored values the run never saw survive it.
    QCoro::Task<void> saveVolumeSettings(const char* changedKey);
    void updateMusicVolume();
    static void log(const std::string& text);

    std::shared_ptr<AudioEngine> m_engine;
    bool m_initialized = false;
    bool m_headless = false;
    double m_masterVolume = 1.0;
    double m_sfxVolume = 1.0;
    double m_musicVolume = 0.6;
    bool m_muted = false;
    bool m_sfxMuted = false;
    bool m_musicMuted = false;
    bool m_settingsRead = false;
    std::map<std::string, AudioSourcePtr> m_sources;
    Lifetime m_life;
};

} // namespace zd
