#include "value_text.h"

#include "plugin/parameters.h"
#include "plugin/room_index.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <locale>
#include <sstream>

namespace glimmerfold::plugin {

namespace {

constexpr std::size_t width = valueTextWidth;
constexpr std::string_view roomPrefix = "Room ";

template <class Integer>
std::string decimalDigits(Integer value) {
    char digits[24];
    const std::to_chars_result written = std::to_chars(std::begin(digits), std::end(digits), value);
    return std::string(digits, written.ptr);
}

std::uint64_t powerOfTen(std::size_t exponent) {
    std::uint64_t power = 1;
    while (exponent-- > 0) power *= 10;
    return power;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The whole text as one number, or nothing. Read in the classic locale, so that a user's
// locale never turns the decimal point into something else; not every standard library
// reads floating-point numbers with from_chars yet.
template <class Number>
std::optional<Number> wholeNumber(std::string_view text) {
    if (text.empty() || text.front() == ' ' || text.front() == '\t') return std::nullopt;
    std::istringstream in{std::string(text)};
    in.imbue(std::locale::classic());
    Number value{};
    in >> std::noskipws >> value;
    if (in.fail() || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return value;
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
    if (magnitude >= static_cast<double>(powerOfTen(integerWidth))) return sign + "huge";

    const std::string whole = decimalDigits(static_cast<std::uint64_t>(magnitude));
    const std::size_t used = sign.size() + whole.size();
    if (used + 1 >= width) return sign + whole;  // no room left for a decimal
    const std::size_t decimals = width - used - 1;
    // floor(magnitude * 10^decimals) is exact for every float: the product of a 24-bit
    // significand with 10^decimals never rounds across a whole number in double.
    const std::uint64_t scale = powerOfTen(decimals);
    const auto scaled = static_cast<std::uint64_t>(std::floor(magnitude * static_cast<double>(scale)));
    std::string fraction = decimalDigits(scaled % scale);
    fraction.insert(0, decimals - fraction.size(), '0');
    return sign + whole + "." + fraction;
}

std::string roomName(int room) { return std::string(roomPrefix) + decimalDigits(room); }

std::string valueText(int index, float value) {
    const float limited = limitToRange(index, value);
    if (index == selectIndex) return roomName(static_cast<int>(roomIndexFromRoomNumber(limited)));
    return fixedWidthText(limited);
}

std::optional<float> valueFromText(int index, std::string_view text) {
    text = trimmed(text);
    if (index == selectIndex) {
        if (text.substr(0, roomPrefix.size()) == roomPrefix) text = trimmed(text.substr(roomPrefix.size()));
        const std::optional<int> room = wholeNumber<int>(text);
        if (!room) return std::nullopt;
        return limitToRange(index, static_cast<float>(*room));
    }
    const std::optional<float> number = wholeNumber<float>(text);
    if (!number) return std::nullopt;
    return limitToRange(index, *number);
}

}  // namespace glimmerfold::plugin
