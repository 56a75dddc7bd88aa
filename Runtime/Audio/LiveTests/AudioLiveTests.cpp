// The audio manager's configuration-changed notification on the real runtime, the engine started
// as the player starts it from a data folder our builder writes in a child process (its audio
// manager opening SDL's dummy driver): a probe of a test assembly listens through
// AudioSettings.OnAudioConfigurationChanged.
#include "Runtime/Audio/AudioManager.h"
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
                                AUDIO_PROBE_ASSEMBLY_PATH, kAssembly, "AudioIdle", &Describe);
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
} // namespace
