#pragma once

// A fixed battery of renders through the engine, small enough to run in seconds under wine
// and qemu: every room, in every output form, with every kind of input that decides bits
// (noise, an impulse, near-silence around the input guard, full scale, bursts of NaN and
// infinities), and Reso, Depth, rate and block size walking through their values. Every
// configuration renders it; the hashes must equal those of the x86-64 build.

#include <cstdint>
#include <string>
#include <vector>

namespace glimmerfold::testing {

enum class BatteryForm { floatForm, extendedForm, doubleForm };
enum class BatterySignal { noise, impulse, nearSilence, fullScale, nonFiniteBursts };

struct BatteryCase {
    int room;
    float reso;
    float depth;
    double sampleRate;
    int blockSize;
    BatterySignal signal;
    BatteryForm form;
};

std::vector<BatteryCase> batteryCases();

// One line's worth of text naming the case, the same in every configuration.
std::string describe(const BatteryCase& c);

// The case rendered from a fixed state: a 64-bit FNV-1a hash of every stored sample's bits,
// left and right in turn, each sample's bytes from the lowest.
std::uint64_t renderHash(const BatteryCase& c);

}  // namespace glimmerfold::testing
