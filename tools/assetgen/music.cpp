/*
 * Renders a whole piece of music in memory and writes it out as a WAV file. The sound functions
 * each build one note or drum hit as a mono buffer, while the phrase, chord and section tables
 * decide what plays in which bar. writeMusicWav walks the bars in order, adds each sound to a
 * shared stereo bus and its reverb send, then runs the reverb, normalises the sum and writes
 * 16-bit samples. Timing jitter and noise draw on one generator, so the order of the calls shapes
 * the result.
 */
#include "music.h"

#include "rng.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace assetgen {

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.141592653589793;
constexpr double kStep = 0.15;  // a sixteenth at 100 beats per minute
constexpr int kStepsPerBar = 16;
constexpr double kBar = kStep * kStepsPerBar;
constexpr int kBars = 99;
// Must outlast the bars: 99 x 2.4 s is 237.6 s, and the final pad, starting at 235.25 s, rings
// until 242.55 s. If bars are added without raising this, place() drops whatever falls past the
// end.
constexpr double kLength = 244.0;

using Mono = std::vector<float>;

// Note 69 is 440 Hz and twelve steps double the frequency, so 81 gives 880 Hz.
double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Dry stereo bus plus a reverb send.
struct Mix {
    std::vector<float> left, right, sendLeft, sendRight;

    Mix() {
        size_t n = static_cast<size_t>(kLength * kRate);
        left.assign(n, 0.0f);
        right.assign(n, 0.0f);
        sendLeft.assign(n, 0.0f);
        sendRight.assign(n, 0.0f);
    }

    // pan -1 (left) to 1 (right), equal power.
    void place(double seconds, const Mono& sound, double gain, double pan, double send) {
        // Maps pan to an angle between 0 and a quarter turn, so the squares of the two gains add
        // up to gain squared. At pan 0 each side gets 0.707 of the gain; a pan outside -1 to 1
        // would flip the sign of one side.
        double angle = (pan + 1.0) * 0.25 * kPi;
        double gl = gain * std::cos(angle), gr = gain * std::sin(angle);
        size_t start = static_cast<size_t>(std::max(0.0, seconds) * kRate);
        // Sounds are summed without a limit, because the level is only brought into range after
        // the whole piece is mixed. The part of a sound beyond the end of the bus is dropped.
        for (size_t i = 0; i < sound.size() && start + i < left.size(); ++i) {
            left[start + i] += static_cast<float>(gl * sound[i]);
            right[start + i] += static_cast<float>(gr * sound[i]);
            sendLeft[start + i] += static_cast<float>(send * gl * sound[i]);
            sendRight[start + i] += static_cast<float>(send * gr * sound[i]);
        }
    }
};

// Ends a sound with a short linear fade so it never stops with a click.
void fadeTail(Mono& sound, double seconds) {
    size_t n = std::min(sound.size(), static_cast<size_t>(seconds * kRate));
    // Counts back from the end: the last sample is multiplied by 0, and the one n - 1 places
    // before it by (n - 1) / n.
    for (size_t i = 0; i < n; ++i) sound[sound.size() - 1 - i] *= static_cast<float>(i) / n;
}

// Plucked string (Karplus-Strong with an all-pass for exact tuning), koto-like.
Mono pluck(double freq, double hold, double ring, double brightness, Rng& rng) {
    double period = kRate / freq;
    // The loop delay has three parts that must add up to the period: the line, half a sample from
    // the averaging filter and a fraction from the all-pass. At 440 Hz the period is 100.227, so
    // the line gets 99 samples and the all-pass 0.727. The extra 0.01 keeps that fraction above
    // zero, and so c below 1, where the all-pass would stop being stable.
    int length = static_cast<int>(std::floor(period - 0.5 - 0.01));
    double frac = period - 0.5 - length;
    double c = (1.0 - frac) / (1.0 + frac);
    std::vector<double> line(length);
    double lp = 0.0;
    for (int i = 0; i < length; ++i) {
        // The string is excited with low-passed noise; a higher brightness follows the noise more
        // closely and keeps more treble.
        double n = rng.uniform() * 2.0 - 1.0;
        lp += brightness * (n - lp);
        line[i] = lp;
    }
    // Remove the average: the averaging filter and the all-pass both let a constant offset through
    // unchanged, so it would circulate with the note and fade only as slowly as loopGain allows.
    double mean = 0.0;
    for (double v : line) mean += v;
    mean /= length;
    for (double& v : line) v -= mean;

    // Gain for one trip round the line. In `ring` seconds there are ring * kRate / period trips,
    // which together multiply to 10^-3, a drop of 60 dB.
    double loopGain = std::pow(10.0, -3.0 * period / (ring * kRate));
    size_t total = static_cast<size_t>((hold + 0.12) * kRate);
    Mono out(total);
    double prev = 0.0, apIn = 0.0, apOut = 0.0;
    int idx = 0;
    for (size_t n = 0; n < total; ++n) {
        double x = line[idx];
        double avg = 0.5 * (x + prev);
        prev = x;
        double ap = c * avg + apIn - c * apOut;
        apIn = avg;
        apOut = ap;
        double t = static_cast<double>(n) / kRate;
        double gain = loopGain;
        // This factor also applies once per trip, so high notes, which make more trips per second,
        // are damped faster than low ones.
        if (t > hold) gain *= 0.985;  // damp the string when the note ends
        line[idx] = gain * ap;
        idx = (idx + 1) % length;
        out[n] = static_cast<float>(x);
    }
    return out;
}

double envelope(double t, double hold, double attack, double decay, double sustain, double release) {
    double level;
    if (t < attack) level = t / attack;
    else if (t < attack + decay) level = 1.0 - (1.0 - sustain) * (t - attack) / decay;
    else level = sustain;
    if (t > hold) level *= std::max(0.0, 1.0 - (t - hold) / release);
    return level;
}

// Breathy flute-like lead with delayed vibrato.
Mono lead(double freq, double hold, Rng& rng) {
    const double release = 0.3;
    size_t total = static_cast<size_t>((hold + release) * kRate);
    Mono out(total);
    double phase = 0.0, breath = 0.0;
    for (size_t n = 0; n < total; ++n) {
        double t = static_cast<double>(n) / kRate;
        // No vibrato for the first 0.25 s, then it grows over 0.4 s to 0.5 percent either way, 5.2
        // times a second.
        double vib = 0.005 * std::min(1.0, std::max(0.0, (t - 0.25) / 0.4)) * std::sin(2.0 * kPi * 5.2 * t);
        // Summing the phase step by step keeps the wave continuous while the frequency moves;
        // computing it as frequency times t would make the vibrato jump in phase.
        phase += 2.0 * kPi * freq * (1.0 + vib) / kRate;
        breath += 0.08 * ((rng.uniform() * 2.0 - 1.0) - breath);
        double s = std::sin(phase) + 0.22 * std::sin(2.0 * phase) + 0.08 * std::sin(3.0 * phase) + 0.25 * breath;
        out[n] = static_cast<float>(s * envelope(t, hold, 0.07, 0.25, 0.8, release));
    }
    return out;
}

// Correction that rounds off the saw's jump over one sample on each side of the wrap. `t` is the
// phase in 0 to 1 and `dt` its step, which must stay below 0.5 so the two zones do not overlap. At
// t = 0 it returns -1, which padVoice subtracts from the raw -1 to land on 0, the middle of the
// jump.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// Soft string pad: a band-limited saw through a two-pole low-pass, slow swell.
Mono padVoice(double freq, double hold, double detuneCents, double startPhase) {
    const double release = 1.8;
    size_t total = static_cast<size_t>((hold + release) * kRate);
    Mono out(total);
    double f = freq * std::pow(2.0, detuneCents / 1200.0);
    double dt = f / kRate;
    // `a` gets its real value in the first pass, since 0 % 64 is 0. startPhase must lie in [0, 1),
    // because the wrap below subtracts 1 at most once per sample.
    double phase = startPhase, lp1 = 0.0, lp2 = 0.0, a = 0.0;
    for (size_t n = 0; n < total; ++n) {
        double t = static_cast<double>(n) / kRate;
        double saw = 2.0 * phase - 1.0 - polyBlep(phase, dt);
        phase += dt;
        if (phase >= 1.0) phase -= 1.0;
        if (n % 64 == 0) {
            // The filter sweep is slow: update its coefficient every 64 samples.
            double cutoff = 700.0 + 350.0 * std::sin(2.0 * kPi * 0.11 * t);
            a = 1.0 - std::exp(-2.0 * kPi * cutoff / kRate);
        }
        lp1 += a * (saw - lp1);
        lp2 += a * (lp1 - lp2);
        out[n] = static_cast<float>(lp2 * envelope(t, hold, 0.9, 0.5, 0.85, release));
    }
    return out;
}

Mono bass(double freq, double hold) {
    const double release = 0.06;
    size_t total = static_cast<size_t>((hold + release) * kRate);
    Mono out(total);
    double phase = 0.0;
    for (size_t n = 0; n < total; ++n) {
        double t = static_cast<double>(n) / kRate;
        phase += 2.0 * kPi * freq / kRate;
        double s = std::sin(phase) + 0.35 * std::sin(2.0 * phase) + 0.12 * std::sin(3.0 * phase);
        // Saturate before the envelope, so the added harmonics stay the same while the note fades;
        // shaping afterwards would make quiet parts purer than loud ones.
        s = std::tanh(1.4 * s);
        out[n] = static_cast<float>(s * envelope(t, hold, 0.006, 0.35, 0.55, release));
    }
    return out;
}

Mono kick() {
    size_t total = static_cast<size_t>(0.5 * kRate);
    Mono out(total);
    double phase = 0.0;
    for (size_t n = 0; n < total; ++n) {
        double t = static_cast<double>(n) / kRate;
        // The pitch drops from 126 Hz towards 46 Hz and is already near 50 Hz after 0.1 s, which
        // gives the beat its thump.
        double f = 46.0 + 80.0 * std::exp(-t * 30.0);
        phase += 2.0 * kPi * f / kRate;
        out[n] = static_cast<float>(std::sin(phase) * std::exp(-t * 7.0));
    }
    fadeTail(out, 0.03);
    return out;
}

// Noise with a one-pole high-pass of coefficient `hp` and an exponential decay.
Mono noiseHit(double seconds, double decay, double hp, Rng& rng) {
    size_t total = static_cast<size_t>(seconds * kRate);
    Mono out(total);
    double prevIn = 0.0, prevOut = 0.0;
    for (size_t n = 0; n < total; ++n) {
        double t = static_cast<double>(n) / kRate;
        double x = rng.uniform() * 2.0 - 1.0;
        // The nearer `hp` is to 1, the more low frequencies survive: the snare uses 0.7 for body,
        // the hats 0.35 for a thin hiss.
        double y = hp * (prevOut + x - prevIn);
        prevIn = x;
        prevOut = y;
        out[n] = static_cast<float>(y * std::exp(-t * decay));
    }
    fadeTail(out, 0.01);
    return out;
}

Mono snare(Rng& rng) {
    Mono out = noiseHit(0.35, 16.0, 0.7, rng);
    double phase = 0.0;
    for (size_t n = 0; n < out.size(); ++n) {
        double t = static_cast<double>(n) / kRate;
        phase += 2.0 * kPi * (180.0 + 40.0 * std::exp(-t * 40.0)) / kRate;
        // Mixes the noise with a drum tone gliding from 220 Hz to 180 Hz. The tone decays faster
        // than the noise (22 against 16), so the rattle outlasts it.
        out[n] = static_cast<float>(0.6 * out[n] + 0.5 * std::sin(phase) * std::exp(-t * 22.0));
    }
    return out;
}

Mono taiko(Rng& rng) {
    size_t total = static_cast<size_t>(1.4 * kRate);
    Mono out(total);
    double phase = 0.0, lp = 0.0;
    for (size_t n = 0; n < total; ++n) {
        double t = static_cast<double>(n) / kRate;
        phase += 2.0 * kPi * (68.0 + 55.0 * std::exp(-t * 18.0)) / kRate;
        // The heavy low-pass leaves only a quiet rumble, hence the factor 3 below; it marks the
        // strike and dies away well before the body.
        lp += 0.05 * ((rng.uniform() * 2.0 - 1.0) - lp);
        double body = std::sin(phase) * std::exp(-t * 4.0) + 0.5 * std::sin(1.5 * phase) * std::exp(-t * 7.0);
        out[n] = static_cast<float>(body + 3.0 * lp * std::exp(-t * 25.0));
    }
    return out;
}

// A noise swell that rises into the next downbeat.
Mono swell(double seconds, Rng& rng) {
    size_t total = static_cast<size_t>(seconds * kRate);
    Mono out(total);
    double prevIn = 0.0, prevOut = 0.0;
    for (size_t n = 0; n < total; ++n) {
        double t = static_cast<double>(n) / kRate;
        double x = rng.uniform() * 2.0 - 1.0;
        double y = 0.9 * (prevOut + x - prevIn);
        prevIn = x;
        prevOut = y;
        // Cubing makes the rise come late: halfway through, the level is only an eighth. The
        // loudest point is at the very end, so fadeTail has to bring it down within 15 ms.
        double k = t / seconds;
        out[n] = static_cast<float>(y * k * k * k);
    }
    fadeTail(out, 0.015);
    return out;
}

// Also used for the bass groove, where `midi` holds semitones above the chord's bass note instead
// of an absolute note.
struct Note {
    int step;    // sixteenth within the bar
    int length;  // in sixteenths
    int midi;
};

using Phrase = std::vector<std::vector<Note>>;  // one list of notes per bar

// Theme A over Dm - Bb - F - C, twice.
const Phrase& themeA() {
    // In each bar the lengths add up to 16, so the line has no gaps. There must be eight bars, as
    // the caller picks one with inPart % 8, and the notes have to suit the chords chordOf() gives
    // for the same bars.
    static const Phrase phrase = {
        {{0, 4, 69}, {4, 2, 74}, {6, 2, 76}, {8, 6, 77}, {14, 2, 76}},
        {{0, 4, 74}, {4, 2, 77}, {6, 2, 74}, {8, 4, 72}, {12, 4, 69}},
        {{0, 2, 69}, {2, 2, 72}, {4, 4, 77}, {8, 4, 79}, {12, 2, 81}, {14, 2, 79}},
        {{0, 6, 76}, {6, 2, 74}, {8, 4, 72}, {12, 4, 67}},
        {{0, 4, 69}, {4, 2, 74}, {6, 2, 76}, {8, 4, 77}, {12, 4, 81}},
        {{0, 4, 79}, {4, 2, 77}, {6, 2, 74}, {8, 4, 77}, {12, 2, 79}, {14, 2, 77}},
        {{0, 4, 72}, {4, 4, 69}, {8, 2, 72}, {10, 2, 74}, {12, 4, 76}},
        {{0, 12, 74}, {12, 4, 72}},
    };
    return phrase;
}

// Theme B over Gm - Dm - Bb - A, twice.
const Phrase& themeB() {
    // Eight bars as in theme A, and each one again fills its 16 steps.
    static const Phrase phrase = {
        {{0, 6, 79}, {6, 2, 77}, {8, 4, 74}, {12, 4, 70}},
        {{0, 6, 69}, {6, 2, 74}, {8, 8, 77}},
        {{0, 4, 77}, {4, 4, 79}, {8, 4, 81}, {12, 4, 82}},
        {{0, 8, 81}, {8, 2, 79}, {10, 2, 76}, {12, 4, 73}},
        {{0, 4, 74}, {4, 4, 79}, {8, 4, 82}, {12, 2, 81}, {14, 2, 79}},
        {{0, 6, 77}, {6, 2, 76}, {8, 4, 74}, {12, 4, 69}},
        {{0, 4, 70}, {4, 4, 74}, {8, 4, 77}, {12, 4, 76}},
        {{0, 4, 76}, {4, 4, 73}, {8, 8, 69}},
    };
    return phrase;
}

// MIDI notes: one for the bass and four for the pad in rising order, which the arpeggio relies on
// to climb and fall.
struct Chord {
    int bass;
    std::array<int, 4> pad;
};

const Chord kDm{38, {50, 57, 62, 65}};
const Chord kBb{34, {46, 53, 58, 62}};
const Chord kF{41, {53, 57, 60, 65}};
const Chord kC{36, {48, 55, 60, 64}};
const Chord kGm{43, {50, 55, 58, 62}};
const Chord kA{33, {45, 52, 57, 61}};

// The order matters: barInPart() uses the value as an index into its table of first bars.
enum class Part { Intro, Groove, ThemeA, ThemeB, Breakdown, ThemeALead, ThemeBClimax, Fading, Outro, Final };

// Any bar from 98 on is Final, so asking for the bar after the last one is fine.
Part partOfBar(int bar) {
    if (bar < 8) return Part::Intro;
    if (bar < 16) return Part::Groove;
    if (bar < 32) return Part::ThemeA;
    if (bar < 44) return Part::ThemeB;
    if (bar < 52) return Part::Breakdown;
    if (bar < 68) return Part::ThemeALead;
    if (bar < 84) return Part::ThemeBClimax;
    if (bar < 92) return Part::Fading;
    if (bar < 98) return Part::Outro;
    return Part::Final;
}

bool usesThemeB(Part p) { return p == Part::ThemeB || p == Part::ThemeBClimax; }

// Section-relative bar index, so themes start on their first bar.
int barInPart(int bar) {
    // Must match the limits in partOfBar() and the order of Part. Bar 47 is in Breakdown, index 4,
    // which starts at 44, so the result is 3.
    static const int starts[] = {0, 8, 16, 32, 44, 52, 68, 84, 92, 98};
    return bar - starts[static_cast<int>(partOfBar(bar))];
}

Chord chordOf(int bar) {
    Part p = partOfBar(bar);
    if (p == Part::Final) return kDm;
    // Four chords repeat from the start of the section, twice for each eight-bar phrase. Bar 33 is
    // the second bar of ThemeB and so gets kDm.
    int k = barInPart(bar) % 4;
    if (usesThemeB(p)) return std::array<Chord, 4>{kGm, kDm, kBb, kA}[k];
    return std::array<Chord, 4>{kDm, kBb, kF, kC}[k];
}

void writeLe16(std::FILE* f, uint16_t v) {
    // Splitting into bytes by hand puts the low byte first on any host.
    uint8_t b[2] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

void writeLe32(std::FILE* f, uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v & 0xFF), static_cast<uint8_t>((v >> 8) & 0xFF),
                    static_cast<uint8_t>((v >> 16) & 0xFF), static_cast<uint8_t>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

// Freeverb-style reverb: parallel damped combs into series all-passes, per channel.
void reverb(const std::vector<float>& in, std::vector<float>& out, int spread) {
    // Delays in samples, all different so the echoes do not pile up at one pitch. `spread`
    // lengthens each of them; the caller passes 0 for the left and 23 for the right, so the two
    // tails differ and sound wide. The loops below count on eight combs and four all-passes.
    static const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static const int allpasses[] = {556, 441, 341, 225};
    const double feedback = 0.84, damp = 0.25;
    std::vector<std::vector<double>> combLines, apLines;
    for (int c : combs) combLines.emplace_back(c + spread, 0.0);
    for (int a : allpasses) apLines.emplace_back(a + spread, 0.0);
    std::vector<size_t> combIdx(8, 0), apIdx(4, 0);
    std::vector<double> combLp(8, 0.0);
    out.assign(in.size(), 0.0f);
    for (size_t n = 0; n < in.size(); ++n) {
        double x = in[n] * 0.015;
        double sum = 0.0;
        for (int c = 0; c < 8; ++c) {
            std::vector<double>& line = combLines[c];
            // Read before writing to the same slot, so the delay is exactly the length of the
            // line.
            double y = line[combIdx[c]];
            // A low-pass inside the loop: each round loses some treble, so the tail grows darker
            // as it fades. The feedback of 0.84, being below 1, makes it die out.
            combLp[c] = y * (1.0 - damp) + combLp[c] * damp;
            line[combIdx[c]] = x + combLp[c] * feedback;
            combIdx[c] = (combIdx[c] + 1) % line.size();
            sum += y;
        }
        for (int a = 0; a < 4; ++a) {
            std::vector<double>& line = apLines[a];
            double buffered = line[apIdx[a]];
            double y = -sum + buffered;
            line[apIdx[a]] = sum + buffered * 0.5;
            apIdx[a] = (apIdx[a] + 1) % line.size();
            sum = y;
        }
        out[n] = static_cast<float>(sum);
    }
}

} // namespace

bool writeMusicWav(const std::string& path) {
    Mix mix;
    // A fixed seed gives the same sequence of draws on each run. Adding or removing a draw
    // anywhere shifts the ones after it, which alters later jitter and noise.
    Rng rng(20240611u);
    // The kick uses no noise, so one buffer serves each hit; snare, hats and taiko are rendered
    // anew each time and vary slightly.
    Mono kickSound = kick();

    for (int bar = 0; bar < kBars; ++bar) {
        double barStart = bar * kBar + 0.05;  // a breath of silence before the first note
        Part part = partOfBar(bar);
        Chord chord = chordOf(bar);
        int inPart = barInPart(bar);
        // Shifts each hit by up to 4 ms for a looser feel. Two calls for the same step give
        // different times.
        auto stepTime = [&](double step) { return barStart + step * kStep + rng.range(-0.004, 0.004); };

        // Pad: whole bar, tied across the bar line by a long release.
        double padGain = part == Part::Intro || part == Part::Breakdown || part == Part::Outro ? 0.15 : 0.08;
        double padHold = part == Part::Final ? 5.5 : kBar;
        for (int v = 0; v < 4; ++v) {
            double f = midiToHz(chord.pad[v]);
            for (int d = 0; d < 3; ++d) {
                // Three voices at -7, 0 and +7 cents, panned left, centre and right, each with a
                // random start phase so that they beat against each other instead of lining up.
                double cents = (d - 1) * 7.0;
                mix.place(barStart, padVoice(f, padHold, cents, rng.uniform()), padGain * 0.33,
                          (d - 1) * 0.6 + (v - 1.5) * 0.1, 0.6);
            }
        }

        // Arpeggio on the plucked string.
        bool arpeggio = part != Part::Final && part != Part::ThemeBClimax;
        if (arpeggio) {
            static const int pattern[] = {0, 1, 2, 3, 2, 1, 2, 3};
            bool sixteenths = part == Part::Breakdown || part == Part::Groove;
            int count = sixteenths ? 16 : 8;
            double gain = part == Part::Intro || part == Part::Outro ? 0.3 : 0.12;
            for (int i = 0; i < count; ++i) {
                int note = chord.pad[pattern[i % 8]] + 12;
                // Eighths run through the pattern once in a bar and sixteenths twice. With
                // eighths, i = 3 falls on step 6 and plays the top pad note an octave up.
                double step = sixteenths ? i : 2.0 * i;
                double accent = (i % 4 == 0) ? 1.0 : 0.75;
                mix.place(stepTime(step), pluck(midiToHz(note), 0.5, 1.6, 0.5, rng), gain * accent,
                          -0.35 + 0.1 * (i % 3), 0.35);
            }
        }

        if (part == Part::Final) {
            // The last chord is strummed, each string 60 ms after the one before.
            for (int v = 0; v < 4; ++v)
                mix.place(barStart + 0.06 * v, pluck(midiToHz(chord.pad[v] + 12), 5.0, 4.0, 0.5, rng), 0.22, -0.2 + 0.13 * v,
                          0.5);
        }

        // Melody.
        bool themePart = part == Part::ThemeA || part == Part::ThemeB || part == Part::ThemeALead ||
                         part == Part::ThemeBClimax || part == Part::Fading;
        if (themePart) {
            const Phrase& phrase = usesThemeB(part) ? themeB() : themeA();
            const std::vector<Note>& notes = phrase[inPart % 8];
            bool withLead = part == Part::ThemeB || part == Part::ThemeALead || part == Part::ThemeBClimax ||
                            (part == Part::ThemeA && inPart >= 8);
            bool withPluck = part != Part::ThemeB;
            for (const Note& n : notes) {
                // Drawn once per note, so that the pluck and the lead doubling it start together.
                double t = stepTime(n.step);
                double hold = n.length * kStep;
                if (withPluck) mix.place(t, pluck(midiToHz(n.midi), hold, 2.2, 0.65, rng), 0.34, 0.1, 0.4);
                if (withLead) {
                    // The lead sits an octave below the written note, except in the climax, where
                    // it moves up to pitch.
                    int octave = part == Part::ThemeBClimax ? 0 : -12;
                    double gain = part == Part::ThemeA ? 0.12 : 0.17;
                    mix.place(t, lead(midiToHz(n.midi + octave), hold * 0.95, rng), gain, -0.05, 0.45);
                }
            }
        }

        // Bass.
        bool bassPart = part != Part::Intro && part != Part::Outro && part != Part::Breakdown;
        if (bassPart || (part == Part::Breakdown && inPart >= 4)) {
            // Offsets 12 and 7 are the octave and the fifth above the root, so over kDm the bass
            // plays 38, 38, 50, 38, 45, 38.
            static const Note groove[] = {{0, 3, 0}, {3, 2, 0}, {6, 2, 12}, {8, 3, 0}, {11, 2, 7}, {14, 2, 0}};
            if (part == Part::Final) {
                mix.place(barStart, bass(midiToHz(chord.bass), 5.0), 0.3, 0.0, 0.1);
            } else {
                for (const Note& g : groove)
                    mix.place(stepTime(g.step), bass(midiToHz(chord.bass + g.midi), g.length * kStep * 0.9), 0.3,
                              0.0, 0.05);
            }
        }

        // Percussion.
        bool drums = part == Part::ThemeA || part == Part::ThemeB || part == Part::ThemeALead ||
                     part == Part::ThemeBClimax || (part == Part::Fading && inPart < 6);
        bool lightDrums = part == Part::Groove;
        if (drums || lightDrums) {
            for (int s : {0, 8, 10}) {
                if (lightDrums && s == 10) continue;
                mix.place(stepTime(s), kickSound, 0.55, 0.0, 0.0);
            }
            for (int s = 0; s < 16; s += 2) {
                bool open = s == 14 && bar % 2 == 1;
                Mono hat = noiseHit(open ? 0.35 : 0.08, open ? 9.0 : 55.0, 0.35, rng);
                // Maps s = 0, 2, 4, 6 to steps 0, 3, 4, 7 and so on: one hat on each beat and a
                // louder one on the sixteenth before the next beat. The open hat therefore falls
                // on step 15 of odd bars and rings over the bar line.
                mix.place(stepTime(s + 1 - (s % 4 == 0 ? 1 : 0)), hat, (s % 4 == 2 ? 0.09 : 0.06), 0.4, 0.1);
            }
        }
        if (drums) {
            for (int s : {4, 12}) mix.place(stepTime(s), snare(rng), 0.3, -0.1, 0.3);
            for (int s = 0; s < 16; ++s)
                mix.place(stepTime(s), noiseHit(0.06, 70.0, 0.2, rng), 0.025 * (s % 2 == 0 ? 1.0 : 0.6), -0.45, 0.0);
        }
        // Taiko: downbeats in the quieter parts, a roll at the end of the breakdown.
        bool taikoBar = part == Part::Intro ? bar % 2 == 1 : (part == Part::Groove || part == Part::Breakdown);
        if (taikoBar) mix.place(stepTime(0), taiko(rng), 0.45, 0.15, 0.3);
        if (part == Part::Breakdown && inPart == 7) {
            // The roll gets louder, from a gain of 0.37 at step 8 to 0.475 at step 15.
            for (int s : {8, 10, 12, 13, 14, 15}) mix.place(stepTime(s), taiko(rng), 0.25 + 0.03 * s / 2.0, 0.15, 0.3);
        }
        // Marks the start of each eight-bar phrase. It cannot double the taiko above, as no
        // section with full drums is a taikoBar.
        if (drums && inPart % 8 == 0) mix.place(stepTime(0), taiko(rng), 0.5, 0.15, 0.3);

        // Swells into the sections that start with the next bar.
        if (partOfBar(bar + 1) != part && part != Part::Final && partOfBar(bar + 1) != Part::Outro &&
            partOfBar(bar + 1) != Part::Final)
            mix.place(barStart + kBar * 0.5, swell(kBar * 0.5, rng), 0.12, 0.0, 0.5);
    }

    std::vector<float> wetLeft, wetRight;
    reverb(mix.sendLeft, wetLeft, 0);
    reverb(mix.sendRight, wetRight, 23);

    size_t n = mix.left.size();
    std::vector<double> outL(n), outR(n);
    // Starts just above zero so that a silent mix does not divide by zero below.
    double peak = 1e-9;
    for (size_t i = 0; i < n; ++i) {
        double t = static_cast<double>(i) / kRate;
        // Full level until three seconds before the end, then a straight line to 0: at 242.5 s the
        // factor is 0.5.
        double fade = std::min(1.0, std::max(0.0, (kLength - t) / 3.0));
        outL[i] = (mix.left[i] + wetLeft[i]) * fade;
        outR[i] = (mix.right[i] + wetRight[i]) * fade;
        peak = std::max(peak, std::max(std::fabs(outL[i]), std::fabs(outR[i])));
    }
    // The loudest sample of either channel lands at 0.89 of full scale, about 29163, so the
    // rounding to 16 bits below cannot overflow. One scale for both channels keeps the stereo
    // balance.
    double scale = 0.89 / peak;

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::printf("cannot write %s\n", path.c_str());
        return false;
    }
    // Four bytes per frame, two channels of 16 bits: 10,760,400 frames make 43,041,600 bytes.
    uint32_t dataBytes = static_cast<uint32_t>(n * 4);
    std::fwrite("RIFF", 1, 4, f);
    // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the format chunk and 8 for
    // the data header, plus the samples.
    writeLe32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    writeLe32(f, 16);
    writeLe16(f, 1);
    writeLe16(f, 2);
    writeLe32(f, kRate);
    writeLe32(f, kRate * 4);
    writeLe16(f, 4);
    writeLe16(f, 16);
    std::fwrite("data", 1, 4, f);
    writeLe32(f, dataBytes);
    std::vector<int16_t> samples(n * 2);
    for (size_t i = 0; i < n; ++i) {
        samples[2 * i] = static_cast<int16_t>(std::lround(outL[i] * scale * 32767.0));
        samples[2 * i + 1] = static_cast<int16_t>(std::lround(outR[i] * scale * 32767.0));
    }
    // Little-endian host: the samples go out as they are.
    bool ok = std::fwrite(samples.data(), 2, samples.size(), f) == samples.size();
    // fclose comes first in the condition so that the file is closed even after a failed write; it
    // can also report an error that shows up only when buffered data is flushed.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) std::printf("cannot write %s\n", path.c_str());
    return ok;
}

} // namespace assetgen
