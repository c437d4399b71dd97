/*
 * Checks the two byte layouts that hold the three parameters: a bare chunk of three floats, and a
 * state with magic and version in front. Expected bytes are built by hand, so an encoder and
 * decoder that share a mistake still fail. The chunk holds Select as 0..1, the state as a room
 * number in 0..16. The last test feeds states through a stream that delivers them in pieces.
 */
#include "plugin/state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace glimmerfold::plugin {
namespace {

using Bytes = std::vector<unsigned char>;

// Little-endian bytes of a float, written out independently of the code under test.
void appendFloat(Bytes& bytes, float value) {
    const auto word = std::bit_cast<std::uint32_t>(value);
    // Shifting takes the low byte first whatever the machine's byte order: 0.5f is 0x3F000000 and
    // becomes 00 00 00 3F.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(word >> (8 * i)));
}

// Builds 20 bytes: four of magic, four of version, then three floats of four bytes each.
Bytes stateBytes(std::uint32_t version, float select, float reso, float depth) {
    Bytes bytes{'G', 'L', 'M', 'F'};
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(version >> (8 * i)));
    appendFloat(bytes, select);
    appendFloat(bytes, reso);
    appendFloat(bytes, depth);
    return bytes;
}

TEST(Vst2Chunk, TwelveBytesOfLittleEndianFloats) {
    const auto block = encodeVst2Chunk({0.0f, 0.5f, 0.25f});
    const Bytes expected{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E};
    EXPECT_EQ(Bytes(block.begin(), block.end()), expected);
}

TEST(Vst2Chunk, RestoresLimitedValues) {
    Bytes block;
    for (float v : {-0.5f, 2.0f, 0.25f}) appendFloat(block, v);
    const auto restored = decodeVst2Chunk(block);
    ASSERT_TRUE(restored);
    EXPECT_EQ(*restored, (ParameterValues{0.0f, 1.0f, 0.25f}));

    block.clear();
    // In a chunk NaN becomes 0, whereas decodeState turns it into the parameter's default.
    for (float v : {std::numeric_limits<float>::quiet_NaN(), -0.0f, 1.5f}) appendFloat(block, v);
    block.push_back(0xAA);  // more than twelve bytes: the first twelve count
    const auto second = decodeVst2Chunk(block);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)[0], 0.0f);
    // -0.0f compares equal to 0.0f, so the sign bit is needed to show that limiting leaves
    // negative zero alone.
    EXPECT_TRUE(std::signbit((*second)[1]));
    EXPECT_EQ((*second)[2], 1.0f);

    EXPECT_FALSE(decodeVst2Chunk(Bytes(11, 0)));
}

TEST(State, EncodesMagicVersionAndValues) {
    const auto data = encodeState({7.0f, 0.5f, 1.0f});
    EXPECT_EQ(Bytes(data.begin(), data.end()), stateBytes(1, 7.0f, 0.5f, 1.0f));
    EXPECT_EQ(decodeState(data), (ParameterValues{7.0f, 0.5f, 1.0f}));
}

TEST(State, RefusesWhatIsNotOneOfOurStates) {
    const Bytes good = stateBytes(1, 3.0f, 0.25f, 0.75f);
    // Changes one byte in a copy, so good stays valid for the cases that follow.
    auto withByte = [&](std::size_t at, unsigned char value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* what;
        Bytes data;
    };
    Bytes longer = good;
    longer.push_back(0);
    // Each case departs from a valid state in one respect, or is another kind of data. Setting
    // byte 7 makes the version 0x01000001: a decoder that looked at the low byte alone would take
    // it for version 1.
    const Case cases[] = {
        {"empty", {}},
        {"magic only", Bytes(good.begin(), good.begin() + 4)},
        {"one byte short", Bytes(good.begin(), good.end() - 1)},
        {"one byte long", longer},
        {"foreign magic", withByte(0, 'X')},
        {"magic in another case", withByte(3, 'f')},
        {"version 0", stateBytes(0, 3.0f, 0.25f, 0.75f)},
        {"future version", stateBytes(2, 3.0f, 0.25f, 0.75f)},
        {"version in the high byte", withByte(7, 1)},
        {"a VST 2 chunk", Bytes(12, 0)},
    };
    for (const Case& c : cases) EXPECT_FALSE(decodeState(c.data)) << c.what;
}

TEST(State, LimitsValuesAndRestoresNaNAsDefault) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(decodeState(stateBytes(1, nan, nan, nan)), (ParameterValues{0.0f, 0.5f, 0.5f}));
    // Infinity counts as too large and is limited to 1; unlike NaN it does not bring back the
    // default.
    EXPECT_EQ(decodeState(stateBytes(1, 99.0f, -1.0f, std::numeric_limits<float>::infinity())),
              (ParameterValues{16.0f, 0.0f, 1.0f}));
}

// A stream that hands out at most `step` bytes per read, as hosts' streams may.
struct TrickleStream {
    Bytes data;
    std::size_t step;
    std::size_t at = 0;
    long long operator()(unsigned char* destination, std::size_t size) {
        // Once the data is used up n is 0, which is how the reader learns of the end.
        const std::size_t n = std::min({size, step, data.size() - at});
        std::memcpy(destination, data.data() + at, n);
        at += n;
        return static_cast<long long>(n);
    }
};

TEST(State, ReadsFromStreamsThatDeliverLittleAtATime) {
    const Bytes good = stateBytes(1, 16.0f, 1.0f, 0.0f);
    // Steps of 3 and 7 do not divide the 20 bytes and cut across the four-byte fields; 64 exceeds
    // the whole state.
    for (std::size_t step : {1u, 3u, 7u, 64u})
        EXPECT_EQ(readState(TrickleStream{good, step}), (ParameterValues{16.0f, 1.0f, 0.0f})) << step;
    Bytes longer = good;
    // The first 20 bytes are a valid state, so refusing this one requires readState to notice data
    // beyond them.
    longer.insert(longer.end(), 5, 0);
    EXPECT_FALSE(readState(TrickleStream{longer, 4}));
    EXPECT_FALSE(readState(TrickleStream{Bytes(good.begin(), good.end() - 2), 4}));
    // A stream that reports an error part way through.
    EXPECT_FALSE(readState([calls = 0](unsigned char*, std::size_t) mutable { return ++calls == 1 ? 4 : -1; }));
}

}  // namespace
}  // namespace glimmerfold::plugin
