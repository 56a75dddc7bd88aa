// The small script calls at the edges of the engine over the real runtime: the inert tool
// connection and undo recording, the wind zone's unchecked settings, and the profiler of a player
// built without it, whose switches log their refusal while the memory queries answer.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/GIInterface.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/ScriptingAPI/ProfilerBindings.h"
#include "Runtime/Terrain/WindZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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

// The realtime GI manager as the script calls reach it: what it was asked, in order.
class RecordingGIManager final : public RealtimeGIManager
{
public:
    void UpdateRendererEmission(Object&, const ColorRGBAf&) override {}
    bool SetEmissive(Object* renderer, const ColorRGBAf& color) override
    {
        calls.push_back("emissive " + std::to_string(renderer != nullptr ? renderer->GetInstanceID() : 0) + " " +
                        std::to_string(static_cast<int>(color.r * 10)) + std::to_string(static_cast<int>(color.g * 10)));
        return true;
    }
    bool UpdateMaterialsForRenderer(int32_t id) override
    {
        calls.push_back("renderer " + std::to_string(id));
        return true;
    }
    void UpdateAllMaterials() override { calls.push_back("all"); }
    void ResetInputTextureCache() override { calls.push_back("reset"); }
    void ForceEnvironmentUpdate() override { calls.push_back("environment"); }
    std::vector<std::string> calls;
};

// Three instances of two systems.
class ThreeInstanceDebugVisualisation final : public GIDebugVisualisation
{
public:
    std::vector<GIInstanceEntry> GetGIInstanceList() const override
    {
        std::vector<GIInstanceEntry> list(3);
        for (int i = 0; i < 3; ++i)
        {
            list[i].instanceID = 100 + i;
            list[i].system.words[1] = i < 2 ? 1u : 2u;
        }
        return list;
    }
};

class DebugOnlyGIInterface final : public GIInterface
{
public:
    bool HasDebugVisualisation() const override { return true; }
    void DrawGIDebugVisualisation(Camera&) override {}
    bool AreAllSystemsReady() const override { return true; }
    GIDebugVisualisation* GetDebugVisualisation() override { return &debug; }
    ThreeInstanceDebugVisualisation debug;
};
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

TEST(PeripheralCallsLive, TheIndirectScaleIsClampedToFiveWithAWarningAndTheThresholdStoredUnchecked)
{
    auto* settings = static_cast<LightmapSettings*>(
        Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    settings->Reset();
    Object* previous = GetManagerFromContext(kManagerLightmapSettings);
    GetManagerContext().SetManager(kManagerLightmapSettings, settings);
    LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(PeripheralProbeCall("GISettings"), "scale 5000 0 NaN 2500; threshold -3000");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Entries()[0].text, "Clamping DynamicGI.indirectScale to 0-5 range, was set to 7.000000.");
    EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
    EXPECT_EQ(log.Entries()[1].text, "Clamping DynamicGI.indirectScale to 0-5 range, was set to -1.000000.");
    EXPECT_EQ(GetGISettings()->m_IndirectOutputScale, 2.5f);
    EXPECT_EQ(GetGISettings()->m_TemporalCoherenceThreshold, -3.0f);
    GetManagerContext().SetManager(kManagerLightmapSettings, previous);
    DestroyObjectChecked(settings, true);
}

TEST(PeripheralCallsLive, WithoutRealtimeGIEveryGICallDoesNothingAndAnswersFalse)
{
    ASSERT_EQ(GetRealtimeGIManager(), nullptr);
    ASSERT_EQ(GetGIDebugVisualisation(), nullptr);
    LogCapture log;
    EXPECT_EQ(PeripheralProbeCall("GIWithoutRuntime"),
              "renderer nothing; terrain False; emissive nothing; environment nothing; sync False; debug False False 0");
    EXPECT_EQ(log.Count(), 0u);
}

TEST(PeripheralCallsLive, WithAGIManagerTheCallsReachItAndANullRendererOrTerrainRaises)
{
    GameObject* object = CreateGameObject("lit", true, 0, "Transform", "MeshRenderer", nullptr);
    Object* renderer = object->QueryComponentByType(MeshRenderer::s_TypeRecord);
    ASSERT_NE(renderer, nullptr);
    RecordingGIManager manager;
    SetRealtimeGIManager(&manager);
    const std::string answered = PeripheralProbeCall("GIWithRuntime", renderer);
    SetRealtimeGIManager(nullptr);
    EXPECT_EQ(answered, "null renderer System.NullReferenceException; null terrain System.NullReferenceException; "
                        "sync True");
    const std::string id = std::to_string(renderer->GetInstanceID());
    EXPECT_EQ(manager.calls, (std::vector<std::string>{"renderer " + id, "emissive 0 100", "emissive " + id + " 05",
                                                       "environment", "reset", "all"}));
    DestroyObjectChecked(object, true);
}

TEST(PeripheralCallsLive, TheDebugVisualisationCyclesThroughTheInstancesTheScriptSkips)
{
    DebugOnlyGIInterface gi;
    SetGIInterface(&gi);
    EXPECT_EQ(PeripheralProbeCall("GIDebugPlayAndSkipBack"), "True False True 3");
    // From the first of three instances one back is the last.
    EXPECT_EQ(gi.debug.m_CurrentIndex, 2);
    EXPECT_EQ(gi.debug.m_ShownInstanceID, 102);
    EXPECT_EQ(PeripheralProbeCall("GIDebugStop"), "False False");
    EXPECT_EQ(gi.debug.m_ShownInstanceID, 0);
    SetGIInterface(nullptr);
}
