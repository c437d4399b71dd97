/*
 * Lets a host drive a C++ unit through plain function pointers. Factory hands out an interface
 * with no unit in it, Open builds the unit, and Close destroys both. In between, the host asks
 * Lookup for a selector's function and calls it with the interface as self; that function forwards
 * through guarded to a method of the unit. The state these calls share is the Instance, whose unit
 * pointer also tells whether it is open.
 */
#pragma once

#include "au_base.h"
#include "component_entry_point.h"

#include <new>

namespace glimmerfold::au {

// The audio component factory of a unit class: the interface the host opens, closes and
// looks methods up through. Each method reaches the same selectors as the Component
// Manager entry and turns every exception into a status.
template <class Unit>
class AudioComponentFactory {
public:
    // Returns null when memory runs out. The unit pointer starts as null, so method calls made
    // before Open get an error status.
    static void* Factory(const AudioComponentDescription*) {
        return new (std::nothrow) Instance{{&Open, &Close, &Lookup, nullptr}, nullptr};
    }

private:
    // The interface must stay the first member: the host sees the returned address as an
    // AudioComponentPlugInInterface, and the methods cast the same address back to Instance.
    struct Instance {
        AudioComponentPlugInInterface plugInInterface;
        Unit* unit;
    };

    template <class Call>
    static OSStatus guarded(void* self, Call&& call) {
        // A null self and an interface without an open unit get the same status, so call can take
        // a reference.
        Unit* unit = self ? static_cast<Instance*>(self)->unit : nullptr;
        if (!unit) return badComponentInstance;
        try {
            // A status the unit returns passes through unchanged; only an exception is translated,
            // as it must not unwind into the host's frames. The callable runs before guarded
            // returns, which lets the entries below capture their arguments by reference.
            return call(*unit);
        } catch (...) {
            return statusFromCurrentException();
        }
    }

    // A failed open frees the interface too: the host does not close what did not open.
    static OSStatus Open(void* self, AudioComponentInstance instance) {
        if (!self) return paramErr;
        auto* plugIn = static_cast<Instance*>(self);
        // A second open is refused and leaves the running unit alone.
        if (plugIn->unit) return paramErr;
        try {
            openUnit<Unit>(instance, [plugIn](Unit* opened) { plugIn->unit = opened; });
            return noErr;
        } catch (...) {
            // The exception stays current until the handler ends, so its status can still be read
            // after the delete.
            delete plugIn;
            return statusFromCurrentException();
        }
    }

    // Closes the unit and frees the interface itself, which the host no longer uses.
    static OSStatus Close(void* self) {
        if (!self) return paramErr;
        auto* plugIn = static_cast<Instance*>(self);
        OSStatus status = noErr;
        // Closing an interface that was never opened goes straight to freeing it and returns
        // noErr.
        if (plugIn->unit) {
            try {
                // Runs while the unit is still whole, before its destructor. If it throws, the
                // status is kept for the host, but the unit and the interface are freed all the
                // same.
                plugIn->unit->PreDestructor();
            } catch (...) {
                status = statusFromCurrentException();
            }
            delete plugIn->unit;
        }
        delete plugIn;
        return status;
    }

#if GLIMMERFOLD_AU_COMPONENT_MANAGER
    // The Component Manager's version selector, which the factory answers as well.
    GLIMMERFOLD_COMPONENT_MANAGER_BEGIN
    static constexpr SInt16 versionSelect = kComponentVersionSelect;
    GLIMMERFOLD_COMPONENT_MANAGER_END

    static OSStatus Version(void* self) {
        return guarded(self, [](Unit& unit) { return unit.Version(); });
    }
#endif
    static OSStatus Initialize(void* self) {
        return guarded(self, [](Unit& unit) { return unit.DoInitialize(); });
    }
    static OSStatus Uninitialize(void* self) {
        return guarded(self, [](Unit& unit) { return unit.DoUninitialize(); });
    }
    static OSStatus GetPropertyInfo(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                    UInt32* outDataSize, Boolean* outWritable) {
        return guarded(self, [&](Unit& unit) {
            return unit.DispatchGetPropertyInfo(id, scope, element, outDataSize, outWritable);
        });
    }
    static OSStatus GetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                void* outData, UInt32* ioDataSize) {
        return guarded(self,
                       [&](Unit& unit) { return unit.DispatchGetProperty(id, scope, element, outData, ioDataSize); });
    }
    static OSStatus SetProperty(void* self, AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                                const void* inData, UInt32 inDataSize) {
        return guarded(self,
                       [&](Unit& unit) { return unit.DispatchSetProperty(id, scope, element, inData, inDataSize); });
    }
    static OSStatus GetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                 AudioUnitParameterValue* outValue) {
        return guarded(self, [&](Unit& unit) { return unit.DispatchGetParameter(id, scope, element, outValue); });
    }
    static OSStatus SetParameter(void* self, AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                                 AudioUnitParameterValue value, UInt32 bufferOffset) {
        return guarded(self,
                       [&](Unit& unit) { return unit.DispatchSetParameter(id, scope, element, value, bufferOffset); });
    }
    static OSStatus ScheduleParameters(void* self, const AudioUnitParameterEvent* events, UInt32 count) {
        return guarded(self, [&](Unit& unit) { return unit.ScheduleParameters(events, count); });
    }
    static OSStatus Reset(void* self, AudioUnitScope scope, AudioUnitElement element) {
        return guarded(self, [&](Unit& unit) { return unit.DoReset(scope, element); });
    }
    static OSStatus Render(void* self, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                           UInt32 inOutputBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData) {
        return guarded(self, [&](Unit& unit) {
            return unit.DoRender(ioActionFlags, inTimeStamp, inOutputBusNumber, inNumberFrames, ioData);
        });
    }

    static OSStatus AddPropertyListener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc,
                                        void* userData) {
        return guarded(self, [&](Unit& unit) { return unit.AddPropertyListener(id, proc, userData); });
    }
    static OSStatus RemovePropertyListener(void* self, AudioUnitPropertyID id, AudioUnitPropertyListenerProc proc) {
        // Shares the unit's method with the entry below; the last argument tells the two apart, so
        // a null user data passed there still differs from none given here.
        return guarded(self, [&](Unit& unit) { return unit.RemovePropertyListener(id, proc, nullptr, false); });
    }
    static OSStatus RemovePropertyListenerWithUserData(void* self, AudioUnitPropertyID id,
                                                       AudioUnitPropertyListenerProc proc, void* userData) {
        return guarded(self, [&](Unit& unit) { return unit.RemovePropertyListener(id, proc, userData, true); });
    }
    static OSStatus AddRenderNotify(void* self, AURenderCallback proc, void* refCon) {
        return guarded(self, [&](Unit& unit) { return unit.AddRenderNotify(proc, refCon); });
    }
    static OSStatus RemoveRenderNotify(void* self, AURenderCallback proc, void* refCon) {
        return guarded(self, [&](Unit& unit) { return unit.RemoveRenderNotify(proc, refCon); });
    }

    // Erases the signature so that functions with different parameters fit one return type. The
    // caller has to convert the pointer back to the selector's own signature before the call, and
    // the compiler cannot check that, so an entry's parameters must match its selector exactly,
    // with self first.
    template <class Method>
    static AudioComponentMethod method(Method function) {
        return reinterpret_cast<AudioComponentMethod>(function);
    }

    // Depends on the selector alone, with no self to look at, so the answer is the same before and
    // after Open. A new entry needs a case here to be reachable.
    static AudioComponentMethod Lookup(SInt16 selector) {
        switch (selector) {
#if GLIMMERFOLD_AU_COMPONENT_MANAGER
        case versionSelect: return method(&Version);
#endif
        case kAudioUnitInitializeSelect: return method(&Initialize);
        case kAudioUnitUninitializeSelect: return method(&Uninitialize);
        case kAudioUnitGetPropertyInfoSelect: return method(&GetPropertyInfo);
        case kAudioUnitGetPropertySelect: return method(&GetProperty);
        case kAudioUnitSetPropertySelect: return method(&SetProperty);
        case kAudioUnitGetParameterSelect: return method(&GetParameter);
        case kAudioUnitSetParameterSelect: return method(&SetParameter);
        case kAudioUnitScheduleParametersSelect: return method(&ScheduleParameters);
        case kAudioUnitResetSelect: return method(&Reset);
        case kAudioUnitRenderSelect: return method(&Render);
        case kAudioUnitAddPropertyListenerSelect: return method(&AddPropertyListener);
        case kAudioUnitRemovePropertyListenerSelect: return method(&RemovePropertyListener);
        case kAudioUnitRemovePropertyListenerWithUserDataSelect: return method(&RemovePropertyListenerWithUserData);
        case kAudioUnitAddRenderNotifySelect: return method(&AddRenderNotify);
        case kAudioUnitRemoveRenderNotifySelect: return method(&RemoveRenderNotify);
        // Null tells the host that the selector is not supported.
        default: return nullptr;
        }
    }
};

}  // namespace glimmerfold::au
