// The audio manager's configuration-changed notification on the real runtime, the engine started
// as the player starts it from a data folder our builder writes in a child process (its audio
// manager opening SDL's dummy driver): a probe of a test assembly listens through
// AudioSettings.OnAudioConfigurationChanged.
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/MonoBehaviourModules.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveSceneFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kAssembly = "Assembly - AudioProbe.dll";
std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

void Describe(DataFolderDescription& description)
{
    description.describedManagers = {R"({"class": "AudioManager", "m_SampleRate": 48000})"};
}

int WriteFolder()
{
    return WriteLiveSceneFolder(s_Data, s_ScriptingDataFolder, &ScriptingDataFolder,
                                AUDIO_PROBE_ASSEMBLY_PATH, kAssembly, "AudioFilterProbe", &Describe);
}

const ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(
    new ChildWrittenFolderEnvironment("/tmp/nimbo-audio-live-XXXXXX", &WriteFolder, s_Root, s_Data));

double s_Now = 1.0;

int Heard()
{
    ScriptingInvocation call(kAssembly, "", "AudioProbe", "Count");
    return call.InvokeReturningInt();
}

class AudioLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        s_ScriptingDataFolder = s_Data.c_str();
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
        InitializeRuntime();
        AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
        SetScriptingDataFolderFunction(&ScriptingDataFolder);
        const core::string base = s_Data.c_str();
        testing::internal::CaptureStdout();
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0) &&
                    StartFirstScene(false) == nullptr;
        s_LoadConsole = testing::internal::GetCapturedStdout();
    }

    static bool s_Started;
    static std::string s_LoadConsole;
};
bool AudioLive::s_Started = false;
std::string AudioLive::s_LoadConsole;

TEST_F(AudioLive, AConfigurationChangeReachesTheScriptsWithDeviceWasChangedFalse)
{
    ASSERT_TRUE(s_Started) << s_LoadConsole;
    AudioManager* manager = GetAudioManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->GetFMODSystem(), nullptr) << "the folder's audio manager opened the output";
    ScriptingInvocation listen(kAssembly, "", "AudioProbe", "Listen");
    listen.Invoke();
    ASSERT_EQ(Heard(), 0);

    manager->RequestConfigurationChanged(false);
    manager->InvokeConfigurationChanged();
    EXPECT_EQ(Heard(), 1);

    // A new configuration re-creates the output and tells the scripts once more.
    AudioConfiguration configuration = manager->GetConfiguration();
    EXPECT_EQ(configuration.sampleRate, 48000);
    configuration.dspBufferSize = 1024;
    ASSERT_TRUE(manager->SetConfiguration(configuration));
    EXPECT_EQ(manager->GetConfiguration().dspBufferSize, 1024);
    EXPECT_EQ(Heard(), 2);
}
std::vector<std::pair<std::string, int32_t>> s_Exceptions;
void RecordException(const LogMessage& record)
{
    s_Exceptions.emplace_back(record.message != nullptr ? record.message : "", record.instanceID);
}

int ProbeInt(const char* method)
{
    ScriptingInvocation call(kAssembly, "", "AudioFilterProbe", method);
    return call.InvokeReturningInt();
}

// One block through the filter's read callback on a thread of its own, as the mixer runs it.
// With heldAttached the thread holds an attachment of its own around the blocks, so each
// callback's attachment nests inside it and the runtime's thread record is made only once.
std::vector<float> FilterOnAnotherThread(FMOD::DSP* dsp, const std::vector<float>& in, int channels, int blocks = 1,
                                         bool heldAttached = false, int* heapGrowth = nullptr)
{
    std::vector<float> out(in.size(), -7.0f);
    std::thread mixer(
        [&]
        {
            if (heldAttached)
                AttachCurrentThreadToScripting(GetAudioManager()->GetExistingScriptingBufferPool()->Domain());
            const int before = heapGrowth != nullptr ? ProbeInt("HeapKiB") : 0;
            FMOD_DSP_STATE state{dsp, nullptr, 0};
            for (int i = 0; i < blocks; ++i)
                AudioCustomFilter::ReadCallback(&state, const_cast<float*>(in.data()), out.data(),
                                                unsigned(in.size() / channels), channels, channels);
            if (heapGrowth != nullptr)
                *heapGrowth = ProbeInt("HeapKiB") - before;
            if (heldAttached)
                DetachCurrentThreadFromScripting();
        });
    mixer.join();
    return out;
}

// The scene's filter probe, a script filter on the mixer thread over the real runtime: the block
// handed over whole with its channel count, what the script wrote is the output, a disabled
// behaviour or a throwing script leaves the output unwritten, and 100 blocks allocate nothing
// managed.
TEST_F(AudioLive, AScriptFilterGetsTheWholeBlockOnTheMixerThreadAndItsWritesAreTheOutput)
{
    ASSERT_TRUE(s_Started) << s_LoadConsole;
    ASSERT_NE(GetAudioManager(), nullptr);
    dynamic_array<Object*> behaviours(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<MonoBehaviour>(), behaviours);
    MonoBehaviour* probe = nullptr;
    FMOD::DSP* dsp = nullptr;
    for (Object* object : behaviours)
        if (void* unit = MonoBehaviourGetOrCreateAudioFilter(*static_cast<MonoBehaviour*>(object)))
        {
            probe = static_cast<MonoBehaviour*>(object);
            dsp = static_cast<FMOD::DSP*>(unit);
        }
    ASSERT_NE(dsp, nullptr) << "the probe's script has OnAudioFilterRead";
    ASSERT_NE(CustomFilterOfDSP(dsp), nullptr);
    ScriptingBufferPool* pool = GetAudioManager()->GetScriptingBufferPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->ReaderCapacity(), ScriptingBufferPool::kReaderCapacity);
    ASSERT_GE(pool->FilterCapacity(), 2048);

    std::vector<float> in(2048);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(i % 100) / 1000.0f;
    const int before = ProbeInt("Calls");
    std::vector<float> out = FilterOnAnotherThread(dsp, in, 2);
    EXPECT_EQ(ProbeInt("Calls"), before + 1);
    EXPECT_EQ(ProbeInt("Length"), 2048);
    EXPECT_EQ(ProbeInt("Channels"), 2);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], in[i] * 2.0f + 0.5f) << i;

    // The visible length follows the block and never passes the capacity.
    out = FilterOnAnotherThread(dsp, std::vector<float>(512, 0.0f), 1);
    EXPECT_EQ(ProbeInt("Length"), 512);
    EXPECT_EQ(pool->FilterArray(size_t(pool->FilterCapacity()) + 1), nullptr);

    // A disabled behaviour: the callback returns at once.
    probe->SetEnabled(false);
    const int disabledBefore = ProbeInt("Calls");
    out = FilterOnAnotherThread(dsp, in, 2);
    EXPECT_EQ(ProbeInt("Calls"), disabledBefore);
    EXPECT_EQ(out, std::vector<float>(in.size(), -7.0f));
    probe->SetEnabled(true);
    bool bypass = false;
    ASSERT_EQ(dsp->getBypass(&bypass), FMOD_OK);
    EXPECT_FALSE(bypass) << "enabling removes the bypass";

    // A throwing script: logged, the block unwritten, the next block fine again.
    {
        ScriptingInvocation set(kAssembly, "", "AudioFilterProbe", "SetThrow");
        set.AddBoolean(true);
        set.Invoke();
    }
    s_Exceptions.clear();
    SetScriptingExceptionDispatch(&RecordException);
    out = FilterOnAnotherThread(dsp, in, 2);
    SetScriptingExceptionDispatch(nullptr);
    ASSERT_EQ(s_Exceptions.size(), 1u);
    EXPECT_NE(s_Exceptions[0].first.find("filter probe threw"), std::string::npos) << s_Exceptions[0].first;
    EXPECT_EQ(s_Exceptions[0].second, probe->GetInstanceID()) << "the behaviour is the context";
    EXPECT_EQ(out, std::vector<float>(in.size(), -7.0f));
    {
        ScriptingInvocation set(kAssembly, "", "AudioFilterProbe", "SetThrow");
        set.AddBoolean(false);
        set.Invoke();
    }

    // A hundred blocks allocate nothing managed: the heap read in KiB before and after on the
    // mixer thread, its attachment held around them (each callback's own attachment nests, and
    // is undone, inside it).
    int growth = -1;
    FilterOnAnotherThread(dsp, in, 2, 100, true, &growth);
    EXPECT_EQ(growth, 0) << "KiB grown across 100 blocks";
    EXPECT_EQ(ProbeInt("Length"), 2048);
}
} // namespace
