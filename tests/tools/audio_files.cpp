/*
 * Passes test audio between memory and sound files through libsndfile, generates a repeatable
 * signal and keeps a scratch folder for the files. The writer, the reader and the generator share
 * one layout: all channels of a frame lie side by side in a single vector, so its size is frames
 * times channels. A file that cannot be opened, or a folder that cannot be made, ends in a
 * std::runtime_error.
 */
#include "audio_files.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>

#include <sndfile.h>

std::vector<double> Audio::channel(int c) const {
    std::vector<double> values;
    // With 2 channels, c = 1 visits samples 1, 3, 5 and so on.
    for (std::size_t i = static_cast<std::size_t>(c); i < samples.size(); i += static_cast<std::size_t>(channels))
        values.push_back(samples[i]);
    return values;
}

void writeAudio(const std::filesystem::path& path, const Audio& audio, int format, bool singlePrecision) {
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = audio.channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // Without a handle, libsndfile reports the error of the last failed open.
    if (file == nullptr) throw std::runtime_error(path.string() + ": " + sf_strerror(nullptr));
    // Samples beyond full scale then saturate in integer formats instead of wrapping round.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (singlePrecision) {
        const std::vector<float> samples(audio.samples.begin(), audio.samples.end());
        sf_writef_float(file, samples.data(), audio.frames());
    } else {
        sf_writef_double(file, audio.samples.data(), audio.frames());
    }
    sf_close(file);
}

Audio readAudio(const std::filesystem::path& path, int* format) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error(path.string() + ": " + sf_strerror(nullptr));
    Audio audio;
    audio.sampleRate = info.samplerate;
    audio.channels = info.channels;
    // libsndfile fills existing storage, so the vector gets its full size first: 100 stereo frames
    // need 200 values.
    audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_double(file, audio.samples.data(), info.frames);
    sf_close(file);
    if (format != nullptr) *format = info.format;
    return audio;
}

Audio testSignal(int sampleRate, int channels, double seconds, double peak) {
    Audio audio;
    audio.sampleRate = sampleRate;
    audio.channels = channels;
    const auto frames = static_cast<std::size_t>(seconds * sampleRate);
    audio.samples.assign(frames * static_cast<std::size_t>(channels), 0.0);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        for (int c = 0; c < channels; ++c) {
            // Each channel sounds 110 Hz above the one before, so swapped channels show. The
            // envelope restarts every 0.4 s, after falling to exp(-1.2), about 0.30.
            const double tone = std::sin(2 * std::numbers::pi * (330.0 + 110.0 * c) * t) * std::exp(-3.0 * std::fmod(t, 0.4));
            const double click = (i % 7919 == 0) ? 1.0 : 0.0;
            // The weights add up to 1, so no sample exceeds peak in magnitude.
            audio.samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = peak * (0.7 * tone + 0.3 * click);
        }
    }
    return audio;
}

TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "glimmerfold-render-test-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so pattern must be writable and holds the real name
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // With an error code, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TemporaryFolder::names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting lets callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}
