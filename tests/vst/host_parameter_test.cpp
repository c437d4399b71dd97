// The settings as a host sees them: parameter values, names, labels and value texts,
// the program name and the 12-byte state chunk.

#include "host_test_support.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace glimmerfold::host {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Values are compared as bit patterns, so -0.0f differs from 0.0f and a NaN equals another NaN
// with the same bits; operator== gives neither.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// A chunk as a host stores it: three little-endian floats in a block of exactly 12 bytes.
std::unique_ptr<unsigned char[]> chunkOf(std::uint32_t select, std::uint32_t reso, std::uint32_t depth) {
    auto block = std::make_unique<unsigned char[]>(12);
    const std::uint32_t words[] = {select, reso, depth};
    // Byte i comes from word i / 4, lowest byte first, whatever the byte order of the machine:
    // 0x3F800000 is stored as 00 00 80 3F.
    for (int i = 0; i < 12; ++i) block[i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
    return block;
}

::testing::AssertionResult holdsValues(const PluginInstance& plugin, float select, float reso, float depth) {
    const float expected[] = {select, reso, depth};
    for (VstInt32 i = 0; i < 3; ++i)
        if (bitsOf(plugin.getParameter(i)) != bitsOf(expected[i]))
            return ::testing::AssertionFailure() << "parameter " << i << " is " << plugin.getParameter(i)
                                                 << ", expected " << expected[i];
    return ::testing::AssertionSuccess();
}

TEST(Parameters, StartAtTheirDefaults) {
    PluginInstance plugin(pluginUnderTest());
    EXPECT_TRUE(holdsValues(plugin, 0.0f, 0.5f, 0.5f));
}

TEST(Parameters, SetParameterStoresWhatItIsGivenUnlimited) {
    struct Case {
        VstInt32 index;
        float value;
    };
    PluginInstance plugin(pluginUnderTest());
    // Both 1.5f and -0.25f must come back unchanged, since limiting to 0..1 belongs to restoring a
    // chunk and not to setParameter. The -0.0f case needs the comparison of bits, because +0.0f
    // would equal it as a value.
    for (const Case& c : {Case{0, 0.75f}, Case{1, 1.5f}, Case{2, -0.25f}, Case{0, -0.0f}, Case{1, 1e30f},
                          Case{2, 0.1f}}) {
        plugin.setParameter(c.index, c.value);
        EXPECT_EQ(bitsOf(plugin.getParameter(c.index)), bitsOf(c.value)) << "index " << c.index;
    }
    plugin.setParameter(1, nan);
    EXPECT_TRUE(std::isnan(plugin.getParameter(1)));
}

TEST(Parameters, AnIndexBeyondTheThreeChangesNothingAndReadsZero) {
    PluginInstance plugin(pluginUnderTest());
    for (VstInt32 index : {3, -1, 1000, std::numeric_limits<VstInt32>::min()}) {
        plugin.setParameter(index, 0.9f);
        EXPECT_EQ(plugin.getParameter(index), 0.0f) << index;
        for (VstInt32 opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            // Each call gets a new buffer, because untouched() demands the sentinel in all 128
            // bytes: a refused index must not even write a terminating zero.
            HostBuffer buffer;
            EXPECT_EQ(plugin.dispatch(opcode, index, 0, buffer.data()), 0);
            EXPECT_TRUE(untouched(buffer)) << "opcode " << opcode << ", index " << index;
        }
    }
    // None of the bad indices may have landed on a real parameter, as 3 or -1 would if it were
    // limited to the valid range.
    EXPECT_TRUE(holdsValues(plugin, 0.0f, 0.5f, 0.5f));
}

TEST(Parameters, NamesAndEmptyLabelsWriteNineBytes) {
    PluginInstance plugin(pluginUnderTest());
    const char* names[] = {"Select", "Reso", "Depth"};
    for (VstInt32 i = 0; i < 3; ++i) {
        HostBuffer name, label;
        EXPECT_EQ(plugin.dispatch(effGetParamName, i, 0, name.data()), 0);
        // With limit 8, "Reso" means four letters, zeros in bytes 4 to 8 and the sentinel from
        // byte 9 on, so the unused part of the field must be cleared too.
        EXPECT_TRUE(holdsText(name, names[i], 8));
        EXPECT_EQ(plugin.dispatch(effGetParamLabel, i, 0, label.data()), 0);
        EXPECT_TRUE(holdsText(label, "", 8));
    }
}

TEST(Parameters, SelectShowsTheRoomIndex) {
    struct Case {
        float value;
        const char* text;
    };
    // The index is the value times 16.999, cut toward zero: 0.5 gives 8.4995 and so 8, and -0.06
    // gives -1.01994 and so -1. The nextafter rows pin a threshold to one float step: 0.058826990f
    // shows 1 while the float just below it shows 0. A value of -1000000 would give -16999000,
    // nine characters, and so shows 16.
    const Case cases[] = {
        {0.0f, "0"},
        {0.05f, "0"},
        {std::nextafter(0.058826990f, 0.0f), "0"},
        {0.058826990f, "1"},
        {0.117653981f, "2"},
        {0.5f, "8"},
        {std::nextafter(0.941231847f, 0.0f), "15"},
        {0.941231847f, "16"},
        {1.0f, "16"},
        {2.0f, "33"},     // trunc(2 * 16.999)
        {-0.01f, "0"},    // truncation toward zero
        {-0.06f, "-1"},
        {-500000.0f, "-8499500"},  // eight characters: still fits
        // Indices whose text would not fit select the fallback room, and show it.
        {-1000000.0f, "16"},
        {1e9f, "16"},
        {nan, "16"},
        {-inf, "16"},
    };
    PluginInstance plugin(pluginUnderTest());
    for (const Case& c : cases) {
        plugin.setParameter(0, c.value);
        HostBuffer text;
        EXPECT_EQ(plugin.dispatch(effGetParamDisplay, 0, 0, text.data()), 0);
        EXPECT_TRUE(holdsText(text, c.text, 8)) << "Select " << c.value;
    }
}

TEST(Parameters, ResoAndDepthShowSixDecimalsCutTowardZero) {
    struct Case {
        float value;
        const char* text;
    };
    // The sign and the whole part take their room from the decimals: -0.5 loses its last digit and
    // 123.456 keeps four. When the whole part alone needs more than eight characters, as 1e8 with
    // nine digits or -1e7 with a sign and eight, a word replaces the number. Minus zero shows no
    // sign.
    const Case cases[] = {
        {0.0f, "0.000000"},
        {0.25f, "0.250000"},
        {0.3f, "0.300000"},
        {0.7f, "0.699999"},  // 0.699999988...
        {0.5f, "0.500000"},
        {1.0f, "1.000000"},
        {std::nextafter(1.0f, 0.0f), "0.999999"},  // never rounded up
        {9.9999997e-7f, "0.000000"},
        {0.123456789f, "0.123456"},
        {-0.0f, "0.000000"},
        // Beyond the host's range the eight characters hold what fits.
        {1.5f, "1.500000"},
        {-0.5f, "-0.50000"},
        {123.456f, "123.4560"},  // 123.456001...
        {1234567.0f, "1234567"},
        {12345678.0f, "12345678"},
        {1e8f, "huge"},
        {-1e7f, "-huge"},
        {nan, "nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    PluginInstance plugin(pluginUnderTest());
    for (VstInt32 index : {1, 2}) {
        for (const Case& c : cases) {
            plugin.setParameter(index, c.value);
            HostBuffer text;
            EXPECT_EQ(plugin.dispatch(effGetParamDisplay, index, 0, text.data()), 0);
            EXPECT_TRUE(holdsText(text, c.text, 8)) << "index " << index << ", value " << c.value;
        }
    }
}

TEST(ProgramName, StartsAsDefaultAndKeepsAtMost24Characters) {
    struct Case {
        std::string given;
        std::string kept;
    };
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
    // The cases run in this order on one instance. "Hall" follows a 24-character name, and
    // holdsText wants zeros from byte 4 through byte 24, so letters left over from the longer name
    // would fail.
    const Case cases[] = {
        {thirty, thirty.substr(0, 24)},
        {"Hall", "Hall"},  // the rest of the longer name is gone
        {thirty.substr(0, 24), thirty.substr(0, 24)},
        {"", ""},
    };
    PluginInstance plugin(pluginUnderTest());
    HostBuffer fresh;
    EXPECT_EQ(plugin.dispatch(effGetProgramName, 0, 0, fresh.data()), 0);
    EXPECT_TRUE(holdsText(fresh, "Default", 24));
    for (const Case& c : cases) {
        std::string given = c.given;
        EXPECT_EQ(plugin.dispatch(effSetProgramName, 0, 0, given.data()), 0);
        HostBuffer name;
        plugin.dispatch(effGetProgramName, 0, 0, name.data());
        EXPECT_TRUE(holdsText(name, c.kept, 24)) << '"' << c.given << '"';
    }
}

TEST(ProgramName, ReadsNoMoreThan24BytesOfTheHostsText) {
    PluginInstance plugin(pluginUnderTest());
    const std::vector<char> unterminated(24, 'x');  // exactly 24 bytes, no zero
    // The text holds no zero, so the plug-in has to stop by count. The name read back is all 24
    // characters, with a zero at byte 24.
    plugin.dispatch(effSetProgramName, 0, 0, const_cast<char*>(unterminated.data()));
    HostBuffer name;
    plugin.dispatch(effGetProgramName, 0, 0, name.data());
    EXPECT_TRUE(holdsText(name, std::string(24, 'x'), 24));
}

TEST(Chunk, AFreshInstanceSavesItsDefaultsInTwelveLittleEndianBytes) {
    PluginInstance plugin(pluginUnderTest());
    // effGetChunk writes the address of a block through ptr and returns its length. The block
    // stays the plug-in's, so the tests read it and never free it.
    void* data = nullptr;
    ASSERT_EQ(plugin.dispatch(effGetChunk, 0, 0, &data), 12);
    ASSERT_NE(data, nullptr);
    const unsigned char expected[12] = {0, 0, 0, 0, 0, 0, 0, 0x3F, 0, 0, 0, 0x3F};  // 0.0, 0.5, 0.5
    EXPECT_EQ(std::memcmp(data, expected, 12), 0);
}

TEST(Chunk, EveryRequestRefillsTheSameBlock) {
    PluginInstance plugin(pluginUnderTest());
    void* first = nullptr;
    void* second = nullptr;
    plugin.dispatch(effGetChunk, 0, 0, &first);
    plugin.setParameter(0, 1.0f);
    plugin.setParameter(1, 0.25f);
    plugin.setParameter(2, 1.5f);
    // The block is refilled in place, so what first points to has changed as well; a host that
    // wants to keep a chunk must copy it before asking again.
    ASSERT_EQ(plugin.dispatch(effGetChunk, 1, 0, &second), 12) << "a preset request";
    EXPECT_EQ(first, second);
    // The 1.5 is saved as it is, 0x3FC00000: saving does not limit a value, restoring does.
    const unsigned char expected[12] = {0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3E, 0, 0, 0xC0, 0x3F};  // 1.0, 0.25, 1.5
    EXPECT_EQ(std::memcmp(second, expected, 12), 0);
}

TEST(Chunk, RestoresValuesLimitedToTheHostRange) {
    struct Case {
        const char* what;
        std::uint32_t stored[3];
        float select, reso, depth;
    };
    // Values below 0 become 0.0f and values above 1 become 1.0f, infinities included, while NaN
    // takes the parameter's default. Minus zero is not below zero, so it keeps its sign;
    // 0x3F800001, one step above 1, must come back as 0x3F800000.
    const Case cases[] = {
        {"in range", {0x3E800000, 0x3F400000, 0x3DCCCCCD}, 0.25f, 0.75f, 0.1f},
        {"below and above", {0xBF000000, 0x40000000, 0x3E800000}, 0.0f, 1.0f, 0.25f},  // -0.5, 2.0, 0.25
        {"just above one", {0x3F800001, 0x3F800000, 0x00000000}, 1.0f, 1.0f, 0.0f},
        {"minus zero and a denormal kept bit for bit", {0x80000000, 0x00000001, 0x3F7FFFFF}, -0.0f,
         std::bit_cast<float>(0x00000001u), std::bit_cast<float>(0x3F7FFFFFu)},
        {"infinities", {0xFF800000, 0x7F800000, 0x7F800000}, 0.0f, 1.0f, 1.0f},
        {"not a number restores the default", {0x7FC00000, 0xFFC00001, 0x7F800001}, 0.0f, 0.5f, 0.5f},
    };
    for (const Case& c : cases) {
        PluginInstance plugin(pluginUnderTest());
        // 0.9f occurs in no row's result, so a parameter that the restore leaves alone shows up as
        // a mismatch.
        plugin.setParameter(0, 0.9f);
        plugin.setParameter(1, 0.9f);
        plugin.setParameter(2, 0.9f);
        const auto block = chunkOf(c.stored[0], c.stored[1], c.stored[2]);
        for (VstInt32 bankOrPreset : {0, 1}) {
            EXPECT_EQ(plugin.dispatch(effSetChunk, bankOrPreset, 12, block.get()), 0) << c.what;
            EXPECT_TRUE(holdsValues(plugin, c.select, c.reso, c.depth)) << c.what;
        }
    }
}

TEST(Chunk, ABlockTooShortOrMissingChangesNothing) {
    PluginInstance plugin(pluginUnderTest());
    plugin.setParameter(0, 0.3f);
    const auto block = chunkOf(0x3F800000, 0x3F800000, 0x3F800000);
    // Four bytes would hold a whole Select value, yet a short block is refused altogether. The
    // negative length would pass a size check made after a conversion to unsigned.
    for (const VstIntPtr size : {VstIntPtr{11}, VstIntPtr{4}, VstIntPtr{0}, VstIntPtr{-12}}) {
        EXPECT_EQ(plugin.dispatch(effSetChunk, 0, size, block.get()), 0) << "size " << size;
        EXPECT_TRUE(holdsValues(plugin, 0.3f, 0.5f, 0.5f)) << "size " << size;
    }
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, 12, nullptr), 0);
    EXPECT_TRUE(holdsValues(plugin, 0.3f, 0.5f, 0.5f));
}

TEST(Chunk, ALargerBlockRestoresItsFirstTwelveBytes) {
    PluginInstance plugin(pluginUnderTest());
    // The tail is 0xFF because four such bytes make a NaN: restoring the last twelve bytes instead
    // of the first would give Depth its default 0.5 rather than 0.75.
    std::vector<unsigned char> block(16, 0xFF);
    const auto values = chunkOf(0x3F000000, 0x3E800000, 0x3F400000);  // 0.5, 0.25, 0.75
    std::memcpy(block.data(), values.get(), 12);
    EXPECT_EQ(plugin.dispatch(effSetChunk, 0, 16, block.data()), 0);
    EXPECT_TRUE(holdsValues(plugin, 0.5f, 0.25f, 0.75f));
}

TEST(Chunk, SavedStateRestoresInAnotherInstanceAndLeavesItsProgramName) {
    PluginInstance source(pluginUnderTest());
    source.setParameter(0, 0.6f);
    source.setParameter(1, 0.2f);
    source.setParameter(2, 0.9f);
    void* data = nullptr;
    ASSERT_EQ(source.dispatch(effGetChunk, 0, 0, &data), 12);
    // The bytes are copied out, since data points to the source instance's own block, which its
    // next chunk request refills.
    const std::vector<unsigned char> saved(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + 12);

    PluginInstance target(pluginUnderTest());
    std::string name = "Kept";
    target.dispatch(effSetProgramName, 0, 0, name.data());
    EXPECT_EQ(target.dispatch(effSetChunk, 0, 12, const_cast<unsigned char*>(saved.data())), 0);
    EXPECT_TRUE(holdsValues(target, 0.6f, 0.2f, 0.9f));
    HostBuffer programName;
    target.dispatch(effGetProgramName, 0, 0, programName.data());
    EXPECT_TRUE(holdsText(programName, "Kept", 24));
}

}  // namespace
}  // namespace glimmerfold::host
