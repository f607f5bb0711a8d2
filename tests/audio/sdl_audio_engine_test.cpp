// The SDL2_mixer engine itself, on SDL's dummy driver and, to hear what it mixed, on its disk
// driver, which writes the mix to a file in the device's format (44.1 kHz, 16-bit, stereo).

#include "audio/sdl_audio_engine.h"

#include "data/database_test_support.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace zd {
namespace {

using namespace std::chrono_literals;
using test::runTask;

constexpr int kRate = SdlAudioEngine::kFrequency;

void put(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// A mono 16-bit WAV of a sine at hz, amplitude (0 .. 1) and length.
std::string toneWav(double hz, double amplitude, std::chrono::milliseconds length) {
    const auto frames = static_cast<uint32_t>(kRate * length.count() / 1000);
    std::string wav = "RIFF";
    put(wav, 36 + frames * 2, 4);
    wav += "WAVEfmt ";
    put(wav, 16, 4);
    put(wav, 1, 2);
    put(wav, 1, 2);
    put(wav, kRate, 4);
    put(wav, kRate * 2, 4);
    put(wav, 2, 2);
    put(wav, 16, 2);
    wav += "data";
    put(wav, frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const double value = amplitude * std::sin(2 * M_PI * hz * i / kRate);
        put(wav, static_cast<uint16_t>(static_cast<int16_t>(std::lround(value * 32767))), 2);
    }
    return wav;
}

// Waits on the event loop (fades step there) for real time.
void wait(std::chrono::milliseconds time) {
    QElapsedTimer clock;
    clock.start();
    test::spinUntil([&] { return clock.elapsed() >= time.count(); }, time + 1s);
}

class SdlAudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        assets.write("assets/audio/tone.wav", toneWav(441, 0.8, 200ms));
        assets.write("assets/audio/long.wav", toneWav(441, 0.8, 1500ms));
        assets.write("assets/audio/broken.wav", "RIFF this is no sound");
        assets.write("assets/audio/empty.wav", toneWav(441, 0.8, 0ms));
    }

    test::TempAssetRoot assets;
};

TEST_F(SdlAudioEngineTest, ASoundPlaysForItsLengthAndItsHandleNamesNoLaterVoice) {
    SdlAudioEngine engine;
    runTask(engine.start());
    const auto tone = runTask(engine.load("assets/audio/tone.wav"));
    EXPECT_EQ(engine.length(*tone), 200000us);

    QElapsedTimer clock;
    clock.start();
    const VoiceHandle first = runTask(engine.play(tone, 1.0, false));
    EXPECT_TRUE(engine.isVoiceHandleValid(first));
    EXPECT_TRUE(test::spinUntil([&] { return !engine.isVoiceHandleValid(first); }, 3s)) << "the voice ends by itself";
    // The device plays in real time: the voice ends once its 200 ms have been played.
    EXPECT_GE(clock.elapsed(), 150);
    const VoiceHandle second = runTask(engine.play(tone, 1.0, false));
    EXPECT_NE(second, first);
    EXPECT_TRUE(engine.isVoiceHandleValid(second));
    EXPECT_FALSE(engine.isVoiceHandleValid(first)) << "the ended voice's channel plays another voice now";
    EXPECT_THROW(engine.setVolume(first, 0.5), AudioError);
    EXPECT_THROW(runTask(engine.stop(first)), AudioError);
    runTask(engine.stop(second));
    EXPECT_FALSE(engine.isVoiceHandleValid(second));

    const auto empty = runTask(engine.load("assets/audio/empty.wav"));
    EXPECT_EQ(engine.length(*empty), 0us);
    EXPECT_FALSE(engine.isVoiceHandleValid(runTask(engine.play(empty, 1.0, false))));
}

TEST_F(SdlAudioEngineTest, VoicesAreNotLimitedByTheFirstChannels) {
    SdlAudioEngine engine;
    runTask(engine.start());
    const auto tone = runTask(engine.load("assets/audio/tone.wav"));
    std::vector<VoiceHandle> voices;
    for (int i = 0; i < 40; ++i) {
        voices.push_back(runTask(engine.play(tone, 0.1, true)));
    }
    for (const auto voice : voices) {
        EXPECT_TRUE(engine.isVoiceHandleValid(voice));
    }
    EXPECT_GE(engine.channelCount(), 40);
    for (const auto voice : voices) {
        runTask(engine.stop(voice));
    }
}

TEST_F(SdlAudioEngineTest, RefusesWhatItCannotDo) {
    SdlAudioEngine engine;
    EXPECT_THROW(runTask(engine.load("assets/audio/tone.wav")), AudioError) << "not started";
    runTask(engine.start());
    SdlAudioEngine second;
    EXPECT_THROW(runTask(second.start()), AudioError) << "one engine has the device at a time";

    for (const char* path : {"assets/audio/missing.wav", "assets/audio/broken.wav", "assets/../outside.wav",
                             "/etc/passwd", "assets/audio"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(runTask(engine.load(path)), AudioError);
    }
    const auto tone = runTask(engine.load("assets/audio/tone.wav"));
    const VoiceHandle voice = runTask(engine.play(tone, 1.0, true));
    for (const double speed : {0.0, -1.0, 50.0, std::nan("")}) {
        EXPECT_THROW(engine.setRelativePlaySpeed(voice, speed), AudioError) << speed;
    }
    EXPECT_THROW(engine.setVolume(voice + 1, 1.0), AudioError);
    EXPECT_THROW(engine.fadeVolume(voice + 1, 0.0, 100ms), AudioError);
    EXPECT_FALSE(engine.isVoiceHandleValid(voice + 1));
}

// The engine on the disk driver: what it mixed, read back from the file once the device closes.
class MixReadBack {
public:
    MixReadBack() {
        m_previousDriver = getenvString("SDL_AUDIODRIVER");
        m_file = m_dir.path().toStdString() + "/mix.raw";
        setenv("SDL_AUDIODRIVER", "disk", 1);
        // The driver writes at the pace of a real device, so waits and fades keep their time.
        setenv("SDL_DISKAUDIOFILE", m_file.c_str(), 1);
    }
    ~MixReadBack() {
        if (m_previousDriver) {
            setenv("SDL_AUDIODRIVER", m_previousDriver->c_str(), 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
        unsetenv("SDL_DISKAUDIOFILE");
    }

    // The left channel of everything written, as -1 .. 1.
    std::vector<double> samples() const {
        QFile file(QString::fromStdString(m_file));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        const QByteArray bytes = file.readAll();
        std::vector<double> left;
        for (qsizetype i = 0; i + 3 < bytes.size(); i += 4) {
            const auto low = static_cast<uint8_t>(bytes[i]);
            const auto high = static_cast<uint8_t>(bytes[i + 1]);
            left.push_back(static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8))) / 32768.0);
        }
        return left;
    }

private:
    static std::optional<std::string> getenvString(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    QTemporaryDir m_dir;
    std::string m_file;
    std::optional<std::string> m_previousDriver;
};

// The part of the mix that is not silence: its first and last loud sample.
struct Heard {
    std::size_t first = 0;
    std::size_t last = 0;
    double peak = 0;
    int zeroCrossings = 0;
    bool any = false;

    // Over the last 50 ms heard: the pitch at which the sound ended, whatever it began at.
    int endCrossings = 0;

    double seconds() const { return any ? static_cast<double>(last - first + 1) / kRate : 0.0; }
    double crossingsPerSecond() const { return any ? zeroCrossings / seconds() : 0.0; }
    double endCrossingsPerSecond() const { return endCrossings / 0.05; }
};

Heard listen(const std::vector<double>& mix) {
    Heard heard;
    constexpr double silence = 0.01;
    for (std::size_t i = 0; i < mix.size(); ++i) {
        if (std::fabs(mix[i]) > silence) {
            if (!heard.any) {
                heard.first = i;
                heard.any = true;
            }
            heard.last = i;
        }
        heard.peak = std::max(heard.peak, std::fabs(mix[i]));
    }
    const std::size_t endFrom = heard.last > heard.first + kRate / 20 ? heard.last - kRate / 20 : heard.first;
    for (std::size_t i = heard.first + 1; heard.any && i <= heard.last; ++i) {
        if ((mix[i - 1] < 0) != (mix[i] < 0)) {
            ++heard.zeroCrossings;
            heard.endCrossings += i > endFrom ? 1 : 0;
        }
    }
    return heard;
}

// Plays one scene on a fresh engine over the disk driver and gives back what was mixed.
template <typename Scene> Heard mixOf(Scene scene) {
    MixReadBack readBack;
    {
        SdlAudioEngine engine;
        runTask(engine.start());
        scene(engine);
        wait(100ms);
    }
    return listen(readBack.samples());
}

TEST_F(SdlAudioEngineTest, TheMixHoldsWhatWasPlayedAtItsVolumeSpeedAndFade) {
    const Heard plain = mixOf([](SdlAudioEngine& engine) {
        const auto tone = runTask(engine.load("assets/audio/tone.wav"));
        runTask(engine.play(tone, 0.5, false));
        wait(400ms);
    });
    ASSERT_TRUE(plain.any) << "the disk driver wrote the mix";
    EXPECT_NEAR(plain.peak, 0.4, 0.03) << "a tone of amplitude 0.8 at volume 0.5";
    EXPECT_NEAR(plain.seconds(), 0.2, 0.02);
    EXPECT_NEAR(plain.crossingsPerSecond(), 882, 30);

    const Heard fast = mixOf([](SdlAudioEngine& engine) {
        const auto tone = runTask(engine.load("assets/audio/tone.wav"));
        const VoiceHandle voice = runTask(engine.play(tone, 1.0, false));
        engine.setRelativePlaySpeed(voice, 2.0);
        wait(400ms);
    });
    ASSERT_TRUE(fast.any);
    // The mixer may have played a buffer or so before the speed changed; the end is at the new speed.
    EXPECT_NEAR(fast.endCrossingsPerSecond() / plain.endCrossingsPerSecond(), 2.0, 0.1) << "pitch doubles with speed";
    EXPECT_LT(fast.seconds(), 0.15) << "and the sound takes about half as long";
    EXPECT_NEAR(fast.peak, 0.8, 0.05);

    const Heard faded = mixOf([](SdlAudioEngine& engine) {
        const auto tone = runTask(engine.load("assets/audio/long.wav"));
        const VoiceHandle voice = runTask(engine.play(tone, 1.0, false));
        engine.fadeVolume(voice, 0.0, 300ms);
        wait(1700ms);
    });
    ASSERT_TRUE(faded.any);
    EXPECT_GT(faded.seconds(), 0.25) << "the fade takes its time";
    EXPECT_LT(faded.seconds(), 1.2) << "the 1.5 s tone falls silent once faded to 0";

    // Measured on the event loop, so a slow machine that stops late is not taken for a fault.
    double stoppedAfter = 0;
    const Heard stopped = mixOf([&stoppedAfter](SdlAudioEngine& engine) {
        const auto tone = runTask(engine.load("assets/audio/long.wav"));
        QElapsedTimer clock;
        clock.start();
        const VoiceHandle voice = runTask(engine.play(tone, 1.0, true));
        wait(150ms);
        runTask(engine.stop(voice));
        stoppedAfter = static_cast<double>(clock.elapsed()) / 1000;
        wait(600ms);
    });
    ASSERT_TRUE(stopped.any);
    EXPECT_LT(stopped.seconds(), stoppedAfter + 0.25) << "nothing is heard after the stop";
    EXPECT_LT(stopped.seconds(), 1.2);
}

} // namespace
} // namespace zd
