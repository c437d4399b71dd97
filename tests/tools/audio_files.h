#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Test audio: interleaved frames with their file description.
struct Audio {
    int sampleRate = 44100;
    int channels = 2;
    std::vector<double> samples;  // interleaved
    long long frames() const { return static_cast<long long>(samples.size()) / channels; }
    std::vector<double> channel(int c) const;
};

// singlePrecision: hand libsndfile 32-bit floats, as a 32-bit render does.
void writeAudio(const std::filesystem::path& path, const Audio& audio, int format, bool singlePrecision = false);
Audio readAudio(const std::filesystem::path& path, int* format = nullptr);

// A music-like test signal: decaying tones and a few clicks, deterministic.
Audio testSignal(int sampleRate, int channels, double seconds, double peak);

// A fresh empty folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::vector<std::string> names() const;  // of the entries, sorted

private:
    std::filesystem::path path_;
};
