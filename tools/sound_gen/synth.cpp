/*
 * Builds sounds by summing layers into buffers of doubles at kRate and writes them out as WAV
 * files. The add functions and mixInto grow a buffer when needed and add to what it holds, so
 * layers may overlap in any order. The filters, reverb and drive rewrite the whole buffer, so they
 * affect the layers added before them and not those added after. finish belongs last, because it
 * sets the peak, trims and fades, and writeWav flattens whatever still exceeds 1.
 */
#include "synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

namespace zd::synth {

// Rounds to the nearest frame, so 0.002 s gives 88. Negative times become 0, because converting a
// negative double to an unsigned size is undefined.
std::size_t frames(double secondsLong) {
    return static_cast<std::size_t>(std::max(0.0, std::round(secondsLong * kRate)));
}

double seconds(std::size_t frame) { return static_cast<double>(frame) / kRate; }

// Note 69 is 440 Hz and each 12 notes double it, so 81 gives 880 Hz and 60 about 261.6 Hz.
double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

Curve constant(double value) {
    return [value](double) { return value; };
}

// Multiplies by equal ratios in equal times: 200 to 800 over 1 s passes 400 at 0.5 s. a must not
// be zero, and a and b must share a sign, since b / a is raised to a fraction. A duration of zero
// gives b at once.
Curve expGlide(double a, double b, double duration) {
    return [a, b, duration](double t) {
        const double x = duration > 0 ? std::clamp(t / duration, 0.0, 1.0) : 1.0;
        return a * std::pow(b / a, x);
    };
}

// Moves by equal amounts, so 200 to 800 passes 500 halfway. Unlike expGlide it can start at zero
// or cross it.
Curve linGlide(double a, double b, double duration) {
    return [a, b, duration](double t) {
        const double x = duration > 0 ? std::clamp(t / duration, 0.0, 1.0) : 1.0;
        return a + (b - a) * x;
    };
}

double Noise::next() {
    // A state of zero would stay zero through all three shifts, hence the 1 added to the seed.
    // Each call advances the state, so the order of calls decides who gets which value.
    m_state ^= m_state << 13;
    m_state ^= m_state >> 7;
    m_state ^= m_state << 17;
    // Dropping 11 bits leaves 53, which a double holds exactly. Dividing by 2^53 therefore cannot
    // round up to 1.
    return static_cast<double>(m_state >> 11) / 9007199254740992.0;
}

namespace {

// The correction that takes the step out of a naive saw or square near its jump.
double polyBlep(double phase, double dt) {
    // Runs from -1 at the jump to 0 one step later; the branch below runs from 0 up to 1 just
    // before it. The two windows stay apart only while dt is at most 0.5, which addTone ensures.
    if (phase < dt) {
        const double x = phase / dt;
        return x + x - x * x - 1.0;
    }
    if (phase > 1.0 - dt) {
        const double x = (phase - 1.0) / dt;
        return x * x + x + x + 1.0;
    }
    return 0.0;
}

} // namespace

double oscillator(Wave wave, double phase, double dt) {
    switch (wave) {
    case Wave::sine:
        return std::sin(2 * kPi * phase);
    case Wave::triangle:
        return 1.0 - 4.0 * std::fabs(phase - 0.5);
    case Wave::saw:
        // The bare saw leaps from 1 to -1 at the wrap. Subtracting the correction brings both
        // sides to 0 there.
        return 2.0 * phase - 1.0 - polyBlep(phase, dt);
    case Wave::square: {
        double value = phase < 0.5 ? 1.0 : -1.0;
        // The square jumps up at phase 0 and down at 0.5, so the second correction is shifted by
        // half a cycle and has the opposite sign.
        value += polyBlep(phase, dt);
        value -= polyBlep(std::fmod(phase + 0.5, 1.0), dt);
        return value;
    }
    }
    return 0.0;
}

double percussive(double t, double attack, double decay) {
    if (t < 0) {
        return 0;
    }
    if (t < attack) {
        return t / attack;
    }
    return std::exp(-(t - attack) / decay);
}

double adsr(double t, double attack, double decay, double sustain, double release, double length) {
    if (t < 0) {
        return 0;
    }
    double level;
    if (t < attack) {
        level = t / attack;
    } else if (t < attack + decay) {
        level = 1.0 - (1.0 - sustain) * (t - attack) / decay;
    } else {
        level = sustain;
    }
    // The release is counted back from length and scales whatever level the earlier stages gave,
    // even an unfinished attack. With sustain 0.6, length 1 and release 0.2, the level at 0.9 s is
    // 0.3.
    if (t > length - release) {
        level *= std::max(0.0, (length - t) / release);
    }
    return level;
}

void addTone(Samples& out, double start, double duration, Wave wave, const Curve& freq, const Curve& level,
             double gain) {
    const std::size_t first = frames(start);
    const std::size_t count = frames(duration);
    if (out.size() < first + count) {
        out.resize(first + count, 0.0);
    }
    double phase = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = seconds(i);
        // More than half a cycle per sample cannot be represented, and polyBlep's windows would
        // overlap.
        const double dt = std::min(0.5, freq(t) / kRate);
        out[first + i] += oscillator(wave, phase, dt) * level(t) * gain;
        // The phase is accumulated instead of computed from t, so a gliding frequency bends the
        // wave without jumps.
        phase += dt;
        phase -= std::floor(phase);
    }
}

void addFm(Samples& out, double start, double duration, const Curve& freq, double ratio, const Curve& index,
           const Curve& level, double gain) {
    const std::size_t first = frames(start);
    const std::size_t count = frames(duration);
    if (out.size() < first + count) {
        out.resize(first + count, 0.0);
    }
    double carrier = 0;
    double modulator = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = seconds(i);
        const double f = freq(t);
        // The index is in radians of carrier phase: at 0 this is a plain sine, and larger values
        // add overtones.
        out[first + i] += std::sin(2 * kPi * carrier + index(t) * std::sin(2 * kPi * modulator)) * level(t) * gain;
        carrier += f / kRate;
        // The modulator follows the carrier's current frequency, so the ratio holds while the
        // pitch glides.
        modulator += f * ratio / kRate;
        carrier -= std::floor(carrier);
        modulator -= std::floor(modulator);
    }
}

void addNoise(Samples& out, Noise& noise, double start, double duration, const Curve& level, double gain) {
    const std::size_t first = frames(start);
    const std::size_t count = frames(duration);
    if (out.size() < first + count) {
        out.resize(first + count, 0.0);
    }
    for (std::size_t i = 0; i < count; ++i) {
        // Takes one draw per frame, so bursts sharing a Noise depend on the lengths of the bursts
        // before them.
        out[first + i] += noise.bipolar() * level(seconds(i)) * gain;
    }
}

void lowpass(Samples& samples, const Curve& cutoff) {
    double state = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Recomputed for each sample because the cutoff moves. It is capped at 19845 Hz; at 1000
        // Hz, a is about 0.13, so the state covers 13% of the gap per sample.
        const double a = 1.0 - std::exp(-2 * kPi * std::min(cutoff(seconds(i)), kRate * 0.45) / kRate);
        state += a * (samples[i] - state);
        samples[i] = state;
    }
}

void highpass(Samples& samples, const Curve& cutoff) {
    double state = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double a = 1.0 - std::exp(-2 * kPi * std::min(cutoff(seconds(i)), kRate * 0.45) / kRate);
        state += a * (samples[i] - state);
        // The state is the low part, as in lowpass; subtracting it leaves the highs.
        samples[i] -= state;
    }
}

void bandpass(Samples& samples, const Curve& center, double q) {
    // A state-variable filter run twice per sample, which keeps it stable up to high centres.
    double low = 0;
    double band = 0;
    const double damping = 1.0 / std::max(0.5, q);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double fc = std::clamp(center(seconds(i)), 20.0, kRate * 0.3);
        // The rate is doubled here because the loop below steps the filter twice per sample.
        // Changing the number of passes means changing this too, or the centre shifts.
        const double f = 2.0 * std::sin(kPi * fc / (2.0 * kRate));
        for (int pass = 0; pass < 2; ++pass) {
            low += f * band;
            const double high = samples[i] - low - damping * band;
            band += f * high;
        }
        // Scaled so the centre passes at about its own level whatever the q.
        samples[i] = band * damping;
    }
}

// Lengthens the buffer by up to 1.2 s of ringing. size is the feedback of the combs and must stay
// below 1, or the echoes grow instead of dying away.
void reverb(Samples& samples, double wet, double size) {
    // Four damped feedback combs in parallel, then two all-pass stages: a small, smooth room.
    constexpr std::array<std::size_t, 4> combLengths = {1557, 1617, 1491, 1422};
    constexpr std::array<std::size_t, 2> allpassLengths = {556, 441};
    const std::size_t tail = frames(1.2);
    Samples input = samples;
    input.resize(samples.size() + tail, 0.0);
    Samples output(input.size(), 0.0);
    for (const std::size_t length : combLengths) {
        Samples line(length, 0.0);
        double damped = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < input.size(); ++i) {
            const double delayed = line[at];
            // Averaging with the previous value dulls each trip round the loop, so high tones fade
            // sooner than low ones.
            damped = delayed * 0.8 + damped * 0.2;
            line[at] = input[i] + damped * size;
            output[i] += delayed * 0.25;
            at = (at + 1) % length;
        }
    }
    for (const std::size_t length : allpassLengths) {
        Samples line(length, 0.0);
        std::size_t at = 0;
        for (double& value : output) {
            const double delayed = line[at];
            line[at] = value + delayed * 0.5;
            value = delayed - value * 0.5;
            at = (at + 1) % length;
        }
    }
    samples.resize(input.size(), 0.0);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Even at full wet, half of the dry signal remains; at 0.3 it keeps 0.85.
        samples[i] = input[i] * (1.0 - wet * 0.5) + output[i] * wet;
    }
    // Trim the silent end of the tail.
    while (!samples.empty() && std::fabs(samples.back()) < 1e-5) {
        samples.pop_back();
    }
}

void drive(Samples& samples, double amount) {
    // Dividing by this keeps an input of 1 at 1 while quieter values rise: with amount 2, 0.5
    // becomes about 0.79. An amount of zero would divide by zero.
    const double norm = std::tanh(amount);
    for (double& value : samples) {
        value = std::tanh(value * amount) / norm;
    }
}

void mixInto(Samples& out, const Samples& in, double start, double gain) {
    const std::size_t first = frames(start);
    if (out.size() < first + in.size()) {
        out.resize(first + in.size(), 0.0);
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        out[first + i] += in[i] * gain;
    }
}

void finish(Samples& samples, double peak) {
    double highest = 0;
    for (const double value : samples) {
        highest = std::max(highest, std::fabs(value));
    }
    // A silent buffer skips the scaling, which would divide by zero, and is then trimmed to
    // nothing.
    if (highest > 0) {
        for (double& value : samples) {
            value *= peak / highest;
        }
    }
    // The tail ends where it falls below -60 dB.
    std::size_t end = samples.size();
    while (end > 0 && std::fabs(samples[end - 1]) < 0.001) {
        --end;
    }
    samples.resize(end);
    // The fades take 88 and 529 frames, or the whole buffer if it is shorter. They follow the trim
    // so that the new last sample is the one brought to zero.
    const std::size_t in = std::min(samples.size(), frames(0.002));
    const std::size_t out = std::min(samples.size(), frames(0.012));
    for (std::size_t i = 0; i < in; ++i) {
        samples[i] *= static_cast<double>(i) / static_cast<double>(in);
    }
    for (std::size_t i = 0; i < out; ++i) {
        samples[samples.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
    }
}

namespace {

// Writes the low byte first whatever the host's byte order, as WAV requires.
void put16(std::ofstream& file, uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    file.write(bytes, 2);
}

void put32(std::ofstream& file, uint32_t value) {
    put16(file, static_cast<uint16_t>(value & 0xFFFF));
    put16(file, static_cast<uint16_t>(value >> 16));
}

} // namespace

bool writeWav(const std::string& path, const std::vector<const Samples*>& channels) {
    std::size_t length = 0;
    for (const Samples* channel : channels) {
        length = std::max(length, channel->size());
    }
    const auto channelCount = static_cast<uint16_t>(channels.size());
    // Two bytes per sample; the sizes in the header have 32 bits, which bounds the length of a
    // file.
    const auto dataBytes = static_cast<uint32_t>(length * channelCount * 2);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        return false;
    }
    file.write("RIFF", 4);
    // The header is 44 bytes, and this size leaves out the first 8.
    put32(file, 36 + dataBytes);
    file.write("WAVEfmt ", 8);
    put32(file, 16);
    put16(file, 1);
    put16(file, channelCount);
    put32(file, kRate);
    // Bytes per second, 176400 for stereo; the next field is the bytes per frame, 4 for stereo.
    put32(file, kRate * channelCount * 2);
    put16(file, static_cast<uint16_t>(channelCount * 2));
    put16(file, 16);
    file.write("data", 4);
    put32(file, dataBytes);
    for (std::size_t i = 0; i < length; ++i) {
        for (const Samples* channel : channels) {
            const double value = i < channel->size() ? (*channel)[i] : 0.0;
            // Clamped before rounding, so a loud value flattens at 32767 or -32767 instead of
            // wrapping to the opposite sign.
            const auto sample = static_cast<int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
            put16(file, static_cast<uint16_t>(sample));
        }
    }
    return static_cast<bool>(file);
}

} // namespace zd::synth
