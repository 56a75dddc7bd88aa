// The small script calls at the edges of the engine over the real runtime: the inert tool
// connection and undo recording, the wind zone's unchecked settings, and the profiler of a player
// built without it, whose switches log their refusal while the memory queries answer.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/ProfilerBindings.h"
#include "Runtime/Terrain/WindZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
std::string s_PeripheralRoot;
std::string s_PeripheralData;
FileSystem* s_PeripheralFileSystem = nullptr;

core::string PeripheralDataFolder()
{
    return s_PeripheralData.c_str();
}

class PeripheralCallsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder("/tmp/nimbo-peripheralcalls-XXXXXX",
                                                           PERIPHERAL_PROBE_ASSEMBLY_PATH, {}, &PeripheralDataFolder,
                                                           s_PeripheralRoot, s_PeripheralData, s_PeripheralFileSystem));
        ASSERT_NO_FATAL_FAILURE(LoadLiveGlobalManagers());
    }
    void TearDown() override { CloseLiveDataFolder(s_PeripheralRoot); }
};
const ::testing::Environment* const s_PeripheralEnvironment =
    ::testing::AddGlobalTestEnvironment(new PeripheralCallsEnvironment);

std::string PeripheralProbeCall(const char* method, Object* argument = nullptr)
{
    ScriptingInvocation call("Assembly - PeripheralProbe.dll", "", "PeripheralCallsProbe", method);
    if (argument != nullptr)
        call.AddObject(ScriptingWrapperFor(argument));
    ScriptingObjectPtr result = call.Invoke();
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}
} // namespace

TEST(PeripheralCallsLive, ThePlayerConnectionIsNeverConnectedAndUndoRecordingIgnoresEveryArgument)
{
    ASSERT_NE(s_PeripheralEnvironment, nullptr);
    LogCapture log;
    EXPECT_EQ(PeripheralProbeCall("ConnectionAndUndo"),
              "connected False; send nothing nothing; record nothing nothing nothing nothing nothing nothing; "
              "connected False");
    EXPECT_EQ(log.Count(), 0u);
}

TEST(PeripheralCallsLive, AWindZoneStoresWhatTheScriptGivesAndADestroyedOneRaisesNullReference)
{
    GameObject* object = CreateGameObject("wind", true, 0, "Transform", "WindZone", nullptr);
    auto* zone = static_cast<WindZone*>(object->QueryComponentByType(WindZone::s_TypeRecord));
    ASSERT_NE(zone, nullptr);
    EXPECT_TRUE(zone->IsInWindManager());
    EXPECT_EQ(PeripheralProbeCall("Wind", zone), "0 20000 1000 1000 500 10; 7 -3000 -2000 -1500 -250 NaN");
    EXPECT_EQ(zone->m_Mode, 7);
    EXPECT_EQ(zone->m_Radius, -3.0f);
    EXPECT_EQ(zone->m_WindMain, -2.0f);
    EXPECT_TRUE(std::isnan(zone->m_WindPulseFrequency));
    object->Deactivate(0);
    EXPECT_FALSE(zone->IsInWindManager());
    DestroyObjectChecked(object, true);
    EXPECT_EQ(PeripheralProbeCall("DestroyedWind"), "System.NullReferenceException System.NullReferenceException");
}

TEST(PeripheralCallsLive, TheProfilersSwitchesLogThatItIsNotSupportedWhileTheMemoryQueriesAnswer)
{
    // The request is granted only for a thread with a temporary allocator; the player's main thread
    // has one (its end-to-end test sees true), this process's may not.
    const size_t tempSize = GetMemoryManager().GetTempAllocatorSize();
    const std::string granted = tempSize > 0 ? "True" : "False";
    LogCapture log;
    testing::internal::CaptureStdout();
    const std::string answered = PeripheralProbeCall("ProfilerCalls");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(answered, "supported True; enabled False; binary False; logFile null; samples 0; heap 0 0 0 0; "
                        "sampler null 0 1; temp False " + granted + " " + std::to_string(GetMemoryManager().GetTempAllocatorSize()) +
                        "; totals True True True");
    // enabled twice (false and true alike), the binary log and the log file.
    ASSERT_EQ(log.Count(), 4u);
    for (const LogCapture::Entry& entry : log.Entries())
    {
        EXPECT_EQ(entry.text, kProfilerNotSupportedMessage);
        EXPECT_EQ(entry.type, LogType_Error);
    }
}
