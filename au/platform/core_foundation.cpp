/*
 * Implements reference-counted strings, 32-bit numbers, byte data and dictionaries on a common
 * base, CFObject. Create and copy functions return an object that the caller must release, while
 * CFDictionaryGetValue and CFDataGetBytePtr lend a pointer that lives only as long as its owner. A
 * dictionary retains its keys and values and releases them when it is destroyed. Accessors check
 * an object's kind before casting, so a wrong type gives null, zero or false.
 */
#include "core_foundation.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Every object carries its kind and a reference count; constant strings are never freed.
struct CFObject {
    // The values double as the type IDs returned by CFGetTypeID, so they must stay distinct.
    enum class Kind : CFTypeID { string = 7, number = 22, data = 20, dictionary = 18 };

    explicit CFObject(Kind objectKind, bool isConstant = false) : kind(objectKind), constant(isConstant) {}
    // Virtual because CFRelease deletes through a CFObject pointer.
    virtual ~CFObject() = default;

    const Kind kind;
    const bool constant;
    // Starts at 1 for the creator's own reference. Mutable because callers hold pointers to const
    // objects and still retain and release them.
    mutable std::atomic<long> references{1};
};

namespace {

struct StringObject : CFObject {
    explicit StringObject(std::string value, bool isConstant = false)
        : CFObject(Kind::string, isConstant), text(std::move(value)) {}
    std::string text;
};

struct NumberObject : CFObject {
    explicit NumberObject(std::int32_t number) : CFObject(Kind::number), value(number) {}
    std::int32_t value;
};

struct DataObject : CFObject {
    DataObject(const std::uint8_t* begin, CFIndex length) : CFObject(Kind::data), bytes(begin, begin + length) {}
    std::vector<std::uint8_t> bytes;
};

struct DictionaryObject : CFObject {
    DictionaryObject() : CFObject(Kind::dictionary) {}
    ~DictionaryObject() override {
        for (auto& [key, value] : entries) {
            CFRelease(key);
            CFRelease(value);
        }
    }
    // Searched from the front with sameKey, so lookup time grows with the number of entries. Each
    // key occurs once, since CFDictionarySetValue replaces the value of an equal key.
    std::vector<std::pair<CFTypeRef, CFTypeRef>> entries;
};

// Accepts null. The static_cast is valid only because each kind belongs to exactly one class.
template <class Object>
const Object* as(CFTypeRef object, CFObject::Kind kind) {
    return object && object->kind == kind ? static_cast<const Object*>(object) : nullptr;
}

// Strings match by text, so a key built at run time finds an entry stored under a constant.
// Numbers, data and dictionaries match only as the same object.
bool sameKey(CFTypeRef a, CFTypeRef b) {
    if (a == b) return true;
    const auto* stringA = as<StringObject>(a, CFObject::Kind::string);
    const auto* stringB = as<StringObject>(b, CFObject::Kind::string);
    return stringA && stringB && stringA->text == stringB->text;
}

}  // namespace

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks{};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks{};

CFTypeRef CFRetain(CFTypeRef object) {
    // Relaxed order is enough, as the caller already holds a reference that keeps the object
    // alive.
    if (object && !object->constant) object->references.fetch_add(1, std::memory_order_relaxed);
    return object;
}

void CFRelease(CFTypeRef object) {
    if (!object || object->constant) return;
    // fetch_sub returns the count before the subtraction, so 1 marks the last reference. The
    // acquire and release order makes other threads' earlier writes visible before the delete.
    if (object->references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
}

// The object must not be null; RestoreState tests for that first.
CFTypeID CFGetTypeID(CFTypeRef object) { return static_cast<CFTypeID>(object->kind); }
CFTypeID CFStringGetTypeID() { return static_cast<CFTypeID>(CFObject::Kind::string); }
CFTypeID CFNumberGetTypeID() { return static_cast<CFTypeID>(CFObject::Kind::number); }
CFTypeID CFDataGetTypeID() { return static_cast<CFTypeID>(CFObject::Kind::data); }
CFTypeID CFDictionaryGetTypeID() { return static_cast<CFTypeID>(CFObject::Kind::dictionary); }

CFStringRef glimmerfoldConstantString(const char* text) {
    // One object per text, made once and kept for the whole run, as the system keeps its own.
    static std::mutex lock;
    // Never deleted, so the strings stay valid even while static objects are destroyed at exit.
    // Map nodes do not move, so a returned address survives later insertions.
    static auto* const interned = new std::map<std::string, StringObject, std::less<>>;
    const std::lock_guard guard(lock);
    auto found = interned->find(std::string_view(text));
    // The first text becomes the key, the rest constructs the StringObject in place, which is
    // needed because its atomic count makes it impossible to copy.
    if (found == interned->end()) found = interned->try_emplace(text, text, true).first;
    return &found->second;
}

CFStringRef CFStringCreateWithCString(CFAllocatorRef, const char* text, CFStringEncoding) {
    return text ? new StringObject(text) : nullptr;
}

bool CFStringGetCString(CFStringRef string, char* buffer, CFIndex bufferSize, CFStringEncoding) {
    const auto* object = as<StringObject>(string, CFObject::Kind::string);
    if (!object || !buffer || bufferSize <= 0) return false;
    // Equality fails too, since the terminator needs a byte: four characters take a buffer of
    // five. On failure the buffer is not written.
    if (static_cast<CFIndex>(object->text.size()) >= bufferSize) return false;
    std::memcpy(buffer, object->text.c_str(), object->text.size() + 1);
    return true;
}

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType type, const void* value) {
    if (type != kCFNumberSInt32Type || !value) return nullptr;
    std::int32_t number;
    std::memcpy(&number, value, sizeof number);
    return new NumberObject(number);
}

bool CFNumberGetValue(CFNumberRef number, CFNumberType type, void* value) {
    const auto* object = as<NumberObject>(number, CFObject::Kind::number);
    if (!object || type != kCFNumberSInt32Type || !value) return false;
    std::memcpy(value, &object->value, sizeof object->value);
    return true;
}

CFDataRef CFDataCreate(CFAllocatorRef, const std::uint8_t* bytes, CFIndex length) {
    // A null pointer is accepted with length 0 and gives an empty object.
    if (length < 0 || (!bytes && length > 0)) return nullptr;
    return new DataObject(bytes, length);
}

CFIndex CFDataGetLength(CFDataRef data) {
    const auto* object = as<DataObject>(data, CFObject::Kind::data);
    return object ? static_cast<CFIndex>(object->bytes.size()) : 0;
}

const std::uint8_t* CFDataGetBytePtr(CFDataRef data) {
    const auto* object = as<DataObject>(data, CFObject::Kind::data);
    return object ? object->bytes.data() : nullptr;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex, const CFDictionaryKeyCallBacks*,
                                                 const CFDictionaryValueCallBacks*) {
    // The vector grows as needed, so capacity and callbacks are ignored; retaining and comparing
    // are built in.
    return new DictionaryObject;
}

CFMutableDictionaryRef CFDictionaryCreateMutableCopy(CFAllocatorRef, CFIndex, CFDictionaryRef dictionary) {
    const auto* source = as<DictionaryObject>(dictionary, CFObject::Kind::dictionary);
    if (!source) return nullptr;
    auto* copy = new DictionaryObject;
    // A shallow copy: both dictionaries share the same keys and values, each with its own
    // references.
    for (const auto& [key, value] : source->entries) copy->entries.emplace_back(CFRetain(key), CFRetain(value));
    return copy;
}

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void* key, const void* value) {
    auto* object = dictionary && dictionary->kind == CFObject::Kind::dictionary
                       ? static_cast<DictionaryObject*>(dictionary)
                       : nullptr;
    if (!object || !key || !value) return;
    const auto newKey = static_cast<CFTypeRef>(key);
    const auto newValue = static_cast<CFTypeRef>(value);
    // Retained before the old value is released. If the same object is set again and the
    // dictionary holds its only reference, the opposite order would free it.
    CFRetain(newValue);
    for (auto& [oldKey, oldValue] : object->entries) {
        if (sameKey(oldKey, newKey)) {
            CFRelease(oldValue);
            // The stored key stays and only the value changes, so the new key is not retained on
            // this path.
            oldValue = newValue;
            return;
        }
    }
    object->entries.emplace_back(CFRetain(newKey), newValue);
}

const void* CFDictionaryGetValue(CFDictionaryRef dictionary, const void* key) {
    const auto* object = as<DictionaryObject>(dictionary, CFObject::Kind::dictionary);
    if (!object || !key) return nullptr;
    // The value is returned without a retain: the caller must not release it, and must retain it
    // to keep it beyond the dictionary or a replacement.
    for (const auto& [entryKey, value] : object->entries)
        if (sameKey(entryKey, static_cast<CFTypeRef>(key))) return value;
    return nullptr;
}
