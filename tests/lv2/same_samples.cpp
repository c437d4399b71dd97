// Exits 0 when two 32-bit float audio files hold the same samples to the bit (the headers
// may differ, e.g. in the time stamp of a peak chunk), else says where they part.
// Usage: same_samples A B

#include <sndfile.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Audio {
    SF_INFO info{};
    std::vector<float> samples;
};

// Prints the reason to stderr on failure; the file is closed before the format and length are
// judged, so no return leaks the handle.
bool read(const char* path, Audio& audio) {
    SNDFILE* file = sf_open(path, SFM_READ, &audio.info);
    if (file == nullptr) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    // The mask keeps only the sample encoding, so container and byte order may differ between the
    // files.
    const bool isFloat = (audio.info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT;
    audio.samples.resize(static_cast<std::size_t>(audio.info.frames * audio.info.channels));
    // Counts frames, not single floats, hence the comparison with info.frames below.
    const sf_count_t got = sf_readf_float(file, audio.samples.data(), audio.info.frames);
    sf_close(file);
    // libsndfile converts other encodings to float on reading, so without the format test a 16-bit
    // file would pass as float data.
    if (!isFloat || got != audio.info.frames) {
        std::fprintf(stderr, "%s: %s\n", path, isFloat ? "cannot read every frame" : "not 32-bit float samples");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s A B\n", argv[0]);
        return 2;
    }
    Audio a, b;
    if (!read(argv[1], a) || !read(argv[2], b)) return 1;
    // Equal channels and frames give both vectors the same size, which lets the loop index b by
    // a's size.
    if (a.info.samplerate != b.info.samplerate || a.info.channels != b.info.channels || a.info.frames != b.info.frames) {
        std::fprintf(stderr, "%d Hz, %d channels, %lld frames against %d Hz, %d channels, %lld frames\n", a.info.samplerate,
                     a.info.channels, static_cast<long long>(a.info.frames), b.info.samplerate, b.info.channels,
                     static_cast<long long>(b.info.frames));
        return 1;
    }
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
        // Comparing bits tells 0.0 from -0.0 and lets identical NaNs match, where == would do the
        // opposite.
        if (std::bit_cast<std::uint32_t>(a.samples[i]) != std::bit_cast<std::uint32_t>(b.samples[i])) {
            // Samples are interleaved: in stereo, i = 5 is frame 2, channel 1.
            std::fprintf(stderr, "frame %zu, channel %zu: %.9g against %.9g\n", i / std::size_t(a.info.channels),
                         i % std::size_t(a.info.channels), double(a.samples[i]), double(b.samples[i]));
            return 1;
        }
    }
    std::printf("%lld frames of %d channels, equal to the bit\n", static_cast<long long>(a.info.frames), a.info.channels);
    return 0;
}
