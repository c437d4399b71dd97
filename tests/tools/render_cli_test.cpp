// glimmerfold-render as a user runs it: real files in, real files out, exit codes and messages.
#include "audio_files.h"
#include "engine_reference.h"
#include "run_program.h"

#include "tools/render/tail_length.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string program = GLIMMERFOLD_RENDER_PATH;

// Smallest Select values of rooms 1 and 16 under the VST 2 mapping.
constexpr float selectRoom1 = 0.058826990f;
constexpr float selectRoom16 = 0.941231847f;

std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

int integerBits(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: return 16;
    case SF_FORMAT_PCM_24: return 24;
    default: return 0;
    }
}

struct RoundTrip {
    const char* name;
    int inputFormat;
    int channels;
    int sampleRate;
    int precision;
    const char* outputName;
    std::vector<std::string> arguments;
    float select, reso, depth;  // what the arguments amount to
    int expectedFormat;
};

class RoundTripTest : public testing::TestWithParam<RoundTrip> {};

// The tool's output equals the engine driven directly, whatever the format, channel count,
// rate, precision and block size; integer formats rounded to the nearest step (16 bits
// without the dither, which IntegerOutputTest measures).
TEST_P(RoundTripTest, OutputIsTheEngineDrivenDirectly) {
    const RoundTrip& c = GetParam();
    TemporaryFolder folder;
    const Audio input = testSignal(c.sampleRate, c.channels, 0.6, 0.8);
    writeAudio(folder / "in.sound", input, c.inputFormat);
    const Audio stored = readAudio(folder / "in.sound");

    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--tail", "0.25", (folder / "in.sound").string(), (folder / c.outputName).string()});
    const ProgramRun run = runProgram(program, arguments);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");

    int format = 0;
    const Audio output = readAudio(folder / c.outputName, &format);
    EXPECT_EQ(format, c.expectedFormat);
    EXPECT_EQ(output.channels, 2);
    EXPECT_EQ(output.sampleRate, c.sampleRate);
    const long long tail = std::llround(0.25 * c.sampleRate);
    const Audio reference = engineReference(stored, c.select, c.reso, c.depth, c.precision, tail);
    ASSERT_EQ(output.frames(), reference.frames());

    // Integer types: the nearest step, where full scale is 2^(bits-1) steps.
    Audio expected = reference;
    if (const int bits = integerBits(c.expectedFormat); bits > 0) {
        const double steps = std::ldexp(1.0, bits - 1);
        for (double& sample : expected.samples)
            sample = std::clamp(std::nearbyint(sample * steps), -steps, steps - 1) / steps;
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.samples.size(); ++i)
        if (output.samples[i] != expected.samples[i]) ++differing;
    EXPECT_EQ(differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RoundTripTest,
    testing::Values(
        RoundTrip{"float_wav_stereo", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, 32, "out.wav",
                  {"--room", "16", "--reso", "1", "--depth", "0.8"}, selectRoom16, 1.0f, 0.8f,
                  SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        RoundTrip{"double_wav_mono_48k_64bit_block1", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 48000, 64, "out.wav",
                  {"--precision", "64", "--block", "1", "--room", "1"}, selectRoom1, 0.5f, 0.5f,
                  SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
        RoundTrip{"pcm16_flac_stereo_block4096", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 32, "out.flac",
                  {"--block", "4096", "--select", "0.5", "--no-dither"}, 0.5f, 0.5f, 0.5f, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        RoundTrip{"pcm24_aiff_mono_96k_64bit", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 96000, 64, "out.aiff",
                  {"--precision=64", "--depth=1"}, 0.0f, 0.5f, 1.0f, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        RoundTrip{"pcm16_wav_to_flac_by_extension", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 32, "out.flac",
                  {"--block", "300", "--reso", "0", "--no-dither"}, 0.0f, 0.0f, 0.5f, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        RoundTrip{"float_wav_to_pcm24_caf_by_option", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 88200, 32, "out.audio",
                  {"--format", "caf", "--type", "pcm24"}, 0.0f, 0.5f, 0.5f, SF_FORMAT_CAF | SF_FORMAT_PCM_24}),
    [](const testing::TestParamInfo<RoundTrip>& param) { return std::string(param.param.name); });

struct TailCase {
    const char* name;
    int sampleRate;
    std::vector<std::string> arguments;
    float select, reso, depth;
};

class DefaultTailTest : public testing::TestWithParam<TailCase> {};

// Without --tail the file ends at the last frame at or above -96 dBFS, and a render three
// times as long shows nothing louder after it.
TEST_P(DefaultTailTest, EndsWhereTheTailFallsBelowMinus96dBFS) {
    const TailCase& c = GetParam();
    TemporaryFolder folder;
    const Audio input = testSignal(c.sampleRate, 2, 0.3, 1.0);
    writeAudio(folder / "in.wav", input, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {(folder / "in.wav").string(), (folder / "out.wav").string()});
    const ProgramRun run = runProgram(program, arguments);
    ASSERT_EQ(run.exitCode, 0) << run.errors;

    const double threshold = std::pow(10.0, -96.0 / 20.0);
    const long long longTail = 3 * c.sampleRate * 4;  // far beyond any room's tail
    const Audio reference = engineReference(input, c.select, c.reso, c.depth, 32, longTail);
    long long lastLoud = -1;
    for (long long i = 0; i < reference.frames(); ++i)
        if (std::fabs(reference.samples[2 * i]) >= threshold || std::fabs(reference.samples[2 * i + 1]) >= threshold)
            lastLoud = i;
    ASSERT_LT(lastLoud, reference.frames() - c.sampleRate) << "the reference render is too short to show the end";
    const Audio output = readAudio(folder / "out.wav");
    EXPECT_EQ(output.frames(), lastLoud + 1);
    EXPECT_GT(output.frames(), input.frames());
}

INSTANTIATE_TEST_SUITE_P(Rooms, DefaultTailTest,
                         testing::Values(TailCase{"longest_room_full_reso", 44100, {"--room", "11", "--reso", "1", "--depth", "1"},
                                                  0.67f, 1.0f, 1.0f},
                                         TailCase{"defaults_at_96k", 96000, {}, 0.0f, 0.5f, 0.5f}),
                         [](const testing::TestParamInfo<TailCase>& param) { return std::string(param.param.name); });

struct Refusal {
    const char* name;
    std::vector<std::string> arguments;  // IN and OUT stand for files in the test's folder
    int exitCode;
    std::string message;
};

class RefusalTest : public testing::TestWithParam<Refusal> {};

// Bad usage ends with status 2 and a hint to --help, bad files with 1 and the file's name;
// neither leaves anything beside the input.
TEST_P(RefusalTest, ExitsWithTheRightStatusAndMessage) {
    const Refusal& c = GetParam();
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(44100, 2, 0.1, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    writeAudio(folder / "surround.wav", testSignal(44100, 3, 0.1, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::ofstream(folder / "notes.wav") << "not a sound file\n";
    std::ofstream(folder / "notes.so") << "not a plug-in\n";
    std::filesystem::create_symlink("in.wav", folder / "link.wav");
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments) {
        const bool placeholder = argument == "IN" || argument == "OUT" || argument.rfind("FOLDER/", 0) == 0;
        if (argument == "IN") arguments.push_back((folder / "in.wav").string());
        else if (argument == "OUT") arguments.push_back((folder / "out.wav").string());
        else if (placeholder) arguments.push_back((folder / argument.substr(7)).string());
        else arguments.push_back(argument);
    }
    const std::vector<std::string> before = folder.names();
    const ProgramRun run = runProgram(program, arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.rfind("glimmerfold-render: ", 0), 0u) << run.errors;
    EXPECT_EQ(run.errors.find("Try 'glimmerfold-render --help'") != std::string::npos, c.exitCode == 2) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(folder.names(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    testing::Values(
        Refusal{"no_files", {}, 2, "no input and output file given"},
        Refusal{"no_output", {"IN"}, 2, "no output file given after"},
        Refusal{"three_files", {"IN", "OUT", "OUT"}, 2, "too many files"},
        Refusal{"unknown_option", {"--loud", "IN", "OUT"}, 2, "unknown option '--loud'"},
        Refusal{"missing_value", {"IN", "OUT", "--reso"}, 2, "--reso needs a value"},
        Refusal{"reso_above_one", {"--reso", "1.5", "IN", "OUT"}, 2, "--reso must lie between 0 and 1"},
        Refusal{"depth_not_a_number", {"--depth", "half", "IN", "OUT"}, 2, "--depth expects a number"},
        Refusal{"room_17", {"--room", "17", "IN", "OUT"}, 2, "--room must lie between 0 and 16"},
        Refusal{"room_and_select", {"--room", "3", "--select", "0.2", "IN", "OUT"}, 2, "give one"},
        Refusal{"precision_48", {"--precision", "48", "IN", "OUT"}, 2, "--precision must be 32 or 64"},
        Refusal{"block_0", {"--block", "0", "IN", "OUT"}, 2, "--block must lie between 1 and 65536"},
        Refusal{"negative_tail", {"--tail", "-1", "IN", "OUT"}, 2, "--tail must lie between 0 and 3600"},
        Refusal{"unknown_format", {"--format", "mp9", "IN", "OUT"}, 2, "unknown --format 'mp9'"},
        Refusal{"format_cannot_hold_type", {"--format", "flac", "--type", "float", "IN", "FOLDER/out.flac"}, 2,
                "flac cannot hold float samples (it holds pcm16, pcm24)"},
        Refusal{"vorbis_into_opus", {"--type", "vorbis", "IN", "FOLDER/out.opus"}, 2,
                "out.opus: opus holds opus samples only, not vorbis"},
        Refusal{"vorbis_as_format_opus", {"--format", "opus", "--type", "vorbis", "IN", "OUT"}, 2,
                "opus holds opus samples only, not vorbis"},
        Refusal{"mp3_into_wav", {"--type", "mp3", "IN", "OUT"}, 2, "wav cannot hold mp3 samples"},
        Refusal{"param_without_plugin", {"--param", "1=0.5", "IN", "OUT"}, 2, "--param sets parameters of a --plugin"},
        Refusal{"output_is_input", {"IN", "IN"}, 2, "in.wav: is the input file"},
        Refusal{"output_links_to_input", {"IN", "FOLDER/link.wav"}, 2, "link.wav: is the input file"},
        Refusal{"output_is_a_folder", {"IN", "FOLDER/"}, 2, ": is a folder; name the output file"},
        Refusal{"missing_input", {"FOLDER/absent.wav", "OUT"}, 1, "absent.wav: does not exist"},
        Refusal{"input_not_audio", {"FOLDER/notes.wav", "OUT"}, 1, "notes.wav: cannot read"},
        Refusal{"three_channels", {"FOLDER/surround.wav", "OUT"}, 1,
                "surround.wav: has 3 channels; only mono and stereo files can be rendered"},
        Refusal{"output_folder_missing", {"IN", "FOLDER/absent/out.wav"}, 1, "absent/out.wav: the folder '"},
        Refusal{"atlas_with_room", {"--atlas", "FOLDER/atlas", "--room", "3"}, 2, "--atlas maps every room at its own fixed settings"},
        Refusal{"atlas_with_precision", {"--precision", "32", "--atlas", "FOLDER/atlas"}, 2, "it takes no --precision"},
        Refusal{"atlas_with_depth", {"--atlas=FOLDER/atlas", "--depth", "1"}, 2, "it takes no --depth"},
        Refusal{"plugin_missing", {"--plugin", "FOLDER/absent.so", "IN", "OUT"}, 1, "absent.so: no such plug-in file"},
        Refusal{"plugin_not_a_plugin", {"--plugin", "FOLDER/notes.wav", "IN", "OUT"}, 1,
                "notes.wav: not a plug-in file this program hosts; those end in .so (VST 2)"},
        Refusal{"plugin_not_loadable", {"--plugin", "FOLDER/notes.so", "IN", "OUT"}, 1, "notes.so: cannot load plug-in"}),
    [](const testing::TestParamInfo<Refusal>& param) { return std::string(param.param.name); });

TEST(RenderCommandLine, HelpAndVersionGoToStandardOutput) {
    const ProgramRun help = runProgram(program, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.output.rfind("Usage: glimmerfold-render", 0), 0u);
    EXPECT_EQ(help.errors, "");
    const ProgramRun version = runProgram(program, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, "glimmerfold-render " GLIMMERFOLD_VERSION "\n");
}

struct ProgressCase {
    const char* name;
    double seconds;
    std::vector<std::string> arguments;
    bool barShown;
};

class ProgressTest : public testing::TestWithParam<ProgressCase> {};

// On a terminal a render of more than five seconds shows a bar that reaches 100%; a short
// one and one with --quiet show nothing.
TEST_P(ProgressTest, BarOnlyForLongWorkOnATerminal) {
    const ProgressCase& c = GetParam();
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(44100, 2, c.seconds, 0.5), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {(folder / "in.wav").string(), (folder / "out.wav").string()});
    RunLimits limits;
    limits.errorsToTerminal = true;
    const ProgramRun run = runProgram(program, arguments, limits);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    if (c.barShown) {
        EXPECT_NE(run.errors.find("\rout.wav ["), std::string::npos) << run.errors;  // the file's name
        EXPECT_NE(run.errors.find("] 100%"), std::string::npos) << run.errors;
    } else {
        EXPECT_EQ(run.errors, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressTest,
                         testing::Values(ProgressCase{"long_render", 6.0, {}, true},
                                         ProgressCase{"long_render_quiet", 6.0, {"--quiet"}, false},
                                         ProgressCase{"short_render", 2.0, {}, false}),
                         [](const testing::TestParamInfo<ProgressCase>& param) { return std::string(param.param.name); });

// A write that fails part-way (the file size limit stands in for a full disk) leaves the old
// OUT as it was and no temporary file beside it.
TEST(RenderSafety, FailedWriteKeepsTheOldOutputAndLeavesNothingBehind) {
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(44100, 2, 2.0, 0.5), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::ofstream(folder / "out.wav") << "the previous result";
    RunLimits limits;
    limits.fileSizeLimit = 200000;  // less than the render, more than the input
    const ProgramRun run = runProgram(program, {(folder / "in.wav").string(), (folder / "out.wav").string()}, limits);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("out.wav: cannot write"), std::string::npos) << run.errors;
    EXPECT_EQ(fileText(folder / "out.wav"), "the previous result");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

constexpr int nobody = 65534;  // the unprivileged user of Debian, and its group

// An OUT the user may not write is refused as the system refuses it ("Permission denied"),
// though the folder would let a new file be renamed over it. As root, whom no mode stops,
// the render runs as another user over root's file.
TEST(RenderSafety, OutputTheUserCannotWriteIsRefused) {
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(44100, 2, 0.2, 0.5), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::ofstream(folder / "out.wav") << "the previous result";
    RunLimits limits;
    if (::geteuid() == 0) {
        limits.userId = nobody;
        std::filesystem::permissions(folder.path(), std::filesystem::perms::all);  // a shared folder
        std::filesystem::permissions(folder / "out.wav", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_write |
                                                             std::filesystem::perms::others_read);
    } else {
        std::filesystem::permissions(folder / "out.wav", std::filesystem::perms::owner_read);
    }
    const ProgramRun run = runProgram(program, {(folder / "in.wav").string(), (folder / "out.wav").string()}, limits);
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_NE(run.errors.find("out.wav: cannot write: Permission denied"), std::string::npos) << run.errors;
    EXPECT_TRUE(fileText(folder / "out.wav") == "the previous result");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

// A replaced file keeps its owner, group and mode: root rendering over another user's file
// leaves it that user's.
TEST(RenderSafety, ReplacedOutputKeepsOwnerAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(44100, 2, 0.2, 0.5), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::ofstream(folder / "out.wav") << "the previous result";
    ASSERT_EQ(::chown((folder / "out.wav").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod((folder / "out.wav").c_str(), 0640), 0);
    const ProgramRun run = runProgram(program, {(folder / "in.wav").string(), (folder / "out.wav").string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    struct stat entry {};
    ASSERT_EQ(::stat((folder / "out.wav").c_str(), &entry), 0);
    EXPECT_EQ(entry.st_uid, static_cast<uid_t>(nobody));
    EXPECT_EQ(entry.st_gid, static_cast<gid_t>(nobody));
    EXPECT_EQ(entry.st_mode & 07777, 0640u);
    EXPECT_TRUE(fileText(folder / "out.wav") != "the previous result");
}

// Interrupted in the middle of a long render, the program removes its temporary file and
// ends by the signal, as the shell expects.
TEST(RenderSafety, InterruptionLeavesNothingBehind) {
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(44100, 2, 0.5, 0.5), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    RunLimits limits;
    // Once the temporary file is there.
    std::string partial;
    limits.terminateWhen = [&folder, &partial](const std::string&) {
        const std::vector<std::string> names = folder.names();
        if (names.size() == 2) partial = names[0] == "in.wav" ? names[1] : names[0];
        return names.size() == 2;
    };
    const ProgramRun run =
        runProgram(program, {"--tail", "3600", (folder / "in.wav").string(), (folder / "out.wav").string()}, limits);
    EXPECT_EQ(run.endSignal, SIGTERM) << run.errors;
    // A machine too busy to reach the next block within a second shows the hint first.
    const std::string hint = "glimmerfold-render: stopping after this block; press Ctrl-C again to stop now\n";
    const std::string errors = run.errors.starts_with(hint) ? run.errors.substr(hint.size()) : run.errors;
    EXPECT_EQ(errors, "glimmerfold-render: interrupted\n");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.wav"}));
    // What a SIGKILL would have left behind says what it is.
    EXPECT_EQ(partial.rfind(".out.wav.glimmerfold-render-partial-", 0), 0u) << partial;
}

// The bar fits the terminal, however narrow, redrawn in place: every state of the line (between
// carriage returns) is shorter than the terminal is wide, so it never wraps; it shows the file
// name where there is room for it, and the time left.
TEST(RenderProgress, BarFitsTheTerminal) {
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(44100, 2, 30.0, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const int columns : {120, 50, 20}) {
        RunLimits limits;
        limits.errorsToTerminal = true;
        limits.terminalColumns = columns;
        const std::string out = (folder / "a-rather-long-name-for-the-output-file.wav").string();
        const ProgramRun run = runProgram(program, {"--block", "64", (folder / "in.wav").string(), out}, limits);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        std::size_t states = 0;
        for (std::size_t start = 0; start < run.errors.size();) {
            std::size_t end = run.errors.find_first_of("\r\n", start);
            if (end == std::string::npos) end = run.errors.size();
            EXPECT_LT(end - start, static_cast<std::size_t>(columns)) << run.errors.substr(start, end - start);
            states += end > start;
            start = end + 1;
        }
        EXPECT_GT(states, 10u) << columns << " columns: " << run.errors;
        EXPECT_NE(run.errors.find("100%"), std::string::npos) << run.errors;
        if (columns >= 120) {
            EXPECT_NE(run.errors.find("a-rather-long-name-for-the-output-file.wav ["), std::string::npos) << run.errors;
            EXPECT_NE(run.errors.find(" left"), std::string::npos) << run.errors;
        }
    }
}

// 16-bit output of a render beyond full scale is clipped, with a warning, never wrapped round.
TEST(RenderSafety, IntegerOutputClipsWithAWarning) {
    TemporaryFolder folder;
    Audio loud = testSignal(44100, 2, 0.5, 1.0);
    for (double& sample : loud.samples) sample = sample > 0 ? 1.0 : -1.0;  // a full-scale square wave
    writeAudio(folder / "in.wav", loud, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const ProgramRun run = runProgram(program, {"--reso", "1", "--depth", "0.7", "--tail", "0",
                                                (folder / "in.wav").string(), (folder / "out.wav").string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("warning: "), std::string::npos);
    EXPECT_NE(run.errors.find("clipped"), std::string::npos) << run.errors;

    const Audio reference = engineReference(readAudio(folder / "in.wav"), 0.0f, 1.0f, 0.7f, 32, 0);
    const Audio output = readAudio(folder / "out.wav");
    ASSERT_EQ(output.frames(), reference.frames());
    long long beyond = 0;
    for (std::size_t i = 0; i < reference.samples.size(); ++i) {
        if (std::fabs(reference.samples[i]) <= 1.0) continue;
        ++beyond;
        EXPECT_GE(output.samples[i] * std::copysign(1.0, reference.samples[i]), 32766.0 / 32768.0) << "sample " << i;
    }
    EXPECT_GT(beyond, 0) << "the input should drive the output beyond full scale";
}

// The demo is the built-in signal through the reverb: a few seconds, stereo, loud enough to
// hear and never clipped, and the same on every run.
TEST(RenderDemo, WritesAFewSecondsOfStereoReverb) {
    TemporaryFolder folder;
    const ProgramRun first = runProgram(program, {"--demo", (folder / "demo.wav").string()});
    ASSERT_EQ(first.exitCode, 0) << first.errors;
    const ProgramRun second = runProgram(program, {"--demo", (folder / "again.wav").string()});
    ASSERT_EQ(second.exitCode, 0) << second.errors;
    int format = 0;
    const Audio demo = readAudio(folder / "demo.wav", &format);
    EXPECT_EQ(format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    EXPECT_EQ(demo.channels, 2);
    EXPECT_GE(demo.frames(), 3 * 44100);
    EXPECT_LE(demo.frames(), 10 * 44100);
    double peak = 0.0;
    for (const double sample : demo.samples) peak = std::max(peak, std::fabs(sample));
    EXPECT_GT(peak, 0.1);
    EXPECT_LT(peak, 1.0);
    EXPECT_EQ(readAudio(folder / "again.wav").samples, demo.samples);
}

}  // namespace

namespace {

double meanOfLast(const std::vector<double>& values, std::size_t count) {
    double sum = 0;
    for (std::size_t i = values.size() - count; i < values.size(); ++i) sum += values[i];
    return sum / static_cast<double>(count);
}

double rms(const std::vector<double>& values, std::size_t from) {
    double sum = 0;
    for (std::size_t i = from; i < values.size(); ++i) sum += values[i] * values[i];
    return std::sqrt(sum / static_cast<double>(values.size() - from));
}

// --highpass takes a DC offset out before the reverb, which would otherwise invert and
// amplify it (-3.85 times at full wet), and leaves a tone in the band as it was.
TEST(RenderHighpass, RemovesDcAndKeepsTheBand) {
    TemporaryFolder folder;
    Audio offset;
    offset.samples.assign(2 * 44100 * 2, 0.01);
    writeAudio(folder / "dc.wav", offset, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    Audio tone;
    for (int i = 0; i < 44100 * 2; ++i)
        tone.samples.insert(tone.samples.end(), 2, 0.1 * std::sin(2 * 3.141592653589793 * 1000.0 * i / 44100.0));
    writeAudio(folder / "tone.wav", tone, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const auto render = [&](const std::string& in, const std::string& out, std::vector<std::string> options) {
        options.insert(options.end(), {"--precision", "64", "--type", "double", "--depth", "1", "--tail", "0",
                                       (folder / in).string(), (folder / out).string()});
        const ProgramRun run = runProgram(program, options);
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        return readAudio(folder / out).channel(0);
    };
    const double dcWithout = meanOfLast(render("dc.wav", "a.wav", {}), 4410) / 0.01;
    const double dcWith = meanOfLast(render("dc.wav", "b.wav", {"--highpass", "20"}), 4410) / 0.01;
    EXPECT_LT(dcWithout, -3.0);  // the fault it is there for
    EXPECT_LT(std::fabs(dcWith), 1e-3);
    const double toneWithout = rms(render("tone.wav", "c.wav", {}), 44100);
    const double toneWith = rms(render("tone.wav", "d.wav", {"--highpass", "20"}), 44100);
    EXPECT_NEAR(20 * std::log10(toneWith / toneWithout), 0.0, 0.05);  // a 20 Hz Butterworth: -0.002 dB at 1 kHz
}

}  // namespace
