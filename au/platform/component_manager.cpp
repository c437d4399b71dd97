/*
 * Works directly on the fields of ComponentInstanceRecord, where the host has put the component
 * and the way to reach it. Rendering goes through the factory interface if the record has one, and
 * otherwise through the Component Manager entry.
 */
#include "component_manager.h"

#include "component_arguments.h"

void SetComponentInstanceStorage(ComponentInstance instance, Handle storage) { instance->storage = storage; }

Handle GetComponentInstanceStorage(ComponentInstance instance) { return instance->storage; }

AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance instance) {
    return instance ? instance->component : nullptr;
}

OSStatus AudioComponentGetDescription(AudioComponent component, AudioComponentDescription* description) {
    // A null instance yields a null component, so that case also ends here with description
    // unwritten.
    if (!component || !description) return paramErr;
    *description = component->description;
    return noErr;
}

OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                         UInt32 inOutputBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData) {
    if (!unit) return badComponentInstance;
    if (unit->plugIn) {
        using Render =
            OSStatus (*)(void*, AudioUnitRenderActionFlags*, const AudioTimeStamp*, UInt32, UInt32, AudioBufferList*);
        const AudioComponentMethod method = unit->plugIn->Lookup(kAudioUnitRenderSelect);
        if (!method) return badComponentSelector;
        // The cast restores the real signature, because variadic arguments may be passed
        // differently from fixed ones.
        return reinterpret_cast<Render>(method)(unit->plugIn, ioActionFlags, inTimeStamp, inOutputBusNumber,
                                                inNumberFrames, ioData);
    }
    if (!unit->entry) return badComponentInstance;
    // Deduces six slots, the instance plus five arguments. The record lives on the stack, so it is
    // valid only during the call.
    glimmerfold::au::ComponentCall call(kAudioUnitRenderSelect, unit, ioActionFlags, inTimeStamp, inOutputBusNumber,
                                        inNumberFrames, ioData);
    // storage is the unit pointer that ComponentEntryPoint stored on opening.
    return unit->entry(call.record(), unit->storage);
}
