// The module and its factory as a host meets them: the exports, the descriptions of the one
// class, instances made by its ID, and every interface an instance answers or refuses.

#include "host_test_support.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace glimmerfold::vst3host {
namespace {

using Bytes = std::array<unsigned char, 16>;

Bytes bytesOf(const Uid& id) { return id.bytes; }

// Interface IDs written out as each platform lays them in memory.
TEST(Layer, InterfaceIdsInThePlatformsByteOrder) {
    struct Case {
        const char* name;
        Uid id;
        Bytes bytes;
    };
#if defined(_WIN32)
    // Windows stores an ID as a GUID: one 32-bit and two 16-bit numbers in little-endian order,
    // then eight bytes as they stand. IPluginFactory therefore starts 1C 81 4D 7A 11 52 1F 4A here
    // and 7A 4D 81 1C 52 11 4A 1F elsewhere, while its last eight bytes agree. FUnknown reads the
    // same both ways because its first eight bytes are zero.
    const Case cases[] = {
        {"FUnknown", FUnknown::iid, {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
        {"IPluginFactory", IPluginFactory::iid,
         {0x1C, 0x81, 0x4D, 0x7A, 0x11, 0x52, 0x1F, 0x4A, 0xAE, 0xD9, 0xD2, 0xEE, 0x0B, 0x43, 0xBF, 0x9F}},
        {"IComponent", IComponent::iid,
         {0x31, 0xFF, 0x31, 0xE8, 0xD5, 0xF2, 0x01, 0x43, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}},
        {"IAudioProcessor", IAudioProcessor::iid,
         {0x99, 0x3F, 0x04, 0x42, 0xDA, 0xB7, 0x3C, 0x45, 0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3, 0x3D}},
        {"IEditController", IEditController::iid,
         {0xE3, 0xBB, 0xD7, 0xDC, 0x42, 0x77, 0x8D, 0x44, 0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E}},
        {"IBStream", IBStream::iid,
         {0xA2, 0x6E, 0xBF, 0xC3, 0x99, 0x30, 0x52, 0x47, 0x9B, 0x6B, 0xF9, 0x90, 0x1E, 0xE3, 0x3E, 0x9B}},
    };
    // The result codes are signed 32-bit values and these have the top bit set, so they are
    // compared as unsigned. On Windows they are COM's HRESULT numbers.
    EXPECT_EQ(uint32(kNoInterface), 0x80004002u);
    EXPECT_EQ(uint32(kInvalidArgument), 0x80070057u);
    EXPECT_EQ(uint32(kNotImplemented), 0x80004001u);
#else
    const Case cases[] = {
        {"FUnknown", FUnknown::iid, {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
        {"IPluginFactory", IPluginFactory::iid,
         {0x7A, 0x4D, 0x81, 0x1C, 0x52, 0x11, 0x4A, 0x1F, 0xAE, 0xD9, 0xD2, 0xEE, 0x0B, 0x43, 0xBF, 0x9F}},
        {"IComponent", IComponent::iid,
         {0xE8, 0x31, 0xFF, 0x31, 0xF2, 0xD5, 0x43, 0x01, 0x92, 0x8E, 0xBB, 0xEE, 0x25, 0x69, 0x78, 0x02}},
        {"IAudioProcessor", IAudioProcessor::iid,
         {0x42, 0x04, 0x3F, 0x99, 0xB7, 0xDA, 0x45, 0x3C, 0xA5, 0x69, 0xE7, 0x9D, 0x9A, 0xAE, 0xC3, 0x3D}},
        {"IEditController", IEditController::iid,
         {0xDC, 0xD7, 0xBB, 0xE3, 0x77, 0x42, 0x44, 0x8D, 0xA8, 0x74, 0xAA, 0xCC, 0x97, 0x9C, 0x75, 0x9E}},
        {"IBStream", IBStream::iid,
         {0xC3, 0xBF, 0x6E, 0xA2, 0x30, 0x99, 0x47, 0x52, 0x9B, 0x6B, 0xF9, 0x90, 0x1E, 0xE3, 0x3E, 0x9B}},
    };
    // Away from Windows the same names stand for small integers. A host is built separately and
    // sees just the number, so a changed value would break it without a compile error.
    EXPECT_EQ(kNoInterface, -1);
    EXPECT_EQ(kInvalidArgument, 2);
    EXPECT_EQ(kNotImplemented, 3);
#endif
    for (const Case& c : cases) EXPECT_EQ(bytesOf(c.id), c.bytes) << c.name;
    EXPECT_EQ(kResultOk, 0);
    EXPECT_EQ(kResultFalse, 1);
}

// The extra entry is paired with one exit, and the factory is fetched again only after that exit,
// so the test also shows that a balanced pair leaves the module's factory in place.
TEST(Module, ExportsTheEntryPointsAndEnteringTwiceIsHarmless) {
    const Vst3Module& module = moduleUnderTest();
    EXPECT_NE(module.symbol("GetPluginFactory"), nullptr);
#if defined(_WIN32)
    const auto entry = reinterpret_cast<bool (*)()>(module.symbol("InitDll"));
    const auto exit = reinterpret_cast<bool (*)()>(module.symbol("ExitDll"));
    ASSERT_TRUE(entry && exit);
    EXPECT_TRUE(entry());
#elif defined(__APPLE__)
    const auto entry = reinterpret_cast<bool (*)(void*)>(module.symbol("bundleEntry"));
    const auto exit = reinterpret_cast<bool (*)()>(module.symbol("bundleExit"));
    ASSERT_TRUE(entry && exit);
    EXPECT_TRUE(entry(nullptr));
#else
    const auto entry = reinterpret_cast<bool (*)(void*)>(module.symbol("ModuleEntry"));
    const auto exit = reinterpret_cast<bool (*)()>(module.symbol("ModuleExit"));
    ASSERT_TRUE(entry && exit);
    // A host passes the shared library's handle here; the module must accept null as well.
    EXPECT_TRUE(entry(nullptr));
#endif
    EXPECT_TRUE(exit());
    // A second GetPluginFactory hands out the same factory with a reference of its own.
    using GetFactory = IPluginFactory*(PLUGIN_API*)();
    IPluginFactory* again = reinterpret_cast<GetFactory>(module.symbol("GetPluginFactory"))();
    EXPECT_EQ(again, module.factory());
    // Gives back just the reference this call handed out; other tests go on using the same
    // factory.
    again->release();
}

TEST(Factory, AnswersItsOwnInterfacesOnlyWithOnePointer) {
    IPluginFactory* factory = moduleUnderTest().factory();
    for (const Uid& id : {FUnknown::iid, IPluginFactory::iid, IPluginFactory2::iid, IPluginFactory3::iid}) {
        void* found = nullptr;
        EXPECT_EQ(factory->queryInterface(id.data(), &found), kResultOk);
        EXPECT_EQ(found, factory);
        if (found) factory->release();
    }
    // found starts out as its own address, which is simply a handy non-null value: the null check
    // below then proves that the refused query wrote to it.
    void* found = &found;
    EXPECT_EQ(factory->queryInterface(IComponent::iid.data(), &found), kNoInterface);
    EXPECT_EQ(found, nullptr);
}

TEST(Factory, DescribesOneAudioEffectClass) {
    auto* factory = query<IPluginFactory3>(moduleUnderTest().factory());
    ASSERT_NE(factory, nullptr);
    PFactoryInfo info{};
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "fennelcove");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
    ASSERT_EQ(factory->countClasses(), 1);

    PClassInfo plain{};
    ASSERT_EQ(factory->getClassInfo(0, &plain), kResultOk);
    // The ID is sixteen raw bytes that may include zeros, so it is compared by length and not as a
    // string.
    EXPECT_EQ(std::memcmp(plain.cid, classIdBytes.data(), 16), 0);
    EXPECT_EQ(plain.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(plain.category, "Audio Module Class");
    EXPECT_STREQ(plain.name, "Glimmerfold");

    PClassInfo2 second{};
    ASSERT_EQ(factory->getClassInfo2(0, &second), kResultOk);
    EXPECT_EQ(std::memcmp(second.cid, classIdBytes.data(), 16), 0);
    EXPECT_STREQ(second.category, "Audio Module Class");
    EXPECT_EQ(second.classFlags, 0u);
    EXPECT_STREQ(second.subCategories, "Fx|Reverb");
    EXPECT_STREQ(second.vendor, "fennelcove");
    EXPECT_STREQ(second.version, "1.0.0");
    // rfind with start 0 can match only at the very beginning, so this is a prefix test: "VST 3.7"
    // gives 0, text without the prefix gives npos.
    EXPECT_EQ(std::string(second.sdkVersion).rfind("VST 3.", 0), 0u) << second.sdkVersion;

    PClassInfoW wide{};
    ASSERT_EQ(factory->getClassInfoUnicode(0, &wide), kResultOk);
    EXPECT_EQ(std::memcmp(wide.cid, classIdBytes.data(), 16), 0);
    EXPECT_EQ(ascii(wide.name, 64), "Glimmerfold");
    EXPECT_EQ(ascii(wide.vendor, 64), "fennelcove");
    EXPECT_EQ(ascii(wide.version, 64), "1.0.0");
    EXPECT_STREQ(wide.subCategories, "Fx|Reverb");

    // With one class only index 0 exists: 1 is the first index past the end, and -1 catches a
    // check that tests the upper bound alone.
    for (const int32 bad : {1, -1}) {
        EXPECT_EQ(factory->getClassInfo(bad, &plain), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfo2(bad, &second), kInvalidArgument);
        EXPECT_EQ(factory->getClassInfoUnicode(bad, &wide), kInvalidArgument);
    }
    factory->release();
}

// The class list beside the binary names the class the factory reports, in the text form
// hosts print on every platform (the four numbers, read by the platform's byte order).
TEST(Factory, TheBundlesClassListNamesTheFactorysClass) {
    const std::string bundle = std::getenv("GLIMMERFOLD_VST3_PLUGIN");
    std::ifstream file(bundle + "/Contents/Resources/moduleinfo.json");
    ASSERT_TRUE(file) << "no moduleinfo.json in " << bundle;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    PClassInfo info{};
    ASSERT_EQ(moduleUnderTest().factory()->getClassInfo(0, &info), kResultOk);
    // The bytes go through unsigned char because plain char may be signed: 0xAE would otherwise
    // widen to 0xFFFFFFAE and its high bits would spoil the OR below.
    const auto byte = [&info](int i) { return std::uint32_t(static_cast<unsigned char>(info.cid[i])); };
    const auto bigEndian = [&](int at) { return byte(at) << 24 | byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3); };
#if defined(_WIN32)
    // Undoes the GUID layout. Memory bytes 1C 81 4D 7A 11 52 1F 4A give l1 = 7A4D811C and l2 =
    // 52114A1F, the digits the other platforms read straight from their own order. The last two
    // numbers need no swap.
    const std::uint32_t l1 = byte(3) << 24 | byte(2) << 16 | byte(1) << 8 | byte(0);
    const std::uint32_t l2 = byte(5) << 24 | byte(4) << 16 | byte(7) << 8 | byte(6);
#else
    const std::uint32_t l1 = bigEndian(0), l2 = bigEndian(4);
#endif
    char cid[33];
    std::snprintf(cid, sizeof cid, "%08X%08X%08X%08X", unsigned(l1), unsigned(l2), unsigned(bigEndian(8)),
                  unsigned(bigEndian(12)));
    // The file is searched as text, not parsed: the entry must be spelled with upper-case hex
    // digits and exactly one space after the colon.
    EXPECT_NE(text.find("\"CID\": \"" + std::string(cid) + "\""), std::string::npos) << cid;
    EXPECT_NE(text.find("\"Name\": \"" + std::string(info.name) + "\""), std::string::npos);
    EXPECT_NE(text.find("\"Category\": \"" + std::string(info.category) + "\""), std::string::npos);
}

TEST(Factory, CreatesInstancesByTheClassIdOnly) {
    IPluginFactory* factory = moduleUnderTest().factory();
    Bytes otherClass = classIdBytes;
    // Flips one bit in the last byte, so a comparison that skipped the end of the ID would be
    // caught.
    otherClass[15] ^= 1;
    void* object = &object;
    EXPECT_EQ(factory->createInstance(tuid(otherClass), IComponent::iid.data(), &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    // The right class asked for an interface it lacks: nothing, and nothing left behind.
    object = &object;
    EXPECT_EQ(factory->createInstance(tuid(classIdBytes), iidIConnectionPoint.data(), &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    for (const Uid& id : {IComponent::iid, IAudioProcessor::iid, IEditController::iid, FUnknown::iid}) {
        object = nullptr;
        ASSERT_EQ(factory->createInstance(tuid(classIdBytes), id.data(), &object), kResultOk);
        ASSERT_NE(object, nullptr);
        // The cast from void* holds for all four IDs because each interface derives from FUnknown
        // and so starts with its methods. A return of 0 means that creation left exactly one
        // reference.
        EXPECT_EQ(static_cast<FUnknown*>(object)->release(), 0u) << "the host holds the only reference";
    }
}

TEST(Instance, OneObjectAnswersComponentProcessorAndController) {
    Instance instance;
    // Every table leads back to one FUnknown.
    FUnknown* identity = query<FUnknown>(instance.component);
    ASSERT_NE(identity, nullptr);
    // By COM's rule two interface pointers belong to one object when their FUnknown pointers are
    // equal. The processor and controller pointers may differ from the component's as addresses,
    // so the query decides and not the raw pointer.
    for (FUnknown* table : std::initializer_list<FUnknown*>{instance.processor, instance.controller}) {
        FUnknown* same = query<FUnknown>(table);
        EXPECT_EQ(same, identity);
        if (same) same->release();
        IComponent* component = query<IComponent>(table);
        EXPECT_EQ(component, instance.component);
        if (component) component->release();
    }
    identity->release();
    auto* requirements = query<IProcessContextRequirements>(instance.component);
    ASSERT_NE(requirements, nullptr);
    EXPECT_EQ(requirements->getProcessContextRequirements(), 0u);
    requirements->release();

    // One object: no controller class, no connection point.
    TUID controllerClass{};
    EXPECT_EQ(instance.component->getControllerClassId(controllerClass), kNotImplemented);
    // Besides further plug-in interfaces, the list holds two that belong to other objects, the
    // factory and the stream, and one made-up ID.
    const Uid refused[] = {iidIConnectionPoint, iidIEditController2, iidIUnitInfo, iidIMidiMapping,
                           iidIAudioPresentationLatency, IPluginFactory::iid, IBStream::iid,
                           Uid::fromNumbers(0x12345678, 0x9ABCDEF0, 0x0FEDCBA9, 0x87654321)};
    for (const Uid& id : refused) {
        void* found = &found;
        EXPECT_EQ(instance.controller->queryInterface(id.data(), &found), kNoInterface);
        EXPECT_EQ(found, nullptr);
    }
    // The interface itself is supported, so the refusal can come only from the null result
    // pointer.
    EXPECT_EQ(instance.component->queryInterface(IComponent::iid.data(), nullptr), kInvalidArgument);

    // Counts as the host sees them: four references held (creation and three queries).
    EXPECT_EQ(instance.component->addRef(), 4u);
    EXPECT_EQ(instance.processor->release(), 3u);
}

}  // namespace
}  // namespace glimmerfold::vst3host
