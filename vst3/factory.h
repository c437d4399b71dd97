#pragma once

// The module's one factory: it describes the effect's class and makes its instances.

#include "vst3/abi/base.h"

namespace glimmerfold::vst3 {

// The factory, which lives as long as the module; its reference count only counts.
IPluginFactory3& pluginFactory();

}  // namespace glimmerfold::vst3
