/*
 * Describes the plug-in's single class to a VST 3 host and makes instances of it. A host reads the
 * class through one of the three class-info calls, which differ in fields and text width, then
 * passes the class ID to createInstance, which builds a Vst3Shell and hands out the interface
 * asked for. The texts come mostly from the plugin constants and are cut to the fixed arrays of
 * the info structures. One static Factory serves each caller and holds no state beyond its
 * reference count.
 */
#include "vst3/factory.h"

#include "plugin/identity.h"
#include "vst3/abi/vst.h"
#include "vst3/vst3_shell.h"
#include "vst3/utf16.h"

#include <atomic>
#include <new>
#include <string>

namespace glimmerfold::vst3 {

namespace {

// Joined from the three numbers when the module loads, so 1, 2 and 3 read "1.2.3"; getClassInfo2
// and getClassInfoUnicode both use it.
const std::string version = std::to_string(plugin::versionMajor) + "." + std::to_string(plugin::versionMinor) + "." +
                            std::to_string(plugin::versionMicro);

class Factory final : public IPluginFactory3 {
public:
    tresult PLUGIN_API queryInterface(const TUID queried, void** obj) override {
        if (!obj) return kInvalidArgument;
        // Factory has one base, so the same pointer answers for the four IDs.
        if (FUnknown::iid.matches(queried) || IPluginFactory::iid.matches(queried) || IPluginFactory2::iid.matches(queried) ||
            IPluginFactory3::iid.matches(queried)) {
            *obj = this;
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return references.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Nothing is deleted at zero, because the object is the static in pluginFactory; with no
    // teardown to order, relaxed counting is enough.
    uint32 PLUGIN_API release() override { return references.fetch_sub(1, std::memory_order_relaxed) - 1; }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        if (!info) return kInvalidArgument;
        copyText(info->vendor, sizeof info->vendor, plugin::vendorName);
        copyText(info->url, sizeof info->url, "");
        copyText(info->email, sizeof info->email, "");
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }

    int32 PLUGIN_API countClasses() override { return 1; }

    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
        if (index != 0 || !info) return kInvalidArgument;
        Vst3Shell::classId.copyTo(info->cid);
        info->cardinality = kManyInstances;
        copyText(info->category, sizeof info->category, kVstAudioEffectClass);
        copyText(info->name, sizeof info->name, plugin::effectName);
        return kResultOk;
    }

    tresult PLUGIN_API createInstance(FIDString cid, FIDString interfaceId, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        if (!Vst3Shell::classId.matches(cid)) return kNoInterface;
        auto* instance = new (std::nothrow) Vst3Shell;
        if (!instance) return kOutOfMemory;
        // On success this adds a second reference, so the release below leaves one; on failure
        // that release takes the count to zero and deletes the instance.
        const tresult result = instance->queryInterface(interfaceId, obj);
        instance->release();  // the creation's own reference; the host holds the queried one
        return result;
    }

    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) override {
        if (index != 0 || !info) return kInvalidArgument;
        Vst3Shell::classId.copyTo(info->cid);
        info->cardinality = kManyInstances;
        copyText(info->category, sizeof info->category, kVstAudioEffectClass);
        copyText(info->name, sizeof info->name, plugin::effectName);
        info->classFlags = 0;  // processor and controller are one object
        copyText(info->subCategories, sizeof info->subCategories, plugin::vst3SubCategories);
        copyText(info->vendor, sizeof info->vendor, plugin::vendorName);
        copyText(info->version, sizeof info->version, version);
        copyText(info->sdkVersion, sizeof info->sdkVersion, kVstVersionString);
        return kResultOk;
    }

    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        if (index != 0 || !info) return kInvalidArgument;
        Vst3Shell::classId.copyTo(info->cid);
        info->cardinality = kManyInstances;
        copyText(info->category, sizeof info->category, kVstAudioEffectClass);
        // Name, vendor and versions are UTF-16 here while the category texts stay 8-bit. copyUtf16
        // takes a size in units, hence std::size: sizeof would count bytes and overrun the array.
        copyUtf16(info->name, std::size(info->name), plugin::effectName);
        info->classFlags = 0;
        copyText(info->subCategories, sizeof info->subCategories, plugin::vst3SubCategories);
        copyUtf16(info->vendor, std::size(info->vendor), plugin::vendorName);
        copyUtf16(info->version, std::size(info->version), version);
        copyUtf16(info->sdkVersion, std::size(info->sdkVersion), kVstVersionString);
        return kResultOk;
    }

    // An effect without an editor needs nothing of the host here.
    tresult PLUGIN_API setHostContext(FUnknown* /*context*/) override { return kNotImplemented; }

private:
    std::atomic<uint32> references{1};
};

}  // namespace

IPluginFactory3& pluginFactory() {
    static Factory factory;
    return factory;
}

}  // namespace glimmerfold::vst3
