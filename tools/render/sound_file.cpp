#include "sound_file.h"

#include "output_file.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace glimmerfold::render {

namespace {

std::runtime_error failure(const std::filesystem::path& path, const std::string& what, SNDFILE* file) {
    return std::runtime_error(path.string() + ": " + what + ": " + sf_strerror(file));
}

sf_count_t readInterleaved(SNDFILE* file, float* samples, sf_count_t frames) { return sf_readf_float(file, samples, frames); }
sf_count_t readInterleaved(SNDFILE* file, double* samples, sf_count_t frames) { return sf_readf_double(file, samples, frames); }
sf_count_t writeInterleaved(SNDFILE* file, const float* samples, sf_count_t frames) { return sf_writef_float(file, samples, frames); }
sf_count_t writeInterleaved(SNDFILE* file, const double* samples, sf_count_t frames) { return sf_writef_double(file, samples, frames); }

bool holdsAnyValue(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
        return true;
    default:
        return false;
    }
}

}  // namespace

SoundFileReader::SoundFileReader(const std::filesystem::path& path) : path_(path) {
    if (std::filesystem::is_directory(path)) throw std::runtime_error(path.string() + ": is a folder, not an audio file");
    file_ = sf_open(path.c_str(), SFM_READ, &info_);
    if (file_ == nullptr) throw failure(path, "cannot read", nullptr);
    if (info_.channels < 1 || info_.channels > 2) {
        const int channels = info_.channels;
        sf_close(file_);
        file_ = nullptr;
        throw std::runtime_error(path.string() + ": has " + std::to_string(channels) +
                                 " channels; only mono and stereo files can be rendered");
    }
}

SoundFileReader::~SoundFileReader() {
    if (file_ != nullptr) sf_close(file_);
}

template <class Sample>
int SoundFileReader::readFrames(Sample* left, Sample* right, int frames) {
    std::vector<Sample>& interleaved = [this]() -> std::vector<Sample>& {
        if constexpr (std::is_same_v<Sample, float>) return interleavedFloat_;
        else return interleavedDouble_;
    }();
    interleaved.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(info_.channels));
    const sf_count_t got = readInterleaved(file_, interleaved.data(), frames);
    if (got < 0 || sf_error(file_) != SF_ERR_NO_ERROR) throw failure(path_, "cannot read", file_);
    const auto count = static_cast<int>(got);
    for (int i = 0; i < count; ++i) {
        if (info_.channels == 1) {
            left[i] = right[i] = interleaved[static_cast<std::size_t>(i)];
        } else {
            left[i] = interleaved[2 * static_cast<std::size_t>(i)];
            right[i] = interleaved[2 * static_cast<std::size_t>(i) + 1];
        }
    }
    return count;
}

int SoundFileReader::read(float* left, float* right, int frames) { return readFrames(left, right, frames); }
int SoundFileReader::read(double* left, double* right, int frames) { return readFrames(left, right, frames); }

SoundFileWriter::SoundFileWriter(OutputFile& file, int format, double sampleRate) : path_(file.destination()) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = 2;
    info.format = format;
    file_ = sf_open_fd(file.descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) throw failure(path_, "cannot write", nullptr);
    clips_ = !holdsAnyValue(format);
    if (clips_) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
}

SoundFileWriter::~SoundFileWriter() {
    if (file_ != nullptr) sf_close(file_);
}

template <class Sample>
void SoundFileWriter::writeFrames(const Sample* left, const Sample* right, int frames, std::vector<Sample>& interleaved) {
    interleaved.resize(2 * static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        interleaved[2 * static_cast<std::size_t>(i)] = left[i];
        interleaved[2 * static_cast<std::size_t>(i) + 1] = right[i];
    }
    if (clips_) {
        for (const Sample sample : interleaved)
            if (std::fabs(sample) > Sample(1)) ++clipped_;
    }
    if (writeInterleaved(file_, interleaved.data(), frames) != frames) throw failure(path_, "cannot write", file_);
}

void SoundFileWriter::write(const float* left, const float* right, int frames) {
    writeFrames(left, right, frames, interleavedFloat_);
}
void SoundFileWriter::write(const double* left, const double* right, int frames) {
    writeFrames(left, right, frames, interleavedDouble_);
}

void SoundFileWriter::close() {
    sf_write_sync(file_);
    const int error = sf_error(file_);
    const int closed = sf_close(file_);
    file_ = nullptr;
    if (error != SF_ERR_NO_ERROR || closed != 0)
        throw std::runtime_error(path_.string() + ": cannot write: " + sf_error_number(error != 0 ? error : closed));
}

}  // namespace glimmerfold::render
