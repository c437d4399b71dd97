// One thread processes audio without pause while others change the parameters and ask the
// plug-in everything a host's main thread asks. ThreadSanitizer (in its own build) must
// report nothing, and every block must equal the engine's output for parameter values
// that were current while the block ran.

#include "hosted_clap.h"
#include "parameter_replay.h"
#include "shell_hosts.h"
#include "hosted_vst3.h"
#if defined(GLIMMERFOLD_WITH_LV2)
#include "hosted_lv2.h"
#endif

#include "engine/process_block.h"
#include "plugin/room_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

namespace glimmerfold::reliability {
namespace {

constexpr std::array<float, 6> selectValues{0.0f, 0.06f, 0.3f, 0.5f, 0.95f, 1.0f};
constexpr std::array<float, 5> resoValues{0.0f, 0.3f, 0.5f, 0.8f, 1.0f};
constexpr std::array<float, 4> depthValues{0.2f, 0.5f, 0.9f, 1.0f};

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__) || defined(GLIMMERFOLD_TESTS_EMULATED)
constexpr int blockCount = 300;  // the sanitizers slow every access down, emulation everything
#else
constexpr int blockCount = 2000;
#endif

// Who set a logged value.
enum Writer : int { defaultsWriter, automationWriter, mainWriter };

float pick(int parameter, std::mt19937& random) {
    switch (parameter) {
    case 0: return selectValues[random() % selectValues.size()];
    case 1: return resoValues[random() % resoValues.size()];
    default: return depthValues[random() % depthValues.size()];
    }
}

// What the audio thread made, and the log of what the other threads set meanwhile.
struct Session {
    explicit Session(std::uint32_t seed) : input(blockCount * 512) {
        input.fillNoise(seed, 0.5);
        std::mt19937 random(seed);
        int offset = 0;
        for (int b = 0; b < blockCount; ++b) {
            const int frames = 1 + static_cast<int>(random() % 512);
            blocks.push_back({0, 0, offset, frames});
            offset += frames;
        }
        log.note(defaultsWriter, 0, 0.0f);  // the defaults every instance starts from
        log.note(defaultsWriter, 1, 0.5f);
        log.note(defaultsWriter, 2, 0.5f);
    }

    // Runs `processBlock` for every block on this thread while `others` run on their own
    // threads until the last block is done.
    template <class Process, class... Others>
    void run(Process processBlockAt, Others... others) {
        std::atomic<bool> done{false};
        std::atomic<int> blocksDone{0};
        std::atomic<bool> audioWaits{false};
        std::atomic<int> acted{0};  // how many of the others have acted since the audio began
        std::vector<std::thread> threads;
        // Each of the others acts at most once per block, at a random moment in it, so the
        // stretch of log a block may have seen stays short however slow the build is; and
        // again while the audio waits for them.
        (threads.emplace_back([&done, &blocksDone, &audioWaits, &acted, others]() mutable {
             std::mt19937 random(std::random_device{}());
             bool counted = false;
             while (!done.load(std::memory_order_relaxed)) {
                 std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
                 const bool audioBegan = blocksDone.load(std::memory_order_relaxed) > 0;
                 others(random);
                 if (audioBegan && !counted) {
                     counted = true;
                     acted.fetch_add(1, std::memory_order_relaxed);
                 }
                 const int seen = blocksDone.load(std::memory_order_relaxed);
                 while (!done.load(std::memory_order_relaxed) && blocksDone.load(std::memory_order_relaxed) == seen &&
                        !audioWaits.load(std::memory_order_relaxed))
                     std::this_thread::sleep_for(std::chrono::microseconds(20));
             }
         }), ...);
        for (RecordedBlock& block : blocks) {
            // Halfway, until every other thread has acted since the audio began: however the
            // machine schedules the threads, they then act while audio runs.
            if (&block == &blocks[blocks.size() / 2]) {
                audioWaits = true;
                while (acted.load(std::memory_order_relaxed) < static_cast<int>(sizeof...(Others)))
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                audioWaits = false;
            }
            block.logBefore = log.size();
            processBlockAt(block.offset, block.frames);
            block.logAfter = log.size();
            blocksDone.fetch_add(1, std::memory_order_relaxed);
        }
        done = true;
        for (std::thread& thread : threads) thread.join();
    }

    void expectReplayMatches(const EngineState& start, const EngineBlock& engine) const {
        ASSERT_GT(log.size(), blocks.front().logBefore) << "no parameter changed while audio ran";
        const ReplayResult result = replayBlocks(start, log, blocks, input.inL, input.inR, input.outL, input.outR, engine);
        EXPECT_TRUE(result.matched) << "block " << result.failedBlock << " of " << blocks.size()
                                    << " matches no parameter values current while it ran";
        ::testing::Test::RecordProperty("parameter_writes", static_cast<int>(log.size()));
        ::testing::Test::RecordProperty("widest_search", static_cast<int>(result.widestSearch));
        ::testing::Test::RecordProperty("most_hypotheses", static_cast<int>(result.mostHypotheses));
    }

    // The value a parameter was given last, once every thread is done.
    float lastLogged(int parameter) const {
        for (std::uint64_t i = log.size(); i-- > 0;)
            if (log[i].parameter == parameter) return log[i].value;
        return std::nanf("");
    }

    StereoBuffers<float> input;
    std::vector<RecordedBlock> blocks;
    ParameterLog log{1u << 20};
};

std::unique_ptr<EngineState> seededState(unsigned seed) {
    auto state = std::make_unique<EngineState>();
    std::srand(seed);
    reset(*state);
    return state;
}

TEST(Threading, VstBlocksMatchTheEngineWhileOtherThreadsSetAndAsk) {
    constexpr unsigned seed = 4101;
    std::srand(seed);
    const VstShell shell;
    const auto start = seededState(seed);
    AEffect* const effect = shell.effect();
    Session session(7);

    auto automation = [effect, &session](std::mt19937& random) {
        const int parameter = static_cast<int>(random() % 3);
        const float value = pick(parameter, random);
        {
            const std::lock_guard lock(session.log.writeLock);
            session.log.note(automationWriter, parameter, value);
            effect->setParameter(effect, parameter, value);
        }
        const float back = effect->getParameter(effect, static_cast<VstInt32>(random() % 3));
        EXPECT_TRUE(back >= 0.0f && back <= 1.0f);
    };
    auto mainThread = [effect, &session](std::mt19937& random) {
        std::array<float, 3> chunk{pick(0, random), pick(1, random), pick(2, random)};
        {
            const std::lock_guard lock(session.log.writeLock);
            for (int p = 0; p < 3; ++p) session.log.note(mainWriter, p, chunk[static_cast<std::size_t>(p)]);
            effect->dispatcher(effect, effSetChunk, 0, sizeof chunk, chunk.data(), 0.0f);
        }
        void* block = nullptr;
        EXPECT_EQ(effect->dispatcher(effect, effGetChunk, 0, 0, &block, 0.0f), 12);
        char text[80];
        for (VstInt32 index = 0; index < 3; ++index) {
            effect->dispatcher(effect, effGetParamDisplay, index, 0, text, 0.0f);
            effect->dispatcher(effect, effGetParamName, index, 0, text, 0.0f);
            effect->dispatcher(effect, effGetParamLabel, index, 0, text, 0.0f);
        }
        char name[] = "Threaded";
        effect->dispatcher(effect, effSetProgramName, 0, 0, name, 0.0f);
        effect->dispatcher(effect, effGetProgramName, 0, 0, text, 0.0f);
        effect->dispatcher(effect, effGetEffectName, 0, 0, text, 0.0f);
        char capability[] = "x2in2out";
        EXPECT_EQ(effect->dispatcher(effect, effCanDo, 0, 0, capability, 0.0f), 1);
    };
    session.run([&](int offset, int frames) { shell.process(session.input, offset, frames); }, automation, mainThread);

    session.expectReplayMatches(*start, [](EngineState& state, const float* inL, const float* inR, float* outL,
                                           float* outR, int frames, float select, float reso, float depth) {
        processBlock(state, inL, inR, outL, outR, frames, {44100.0, plugin::roomIndexFromSelect(select), reso, depth},
                     FloatOutputStage::finishFrameFloat);
    });
}

TEST(Threading, AudioUnitRendersMatchTheEngineWhileOtherThreadsSetAndAsk) {
    constexpr unsigned seed = 4102;
    AuShell shell(44100.0, 512, seed);
    const auto start = seededState(seed);
    au::test::UnitHost& unit = shell.unit();
    Session session(8);

    // A saved state holding the defaults, restored now and then as a host restores a preset.
    CFPropertyListRef defaults = nullptr;
    ASSERT_EQ(unit.get(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, defaults), noErr);

    auto automation = [&unit, &session](std::mt19937& random) {
        const int parameter = static_cast<int>(random() % 3);
        const float value = parameter == 0 ? static_cast<float>(random() % 17) : pick(parameter, random);
        {
            const std::lock_guard lock(session.log.writeLock);
            session.log.note(automationWriter, parameter, value);
            EXPECT_EQ(unit.setParameter(static_cast<AudioUnitParameterID>(parameter), value), noErr);
        }
        AudioUnitParameterValue back = 0;
        EXPECT_EQ(unit.getParameter(static_cast<AudioUnitParameterID>(random() % 3), kAudioUnitScope_Global, 0, &back),
                  noErr);
    };
    auto mainThread = [&unit, &session, defaults](std::mt19937& random) {
        Float64 seconds = -1;
        EXPECT_EQ(unit.get(kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, seconds), noErr);
        EXPECT_EQ(unit.get(kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, seconds), noErr);
        AudioUnitParameterInfo info{};
        unit.get(kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, static_cast<AudioUnitElement>(random() % 4), info);
        AudioStreamBasicDescription format{};
        EXPECT_EQ(unit.get(kAudioUnitProperty_StreamFormat, kAudioUnitScope_Output, 0, format), noErr);
        CFPropertyListRef saved = nullptr;
        EXPECT_EQ(unit.get(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, saved), noErr);
        if (saved) CFRelease(saved);
        if (random() % 4 == 0) {
            const std::lock_guard lock(session.log.writeLock);
            session.log.note(mainWriter, 0, 0.0f);
            session.log.note(mainWriter, 1, 0.5f);
            session.log.note(mainWriter, 2, 0.5f);
            EXPECT_EQ(unit.set(kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, defaults), noErr);
        }
    };
    session.run([&](int offset, int frames) { ASSERT_EQ(shell.render(session.input, offset, frames), 0); }, automation,
                mainThread);
    CFRelease(defaults);

    session.expectReplayMatches(*start, [](EngineState& state, const float* inL, const float* inR, float* outL,
                                           float* outR, int frames, float select, float reso, float depth) {
        processBlock(state, inL, inR, outL, outR, frames, {44100.0, plugin::truncateToInt32(select), reso, depth},
                     FloatOutputStage::finishFrameFloatExtended);
    });
}

// The formats whose hosts hand automation over on the audio thread, in the block (VST 3's
// parameter changes, CLAP's events, LV2's control ports): the audio thread sets one value
// before every other block, at its first frame, and logs it just before.
template <class Shell>
class AudioThreadAutomation {
public:
    AudioThreadAutomation(Shell& target, Session& recorded) : shell(target), session(recorded) {}
    void operator()(int offset, int frames) {
        std::unique_lock lock(session.log.writeLock, std::defer_lock);
        if (random() % 2 == 0) {
            const int parameter = static_cast<int>(random() % 3);
            const float value = parameter == 0 ? static_cast<float>(random() % 17) : pick(parameter, random);
            lock.lock();
            session.log.note(automationWriter, parameter, value);
            set(parameter, value);
            // A VST 3 host hands its changes over when the plug-in asks for them, inside
            // process(): until then no restore may come between the log and the plug-in.
            if constexpr (std::is_same_v<Shell, HostedVst3>) shell.onHandOver([&lock] { lock.unlock(); });
            else lock.unlock();
        }
        ASSERT_TRUE(processAt(shell, session.input, offset, frames));
    }

private:
    void set(int parameter, float value) {
        if constexpr (std::is_same_v<Shell, HostedVst3>)
            shell.setNormalized(static_cast<vst3::ParamID>(parameter), parameter == 0 ? value / 16.0 : value);
        else shell.setValue(parameter, value);
    }
    Shell& shell;
    Session& session;
    std::mt19937 random{11};
};

// Saved states a host restores as presets, each holding these values (Select as the room number).
constexpr std::array<std::array<float, 3>, 4> presetValues{{
    {0.0f, 0.5f, 0.5f}, {3.0f, 0.8f, 0.2f}, {16.0f, 1.0f, 1.0f}, {9.0f, 0.3f, 0.9f}}};

// Restores one of the presets under the log's lock, having logged its values.
template <class Restore>
void restorePreset(Session& session, std::mt19937& random, Restore&& restore) {
    const std::size_t preset = random() % presetValues.size();
    const std::lock_guard lock(session.log.writeLock);
    for (int p = 0; p < 3; ++p) session.log.note(mainWriter, p, presetValues[preset][static_cast<std::size_t>(p)]);
    restore(preset);
}

// The engine as the VST 3, CLAP and LV2 plug-ins run it: Select as the room number.
void roomNumberEngine(EngineState& state, const float* inL, const float* inR, float* outL, float* outR, int frames,
                      float select, float reso, float depth) {
    processBlock(state, inL, inR, outL, outR, frames, {44100.0, static_cast<std::int32_t>(select), reso, depth},
                 FloatOutputStage::finishFrameFloat);
}

TEST(Threading, Vst3BlocksMatchTheEngineWhileTheHostThreadRestoresAndAsks) {
    using namespace vst3;
    std::vector<vst3host::MemoryStream> presets;
    for (const auto& values : presetValues) {
        HostedVst3 maker(44100.0);
        maker.setParameters(values[0], values[1], values[2]);
        ASSERT_TRUE(maker.process<float>(nullptr, nullptr, nullptr, nullptr, 0));
        ASSERT_EQ(maker.instance().controller->getParamNormalized(0), values[0] / 16.0);
        presets.emplace_back();
        ASSERT_EQ(maker.instance().component->getState(&presets.back()), kResultOk);
    }
    constexpr unsigned seed = 4103;
    HostedVst3 shell(44100.0, seed);
    const auto start = seededState(seed);
    vst3host::Instance& plugin = shell.instance();
    Session session(9);

    auto hostThread = [&plugin, &session, &presets](std::mt19937& random) {
        for (ParamID id = 0; id < 4; ++id) {
            String128 text{};
            EXPECT_EQ(plugin.controller->getParamStringByValue(id, plugin.controller->getParamNormalized(id), text),
                      kResultOk);
        }
        vst3host::MemoryStream saved;
        EXPECT_EQ(plugin.component->getState(&saved), kResultOk);
        EXPECT_GT(plugin.processor->getTailSamples(), 0u);
        restorePreset(session, random, [&](std::size_t preset) {
            vst3host::MemoryStream restore(presets[preset].bytes);
            EXPECT_EQ(plugin.component->setState(&restore), kResultOk);
        });
    };
    session.run(AudioThreadAutomation<HostedVst3>(shell, session), hostThread);
    session.expectReplayMatches(*start, roomNumberEngine);
    // What a host saving the project now reads back: the value each parameter was given last.
    for (ParamID id = 0; id < 3; ++id) {
        const double plain = plugin.controller->normalizedParamToPlain(id, plugin.controller->getParamNormalized(id));
        EXPECT_EQ(static_cast<float>(plain), session.lastLogged(static_cast<int>(id))) << "parameter " << id;
    }
}

TEST(Threading, ClapBlocksMatchTheEngineWhileTheMainThreadLoadsAndAsks) {
    std::vector<std::vector<unsigned char>> presets;
    for (const auto& values : presetValues) {
        HostedClap maker(44100.0);
        maker.setParameters(values[0], values[1], values[2]);
        ASSERT_TRUE(maker.process<float>(nullptr, nullptr, nullptr, nullptr, 0));
        ASSERT_EQ(maker.instance().value(2), values[2]);
        clap_host::OutputStream saved;
        ASSERT_TRUE(maker.instance().extension<clap_plugin_state_t>(CLAP_EXT_STATE).save(maker.instance().plugin(),
                                                                                         saved.stream()));
        presets.push_back(saved.bytes);
    }
    constexpr unsigned seed = 4104;
    HostedClap shell(44100.0, seed);
    const auto start = seededState(seed);
    clap_host::Instance& plugin = shell.instance();
    const auto& params = plugin.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    const auto& state = plugin.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    const auto& tail = plugin.extension<clap_plugin_tail_t>(CLAP_EXT_TAIL);
    Session session(10);

    auto mainThread = [&](std::mt19937& random) {
        for (clap_id id = 0; id < 3; ++id) {
            char text[64];
            EXPECT_TRUE(params.value_to_text(plugin.plugin(), id, plugin.value(id), text, sizeof text));
        }
        clap_host::OutputStream saved;
        EXPECT_TRUE(state.save(plugin.plugin(), saved.stream()));
        EXPECT_GT(tail.get(plugin.plugin()), 0u);
        restorePreset(session, random, [&](std::size_t preset) {
            clap_host::InputStream restore(presets[preset], 1 + random() % 8);
            EXPECT_TRUE(state.load(plugin.plugin(), restore.stream()));
        });
    };
    session.run(AudioThreadAutomation<HostedClap>(shell, session), mainThread);
    session.expectReplayMatches(*start, roomNumberEngine);
}

#if defined(GLIMMERFOLD_WITH_LV2)
// An LV2 instance's values come only through its ports, on the audio thread; what other
// threads may do meanwhile is make, run and free other instances.
TEST(Threading, Lv2RunsMatchTheEngineWhileOtherInstancesComeAndGo) {
    constexpr unsigned seed = 4105;
    HostedLv2 shell(44100.0, seed);
    const auto start = seededState(seed);
    Session session(11);
    auto otherInstances = [](std::mt19937& random) {
        HostedLv2 other(48000.0, static_cast<unsigned>(random()));
        other.setParameters(static_cast<float>(random() % 17), 0.9f, 0.7f);
        StereoBuffers<float> audio(64);
        audio.fillNoise(static_cast<std::uint32_t>(random()));
        EXPECT_TRUE(processAt(other, audio, 0, audio.frames()));
    };
    session.run(AudioThreadAutomation<HostedLv2>(shell, session), otherInstances);
    session.expectReplayMatches(*start, roomNumberEngine);
}
#endif

// Hosts that scan plug-ins open and close instances from several threads at once; the
// instances share only the C library generator, the unit's openings its open mutex, and the
// LV2 ones our host's lilv world, which makes and frees one at a time.
// A fresh instance of a shell taking Select as the room number, over the whole buffers.
template <class Shell>
bool processesFinitely(StereoBuffers<float>& audio, int n) {
    Shell shell(48000.0, static_cast<unsigned>(n + 1));
    shell.setParameters(static_cast<float>(n), 0.9f, 0.7f);
    return processAt(shell, audio, 0, audio.frames()) &&
           std::all_of(audio.outL.begin(), audio.outL.end(), [](float x) { return std::isfinite(x); });
}

TEST(Threading, InstancesOpenProcessAndCloseOnSeveralThreadsAtOnce) {
    constexpr int threadCount = 4;
    constexpr int instancesPerThread = 8;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&failures, t] {
            StereoBuffers<float> audio(256);
            audio.fillNoise(static_cast<std::uint32_t>(t));
            for (int n = 0; n < instancesPerThread; ++n) {
                {
                    const VstShell vst;
                    vst.setParameters(static_cast<float>(n) / 8.0f, 0.9f, 0.7f);
                    vst.process(audio);
                }
                bool finite = std::all_of(audio.outL.begin(), audio.outL.end(), [](float x) { return std::isfinite(x); });
                AuShell unit(48000.0, 512, static_cast<unsigned>(t * 100 + n));
                unit.setParameters(static_cast<float>(n), 0.9f, 0.7f);
                finite = unit.render(audio) == 0 && finite &&
                         std::all_of(audio.outR.begin(), audio.outR.end(), [](float x) { return std::isfinite(x); });
                finite = processesFinitely<HostedVst3>(audio, n) && processesFinitely<HostedClap>(audio, n) && finite;
#if defined(GLIMMERFOLD_WITH_LV2)
                finite = processesFinitely<HostedLv2>(audio, n) && finite;
#endif
                if (!finite) failures.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0) << "instances gave no audio or audio that is not finite";
}

}  // namespace
}  // namespace glimmerfold::reliability
