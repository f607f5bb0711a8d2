// The two battle themes: sixteen bars each over a four-chord minor progression, with drums,
// bass, pads, a lead and a little reverb, in stereo. And the two soul attack themes: a driving
// minor one for the duels with a boss, a lighter major one for practice.

#include "sounds.h"

#include "synth.h"

#include <cmath>
#include <vector>

namespace zd::sounds {

using namespace synth;

namespace {

// Both markers are negative so that one test, below zero, tells them from note numbers. A rest
// ends the note before it, while a hold lengthens it; a hold straight after a rest stays silent.
constexpr int kRest = -2; // silence from here
constexpr int kHold = -1; // the note before goes on

// A stereo piece being written, placed in beats.
class Piece {
public:
    // The beat is kept in seconds: 128 beats a minute give 60 / 128 = 0.46875 s.
    Piece(double bpm, int bars) : m_beat(60.0 / bpm), m_bars(bars) {}

    double beat() const { return m_beat; }
    // Turns beats into seconds, both for places counted from the start of the piece and for
    // durations, such as the at(4) that gives a pad one whole bar.
    double at(double beats) const { return beats * m_beat; }
    // A bar is four beats throughout, so 16 bars at 128 beats a minute last 64 * 0.46875 = 30 s.
    double lengthSeconds() const { return at(m_bars * 4.0); }

    // Mixes a mono part in at a place in the stereo field (-1 left .. 1 right).
    void add(const Samples& part, double gain, double pan) {
        // Equal-power panning: the squares of the two gains add up to gain squared wherever the
        // part sits. Pan 0 gives each side about 0.707 of the gain, and pan -1 gives the left all
        // of it and the right nothing.
        const double left = std::cos((pan + 1) * kPi / 4) * gain;
        const double right = std::sin((pan + 1) * kPi / 4) * gain;
        // Mixed in at time 0 because the notes inside a part already stand at their places in the
        // piece.
        mixInto(m_left, part, 0, left);
        mixInto(m_right, part, 0, right);
    }

    // Handed out as changeable references, since mixdown works on both sides in place.
    Samples& left() { return m_left; }
    Samples& right() { return m_right; }

private:
    double m_beat;
    int m_bars;
    // The sides start empty and get their final, equal length in mixdown.
    Samples m_left;
    Samples m_right;
};

// The curve is called after this function has returned, so it must capture its numbers by value.
Curve musicPerc(double attack, double decay) {
    return [attack, decay](double t) { return percussive(t, attack, decay); };
}

// Here length is the whole span of the note, release included. Callers pass the same value as the
// tone's own length, and the two must change together or the release no longer ends with the tone.
Curve musicEnvelope(double attack, double decay, double sustain, double release, double length) {
    return [=](double t) { return adsr(t, attack, decay, sustain, release, length); };
}

// A sine dropping from 160 towards 45 Hz gives the body, and a 10 ms tick at 1800 Hz gives the
// beater's attack. Both go straight into the output because neither needs a filter.
void kick(Samples& out, double start, double gain) {
    addTone(out, start, 0.4, Wave::sine, expGlide(160, 45, 0.07), musicPerc(0.001, 0.16), gain);
    addTone(out, start, 0.01, Wave::sine, constant(1800), musicPerc(0.0002, 0.002), gain * 0.3);
}

void snare(Samples& out, Noise& noise, double start, double gain) {
    // Built in a buffer of its own because the band-pass works on a whole buffer; run on the
    // output it would also filter the drums already there.
    Samples hit;
    addNoise(hit, noise, 0, 0.25, musicPerc(0.001, 0.07), 1.0);
    bandpass(hit, constant(2200), 0.8);
    // Added after the band-pass on purpose of order: the drum's low body around 200 Hz would
    // otherwise be weakened along with the noise outside the band.
    addTone(hit, 0, 0.15, Wave::triangle, expGlide(220, 170, 0.05), musicPerc(0.001, 0.04), 0.8);
    mixInto(out, hit, start, gain);
}

void hat(Samples& out, Noise& noise, double start, double decay, double gain) {
    Samples hit;
    // The noise lasts six times the decay so that longer hats have room to ring: a decay of 0.06
    // gives 0.36 s, one of 0.02 gives 0.12 s.
    addNoise(hit, noise, 0, decay * 6, musicPerc(0.0005, decay), 1.0);
    highpass(hit, constant(7000));
    mixInto(out, hit, start, gain);
}

// The pitch starts 1.4 times too high and settles on hz, as a struck skin does: a tom at 82 Hz
// begins near 115 Hz.
void tom(Samples& out, double start, double hz, double gain) {
    addTone(out, start, 0.6, Wave::sine, expGlide(hz * 1.4, hz, 0.05), musicPerc(0.001, 0.2), gain);
}

// A plucked bass note: a saw through a low-pass that closes after the attack.
void bassNote(Samples& out, double start, double length, double note, double gain) {
    Samples part;
    const double hz = midiToHz(note);
    addTone(part, 0, length, Wave::saw, constant(hz), musicEnvelope(0.004, 0.08, 0.7, 0.03, length), 1.0);
    // Half the frequency is one octave down, a quieter layer that adds weight below the saw.
    addTone(part, 0, length, Wave::square, constant(hz / 2), musicEnvelope(0.004, 0.08, 0.6, 0.03, length), 0.4);
    // Time runs from the start of this note's own buffer, so the filter opens afresh for each
    // note: 1750 Hz at the attack, about 865 Hz after 0.05 s, then towards 350 Hz.
    lowpass(part, [](double t) { return 350 + 1400 * std::exp(-t / 0.05); });
    mixInto(out, part, start, gain);
}

// A held chord of detuned saws, softened.
void padChord(Samples& out, double start, double length, const std::vector<double>& notes, double gain) {
    Samples part;
    for (const double note : notes) {
        // Detuning is in semitones, so the outer saws sit 9 cents to either side and beat slowly
        // against the middle one. A four-note chord sums twelve saws at full level, which is why
        // callers pass gains as low as 0.05.
        for (const double detune : {-0.09, 0.0, 0.09}) {
            addTone(part, 0, length, Wave::saw, constant(midiToHz(note + detune)),
                    musicEnvelope(0.25, 0.3, 0.8, 0.35, length), 1.0);
        }
    }
    lowpass(part, constant(1300));
    mixInto(out, part, start, gain);
}

// A lead note: a pulse with a vibrato that comes in late, like a played instrument.
void leadNote(Samples& out, double start, double length, double note, double gain) {
    Samples part;
    const double hz = midiToHz(note);
    // The vibrato swings 5.5 times a second by 0.6 percent, about 2.6 Hz either way on a 440 Hz
    // note. The clamp keeps it at nothing until 0.12 s and lets it grow to full depth at 0.37 s,
    // so short notes stay nearly straight.
    const Curve pitch = [hz](double t) {
        return hz * (1 + 0.006 * std::sin(2 * kPi * 5.5 * t) * std::clamp((t - 0.12) * 4, 0.0, 1.0));
    };
    // The extra 0.08 s holds the release, so the note keeps its level up to the length asked for
    // and fades after it.
    addTone(part, 0, length + 0.08, Wave::square, pitch, musicEnvelope(0.01, 0.1, 0.75, 0.08, length + 0.08), 0.5);
    addTone(part, 0, length + 0.08, Wave::saw, pitch, musicEnvelope(0.01, 0.1, 0.75, 0.08, length + 0.08), 0.5);
    // The cutoff falls from 4300 Hz towards 1800 Hz, giving a bright start and a softer held tone.
    lowpass(part, [](double t) { return 1800 + 2500 * std::exp(-t / 0.1); });
    mixInto(out, part, start, gain);
}

// Lasts 0.35 s whatever the tempo. Two saws 0.07 semitones apart thicken each note, and the cutoff
// dropping quickly from 3700 Hz towards 700 Hz gives the punch.
void brassStab(Samples& out, double start, const std::vector<double>& notes, double gain) {
    Samples part;
    for (const double note : notes) {
        addTone(part, 0, 0.35, Wave::saw, constant(midiToHz(note)), musicEnvelope(0.01, 0.1, 0.5, 0.15, 0.35), 1.0);
        addTone(part, 0, 0.35, Wave::saw, constant(midiToHz(note + 0.07)), musicEnvelope(0.01, 0.1, 0.5, 0.15, 0.35),
                0.8);
    }
    lowpass(part, [](double t) { return 700 + 3000 * std::exp(-t / 0.06); });
    mixInto(out, part, start, gain);
}

void arpNote(Samples& out, double start, double note, double gain) {
    addTone(out, start, 0.3, Wave::triangle, constant(midiToHz(note)), musicPerc(0.002, 0.09), gain);
    // A fainter sine one octave up dies away in about half the time, leaving a brighter attack
    // than tail.
    addTone(out, start, 0.2, Wave::sine, constant(midiToHz(note + 12)), musicPerc(0.002, 0.04), gain * 0.3);
}

// A melody of eight eighth-notes per bar: a note number, kHold or kRest.
void playMelody(Samples& out, const Piece& piece, int firstBar, const std::vector<std::vector<int>>& bars,
                double gain) {
    // Bars are joined into one row first, so a hold at the start of a bar can carry on a note from
    // the bar before. Places are counted along this row, so a bar without exactly eight entries
    // would shift everything after it.
    std::vector<int> steps;
    for (const auto& bar : bars) {
        steps.insert(steps.end(), bar.begin(), bar.end());
    }
    const double eighth = piece.beat() / 2;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        // Skips rests, and also holds, which the search below has already counted into the note
        // before them.
        if (steps[i] < 0) {
            continue;
        }
        // Finds the first step that is not a hold: for 77, kHold, 74 the note 77 starts at step 0,
        // end stops at 2, and it lasts two eighths.
        std::size_t end = i + 1;
        while (end < steps.size() && steps[end] == kHold) {
            ++end;
        }
        // At 128 beats a minute, step 2 of a melody from bar 4 starts at 16 * 0.46875 + 2 *
        // 0.234375 = 7.96875 s.
        const double start = piece.at(firstBar * 4.0) + static_cast<double>(i) * eighth;
        // The written length is cut to 92 percent so repeated notes are struck apart. The release
        // in leadNote then runs slightly into the next note, which keeps the line connected.
        leadNote(out, start, static_cast<double>(end - i) * eighth * 0.92, steps[i], gain);
    }
}

// A melody like playMelody's, plucked on a soft bell-like tone instead of the pulse lead.
void pluckMelody(Samples& out, const Piece& piece, int firstBar, const std::vector<std::vector<int>>& bars,
                 double gain) {
    // Steps are joined and read just as in playMelody, so the same rule of eight entries to a bar
    // applies.
    std::vector<int> steps;
    for (const auto& bar : bars) {
        steps.insert(steps.end(), bar.begin(), bar.end());
    }
    const double eighth = piece.beat() / 2;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i] < 0) {
            continue;
        }
        std::size_t end = i + 1;
        while (end < steps.size() && steps[end] == kHold) {
            ++end;
        }
        const double start = piece.at(firstBar * 4.0) + static_cast<double>(i) * eighth;
        const double length = static_cast<double>(end - i) * eighth;
        const double hz = midiToHz(steps[i]);
        // A plucked tone has no held level, so a longer note is given a slower decay instead: one
        // eighth at 110 beats a minute is 0.273 s and decays with 0.18 + 0.082 = 0.262. The added
        // 0.3 s lets it ring past its written end.
        addTone(out, start, length + 0.3, Wave::triangle, constant(hz), musicPerc(0.003, 0.18 + length * 0.3), gain);
        // The octave above keeps one short decay for all lengths, so it colours just the pluck.
        addTone(out, start, length + 0.2, Wave::sine, constant(hz * 2), musicPerc(0.002, 0.08), gain * 0.25);
    }
}

// Both fields hold MIDI note numbers. The arpeggios index notes from 0 to 3, so a chord used with
// them needs at least four, listed from low to high for the patterns to rise and fall.
struct Chord {
    double bassRoot;
    std::vector<double> notes;
};

// Finishes a piece in place and must run once, after the last add. The order matters: reverb needs
// the full mix, drive changes the levels, and the peak can be measured only after both.
void mixdown(Piece& piece, double seconds) {
    for (Samples* side : {&piece.left(), &piece.right()}) {
        // Cuts off tails that ring past the end and fills a shorter side with silence. The loops
        // below walk both sides by the left one's size, so the two must be equally long.
        side->resize(frames(seconds), 0.0);
    }
    // The reverb runs on copies, so the dry sound stays whole and 18 percent of the copy is laid
    // over it. The slightly different last argument keeps the two sides' reverbs from being
    // identical.
    Samples wetLeft = piece.left();
    Samples wetRight = piece.right();
    reverb(wetLeft, 1.0, 0.8);
    reverb(wetRight, 1.0, 0.82);
    for (std::size_t i = 0; i < piece.left().size(); ++i) {
        piece.left()[i] += wetLeft[i] * 0.18;
        piece.right()[i] += wetRight[i] * 0.18;
    }
    // Gently rounds off the loudest moments, then sets both sides to one peak.
    drive(piece.left(), 1.2);
    drive(piece.right(), 1.2);
    // One peak is taken over both sides. Scaling each side by its own would shift the stereo
    // balance.
    double highest = 0;
    for (Samples* side : {&piece.left(), &piece.right()}) {
        for (const double value : *side) {
            highest = std::max(highest, std::fabs(value));
        }
    }
    const std::size_t fadeOut = frames(1.0);
    for (Samples* side : {&piece.left(), &piece.right()}) {
        for (std::size_t i = 0; i < side->size(); ++i) {
            // Brings the highest peak to 0.85 of full scale: a peak of 1.7 gives a factor of 0.5.
            double level = 0.85 / highest;
            // Counts down to 0 at the last sample, so the final second fades to exact silence.
            const std::size_t fromEnd = side->size() - 1 - i;
            if (fromEnd < fadeOut) {
                level *= static_cast<double>(fromEnd) / static_cast<double>(fadeOut);
            }
            // A 10 ms rise from zero keeps the piece from starting with a click.
            if (i < frames(0.01)) {
                level *= static_cast<double>(i) / static_cast<double>(frames(0.01));
            }
            (*side)[i] *= level;
        }
    }
}

} // namespace

// Each group of instruments fills its own buffer, so it can get its own gain and pan at the end.
// The lead plays in bars 4 to 7 and 12 to 15; arpeggios and brass fill bars 8 to 11 between them.
Stereo battleThemeA() {
    // D minor at 128 beats a minute: Dm, Bb, C, A, four times over; sixteen bars are 30 s.
    Piece piece(128, 16);
    const std::vector<Chord> chords = {
        {38, {50, 53, 57, 62}}, {34, {46, 50, 53, 58}}, {36, {48, 52, 55, 60}}, {33, {45, 49, 52, 57}}};
    // Snares and hats share this one generator, seeded with a number of the piece's own.
    Noise noise(201);
    Samples drums;
    Samples bass;
    Samples pads;
    Samples lead;
    Samples arps;
    Samples stabs;
    for (int bar = 0; bar < 16; ++bar) {
        // Bars count from 0, so bar 6 takes chord 2, the C. Melodies must therefore start on a bar
        // divisible by four to meet the chords they were written over.
        const Chord& chord = chords[static_cast<std::size_t>(bar % 4)];
        const double barStart = bar * 4.0;
        const bool full = bar >= 4;
        // Drums: kick on one and three with a push before three, snare on two and four, eighth hats.
        for (const double k : {0.0, 1.5, 2.0}) {
            kick(drums, piece.at(barStart + k), 0.9);
        }
        // An extra, softer kick on the last eighth of odd bars leads into the next bar.
        if (full && bar % 2 == 1) {
            kick(drums, piece.at(barStart + 3.5), 0.6);
        }
        if (full) {
            snare(drums, noise, piece.at(barStart + 1), 0.5);
            snare(drums, noise, piece.at(barStart + 3), 0.5);
        }
        for (int e = 0; e < 8; ++e) {
            // Odd steps are the off-beats, which ring longer and louder than the hats on the beat.
            hat(drums, noise, piece.at(barStart + e * 0.5), e % 2 == 1 ? 0.06 : 0.025, e % 2 == 1 ? 0.22 : 0.15);
        }
        if (bar == 7 || bar == 15) {
            // A tom fill into the next section.
            const double fill[] = {196, 165, 147, 123, 110, 98};
            // Six sixteenths from beat 2.5 to 3.75 fall one octave, from 196 to 98 Hz.
            for (int f = 0; f < 6; ++f) {
                tom(drums, piece.at(barStart + 2.5 + f * 0.25), fill[f], 0.6);
            }
        }
        // Bass: driving eighths on the root, up an octave on the last eighth of each beat pair.
        for (int e = 0; e < 8; ++e) {
            const double note = chord.bassRoot + (e == 3 || e == 7 ? 12 : 0);
            // A step is half a beat, so 0.45 of a beat leaves a small gap before the next note.
            bassNote(bass, piece.at(barStart + e * 0.5), piece.beat() * 0.45, note, 0.5);
        }
        padChord(pads, piece.at(barStart), piece.at(4), chord.notes, 0.06);
        if (bar >= 8 && bar < 12) {
            // Arpeggio in sixteenths over the chord, two octaves up.
            const int shape[] = {0, 1, 2, 3, 2, 1, 0, 1};
            for (int s = 0; s < 16; ++s) {
                // The eight-step pattern runs twice a bar. Over D minor it starts 74, 77, 81, 86.
                arpNote(arps, piece.at(barStart + s * 0.25), chord.notes[static_cast<std::size_t>(shape[s % 8])] + 24,
                        0.22);
            }
            for (const double beat : {0.0, 2.5}) {
                std::vector<double> up;
                for (const double n : chord.notes) {
                    up.push_back(n + 12);
                }
                brassStab(stabs, piece.at(barStart + beat), up, 0.12);
            }
        }
    }
    // One row to a bar, eight eighths to a row, each row fitted to the chord of its bar.
    const std::vector<std::vector<int>> theme = {{69, kRest, 74, kRest, 77, 76, 74, kRest},
                                                 {77, kHold, 74, kHold, 70, kHold, 74, 77},
                                                 {79, kHold, 76, kHold, 72, kHold, 76, 79},
                                                 {81, kHold, 79, 77, 76, kHold, 73, kRest}};
    const std::vector<std::vector<int>> answer = {{74, 77, 81, kHold, 81, 79, 77, 76},
                                                  {77, kHold, kHold, 74, 77, kHold, 79, kRest},
                                                  {76, 79, 84, kHold, 83, kHold, 79, 76},
                                                  {76, kHold, 73, kHold, 69, kHold, kHold, kRest}};
    playMelody(lead, piece, 4, theme, 0.3);
    playMelody(lead, piece, 12, answer, 0.3);
    piece.add(drums, 0.8, 0.0);
    piece.add(bass, 0.7, 0.0);
    // Pads are added twice at mirrored pans, which gives both sides the same amount.
    piece.add(pads, 0.8, -0.35);
    piece.add(pads, 0.8, 0.35);
    piece.add(lead, 0.6, 0.15);
    piece.add(arps, 0.5, -0.4);
    piece.add(stabs, 0.6, 0.3);
    // Must come before the sides are read, as it sets their length and level.
    mixdown(piece, piece.lengthSeconds());
    return {piece.left(), piece.right()};
}

// Built like battleThemeA but without arpeggios: bars 0 to 3 are toms, kick, bass and pads, bars 4
// to 7 add snare, hats and brass, and the lead plays from bar 8 to the end.
Stereo battleThemeB() {
    // E minor at 132 beats a minute, tribal: Em, C, D, B, four times over; about 29 s.
    Piece piece(132, 16);
    const std::vector<Chord> chords = {
        {40, {52, 55, 59, 64}}, {36, {48, 52, 55, 60}}, {38, {50, 54, 57, 62}}, {35, {47, 51, 54, 59}}};
    Noise noise(202);
    Samples drums;
    Samples bass;
    Samples pads;
    Samples lead;
    Samples stabs;
    for (int bar = 0; bar < 16; ++bar) {
        const Chord& chord = chords[static_cast<std::size_t>(bar % 4)];
        const double barStart = bar * 4.0;
        // Toms carry the rhythm: low on the beats, higher answers on the off-beats.
        for (int b = 0; b < 4; ++b) {
            tom(drums, piece.at(barStart + b), 82, 0.7);
            // The second and fourth beats are answered by two higher toms, on the half beat and
            // the last sixteenth.
            if (b % 2 == 1) {
                tom(drums, piece.at(barStart + b + 0.5), 123, 0.45);
                tom(drums, piece.at(barStart + b + 0.75), 110, 0.4);
            }
        }
        kick(drums, piece.at(barStart), 0.9);
        kick(drums, piece.at(barStart + 2.5), 0.7);
        if (bar >= 4) {
            snare(drums, noise, piece.at(barStart + 3), 0.55);
            for (int s = 0; s < 16; ++s) {
                // Sixteenth hats, with the accent halfway through each beat.
                hat(drums, noise, piece.at(barStart + s * 0.25), 0.02, s % 4 == 2 ? 0.2 : 0.1);
            }
        }
        // A galloping bass: an eighth and two sixteenths to each beat.
        for (int b = 0; b < 4; ++b) {
            const double base = barStart + b;
            // Root, octave and fifth make up the gallop, 40, 52 and 47 over E minor. The lengths
            // stay just under their steps of a half and a quarter beat.
            bassNote(bass, piece.at(base), piece.beat() * 0.45, chord.bassRoot, 0.5);
            bassNote(bass, piece.at(base + 0.5), piece.beat() * 0.22, chord.bassRoot + 12, 0.45);
            bassNote(bass, piece.at(base + 0.75), piece.beat() * 0.22, chord.bassRoot + 7, 0.45);
        }
        padChord(pads, piece.at(barStart), piece.at(4), chord.notes, 0.05);
        if (bar >= 4 && bar < 8) {
            std::vector<double> up;
            for (const double n : chord.notes) {
                up.push_back(n + 12);
            }
            // Brass strikes between the beats, where the low toms leave room.
            for (const double beat : {0.5, 1.5, 2.5, 3.5}) {
                brassStab(stabs, piece.at(barStart + beat), up, 0.1);
            }
        }
        if (bar == 15) {
            // A snare roll over the last two beats, growing from a gain of 0.3 to 0.58.
            for (int f = 0; f < 8; ++f) {
                snare(drums, noise, piece.at(barStart + 2 + f * 0.25), 0.3 + f * 0.04);
            }
        }
    }
    const std::vector<std::vector<int>> theme = {{71, kHold, 76, kHold, 79, kHold, 78, 76},
                                                 {76, kHold, kHold, 79, kHold, 76, 72, kHold},
                                                 {74, kHold, 78, kHold, 81, kHold, 79, 78},
                                                 {78, kHold, 75, kHold, 71, kHold, kHold, kRest}};
    const std::vector<std::vector<int>> answer = {{76, 79, 83, kHold, 83, 81, 79, 78},
                                                  {79, kHold, 76, kHold, 84, kHold, 83, kHold},
                                                  {81, kHold, 78, kHold, 86, kHold, 83, kHold},
                                                  {87, kHold, 83, kHold, 78, kHold, kHold, kRest}};
    playMelody(lead, piece, 8, theme, 0.3);
    playMelody(lead, piece, 12, answer, 0.3);
    piece.add(drums, 0.8, 0.0);
    piece.add(bass, 0.7, 0.0);
    piece.add(pads, 0.8, -0.4);
    piece.add(pads, 0.8, 0.4);
    piece.add(lead, 0.6, -0.15);
    piece.add(stabs, 0.6, 0.25);
    mixdown(piece, piece.lengthSeconds());
    return {piece.left(), piece.right()};
}

// Bars 4 to 11 hold theme and answer, 12 to 15 the breakdown, and 20 to 27 both melodies again
// with arpeggios and brass. Bars 16 to 19 bring the full drums back without a lead.
Stereo soulDuelTheme() {
    // C minor at 150 beats a minute, for the soul duels: Cm, Ab, Bb, G over a bass in eighths and
    // a four-on-the-floor kick; twenty-eight bars are 44.8 s. Four bars of drums and bass, the
    // theme and its answer, a breakdown of arpeggios, then both again with brass.
    Piece piece(150, 28);
    const std::vector<Chord> chords = {
        {36, {55, 60, 63, 67}}, {32, {56, 60, 63, 68}}, {34, {58, 62, 65, 70}}, {31, {55, 59, 62, 67}}};
    Noise noise(211);
    Samples drums;
    Samples bass;
    Samples pads;
    Samples lead;
    Samples arps;
    Samples stabs;
    for (int bar = 0; bar < 28; ++bar) {
        const Chord& chord = chords[static_cast<std::size_t>(bar % 4)];
        const double barStart = bar * 4.0;
        // This flag thins the drums and softens the bass while raising pads and arpeggios, so bars
        // 12 to 15 drop in drive without falling silent.
        const bool breakdown = bar >= 12 && bar < 16;
        for (int b = 0; b < 4; ++b) {
            if (!breakdown || b % 2 == 0) {
                kick(drums, piece.at(barStart + b), 0.85);
            }
        }
        if (bar >= 4 && !breakdown) {
            snare(drums, noise, piece.at(barStart + 1), 0.5);
            snare(drums, noise, piece.at(barStart + 3), 0.5);
        }
        for (int s = 0; s < 16; ++s) {
            // In the breakdown odd sixteenths are left out, so the hats go at half the pace but
            // keep their accent on the off-beat.
            if (!breakdown || s % 2 == 0) {
                hat(drums, noise, piece.at(barStart + s * 0.25), s % 4 == 2 ? 0.05 : 0.02, s % 4 == 2 ? 0.2 : 0.1);
            }
        }
        // Fills close the answer, the breakdown and the whole piece: eight sixteenths over the
        // last two beats.
        if (bar == 11 || bar == 15 || bar == 27) {
            const double fill[] = {220, 196, 165, 147, 131, 110, 98, 87};
            for (int f = 0; f < 8; ++f) {
                tom(drums, piece.at(barStart + 2 + f * 0.25), fill[f], 0.55);
            }
        }
        // The bass drives in eighths, the octave jumping on every off-beat.
        for (int e = 0; e < 8; ++e) {
            bassNote(bass, piece.at(barStart + e * 0.5), piece.beat() * 0.4, chord.bassRoot + (e % 2 == 1 ? 12 : 0),
                     breakdown ? 0.3 : 0.5);
        }
        padChord(pads, piece.at(barStart), piece.at(4), chord.notes, breakdown ? 0.08 : 0.05);
        if (breakdown || bar >= 20) {
            const int shape[] = {0, 2, 1, 3, 2, 1, 3, 2};
            for (int s = 0; s < 16; ++s) {
                // Arpeggios are louder in the breakdown, where no lead plays over them, and step
                // back once the theme returns.
                arpNote(arps, piece.at(barStart + s * 0.25), chord.notes[static_cast<std::size_t>(shape[s % 8])] + 12,
                        breakdown ? 0.26 : 0.16);
            }
        }
        if (bar >= 20) {
            std::vector<double> up;
            for (const double n : chord.notes) {
                up.push_back(n + 12);
            }
            for (const double beat : {0.0, 1.5, 3.0}) {
                brassStab(stabs, piece.at(barStart + beat), up, 0.1);
            }
        }
    }
    const std::vector<std::vector<int>> theme = {{72, kRest, 75, 72, 79, kHold, 77, 75},
                                                 {75, kHold, 72, kHold, 68, kHold, 72, 75},
                                                 {77, kHold, 74, 70, 74, 77, 79, 77},
                                                 {74, kHold, 71, kHold, 67, kHold, kRest, kRest}};
    const std::vector<std::vector<int>> answer = {{79, 79, 84, kHold, 82, 79, 75, kHold},
                                                  {80, kHold, 79, 77, 75, kHold, 72, kHold},
                                                  {77, 79, 82, kHold, 79, 77, 74, 77},
                                                  {79, kHold, 83, kHold, 86, kHold, kHold, kRest}};
    // All four starts are divisible by four, so both times the melodies meet the same chords.
    playMelody(lead, piece, 4, theme, 0.3);
    playMelody(lead, piece, 8, answer, 0.3);
    playMelody(lead, piece, 20, theme, 0.3);
    playMelody(lead, piece, 24, answer, 0.3);
    piece.add(drums, 0.8, 0.0);
    piece.add(bass, 0.7, 0.0);
    piece.add(pads, 0.8, -0.35);
    piece.add(pads, 0.8, 0.35);
    piece.add(lead, 0.6, 0.1);
    piece.add(arps, 0.5, -0.45);
    piece.add(stabs, 0.6, 0.3);
    mixdown(piece, piece.lengthSeconds());
    return {piece.left(), piece.right()};
}

// The melody is plucked and plays in bars 4 to 11 and 16 to 23; bars 12 to 15 leave the arpeggios
// alone over the rhythm.
Stereo soulPracticeTheme() {
    // F major at 110 beats a minute, for practice: F, Dm, Bb, C with a light kick, a shaker of
    // hats, a plucked melody and round pads; twenty-four bars are about 52 s.
    Piece piece(110, 24);
    const std::vector<Chord> chords = {
        {41, {57, 60, 65, 69}}, {38, {57, 62, 65, 69}}, {34, {58, 62, 65, 70}}, {36, {55, 60, 64, 67}}};
    Noise noise(212);
    Samples drums;
    Samples bass;
    Samples pads;
    Samples lead;
    Samples arps;
    for (int bar = 0; bar < 24; ++bar) {
        const Chord& chord = chords[static_cast<std::size_t>(bar % 4)];
        const double barStart = bar * 4.0;
        kick(drums, piece.at(barStart), 0.6);
        kick(drums, piece.at(barStart + 2.5), 0.45);
        if (bar >= 4) {
            snare(drums, noise, piece.at(barStart + 3), 0.25);
        }
        for (int e = 0; e < 8; ++e) {
            hat(drums, noise, piece.at(barStart + e * 0.5), 0.02, e % 2 == 1 ? 0.14 : 0.07);
        }
        // A walking bass: root, fifth, octave, fifth.
        const double walk[] = {0, 7, 12, 7};
        for (int b = 0; b < 4; ++b) {
            // The offsets are semitones above the root: over F the bass walks 41, 48, 53, 48.
            bassNote(bass, piece.at(barStart + b), piece.beat() * 0.7, chord.bassRoot + walk[b], 0.4);
        }
        padChord(pads, piece.at(barStart), piece.at(4), chord.notes, 0.045);
        if (bar >= 8) {
            const int shape[] = {0, 1, 2, 3, 2, 1, 2, 3};
            for (int e = 0; e < 8; ++e) {
                // In eighths, half the pace of the other themes' arpeggios, so the eight-step
                // pattern fills one bar exactly and needs no wrapping.
                arpNote(arps, piece.at(barStart + e * 0.5), chord.notes[static_cast<std::size_t>(shape[e])] + 12, 0.14);
            }
        }
    }
    const std::vector<std::vector<int>> theme = {{69, kHold, 72, kHold, 77, kHold, 76, 74},
                                                 {74, kHold, 69, kHold, 65, kHold, kRest, kRest},
                                                 {70, kHold, 74, kHold, 77, 76, 74, 72},
                                                 {72, kHold, kHold, 67, 72, kHold, kRest, kRest}};
    // The last row ends in four rests, so the tune has finished before the closing fade and just
    // its ringing tail is faded.
    const std::vector<std::vector<int>> answer = {{77, kHold, 76, 77, 81, kHold, 79, 77},
                                                  {74, kHold, 77, kHold, 81, kHold, kRest, 79},
                                                  {77, kHold, 74, kHold, 70, 72, 74, 76},
                                                  {77, kHold, kHold, kHold, kRest, kRest, kRest, kRest}};
    pluckMelody(lead, piece, 4, theme, 0.35);
    pluckMelody(lead, piece, 8, answer, 0.35);
    pluckMelody(lead, piece, 16, theme, 0.35);
    pluckMelody(lead, piece, 20, answer, 0.35);
    piece.add(drums, 0.7, 0.0);
    piece.add(bass, 0.6, 0.0);
    piece.add(pads, 0.8, -0.4);
    piece.add(pads, 0.8, 0.4);
    piece.add(lead, 0.7, 0.15);
    piece.add(arps, 0.5, -0.35);
    mixdown(piece, piece.lengthSeconds());
    return {piece.left(), piece.right()};
}

} // namespace zd::sounds
