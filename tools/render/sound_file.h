#pragma once

#include "integer_samples.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sndfile.h>

namespace glimmerfold::render {

class OutputFile;

// A mono or stereo audio file opened for reading, delivered as two channels.
class SoundFileReader {
public:
    explicit SoundFileReader(const std::filesystem::path& path);
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    int format() const { return info_.format; }
    int channels() const { return info_.channels; }
    double sampleRate() const { return info_.samplerate; }
    long long frames() const { return info_.frames; }
    // Whether frames() is known before reading: not so for a stream without a length (Ogg in
    // a pipe, or a WAV streamed with the all-ones sizes of unknown length).
    bool lengthKnown() const;

    // Up to `frames` frames; a mono file gives the same samples on both channels. 0 at the end.
    int read(float* left, float* right, int frames);
    int read(double* left, double* right, int frames);

    // Once read to the end: how the file falls short of what its header promises (its audio
    // cut off, say), or empty when it does not.
    std::string shortfall() const;

private:
    template <class Sample>
    int readFrames(Sample* left, Sample* right, int frames);

    std::filesystem::path path_;
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    long long framesRead_ = 0;
    std::vector<float> interleavedFloat_;
    std::vector<double> interleavedDouble_;
};

// A stereo audio file written into an OutputFile. Integer sample types are rounded to the
// nearest step, dithered at 16 bits and below unless ditherSeed is none (IntegerSamples),
// and clip (counting the clipped samples) instead of wrapping round. To a stream (a pipe) it
// writes WAV, AU or raw samples only. A streamed WAV's header, which comes first, declares
// streamedFrames where those are known beforehand (fewer written are filled up with
// silence), else the sizes of unknown length.
class SoundFileWriter {
public:
    SoundFileWriter(OutputFile& file, int format, double sampleRate, std::optional<std::uint32_t> ditherSeed,
                    std::optional<long long> streamedFrames = std::nullopt);
    ~SoundFileWriter();
    SoundFileWriter(const SoundFileWriter&) = delete;
    SoundFileWriter& operator=(const SoundFileWriter&) = delete;

    void write(const float* left, const float* right, int frames);
    void write(const double* left, const double* right, int frames);
    // Flushes and closes the file; afterwards the OutputFile may be committed.
    void close();

    long long clippedSamples() const { return clipped_; }
    // Frames written beyond what a streamed WAV's header declared (its readers may stop there).
    long long framesPastHeader() const { return declared_ ? std::max(framesWritten_ - *declared_, 0LL) : 0; }

private:
    template <class Sample>
    void writeFrames(const Sample* left, const Sample* right, int frames, std::vector<Sample>& interleaved);

    std::filesystem::path path_;
    SNDFILE* file_ = nullptr;
    bool clips_ = false;
    long long clipped_ = 0;
    long long framesWritten_ = 0;
    std::optional<long long> declared_;  // frames a streamed WAV's header declares
    int format_ = 0;
    std::optional<IntegerSamples> integers_;  // for integer sample types
    std::vector<float> interleavedFloat_;
    std::vector<double> interleavedDouble_;
    std::vector<int> interleavedInt_;
};

}  // namespace glimmerfold::render
