#include "render_job.h"

#include "demo_signal.h"
#include "engine_processor.h"
#include "input_highpass.h"
#include "interruption.h"
#include "output_file.h"
#include "output_format.h"
#include "plugin_host.h"
#include "plugin_silence.h"
#include "progress_bar.h"
#include "room_select.h"
#include "sound_file.h"
#include "tail_length.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>

#include <sndfile.h>

namespace glimmerfold::render {

namespace {

// Where the audio comes from: a file or the demo signal.
class BlockSource {
public:
    virtual ~BlockSource() = default;
    virtual int read(float* left, float* right, int frames) = 0;
    virtual int read(double* left, double* right, int frames) = 0;
    virtual double sampleRate() const = 0;
    virtual long long frames() const = 0;
    // frames() is known before the first block (not so for some streams).
    virtual bool lengthKnown() const = 0;
    virtual std::optional<int> format() const = 0;
    // After the last block: how the input fell short of its own header, or empty.
    virtual std::string shortfall() const { return ""; }
};

class FileSource : public BlockSource {
public:
    explicit FileSource(const std::filesystem::path& path) : reader_(path) {}
    int read(float* left, float* right, int frames) override { return reader_.read(left, right, frames); }
    int read(double* left, double* right, int frames) override { return reader_.read(left, right, frames); }
    double sampleRate() const override { return reader_.sampleRate(); }
    long long frames() const override { return reader_.frames(); }
    bool lengthKnown() const override { return reader_.lengthKnown(); }
    std::optional<int> format() const override { return reader_.format(); }
    std::string shortfall() const override { return reader_.shortfall(); }

private:
    SoundFileReader reader_;
};

class SignalSource : public BlockSource {
public:
    explicit SignalSource(StereoSignal signal) : signal_(std::move(signal)) {}
    int read(float* left, float* right, int frames) override { return copyOut(left, right, frames); }
    int read(double* left, double* right, int frames) override { return copyOut(left, right, frames); }
    double sampleRate() const override { return signal_.sampleRate; }
    long long frames() const override { return static_cast<long long>(signal_.left.size()); }
    bool lengthKnown() const override { return true; }
    std::optional<int> format() const override { return std::nullopt; }

private:
    template <class Sample>
    int copyOut(Sample* left, Sample* right, int frames) {
        const auto count = std::min(static_cast<std::size_t>(frames), signal_.left.size() - position_);
        for (std::size_t i = 0; i < count; ++i) {
            left[i] = static_cast<Sample>(signal_.left[position_ + i]);
            right[i] = static_cast<Sample>(signal_.right[position_ + i]);
        }
        position_ += count;
        return static_cast<int>(count);
    }
    StereoSignal signal_;
    std::size_t position_ = 0;
};

// Takes the processor's output: drops the frames of its latency, and after the input's own
// length holds back quiet frames until a louder one follows, so a trimmed file ends at its
// last audible frame (and never before the end of the input).
template <class Sample>
class OutputSink {
public:
    OutputSink(SoundFileWriter& writer, int latencyFrames, bool trimTail)
        : writer_(writer), skip_(latencyFrames), trimTail_(trimTail) {}

    // From now on frames past `frames` in all may be trimmed.
    void inputEndsAfter(long long frames) { inputFrames_ = frames; }

    void put(const Sample* left, const Sample* right, int frames) {
        const int skipped = std::min(skip_, frames);
        skip_ -= skipped;
        left += skipped;
        right += skipped;
        frames -= skipped;
        if (frames == 0) return;
        const long long start = position_;
        position_ += frames;
        if (!trimTail_) {
            emit(left, right, frames);
            return;
        }
        // Frames up to and including the last audible one, and at least those of the input.
        int keep = static_cast<int>(std::clamp(inputFrames_ - start, 0LL, static_cast<long long>(frames)));
        for (int i = keep; i < frames; ++i)
            if (std::fabs(left[i]) >= tailThreshold || std::fabs(right[i]) >= tailThreshold) keep = i + 1;
        if (keep > 0) emit(left, right, keep);
        heldL_.insert(heldL_.end(), left + keep, left + frames);
        heldR_.insert(heldR_.end(), right + keep, right + frames);
    }

    // Tail frames since the last audible one.
    long long quietFrames() const { return static_cast<long long>(heldL_.size()); }

private:
    void emit(const Sample* left, const Sample* right, int frames) {
        if (!heldL_.empty()) {
            writer_.write(heldL_.data(), heldR_.data(), static_cast<int>(heldL_.size()));
            heldL_.clear();
            heldR_.clear();
        }
        writer_.write(left, right, frames);
    }

    SoundFileWriter& writer_;
    int skip_;
    bool trimTail_;
    long long inputFrames_ = std::numeric_limits<long long>::max();
    long long position_ = 0;  // frames put, after the latency
    std::vector<Sample> heldL_, heldR_;
};

// How much silence follows the input, and whether the file ends at its last audible frame.
struct TailPlan {
    long long frames;        // silence to render; with untilQuiet, the most to render
    bool trim;               // end the file at the last frame at or above tailThreshold
    bool untilQuiet;         // stop once quietWindow frames in a row stayed below it
    long long quietWindow;
};

// The built-in engine's tail is measured (tail_length.h); a plug-in's is watched for.
TailPlan planTail(const Options& options, double sampleRate, bool measuredEngine) {
    if (options.tailSeconds) return {std::llround(*options.tailSeconds * sampleRate), false, false, 0};
    if (measuredEngine) return {defaultTailFrames(sampleRate), true, false, 0};
    constexpr double longestSeconds = 300.0;
    constexpr double quietSeconds = 2.0;
    return {std::llround(longestSeconds * sampleRate), true, true, std::llround(quietSeconds * sampleRate)};
}

// Whether the tail was still audible when its longest length ran out.
template <class Sample>
bool renderStream(BlockSource& source, StereoProcessor& processor, SoundFileWriter& writer, const TailPlan& tail,
                  int blockFrames, std::optional<InputHighPass> highpass, ProgressBar& progress) {
    const auto block = static_cast<std::size_t>(blockFrames);
    std::vector<Sample> inL(block), inR(block), outL(block), outR(block);
    const Sample* const inputs[2] = {inL.data(), inR.data()};
    Sample* const outputs[2] = {outL.data(), outR.data()};
    OutputSink<Sample> sink(writer, processor.latencyFrames(), tail.trim);
    long long done = 0;

    for (;;) {
        throwIfInterrupted();
        const int frames = source.read(inL.data(), inR.data(), blockFrames);
        if (frames == 0) break;
        if (highpass) highpass->process(inL.data(), inR.data(), frames);
        processor.process(inputs, outputs, frames);
        sink.put(outL.data(), outR.data(), frames);
        progress.advanceTo(done += frames);
    }
    sink.inputEndsAfter(done);
    std::fill(inL.begin(), inL.end(), Sample(0));
    std::fill(inR.begin(), inR.end(), Sample(0));
    long long left = tail.frames + processor.latencyFrames();
    while (left > 0) {
        throwIfInterrupted();
        if (tail.untilQuiet && sink.quietFrames() >= tail.quietWindow) break;
        const int frames = static_cast<int>(std::min<long long>(left, blockFrames));
        if (highpass) {
            // The filter rings on after the input: its output, not silence, goes in.
            std::fill(inL.begin(), inL.end(), Sample(0));
            std::fill(inR.begin(), inR.end(), Sample(0));
            highpass->process(inL.data(), inR.data(), frames);
        }
        processor.process(inputs, outputs, frames);
        sink.put(outL.data(), outR.data(), frames);
        progress.advanceTo(done += frames);
        left -= frames;
    }
    progress.finish();
    return tail.untilQuiet && left <= 0 && sink.quietFrames() < tail.quietWindow;
}

EngineSettings engineSettings(const Options& options) {
    EngineSettings settings;
    if (options.room) settings.select = selectForRoom(*options.room);
    if (options.select) settings.select = *options.select;
    if (options.reso) settings.reso = *options.reso;
    if (options.depth) settings.depth = *options.depth;
    return settings;
}

void setNamedParameter(PluginHost& plugin, const std::string& name, double value) {
    const int index = parameterIndex(plugin, name);
    if (index < 0) throw UsageError(plugin.name() + ": has no parameter named '" + name + "' (--list-params lists them)");
    plugin.setParameter(index, value);
}

// The plug-in with the settings of the command line.
std::unique_ptr<PluginHost> openSetPlugin(const Options& options) {
    std::unique_ptr<PluginHost> plugin = openPlugin(options.pluginPath);
    const bool ourSettings = options.room || options.select || options.reso || options.depth;
    if (ourSettings) {
        if (!plugin->isGlimmerfold())
            throw UsageError(options.pluginPath + ": --room, --select, --reso and --depth are Glimmerfold's; "
                                                  "use --param INDEX=VALUE or NAME=VALUE for this plug-in");
        const EngineSettings settings = engineSettings(options);
        plugin->setGlimmerfoldSettings(settings.select, settings.reso, settings.depth);
    }
    for (const ParameterSetting& setting : options.pluginParameters) {
        if (setting.index >= 0) plugin->setParameter(setting.index, setting.value);
        else setNamedParameter(*plugin, setting.name, setting.value);
    }
    return plugin;
}

std::unique_ptr<StereoProcessor> makeProcessor(const Options& options, double sampleRate) {
    // The dither words of a new instance come from std::rand(): seeded here, for both kinds.
    std::srand(options.seed);
    if (options.pluginPath.empty()) return std::make_unique<EngineProcessor>(engineSettings(options), sampleRate);
    std::unique_ptr<PluginHost> plugin = openSetPlugin(options);
    plugin->switchOn(sampleRate, options.blockFrames, options.precision);
    return plugin;
}

void refuseToOverwriteInput(const Options& options) {
    std::error_code error;
    if (options.output == "-") return;
    if (options.mode == Mode::file && std::filesystem::equivalent(options.input, options.output, error))
        throw UsageError(options.output + ": is the input file; write the result to another file");
    if (std::filesystem::is_directory(options.output, error))
        throw UsageError(options.output + ": is a folder; name the output file");
}

// A file that would not open again is a failure, not a result.
void checkReadable(const OutputFile& file, int format, double sampleRate) {
    if (file.direct()) return;
    SF_INFO info{};
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) {
        // Raw samples say nothing of themselves: read back as what they were written as.
        info.format = format;
        info.channels = 2;
        info.samplerate = static_cast<int>(sampleRate);
    }
    SNDFILE* written = sf_open(file.temporary().c_str(), SFM_READ, &info);
    if (written == nullptr)
        throw std::runtime_error(file.destination().string() + ": the file written does not read back: " + sf_strerror(nullptr));
    sf_close(written);
}

void render(BlockSource& source, const Options& options) {
    const double sampleRate = source.sampleRate();
    const int format =
        chooseOutputFormat(options.format, options.sampleType, options.output, source.format(), sampleRate);
    refuseToOverwriteInput(options);
    // Before the plug-in: what cannot be written (a terminal, a missing folder) is said first.
    OutputFile file(options.output);
    // --quiet hushes a hosted plug-in too, from loading it to unloading it.
    std::optional<PluginSilence> silence;
    if (options.quiet && !options.pluginPath.empty()) silence.emplace();
    std::unique_ptr<StereoProcessor> processor = makeProcessor(options, sampleRate);
    const auto* plugin = dynamic_cast<const PluginHost*>(processor.get());
    TailPlan tail = planTail(options, sampleRate, plugin == nullptr || plugin->isGlimmerfold());
    // A stream read from a pipe may have no length to show progress against.
    const long long inputFrames = source.lengthKnown() ? std::max(source.frames(), 0LL) : 0;
    // A WAV down a pipe has its header before the audio. Where the length is known now, the
    // stream keeps the whole measured tail instead of ending at its last audible frame, so
    // that the header can say how long it is.
    std::optional<long long> streamedFrames;
    if (file.streaming() && (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && source.lengthKnown() && !tail.untilQuiet) {
        tail.trim = false;
        streamedFrames = inputFrames + tail.frames;
    }
    SoundFileWriter writer(file, format, sampleRate,
                           options.dither ? std::optional<std::uint32_t>(options.seed) : std::nullopt, streamedFrames);
    const long long total = inputFrames + (tail.untilQuiet ? tail.quietWindow : tail.frames);
    ProgressBar progress(progressWanted(options.quiet, total, sampleRate), total,
                         std::filesystem::path(options.output).filename().string());
    std::optional<InputHighPass> highpass;
    if (options.highpassHz) {
        if (*options.highpassHz >= sampleRate / 4)
            throw UsageError("--highpass " + std::to_string(std::lround(*options.highpassHz)) + " Hz is too high for a file at " +
                             std::to_string(static_cast<long>(sampleRate)) + " Hz");
        highpass.emplace(*options.highpassHz, sampleRate);
    }
    const bool tailCut =
        options.precision == 64
            ? renderStream<double>(source, *processor, writer, tail, options.blockFrames, highpass, progress)
            : renderStream<float>(source, *processor, writer, tail, options.blockFrames, highpass, progress);
    writer.close();
    checkReadable(file, format, sampleRate);
    file.commit();
    processor.reset();
    silence.reset();

    if (const std::string shortfall = source.shortfall(); !shortfall.empty())
        std::fprintf(stderr, "glimmerfold-render: warning: %s: %s; what is there was rendered\n",
                     options.input.c_str(), shortfall.c_str());
    if (tailCut)
        std::fprintf(stderr,
                     "glimmerfold-render: warning: %s: the plug-in's tail did not fall below -96 dBFS within %.0f "
                     "seconds; the file ends there (--tail sets the length)\n",
                     options.output.c_str(), static_cast<double>(tail.frames) / sampleRate);
    if (writer.framesPastHeader() > 0)
        std::fprintf(stderr,
                     "glimmerfold-render: warning: %s: %lld frames more than the WAV header declared went down the "
                     "pipe (the input held more than its header said); readers may stop before them\n",
                     options.output.c_str(), writer.framesPastHeader());
    if (writer.clippedSamples() > 0)
        std::fprintf(stderr,
                     "glimmerfold-render: warning: %s: %lld samples beyond full scale were clipped to fit %s; "
                     "--type float keeps them\n",
                     options.output.c_str(), writer.clippedSamples(), describeFormat(format).c_str());
}

}  // namespace

void renderJob(const Options& options) {
    if (options.mode == Mode::demo) {
        SignalSource source(makeDemoSignal(44100.0));
        render(source, options);
    } else {
        FileSource source(options.input);
        render(source, options);
    }
}

void printPluginParameters(const Options& options) {
    std::vector<PluginParameter> parameters;
    {
        std::optional<PluginSilence> silence;
        if (options.quiet) silence.emplace();
        parameters = openSetPlugin(options)->parameters();
    }
    for (const PluginParameter& parameter : parameters)
        std::printf("%d\t%s\t%s\n", parameter.index, parameter.name.c_str(), parameter.valueText.c_str());
}

}  // namespace glimmerfold::render
