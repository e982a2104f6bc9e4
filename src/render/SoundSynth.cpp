/*
 * Builds short sound effects from arithmetic alone, as float samples at the caller's rate.
 * SynthesizeClip picks a recipe by clip id, allocates a silent Buffer, and lets Swish, Clink and
 * Chime add their voices into it at given start times, so overlapping voices mix by summing.
 * Normalize runs last, because the sum has no fixed peak until every voice is in. Nothing is kept
 * between calls, and the noise seeds are constants, so the same id and rate repeat the same clip.
 */
#include "render/SoundSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace render {
namespace {

constexpr double PI = 3.14159265358979;

// A small repeatable noise source, so every run makes the same sounds.
class Noise {
public:
    // The seed must not be zero: the shifts and XORs in Next would then leave the state at zero,
    // and every value would be -1.
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    float Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // The low 24 bits divided by about half their range give 0 to 2, shifted to roughly -1 to
        // 1.
        return static_cast<float>(state_ & 0xFFFFFF) / static_cast<float>(0x7FFFFF) - 1.0f;
    }

private:
    std::uint32_t state_;
};

struct Buffer {
    int rate;
    std::vector<float> samples;
    // Holds at least one sample, however short the duration.
    Buffer(int sampleRate, double seconds)
        : rate(sampleRate), samples(static_cast<std::size_t>(std::max(1.0, seconds * sampleRate)), 0.0f) {}
    std::size_t At(double seconds) const { return static_cast<std::size_t>(std::max(0.0, seconds) * rate); }
};

// A burst of filtered noise: a card sliding or snapping.
void Swish(Buffer& b, Noise& noise, double start, double length, double brightness, float gain) {
    // Voices are cut off at the buffer's end, so a recipe's length must leave room for its last
    // tail.
    const std::size_t first = b.At(start), count = b.At(length);
    float low = 0, band = 0;
    const float f = static_cast<float>(2 * std::sin(PI * brightness / b.rate));
    for (std::size_t i = 0; i < count && first + i < b.samples.size(); ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(count);
        // Rises over the first twelfth of the burst, then fades to nothing as t nears 1.
        const float envelope = static_cast<float>(std::min(1.0, t * 12) * std::pow(1 - t, 2.2));
        // A state-variable band-pass keeps the swish out of the low rumble and the hiss.
        const float in = noise.Next();
        // The order matters: low takes the previous sample's band, and high needs the new low. The
        // 0.6 is damping; less of it makes the band ring more.
        low += f * band;
        const float high = in - low - 0.6f * band;
        band += f * high;
        b.samples[first + i] += gain * envelope * band;
    }
}

// A clink of two chips: a few bright, quickly dying partials.
void Clink(Buffer& b, double start, double pitch, float gain) {
    const std::size_t first = b.At(start), count = b.At(0.18);
    // Each pair is a frequency ratio and a weight. Higher ratios also die faster: the decay rate
    // is 42 per second at ratio 1.0 but about 153 at 8.9.
    static const double partials[][2] = {{1.0, 1.0}, {2.76, 0.5}, {5.4, 0.25}, {8.9, 0.12}};
    for (std::size_t i = 0; i < count && first + i < b.samples.size(); ++i) {
        const double t = static_cast<double>(i) / b.rate;
        double v = 0;
        for (const auto& p : partials) v += p[1] * std::sin(2 * PI * pitch * p[0] * t) * std::exp(-t * (28 + 14 * p[0]));
        b.samples[first + i] += gain * static_cast<float>(v * std::min(1.0, t * 4000));
    }
}

// A soft bell note for the win.
void Chime(Buffer& b, double start, double pitch, float gain) {
    const std::size_t first = b.At(start), count = b.At(0.9);
    for (std::size_t i = 0; i < count && first + i < b.samples.size(); ++i) {
        const double t = static_cast<double>(i) / b.rate;
        const double v = std::sin(2 * PI * pitch * t) + 0.3 * std::sin(2 * PI * pitch * 2 * t) * std::exp(-t * 6);
        // The 2.5 ms ramp avoids a click at the start; by 0.9 s the decay has brought the note
        // below 2%.
        b.samples[first + i] += gain * static_cast<float>(v * std::exp(-t * 4.5) * std::min(1.0, t * 400));
    }
}

// Scales quiet clips up as well as loud ones down, so gains within a recipe only set the balance
// between voices. Silence is returned unchanged, avoiding a division by zero.
void Normalize(std::vector<float>& samples, float peak) {
    float top = 0;
    for (float s : samples) top = std::max(top, std::fabs(s));
    if (top <= 0) return;
    for (float& s : samples) s *= peak / top;
}

}  // namespace

std::vector<float> SynthesizeClip(std::string_view clipId, int sampleRate) {
    // A rate out of range gives the same empty result as an unknown id.
    if (sampleRate < 8000 || sampleRate > 192000) return {};
    if (clipId == "sound/cards_shuffle") {
        Buffer b(sampleRate, 0.9);
        Noise noise(11);
        // A riffle: many quick card flicks speeding up, then the cards squared together.
        double t = 0.02;
        for (int i = 0; i < 22; ++i) {
            Swish(b, noise, t, 0.028, 3800 + 90 * (i % 5), 0.6f);
            // The gap shrinks from 32 ms to 19.4 ms, so flicks overlap from the eighth on. The
            // loop ends with t near 0.585, and the closing swish finishes near 0.765, inside the
            // 0.9 s buffer.
            t += 0.032 - 0.0006 * i;
        }
        Swish(b, noise, t + 0.06, 0.12, 1400, 1.0f);
        Normalize(b.samples, 0.7f);
        return b.samples;
    }
    if (clipId == "sound/cards_distribute") {
        Buffer b(sampleRate, 0.16);
        Noise noise(23);
        Swish(b, noise, 0.0, 0.14, 2600, 1.0f);
        Normalize(b.samples, 0.6f);
        return b.samples;
    }
    if (clipId == "sound/cards_open_cc") {
        Buffer b(sampleRate, 0.14);
        Noise noise(37);
        Swish(b, noise, 0.0, 0.05, 5200, 1.0f);
        Swish(b, noise, 0.02, 0.1, 900, 0.7f);
        Normalize(b.samples, 0.65f);
        return b.samples;
    }
    if (clipId == "sound/chips_move") {
        Buffer b(sampleRate, 0.4);
        Clink(b, 0.0, 2900, 1.0f);
        Clink(b, 0.07, 3300, 0.8f);
        Clink(b, 0.13, 3050, 0.6f);
        Normalize(b.samples, 0.6f);
        return b.samples;
    }
    if (clipId == "sound/chips_win") {
        Buffer b(sampleRate, 1.5);
        // Multiplying by 7 modulo 5 steps the pitch in the order 0, 2, 4, 1, 3, so neighbouring
        // clinks don't climb like a scale.
        for (int i = 0; i < 10; ++i) Clink(b, 0.03 * i, 2700 + 170 * ((i * 7) % 5), 0.7f - 0.04f * i);
        const double notes[] = {659.25, 830.61, 987.77, 1318.5};  // E5, G#5, B5, E6
        for (int i = 0; i < 4; ++i) Chime(b, 0.25 + 0.09 * i, notes[i], 0.5f);
        Normalize(b.samples, 0.7f);
        return b.samples;
    }
    return {};
}

}  // namespace render
