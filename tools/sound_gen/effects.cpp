// The game's sound effects, each built from tones and filtered noise to sound like its name.

#include "sounds.h"

#include "synth.h"

#include <cmath>
#include <utility>

namespace zd::sounds {

using namespace synth;

namespace {

Curve perc(double attack, double decay) {
    return [attack, decay](double t) { return percussive(t, attack, decay); };
}

Curve envelope(double attack, double decay, double sustain, double release, double length) {
    return [=](double t) { return adsr(t, attack, decay, sustain, release, length); };
}

// A bell-like ping: a few inharmonic partials that die away, the higher ones faster.
void addBell(Samples& out, double start, double hz, double decay, double gain) {
    const double ratios[] = {1.0, 2.76, 5.4, 8.93};
    const double levels[] = {1.0, 0.5, 0.25, 0.12};
    for (int i = 0; i < 4; ++i) {
        addTone(out, start, decay * 5, Wave::sine, constant(hz * ratios[i]), perc(0.002, decay / (1 + i * 0.8)),
                gain * levels[i]);
    }
}

// A soft chime: a sine with its octave, gently struck.
void addChime(Samples& out, double start, double hz, double decay, double gain) {
    addTone(out, start, decay * 5, Wave::sine, constant(hz), perc(0.004, decay), gain);
    addTone(out, start, decay * 4, Wave::sine, constant(hz * 2), perc(0.004, decay * 0.5), gain * 0.35);
    addTone(out, start, decay * 3, Wave::sine, constant(hz * 3.01), perc(0.002, decay * 0.25), gain * 0.12);
}

// Noise through a band-pass whose centre moves along center, shaped by level.
Samples whoosh(uint64_t seed, double length, const Curve& center, double q, const Curve& level) {
    Noise noise(seed);
    Samples out;
    addNoise(out, noise, 0, length, level, 1.0);
    bandpass(out, center, q);
    return out;
}

// A short burst of crackles: random clicks whose rate and loudness follow density.
void addCrackle(Samples& out, uint64_t seed, double start, double length, const Curve& density, double gain) {
    Noise noise(seed);
    const std::size_t count = frames(length);
    Samples clicks(count, 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = seconds(i);
        if (noise.next() < density(t) / kRate) {
            const double level = 0.4 + 0.6 * noise.next();
            for (std::size_t k = 0; k < 40 && i + k < count; ++k) {
                clicks[i + k] += noise.bipolar() * level * std::exp(-static_cast<double>(k) / 8.0);
            }
        }
    }
    highpass(clicks, constant(1500));
    mixInto(out, clicks, start, gain);
}

// A low thump whose pitch falls fast: the body of every heavy hit.
void addThump(Samples& out, double start, double fromHz, double toHz, double decay, double gain) {
    addTone(out, start, decay * 6, Wave::sine, expGlide(fromHz, toHz, decay * 0.8), perc(0.002, decay), gain);
}

} // namespace

// --- ice ------------------------------------------------------------------------------------

Samples iceCast() {
    // Frost gathering: a rising hiss and a rising run of glassy bells.
    Samples out = whoosh(101, 0.9, expGlide(2500, 7000, 0.8), 2.0, envelope(0.35, 0.2, 0.6, 0.35, 0.9));
    for (auto& v : out) {
        v *= 0.5;
    }
    const double notes[] = {88, 91, 95, 98, 100};
    for (int i = 0; i < 5; ++i) {
        addBell(out, 0.08 + i * 0.11, midiToHz(notes[i]), 0.18, 0.35);
    }
    reverb(out, 0.35);
    finish(out, 0.85);
    return out;
}

Samples iceWhoosh() {
    // A cold, bright rush of air past the ear.
    Samples out = whoosh(102, 0.55, expGlide(1500, 6000, 0.45), 3.0, envelope(0.12, 0.1, 0.7, 0.3, 0.55));
    Noise sparkle(103);
    for (int i = 0; i < 6; ++i) {
        addTone(out, 0.1 + sparkle.next() * 0.3, 0.12, Wave::sine, constant(5000 + sparkle.next() * 3000),
                perc(0.002, 0.03), 0.12);
    }
    finish(out, 0.85);
    return out;
}

Samples iceShatter() {
    // Ice breaking apart: a hard crack, then a spray of glassy shards.
    Samples out;
    Noise noise(104);
    addNoise(out, noise, 0, 0.08, perc(0.001, 0.02), 1.0);
    highpass(out, constant(2000));
    for (int i = 0; i < 28; ++i) {
        const double at = 0.01 + noise.next() * noise.next() * 0.45;
        addTone(out, at, 0.2, Wave::sine, constant(2200 + noise.next() * 6000), perc(0.001, 0.02 + noise.next() * 0.05),
                0.18 + noise.next() * 0.15);
    }
    Samples tail = whoosh(105, 0.5, constant(6000), 1.5, perc(0.005, 0.12));
    mixInto(out, tail, 0.0, 0.35);
    reverb(out, 0.2);
    finish(out, 0.9);
    return out;
}

Samples iceFreeze() {
    // Water locking into ice: crackles that slow down over a high, thinning tone.
    Samples out;
    addCrackle(out, 106, 0, 1.0, linGlide(260, 25, 1.0), 0.7);
    addTone(
        out, 0, 1.0, Wave::sine, [](double t) { return 1760 * (1 + 0.004 * std::sin(2 * kPi * 7 * t)); },
        envelope(0.05, 0.3, 0.4, 0.5, 1.0), 0.22);
    addTone(out, 0, 1.0, Wave::sine, constant(2637), envelope(0.1, 0.3, 0.3, 0.5, 1.0), 0.1);
    Samples frost = whoosh(107, 1.0, expGlide(8000, 3000, 1.0), 1.0, envelope(0.02, 0.2, 0.3, 0.6, 1.0));
    mixInto(out, frost, 0, 0.4);
    reverb(out, 0.25);
    finish(out, 0.85);
    return out;
}

Samples iceCrack() {
    // A sharp crack of ice under strain, with a tiny ring.
    Samples out;
    Noise noise(108);
    addNoise(out, noise, 0, 0.05, perc(0.0005, 0.008), 1.0);
    addNoise(out, noise, 0.035, 0.05, perc(0.0005, 0.01), 0.7);
    highpass(out, constant(2500));
    addTone(out, 0.0, 0.3, Wave::sine, constant(3520), perc(0.001, 0.05), 0.25);
    addTone(out, 0.035, 0.3, Wave::sine, constant(4186), perc(0.001, 0.04), 0.18);
    finish(out, 0.9);
    return out;
}

// --- summons --------------------------------------------------------------------------------

Samples summonHoly() {
    // A radiant choir swell in C major with a bell on top.
    Samples out;
    const double chord[] = {60, 64, 67, 72, 76};
    for (const double note : chord) {
        for (const double detune : {-0.08, 0.0, 0.08}) {
            const double hz = midiToHz(note + detune);
            addTone(
                out, 0, 1.6, Wave::triangle, [hz](double t) { return hz * (1 + 0.003 * std::sin(2 * kPi * 5 * t)); },
                envelope(0.45, 0.3, 0.7, 0.6, 1.6), 0.07);
        }
    }
    lowpass(out, expGlide(1200, 4000, 0.8));
    addBell(out, 0.4, midiToHz(84), 0.3, 0.25);
    addBell(out, 0.55, midiToHz(91), 0.3, 0.18);
    reverb(out, 0.45);
    finish(out, 0.85);
    return out;
}

Samples summonDark() {
    // Something rising from below: a low minor cluster swelling out of a growl.
    Samples out;
    for (const double note : {33.0, 36.0, 40.0, 45.0}) {
        const double hz = midiToHz(note);
        addTone(
            out, 0, 1.6, Wave::saw, [hz](double t) { return hz * (1 + 0.06 * std::min(t, 0.6)); },
            envelope(0.7, 0.3, 0.7, 0.5, 1.6), 0.18);
    }
    lowpass(out, expGlide(150, 900, 1.1));
    Samples breath = whoosh(110, 1.6, expGlide(200, 700, 1.4), 1.5, envelope(0.9, 0.2, 0.5, 0.4, 1.6));
    mixInto(out, breath, 0, 0.5);
    addThump(out, 1.0, 90, 35, 0.25, 0.6);
    drive(out, 2.0);
    reverb(out, 0.4);
    finish(out, 0.9);
    return out;
}

Samples summonArcane() {
    // A quick rising run of magical bells over a shimmering tone.
    Samples out;
    const double run[] = {72, 76, 78, 83, 84, 88, 90, 95};
    for (int i = 0; i < 8; ++i) {
        addFm(out, i * 0.07, 0.6, constant(midiToHz(run[i])), 3.5, linGlide(2.0, 0.2, 0.4), perc(0.002, 0.12), 0.22);
    }
    addFm(
        out, 0, 1.3, constant(midiToHz(60)), 2.0, [](double t) { return 1.5 + std::sin(2 * kPi * 3 * t); },
        envelope(0.3, 0.3, 0.6, 0.5, 1.3), 0.2);
    reverb(out, 0.45);
    finish(out, 0.85);
    return out;
}

Samples summonStone() {
    // A great stone block set down: a deep thud with grinding gravel after it.
    Samples out;
    addThump(out, 0, 110, 32, 0.28, 1.0);
    Noise noise(111);
    Samples grind;
    addNoise(grind, noise, 0, 0.9, envelope(0.005, 0.1, 0.35, 0.6, 0.9), 1.0);
    lowpass(grind, expGlide(2000, 300, 0.8));
    mixInto(out, grind, 0, 0.6);
    addCrackle(out, 112, 0.05, 0.7, linGlide(180, 10, 0.7), 0.35);
    drive(out, 1.5);
    reverb(out, 0.2);
    finish(out, 0.95);
    return out;
}

// --- weapons --------------------------------------------------------------------------------

Samples slashSwing() {
    // A blade cutting the air: a fast falling swish.
    Samples out = whoosh(120, 0.35, expGlide(3500, 700, 0.28), 2.5, envelope(0.06, 0.05, 0.8, 0.2, 0.35));
    finish(out, 0.9);
    return out;
}

Samples stabThrust() {
    // A short lunge ending in a metallic shink.
    Samples out = whoosh(121, 0.2, expGlide(1200, 2800, 0.15), 2.0, envelope(0.04, 0.04, 0.6, 0.1, 0.2));
    for (const double hz : {3150.0, 4710.0, 6230.0}) {
        addTone(out, 0.15, 0.3, Wave::sine, constant(hz), perc(0.001, 0.05), 0.3);
    }
    finish(out, 0.9);
    return out;
}

Samples crushHit() {
    // A heavy blunt blow: a low thump and a crunch.
    Samples out;
    addThump(out, 0, 130, 40, 0.14, 1.0);
    Noise noise(122);
    Samples crunch;
    addNoise(crunch, noise, 0, 0.3, perc(0.001, 0.05), 1.0);
    lowpass(crunch, constant(1800));
    mixInto(out, crunch, 0, 0.8);
    addCrackle(out, 123, 0, 0.15, constant(400), 0.3);
    drive(out, 2.5);
    finish(out, 0.95);
    return out;
}

Samples arrowWhoosh() {
    // An arrow flying past: a thin whistle that drops as it goes.
    Samples out = whoosh(124, 0.4, expGlide(2800, 1500, 0.4), 8.0, envelope(0.1, 0.1, 0.7, 0.2, 0.4));
    addTone(out, 0, 0.4, Wave::sine, expGlide(2600, 1500, 0.4), envelope(0.12, 0.1, 0.5, 0.2, 0.4), 0.15);
    finish(out, 0.85);
    return out;
}

Samples arrowHit() {
    // An arrow striking wood: a dry thunk and a short quiver.
    Samples out;
    Noise noise(125);
    addNoise(out, noise, 0, 0.02, perc(0.0005, 0.004), 0.8);
    addThump(out, 0, 420, 180, 0.04, 0.9);
    addTone(
        out, 0.01, 0.25, Wave::triangle, [](double t) { return 95 * (1 + 0.05 * std::sin(2 * kPi * 28 * t)); },
        perc(0.002, 0.07), 0.35);
    lowpass(out, constant(3000));
    finish(out, 0.9);
    return out;
}

// --- fire, shadow, light --------------------------------------------------------------------

Samples fireBurst() {
    // Flames bursting out: a roaring rush that flickers and crackles.
    Noise flicker(130);
    double slow = 0;
    Samples out = whoosh(131, 0.9, expGlide(300, 1400, 0.25), 0.7, envelope(0.03, 0.2, 0.6, 0.5, 0.9));
    for (std::size_t i = 0; i < out.size(); ++i) {
        slow += (flicker.next() - slow) * 0.002;
        out[i] *= 0.6 + 0.8 * slow;
    }
    addThump(out, 0, 90, 45, 0.12, 0.5);
    addCrackle(out, 132, 0.05, 0.8, linGlide(90, 20, 0.8), 0.4);
    drive(out, 1.8);
    finish(out, 0.9);
    return out;
}

Samples shadowCharge() {
    // Dark power building: a low hum that climbs and throbs faster.
    Samples out;
    addTone(out, 0, 1.2, Wave::saw, expGlide(55, 165, 1.1), envelope(0.6, 0.2, 0.9, 0.15, 1.2), 0.5);
    addTone(out, 0, 1.2, Wave::saw, expGlide(55.6, 167, 1.1), envelope(0.6, 0.2, 0.9, 0.15, 1.2), 0.5);
    lowpass(out, expGlide(200, 1500, 1.1));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = seconds(i);
        out[i] *= 0.6 + 0.4 * std::sin(2 * kPi * (4 * t + 4 * t * t));
    }
    Samples air = whoosh(133, 1.2, expGlide(300, 1200, 1.1), 2.0, envelope(0.8, 0.2, 0.8, 0.15, 1.2));
    mixInto(out, air, 0, 0.4);
    reverb(out, 0.25);
    finish(out, 0.85);
    return out;
}

Samples shadowExplosion() {
    // A deep, dark boom with a long rumble.
    Samples out;
    addThump(out, 0, 85, 28, 0.45, 1.0);
    Noise noise(134);
    Samples blast;
    addNoise(blast, noise, 0, 1.3, perc(0.003, 0.3), 1.0);
    lowpass(blast, expGlide(2500, 150, 0.9));
    mixInto(out, blast, 0, 0.9);
    addTone(out, 0.02, 1.0, Wave::sine, constant(midiToHz(41)), perc(0.01, 0.3), 0.25);
    addTone(out, 0.02, 1.0, Wave::sine, constant(midiToHz(47)), perc(0.01, 0.3), 0.2);
    drive(out, 2.2);
    reverb(out, 0.35);
    finish(out, 0.95);
    return out;
}

Samples holyBeam() {
    // A beam of light: a bright, shimmering chord of fifths, held and let go.
    Samples out;
    for (const double note : {72.0, 79.0, 84.0, 91.0}) {
        for (const double detune : {-0.1, 0.1}) {
            const double hz = midiToHz(note + detune);
            addTone(
                out, 0, 1.2, Wave::sine, [hz](double t) { return hz * (1 + 0.002 * std::sin(2 * kPi * 6 * t)); },
                envelope(0.08, 0.2, 0.75, 0.4, 1.2), 0.12);
        }
    }
    Samples shine = whoosh(135, 1.2, constant(7000), 3.0, envelope(0.1, 0.2, 0.6, 0.4, 1.2));
    mixInto(out, shine, 0, 0.25);
    reverb(out, 0.4);
    finish(out, 0.8);
    return out;
}

Samples healSparkle() {
    // Gentle healing: little twinkles rising up a major pentatonic scale.
    Samples out;
    const double notes[] = {79, 81, 84, 86, 88, 91, 93, 96};
    for (int i = 0; i < 8; ++i) {
        addChime(out, i * 0.07, midiToHz(notes[i]), 0.12, 0.3);
    }
    addTone(out, 0, 0.9, Wave::sine, constant(midiToHz(72)), envelope(0.2, 0.2, 0.5, 0.4, 0.9), 0.15);
    reverb(out, 0.45);
    finish(out, 0.8);
    return out;
}

Samples darkCast() {
    // A dark incantation: a whispering swirl over a low, uneasy interval.
    Samples out = whoosh(
        140, 0.8, [](double t) { return 500 + 350 * std::sin(2 * kPi * 2.5 * t); }, 3.0,
        envelope(0.15, 0.2, 0.7, 0.3, 0.8));
    addTone(out, 0, 0.8, Wave::saw, constant(midiToHz(38)), envelope(0.15, 0.2, 0.7, 0.3, 0.8), 0.2);
    addTone(out, 0, 0.8, Wave::saw, constant(midiToHz(39)), envelope(0.15, 0.2, 0.7, 0.3, 0.8), 0.16);
    lowpass(out, constant(1800));
    reverb(out, 0.3);
    finish(out, 0.85);
    return out;
}

Samples darkProjectile() {
    // A bolt of darkness in flight: a buzzing, wobbling hum that falls away.
    Samples out;
    for (const double detune : {0.0, 0.3, -0.25}) {
        addTone(
            out, 0, 0.6, Wave::saw,
            [detune](double t) {
                return midiToHz(50 + detune) * (1 + 0.03 * std::sin(2 * kPi * 9 * t)) * (1 - 0.25 * t);
            },
            envelope(0.05, 0.1, 0.8, 0.2, 0.6), 0.3);
    }
    lowpass(out, constant(1100));
    Samples air = whoosh(141, 0.6, expGlide(900, 500, 0.6), 2.0, envelope(0.05, 0.1, 0.6, 0.2, 0.6));
    mixInto(out, air, 0, 0.5);
    finish(out, 0.85);
    return out;
}

Samples darkImpact() {
    // The bolt landing: a muffled heavy hit that rings with a dissonant tritone.
    Samples out;
    addThump(out, 0, 100, 38, 0.18, 1.0);
    Noise noise(142);
    Samples hit;
    addNoise(hit, noise, 0, 0.4, perc(0.001, 0.08), 1.0);
    lowpass(hit, constant(900));
    mixInto(out, hit, 0, 0.7);
    addTone(out, 0.01, 0.8, Wave::triangle, constant(midiToHz(45)), perc(0.01, 0.25), 0.3);
    addTone(out, 0.01, 0.8, Wave::triangle, constant(midiToHz(51)), perc(0.01, 0.22), 0.25);
    drive(out, 1.8);
    reverb(out, 0.25);
    finish(out, 0.95);
    return out;
}

Samples spellBuffShimmer() {
    // Strength flowing in: a rising shimmer over a swelling major triad.
    Samples out;
    for (const double note : {67.0, 71.0, 74.0}) {
        addTone(out, 0, 0.9, Wave::triangle, constant(midiToHz(note)), envelope(0.3, 0.2, 0.7, 0.3, 0.9), 0.15);
    }
    addFm(out, 0, 0.9, expGlide(800, 2400, 0.7), 2.01, constant(1.2), envelope(0.2, 0.2, 0.6, 0.3, 0.9), 0.15);
    Noise noise(150);
    for (int i = 0; i < 10; ++i) {
        addChime(out, 0.1 + i * 0.06, 2000 + i * 320 + noise.next() * 150, 0.06, 0.12);
    }
    reverb(out, 0.4);
    finish(out, 0.8);
    return out;
}

// --- match moments and the interface --------------------------------------------------------

Samples turnBellPlayer() {
    // Your turn: a bright bell that rises a fifth.
    Samples out;
    addBell(out, 0, midiToHz(76), 0.25, 0.5);
    addBell(out, 0.16, midiToHz(83), 0.35, 0.55);
    reverb(out, 0.3);
    finish(out, 0.8);
    return out;
}

Samples turnBellOpponent() {
    // The other side's turn: a lower, darker bell that falls a fourth.
    Samples out;
    addBell(out, 0, midiToHz(69), 0.25, 0.5);
    addBell(out, 0.18, midiToHz(64), 0.35, 0.55);
    lowpass(out, constant(2500));
    reverb(out, 0.3);
    finish(out, 0.8);
    return out;
}

Samples phaseChimeDraw() {
    // The draw phase: one light chime.
    Samples out;
    addChime(out, 0, midiToHz(79), 0.18, 0.6);
    reverb(out, 0.25);
    finish(out, 0.7);
    return out;
}

Samples phaseChimeMain() {
    // The main phase: an open fifth, struck together.
    Samples out;
    addChime(out, 0, midiToHz(72), 0.25, 0.5);
    addChime(out, 0.01, midiToHz(79), 0.25, 0.45);
    reverb(out, 0.25);
    finish(out, 0.7);
    return out;
}

Samples phaseDrumBattle() {
    // The battle phase: three war-drum hits, the last the hardest.
    Samples out;
    const double hits[][2] = {{0.0, 0.7}, {0.18, 0.7}, {0.42, 1.0}};
    Noise noise(160);
    for (const auto& hit : hits) {
        addThump(out, hit[0], 150, 70, 0.16, hit[1]);
        Samples skin;
        addNoise(skin, noise, 0, 0.1, perc(0.001, 0.025), 1.0);
        lowpass(skin, constant(2500));
        mixInto(out, skin, hit[0], 0.35 * hit[1]);
    }
    drive(out, 1.5);
    reverb(out, 0.25);
    finish(out, 0.9);
    return out;
}

Samples phaseChimeEnd() {
    // The end phase: two soft chimes falling to rest.
    Samples out;
    addChime(out, 0, midiToHz(79), 0.2, 0.5);
    addChime(out, 0.17, midiToHz(72), 0.3, 0.5);
    reverb(out, 0.3);
    finish(out, 0.7);
    return out;
}

Samples cardWhoosh() {
    // A card slapped onto the table: a soft swish and a papery snap.
    Samples out = whoosh(170, 0.25, expGlide(1500, 3500, 0.2), 1.5, envelope(0.05, 0.05, 0.6, 0.12, 0.25));
    Noise noise(171);
    Samples snap;
    addNoise(snap, noise, 0, 0.05, perc(0.0005, 0.01), 1.0);
    bandpass(snap, constant(2500), 1.2);
    mixInto(out, snap, 0.2, 1.2);
    finish(out, 0.85);
    return out;
}

Samples cardDrawFlick() {
    // A card drawn from the deck: a quick papery flick.
    Samples out;
    Noise noise(172);
    addNoise(out, noise, 0, 0.08, perc(0.002, 0.02), 1.0);
    addNoise(out, noise, 0.05, 0.1, perc(0.002, 0.03), 0.6);
    highpass(out, constant(2000));
    bandpass(out, expGlide(3000, 5000, 0.12), 1.0);
    finish(out, 0.8);
    return out;
}

Samples cardDiscardBurn() {
    // A card burned away: a flare, then crackles fizzling out.
    Samples out = whoosh(173, 0.8, expGlide(600, 2500, 0.3), 0.8, envelope(0.03, 0.2, 0.4, 0.5, 0.8));
    addCrackle(out, 174, 0.02, 0.8, linGlide(220, 20, 0.8), 0.6);
    finish(out, 0.8);
    return out;
}

Samples fanfareVictory() {
    // Victory: a bright brass fanfare climbing to a held C major chord.
    Samples out;
    const double line[][3] = {{67, 0.0, 0.16}, {67, 0.18, 0.1},  {72, 0.3, 0.3}, {76, 0.62, 0.16},
                              {79, 0.8, 0.3},  {76, 1.12, 0.14}, {79, 1.28, 0.9}};
    for (const auto& note : line) {
        const double hz = midiToHz(note[0]);
        const double length = note[2];
        Samples brass;
        addTone(brass, 0, length + 0.1, Wave::saw, constant(hz), envelope(0.02, 0.08, 0.8, 0.08, length + 0.1), 0.4);
        addTone(brass, 0, length + 0.1, Wave::saw, constant(hz * 1.003), envelope(0.02, 0.08, 0.8, 0.08, length + 0.1),
                0.3);
        lowpass(brass, [](double t) { return 900 + 2500 * std::exp(-t / 0.12); });
        mixInto(out, brass, note[1], 1.0);
    }
    for (const double note : {48.0, 60.0, 64.0, 67.0}) {
        Samples chord;
        addTone(chord, 0, 1.0, Wave::saw, constant(midiToHz(note)), envelope(0.05, 0.2, 0.7, 0.5, 1.0), 0.2);
        lowpass(chord, constant(1600));
        mixInto(out, chord, 1.28, 1.0);
    }
    for (const double at : {0.3, 0.8, 1.28}) {
        addThump(out, at, 140, 60, 0.15, 0.4);
    }
    reverb(out, 0.35);
    finish(out, 0.85);
    return out;
}

Samples lamentDefeat() {
    // Defeat: a slow phrase sinking through A minor over a low, dark chord.
    Samples out;
    const double line[][3] = {{69, 0.0, 0.45}, {67, 0.45, 0.45}, {64, 0.9, 0.45}, {62, 1.35, 0.35}, {64, 1.7, 0.9}};
    for (const auto& note : line) {
        const double hz = midiToHz(note[0]);
        addTone(
            out, note[1], note[2] + 0.2, Wave::triangle,
            [hz](double t) { return hz * (1 + 0.004 * std::sin(2 * kPi * 5 * t) * std::min(1.0, t * 3)); },
            envelope(0.06, 0.1, 0.7, 0.2, note[2] + 0.2), 0.4);
    }
    for (const double note : {45.0, 52.0, 57.0, 60.0}) {
        addTone(out, 0, 2.6, Wave::saw, constant(midiToHz(note)), envelope(0.5, 0.3, 0.5, 0.8, 2.6), 0.1);
    }
    lowpass(out, constant(1400));
    reverb(out, 0.4);
    finish(out, 0.8);
    return out;
}

Samples uiConfirmClick() {
    // A crisp click with a short rising blip: done.
    Samples out;
    Noise noise(180);
    addNoise(out, noise, 0, 0.01, perc(0.0003, 0.002), 0.6);
    addTone(out, 0.005, 0.12, Wave::sine, expGlide(880, 1320, 0.05), perc(0.002, 0.03), 0.7);
    finish(out, 0.75);
    return out;
}

Samples uiMenuOpen() {
    // A menu opening: a soft swoop upwards.
    Samples out;
    addTone(out, 0, 0.3, Wave::sine, expGlide(380, 950, 0.2), envelope(0.02, 0.05, 0.7, 0.15, 0.3), 0.6);
    addTone(out, 0, 0.3, Wave::triangle, expGlide(760, 1900, 0.2), envelope(0.02, 0.05, 0.5, 0.15, 0.3), 0.15);
    Samples air = whoosh(181, 0.3, expGlide(800, 3000, 0.25), 1.5, envelope(0.05, 0.05, 0.5, 0.15, 0.3));
    mixInto(out, air, 0, 0.3);
    finish(out, 0.7);
    return out;
}

Samples uiSelect() {
    // Something chosen: a short, round blip.
    Samples out;
    addTone(out, 0, 0.15, Wave::sine, constant(988), perc(0.002, 0.035), 0.7);
    addTone(out, 0, 0.15, Wave::sine, constant(1976), perc(0.002, 0.015), 0.2);
    finish(out, 0.7);
    return out;
}

Samples itemEquipClink() {
    // Gear put on: two metal pieces clinking together.
    Samples out;
    for (const double at : {0.0, 0.09}) {
        for (const double hz : {2130.0, 3310.0, 5170.0, 6920.0}) {
            addTone(out, at, 0.3, Wave::sine, constant(hz * (at > 0 ? 1.06 : 1.0)), perc(0.0008, 0.05), 0.25);
        }
    }
    Noise noise(182);
    Samples tick;
    addNoise(tick, noise, 0, 0.01, perc(0.0003, 0.002), 1.0);
    highpass(tick, constant(3000));
    mixInto(out, tick, 0, 0.5);
    mixInto(out, tick, 0.09, 0.4);
    reverb(out, 0.15);
    finish(out, 0.8);
    return out;
}

// --- soul attacks -----------------------------------------------------------------------------
// Heard many times a minute over the soul music, so each is short, dry and unlike the others.

Samples soulHitThud() {
    // The soul struck: a low, blunt thud with a dull knock on top.
    Samples out;
    addThump(out, 0, 150, 52, 0.08, 0.9);
    Noise noise(301);
    Samples knock;
    addNoise(knock, noise, 0, 0.05, perc(0.0005, 0.012), 1.0);
    lowpass(knock, constant(900));
    mixInto(out, knock, 0, 0.6);
    addTone(out, 0, 0.08, Wave::triangle, expGlide(320, 180, 0.04), perc(0.001, 0.02), 0.25);
    finish(out, 0.85);
    return out;
}

Samples soulGrazeTick() {
    // A near miss: a tiny glassy tick, high and bright, gone at once.
    Samples out;
    for (const auto& [hz, level] : {std::pair{3520.0, 0.6}, {5290.0, 0.35}, {7900.0, 0.18}}) {
        addTone(out, 0, 0.1, Wave::sine, constant(hz), perc(0.0004, 0.018), level);
    }
    Noise noise(302);
    Samples air;
    addNoise(air, noise, 0, 0.02, perc(0.0002, 0.004), 1.0);
    highpass(air, constant(6000));
    mixInto(out, air, 0, 0.3);
    finish(out, 0.55);
    return out;
}

Samples soulHealChime() {
    // Mended: three soft chimes rising through a major triad.
    Samples out;
    const double notes[] = {76, 80, 83, 88};
    for (int i = 0; i < 4; ++i) {
        addChime(out, i * 0.055, midiToHz(notes[i]), 0.16 + i * 0.03, i == 3 ? 0.45 : 0.35);
    }
    finish(out, 0.7);
    return out;
}

Samples soulShotPip() {
    // The soul's own shot: a soft, rounded pip that drops a little.
    Samples out;
    addTone(out, 0, 0.07, Wave::triangle, expGlide(1450, 980, 0.04), perc(0.001, 0.016), 0.7);
    addTone(out, 0, 0.05, Wave::sine, expGlide(2900, 1960, 0.04), perc(0.001, 0.008), 0.15);
    finish(out, 0.45);
    return out;
}

Samples soulTargetPop() {
    // A target shot down: a bright pop with a quick burst of air.
    Samples out;
    addTone(out, 0, 0.12, Wave::sine, expGlide(900, 260, 0.05), perc(0.0006, 0.03), 0.8);
    Noise noise(303);
    Samples burst;
    addNoise(burst, noise, 0, 0.1, perc(0.0005, 0.02), 1.0);
    bandpass(burst, expGlide(2600, 1200, 0.06), 1.2);
    mixInto(out, burst, 0, 0.7);
    finish(out, 0.75);
    return out;
}

Samples soulNoteBell() {
    // A note caught on the beat: a clear little bell, brighter than every other soul sound.
    Samples out;
    addBell(out, 0, midiToHz(88), 0.09, 0.6);
    addTone(out, 0, 0.2, Wave::sine, constant(midiToHz(100)), perc(0.001, 0.03), 0.15);
    finish(out, 0.7);
    return out;
}

Samples soulLaserHum() {
    // A beam turning hot: a buzzing hum that starts at once and fades out in half a second.
    Samples out;
    const Curve level = envelope(0.004, 0.06, 0.65, 0.22, 0.5);
    addTone(out, 0, 0.5, Wave::saw, constant(110), level, 0.5);
    addTone(out, 0, 0.5, Wave::saw, constant(110.8), level, 0.4);
    addFm(out, 0, 0.5, constant(220), 3.01, constant(1.6), level, 0.3);
    lowpass(out, expGlide(3400, 1400, 0.3));
    Noise noise(304);
    Samples sizzle;
    addNoise(sizzle, noise, 0, 0.5, level, 1.0);
    bandpass(sizzle, constant(4200), 2.0);
    mixInto(out, sizzle, 0, 0.12);
    finish(out, 0.7);
    return out;
}

} // namespace zd::sounds
