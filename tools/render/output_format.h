#pragma once

#include <optional>
#include <string>

namespace glimmerfold::render {

// The libsndfile format (major format and sample type) of the rendered file: --format, else
// OUT's extension, else the input's format; --type, else the input's sample type where the
// format holds it, else the format's own usual type. Throws UsageError for unknown names and
// for a combination the format cannot hold.
int chooseOutputFormat(const std::string& formatName, const std::string& typeName, const std::string& outputPath,
                       std::optional<int> inputFormat, double sampleRate);

// A name like "24-bit FLAC" for messages.
std::string describeFormat(int format);

}  // namespace glimmerfold::render
