#pragma once

#include "component_manager.h"

#include <mutex>

namespace glimmerfold::au {

// The instance a component was opened for, and the hooks run right after construction and
// right before destruction.
class ComponentBase {
public:
    explicit ComponentBase(AudioComponentInstance instance) : mComponentInstance(instance) {}
    virtual ~ComponentBase() = default;
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    virtual void PostConstructor() {}
    virtual void PreDestructor() {}
    virtual OSStatus Version() { return 0; }

    AudioComponentInstance GetComponentInstance() const { return mComponentInstance; }
    AudioComponentDescription GetComponentDescription() const;

private:
    AudioComponentInstance mComponentInstance;
};

// Serialises the opening of every instance in the process. Recursive: a unit may open
// another unit while it is being constructed.
struct ComponentInitLocker {
    static std::recursive_mutex sComponentOpenMutex;
};

// Turns the exception being handled into the status a host receives.
OSStatus statusFromCurrentException() noexcept;

}  // namespace glimmerfold::au
