// The unit's two entry points: the Component Manager entry, and the audio component factory
// through which hosts open it where there is no Component Manager (Apple Silicon).

#include "au/glimmerfold.h"
#include "au/platform/component_entry_point.h"
#include "au/platform/plugin_factory.h"

using glimmerfold::au::Glimmerfold;

extern "C" {

#if GLIMMERFOLD_AU_COMPONENT_MANAGER
__attribute__((visibility("default"))) OSStatus GlimmerfoldEntry(ComponentParameters* params, Glimmerfold* unit) {
    return glimmerfold::au::ComponentEntryPoint<Glimmerfold>::Dispatch(params, unit);
}
#endif

__attribute__((visibility("default"))) void* GlimmerfoldFactory(const AudioComponentDescription* description) {
    return glimmerfold::au::AudioComponentFactory<Glimmerfold>::Factory(description);
}
}
