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
    int code;
};

constexpr std::array majorFormats{
    Named{"wav", SF_FORMAT_WAV},   Named{"flac", SF_FORMAT_FLAC}, Named{"aiff", SF_FORMAT_AIFF},
    Named{"aif", SF_FORMAT_AIFF},  Named{"caf", SF_FORMAT_CAF},   Named{"ogg", SF_FORMAT_OGG},
    Named{"oga", SF_FORMAT_OGG},   Named{"au", SF_FORMAT_AU},     Named{"snd", SF_FORMAT_AU},
    Named{"w64", SF_FORMAT_W64},   Named{"rf64", SF_FORMAT_RF64},
};

constexpr std::array sampleTypes{
    Named{"pcm16", SF_FORMAT_PCM_16}, Named{"pcm24", SF_FORMAT_PCM_24}, Named{"pcm32", SF_FORMAT_PCM_32},
    Named{"float", SF_FORMAT_FLOAT},  Named{"double", SF_FORMAT_DOUBLE}, Named{"vorbis", SF_FORMAT_VORBIS},
};

template <std::size_t n>
std::optional<int> lookUp(const std::array<Named, n>& table, std::string name) {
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
    const std::string extension = std::filesystem::path(path).extension().string();
    return extension.empty() ? extension : extension.substr(1);
}

bool holds(int format, double sampleRate) {
    SF_INFO info{};
    info.format = format;
    info.channels = 2;
    info.samplerate = static_cast<int>(sampleRate);
    return sf_format_check(&info) != 0;
}

// Without a sample type to follow: the format's lossless usual, float where float is kept.
int usualType(int major, std::optional<int> inputType) {
    if (major == SF_FORMAT_OGG) return SF_FORMAT_VORBIS;
    const bool floating = inputType && (*inputType == SF_FORMAT_FLOAT || *inputType == SF_FORMAT_DOUBLE);
    if (major == SF_FORMAT_FLAC || !floating) return SF_FORMAT_PCM_24;
    return SF_FORMAT_FLOAT;
}

}  // namespace

int chooseOutputFormat(const std::string& formatName, const std::string& typeName, const std::string& outputPath,
                       std::optional<int> inputFormat, double sampleRate) {
    int major = SF_FORMAT_WAV;
    if (!formatName.empty()) {
        const auto named = lookUp(majorFormats, formatName);
        if (!named) throw UsageError("unknown --format '" + formatName + "' (known: " + namesOf(majorFormats) + ")");
        major = *named;
    } else if (const auto byExtension = lookUp(majorFormats, extensionOf(outputPath))) {
        major = *byExtension;
    } else if (inputFormat) {
        major = *inputFormat & SF_FORMAT_TYPEMASK;
    }

    const std::optional<int> inputType =
        inputFormat ? std::optional<int>(*inputFormat & SF_FORMAT_SUBMASK) : std::nullopt;
    int type = 0;
    if (!typeName.empty()) {
        const auto named = lookUp(sampleTypes, typeName);
        if (!named) throw UsageError("unknown --type '" + typeName + "' (known: " + namesOf(sampleTypes) + ")");
        type = *named;
    } else if (inputType && holds(major | *inputType, sampleRate)) {
        type = *inputType;
    } else {
        type = usualType(major, inputType);
    }
    if (!holds(major | type, sampleRate))
        throw UsageError("a " + describeFormat(major | type) + " file cannot be written at " +
                         std::to_string(static_cast<long>(sampleRate)) + " Hz; choose another --format or --type");
    return major | type;
}

std::string describeFormat(int format) {
    std::string type = "?";
    for (const Named& entry : sampleTypes)
        if (entry.code == (format & SF_FORMAT_SUBMASK)) type = std::string(entry.name);
    std::string major = "?";
    for (const Named& entry : majorFormats)
        if (entry.code == (format & SF_FORMAT_TYPEMASK)) {
            major = std::string(entry.name);
            break;
        }
    return type + " " + major;
}

}  // namespace glimmerfold::render
