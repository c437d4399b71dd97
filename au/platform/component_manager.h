#pragma once

// The component services the unit calls: instance storage, its own description, and
// rendering a connected upstream unit. On macOS these are Core Services and Audio
// Toolbox; elsewhere a stand-in in which a host of ours fills in the instance record.

#include "audio_unit_types.h"

// The Component Manager exists for every process here, on macOS only for Intel ones.
#if !defined(__APPLE__) || defined(__x86_64__)
#define GLIMMERFOLD_AU_COMPONENT_MANAGER 1
#else
#define GLIMMERFOLD_AU_COMPONENT_MANAGER 0
#endif

// macOS has deprecated the Component Manager, and opens the unit through its factory. The
// unit still exports a Component Manager entry, for hosts that call it directly and for our
// own hosts, and that entry has to use the Component Manager's types and calls. Its code,
// and only that, sits between these two marks, which keep the compiler from warning about
// what it uses on purpose.
#define GLIMMERFOLD_COMPONENT_MANAGER_BEGIN \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wdeprecated-declarations\"")
#define GLIMMERFOLD_COMPONENT_MANAGER_END _Pragma("GCC diagnostic pop")

#if !defined(__APPLE__)

struct OpaqueAudioComponent {
    AudioComponentDescription description;
};

// One opened instance, as a host of ours sets it up: the component it belongs to and
// how to reach it, through a Component Manager entry or through a factory's interface.
struct ComponentInstanceRecord {
    AudioComponent component = nullptr;
    ComponentRoutine entry = nullptr;
    AudioComponentPlugInInterface* plugIn = nullptr;
    Handle storage = nullptr;
};

void SetComponentInstanceStorage(ComponentInstance instance, Handle storage);
Handle GetComponentInstanceStorage(ComponentInstance instance);
AudioComponent AudioComponentInstanceGetComponent(AudioComponentInstance instance);
OSStatus AudioComponentGetDescription(AudioComponent component, AudioComponentDescription* description);
OSStatus AudioUnitRender(AudioUnit unit, AudioUnitRenderActionFlags* ioActionFlags, const AudioTimeStamp* inTimeStamp,
                         UInt32 inOutputBusNumber, UInt32 inNumberFrames, AudioBufferList* ioData);

#endif
