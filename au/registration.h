#pragma once

// Who the unit is to hosts. Saved states name the subtype and manufacturer and are refused
// by a unit with other codes, so once released these never change. The bundle's property
// list is generated from the same lines.

#include <cstdint>

namespace glimmerfold::au {

inline constexpr char componentTypeCode[] = "aufx";
inline constexpr char componentSubtypeCode[] = "glmf";
inline constexpr char componentManufacturerCode[] = "Fncv";
inline constexpr char componentName[] = "fennelcove: Glimmerfold";
inline constexpr std::uint32_t componentVersion = 0x00010000;

constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
    return std::uint32_t(static_cast<unsigned char>(code[0])) << 24 |
           std::uint32_t(static_cast<unsigned char>(code[1])) << 16 |
           std::uint32_t(static_cast<unsigned char>(code[2])) << 8 | std::uint32_t(static_cast<unsigned char>(code[3]));
}

inline constexpr std::uint32_t componentType = fourCharCode(componentTypeCode);
inline constexpr std::uint32_t componentSubtype = fourCharCode(componentSubtypeCode);
inline constexpr std::uint32_t componentManufacturer = fourCharCode(componentManufacturerCode);

}  // namespace glimmerfold::au
