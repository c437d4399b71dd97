#include "value_text.h"

#include "engine/mix_gains.h"
#include "plugin/parameters.h"
#include "plugin/room_index.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <iomanip>
#include <iterator>
#include <locale>
#include <sstream>

namespace glimmerfold::plugin {

namespace {

constexpr std::size_t width = valueTextWidth;
constexpr std::string_view roomPrefix = "Room ";

// Each of a bank's four stages doubles what passes it (twice a reflection), so one pass
// through a bank hands the next bank this many times the feedback gain of what entered.
constexpr double bankPassGain = 16.0;

// The share a Reso or Depth value gives, 0 to 1, and the word that says of what.
double shareOf(int index, float value) {
    return index == resoIndex ? bankPassGain * feedbackGainForReso(value) : wetGainForDepth(value);
}
std::string_view shareWord(int index) { return index == resoIndex ? "feedback" : "wet"; }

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

// The fewest decimals that read back as the same float, so that a host that turns a text
// into a value and back again gets the same text. Written in the classic locale, as read.
std::string shortestText(float value) {
    for (int decimals = 0;; ++decimals) {
        std::ostringstream out;
        out.imbue(std::locale::classic());
        out << std::fixed << std::setprecision(decimals) << value;
        if (wholeNumber<float>(out.str()) == value || decimals > 60) return out.str();
    }
}

// A share as shareText writes it, the word optional ("75 % wet", "75 %", "75%"), in percent.
std::optional<double> sharePercent(int index, std::string_view text) {
    const std::string_view word = shareWord(index);
    if (text.size() >= word.size() && text.substr(text.size() - word.size()) == word)
        text = trimmed(text.substr(0, text.size() - word.size()));
    if (text.empty() || text.back() != '%') return std::nullopt;
    return wholeNumber<double>(trimmed(text.substr(0, text.size() - 1)));
}

// The value in the parameter's range whose share is nearest to percent (the lower one of
// two as near): shares grow with the value, so halving the interval finds it.
float valueOfShare(int index, double percent) {
    const ParameterInfo& p = parameters[index];
    float low = p.minimum;
    float high = p.maximum;
    for (int step = 0; step < 64; ++step) {
        const float middle = low + (high - low) / 2.0f;
        if (middle == low || middle == high) break;
        (shareOf(index, middle) * 100.0 < percent ? low : high) = middle;
    }
    const double belowBy = percent - shareOf(index, low) * 100.0;
    const double aboveBy = shareOf(index, high) * 100.0 - percent;
    return belowBy <= aboveBy ? low : high;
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

std::string shareText(int index, float value) {
    const long percent = std::lround(shareOf(index, limitToRange(index, value)) * 100.0);
    return decimalDigits(percent) + " % " + std::string(shareWord(index));
}

std::string valueText(int index, float value) {
    const float limited = limitToRange(index, value);
    if (index == selectIndex) return roomName(static_cast<int>(roomIndexFromRoomNumber(limited)));
    return shortestText(limited) + " (" + shareText(index, limited) + ")";
}

std::optional<float> valueFromText(int index, std::string_view text) {
    text = trimmed(text);
    if (index == selectIndex) {
        if (text.substr(0, roomPrefix.size()) == roomPrefix) text = trimmed(text.substr(roomPrefix.size()));
        const std::optional<int> room = wholeNumber<int>(text);
        if (!room) return std::nullopt;
        return limitToRange(index, static_cast<float>(*room));
    }
    if (const std::optional<double> percent = sharePercent(index, text)) return valueOfShare(index, *percent);
    // A number and the share it shows, which the number decides.
    if (const std::size_t open = text.find('('); open != std::string_view::npos && text.back() == ')') {
        if (!sharePercent(index, trimmed(text.substr(open + 1, text.size() - open - 2)))) return std::nullopt;
        text = trimmed(text.substr(0, open));
    }
    const std::optional<float> number = wholeNumber<float>(text);
    if (!number) return std::nullopt;
    return limitToRange(index, *number);
}

}  // namespace glimmerfold::plugin
