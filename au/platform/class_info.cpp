// The saved state: the class-info dictionary with the unit's identity and, under "data",
// the global parameter values. Written with the Core Foundation calls of both platforms.

#include "au_base.h"

#include <cstring>
#include <optional>
#include <vector>

namespace glimmerfold::au {

namespace {

// RestoreState accepts this number only, so a changed data layout needs a new one.
constexpr SInt32 classInfoVersion = 0;
// "data": scope, element and count, then (parameter ID, value bits) per parameter; big-endian.
constexpr std::size_t headerWords = 3;

// Shifting puts the most significant byte first on any processor: 0x01020304 is appended as 01 02
// 03 04.
void putWord(std::vector<UInt8>& bytes, UInt32 word) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<UInt8>(word >> shift));
}

// Each byte is widened to unsigned before the shift, since a byte of 0x80 or more shifted by 24
// would not fit a signed int. The caller makes sure four bytes are readable; no alignment is
// needed.
UInt32 getWord(const UInt8* bytes) {
    return UInt32(bytes[0]) << 24 | UInt32(bytes[1]) << 16 | UInt32(bytes[2]) << 8 | UInt32(bytes[3]);
}

void setNumber(CFMutableDictionaryRef dictionary, CFStringRef key, SInt32 value) {
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
    // The dictionary retains the number, so the reference from the create call is released right
    // after.
    CFDictionarySetValue(dictionary, key, number);
    CFRelease(number);
}

// Gives nullopt for an absent key, a value of another type or a failed conversion. An empty
// optional never equals a number, so RestoreState rejects a missing entry just as it does a wrong
// one.
std::optional<SInt32> number(CFDictionaryRef dictionary, CFStringRef key) {
    const auto value = static_cast<CFTypeRef>(CFDictionaryGetValue(dictionary, key));
    SInt32 result = 0;
    if (!value || CFGetTypeID(value) != CFNumberGetTypeID() ||
        !CFNumberGetValue(static_cast<CFNumberRef>(value), kCFNumberSInt32Type, &result))
        return std::nullopt;
    return result;
}

}  // namespace

// On success the caller owns the dictionary and must release it; on failure outData is left
// untouched. The data takes 12 + 8 * count bytes, so two parameters give 28.
OSStatus AUBase::SaveState(CFPropertyListRef* outData) {
    const AudioComponentDescription description = GetComponentDescription();
    const AUElement& globals = *Globals();
    std::vector<UInt8> bytes;
    putWord(bytes, kAudioUnitScope_Global);
    putWord(bytes, 0);
    putWord(bytes, globals.GetNumberOfParameters());
    for (AudioUnitParameterID id = 0; id < globals.GetNumberOfParameters(); ++id) {
        const Float32 value = globals.GetParameter(id);
        UInt32 bits;
        // Copies the bit pattern instead of converting, so the value comes back exactly: 0.5 is
        // stored as 0x3F000000.
        std::memcpy(&bits, &value, sizeof bits);
        putWord(bytes, id);
        putWord(bytes, bits);
    }

    CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(
        kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (!dictionary) return memFullErr;
    setNumber(dictionary, CFSTR("version"), classInfoVersion);
    // Four-character codes are unsigned but stored as signed 32-bit numbers. RestoreState applies
    // the same cast before it compares.
    setNumber(dictionary, CFSTR("type"), static_cast<SInt32>(description.componentType));
    setNumber(dictionary, CFSTR("subtype"), static_cast<SInt32>(description.componentSubType));
    setNumber(dictionary, CFSTR("manufacturer"), static_cast<SInt32>(description.componentManufacturer));
    CFDataRef data = CFDataCreate(kCFAllocatorDefault, bytes.data(), static_cast<CFIndex>(bytes.size()));
    CFDictionarySetValue(dictionary, CFSTR("data"), data);
    CFRelease(data);
    CFDictionarySetValue(dictionary, CFSTR("name"), CFSTR("Untitled"));
    *outData = dictionary;
    return noErr;
}

// Every check comes before the first SetParameter, so a rejected state leaves all parameters as
// they were.
OSStatus AUBase::RestoreState(CFPropertyListRef plist) {
    if (!plist || CFGetTypeID(plist) != CFDictionaryGetTypeID()) return kAudioUnitErr_InvalidPropertyValue;
    const auto dictionary = static_cast<CFDictionaryRef>(plist);
    const AudioComponentDescription description = GetComponentDescription();
    // A state saved by another unit, or in a layout we do not know, changes nothing.
    if (number(dictionary, CFSTR("version")) != classInfoVersion ||
        number(dictionary, CFSTR("subtype")) != static_cast<SInt32>(description.componentSubType) ||
        number(dictionary, CFSTR("manufacturer")) != static_cast<SInt32>(description.componentManufacturer))
        return kAudioUnitErr_InvalidPropertyValue;

    const auto data = static_cast<CFTypeRef>(CFDictionaryGetValue(dictionary, CFSTR("data")));
    if (!data || CFGetTypeID(data) != CFDataGetTypeID()) return kAudioUnitErr_InvalidPropertyValue;
    const UInt8* bytes = CFDataGetBytePtr(static_cast<CFDataRef>(data));
    const auto length = static_cast<std::size_t>(CFDataGetLength(static_cast<CFDataRef>(data)));
    // Must precede the subtraction below, which would wrap around for fewer than 12 bytes.
    if (length < 4 * headerWords || !bytes) return kAudioUnitErr_InvalidPropertyValue;
    const UInt32 count = getWord(bytes + 8);
    // Dividing first bounds count before it is multiplied, so the product cannot overflow. For 28
    // bytes and a count of 2, 16 / 8 = 2 passes and 12 + 16 matches exactly; 29 bytes fail the
    // second test.
    if (getWord(bytes) != kAudioUnitScope_Global || getWord(bytes + 4) != 0 || (length - 4 * headerWords) / 8 < count ||
        length != 4 * headerWords + std::size_t{8} * count)
        return kAudioUnitErr_InvalidPropertyValue;

    AUElement& globals = *Globals();
    for (UInt32 i = 0; i < count; ++i) {
        const UInt8* entry = bytes + 4 * headerWords + std::size_t{8} * i;
        const AudioUnitParameterID id = getWord(entry);
        const UInt32 bits = getWord(entry + 4);
        Float32 value;
        std::memcpy(&value, &bits, sizeof value);
        // SetParameter does not check its index, so this test keeps unknown IDs from writing out
        // of bounds. Parameters absent from the data keep their value, and for a repeated ID the
        // last entry wins.
        if (globals.HasParameter(id)) globals.SetParameter(id, value);
    }
    return noErr;
}

}  // namespace glimmerfold::au
