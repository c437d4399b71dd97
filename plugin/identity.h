#pragma once

// Who Glimmerfold is to a host, in every format. Hosts save the codes and IDs below in
// their sessions and presets and find the plug-in by them: once released they never change.
// The build reads the texts of this file for the bundles' descriptions
// (cmake/PluginDescription.cmake), so each stays on one line of the form
// `inline constexpr std::string_view name = "text";`.

#include "plugin/version.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace glimmerfold::plugin {

inline constexpr std::string_view effectName = "Glimmerfold";
inline constexpr std::string_view vendorName = "fennelcove";
inline constexpr std::string_view productName = "fennelcove Glimmerfold";

constexpr std::uint32_t fourCharCode(std::string_view code) {
    return std::uint32_t(static_cast<unsigned char>(code[0])) << 24 |
           std::uint32_t(static_cast<unsigned char>(code[1])) << 16 |
           std::uint32_t(static_cast<unsigned char>(code[2])) << 8 | std::uint32_t(static_cast<unsigned char>(code[3]));
}

// VST 2: the unique ID and the vendor version, major * 1000 + minor * 100 + micro (1.0.0 is 1000).
inline constexpr std::string_view vst2UniqueIdCode = "glmf";
inline constexpr std::uint32_t vst2UniqueId = fourCharCode(vst2UniqueIdCode);
inline constexpr std::int32_t vst2VendorVersion = versionMajor * 1000 + versionMinor * 100 + versionMicro;

// Audio Unit: an effect; restoring a saved state checks the subtype and the manufacturer.
// The version packs major, minor and micro into 16, 8 and 8 bits (1.0.0 is 0x00010000).
inline constexpr std::string_view auTypeCode = "aufx";
inline constexpr std::string_view auSubtypeCode = "glmf";
inline constexpr std::string_view auManufacturerCode = "Fncv";
inline constexpr std::string_view auComponentName = "fennelcove: Glimmerfold";
inline constexpr std::uint32_t auType = fourCharCode(auTypeCode);
inline constexpr std::uint32_t auSubtype = fourCharCode(auSubtypeCode);
inline constexpr std::uint32_t auManufacturer = fourCharCode(auManufacturerCode);
inline constexpr std::uint32_t auVersion =
    std::uint32_t(versionMajor) << 16 | std::uint32_t(versionMinor) << 8 | std::uint32_t(versionMicro);

// LV2: the plug-in's URI, and its ports' symbols in port order (left and right in, left and
// right out, then Select, Reso, Depth): sessions name the ports by symbol. LV2 has no major
// version (a new major is a new URI), reads an odd number as a development version and minor
// 0 as an experimental plug-in; so each part of the version counts twice, 1.0.0 is 200.0.
inline constexpr std::string_view lv2Uri = "urn:fennelcove:glimmerfold";
// The editor, a UI of its own beside the plug-in in the same bundle.
inline constexpr std::string_view lv2UiUri = "urn:fennelcove:glimmerfold:ui";
inline constexpr std::array<std::string_view, 7> lv2PortSymbols{"in_left", "in_right", "out_left", "out_right",
                                                                "select",  "reso",     "depth"};
inline constexpr int lv2MinorVersion = 2 * (versionMajor * 100 + versionMinor);
inline constexpr int lv2MicroVersion = 2 * versionMicro;

// VST 3: one class, processor and controller in one object; its class ID in the text form
// hosts save (the four 32-bit numbers in hexadecimal), its category, and the ID of the
// bypass parameter beside Select, Reso and Depth, whose IDs are their indices.
inline constexpr std::string_view vst3ClassId = "026682E3300791FF5118023A14318C0E";
inline constexpr std::string_view vst3SubCategories = "Fx|Reverb";
inline constexpr std::uint32_t vst3BypassParameterId = 3;

// CLAP: the plug-in's ID, reverse-domain style.
inline constexpr std::string_view clapId = "com.fennelcove.glimmerfold";

}  // namespace glimmerfold::plugin
