#pragma once

// A small deterministic synthesiser for the game's sound effects and music: oscillators,
// filtered noise, envelopes, a reverb and a 16-bit PCM WAV writer. Everything is computed from
// fixed seeds, so every build writes the same files.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zd::synth {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;
// A value over time in seconds (a frequency, a cutoff, a level).
using Curve = std::function<double(double)>;

std::size_t frames(double seconds);
double seconds(std::size_t frame);
double midiToHz(double note);

Curve constant(double value);
// From a to b over duration, then b; exponential suits pitches and cutoffs.
Curve expGlide(double a, double b, double duration);
Curve linGlide(double a, double b, double duration);

// A deterministic noise source (xorshift).
class Noise {
public:
    explicit Noise(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // Uniform in [0, 1).
    double next();
    // Uniform in [-1, 1).
    double bipolar() { return next() * 2 - 1; }

private:
    uint64_t m_state;
};

enum class Wave { sine, triangle, saw, square };

// One oscillator sample of wave at phase (0 .. 1) with phase step dt, band-limited for saw and square.
double oscillator(Wave wave, double phase, double dt);

// Envelopes of local time t.
double percussive(double t, double attack, double decay);
double adsr(double t, double attack, double decay, double sustain, double release, double length);

// Adds a tone to out from start for duration: wave at freq(t), times level(t) × gain.
void addTone(Samples& out, double start, double duration, Wave wave, const Curve& freq, const Curve& level,
             double gain);
// Frequency modulation: a sine carrier at freq(t) whose phase is moved by a sine at ratio × freq,
// depth index(t).
void addFm(Samples& out, double start, double duration, const Curve& freq, double ratio, const Curve& index,
           const Curve& level, double gain);
// A noise burst, shaped by level(t).
void addNoise(Samples& out, Noise& noise, double start, double duration, const Curve& level, double gain);

// Filters over the whole buffer, their frequency following a curve of time.
void lowpass(Samples& samples, const Curve& cutoff);
void highpass(Samples& samples, const Curve& cutoff);
// A resonant band-pass (state-variable), q about 0.5 (wide) to 20 (narrow).
void bandpass(Samples& samples, const Curve& center, double q);

// A small room reverb mixed in at wet.
void reverb(Samples& samples, double wet, double size = 0.84);
void drive(Samples& samples, double amount);
void mixInto(Samples& out, const Samples& in, double start, double gain);

// Scales to the peak, with short fades at both ends so nothing clicks.
void finish(Samples& samples, double peak);

// Writes 16-bit PCM at kRate; channels 1 (one buffer) or 2 (left and right). False on a write error.
bool writeWav(const std::string& path, const std::vector<const Samples*>& channels);

} // namespace zd::synth
