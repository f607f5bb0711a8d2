#include "audio/sdl_audio_engine.h"

#include "platform/asset_bundle.h"
#include "platform/number_format.h"

#include "audio/sdl_library.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

namespace zd {

namespace {

constexpr int kChunkFrames = 1024;
constexpr int kFirstChannels = 16;
constexpr int kFadeStepMs = 10;

// Only one engine opens the mixer at a time: the mixer is one per process.
bool g_deviceInUse = false;

// The audio library's calls; set by the first engine that starts, before any other call.
const SdlApi* g_sdl = nullptr;

std::string sdlError() {
    const char* text = g_sdl->getError();
    return text != nullptr && *text != '\0' ? text : "unknown SDL error";
}

// Samples of the device's format, interleaved, with a mixer chunk that points at them. The mixer
// never frees such a chunk (it did not allocate it); the samples go when the owner does.
struct PcmChunk {
    explicit PcmChunk(std::vector<Sint16> pcm) : samples(std::move(pcm)) {
        chunk.allocated = 0;
        chunk.abuf = reinterpret_cast<Uint8*>(samples.data());
        chunk.alen = static_cast<Uint32>(samples.size() * sizeof(Sint16));
        chunk.volume = MIX_MAX_VOLUME;
    }
    PcmChunk(const PcmChunk&) = delete;
    PcmChunk& operator=(const PcmChunk&) = delete;

    int64_t frames() const { return static_cast<int64_t>(samples.size()) / SdlAudioEngine::kChannels; }
    // The mixer takes a chunk it may change; it only reads ours.
    Mix_Chunk* mixChunk() const { return &chunk; }

    std::vector<Sint16> samples;
    mutable Mix_Chunk chunk{};
};

class SdlSource : public AudioSource {
public:
    explicit SdlSource(std::vector<Sint16> samples) : pcm(std::move(samples)) {}
    PcmChunk pcm;
};

int mixVolume(double volume) {
    if (!(volume > 0)) {
        return 0;
    }
    return static_cast<int>(std::lround(std::min(volume, 1.0) * MIX_MAX_VOLUME));
}

// The source resampled at speed from frame start on: to its end, or, for a looping voice, once
// round the whole source beginning at start, so that the result loops as the source would.
std::vector<Sint16> resample(const PcmChunk& source, double start, double speed, bool looping) {
    constexpr int channels = SdlAudioEngine::kChannels;
    const int64_t frames = source.frames();
    const int64_t outFrames = looping ? std::max<int64_t>(1, std::llround(static_cast<double>(frames) / speed))
                                      : static_cast<int64_t>((static_cast<double>(frames) - start) / speed);
    std::vector<Sint16> out(static_cast<size_t>(std::max<int64_t>(0, outFrames)) * channels);
    for (int64_t i = 0; i < outFrames; ++i) {
        double at = start + static_cast<double>(i) * speed;
        if (looping) {
            at = std::fmod(at, static_cast<double>(frames));
        }
        const auto first = std::min(static_cast<int64_t>(at), frames - 1);
        const int64_t second = looping ? (first + 1) % frames : std::min(first + 1, frames - 1);
        const double mix = at - static_cast<double>(first);
        for (int c = 0; c < channels; ++c) {
            const double a = source.samples[static_cast<size_t>(first * channels + c)];
            const double b = source.samples[static_cast<size_t>(second * channels + c)];
            out[static_cast<size_t>(i * channels + c)] = static_cast<Sint16>(std::lround(a + (b - a) * mix));
        }
    }
    return out;
}

} // namespace

struct SdlAudioEngine::Voice {
    struct Fade {
        double from;
        double to;
        int64_t durationMs;
        QElapsedTimer clock;
    };

    int channel = -1;
    std::shared_ptr<const SdlSource> source;
    // The chunk the channel plays when the voice is not at speed 1 from the start.
    std::unique_ptr<PcmChunk> resampled;
    bool looping = false;
    double volume = 1.0;
    double speed = 1.0;
    // The source frame at which the chunk that plays now began, and the time since.
    double startFrame = 0;
    QElapsedTimer sinceStart;
    std::optional<Fade> fade;

    // Where in the source the voice has got to, by the time it has played.
    double currentFrame() const {
        const auto frames = static_cast<double>(source->pcm.frames());
        const double played = static_cast<double>(sinceStart.nsecsElapsed()) * kFrequency / 1e9 * speed;
        const double at = startFrame + played;
        return looping ? std::fmod(at, frames) : std::min(at, frames);
    }
};

void SdlAudioEngine::preloadLibraries() { SdlLibrary::preload(); }

SdlAudioEngine::SdlAudioEngine(TimerSource& timers) : m_timers(timers) {
    m_fadeTimer = m_timers.makeTimer(true, [this]() { stepFades(); });
}

SdlAudioEngine::~SdlAudioEngine() {
    m_fadeTimer.reset();
    if (m_started) {
        // Halted first, so the audio thread reads no chunk once the voices free theirs.
        g_sdl->haltChannel(-1);
        m_voices.clear();
        g_sdl->closeAudio();
        g_sdl->quitSubSystem(SDL_INIT_AUDIO);
        g_deviceInUse = false;
    }
}

QCoro::Task<void> SdlAudioEngine::start() {
    if (m_started) {
        co_return;
    }
    if (g_deviceInUse) {
        throw AudioError("another audio engine has the device open");
    }
    std::string missing;
    g_sdl = SdlLibrary::get(&missing);
    if (g_sdl == nullptr) {
        throw AudioError("SDL audio could not start: " + missing);
    }
    g_sdl->setMainReady();
    // The audio subsystem brings SDL's event subsystem with it, which would otherwise take
    // SIGINT and SIGTERM for itself and leave the program running when it is asked to end.
    g_sdl->setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (g_sdl->initSubSystem(SDL_INIT_AUDIO) < 0) {
        throw AudioError("SDL audio could not start: " + sdlError());
    }
    // No format changes allowed: SDL converts to the device, and every chunk has our format.
    if (g_sdl->openAudioDevice(kFrequency, AUDIO_S16SYS, kChannels, kChunkFrames, nullptr, 0) < 0) {
        const std::string reason = sdlError();
        g_sdl->quitSubSystem(SDL_INIT_AUDIO);
        throw AudioError("the audio device could not be opened: " + reason);
    }
    m_channelOwners.assign(static_cast<size_t>(g_sdl->allocateChannels(kFirstChannels)), 0);
    m_started = true;
    g_deviceInUse = true;
}

void SdlAudioEngine::requireStarted() const {
    if (!m_started) {
        throw AudioError("the audio engine has not started");
    }
}

QCoro::Task<AudioSourcePtr> SdlAudioEngine::load(std::string assetPath) {
    requireStarted();
    std::string error;
    const auto file = AssetBundle::instance().resolve(assetPath, &error);
    if (!file) {
        throw AudioError(error);
    }
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(*file, ignored)) {
        throw AudioError(assetPath + ": no such sound file");
    }
    Mix_Chunk* decoded = g_sdl->loadWavRw(g_sdl->rwFromFile(file->c_str(), "rb"), 1);
    if (decoded == nullptr) {
        throw AudioError(assetPath + ": " + sdlError());
    }
    std::vector<Sint16> samples(decoded->alen / sizeof(Sint16));
    if (!samples.empty()) {
        std::memcpy(samples.data(), decoded->abuf, samples.size() * sizeof(Sint16));
    }
    g_sdl->freeChunk(decoded);
    co_return std::make_shared<const SdlSource>(std::move(samples));
}

int SdlAudioEngine::takeFreeChannel() {
    for (int channel = 0; channel < channelCount(); ++channel) {
        if (g_sdl->playing(channel) == 0) {
            // The voice that played here has ended; its handle names nothing from now on.
            if (const VoiceHandle previous = m_channelOwners[static_cast<size_t>(channel)]) {
                m_voices.erase(previous);
            }
            return channel;
        }
    }
    const int first = channelCount();
    const int allocated = g_sdl->allocateChannels(std::max(1, first * 2));
    m_channelOwners.resize(static_cast<size_t>(allocated), 0);
    if (allocated <= first) {
        throw AudioError("no mixer channel could be added");
    }
    return first;
}

QCoro::Task<VoiceHandle> SdlAudioEngine::play(AudioSourcePtr source, double volume, bool looping) {
    requireStarted();
    auto sdlSource = std::dynamic_pointer_cast<const SdlSource>(source);
    if (!sdlSource) {
        throw AudioError("the source was not loaded by this kind of engine");
    }
    const VoiceHandle handle = ++m_lastHandle;
    if (sdlSource->pcm.frames() == 0) {
        // Nothing to hear: a voice that has already ended.
        co_return handle;
    }
    const int channel = takeFreeChannel();
    g_sdl->volume(channel, mixVolume(volume));
    if (g_sdl->playChannelTimed(channel, sdlSource->pcm.mixChunk(), looping ? -1 : 0, -1) < 0) {
        throw AudioError("the sound could not be played: " + sdlError());
    }
    auto voice = std::make_unique<Voice>();
    voice->channel = channel;
    voice->source = std::move(sdlSource);
    voice->looping = looping;
    voice->volume = volume;
    voice->sinceStart.start();
    m_voices[handle] = std::move(voice);
    m_channelOwners[static_cast<size_t>(channel)] = handle;
    co_return handle;
}

bool SdlAudioEngine::isVoiceHandleValid(VoiceHandle handle) const {
    const auto found = m_voices.find(handle);
    return m_started && found != m_voices.end() &&
           m_channelOwners[static_cast<size_t>(found->second->channel)] == handle &&
           g_sdl->playing(found->second->channel) != 0;
}

SdlAudioEngine::Voice& SdlAudioEngine::liveVoice(VoiceHandle handle) {
    requireStarted();
    if (!isVoiceHandleValid(handle)) {
        throw AudioError("no voice plays under handle " + formatNumber(handle));
    }
    return *m_voices.at(handle);
}

QCoro::Task<void> SdlAudioEngine::stop(VoiceHandle handle) {
    Voice& voice = liveVoice(handle);
    const int channel = voice.channel;
    g_sdl->haltChannel(channel);
    m_channelOwners[static_cast<size_t>(channel)] = 0;
    m_voices.erase(handle);
    co_return;
}

void SdlAudioEngine::setVolume(VoiceHandle handle, double volume) {
    Voice& voice = liveVoice(handle);
    voice.fade.reset();
    voice.volume = volume;
    g_sdl->volume(voice.channel, mixVolume(volume));
}

void SdlAudioEngine::fadeVolume(VoiceHandle handle, double target, std::chrono::milliseconds duration) {
    Voice& voice = liveVoice(handle);
    if (duration.count() <= 0) {
        setVolume(handle, target);
        return;
    }
    voice.fade.emplace(Voice::Fade{voice.volume, target, duration.count(), {}});
    voice.fade->clock.start();
    if (!m_fadeTimer->isActive()) {
        m_fadeTimer->start(kFadeStepMs);
    }
}

void SdlAudioEngine::stepFades() {
    bool fading = false;
    for (auto& [handle, voice] : m_voices) {
        if (!voice->fade) {
            continue;
        }
        if (!isVoiceHandleValid(handle)) {
            voice->fade.reset();
            continue;
        }
        const auto& fade = *voice->fade;
        const double done = std::min(1.0, static_cast<double>(fade.clock.elapsed()) / fade.durationMs);
        voice->volume = fade.from + (fade.to - fade.from) * done;
        g_sdl->volume(voice->channel, mixVolume(voice->volume));
        if (done >= 1.0) {
            voice->fade.reset();
        } else {
            fading = true;
        }
    }
    if (!fading) {
        m_fadeTimer->stop();
    }
}

void SdlAudioEngine::setRelativePlaySpeed(VoiceHandle handle, double speed) {
    Voice& voice = liveVoice(handle);
    if (!(speed >= kMinSpeed && speed <= kMaxSpeed)) {
        throw AudioError("a play speed of " + formatNumber(speed) + " is outside " + formatNumber(kMinSpeed) + " .. " +
                         formatNumber(kMaxSpeed));
    }
    if (speed == voice.speed) {
        return;
    }
    const double at = voice.currentFrame();
    auto chunk = std::make_unique<PcmChunk>(resample(voice.source->pcm, at, speed, voice.looping));
    if (chunk->frames() == 0) {
        // At its very end: nothing is left to play faster.
        voice.speed = speed;
        return;
    }
    // Playing on the voice's own channel replaces what it played, under the mixer's lock; only
    // then is the chunk it played before let go.
    if (g_sdl->playChannelTimed(voice.channel, chunk->mixChunk(), voice.looping ? -1 : 0, -1) < 0) {
        throw AudioError("the play speed could not be changed: " + sdlError());
    }
    voice.resampled = std::move(chunk);
    voice.speed = speed;
    voice.startFrame = at;
    voice.sinceStart.start();
}

std::chrono::microseconds SdlAudioEngine::length(const AudioSource& source) const {
    const auto* sdlSource = dynamic_cast<const SdlSource*>(&source);
    if (sdlSource == nullptr) {
        throw AudioError("the source was not loaded by this kind of engine");
    }
    return std::chrono::microseconds(sdlSource->pcm.frames() * 1000000 / kFrequency);
}

} // namespace zd
