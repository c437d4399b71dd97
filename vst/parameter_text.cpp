/*
 * Turns parameter values into short decimal texts for the host's display, using integer digits
 * from std::to_chars so that the locale has no influence. Fractions are scaled to a whole number,
 * split off by remainder and padded with zeros.
 */
#include "parameter_text.h"

#include "vst/vst2/aeffect.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <cstddef>

namespace glimmerfold {

namespace {

constexpr std::size_t width = kVstMaxParamStrLen;

template <class Integer>
std::string decimalDigits(Integer value) {
    // Room for the longest 64-bit value, 20 digits, so to_chars cannot run out of space and its
    // error code needs no check.
    char digits[24];
    const std::to_chars_result written = std::to_chars(std::begin(digits), std::end(digits), value);
    return std::string(digits, written.ptr);
}

std::uint64_t powerOfTen(std::size_t exponent) {
    std::uint64_t power = 1;
    while (exponent-- > 0) power *= 10;
    return power;
}

}  // namespace

std::string roomIndexText(std::int32_t roomIndex) {
    std::string text = decimalDigits(roomIndex);
    return text.size() <= width ? text : "16";
}

std::string fixedWidthText(float value) {
    if (std::isnan(value)) return "nan";
    const bool negative = value < 0.0f;
    if (std::isinf(value)) return negative ? "-inf" : "inf";
    const double magnitude = std::fabs(static_cast<double>(value));
    const std::string sign = negative ? "-" : "";
    const std::size_t integerWidth = width - sign.size();
    // The limit is 10^8, or 10^7 after a minus sign; below it the whole part fits and the cast to
    // an integer is in range.
    if (magnitude >= static_cast<double>(powerOfTen(integerWidth))) return sign + "huge";

    const std::string whole = decimalDigits(static_cast<std::uint64_t>(magnitude));
    const std::size_t used = sign.size() + whole.size();
    if (used + 1 >= width) return sign + whole;  // no room left for a decimal
    const std::size_t decimals = width - used - 1;
    // floor(magnitude * 10^decimals) is exact for every float: the product of a 24-bit
    // significand with 10^decimals never rounds across a whole number in double.
    const std::uint64_t scale = powerOfTen(decimals);
    // For 0.05f there are 6 decimals, so scaled is 50000 and the fraction "50000" needs one
    // leading zero to give "0.050000".
    const auto scaled = static_cast<std::uint64_t>(std::floor(magnitude * static_cast<double>(scale)));
    std::string fraction = decimalDigits(scaled % scale);
    fraction.insert(0, decimals - fraction.size(), '0');
    return sign + whole + "." + fraction;
}

}  // namespace glimmerfold
