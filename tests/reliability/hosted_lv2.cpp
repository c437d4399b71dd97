/*
 * Runs one lilv instance per object and replaces it when the sample rate changes. Creation and
 * freeing go through a process-wide lock, while connecting ports, running and deactivating do not.
 * Control values sit in the object, so they carry over to a replacement instance.
 */
#include "hosted_lv2.h"

#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace glimmerfold::reliability {

namespace {

// One world for the process, as a host keeps one; lilv is not made for several threads at
// once, so instances are made and freed one at a time.
std::mutex worldLock;

const lv2test::LilvPluginWorld& world() {
    static const lv2test::LilvPluginWorld loaded;
    if (!loaded.plugin()) throw std::runtime_error("no LV2 bundle of the plug-in in LV2_PATH");
    return loaded;
}

lv2test::Instance instantiated(double sampleRate, unsigned seed) {
    // Held from seeding through activation, so no other instance made here can draw from rand() in
    // between.
    const std::lock_guard lock(worldLock);
    std::srand(seed);
    lv2test::Instance made = world().instantiate(sampleRate);
    if (!made) throw std::runtime_error("instantiate failed");
    lilv_instance_activate(made.get());
    return made;
}

}  // namespace

HostedLv2::HostedLv2(double sampleRate, unsigned generatorSeed)
    : seed(generatorSeed), instance(instantiated(sampleRate, seed)) {}

HostedLv2::~HostedLv2() {
    lilv_instance_deactivate(instance.get());
    const std::lock_guard lock(worldLock);
    instance.reset();
}

void HostedLv2::changeSampleRate(double sampleRate) {
    lilv_instance_deactivate(instance.get());
    {
        // Released before instantiated() takes the same non-recursive mutex, which would otherwise
        // deadlock.
        const std::lock_guard lock(worldLock);
        instance.reset();
    }
    instance = instantiated(sampleRate, seed);
}

bool HostedLv2::process(const float* inL, const float* inR, float* outL, float* outR, int frames) {
    LilvInstance* const plugin = instance.get();
    lilv_instance_connect_port(plugin, 0, const_cast<float*>(inL));
    lilv_instance_connect_port(plugin, 1, const_cast<float*>(inR));
    lilv_instance_connect_port(plugin, 2, outL);
    lilv_instance_connect_port(plugin, 3, outR);
    // Ports 4 to 6 point into controls, so run() reads the values set last.
    for (std::uint32_t i = 0; i < controls.size(); ++i) lilv_instance_connect_port(plugin, 4 + i, &controls[i]);
    lilv_instance_run(plugin, static_cast<std::uint32_t>(frames));
    return true;
}

}  // namespace glimmerfold::reliability
