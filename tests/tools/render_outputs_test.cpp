// glimmerfold-render's OUT of every kind (a device, a named pipe, standard output, links),
// the lossy formats, and inputs that are empty or cut short.
#include "audio_files.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

const std::string program = GLIMMERFOLD_RENDER_PATH;

std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The same render written to a regular file, to compare with.
Audio renderedToFile(const TemporaryFolder& folder, const std::vector<std::string>& options) {
    std::vector<std::string> arguments = options;
    arguments.insert(arguments.end(), {(folder / "in.wav").string(), (folder / "reference.wav").string()});
    const ProgramRun run = runProgram(program, arguments);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    Audio audio = readAudio(folder / "reference.wav");
    std::filesystem::remove(folder / "reference.wav");
    return audio;
}

// Everything a named pipe delivers, read on another thread as a listening program would.
class PipeReader {
public:
    explicit PipeReader(const std::filesystem::path& fifo)
        : fifo_(fifo), thread_([this, fifo] {
              const int descriptor = ::open(fifo.c_str(), O_RDONLY);
              char buffer[65536];
              for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;)
                  bytes_.append(buffer, static_cast<std::size_t>(got));
              ::close(descriptor);
              done_.store(true);
          }) {}
    // Once the writer is done: a program that never opened the pipe leaves the reader waiting
    // in open(), which a writer of our own that opens and closes it releases.
    std::string bytes() {
        while (!done_.load()) {
            const int release = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK);
            if (release >= 0) ::close(release);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        thread_.join();
        return bytes_;
    }

private:
    std::filesystem::path fifo_;
    std::string bytes_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class OutputKindTest : public testing::Test {
protected:
    void SetUp() override {
        writeAudio(folder / "in.wav", testSignal(44100, 2, 0.3, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    }
    ProgramRun render(const std::string& out, std::vector<std::string> options = {"--type", "pcm16"}) {
        options.insert(options.end(), {(folder / "in.wav").string(), out});
        return runProgram(program, options);
    }
    TemporaryFolder folder;
};

// A named pipe is written directly, as a WAV of unknown length that readers take, and stays a
// pipe: renaming a file onto it would leave the listener with nothing.
TEST_F(OutputKindTest, NamedPipeGetsTheAudioAndStaysAPipe) {
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    PipeReader reader(folder / "pipe");
    // A set tail: a stream of known length keeps the whole measured tail, a file ends earlier.
    const ProgramRun run = render((folder / "pipe").string(), {"--type", "pcm16", "--tail", "0.1"});
    const std::string bytes = reader.bytes();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    struct stat entry {};
    ASSERT_EQ(::stat((folder / "pipe").c_str(), &entry), 0);
    EXPECT_TRUE(S_ISFIFO(entry.st_mode));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.wav", "pipe"}));
    writeText(folder / "heard.wav", bytes);
    const Audio heard = readAudio(folder / "heard.wav");
    std::filesystem::remove(folder / "heard.wav");
    EXPECT_EQ(heard.samples, renderedToFile(folder, {"--type", "pcm16", "--tail", "0.1"}).samples);
}

class PipeInputTypeTest : public OutputKindTest, public testing::WithParamInterface<int> {};

// An extension-less pipe takes the input's format; a WAV with the extensible header (as 24-bit
// files often have) is a WAV too.
TEST_P(PipeInputTypeTest, ExtensionlessPipeTakesTheInputsWav) {
    writeAudio(folder / "in.wav", testSignal(44100, 2, 0.3, 0.5), GetParam());
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    PipeReader reader(folder / "pipe");
    const ProgramRun run = render((folder / "pipe").string(), {"--tail", "0.1"});
    const std::string bytes = reader.bytes();
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    writeText(folder / "heard.wav", bytes);
    const Audio heard = readAudio(folder / "heard.wav");
    std::filesystem::remove(folder / "heard.wav");
    EXPECT_EQ(heard.samples, renderedToFile(folder, {"--tail", "0.1"}).samples);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PipeInputTypeTest,
                         testing::Values(SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24),
                         [](const testing::TestParamInfo<int>& param) {
                             return std::string(param.index == 0 ? "wav16" : "extensible_wav24");
                         });

// A format that must seek back into its header cannot go down a pipe: said before any audio.
TEST_F(OutputKindTest, NamedPipeRefusesAFormatThatCannotStream) {
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    PipeReader reader(folder / "pipe");
    const ProgramRun run = render((folder / "pipe").string(), {"--format", "flac"});
    EXPECT_EQ(reader.bytes(), "");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("pipe: is a pipe, to which only wav, au and raw can be streamed"),
              std::string::npos)
        << run.errors;
}

// A device node (a copy of /dev/null here) is written to, never replaced by a regular file.
TEST_F(OutputKindTest, DeviceStaysADevice) {
    if (::mknod((folder / "null").c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root: " << std::strerror(errno);
    const ProgramRun run = render((folder / "null").string());
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    struct stat entry {};
    ASSERT_EQ(::stat((folder / "null").c_str(), &entry), 0);
    EXPECT_TRUE(S_ISCHR(entry.st_mode));
    EXPECT_EQ(entry.st_rdev, ::makedev(1, 3));
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.wav", "null"}));
}

// "-" is standard output: down a pipe as a streamed WAV, into a redirected file as any format;
// /dev/stdout is the same.
TEST_F(OutputKindTest, DashAndDevStdoutAreStandardOutput) {
    const Audio expected = renderedToFile(folder, {"--type", "pcm16", "--tail", "0.1"});
    for (const std::string out : {"-", "/dev/stdout"}) {
        const ProgramRun piped = runProgram("/bin/sh", {"-c", "\"$0\" --type pcm16 --tail 0.1 \"$1\" " + out + " | cat > \"$2\"", program,
                                                        (folder / "in.wav").string(), (folder / "piped.wav").string()});
        ASSERT_EQ(piped.exitCode, 0) << piped.errors;
        EXPECT_EQ(piped.errors, "");
        EXPECT_EQ(readAudio(folder / "piped.wav").samples, expected.samples) << out;
    }
    const ProgramRun redirected = render("-", {"--format", "flac", "--tail", "0.1"});
    ASSERT_EQ(redirected.exitCode, 0) << redirected.errors;
    writeText(folder / "redirected.flac", redirected.output);
    int format = 0;
    EXPECT_EQ(readAudio(folder / "redirected.flac", &format).samples.size(), expected.samples.size());
    EXPECT_EQ(format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
}

class TerminalOutputTest : public OutputKindTest, public testing::WithParamInterface<const char*> {};

// Standard output on a terminal takes no audio: refused before a byte of it, as a usage
// error that says what to do.
TEST_P(TerminalOutputTest, IsRefusedUpFront) {
    RunLimits limits;
    limits.outputToTerminal = true;
    const ProgramRun run = runProgram(program, {(folder / "in.wav").string(), GetParam()}, limits);
    EXPECT_EQ(run.exitCode, 2) << run.errors;
    EXPECT_NE(run.errors.find(std::string(GetParam()) + ": is a terminal; redirect standard output to a file or a pipe"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(run.errors.find("RIFF"), std::string::npos) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Names, TerminalOutputTest, testing::Values("-", "/dev/stdout"),
                         [](const testing::TestParamInfo<const char*>& param) {
                             return std::string(param.index == 0 ? "dash" : "dev_stdout");
                         });

struct PipedInput {
    const char* name;
    int format;
};

class PipedInputTest : public testing::TestWithParam<PipedInput> {};

// Standard input from a pipe renders as the same file named as IN does, in the formats that
// libsndfile reads as they arrive and in those it must seek in (FLAC, CAF, W64, RF64).
TEST_P(PipedInputTest, RendersAsTheFileItself) {
    TemporaryFolder folder;
    writeAudio(folder / "in.sound", testSignal(48000, 2, 0.3, 0.5), GetParam().format);
    const ProgramRun named = runProgram(program, {"--type", "float", (folder / "in.sound").string(), (folder / "named.wav").string()});
    ASSERT_EQ(named.exitCode, 0) << named.errors;
    const ProgramRun piped = runProgram("/bin/sh", {"-c", "cat \"$1\" | \"$0\" --type float - \"$2\"", program,
                                                    (folder / "in.sound").string(), (folder / "piped.wav").string()});
    ASSERT_EQ(piped.exitCode, 0) << piped.errors;
    EXPECT_EQ(piped.errors, "");
    EXPECT_EQ(readAudio(folder / "piped.wav").samples, readAudio(folder / "named.wav").samples);
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.sound", "named.wav", "piped.wav"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, PipedInputTest,
                         testing::Values(PipedInput{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
                                         PipedInput{"caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
                                         PipedInput{"w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},
                                         PipedInput{"rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24},
                                         PipedInput{"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                         PipedInput{"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
                                         PipedInput{"ogg_opus", SF_FORMAT_OGG | SF_FORMAT_OPUS}),
                         [](const testing::TestParamInfo<PipedInput>& param) { return std::string(param.param.name); });

// A FLAC stream that cannot be copied aside fails with a message that says why and what to do.
TEST(PipedInput, FlacWithoutRoomForItsCopySaysSo) {
    TemporaryFolder folder;
    writeAudio(folder / "in.flac", testSignal(44100, 2, 0.1, 0.5), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const ProgramRun run = runProgram("/bin/sh", {"-c", "cat \"$1\" | TMPDIR=\"$1.absent\" \"$0\" - \"$2\"", program,
                                                  (folder / "in.flac").string(), (folder / "out.wav").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("-: standard input holds FLAC, which cannot be read from a pipe as it arrives; copying it "
                              "to a temporary file in '" + (folder / "in.flac.absent").string() + "' failed"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.flac"}));
}

std::uint32_t littleEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

struct StreamedWav {
    const char* name;
    const char* command;               // sh: $0 the program, $1 the input's stem, $2 what the pipe delivered
    std::vector<std::string> asFile;   // the same render into a file, for its samples; empty: none
    long long frames;                  // expected; -1: whatever the render makes
    bool sized;                        // the header declares the real sizes
    const char* warning = "";          // expected on standard error
};

class StreamedWavTest : public testing::TestWithParam<StreamedWav> {};

// Down a pipe, a WAV whose length is known before its first sample (from a file, from a pipe
// whose header gives it, the demo) has the real sizes in its header; libsndfile reads exactly
// those frames, the samples of the same render into a file. Without a known length (Ogg in a
// pipe) the header declares an unknown length, all ones.
TEST_P(StreamedWavTest, HeaderDeclaresTheRealSizesWhereKnown) {
    const StreamedWav& c = GetParam();
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(44100, 2, 0.3, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeAudio(folder / "in.ogg", testSignal(44100, 2, 0.3, 0.5), SF_FORMAT_OGG | SF_FORMAT_VORBIS);
    writeText(folder / "in-cut.wav", fileText(folder / "in.wav").substr(0, 44 + 4 * 3000));
    const ProgramRun run = runProgram("/bin/sh", {"-c", c.command, program, (folder / "in").string(), (folder / "piped.wav").string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    if (*c.warning == '\0') {
        EXPECT_EQ(run.errors, "");
    } else {
        EXPECT_NE(run.errors.find(c.warning), std::string::npos) << run.errors;
    }
    const std::string bytes = fileText(folder / "piped.wav");
    ASSERT_GT(bytes.size(), 44u);
    ASSERT_EQ(bytes.substr(36, 4), "data");
    if (!c.sized) {
        EXPECT_EQ(littleEndian32(bytes, 4), 0xFFFFFFFFu);
        EXPECT_EQ(littleEndian32(bytes, 40), 0xFFFFFFFFu);
        return;
    }
    EXPECT_EQ(littleEndian32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(littleEndian32(bytes, 40), bytes.size() - 44);
    const Audio piped = readAudio(folder / "piped.wav");
    EXPECT_EQ(static_cast<std::size_t>(piped.frames()) * 2 * 2, bytes.size() - 44);  // 16-bit stereo
    if (c.frames >= 0) {
        EXPECT_EQ(piped.frames(), c.frames);
    }
    if (c.asFile.empty()) return;
    std::vector<std::string> arguments = c.asFile;
    arguments.insert(arguments.end(), {(folder / "in.wav").string(), (folder / "file.wav").string()});
    const ProgramRun file = runProgram(program, arguments);
    ASSERT_EQ(file.exitCode, 0) << file.errors;
    const Audio expected = readAudio(folder / "file.wav");
    // A file ends at its last audible frame, the stream keeps the whole measured tail.
    ASSERT_LE(expected.samples.size(), piped.samples.size());
    EXPECT_TRUE(std::equal(expected.samples.begin(), expected.samples.end(), piped.samples.begin()));
}

constexpr long long inputFrames = 13230;  // 0.3 s at 44.1 kHz
constexpr long long halfSecond = 22050;

INSTANTIATE_TEST_SUITE_P(
    Sources, StreamedWavTest,
    testing::Values(
        StreamedWav{"file_input_with_tail", "\"$0\" --type pcm16 --tail 0.5 \"$1.wav\" - | cat > \"$2\"",
                    {"--type", "pcm16", "--tail", "0.5"}, inputFrames + halfSecond, true},
        StreamedWav{"file_input_measured_tail", "\"$0\" --type pcm16 \"$1.wav\" - | cat > \"$2\"", {"--type", "pcm16"}, -1, true},
        StreamedWav{"sized_pipe_input", "cat \"$1.wav\" | \"$0\" --type pcm16 --tail 0.5 - - | cat > \"$2\"",
                    {"--type", "pcm16", "--tail", "0.5"}, inputFrames + halfSecond, true},
        // The header promises 13230 frames, 3000 come: the stream is filled up with silence.
        StreamedWav{"pipe_input_cut_short", "cat \"$1-cut.wav\" | \"$0\" --type pcm16 --tail 0.5 - - | cat > \"$2\"", {},
                    inputFrames + halfSecond, true, "its header promises 13230 frames, the file holds 3000"},
        StreamedWav{"demo", "\"$0\" --demo --type pcm16 --tail 0.5 - | cat > \"$2\"", {}, 5 * 44100 + halfSecond, true},
        StreamedWav{"unsized_pipe_input", "cat \"$1.ogg\" | \"$0\" --type pcm16 - - | cat > \"$2\"", {}, -1, false}),
    [](const testing::TestParamInfo<StreamedWav>& param) { return std::string(param.param.name); });

struct BadOutput {
    const char* name;
    const char* out;  // in the test's folder
    int exitCode;
    const char* message;
};

class BadOutputTest : public OutputKindTest, public testing::WithParamInterface<BadOutput> {};

// Outputs that cannot be written say why in words, not as a library's exception, and leave
// nothing behind.
TEST_P(BadOutputTest, SaysWhyInWords) {
    std::filesystem::create_symlink("absent.wav", folder / "dangling.wav");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (folder / "socket").c_str(), sizeof address.sun_path - 1);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::vector<std::string> before = folder.names();
    const ProgramRun run = render(GetParam().out[0] == '\0' ? "" : (folder / GetParam().out).string());
    ::close(listener);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.errors;
    EXPECT_NE(run.errors.find(GetParam().message), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("filesystem error"), std::string::npos) << run.errors;
    EXPECT_EQ(folder.names(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadOutputTest,
    testing::Values(BadOutput{"dangling_link", "dangling.wav", 1,
                              "dangling.wav: is a symbolic link to 'absent.wav', which does not exist"},
                    BadOutput{"socket", "socket", 1, "socket: is a socket"},
                    BadOutput{"missing_folder", "absent/out.wav", 1, "out.wav: the folder '"},
                    BadOutput{"unknown_extension", "out.mp4", 2, "out.mp4: the extension '.mp4' names no format"},
                    BadOutput{"empty_name", "", 2, "a file name is empty"}),
    [](const testing::TestParamInfo<BadOutput>& param) { return std::string(param.param.name); });

int formatOf(const std::filesystem::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return 0;
    sf_close(file);
    return info.format;
}

struct LossyCase {
    const char* name;
    int inputRate;
    int inputFormat;
    const char* out;
    std::vector<std::string> options;
    int expectedFormat;
};

class LossyFormatTest : public testing::TestWithParam<LossyCase> {};

// MP3 and Opus are read and written as what their names say; a lossy input gives 24-bit
// samples to a lossless output, as Vorbis does.
TEST_P(LossyFormatTest, WritesTheFormatItsNameSays) {
    const LossyCase& c = GetParam();
    TemporaryFolder folder;
    writeAudio(folder / "in.sound", testSignal(c.inputRate, 2, 0.5, 0.5), c.inputFormat);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"--tail", "0.1", (folder / "in.sound").string(), (folder / c.out).string()});
    const ProgramRun run = runProgram(program, arguments);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(formatOf(folder / c.out), c.expectedFormat);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LossyFormatTest,
    testing::Values(
        LossyCase{"mp3_to_wav", 44100, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "out.wav", {}, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        LossyCase{"opus_to_flac", 48000, SF_FORMAT_OGG | SF_FORMAT_OPUS, "out.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        LossyCase{"wav_to_mp3", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.mp3", {}, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
        LossyCase{"wav_to_opus", 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.opus", {}, SF_FORMAT_OGG | SF_FORMAT_OPUS},
        LossyCase{"format_mp3_option", 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.audio", {"--format", "mp3"},
                  SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
        LossyCase{"format_opus_option", 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.audio", {"--format", "opus"},
                  SF_FORMAT_OGG | SF_FORMAT_OPUS}),
    [](const testing::TestParamInfo<LossyCase>& param) { return std::string(param.param.name); });

// Raw samples, which carry no header, are written as such: 24-bit stereo, three bytes a sample.
TEST(RawOutput, HoldsTheSamplesAlone) {
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(44100, 2, 0.2, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    const ProgramRun wav = runProgram(program, {"--tail", "0.1", (folder / "in.wav").string(), (folder / "out.wav").string()});
    const ProgramRun raw = runProgram(program, {"--tail", "0.1", (folder / "in.wav").string(), (folder / "out.raw").string()});
    ASSERT_EQ(wav.exitCode, 0) << wav.errors;
    ASSERT_EQ(raw.exitCode, 0) << raw.errors;
    const std::string wavBytes = fileText(folder / "out.wav");
    const std::string rawBytes = fileText(folder / "out.raw");
    EXPECT_EQ(rawBytes.size() % 6, 0u);
    EXPECT_EQ(static_cast<long long>(rawBytes.size() / 6), readAudio(folder / "out.wav").frames());
    EXPECT_NE(wavBytes.find(rawBytes), std::string::npos);  // the WAV's data chunk
}

// Opus has no 44.1 kHz: said as a matter of the rate, before anything is written.
TEST(LossyFormat, OpusAtARateItLacksIsRefusedByName) {
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(44100, 2, 0.1, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const ProgramRun run = runProgram(program, {(folder / "in.wav").string(), (folder / "out.opus").string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.errors.find("opus cannot be written at 44100 Hz (opus holds 8000, 12000, 16000, 24000, 48000 Hz"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.wav"}));
}

struct Quantization {
    const char* name;
    int inputFormat;
    const char* out;
    std::vector<std::string> options;  // of both renders
    std::vector<std::string> type;     // of the integer render only
    int bits;
    bool dithered;
};

class IntegerOutputTest : public testing::TestWithParam<Quantization> {};

// Integer output against the same render kept in doubles, in steps of the type: rounded to
// the nearest step (error at most half a step, no offset), or at 16 bits and below with
// triangular dither of one step either way first (error below 1.5 steps, no offset, and the
// variance of rounding plus dither: 1/12 + 1/6 = 1/4 of a step squared).
TEST_P(IntegerOutputTest, ErrorIsRoundingOrRoundingAndDither) {
    const Quantization& c = GetParam();
    TemporaryFolder folder;
    writeAudio(folder / "in.sound", testSignal(44100, 2, 0.5, 0.5), c.inputFormat);
    const auto render = [&](std::vector<std::string> extra, const std::string& out) {
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), {"--tail", "0", (folder / "in.sound").string(), (folder / out).string()});
        const ProgramRun run = runProgram(program, arguments);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        return readAudio(folder / out);
    };
    const Audio exact = render({"--format", "wav", "--type", "double"}, "exact.wav");
    const Audio output = render(c.type, c.out);
    ASSERT_EQ(output.samples.size(), exact.samples.size());
    const double steps = std::ldexp(1.0, c.bits - 1);
    double sum = 0, squares = 0, largest = 0;
    for (std::size_t i = 0; i < exact.samples.size(); ++i) {
        const double error = (output.samples[i] - exact.samples[i]) * steps;
        sum += error;
        squares += error * error;
        largest = std::max(largest, std::fabs(error));
    }
    const auto count = static_cast<double>(exact.samples.size());
    EXPECT_NEAR(sum / count, 0.0, 0.02);
    if (c.dithered) {
        EXPECT_LT(largest, 1.5);
        EXPECT_NEAR(squares / count, 0.25, 0.03);
    } else {
        EXPECT_LE(largest, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Types, IntegerOutputTest,
    testing::Values(
        Quantization{"wav16", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.wav", {}, {"--type", "pcm16"}, 16, true},
        Quantization{"wav16_no_dither", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.wav", {}, {"--type", "pcm16", "--no-dither"}, 16, false},
        Quantization{"wav24", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.wav", {}, {"--type", "pcm24"}, 24, false},
        Quantization{"wav32_64bit", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.wav", {"--precision", "64"}, {"--type", "pcm32"}, 32, false},
        Quantization{"wav8_from_8bit_input", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, "out.wav", {}, {}, 8, true},
        Quantization{"aiff16", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.aiff", {}, {"--type", "pcm16"}, 16, true},
        Quantization{"aiff24_64bit", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.aiff", {"--precision", "64"}, {"--type", "pcm24"}, 24, false},
        Quantization{"aiff32", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.aiff", {}, {"--type", "pcm32"}, 32, false},
        Quantization{"flac16", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.flac", {}, {"--type", "pcm16"}, 16, true},
        Quantization{"flac24", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.flac", {}, {"--type", "pcm24"}, 24, false}),
    [](const testing::TestParamInfo<Quantization>& param) { return std::string(param.param.name); });

// The dither is the same for the same --seed and another for another; --no-dither is plain
// rounding, the same on every run.
TEST(IntegerOutput, DitherFollowsTheSeed) {
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(44100, 2, 0.3, 0.5), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto render = [&](std::vector<std::string> options) {
        options.insert(options.end(), {"--type", "pcm16", "--tail", "0", (folder / "in.wav").string(),
                                       (folder / "out.wav").string()});
        const ProgramRun run = runProgram(program, options);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        return readAudio(folder / "out.wav").samples;
    };
    const std::vector<double> seed7 = render({"--seed", "7"});
    EXPECT_EQ(render({"--seed", "7"}), seed7);
    EXPECT_NE(render({"--seed", "8"}), seed7);
    const std::vector<double> plain = render({"--seed", "7", "--no-dither"});
    EXPECT_NE(plain, seed7);
    EXPECT_EQ(render({"--seed", "7", "--no-dither"}), plain);
}

class EmptyInputTest : public testing::TestWithParam<const char*> {};

// An input without frames gives a valid file of the format asked for, never zero bytes.
TEST_P(EmptyInputTest, GivesAValidFile) {
    TemporaryFolder folder;
    Audio empty;
    writeAudio(folder / "in.wav", empty, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string out = std::string("out.") + GetParam();
    const ProgramRun run = runProgram(program, {(folder / "in.wav").string(), (folder / out).string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_GT(std::filesystem::file_size(folder / out), 0u);
    EXPECT_NE(formatOf(folder / out), 0) << "does not open again";
}

INSTANTIATE_TEST_SUITE_P(Formats, EmptyInputTest, testing::Values("flac", "wav", "ogg", "mp3", "aiff"));

struct Damage {
    const char* name;
    std::size_t keptBytes;  // of the header's 44 and 4 bytes per frame
    const char* warning;
};

class DamagedInputTest : public testing::TestWithParam<Damage> {};

// A WAV cut short renders what it holds and says how much its header promised.
TEST_P(DamagedInputTest, WarnsWithFramesPromisedAndFound) {
    TemporaryFolder folder;
    writeAudio(folder / "whole.wav", testSignal(44100, 2, 10000.0 / 44100, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeText(folder / "in.wav", fileText(folder / "whole.wav").substr(0, GetParam().keptBytes));
    const ProgramRun run = runProgram(program, {(folder / "in.wav").string(), (folder / "out.wav").string()});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find(std::string("in.wav: ") + GetParam().warning), std::string::npos) << run.errors;
    EXPECT_NE(formatOf(folder / "out.wav"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedInputTest,
    testing::Values(Damage{"cut_short", 44 + 4 * 3000, "its header promises 10000 frames, the file holds 3000"},
                    Damage{"header_only", 44, "its header promises 10000 frames, the file holds 0"}),
    [](const testing::TestParamInfo<Damage>& param) { return std::string(param.param.name); });

// A whole file says nothing.
TEST(DamagedInput, WholeFileGivesNoWarning) {
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(44100, 2, 0.2, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const ProgramRun run = runProgram(program, {(folder / "in.wav").string(), (folder / "out.wav").string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
}

}  // namespace
