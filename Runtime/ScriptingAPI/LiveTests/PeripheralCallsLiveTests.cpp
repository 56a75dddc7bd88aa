// The small script calls at the edges of the engine over the real runtime: the inert tool
// connection and undo recording, the wind zone's unchecked settings, and the profiler of a player
// built without it, whose switches log their refusal while the memory queries answer.
#include "Runtime/Core/Allocator/MemoryManager.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GI/Enlighten/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/GIInterface.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ProceduralMaterials/Bindings/ProceduralMaterialBindings.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/ScriptingAPI/ProfilerBindings.h"
#include "Runtime/Terrain/WindZone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Tests hand a method name, and sometimes one native object, to PeripheralProbeCall, compare the
// single string the script returns, and then check the state left in native objects, in LogCapture
// or in a recording double. The three statics carry the data folder's state between the
// environment and PeripheralDataFolder. Doubles that live on a test's stack are installed in
// process-wide slots by address, so the slot goes back to null before the double leaves scope.
// Reals in the script's answers mostly come back multiplied by 1000, so 2.5 reads as 2500.
std::string s_PeripheralRoot;
std::string s_PeripheralData;
FileSystem* s_PeripheralFileSystem = nullptr;

// Handed over as a plain function pointer, so it can carry no state of its own and reads the
// static path at the time it is called.
core::string PeripheralDataFolder()
{
    return s_PeripheralData.c_str();
}

// The order in SetUp counts: classes first, then the folder, then the global managers. TearDown
// needs only the root path that SetUp filled in.
class PeripheralCallsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // A fatal failure inside a helper returns from that helper alone. The macro makes SetUp
        // return as well, so the managers are not loaded after the folder failed to open.
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(
            TemporaryPath("nimbo-peripheralcalls-XXXXXX"), PERIPHERAL_PROBE_ASSEMBLY_PATH, {},
            &PeripheralDataFolder, s_PeripheralRoot, s_PeripheralData, s_PeripheralFileSystem));
        ASSERT_NO_FATAL_FAILURE(LoadLiveGlobalManagers());
    }
    void TearDown() override { CloseLiveDataFolder(s_PeripheralRoot); }
};
// The registration is a side effect of this initialiser, so no test has to ask for it. The pointer
// is kept so that a test can assert that it took place.
const ::testing::Environment* const s_PeripheralEnvironment =
    AddLiveFileEnvironment(__FILE__, new PeripheralCallsEnvironment);

// A null argument means that the method is invoked without arguments, not with a null one, so a
// probe method that takes a parameter needs a real object here.
std::string PeripheralProbeCall(const char* method, Object* argument = nullptr)
{
    ScriptingInvocation call("Assembly - PeripheralProbe.dll", "", "PeripheralCallsProbe", method);
    if (argument != nullptr)
        call.AddObject(ScriptingWrapperFor(argument));
    ScriptingObjectPtr result = call.Invoke();
    // The result is cast without a check, so a probe method called through here has to return a
    // string. A null result becomes an empty string, which then fails the comparison with the
    // expected text.
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}

// The realtime GI manager as the script calls reach it: what it was asked, in order.
class RecordingGIManager final : public RealtimeGIManager
{
public:
    // Not recorded, so a call to this one would not show in the compared list.
    void UpdateRendererEmission(Object&, const ColorRGBAf&) override {}
    bool SetEmissive(Object* renderer, const ColorRGBAf& color) override
    {
        // Red and green are written as tenths, cut to whole numbers and joined without a space:
        // red 1 and green 0 give "100", red 0 and green 0.5 give "05". Blue and alpha are left
        // out, and a null renderer is written as 0.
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
            // Instances 100 and 101 share a system and 102 has its own. The other words stay as
            // the value-initialised entry has them.
            list[i].system.words[1] = i < 2 ? 1u : 2u;
        }
        return list;
    }
};

// Holds the visualisation by value, so the pointer it hands out is good only as long as this
// object lives. The member is public so that a test can read the index and the shown instance
// after the script's calls.
class DebugOnlyGIInterface final : public GIInterface
{
public:
    bool HasDebugVisualisation() const override { return true; }
    void DrawGIDebugVisualisation(Camera&) override {}
    bool AreAllSystemsReady() const override { return true; }
    GIDebugVisualisation* GetDebugVisualisation() override { return &debug; }
    ThreeInstanceDebugVisualisation debug;
};

// A generated output without pixels: 0 x 0.
class EmptyProceduralTexture final : public ProceduralTexture
{
public:
    using ProceduralTexture::ProceduralTexture;
    int GetDataWidth() const override { return 0; }
    int GetDataHeight() const override { return 0; }
    TextureDimension GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, int, bool, int) const override { return false; }
};

// Fields not set here keep their defaults, which the script's listing shows: "Wet" comes out with
// an empty group, no range flag, limits 0 and 1000 and step 0.
SubstanceInput MakeInput(const char* name, int32_t type)
{
    SubstanceInput input;
    input.name = name;
    input.label = name;
    input.type = type;
    return input;
}

// "Bricks": six inputs, no cache record, one output and an empty output slot.
struct BricksMaterial
{
    // The material is made first because the texture refers back to it, and its texture list is
    // filled last, once the texture has its instance ID.
    BricksMaterial()
    {
        material = static_cast<ProceduralMaterial*>(
            Object::Produce(TypeOf<ProceduralMaterial>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        material->SetName("Bricks");
        SubstanceInput rough = MakeInput("Rough", kProceduralFloat);
        rough.label = "Roughness";
        rough.group = "Surface";
        rough.flags = SubstanceInput::kFlagClamp;
        rough.maximum = 1.0f;
        rough.step = 0.25f;
        SubstanceInput pattern = MakeInput("Pattern", kProceduralEnum);
        pattern.enumValues = {{0, "Brick"}, {1, "Stone"}};
        SubstanceInput offset = MakeInput("Offset", kProceduralVector2);
        offset.componentLabels = {"X", "Y"};
        // The order is part of the expectations: the script lists the inputs in this order, and a
        // test reads Tint natively as index 2.
        material->m_Inputs = {rough, MakeInput("Wet", kProceduralBoolean), MakeInput("Tint", kProceduralColor4), offset,
                              pattern, MakeInput("Source", kProceduralTexture)};
        // The test's own subclass is built by placement new instead of Object::Produce, so the
        // allocation, the label and the instance ID are handled by hand here.
        void* memory = AllocateWithLabel(sizeof(EmptyProceduralTexture), kMemTexture, kDefaultMemoryAlignment, __FILE__, __LINE__);
        texture = new (memory) EmptyProceduralTexture(kMemTexture, ObjectCreationMode::RegisterLocked);
        Object::AssignNewInstanceID(texture);
        texture->SetName("Bricks_Diffuse");
        texture->m_Type = 1;
        texture->m_AlphaSource = 2;
        texture->m_Format = 4;
        texture->m_SubstanceFormat = 10;
        texture->m_SubstanceMaterial = material;
        // The empty second slot still counts: the script sees two outputs.
        material->m_Textures = {PPtr<ProceduralTexture>(texture), PPtr<ProceduralTexture>()};
    }
    // Runs even when a failed assertion leaves the test early. The texture goes first, so it never
    // refers to a destroyed material.
    ~BricksMaterial()
    {
        DestroyObjectChecked(texture, true);
        DestroyObjectChecked(material, true);
    }
    ProceduralMaterial* material = nullptr;
    EmptyProceduralTexture* texture = nullptr;
};

// Update does nothing, so no generation runs. Commands and priorities share one list, which lets a
// test check their order relative to each other; commands are kept as their enum number.
class RecordingSubstanceSystem final : public SubstanceSystem
{
public:
    void Update(bool) override {}
    void QueueCommand(Command command) override { calls.push_back("command " + std::to_string(command)); }
    void SetGenerationThreadPriority(int32_t priority) override { calls.push_back("priority " + std::to_string(priority)); }
    std::vector<std::string> calls;
};
} // namespace

TEST(PeripheralCallsLive, ThePlayerConnectionIsNeverConnectedAndUndoRecordingIgnoresEveryArgument)
{
    ASSERT_NE(s_PeripheralEnvironment, nullptr);
    LogCapture log;
    // The connection is asked about again after the sends and the records, which shows that none
    // of them changed the answer. The log count below shows that they were silent too.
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
    // The part before the semicolon is the zone as created, the part after it what the script
    // wrote. Apart from the mode, the figures are thousandths: a radius of 20 reads 20000, and the
    // stored -3 reads -3000. Neither negative values nor NaN are altered on the way.
    EXPECT_EQ(PeripheralProbeCall("Wind", zone), "0 20000 1000 1000 500 10; 7 -3000 -2000 -1500 -250 NaN");
    EXPECT_EQ(zone->m_Mode, 7);
    EXPECT_EQ(zone->m_Radius, -3.0f);
    EXPECT_EQ(zone->m_WindMain, -2.0f);
    // NaN is unequal even to itself, so EXPECT_EQ could not check this one.
    EXPECT_TRUE(std::isnan(zone->m_WindPulseFrequency));
    // Deactivating alone takes the zone out of the wind manager. The component still exists at
    // this point, so it can be read here but not after the destruction that follows.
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
    // Ends the capture started above, which gtest needs before another can begin. The text is
    // dropped because LogCapture already holds the entries.
    testing::internal::GetCapturedStdout();
    // The allocator's size is read again after the script has run, not taken from tempSize, so
    // that a size changed by the script's request is compared with its new value.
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
    // The slot is shared by the whole process. The previous manager is put back before these
    // settings are destroyed, otherwise the context would keep a pointer to a dead object.
    GetManagerContext().SetManager(kManagerLightmapSettings, settings);
    LogCapture log;
    testing::internal::CaptureStdout();
    // The script's 7 is stored as 5 and its -1 as 0, each with a warning. NaN passes through the
    // clamp and 2.5 lies within the range, so neither logs and the count stays at two. The
    // threshold of -3 is kept as given.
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
    // Checked first, because a manager or interface left installed by another test would change
    // the answers below.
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
    // Cleared as soon as the script returns, since the manager is a local. What it recorded stays
    // readable below.
    SetRealtimeGIManager(nullptr);
    EXPECT_EQ(answered, "null renderer System.NullReferenceException; null terrain System.NullReferenceException; "
                        "sync True");
    const std::string id = std::to_string(renderer->GetInstanceID());
    // The calls that raise for a null renderer and a null terrain leave no entry, so they stop
    // short of the manager. Setting an emissive colour on a null renderer does reach it, recorded
    // with ID 0.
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
    // Index 0 minus one wraps to 2, and that entry of the list carries the ID 100 + 2.
    EXPECT_EQ(gi.debug.m_ShownInstanceID, 102);
    EXPECT_EQ(PeripheralProbeCall("GIDebugStop"), "False False");
    // Stopping sets the shown ID to 0, which no entry in the list has.
    EXPECT_EQ(gi.debug.m_ShownInstanceID, 0);
    SetGIInterface(nullptr);
}

TEST(PeripheralCallsLive, AProceduralMaterialsInputsFlagsAndOutputsAnswerTheScript)
{
    BricksMaterial bricks;
    LogCapture log;
    // Within brackets stand name, label, group, type, range flag, minimum, maximum, step, enum
    // names and component labels. Rough's clamp flag gives True, its maximum of 1 gives 1000 and
    // its step of 0.25 gives 250.
    EXPECT_EQ(PeripheralProbeCall("ProceduralQueries", bricks.material),
              "inputs 6 [Rough|Roughness|Surface|Float|True|0|1000|250||] [Wet|Wet||Boolean|False|0|1000|0||] "
              "[Tint|Tint||Color4|False|0|1000|0||] [Offset|Offset||Vector2|False|0|1000|0||X,Y] "
              "[Pattern|Pattern||Enum|False|0|1000|0|Brick,Stone|] [Source|Source||Texture|False|0|1000|0||]"
              "; has True False True; values 1000 True 500 3000 1 null; cached True False; cache 4"
              "; load False 0 True 1; readable True rate 42 preset <preset/> processing False cachedData False supported True"
              "; outputs 2 True True True Diffuse False 4 pixels 1");
    EXPECT_EQ(log.Count(), 0u) << (log.Count() > 0 ? log.Entries()[0].text : "");
    EXPECT_EQ(bricks.material->m_LoadingBehavior, 1);
    // Input 2 is Tint. BricksMaterial gives it no value, so the 0.25 is what the script's call
    // wrote to the native input.
    EXPECT_EQ(bricks.material->m_Inputs[2].value.z, 0.25f);
}

TEST(PeripheralCallsLive, EverySetterOfAFrozenProceduralMaterialRaisesNamingItselfWhileGettersAnswer)
{
    BricksMaterial bricks;
    // Set natively before the script freezes the material, because the script's setters raise from
    // then on. The closing True and <kept/> in the answer show that the getters still return these
    // values.
    bricks.material->SetReadable(true);
    bricks.material->ImportPreset("<kept/>");
    std::string expected;
    // The names must stand in the order in which the probe tries the setters, since the messages
    // are compared as one text. Properties such as cacheSize get the same "()" in their message as
    // methods do.
    for (const char* setter : {"SetProceduralBoolean", "SetProceduralFloat", "SetProceduralVector", "SetProceduralColor",
                               "SetProceduralEnum", "SetProceduralTexture", "CacheProceduralProperty", "ClearCache",
                               "cacheSize", "animationUpdateRate", "RebuildTextures", "RebuildTexturesImmediately",
                               "isLoadTimeGenerated", "SetPreset", "isReadable"})
        expected += "System.InvalidOperationException: ProceduralMaterial Bricks has been frozen with "
                    "FreezeAndReleaseSourceData() and " + std::string(setter) + "() cannot be used anymore.\n";
    EXPECT_EQ(PeripheralProbeCall("ProceduralFrozen", bricks.material), expected + "frozen True 0 4 True <kept/> 6");
}

TEST(PeripheralCallsLive, AProceduralOutputRefusesItsPixelsUnlessRawAndReadable)
{
    BricksMaterial bricks;
    bricks.texture->m_Format = 10; // compressed
    LogCapture log;
    testing::internal::CaptureStdout();
    ScriptingInvocation call("Assembly - PeripheralProbe.dll", "", "PeripheralCallsProbe", "ProceduralQueries");
    call.AddObject(ScriptingWrapperFor(bricks.material));
    call.Invoke();
    // With the format back at 4 the RAW check passes, so the second request gets as far as the
    // readable check. The flag is cleared only now because ProceduralQueries itself leaves the
    // material readable.
    bricks.texture->m_Format = 4;
    bricks.material->SetReadable(false);
    std::vector<ColorRGBA32> pixels(1);
    EXPECT_FALSE(bricks.texture->GetPixels32(0, 0, 1, 1, pixels.data()));
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Entries()[0].text, "Substance Bricks should be set to RAW in order to use GetPixels32 on its texture outputs.");
    EXPECT_EQ(log.Entries()[1].text, "The isReadable property of Substance Bricks should be set to true in order to use "
                                     "GetPixels32 on its texture outputs.");
}

TEST(PeripheralCallsLive, TheGenerationSystemsUsageSetsItsThreadPriorityAndStoppingQueuesTheStopCommand)
{
    // The same probe method runs twice. With no system set the usage reads 0 both times; with the
    // recording one it reads 2 and then 1, and the requests arrive in the order listed below.
    EXPECT_EQ(PeripheralProbeCall("ProceduralSystem"), "usage 0 0");
    RecordingSubstanceSystem system;
    SetSubstanceSystem(&system);
    EXPECT_EQ(PeripheralProbeCall("ProceduralSystem"), "usage 2 1");
    SetSubstanceSystem(nullptr);
    EXPECT_EQ(system.calls, (std::vector<std::string>{"priority 2", "priority 0", "command 5"}));
    EXPECT_FALSE(system.m_IsRunning);
}
