#pragma once

#include <cstddef>
#include <cstdint>
#include <random>

namespace glimmerfold::model {

// Raw 64-bit draws turned into values by hand, so every platform sees the same streams.
class Draws {
public:
    explicit Draws(std::uint64_t seed) : engine_(seed) {}
    std::uint64_t bits() { return engine_(); }
    double unit() { return static_cast<double>(bits() >> 11) * 0x1p-53; }  // [0, 1)
    double symmetric() { return 2.0 * unit() - 1.0; }                      // [-1, 1)
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(bits() % n); }
    bool chance(double p) { return unit() < p; }
    template <class T, std::size_t N>
    T pick(const T (&values)[N]) {
        return values[below(static_cast<std::uint32_t>(N))];
    }

private:
    std::mt19937_64 engine_;
};

}  // namespace glimmerfold::model
