#pragma once

// What the fuzz targets share: parameter values, sample rates and stereo signals drawn
// from the fuzzer's bytes, and the one property every target checks: audio that stays
// finite while its input and parameters are sane.

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace fuzz {

// Far above any real signal, far below where the reverb's gain could leave the float range.
inline constexpr double moderateLimit = 1.0e6;

inline bool inUnitRange(float value) { return value >= 0.0f && value <= 1.0f; }

// Mostly values a host sends; sometimes the ones no host should.
inline float consumeParameter(FuzzedDataProvider& data) {
    constexpr float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                                  std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                                  -0.0f, 1.0f, 0.0f, -1.0f, 2.0f, 16.0f, 1e30f, -1e-30f};
    switch (data.ConsumeIntegralInRange(0, 3)) {
    case 0: return data.PickValueInArray(specials);
    case 1: return data.ConsumeFloatingPoint<float>();
    default: return data.ConsumeProbability<float>();
    }
}

inline double consumeSampleRate(FuzzedDataProvider& data) {
    constexpr double common[] = {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 400000.0, 8000.0,
                                 22050.0, 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(), 1e300, 1e-300};
    return data.ConsumeBool() ? data.PickValueInArray(common) : data.ConsumeFloatingPoint<double>();
}

// Fills both channels with one kind of signal; answers whether every sample is finite and moderate.
template <class Sample>
bool fillSignal(FuzzedDataProvider& data, Sample* left, Sample* right, std::size_t frames) {
    const int kind = data.ConsumeIntegralInRange(0, 5);
    const double level = data.ConsumeBool() ? 1.0 : data.ConsumeFloatingPointInRange(-2.0, 2.0);
    std::uint32_t noise = data.ConsumeIntegral<std::uint32_t>() | 1u;
    auto nextNoise = [&noise] {  // xorshift: cheap, full-band, never stuck at 0
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return static_cast<double>(noise) / 2147483648.0 - 1.0;
    };
    bool moderate = true;
    for (std::size_t i = 0; i < frames; ++i) {
        double l = 0.0, r = 0.0;
        switch (kind) {
        case 0: break;  // silence: the input guard's business
        case 1: l = level * nextNoise(); r = level * nextNoise(); break;
        case 2: l = r = (i == 0) ? level : 0.0; break;
        case 3: l = level; r = -level; break;
        case 4: l = level * 1e-30 * nextNoise(); r = 1e-40; break;  // below the guard's threshold
        default:  // the fuzzer's own values, non-finite ones included
            l = data.ConsumeFloatingPoint<double>();
            r = data.ConsumeFloatingPoint<double>();
            break;
        }
        left[i] = static_cast<Sample>(l);
        right[i] = static_cast<Sample>(r);
        moderate = moderate && std::abs(static_cast<double>(left[i])) <= moderateLimit &&
                   std::abs(static_cast<double>(right[i])) <= moderateLimit;
    }
    return moderate;
}

template <class Sample>
void requireFinite(const Sample* left, const Sample* right, std::size_t frames, const char* what) {
    for (std::size_t i = 0; i < frames; ++i) {
        if (!std::isfinite(left[i]) || !std::isfinite(right[i])) {
            std::fprintf(stderr, "%s: frame %zu is not finite (%g, %g) for finite input and in-range parameters\n",
                         what, i, static_cast<double>(left[i]), static_cast<double>(right[i]));
            std::abort();
        }
    }
}

}  // namespace fuzz
