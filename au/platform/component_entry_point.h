#pragma once

#include "au_base.h"
#if GLIMMERFOLD_AU_COMPONENT_MANAGER
#include "component_arguments.h"
#endif

#include <memory>
#include <mutex>

namespace glimmerfold::au {

// Opens an instance of the unit under the process-wide open mutex: constructs it, runs
// PostConstructor and hands it to adopt, all before the unlock. When any step throws, the
// instance is freed and nothing is handed over.
template <class Unit, class Adopt>
void openUnit(AudioComponentInstance instance, Adopt&& adopt) {
    const std::lock_guard lock(ComponentInitLocker::sComponentOpenMutex);
    auto unit = std::make_unique<Unit>(instance);
    unit->PostConstructor();
    adopt(unit.get());
    unit.release();
}

#if GLIMMERFOLD_AU_COMPONENT_MANAGER
GLIMMERFOLD_COMPONENT_MANAGER_BEGIN
// The Component Manager entry of a unit class.
template <class Unit>
struct ComponentEntryPoint {
    static OSStatus Dispatch(ComponentParameters* params, Unit* unit) {
        if (!params) return paramErr;
        if (params->what != kComponentOpenSelect) return AUBase::ComponentEntryDispatch(params, unit);
        try {
            const ComponentInstance instance = componentInstanceArgument(params);
            if (!instance) return paramErr;
            openUnit<Unit>(instance, [instance](Unit* opened) {
                SetComponentInstanceStorage(instance, reinterpret_cast<Handle>(opened));
            });
            return noErr;
        } catch (...) {
            return statusFromCurrentException();
        }
    }
};
GLIMMERFOLD_COMPONENT_MANAGER_END
#endif

}  // namespace glimmerfold::au
