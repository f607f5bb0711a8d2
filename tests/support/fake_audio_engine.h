#pragma once

// An audio engine that plays nothing and writes down every call, for tests of the sound and
// music players. Its start, loads and plays fail on demand; a fade lands at once on its target;
// loads can be held back until the test lets them through.

#include "audio/audio_engine.h"
#include "platform/async.h"
#include "platform/number_format.h"

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zd::test {

class FakeAudioEngine : public AudioEngine {
public:
    struct Source : AudioSource {
        explicit Source(std::string p) : path(std::move(p)) {}
        std::string path;
    };

    struct Voice {
        VoiceHandle handle = 0;
        std::string path;
        double volume = 0;
        bool looping = false;
        // Set only when the player changed it.
        std::optional<double> speed;
        bool playing = true;
    };

    // Failures on demand: a start error, errors by asset path (every load of it fails, and every
    // play of its source), an error for every play, and one for every speed change.
    std::optional<std::string> startError;
    std::map<std::string, std::string> loadErrors;
    std::map<std::string, std::string> playErrors;
    std::optional<std::string> playError;
    std::optional<std::string> speedError;
    // Lengths by asset path (a minute when not given); the paths whose length cannot be told.
    std::map<std::string, std::chrono::milliseconds> lengths;
    std::set<std::string> unknownLengths;
    // While set, every load waits for it to complete.
    std::optional<Completer<void>> loadGate;

    // Every call in order: "start", "load <path>", "play <path> volume=<v> loop=<b> -> <h>",
    // "stop <h>", "volume <h> <v>", "fade <h> <v> <ms>ms", "speed <h> <s>".
    std::vector<std::string> calls;
    std::map<VoiceHandle, Voice> voices;

    QCoro::Task<void> start() override {
        calls.push_back("start");
        if (startError) {
            throw AudioError(*startError);
        }
        co_return;
    }

    QCoro::Task<AudioSourcePtr> load(std::string assetPath) override {
        calls.push_back("load " + assetPath);
        if (loadGate) {
            const Completer<void> gate = *loadGate;
            co_await gate;
        }
        if (const auto error = loadErrors.find(assetPath); error != loadErrors.end()) {
            throw AudioError(error->second);
        }
        co_return std::make_shared<const Source>(assetPath);
    }

    QCoro::Task<VoiceHandle> play(AudioSourcePtr source, double volume, bool looping) override {
        const auto& path = static_cast<const Source&>(*source).path;
        const auto pathError = playErrors.find(path);
        if (playError || pathError != playErrors.end()) {
            calls.push_back("play " + path + " failed");
            throw AudioError(playError ? *playError : pathError->second);
        }
        const VoiceHandle handle = ++m_lastHandle;
        voices[handle] = Voice{handle, path, volume, looping, std::nullopt, true};
        calls.push_back("play " + path + " volume=" + formatNumber(volume) + " loop=" + (looping ? "true" : "false") +
                        " -> " + formatNumber(handle));
        co_return handle;
    }

    QCoro::Task<void> stop(VoiceHandle handle) override {
        calls.push_back("stop " + formatNumber(handle));
        live(handle).playing = false;
        co_return;
    }

    void setVolume(VoiceHandle handle, double volume) override {
        calls.push_back("volume " + formatNumber(handle) + " " + formatNumber(volume));
        live(handle).volume = volume;
    }

    void fadeVolume(VoiceHandle handle, double target, std::chrono::milliseconds duration) override {
        calls.push_back("fade " + formatNumber(handle) + " " + formatNumber(target) + " " +
                        formatNumber(static_cast<int64_t>(duration.count())) + "ms");
        live(handle).volume = target;
    }

    void setRelativePlaySpeed(VoiceHandle handle, double speed) override {
        calls.push_back("speed " + formatNumber(handle) + " " + formatNumber(speed));
        if (speedError) {
            throw AudioError(*speedError);
        }
        live(handle).speed = speed;
    }

    bool isVoiceHandleValid(VoiceHandle handle) const override {
        const auto found = voices.find(handle);
        return found != voices.end() && found->second.playing;
    }

    std::chrono::microseconds length(const AudioSource& source) const override {
        const auto& path = static_cast<const Source&>(source).path;
        if (unknownLengths.count(path)) {
            throw AudioError("length unknown for " + path);
        }
        const auto found = lengths.find(path);
        return found != lengths.end() ? std::chrono::microseconds(found->second) : std::chrono::minutes(1);
    }

    // The voice ends by itself, as at the end of its sound.
    void finish(VoiceHandle handle) { voices.at(handle).playing = false; }

    const Voice& voice(VoiceHandle handle) const { return voices.at(handle); }
    // The voices that still play, in the order they started.
    std::vector<Voice> playingVoices() const {
        std::vector<Voice> result;
        for (const auto& [handle, voice] : voices) {
            if (voice.playing) {
                result.push_back(voice);
            }
        }
        return result;
    }
    int loadCount(const std::string& path) const {
        int count = 0;
        for (const auto& call : calls) {
            count += call == "load " + path ? 1 : 0;
        }
        return count;
    }
    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> result;
        for (const auto& call : calls) {
            if (call.rfind(prefix, 0) == 0) {
                result.push_back(call);
            }
        }
        return result;
    }

private:
    Voice& live(VoiceHandle handle) {
        const auto found = voices.find(handle);
        if (found == voices.end() || !found->second.playing) {
            throw AudioError("no voice plays under handle " + formatNumber(handle));
        }
        return found->second;
    }

    VoiceHandle m_lastHandle = 0;
};

} // namespace zd::test
