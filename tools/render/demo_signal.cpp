/*
 * Builds a five-second stereo signal by adding short synthesized sounds at set times, then scales
 * the whole to a fixed peak. Each sound is a callable from its own time in seconds to a sample
 * value, and addAt calls it once per sample with rising time, which the sounds that carry state
 * depend on. Snares and hats draw from one shared Noise, so reordering the addAt calls changes the
 * samples.
 */
#include "demo_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace glimmerfold::render {

namespace {

constexpr double twoPi = 2.0 * std::numbers::pi;

// White noise from a fixed linear congruential sequence, so every run sounds the same.
class Noise {
public:
    double next() {
        // Unsigned 32-bit overflow is the sequence's modulus, so the wrap is wanted. Dividing by
        // 2^31 and taking 1 off maps the state to -1 up to just below 1.
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_ = 12345u;
};

// Adds `sound(t)` from `start` seconds on, panned by `pan` (-1 left .. 1 right).
template <class Sound>
void addAt(StereoSignal& signal, double start, double length, double pan, Sound sound) {
    // Constant-power panning: the squared gains add up to 1. The centre, pan 0, gives about 0.707
    // on both sides, and -1 gives 1 and 0.
    const double gainL = std::cos((pan + 1.0) * std::numbers::pi / 4.0);
    const double gainR = std::sin((pan + 1.0) * std::numbers::pi / 4.0);
    const auto first = static_cast<std::size_t>(start * signal.sampleRate);
    const auto count = static_cast<std::size_t>(length * signal.sampleRate);
    for (std::size_t i = 0; i < count && first + i < signal.left.size(); ++i) {
        const double value = sound(static_cast<double>(i) / signal.sampleRate);
        signal.left[first + i] += gainL * value;
        signal.right[first + i] += gainR * value;
    }
}

auto kick() {
    return [phase = 0.0, previous = 0.0](double t) mutable {
        const double frequency = 50.0 + 110.0 * std::exp(-t * 30.0);
        // The frequency glides from 160 Hz towards 50 Hz, so the phase is summed step by step;
        // multiplying the current frequency by t would bend the pitch wrongly.
        phase += twoPi * frequency * (t - previous);
        previous = t;
        return std::sin(phase) * std::exp(-t * 9.0);
    };
}

auto snare(Noise& noise) {
    return [&noise](double t) {
        return (0.6 * noise.next() * std::exp(-t * 22.0) + 0.5 * std::sin(twoPi * 185.0 * t) * std::exp(-t * 30.0));
    };
}

auto hat(Noise& noise) {
    return [&noise, last = 0.0](double t) mutable {
        const double white = noise.next();
        const double bright = white - last;  // first difference: the noise's top octaves
        last = white;
        return 0.35 * bright * std::exp(-t * 60.0);
    };
}

// A soft-edged chord of four voices with a few harmonics each.
auto chord() {
    return [](double t) {
        constexpr double voices[] = {220.0, 277.18, 329.63, 415.30};
        // A linear attack over 20 ms, half way up at t = 0.01, avoids a click at the start.
        const double envelope = std::min(t / 0.02, 1.0) * std::exp(-t * 1.6);
        double sum = 0.0;
        for (const double frequency : voices)
            for (int harmonic = 1; harmonic <= 4; ++harmonic)
                sum += std::sin(twoPi * frequency * harmonic * t) / (harmonic * harmonic);
        return 0.25 * envelope * sum;
    };
}

}  // namespace

StereoSignal makeDemoSignal(double sampleRate) {
    constexpr double seconds = 5.0;
    StereoSignal signal;
    signal.sampleRate = sampleRate;
    signal.left.assign(static_cast<std::size_t>(seconds * sampleRate), 0.0);
    signal.right = signal.left;

    Noise noise;
    constexpr double beat = 0.3;
    // Kicks fall at 0 and 1.2 s, snares at 0.6 and 1.8 s, and a hat 0.15 s after every step.
    for (int step = 0; step < 8; ++step) {
        const double at = step * beat;
        if (step % 4 == 0) addAt(signal, at, 0.6, 0.0, kick());
        if (step % 4 == 2) addAt(signal, at, 0.4, -0.2, snare(noise));
        addAt(signal, at + beat / 2.0, 0.15, 0.5, hat(noise));
    }
    addAt(signal, 8 * beat, 0.3, 0.0, kick());
    addAt(signal, 8 * beat, seconds - 8 * beat, -0.1, chord());

    double peak = 0.0;
    for (std::size_t i = 0; i < signal.left.size(); ++i)
        peak = std::max({peak, std::fabs(signal.left[i]), std::fabs(signal.right[i])});
    // One gain for both channels keeps the panning intact.
    const double gain = 0.5 / peak;
    for (std::size_t i = 0; i < signal.left.size(); ++i) {
        signal.left[i] *= gain;
        signal.right[i] *= gain;
    }
    return signal;
}

}  // namespace glimmerfold::render
