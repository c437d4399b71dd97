// glimmerfold-render --plugin: the same bits as the built-in engine through our own plug-in,
// and a host loop that copes with a plug-in of another shape.
#include "audio_files.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sndfile.h>


namespace {

const std::string program = GLIMMERFOLD_RENDER_PATH;

struct Equality {
    const char* name;
    std::vector<std::string> arguments;
};

class PluginEqualityTest : public testing::TestWithParam<Equality> {};

TEST_P(PluginEqualityTest, OwnPluginGivesTheBuiltInEnginesBits) {
#ifndef GLIMMERFOLD_PLUGIN_PATH
    GTEST_SKIP() << "the plug-in is not part of this build";
#else
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(48000, 2, 1.0, 0.9), SF_FORMAT_WAV | SF_FORMAT_DOUBLE);
    std::vector<std::string> builtIn = GetParam().arguments;
    builtIn.insert(builtIn.end(), {(folder / "in.wav").string(), (folder / "engine.wav").string()});
    std::vector<std::string> throughPlugin = GetParam().arguments;
    throughPlugin.insert(throughPlugin.end(), {"--plugin", GLIMMERFOLD_PLUGIN_PATH, (folder / "in.wav").string(),
                                               (folder / "plugin.wav").string()});
    const ProgramRun engine = runProgram(program, builtIn);
    const ProgramRun plugin = runProgram(program, throughPlugin);
    ASSERT_EQ(engine.exitCode, 0) << engine.errors;
    ASSERT_EQ(plugin.exitCode, 0) << plugin.errors;
    // Samples, not bytes: a float file's header carries the time it was written.
    const Audio expected = readAudio(folder / "engine.wav");
    const Audio output = readAudio(folder / "plugin.wav");
    EXPECT_GT(expected.frames(), 48000);
    ASSERT_EQ(output.frames(), expected.frames());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.samples.size(); ++i)
        if (output.samples[i] != expected.samples[i]) ++differing;
    EXPECT_EQ(differing, 0u);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PluginEqualityTest,
    testing::Values(Equality{"defaults_32bit", {"--type", "float"}},
                    Equality{"room_7_full_reso_32bit_block_333", {"--type", "float", "--room", "7", "--reso", "1", "--block", "333"}},
                    Equality{"room_16_64bit_seed_7", {"--precision", "64", "--room", "16", "--depth", "0.9", "--seed", "7"}},
                    Equality{"select_64bit_block_1", {"--precision", "64", "--select", "0.3", "--block", "1", "--tail", "0.1"}}),
    [](const testing::TestParamInfo<Equality>& param) { return std::string(param.param.name); });

class MonoPluginTest : public testing::TestWithParam<const char*> {};

// A mono plug-in with latency hears the middle of the stereo input, switched on at the file's
// rate and block size; its output goes to both sides with the latency taken out. Its gain is
// set by index and by name.
TEST_P(MonoPluginTest, MapsAMonoPluginWithLatencyOntoStereo) {
    TemporaryFolder folder;
    const Audio input = testSignal(44100, 2, 0.5, 0.8);
    writeAudio(folder / "in.wav", input, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const ProgramRun run = runProgram(program, {"--plugin", GLIMMERFOLD_TEST_PLUGIN_PATH, "--param", GetParam(), "--tail", "0.1",
                                                (folder / "in.wav").string(), (folder / "out.wav").string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const Audio output = readAudio(folder / "out.wav");
    ASSERT_EQ(output.frames(), input.frames() + 4410);
    for (long long i = 0; i < output.frames(); ++i) {
        const auto n = static_cast<std::size_t>(i);
        const float middle = i < input.frames()
                                 ? (static_cast<float>(input.samples[2 * n]) + static_cast<float>(input.samples[2 * n + 1])) * 0.5f
                                 : 0.0f;
        ASSERT_EQ(output.samples[2 * n], static_cast<double>(middle * 0.5f)) << "frame " << i;
        ASSERT_EQ(output.samples[2 * n + 1], output.samples[2 * n]) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(GainHalf, MonoPluginTest, testing::Values("0=0.5", "Gain=0.5", "gain=0.5"));

// Each parameter's index, name and value text with its unit, as the plug-in gives them,
// after the settings given with --param.
TEST(PluginHost, ListsTheParametersOfAPlugin) {
    const ProgramRun run = runProgram(program, {"--plugin", GLIMMERFOLD_TEST_PLUGIN_PATH, "--param", "Decay=0.25", "--list-params"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "0\tGain\t1.000 x\n1\tDecay\t0.250\n");
}

#ifdef GLIMMERFOLD_PLUGIN_PATH
// The host shows each plug-in's own texts and adds none: the VST 2 plug-in's are the room
// index alone for Select (Select 0.5 is room 8) and six decimals for the others, with empty
// labels.
TEST(PluginHost, ListsOurOwnParameters) {
    const ProgramRun run = runProgram(program, {"--plugin", GLIMMERFOLD_PLUGIN_PATH, "--param", "Select=0.5", "--list-params"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "0\tSelect\t8\n1\tReso\t0.500000\n2\tDepth\t0.500000\n");
}
#endif

struct Lookup {
    const char* name;
    const char* variable;   // where the plug-in's folder is named: a variable, or HOME for ~/.vst
    const char* fileName;   // what the plug-in file is called there, below that folder
    const char* argument;   // what --plugin says
};

class PluginLookupTest : public testing::TestWithParam<Lookup> {};

// A bare name is found in the folders of the user's variables and in the standard ones.
TEST_P(PluginLookupTest, FindsABareNameInThePluginFolders) {
    TemporaryFolder folder;
    const std::filesystem::path plugins = std::string(GetParam().variable) == "HOME" ? folder / ".vst" : folder / "mine";
    std::filesystem::create_directories((plugins / GetParam().fileName).parent_path());
    std::filesystem::copy_file(GLIMMERFOLD_TEST_PLUGIN_PATH, plugins / GetParam().fileName);
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("VST_PATH", "/nonexistent", 1);
    ::unsetenv("LXVST_PATH");
    if (std::string(GetParam().variable) == "HOME") ::setenv("HOME", folder.path().c_str(), 1);
    else ::setenv(GetParam().variable, ("/nonexistent:" + (folder / "mine").string()).c_str(), 1);
    const ProgramRun run = runProgram(program, {"--plugin", GetParam().argument, "--list-params"});
    const ProgramRun missing = runProgram(program, {"--plugin", "no_such_plugin", "--list-params"});
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("VST_PATH");
    ::unsetenv("LXVST_PATH");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output.substr(0, 7), "0\tGain\t");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.errors.find("no_such_plugin: no such plug-in here or in the plug-in folders:\n  /nonexistent\n"),
              std::string::npos)
        << missing.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, PluginLookupTest,
    testing::Values(Lookup{"vst_path_without_extension", "VST_PATH", "Tester.so", "Tester"},
                    Lookup{"lxvst_path_with_extension", "LXVST_PATH", "Tester.so", "Tester.so"},
                    Lookup{"home_vst_folder", "HOME", "Tester.so", "Tester"},
                    Lookup{"vendor_folder", "HOME", "Vendor/Tester.so", "Tester"},
                    Lookup{"vendor_folder_in_vst_path", "VST_PATH", "Vendor/Line/Tester.so", "Tester.so"}),
    [](const testing::TestParamInfo<Lookup>& param) { return std::string(param.param.name); });

// A name that two formats have: the first format's plug-in is taken (VST 2 before CLAP) and a
// note says which, what else was found and how to name that; a name with its extension, no note.
TEST(PluginHost, SaysWhichFormatABareNameWasTakenFrom) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / ".vst");
    std::filesystem::create_directories(folder / ".clap" / "Vendor");
    std::filesystem::copy_file(GLIMMERFOLD_TEST_PLUGIN_PATH, folder / ".vst" / "Tester.so");
    // Never opened: the VST 2 one comes first.
    std::filesystem::copy_file(GLIMMERFOLD_TEST_PLUGIN_PATH, folder / ".clap" / "Vendor" / "Tester.clap");
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", folder.path().c_str(), 1);
    for (const char* variable : {"VST_PATH", "LXVST_PATH", "CLAP_PATH"}) ::unsetenv(variable);
    const ProgramRun bare = runProgram(program, {"--plugin", "Tester", "--list-params"});
    const ProgramRun named = runProgram(program, {"--plugin", "Tester.so", "--list-params"});
    ::setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(bare.exitCode, 0) << bare.errors;
    EXPECT_EQ(bare.output.substr(0, 7), "0\tGain\t");
    const std::string note = "glimmerfold-render: note: Tester is the VST 2 plug-in " + (folder / ".vst" / "Tester.so").string() +
                             "; also found " + (folder / ".clap" / "Vendor" / "Tester.clap").string() +
                             " (CLAP); name another by its path or with its extension (e.g. Tester.clap)\n";
    EXPECT_EQ(bare.errors, note);
    EXPECT_EQ(named.exitCode, 0) << named.errors;
    EXPECT_EQ(named.errors, "");
}

// Another plug-in's tail is not known beforehand: the render goes on until the output stays
// below -96 dBFS and the file ends at its last audible frame.
TEST(PluginHost, DefaultTailOfAnotherPluginEndsAtItsLastAudibleFrame) {
    TemporaryFolder folder;
    const Audio input = testSignal(44100, 2, 0.5, 0.8);
    writeAudio(folder / "in.wav", input, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const ProgramRun run = runProgram(program, {"--plugin", GLIMMERFOLD_TEST_PLUGIN_PATH, "--param", "0=0.5", "--param",
                                                "1=0.999", (folder / "in.wav").string(), (folder / "out.wav").string()});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");

    // The plug-in's recursion on the middle of the input, its latency taken out.
    const double threshold = std::pow(10.0, -96.0 / 20.0);
    float y = 0.0f;
    long long lastAudible = -1;
    for (long long i = 0; i < 10 * 44100; ++i) {
        const auto n = static_cast<std::size_t>(i);
        const float middle =
            i < input.frames() ? (static_cast<float>(input.samples[2 * n]) + static_cast<float>(input.samples[2 * n + 1])) * 0.5f
                               : 0.0f;
        y = middle * 0.5f + 0.999f * y;
        if (std::fabs(y) >= threshold) lastAudible = i;
    }
    ASSERT_GT(lastAudible, input.frames() + 4410) << "the decay should ring well past the input";
    EXPECT_EQ(readAudio(folder / "out.wav").frames(), lastAudible + 1);
}

struct Talk {
    const char* name;
    bool quiet;             // --quiet
    bool toStandardOutput;  // "-" as OUT
};

class ChattyPluginTest : public testing::TestWithParam<Talk> {};

// What a plug-in prints, on its standard output or error, buffered or not, never reaches the
// audio, even when that goes to standard output ("-": the plug-in's standard output then goes
// to standard error); --quiet silences it altogether.
TEST_P(ChattyPluginTest, PluginTalkIsQuietedAndNeverInTheAudio) {
    const Talk& c = GetParam();
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(44100, 2, 0.2, 0.5), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const Audio input = readAudio(folder / "in.wav");
    std::vector<std::string> arguments{"--plugin", GLIMMERFOLD_CHATTY_PLUGIN_PATH, "--type", "float", "--tail", "0.1",
                                       (folder / "in.wav").string(), c.toStandardOutput ? "-" : (folder / "out.wav").string()};
    if (c.quiet) arguments.insert(arguments.begin(), "--quiet");
    const ProgramRun run = runProgram(program, arguments);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    if (c.toStandardOutput) {
        ASSERT_EQ(run.output.substr(0, 4), "RIFF");
        std::ofstream(folder / "out.wav", std::ios::binary) << run.output;
    }
    const Audio output = readAudio(folder / "out.wav");
    ASSERT_EQ(output.frames(), input.frames() + 4410);
    EXPECT_TRUE(std::equal(input.samples.begin(), input.samples.end(), output.samples.begin()));
    if (c.quiet) {
        EXPECT_EQ(run.errors, "");
        if (!c.toStandardOutput) {
            EXPECT_EQ(run.output, "");
        }
        return;
    }
    for (const char* said : {"chatty plug-in (stderr, buffered): block", "chatty plug-in (write): block"})
        EXPECT_NE(run.errors.find(said), std::string::npos) << said;
    const std::string& plainOutput = c.toStandardOutput ? run.errors : run.output;
    EXPECT_NE(plainOutput.find("chatty plug-in (stdout, buffered): loaded"), std::string::npos) << plainOutput;
}

INSTANTIATE_TEST_SUITE_P(Cases, ChattyPluginTest,
                         testing::Values(Talk{"file", false, false}, Talk{"file_quiet", true, false},
                                         Talk{"standard_output", false, true}, Talk{"standard_output_quiet", true, true}),
                         [](const testing::TestParamInfo<Talk>& param) { return std::string(param.param.name); });

// --list-params --quiet prints the list and nothing of the plug-in's own.
TEST(PluginHost, QuietListOfAChattyPluginIsTheListAlone) {
    const ProgramRun run = runProgram(program, {"--quiet", "--plugin", GLIMMERFOLD_CHATTY_PLUGIN_PATH, "--list-params"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "0\tLevel\t0.00\n");
    EXPECT_EQ(run.errors, "");
}

struct Misbehaviour {
    const char* name;
    const char* stall;     // the plug-in's parameter 0
    int terminations;      // SIGTERMs sent once it has stalled
    int endSignal;
    std::string message;
    std::vector<std::string> options = {};
};

class MisbehavingPluginTest : public testing::TestWithParam<Misbehaviour> {};

// A plug-in that crashes takes the program down, saying which plug-in crashed, and one that
// stalls keeps it from reaching the next block, where a first Ctrl-C would be taken: a second
// later the program says so, and a second Ctrl-C ends it at once. Both times the temporary
// file is removed and the previous OUT stays.
TEST_P(MisbehavingPluginTest, LeavesNothingBehind) {
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(44100, 2, 1.0, 0.5), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    { std::ofstream(folder / "out.wav") << "the previous result"; }
    RunLimits limits;
    limits.terminations = GetParam().terminations;
    limits.terminateWhen = [](const std::string& output) { return output.find("stalled") != std::string::npos; };
    if (GetParam().terminations > 1)
        limits.nextTerminationWhen = [](const std::string& errors) { return errors.find("again") != std::string::npos; };
    std::vector<std::string> arguments = GetParam().options;
    arguments.insert(arguments.end(), {"--plugin", GLIMMERFOLD_MISBEHAVING_PLUGIN_PATH, "--param",
                                       std::string("0=") + GetParam().stall, (folder / "in.wav").string(),
                                       (folder / "out.wav").string()});
    const ProgramRun run = runProgram(program, arguments, limits);
    EXPECT_EQ(run.endSignal, GetParam().endSignal) << run.errors;
    EXPECT_EQ(run.errors, GetParam().message);  // ended by the signal, not at a block boundary
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.wav", "out.wav"}));
    std::ifstream previous(folder / "out.wav");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(previous), {}), "the previous result");
}

INSTANTIATE_TEST_SUITE_P(Cases, MisbehavingPluginTest,
                         testing::Values(Misbehaviour{"crash", "0", 0, SIGSEGV,
                                                      std::string("glimmerfold-render: the plug-in 'misbehaving_test_plugin' (") +
                                                          GLIMMERFOLD_MISBEHAVING_PLUGIN_PATH + ") crashed: Segmentation fault\n"},
                                         // --quiet silences the plug-in, not what is said about it.
                                         Misbehaviour{"crash_quiet", "0", 0, SIGSEGV,
                                                      std::string("glimmerfold-render: the plug-in 'misbehaving_test_plugin' (") +
                                                          GLIMMERFOLD_MISBEHAVING_PLUGIN_PATH + ") crashed: Segmentation fault\n",
                                                      {"--quiet"}},
                                         Misbehaviour{"stall_then_two_interruptions", "1", 2, SIGTERM,
                                                      "glimmerfold-render: stopping after this block; press Ctrl-C again to "
                                                      "stop now\n"}),
                         [](const testing::TestParamInfo<Misbehaviour>& param) { return std::string(param.param.name); });

struct PluginRefusal {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string message;
};

class PluginRefusalTest : public testing::TestWithParam<PluginRefusal> {};

TEST_P(PluginRefusalTest, SaysWhatThePluginCannotDo) {
    TemporaryFolder folder;
    writeAudio(folder / "in.wav", testSignal(44100, 2, 0.1, 0.5), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    std::vector<std::string> arguments{"--plugin", GLIMMERFOLD_TEST_PLUGIN_PATH};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    arguments.insert(arguments.end(), {(folder / "in.wav").string(), (folder / "out.wav").string()});
    const ProgramRun run = runProgram(program, arguments);
    EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.errors;
    EXPECT_NE(run.errors.find(GetParam().message), std::string::npos) << run.errors;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"in.wav"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PluginRefusalTest,
    testing::Values(PluginRefusal{"no_64bit_processing", {"--precision", "64"}, 1, "cannot process 64-bit samples"},
                    PluginRefusal{"glimmerfold_settings_on_another_plugin", {"--reso", "0.2"}, 2, "use --param INDEX=VALUE"},
                    PluginRefusal{"parameter_out_of_range", {"--param", "5=0.5"}, 2, "has 2 parameters; there is no parameter 5"},
                    PluginRefusal{"unknown_parameter_name", {"--param", "Mix=0.5"}, 2, "Latency Test: has no parameter named 'Mix'"}),
    [](const testing::TestParamInfo<PluginRefusal>& param) { return std::string(param.param.name); });

}  // namespace
