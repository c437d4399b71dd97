#pragma once

// Our bundle as an LV2 host finds it: lilv loads every bundle in LV2_PATH (the test sets it to
// the build's bundle folder) and looks the plug-in up by its URI.

#include <lilv/lilv.h>

#include <cstdint>
#include <memory>

namespace glimmerfold::lv2test {

inline constexpr const char* uri = "urn:fennelcove:glimmerfold";

struct WorldDeleter {
    void operator()(LilvWorld* world) const { lilv_world_free(world); }
};
struct InstanceDeleter {
    void operator()(LilvInstance* instance) const { lilv_instance_free(instance); }
};
struct NodeDeleter {
    void operator()(LilvNode* node) const { lilv_node_free(node); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;
using Instance = std::unique_ptr<LilvInstance, InstanceDeleter>;

class LilvPluginWorld {
public:
    LilvPluginWorld() : world_(lilv_world_new()) {
        lilv_world_load_all(world_.get());
        const Node pluginUri(lilv_new_uri(world_.get(), uri));
        plugin_ = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_.get()), pluginUri.get());
    }

    LilvWorld* world() const { return world_.get(); }
    // Null when the bundle was not found.
    const LilvPlugin* plugin() const { return plugin_; }
    Node node(const char* uriText) const { return Node(lilv_new_uri(world_.get(), uriText)); }

    // As a host without features makes one, as lv2apply does.
    Instance instantiate(double sampleRate) const { return Instance(lilv_plugin_instantiate(plugin_, sampleRate, nullptr)); }

private:
    std::unique_ptr<LilvWorld, WorldDeleter> world_;
    const LilvPlugin* plugin_ = nullptr;
};

}  // namespace glimmerfold::lv2test
