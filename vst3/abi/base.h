#pragma once

// Our own declarations of the base of the VST 3 ABI: scalar types, result codes, interface
// IDs, FUnknown, IPluginBase, the stream and the factory. Interfaces are classes of pure
// virtual functions and nothing else, so that each object holds one pointer to a table of
// slots in declaration order: the layout hosts call through, on every platform.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(_WIN32) && !defined(_WIN64)
#define PLUGIN_API __stdcall  // every interface method, and GetPluginFactory, on 32-bit Windows
#else
#define PLUGIN_API
#endif

namespace glimmerfold::vst3 {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using TChar = char16;
using String128 = TChar[128];
using FIDString = const char8*;
using TUID = char8[16];

// Windows uses the COM codes; the others small integers. "True" and "OK" are both 0.
#if defined(_WIN32)
inline constexpr tresult kNoInterface = static_cast<tresult>(0x80004002u);
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = static_cast<tresult>(0x80070057u);
inline constexpr tresult kNotImplemented = static_cast<tresult>(0x80004001u);
inline constexpr tresult kInternalError = static_cast<tresult>(0x80004005u);
inline constexpr tresult kNotInitialized = static_cast<tresult>(0x8000FFFFu);
inline constexpr tresult kOutOfMemory = static_cast<tresult>(0x8007000Eu);
#else
inline constexpr tresult kNoInterface = -1;
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;
#endif

// An interface or class ID: written as four 32-bit numbers, laid out in memory by the
// platform's rule (Windows: the first eight bytes as a GUID, little-endian; elsewhere all
// big-endian). The 32-digit text form prints the four numbers on every platform.
struct Uid {
    std::array<unsigned char, 16> bytes;

    static constexpr Uid fromNumbers(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
        Uid id{};
        const auto put = [&id](int at, uint32 word, int size, bool littleEndian) {
            for (int i = 0; i < size; ++i) {
                const int shift = 8 * (littleEndian ? i : size - 1 - i);
                id.bytes[static_cast<std::size_t>(at + i)] = static_cast<unsigned char>(word >> shift);
            }
        };
#if defined(_WIN32)
        constexpr bool guid = true;
#else
        constexpr bool guid = false;
#endif
        put(0, l1, 4, guid);
        put(4, l2 >> 16, 2, guid);
        put(6, l2 & 0xFFFFu, 2, guid);
        put(8, l3, 4, false);
        put(12, l4, 4, false);
        return id;
    }

    // From the 32 hexadecimal digits of the text form; any other text gives all zeros.
    static constexpr Uid fromText(std::string_view text) {
        std::array<uint32, 4> numbers{};
        if (text.size() != 32) return {};
        for (std::size_t i = 0; i < 32; ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0) return {};
            numbers[i / 8] = numbers[i / 8] << 4 | static_cast<uint32>(digit);
        }
        return fromNumbers(numbers[0], numbers[1], numbers[2], numbers[3]);
    }

    // The 16 bytes a TUID argument points at: may hold zeros, is not terminated.
    bool matches(const void* tuid) const { return tuid && std::memcmp(tuid, bytes.data(), bytes.size()) == 0; }
    void copyTo(char8* tuid) const { std::memcpy(tuid, bytes.data(), bytes.size()); }
    const char8* data() const { return reinterpret_cast<const char8*>(bytes.data()); }
};

class FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
    virtual tresult PLUGIN_API queryInterface(const TUID queried, void** obj) = 0;
    virtual uint32 PLUGIN_API addRef() = 0;
    virtual uint32 PLUGIN_API release() = 0;
};

class IPluginBase : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
    virtual tresult PLUGIN_API initialize(FUnknown* context) = 0;
    virtual tresult PLUGIN_API terminate() = 0;
};

enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

class IBStream : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
    // May deliver fewer bytes than asked and still answer kResultTrue.
    virtual tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult PLUGIN_API seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult PLUGIN_API tell(int64* pos) = 0;
};

// The factory's descriptions: 1- and 4-byte members only, one layout everywhere.
struct PFactoryInfo {
    enum FactoryFlags : int32 { kNoFlags = 0, kClassesDiscardable = 1, kLicenseCheck = 2, kComponentNonDiscardable = 8,
                                kUnicode = 16 };
    char8 vendor[64];
    char8 url[256];
    char8 email[128];
    int32 flags;
};

inline constexpr int32 kManyInstances = 0x7FFFFFFF;

struct PClassInfo {
    char8 cid[16];
    int32 cardinality;
    char8 category[32];
    char8 name[64];
};

struct PClassInfo2 {
    char8 cid[16];
    int32 cardinality;
    char8 category[32];
    char8 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char8 vendor[64];
    char8 version[64];
    char8 sdkVersion[64];
};

struct PClassInfoW {
    char8 cid[16];
    int32 cardinality;
    char8 category[32];
    char16 name[64];
    uint32 classFlags;
    char8 subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
              offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, classFlags) == 180 &&
              offsetof(PClassInfoW, subCategories) == 184 && offsetof(PClassInfoW, sdkVersion) == 568);

class IPluginFactory : public FUnknown {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
    virtual tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32 PLUGIN_API countClasses() = 0;
    virtual tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) = 0;
    // cid and interfaceId point at 16-byte IDs, not at texts.
    virtual tresult PLUGIN_API createInstance(FIDString cid, FIDString interfaceId, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
    virtual tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    static constexpr Uid iid = Uid::fromNumbers(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
    virtual tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) = 0;
    virtual tresult PLUGIN_API setHostContext(FUnknown* context) = 0;
};

}  // namespace glimmerfold::vst3
