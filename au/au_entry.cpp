// The unit's two entry points: the audio component factory, which the bundle's Info.plist
// names and through which macOS opens the unit on Apple Silicon and Intel alike, and the
// Component Manager entry, kept for hosts that call it directly (and our own hosts).

#include "au/au_shell.h"
#include "au/platform/component_entry_point.h"
#include "au/platform/plugin_factory.h"

using glimmerfold::au::Glimmerfold;

extern "C" {

#if GLIMMERFOLD_AU_COMPONENT_MANAGER
GLIMMERFOLD_COMPONENT_MANAGER_BEGIN
__attribute__((visibility("default"))) OSStatus GlimmerfoldEntry(ComponentParameters* params, Glimmerfold* unit) {
    return glimmerfold::au::ComponentEntryPoint<Glimmerfold>::Dispatch(params, unit);
}
GLIMMERFOLD_COMPONENT_MANAGER_END
#endif

__attribute__((visibility("default"))) void* GlimmerfoldFactory(const AudioComponentDescription* description) {
    return glimmerfold::au::AudioComponentFactory<Glimmerfold>::Factory(description);
}
}
