/*
 * Turns the program's arguments into one Options value, or throws UsageError at the first thing
 * wrong. parseCommandLine makes a single pass: flags are matched whole, options with a value go
 * through a table of handlers that check and store it at once, and the rest is kept as file names.
 * Questions that depend on several arguments, such as which job is asked for and how many files it
 * takes, wait until the pass is over. The number parsers take the option's name along so that
 * their messages can say where the bad text stood.
 */
#include "command_line.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>

namespace glimmerfold::render {

namespace {

// std::stod stops at the first character it can't use and reports how far it got, so 0.5x gives
// used = 3 against a size of 4 and is refused. Empty text and values beyond double's range, such
// as 1e999, throw inside and end in the same UsageError. The finite test is needed because stod
// also reads inf and nan, and nan would slip through range checks, whose comparisons are false for
// it.
double parseNumber(const std::string& option, const std::string& text) {
    std::size_t used = 0;
    double value = 0.0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used == 0 || used != text.size() || !std::isfinite(value))
        throw UsageError(option + " expects a number, not '" + text + "'");
    return value;
}

// Stricter than parseNumber: no leading space or plus sign is taken, and 12.5 fails because
// parsing ends at the dot. Overflow comes back as an error instead of a wrapped value. A minus
// sign is read, so callers that can meet one check the lower bound themselves.
long parseWhole(const std::string& option, const std::string& text) {
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        throw UsageError(option + " expects a whole number, not '" + text + "'");
    return value;
}

// Both ends are allowed. The range is tested in double, before narrowing, so a value just above 1
// can't round to 1.0f and pass.
float unitValue(const std::string& option, const std::string& text) {
    const double value = parseNumber(option, text);
    if (value < 0.0 || value > 1.0) throw UsageError(option + " must lie between 0 and 1, not " + text);
    return static_cast<float>(value);
}

// The value follows the last '=': a parameter's name may hold one.
ParameterSetting parameterSetting(const std::string& text) {
    // Low=Mid=0.25 gives the name Low=Mid and the value 0.25. An '=' in first place would leave
    // the name empty, so it is refused like text without one.
    const auto equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError("--param expects INDEX=VALUE or NAME=VALUE, not '" + text + "'");
    const std::string key = text.substr(0, equals);
    const float value = unitValue("--param", text.substr(equals + 1));
    // Only a key made of digits alone is an index: 12=0.5 sets index 12, while 2nd=0.5 and -1=0.5
    // are names. A parsed index is therefore never negative and can't be confused with the -1 that
    // marks a name.
    if (key.find_first_not_of("0123456789") != std::string::npos) return {-1, key, value};
    const long index = parseWhole("--param", key);
    if (index > 100000) throw UsageError("--param index out of range: " + key);
    return {static_cast<int>(index), "", value};
}

}  // namespace

Options parseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    std::vector<std::string> positional;
    // The jobs are only noted during the pass and checked against each other after it, so --demo
    // OUT and OUT --demo mean the same.
    bool demo = false;
    bool atlas = false;
    bool listParameters = false;
    std::vector<std::string> given;  // settings of a render (options with values, --no-dither), in order

    using Handler = std::function<void(const std::string&)>;
    // The handlers write into options by reference and throw before storing a value they refuse. A
    // repeated option replaces its earlier value, except --param, which appends, so its settings
    // keep their order.
    const std::map<std::string, Handler> withValue{
        {"--room", [&](const std::string& v) {
             const long room = parseWhole("--room", v);
             // Checked while still a long: the cast to int could turn a huge number into a valid
             // room.
             if (room < 0 || room > 16) throw UsageError("--room must lie between 0 and 16, not " + v);
             options.room = static_cast<int>(room);
         }},
        {"--select", [&](const std::string& v) { options.select = unitValue("--select", v); }},
        {"--reso", [&](const std::string& v) { options.reso = unitValue("--reso", v); }},
        {"--depth", [&](const std::string& v) { options.depth = unitValue("--depth", v); }},
        {"--precision", [&](const std::string& v) {
             // Compared as text, so only these two spellings pass; 64.0 doesn't.
             if (v != "32" && v != "64") throw UsageError("--precision must be 32 or 64, not '" + v + "'");
             options.precision = v == "32" ? 32 : 64;
         }},
        {"--tail", [&](const std::string& v) {
             const double seconds = parseNumber("--tail", v);
             // 0 is allowed and differs from leaving the option out, because the optional then
             // holds a value.
             if (seconds < 0.0 || seconds > 3600.0) throw UsageError("--tail must lie between 0 and 3600 seconds");
             options.tailSeconds = seconds;
         }},
        {"--highpass", [&](const std::string& v) {
             const double hz = parseNumber("--highpass", v);
             if (hz < 1.0 || hz > 1000.0) throw UsageError("--highpass must lie between 1 and 1000 Hz");
             options.highpassHz = hz;
         }},
        {"--block", [&](const std::string& v) {
             const long frames = parseWhole("--block", v);
             if (frames < 1 || frames > 65536) throw UsageError("--block must lie between 1 and 65536 frames");
             options.blockFrames = static_cast<int>(frames);
         }},
        {"--format", [&](const std::string& v) { options.format = v; }},
        {"--type", [&](const std::string& v) { options.sampleType = v; }},
        {"--seed", [&](const std::string& v) {
             const long seed = parseWhole("--seed", v);
             // The upper bound is 2^32 - 1. Without the lower one, -1 would wrap to that same
             // largest seed in the cast.
             if (seed < 0 || seed > 4294967295L) throw UsageError("--seed must lie between 0 and 4294967295");
             options.seed = static_cast<unsigned>(seed);
         }},
        {"--plugin", [&](const std::string& v) { options.pluginPath = v; }},
        {"--param", [&](const std::string& v) { options.pluginParameters.push_back(parameterSetting(v)); }},
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        // Everything after a bare -- is a file name, even with a leading dash: -- -in.wav out.wav
        // gives two files.
        if (argument == "--") {
            positional.insert(positional.end(), arguments.begin() + static_cast<long>(i) + 1, arguments.end());
            break;
        }
        // This wins over whatever follows, even an unknown option, but an error in an earlier
        // argument has already been thrown. The fresh Options drops the settings read so far.
        if (argument == "--help" || argument == "-h" || argument == "--version") {
            Options request;
            request.mode = argument == "--version" ? Mode::version : Mode::help;
            return request;
        }
        if (argument == "--quiet" || argument == "-q") {
            options.quiet = true;
            continue;
        }
        if (argument == "--no-dither") {
            options.dither = false;
            // Recorded here because no handler does it; --atlas refuses the flag through this
            // list. --quiet is left out of the list and so may accompany --atlas.
            given.push_back(argument);
            continue;
        }
        if (argument == "--list-params") {
            listParameters = true;
            continue;
        }
        if (argument == "--demo") {
            demo = true;
            continue;
        }
        if (argument.rfind("--", 0) != 0 || argument.size() == 2) {
            // A lone - has size 1 and stays a file name, while -x is an unknown option.
            if (argument.size() > 1 && argument[0] == '-') throw UsageError("unknown option '" + argument + "'");
            positional.push_back(argument);
            continue;
        }
        std::string value;
        bool valueGiven = false;
        // Splits at the first '=', so --param=Mix=0.5 leaves Mix=0.5 for parameterSetting.
        // valueGiven is separate from value because --format= gives an empty value, which must not
        // pull in the next argument.
        if (const auto equals = argument.find('='); equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
            valueGiven = true;
        }
        if (argument == "--atlas") {
            atlas = true;
            // --atlas=DIR and --atlas DIR both leave the folder among the positional arguments,
            // where it is counted after the pass.
            if (valueGiven) positional.push_back(value);
            continue;
        }
        const auto handler = withValue.find(argument);
        if (handler == withValue.end()) throw UsageError("unknown option '" + argument + "'");
        if (!valueGiven) {
            if (i + 1 >= arguments.size()) throw UsageError(argument + " needs a value");
            // The next argument is the value whatever it looks like: --tail -5 reaches the range
            // check instead of being read as an option. The increment keeps the loop from visiting
            // it again.
            value = arguments[++i];
        }
        handler->second(value);
        given.push_back(argument);
    }

    // Tests whether the options were given, not their values, so --room 0 --select 0 is refused
    // too.
    if (options.room && options.select) throw UsageError("--room and --select choose the same thing; give one");
    if (listParameters) {
        if (options.pluginPath.empty()) throw UsageError("--list-params lists the parameters of a --plugin; name one");
        if (demo || atlas || !positional.empty()) throw UsageError("--list-params takes no files and no other job");
        options.mode = Mode::listParameters;
        return options;
    }
    if (demo && atlas) throw UsageError("--demo and --atlas are separate jobs; give one");
    if (atlas) {
        if (positional.size() != 1) throw UsageError("--atlas needs exactly one folder");
        // --plugin is in given as well, so this check must come before that one for its own
        // message to appear.
        if (!options.pluginPath.empty()) throw UsageError("--atlas maps the built-in rooms; it takes no --plugin");
        // Every room at fixed settings: anything else would be silently ignored.
        if (!given.empty())
            throw UsageError("--atlas maps every room at its own fixed settings (Reso 0.5 and 1, Depth 0.5, 64-bit); "
                             "it takes no " + given.front());
        options.mode = Mode::atlas;
        options.output = positional[0];
        return options;
    }
    // The demo and file jobs get this far; the other jobs have returned.
    for (const std::string& name : positional)
        if (name.empty()) throw UsageError("a file name is empty");
    if (demo) {
        if (positional.size() != 1) throw UsageError("--demo needs exactly one output file");
        options.mode = Mode::demo;
        options.output = positional[0];
        return options;
    }
    if (positional.empty()) throw UsageError("no input and output file given");
    if (positional.size() == 1)
        throw UsageError("no output file given after '" + positional[0] + "' (to hear the demo: --demo OUT)");
    if (positional.size() > 2) throw UsageError("too many files: '" + positional[2] + "'");
    if (options.pluginPath.empty() && !options.pluginParameters.empty())
        throw UsageError("--param sets parameters of a --plugin");
    // The mode keeps its default, file.
    options.input = positional[0];
    options.output = positional[1];
    return options;
}

// The ranges and defaults are written out by hand, so a change to a handler's limits or to a
// default in Options needs the same change here.
std::string usageText() {
    return "Usage: glimmerfold-render [OPTIONS] IN OUT      reverb an audio file\n"
           "       glimmerfold-render [OPTIONS] --demo OUT  reverb a built-in demo signal\n"
           "       glimmerfold-render --atlas DIR           impulse responses and figures of all 17 rooms\n"
           "       glimmerfold-render --plugin P --list-params  a plug-in's parameters\n"
           "\n"
           "Reverb settings (defaults as a fresh plug-in):\n"
           "  --room N           room 0..16 (sets Select to the smallest value giving that room)\n"
           "  --select V         Select 0..1 (default 0)\n"
           "  --reso V           Reso 0..1 (default 0.5)\n"
           "  --depth V          Depth 0..1 (default 0.5)\n"
           "  --precision 32|64  32-bit processing with its dither (default) or 64-bit\n"
           "  --seed N           seed of the dither words and the input guard's noise, so it changes\n"
           "                     the 64-bit output too (default 1, as a fresh host process)\n"
           "  --highpass HZ      high-pass the input (second order) at HZ, 1..1000, against DC and\n"
           "                     infrasound; changes the bits (default off)\n"
           "\n"
           "Rendering:\n"
           "  --tail SECONDS     silence appended for the tail, 0..3600 (default: until it falls below\n"
           "                     -96 dBFS)\n"
           "  --block FRAMES     host block size, 1..65536 (default 512)\n"
           "  --format NAME      wav, flac, aiff, caf, ogg, opus, mp3, au, w64, rf64 or raw (default:\n"
           "                     OUT's extension, then the input's format; wav for -)\n"
           "  --type NAME        pcm16, pcm24, pcm32, float, double, vorbis, opus or mp3 (default:\n"
           "                     the input's where the format holds it, else 24-bit)\n"
           "  --no-dither        integer samples rounded to the nearest step only (default: TPDF\n"
           "                     dither at 16 bits and below, drawn from --seed)\n"
           "  --plugin PATH      render through a plug-in instead of the built-in engine: a VST 2 .so,\n"
           "                     a .clap, a .vst3 or .lv2 bundle, or an LV2 URI; a bare name is\n"
           "                     looked for in VST_PATH, LXVST_PATH, CLAP_PATH, VST3_PATH, LV2_PATH\n"
           "                     and each format's standard folders (~/.vst, /usr/lib/vst, ...; the\n"
           "                     manual page lists them), vendor sub-folders included\n"
           "  --param P=V        set parameter P (its index or name) of the plug-in to V (0..1 across\n"
           "                     its range); may be repeated\n"
           "  --list-params      print the plug-in's parameters (index, name, value) and exit\n"
           "  -q, --quiet        no progress bar, no notes, nothing a hosted plug-in prints\n"
           "  -h, --help         this text\n"
           "      --version      the program's version\n"
           "\n"
           "OUT may be a device or a named pipe (written directly) or - for standard output\n"
           "(wav, au or raw when it is a pipe).\n"
           "Exit status: 0 done, 1 failed (nothing written), 2 bad usage.\n";
}

// Starting from a std::string makes each + a concatenation; two string literals can't be added.
std::string versionText() { return std::string("glimmerfold-render ") + GLIMMERFOLD_VERSION + "\n"; }

}  // namespace glimmerfold::render
