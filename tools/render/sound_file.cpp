/*
 * Reads and writes audio through libsndfile, converting between its interleaved frames and
 * separate left and right buffers. Both classes open their handle in the constructor and count the
 * frames that pass; the reader compares its count with the header in shortfall, the writer uses
 * its own in close to fill up a declared length. A WAV sent to a pipe gets a header made here,
 * followed by raw samples. The writer's close must be called to learn of late errors, as its
 * destructor reports none.
 */
#include "sound_file.h"

#include "command_line.h"
#include "output_file.h"
#include "standard_input.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <stdexcept>
#include <string>

namespace glimmerfold::render {

namespace {

// A null handle makes sf_strerror describe the last failed open, which is why the constructors
// pass nullptr when they got no handle.
std::runtime_error failure(const std::filesystem::path& path, const std::string& what, SNDFILE* file) {
    return std::runtime_error(path.string() + ": " + what + ": " + sf_strerror(file));
}

sf_count_t readInterleaved(SNDFILE* file, float* samples, sf_count_t frames) { return sf_readf_float(file, samples, frames); }
sf_count_t readInterleaved(SNDFILE* file, double* samples, sf_count_t frames) { return sf_readf_double(file, samples, frames); }
sf_count_t writeInterleaved(SNDFILE* file, const float* samples, sf_count_t frames) { return sf_writef_float(file, samples, frames); }
sf_count_t writeInterleaved(SNDFILE* file, const double* samples, sf_count_t frames) { return sf_writef_double(file, samples, frames); }

// True for sample types that can carry values beyond full scale. The writer clips and counts
// overshoots for the others, including types not listed here.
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

// Bytes per sample of the uncompressed types, 0 for the others.
int sampleBytes(int format) {
    // Only the sample type is looked at, not the container, so a FLAC file of 16-bit samples also
    // gives 2.
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
    }
}

// The header of a WAV file written to a pipe: the sizes of `frames` where it is known and
// fits, else both sizes all ones, which readers of pipes take for an unknown length. Whether
// it declared the sizes.
bool writeStreamedWavHeader(int descriptor, int format, int sampleRate, std::optional<long long> frames) {
    int bits = 0;
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: bits = 16; break;
    case SF_FORMAT_PCM_24: bits = 24; break;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: bits = 32; break;
    case SF_FORMAT_DOUBLE: bits = 64; break;
    default: throw std::runtime_error("this sample type cannot be streamed as WAV");
    }
    const bool floating = (format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT || (format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE;
    constexpr unsigned channels = 2;
    const unsigned blockAlign = channels * static_cast<unsigned>(bits) / 8;
    constexpr unsigned long long unknown = 0xFFFFFFFF;
    constexpr unsigned long long headerBytes = 36;  // of the RIFF size: WAVE, fmt and data
    // Sizes are declared only while the larger of the two, the RIFF size, stays below the all-ones
    // mark, so a real size cannot be mistaken for an unknown one. 1000 frames of 24-bit stereo
    // take 6 bytes each: 6000 data bytes and a RIFF size of 6036. For 16-bit stereo the limit is
    // 1073741814 frames.
    const unsigned long long dataBytes =
        frames && static_cast<unsigned long long>(*frames) * blockAlign + headerBytes < unknown
            ? static_cast<unsigned long long>(*frames) * blockAlign
            : unknown;
    std::string header;
    const auto text = [&](const char* four) { header.append(four, 4); };
    // Appends the lowest byte first, as RIFF demands, whatever the machine's own order: 44100
    // (0xAC44) in 4 bytes becomes 44 AC 00 00.
    const auto number = [&](unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i) header.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    text("RIFF");
    number(static_cast<unsigned>(dataBytes == unknown ? unknown : dataBytes + headerBytes), 4);
    text("WAVE");
    text("fmt ");
    number(16, 4);
    number(floating ? 3 : 1, 2);  // IEEE float or PCM
    number(channels, 2);
    number(static_cast<unsigned>(sampleRate), 4);
    number(static_cast<unsigned>(sampleRate) * blockAlign, 4);
    number(blockAlign, 2);
    number(static_cast<unsigned>(bits), 2);
    text("data");
    number(static_cast<unsigned>(dataBytes), 4);
    // These 44 bytes go straight to the descriptor, so this must be finished before libsndfile
    // writes its first sample there.
    for (std::size_t done = 0; done < header.size();) {
        const ssize_t wrote = ::write(descriptor, header.data() + done, header.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) throw std::runtime_error(std::string("cannot write: ") + std::strerror(errno));
        done += static_cast<std::size_t>(wrote);
    }
    return dataBytes != unknown;
}

}  // namespace

SoundFileReader::SoundFileReader(const std::filesystem::path& path) : path_(path) {
    // exists follows links and is_symlink does not, which is how a dangling link is told from a
    // missing file.
    std::error_code error;
    if (path != "-" && !std::filesystem::exists(path, error))
        throw std::runtime_error(path.string() + ": " + (std::filesystem::is_symlink(path, error)
                                                             ? "is a symbolic link to a file that does not exist"
                                                             : "does not exist"));
    if (std::filesystem::is_directory(path)) throw std::runtime_error(path.string() + ": is a folder, not an audio file");
    if (path == "-") {
        const int input = readableStandardInput();
        // libsndfile closes the descriptor along with the file only when it is a different one
        // from standard input itself.
        file_ = sf_open_fd(input, SFM_READ, &info_, input != STDIN_FILENO ? SF_TRUE : SF_FALSE);
    } else {
        file_ = sf_open(path.c_str(), SFM_READ, &info_);
    }
    if (file_ == nullptr) throw failure(path, "cannot read", nullptr);
    if (info_.channels < 1 || info_.channels > 2) {
        const int channels = info_.channels;
        // The destructor does not run when a constructor throws, so the handle has to be closed
        // here.
        sf_close(file_);
        file_ = nullptr;
        throw std::runtime_error(path.string() + ": has " + std::to_string(channels) +
                                 " channels; only mono and stereo files can be rendered");
    }
}

SoundFileReader::~SoundFileReader() {
    if (file_ != nullptr) sf_close(file_);
}

// Returns the frames delivered, which may be fewer than asked for, and 0 at the end of the input.
// A mono sample goes to both outputs; stereo frame i sits at 2i and 2i + 1. The interleaved buffer
// is a member for each sample type, so it is reused from call to call.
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
    framesRead_ += count;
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

bool SoundFileReader::lengthKnown() const {
    if (info_.frames < 0 || info_.frames == SF_COUNT_MAX) return false;
    // A stream of unknown length declares the largest size its header holds: libsndfile
    // counts the frames that would fill it.
    // (Encodings of less than a byte a sample are counted as a byte: their count is larger.)
    constexpr long long largestDeclared = 0xFFFFFF00;
    // The limit lies 255 bytes below all ones because libsndfile counts whole frames: an all-ones
    // size in 16-bit stereo gives 1073741823 frames, or 4294967292 bytes, which is still
    // recognised as unknown.
    return info_.frames * std::max(sampleBytes(info_.format), 1) * info_.channels < largestDeclared;
}

std::string SoundFileReader::shortfall() const {
    // libsndfile fits the frame count to the bytes there are and notes the header's figure
    // in its log, as "data : 40000 (should be 12000)" (the audio chunk's bytes).
    std::string log(4096, '\0');
    sf_command(file_, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    // Cuts the buffer at the terminator, so the searches below see only the log's text.
    log.resize(log.find('\0'));
    for (const std::string chunk : {"\ndata : ", "\nSSND : "}) {
        const auto at = log.find(chunk);
        if (at == std::string::npos) continue;
        long long promised = 0, held = 0;
        // A chunk line without the "should be" part yields one number instead of two and is passed
        // over, as is a header that promises no more than there is.
        if (std::sscanf(log.c_str() + at + chunk.size(), "%lld (should be %lld)", &promised, &held) != 2 || promised <= held)
            continue;
        const int bytes = sampleBytes(info_.format);
        if (bytes == 0)
            return "its header promises " + std::to_string(promised) + " bytes of audio, the file holds " +
                   std::to_string(held);
        // In 16-bit stereo, 40000 promised bytes are 40000 / (2 * 2) = 10000 frames. The other
        // figure is what read has delivered so far, so it is right only once the input has been
        // read to its end.
        return "its header promises " + std::to_string(promised / (bytes * info_.channels)) +
               " frames, the file holds " + std::to_string(framesRead_);
    }
    // Formats that do not fit the count: fewer frames came than announced.
    if (info_.frames != SF_COUNT_MAX && framesRead_ < info_.frames)
        return "its header promises " + std::to_string(info_.frames) + " frames, the file holds " +
               std::to_string(framesRead_);
    return "";
}

int SoundFileReader::read(float* left, float* right, int frames) { return readFrames(left, right, frames); }
int SoundFileReader::read(double* left, double* right, int frames) { return readFrames(left, right, frames); }

SoundFileWriter::SoundFileWriter(OutputFile& file, int format, double sampleRate,
                                 std::optional<std::uint32_t> ditherSeed, std::optional<long long> streamedFrames)
    : path_(file.destination()) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(sampleRate);
    info.channels = 2;
    info.format = format;
    format_ = format;
    if (file.streaming()) {
        const int major = format & SF_FORMAT_TYPEMASK;
        if (major != SF_FORMAT_WAV && major != SF_FORMAT_AU && major != SF_FORMAT_RAW)
            throw UsageError(path_.string() + ": is a pipe, to which only wav, au and raw can be streamed; "
                                              "choose one with --format");
        if (major == SF_FORMAT_WAV) {
            // libsndfile writes no WAV it cannot seek back into: our own header, then the samples raw.
            if (writeStreamedWavHeader(file.descriptor(), format, info.samplerate, streamedFrames)) declared_ = streamedFrames;
            // The raw samples must match the header just written: same sample type, little-endian.
            // Only info.format changes; the clipping and integer choices below still go by the
            // requested format. declared_ is set only if the header carries the sizes, as close
            // pads up to it.
            info.format = SF_FORMAT_RAW | (format & SF_FORMAT_SUBMASK) | SF_ENDIAN_LITTLE;
        }
    }
    // SF_FALSE leaves the descriptor open after sf_close, so it stays with the OutputFile, which
    // is committed afterwards.
    file_ = sf_open_fd(file.descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (file_ == nullptr) throw failure(path_, "cannot write", nullptr);
    clips_ = !holdsAnyValue(format);
    // Without this, libsndfile lets values past full scale wrap around when it converts them to
    // integers.
    if (clips_) sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // Integer types are converted here, with the dither seed, before libsndfile sees them; for
    // other types integers_ stays empty and libsndfile converts.
    if (const int bits = IntegerSamples::bitsOf(format & SF_FORMAT_SUBMASK); bits > 0) integers_.emplace(bits, ditherSeed);
}

// Reached with an open handle only if close was not called or threw early: no silence is added
// then, and errors go unreported.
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
    // Counts samples, not frames: a frame over full scale in both channels adds two, and a sample
    // of exactly 1.0 adds none.
    if (clips_) {
        for (const Sample sample : interleaved)
            if (std::fabs(sample) > Sample(1)) ++clipped_;
    }
    sf_count_t written = 0;
    if (integers_) {
        interleavedInt_.resize(interleaved.size());
        for (std::size_t i = 0; i < interleaved.size(); ++i) interleavedInt_[i] = integers_->convert(interleaved[i]);
        written = sf_writef_int(file_, interleavedInt_.data(), frames);
    } else {
        written = writeInterleaved(file_, interleaved.data(), frames);
    }
    // A short write is a failure, and the count moves on only after a full one, so close can rely
    // on it.
    if (written != frames) throw failure(path_, "cannot write", file_);
    framesWritten_ += frames;
}

void SoundFileWriter::write(const float* left, const float* right, int frames) {
    writeFrames(left, right, frames, interleavedFloat_);
}
void SoundFileWriter::write(const double* left, const double* right, int frames) {
    writeFrames(left, right, frames, interleavedDouble_);
}

void SoundFileWriter::close() {
    // A header that declared more than came (an input shorter than its own header said) is
    // kept true with silence.
    if (declared_ && framesWritten_ < *declared_) {
        // One buffer holds 4096 zeros for each channel. With 10000 frames declared and 3000
        // written, the loop adds 4096 and then 2904. Going through write gives the silence the
        // same conversion as the sound and advances framesWritten_, which ends the loop.
        const std::vector<double> silence(2 * 4096, 0.0);
        while (framesWritten_ < *declared_) {
            const int frames = static_cast<int>(std::min<long long>(*declared_ - framesWritten_, 4096));
            write(silence.data(), silence.data() + 4096, frames);
        }
    }
    // FLAC and MP3 write their header with the first samples: asked for it, they write it with
    // none. (Ogg writes its own; asked, it breaks the stream.)
    if (framesWritten_ == 0 && (format_ & SF_FORMAT_TYPEMASK) != SF_FORMAT_OGG)
        sf_command(file_, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    sf_write_sync(file_);
    // The error must be fetched before sf_close, which frees the handle that holds it.
    const int error = sf_error(file_);
    const int closed = sf_close(file_);
    // Cleared before the throw below, so the destructor cannot close the handle a second time.
    file_ = nullptr;
    if (error != SF_ERR_NO_ERROR || closed != 0)
        throw std::runtime_error(path_.string() + ": cannot write: " + sf_error_number(error != 0 ? error : closed));
}

}  // namespace glimmerfold::render
