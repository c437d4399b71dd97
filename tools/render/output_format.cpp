/*
 * Settles which libsndfile format a render is written in and words the errors when a request
 * cannot be met. A format is one int, a container (SF_FORMAT_TYPEMASK) OR-ed with an encoding
 * (SF_FORMAT_SUBMASK), and two name tables translate it both ways. chooseOutputFormat() fixes the
 * container first, because the encoding is then tried against it with holds(); the same test
 * decides whether the result is accepted and what an error suggests instead. Nothing here opens or
 * writes a file.
 */
#include "output_format.h"

#include "command_line.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include <sndfile.h>

namespace glimmerfold::render {

namespace {

struct Named {
    std::string_view name;
    int code;  // a container with its one encoding where it has only one (mp3, opus)
};

// The first entry with a code is the one formatNameOf() returns, so the usual spelling stands
// before its alias: aiff before aif, ogg before oga, au before snd.
constexpr std::array majorFormats{
    Named{"wav", SF_FORMAT_WAV},   Named{"flac", SF_FORMAT_FLAC}, Named{"aiff", SF_FORMAT_AIFF},
    Named{"aif", SF_FORMAT_AIFF},  Named{"caf", SF_FORMAT_CAF},   Named{"ogg", SF_FORMAT_OGG},
    Named{"oga", SF_FORMAT_OGG},   Named{"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
    Named{"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},       Named{"au", SF_FORMAT_AU},
    Named{"snd", SF_FORMAT_AU},    Named{"w64", SF_FORMAT_W64},   Named{"rf64", SF_FORMAT_RF64},
    Named{"raw", SF_FORMAT_RAW},
};

constexpr std::array sampleTypes{
    Named{"pcm16", SF_FORMAT_PCM_16}, Named{"pcm24", SF_FORMAT_PCM_24},   Named{"pcm32", SF_FORMAT_PCM_32},
    Named{"float", SF_FORMAT_FLOAT},  Named{"double", SF_FORMAT_DOUBLE},  Named{"vorbis", SF_FORMAT_VORBIS},
    Named{"opus", SF_FORMAT_OPUS},    Named{"mp3", SF_FORMAT_MPEG_LAYER_III},
};

// Encodings that lose detail: never carried over from the input to a lossless output.
bool lossy(int type) {
    switch (type) {
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return true;
    default:
        return false;
    }
}

template <std::size_t n>
std::optional<int> lookUp(const std::array<Named, n>& table, std::string name) {
    // Lower-cases the copy taken by value, so WAV finds wav. The lambda takes unsigned char
    // because std::tolower() is undefined for negative values other than EOF. An empty name
    // matches no entry.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const Named& entry : table)
        if (entry.name == name) return entry.code;
    return std::nullopt;
}

template <std::size_t n>
std::string namesOf(const std::array<Named, n>& table) {
    std::string names;
    for (const Named& entry : table) names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

std::string extensionOf(const std::string& path) {
    // mix.WAV gives WAV, while a name ending in a bare dot gives an empty string, the same as a
    // name without extension.
    const std::string extension = std::filesystem::path(path).extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

bool holds(int format, double sampleRate) {
    // libsndfile's check passes Opus at any rate, its encoder then refuses all but these.
    constexpr std::array opusRates{8000.0, 12000.0, 16000.0, 24000.0, 48000.0};
    if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS &&
        std::find(opusRates.begin(), opusRates.end(), sampleRate) == opusRates.end())
        return false;
    // It passes MP3 inside WAV too, which it then cannot write.
    if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_MPEG_LAYER_III && (format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG)
        return false;
    SF_INFO info{};
    info.format = format;
    info.channels = 2;
    info.samplerate = static_cast<int>(sampleRate);
    return sf_format_check(&info) != 0;
}

std::string_view typeNameOf(int type) {
    for (const Named& entry : sampleTypes)
        if (entry.code == type) return entry.name;
    return "?";
}

std::string formatNameOf(int format) {
    // The whole code is tried first, so Ogg with Opus is called opus; Ogg with Vorbis has no entry
    // of its own and falls to the second loop, which compares the container alone and gives ogg.
    for (const Named& entry : majorFormats)
        if (entry.code == format) return std::string(entry.name);
    for (const Named& entry : majorFormats)
        if (entry.code == (format & SF_FORMAT_TYPEMASK)) return std::string(entry.name);
    return "?";
}

std::string ratesHeld(int format) {
    // Called only once the format is known to hold 48000 Hz, so the list has at least that rate.
    // For Opus it reads 8000, 12000, 16000, 24000, 48000.
    std::string rates;
    for (const double rate : {8000.0, 11025.0, 12000.0, 16000.0, 22050.0, 24000.0, 32000.0, 44100.0, 48000.0, 88200.0,
                              96000.0, 176400.0, 192000.0})
        if (holds(format, rate)) rates += (rates.empty() ? "" : ", ") + std::to_string(static_cast<long>(rate));
    return rates + " Hz among the usual rates";
}

// Without a sample type to follow: the format's lossless usual, float where float is kept.
int usualType(int major, std::optional<int> inputType) {
    if (major == SF_FORMAT_OGG) return SF_FORMAT_VORBIS;
    const bool floating = inputType && (*inputType == SF_FORMAT_FLOAT || *inputType == SF_FORMAT_DOUBLE);
    // FLAC stores integers only, so a float input becomes 24-bit there. A lossy input such as MP3
    // does not count as floating and becomes 24-bit in a WAV too.
    if (major == SF_FORMAT_FLAC || !floating) return SF_FORMAT_PCM_24;
    return SF_FORMAT_FLOAT;
}

}  // namespace

int chooseOutputFormat(const std::string& formatName, const std::string& typeName, const std::string& outputPath,
                       std::optional<int> inputFormat, double sampleRate) {
    // Stands when nothing below picks another: for OUT '-' without --format, or for a name without
    // extension when there is no input format.
    int major = SF_FORMAT_WAV;
    const std::string extension = extensionOf(outputPath);
    if (!formatName.empty()) {
        const auto named = lookUp(majorFormats, formatName);
        if (!named) throw UsageError("unknown --format '" + formatName + "' (known: " + namesOf(majorFormats) + ")");
        major = *named;
    } else if (const auto byExtension = lookUp(majorFormats, extension)) {
        major = *byExtension;
    } else if (!extension.empty()) {
        // Another format under a name that promises this one would mislead every program after us.
        throw UsageError(outputPath + ": the extension '." + extension + "' names no format this program writes (" +
                         namesOf(majorFormats) + "); rename OUT or give --format");
    } else if (inputFormat && outputPath != "-") {
        major = *inputFormat & SF_FORMAT_TYPEMASK;
        // The extensible header (WAVE_FORMAT_EXTENSIBLE) is a WAV, written as a .wav would be.
        if (major == SF_FORMAT_WAVEX) major = SF_FORMAT_WAV;
    }
    // Splits the table's code: opus gives a fixed encoding and the Ogg container, wav gives 0,
    // which means the encoding is still open. It has to be read before the next line masks it
    // away.
    const int fixedType = major & SF_FORMAT_SUBMASK;
    major &= SF_FORMAT_TYPEMASK;

    const std::optional<int> inputType =
        inputFormat ? std::optional<int>(*inputFormat & SF_FORMAT_SUBMASK) : std::nullopt;
    int type = 0;
    if (!typeName.empty()) {
        const auto named = lookUp(sampleTypes, typeName);
        if (!named) throw UsageError("unknown --type '" + typeName + "' (known: " + namesOf(sampleTypes) + ")");
        type = *named;
        // A name that promises one encoding (.opus, .mp3) never holds another.
        if (fixedType != 0 && type != fixedType)
            throw UsageError(outputPath + ": " + formatNameOf(major | fixedType) + " holds " +
                             std::string(typeNameOf(fixedType)) + " samples only, not " + std::string(typeNameOf(type)) +
                             "; drop --type, or choose another --format or name for OUT");
    } else if (fixedType != 0) {
        type = fixedType;
    } else if (inputType && !lossy(*inputType) && holds(major | *inputType, sampleRate)) {
        // A 16-bit WAV rendered to FLAC stays 16-bit; a float one fails holds() and falls to
        // usualType().
        type = *inputType;
    } else {
        type = usualType(major, inputType);
    }
    if (!holds(major | type, sampleRate)) {
        // Either the rate is one the encoding does not have, or the format does not hold the type.
        const std::string format = formatNameOf(major | fixedType);
        // Trying 48000 Hz, a rate Opus has too, tells the two causes apart: Opus at 44100 passes
        // here, so the rate is to blame, whereas float in FLAC fails again and the types that fit
        // are listed.
        if (holds(major | type, 48000.0))
            throw UsageError(format + " cannot be written at " + std::to_string(static_cast<long>(sampleRate)) +
                             " Hz (" + std::string(typeNameOf(type)) + " holds " + ratesHeld(major | type) +
                             "); choose another --format");
        std::string held;
        for (const Named& entry : sampleTypes)
            if (holds(major | entry.code, 48000.0)) held += (held.empty() ? "" : ", ") + std::string(entry.name);
        throw UsageError(format + " cannot hold " + std::string(typeNameOf(type)) + " samples (it holds " + held +
                         "); choose another --type or --format");
    }
    // The masks above dropped the input's byte-order bits, so the file gets its container's
    // default order.
    return major | type;
}

std::string describeFormat(int format) {
    return std::string(typeNameOf(format & SF_FORMAT_SUBMASK)) + " " + formatNameOf(format & SF_FORMAT_TYPEMASK);
}

}  // namespace glimmerfold::render
