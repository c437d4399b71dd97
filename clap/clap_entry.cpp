// The one symbol the library exports: clap_entry, a data object, and the plug-in factory it
// hands out.

#include "clap/abi/entry.h"
#include "clap/clap_shell.h"

#include <atomic>
#include <cstring>

namespace glimmerfold::clap {

namespace {

// Hosts and wrappers in one process may each call init: only the count changes, and the
// factory is there from the first init to the last deinit.
std::atomic<int> initCount{0};

bool CLAP_ABI entryInit(const char*) {
    initCount.fetch_add(1, std::memory_order_acq_rel);
    return true;
}

void CLAP_ABI entryDeinit() {
    int count = initCount.load(std::memory_order_acquire);
    while (count > 0 && !initCount.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
    }
}

std::uint32_t CLAP_ABI pluginCount(const clap_plugin_factory_t*) { return 1; }

const clap_plugin_descriptor_t* CLAP_ABI pluginDescriptor(const clap_plugin_factory_t*, std::uint32_t index) {
    return index == 0 ? &descriptor() : nullptr;
}

const clap_plugin_t* CLAP_ABI createPlugin(const clap_plugin_factory_t*, const clap_host_t* host, const char* id) {
    if (!id || std::strcmp(id, descriptor().id) != 0) return nullptr;
    return ClapShell::create(host);
}

const clap_plugin_factory_t factory = {pluginCount, pluginDescriptor, createPlugin};

const void* CLAP_ABI entryGetFactory(const char* id) {
    if (initCount.load(std::memory_order_acquire) == 0 || !id || std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) != 0)
        return nullptr;
    return &factory;
}

}  // namespace

}  // namespace glimmerfold::clap

// Declared extern first: a const object at namespace scope would otherwise not be exported.
extern "C" {
CLAP_EXPORT extern const clap_plugin_entry_t clap_entry;
const clap_plugin_entry_t clap_entry = {CLAP_VERSION, glimmerfold::clap::entryInit, glimmerfold::clap::entryDeinit,
                                        glimmerfold::clap::entryGetFactory};
}
