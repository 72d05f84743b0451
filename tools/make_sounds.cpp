// Synthesises the game's effect sounds as 16-bit mono 44.1 kHz WAV files.
//
//   make_sounds OUTPUT_DIR
//
// Every sound is built from oscillators, noise, filters and envelopes with a fixed noise seed,
// so running the tool again writes the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

using Samples = std::vector<float>;

Samples silence(float seconds) {
    return Samples(size_t(seconds * kRate), 0.0f);
}
float timeAt(size_t i) {
    return float(i) / kRate;
}

// Deterministic white noise in [-1, 1].
class Noise {
  public:
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return float(state_ >> 40) / float(1 << 23) - 1.0f;
    }

  private:
    uint64_t state_ = 0x9e3779b97f4a7c15ull;
};

// Chamberlin state-variable filter; cutoff may change every sample.
class Filter {
  public:
    explicit Filter(float q = 0.7f) : damping_(1.0f / q) {}
    void run(float input, float cutoff) {
        const float f =
            2.0f * std::sin(std::numbers::pi_v<float> * std::min(cutoff, kRate / 6.0f) / kRate);
        // Two passes per sample keep the filter stable at high cutoffs.
        for (int pass = 0; pass < 2; ++pass) {
            low += f * 0.5f * band;
            high = input - low - damping_ * band;
            band += f * 0.5f * high;
        }
    }
    float low = 0.0f, band = 0.0f, high = 0.0f;

  private:
    float damping_;
};

// Exponential glide from `from` to `to` over `seconds`, then holding `to`.
float glide(float from, float to, float seconds, float t) {
    return from * std::pow(to / from, std::min(t / seconds, 1.0f));
}

float decay(float tau, float t) {
    return std::exp(-t / tau);
}

// 1 until `fade` seconds before `end`, then down to 0 at `end`.
float tailOff(float end, float fade, float t) {
    return std::clamp((end - t) / fade, 0.0f, 1.0f);
}

// Linear rise over `attack` seconds.
float rise(float attack, float t) {
    return attack <= 0.0f ? 1.0f : std::min(t / attack, 1.0f);
}

// Band-limited sawtooth/square blend from harmonics: `odd` keeps only odd ones (square-like).
float additive(float phase, int harmonics, bool odd, float rolloff = 1.0f) {
    float sum = 0.0f;
    for (int n = 1; n <= harmonics; n += odd ? 2 : 1)
        sum += std::sin(phase * n) / std::pow(float(n), rolloff);
    return sum;
}

void mixInto(Samples& out, const Samples& in, float at, float gain = 1.0f) {
    const size_t start = size_t(at * kRate);
    if (out.size() < start + in.size()) out.resize(start + in.size(), 0.0f);
    for (size_t i = 0; i < in.size(); ++i)
        out[start + i] += in[i] * gain;
}

// Short fades so no sound starts or ends on a step, then the peak to -1 dBFS.
void finish(Samples& s) {
    const size_t fadeIn = std::min(s.size() / 2, size_t(0.0005f * kRate));
    const size_t fadeOut = std::min(s.size() / 2, size_t(0.004f * kRate));
    for (size_t i = 0; i < fadeIn; ++i)
        s[i] *= float(i) / float(fadeIn);
    for (size_t i = 0; i < fadeOut; ++i)
        s[s.size() - 1 - i] *= float(i) / float(fadeOut);
    float peak = 0.0f;
    for (float v : s)
        peak = std::max(peak, std::abs(v));
    if (peak > 0.0f)
        for (float& v : s)
            v *= 0.891f / peak;
}

// ---------------------------------------------------------------------------------------------
// The sounds

Samples click() {
    Samples s = silence(0.07f);
    Noise noise;
    Filter tick(1.2f);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = timeAt(i);
        tick.run(noise.next(), 6000.0f);
        s[i] = 0.5f * std::sin(kTwoPi * 2300.0f * t) * decay(0.006f, t) +
               0.35f * std::sin(kTwoPi * 1150.0f * t) * decay(0.014f, t) +
               0.3f * tick.high * decay(0.002f, t);
    }
    return s;
}

Samples coinNote(float frequency, float seconds, float tau) {
    Samples s = silence(seconds);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = timeAt(i);
        const float phase = kTwoPi * frequency * t;
        const float tone = 0.8f * additive(phase, 9, true) + 0.15f * std::sin(2.0f * phase);
        s[i] = tone * rise(0.002f, t) * decay(tau, t) * tailOff(seconds, 0.006f, t);
    }
    return s;
}

Samples coin() {
    Samples s;
    mixInto(s, coinNote(987.77f, 0.085f, 0.5f), 0.0f);     // B5, held briefly
    mixInto(s, coinNote(1318.51f, 0.42f, 0.12f), 0.075f);  // E6, rings out
    return s;
}

Samples explosion() {
    Samples s = silence(1.8f);
    Noise noise;
    Filter body(0.8f), rumble(0.6f), crack(0.9f);
    float thumpPhase = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = timeAt(i);
        const float white = noise.next();
        // The blast's roar darkens as it dies away.
        body.run(white, glide(5000.0f, 110.0f, 1.3f, t));
        rumble.run(white, 180.0f);
        crack.run(white, 3000.0f);
        thumpPhase += kTwoPi * glide(75.0f, 28.0f, 0.45f, t) / kRate;
        const float envelope = rise(0.004f, t) * (0.75f * decay(0.35f, t) + 0.25f * decay(0.9f, t));
        const float v = 1.1f * body.low * envelope + 2.2f * rumble.low * decay(0.7f, t) +
                        0.9f * std::sin(thumpPhase) * rise(0.003f, t) * decay(0.22f, t) +
                        0.6f * crack.high * decay(0.012f, t);
        s[i] = std::tanh(1.6f * v);
    }
    return s;
}

// The golden bomb: a bright firework pop, not the plain blast's roar: a short high burst, a
// sizzle of crackles and a shower of coin-like chimes over it.
Samples explosionGolden() {
    Samples s = silence(1.4f);
    Noise noise, sparks;
    Filter pop(0.9f), sizzle(1.5f);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = timeAt(i);
        pop.run(noise.next(), glide(9000.0f, 500.0f, 0.5f, t));
        // Sparse clicks: a spark now and then, thinning out as the shower falls.
        const float spark = sparks.next();
        const float crackle = std::abs(spark) > 0.985f - 0.02f * decay(0.4f, t) ? spark : 0.0f;
        sizzle.run(crackle, 5000.0f);
        const float v = 0.7f * pop.band * rise(0.002f, t) * decay(0.07f, t) +
                        1.4f * sizzle.high * rise(0.05f, t) * decay(0.45f, t);
        s[i] = std::tanh(1.4f * v);
    }
    const float notes[] = {1567.98f, 2093.0f, 2637.02f, 3135.96f, 4186.01f};  // G6 C7 E7 G7 C8
    for (int i = 0; i < 5; ++i)
        mixInto(s, coinNote(notes[i], 0.55f, 0.2f), 0.08f + 0.09f * float(i), 0.6f);
    return s;
}

// The neon bomb: a shorter blast with an electric zap falling through it.
Samples explosionNeon() {
    Samples s = silence(1.3f);
    Noise noise;
    Filter body(0.9f), buzz(4.0f);
    float zapPhase = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = timeAt(i);
        const float white = noise.next();
        body.run(white, glide(4000.0f, 140.0f, 0.9f, t));
        zapPhase += kTwoPi * glide(1800.0f, 90.0f, 0.35f, t) / kRate;
        buzz.run(additive(zapPhase, 12, true), glide(6000.0f, 400.0f, 0.5f, t));
        const float v = 1.2f * body.low * rise(0.003f, t) * decay(0.3f, t) +
                        0.8f * buzz.band * rise(0.002f, t) * decay(0.18f, t);
        s[i] = std::tanh(1.5f * v);
    }
    return s;
}

Samples hit() {
    Samples s = silence(0.28f);
    Noise noise;
    Filter smack(1.4f);
    float phase = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = timeAt(i);
        phase += kTwoPi * glide(190.0f, 55.0f, 0.13f, t) / kRate;
        smack.run(noise.next(), glide(2200.0f, 700.0f, 0.05f, t));
        const float v = std::sin(phase) * rise(0.002f, t) * decay(0.07f, t) +
                        0.9f * smack.band * decay(0.025f, t);
        s[i] = std::tanh(1.8f * v);
    }
    return s;
}

// A brassy note: sawtooth whose brightness opens with the attack, with a gentle vibrato.
Samples brassNote(float frequency, float seconds, float release) {
    Samples s = silence(seconds + release);
    float phase = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = timeAt(i);
        const float vibrato = 1.0f + 0.004f * std::sin(kTwoPi * 5.5f * t) * rise(0.25f, t);
        phase += kTwoPi * frequency * vibrato / kRate;
        const float brightness = 2.2f - 1.0f * rise(0.06f, t);  // harmonic roll-off exponent
        const float level = rise(0.012f, t) * (0.7f + 0.3f * decay(0.08f, t));
        const float tail = t < seconds ? 1.0f : decay(release / 4.0f, t - seconds);
        s[i] = additive(phase, 14, false, brightness) * level * tail *
               tailOff(seconds + release, 0.01f, t);
    }
    return s;
}

Samples win() {
    const float c5 = 523.25f, e5 = 659.25f, g5 = 783.99f, c6 = 1046.5f;
    Samples s;
    const float step = 0.11f;
    mixInto(s, brassNote(c5, 0.10f, 0.12f), 0.0f * step, 0.8f);
    mixInto(s, brassNote(e5, 0.10f, 0.12f), 1.0f * step, 0.8f);
    mixInto(s, brassNote(g5, 0.10f, 0.12f), 2.0f * step, 0.8f);
    const float chordAt = 3.0f * step;
    for (float f : {c5, e5, g5})
        mixInto(s, brassNote(f, 0.75f, 0.5f), chordAt, 0.5f);
    mixInto(s, brassNote(c6, 0.75f, 0.5f), chordAt, 0.8f);
    return s;
}

Samples whoosh() {
    Samples s = silence(0.55f);
    Noise noise;
    Filter sweep(2.0f);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = timeAt(i);
        const float x = t / 0.55f;
        const float bell = std::sin(std::numbers::pi_v<float> * x);
        sweep.run(noise.next(), 300.0f + 2400.0f * bell * bell);
        s[i] = sweep.band * bell * bell;
    }
    return s;
}

// A good gate: two quick rising notes, bright and short.
Samples gateGood() {
    Samples s;
    mixInto(s, coinNote(783.99f, 0.09f, 0.2f), 0.0f, 0.8f);    // G5
    mixInto(s, coinNote(1174.66f, 0.3f, 0.12f), 0.07f, 0.9f);  // D6
    return s;
}

// A bad gate: a falling buzz, dull and low.
Samples gateBad() {
    Samples s = silence(0.38f);
    float phase = 0.0f;
    Filter dull(1.2f);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = timeAt(i);
        phase += kTwoPi * glide(330.0f, 120.0f, 0.3f, t) / kRate;
        dull.run(additive(phase, 10, false), 1400.0f);
        s[i] = dull.low * rise(0.004f, t) * decay(0.16f, t) * tailOff(0.38f, 0.02f, t);
    }
    return s;
}

// Bombs lost on the road: a short falling blip over a dull knock, clear of the gate sounds and
// light enough to repeat while a stack runs through an obstacle.
Samples bombLost() {
    Samples s = silence(0.2f);
    Noise noise;
    Filter knock(0.9f);
    float phase = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = timeAt(i);
        phase += kTwoPi * glide(620.0f, 170.0f, 0.12f, t) / kRate;
        knock.run(noise.next(), 600.0f);
        const float blip = additive(phase, 5, true) * rise(0.002f, t) * decay(0.05f, t);
        s[i] = std::tanh(1.4f * (0.8f * blip + 1.2f * knock.low * decay(0.015f, t))) *
               tailOff(0.2f, 0.02f, t);
    }
    return s;
}

// The blow that fells a boss: a deep blast under a bright brass chord that rings on.
Samples bossDown() {
    Samples s;
    mixInto(s, explosion(), 0.0f, 0.8f);
    const float c5 = 523.25f, e5 = 659.25f, g5 = 783.99f;
    for (float note : {c5, e5, g5})
        mixInto(s, brassNote(note, 0.45f, 0.5f), 0.06f, 0.32f);
    return s;
}

// The level lost: a brass phrase that sinks and fades.
Samples lose() {
    Samples s;
    const float g4 = 392.0f, fs4 = 369.99f, f4 = 349.23f, e4 = 329.63f;
    mixInto(s, brassNote(g4, 0.2f, 0.1f), 0.0f, 0.7f);
    mixInto(s, brassNote(fs4, 0.2f, 0.1f), 0.26f, 0.7f);
    mixInto(s, brassNote(f4, 0.2f, 0.1f), 0.52f, 0.7f);
    mixInto(s, brassNote(e4, 0.8f, 0.5f), 0.78f, 0.8f);
    return s;
}

Samples thud() {
    Samples s = silence(0.32f);
    Noise noise;
    Filter dull(0.7f);
    float phase = 0.0f;
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = timeAt(i);
        phase += kTwoPi * glide(95.0f, 45.0f, 0.2f, t) / kRate;
        dull.run(noise.next(), 450.0f);
        s[i] = std::sin(phase) * rise(0.002f, t) * decay(0.085f, t) +
               1.5f * dull.low * decay(0.02f, t);
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Output

void put16(std::ofstream& out, uint16_t v) {
    const char b[2] = {char(v & 0xff), char(v >> 8)};
    out.write(b, 2);
}
void put32(std::ofstream& out, uint32_t v) {
    put16(out, uint16_t(v & 0xffff));
    put16(out, uint16_t(v >> 16));
}

bool writeWav(const std::filesystem::path& file, const Samples& s) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const uint32_t dataBytes = uint32_t(s.size() * 2);
    out.write("RIFF", 4);
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (float v : s)
        put16(out, uint16_t(int16_t(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f))));
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const std::pair<const char*, std::function<Samples()>> sounds[] = {
        {"click", click},
        {"coin", coin},
        {"explosion", explosion},
        {"explosion_golden", explosionGolden},
        {"explosion_neon", explosionNeon},
        {"hit", hit},
        {"win", win},
        {"whoosh", whoosh},
        {"thud", thud},
        {"gate_good", gateGood},
        {"gate_bad", gateBad},
        {"bomb_lost", bombLost},
        {"boss_down", bossDown},
        {"lose", lose},
    };
    for (const auto& [name, make] : sounds) {
        Samples s = make();
        finish(s);
        const std::filesystem::path file = dir / (std::string(name) + ".wav");
        if (!writeWav(file, s)) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        double energy = 0.0;
        for (float v : s)
            energy += double(v) * v;
        std::printf("%-17s %.2f s  rms %.1f dBFS\n", name, double(s.size()) / kRate,
                    10.0 * std::log10(energy / double(s.size())));
    }
    return 0;
}
