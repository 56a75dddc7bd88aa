// The command buffer script calls over the real runtime: a script records commands, reads the
// stream's size and meets the argument checks and the released buffer; it runs a buffer at once
// through Graphics.ExecuteCommandBuffer.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Shaders/Bindings/CommandBufferBindings.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Runs probe methods of a managed assembly and checks what they leave behind on the native side. A
// ScriptingInvocation names the method, takes its arguments in order and returns either a text of
// steps joined by '|' or an object. Steps splits such a text for comparison; a returned command
// buffer is turned into its native RenderingCommandBuffer, whose stream is then read record by
// record. Log captures, reference counts and a recording device cover effects that the returned
// value cannot show.
constexpr const char* kCommandBufferProbe = "Assembly - Probe.dll";

// Splits a probe's answer at each '|', so "ran|ok" becomes {"ran", "ok"}. A null result or an
// empty text gives no steps, which then fails the comparison with a non-empty list.
std::vector<std::string> Steps(ScriptingObjectPtr result)
{
    std::vector<std::string> steps;
    if (result == nullptr)
        return steps;
    std::stringstream text(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str());
    for (std::string step; std::getline(text, step, '|');)
        steps.push_back(step);
    return steps;
}

TEST(CommandBufferLive, AScriptRecordsCommandsAndMeetsTheArgumentChecks)
{
    FastPropertyName name;
    name.Init("live_CommandValue");
    LogCapture log;
    ScriptingInvocation call(kCommandBufferProbe, "", "Probe", "CommandBufferRecording");
    call.AddInt(name.index);
    // The plain numbers are the running stream size after a call, not the size of one command. An
    // empty list costs 12 bytes (112 to 124) and three floats cost 24 (124 to 148), the same 12
    // plus 3 x 4 bytes of values. The clear adds 32 (148 to 180), and a refused call adds nothing.
    const std::vector<std::string> expected = {
        "0 Unnamed command buffer",
        "12",  // SetGlobalFloat
        "112", // DrawProcedural: 4 + 96
        "System.NullReferenceException mesh is null",
        "System.NullReferenceException renderer is null",
        "System.ArgumentNullException bufferWithArgs",
        "System.ArgumentNullException values",
        "System.ArgumentException Zero-sized array is not allowed.",
        "124",                                  // an empty list is not checked
        "148",                                  // three floats
        "148",                                  // nine colour targets: nothing
        "180",                                  // ClearRenderTarget
        "180",                                  // the name
        "0 Probe commands",                     // Clear keeps the name
        "System.NullReferenceException GetRef", // released
        "System.NullReferenceException GetRef",
    };
    EXPECT_EQ(Steps(call.Invoke()), expected);
    // Nine colour targets raise no exception and leave the size at 148, so this log line is the
    // only sign that the call was dropped.
    EXPECT_EQ(log.CountContaining("Invalid color buffer count for SetRenderTarget"), 1u);
}

// Makes its calls on a buffer that is already released. Bad arguments are reported by their own
// exception, and only good ones get as far as "GetRef", so the order of the checks is something a
// script can observe.
TEST(CommandBufferLive, ArgumentChecksComeBeforeTheReleasedBuffersOwn)
{
    LogCapture log;
    ScriptingInvocation call(kCommandBufferProbe, "", "Probe", "CommandBufferReleasedChecks");
    call.AddInt(1);
    const std::vector<std::string> expected = {
        "System.ArgumentException Zero-sized array is not allowed.",
        "System.ArgumentNullException values",
        "System.NullReferenceException mesh is null",
        "System.NullReferenceException renderer is null",
        "ok", // nine colour targets: logged only
        "System.NullReferenceException GetRef",
        "ok", // a second release
        "System.NullReferenceException GetRef",
    };
    EXPECT_EQ(Steps(call.Invoke()), expected);
    // The target count is tested before the native buffer is needed: the call logs once and
    // returns, which is why its step reads "ok".
    EXPECT_EQ(log.CountContaining("Invalid color buffer count for SetRenderTarget"), 1u);
}

TEST(CommandBufferLive, RecordsTheColourTargetsDepthCodesAndClearFlags)
{
    ScriptingInvocation call(kCommandBufferProbe, "", "Probe", "CommandBufferRecords");
    ScriptingObjectPtr cb = call.Invoke();
    RenderingCommandBuffer* buffer = CommandBufferBindings::GetNativeBuffer(cb);
    ASSERT_NE(buffer, nullptr);
    RenderCommandStreamReader reader = buffer->GetReader();
    std::vector<uint32_t> commands;
    std::vector<int32_t> depthCodes;
    // The start values differ from the expected 8 and 6, so a record missing from the stream shows
    // up as a failure.
    int32_t colourCount = 0;
    int32_t clearFlags = -1;
    while (reader.Next() == RenderCommandStreamReader::kCommand)
    {
        commands.push_back(reader.GetCommand());
        if (reader.GetCommand() == kRenderCommandSetRenderTargetMultiple)
            colourCount = reader.GetRecord<RenderCommandSetRenderTargetMultiple>().colorCount;
        else if (reader.GetCommand() == kRenderCommandGetTemporaryRT)
            depthCodes.push_back(reader.GetRecord<RenderCommandGetTemporaryRT>().depthBufferCode);
        else if (reader.GetCommand() == kRenderCommandClearRenderTarget)
            clearFlags = reader.GetRecord<RenderCommandClearRenderTarget>().flags;
    }
    // Three temporary targets, one set of colour targets and one clear make up the 5; together
    // with the checks below this leaves no room for another command.
    EXPECT_EQ(commands.size(), 5u);
    EXPECT_EQ(colourCount, 8);
    EXPECT_EQ(depthCodes, (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(clearFlags, 6);
    // The second call finds no native buffer left and must do nothing, so a script may release
    // twice.
    CommandBufferBindings::ReleaseBuffer(cb);
    CommandBufferBindings::ReleaseBuffer(cb);
    EXPECT_EQ(CommandBufferBindings::GetNativeBuffer(cb), nullptr);
}

// Installs its own GraphicsSettings as the manager, so that the script and the test read the same
// object. The script's answer and the native mode of kBuiltinShaderDeferredShading must both be 2.
TEST(GraphicsSettingsLive, AnUnknownShaderTypeReadsTheFirstTypesMode)
{
    auto* settings = static_cast<GraphicsSettings*>(
        Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    Object* previous = GetManagerFromContext(kManagerGraphicsSettings);
    GetManagerContext().SetManager(kManagerGraphicsSettings, settings);
    ScriptingInvocation call(kCommandBufferProbe, "", "Probe", "GraphicsSettingsModeOfType8");
    ScriptingObjectPtr result = call.Invoke();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str()), "2");
    EXPECT_EQ(settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Mode, 2);
    // The slot is handed back before the settings are destroyed, or the context would point at a
    // dead object.
    GetManagerContext().SetManager(kManagerGraphicsSettings, previous);
    DestroyObjectChecked(settings, true);
}

TEST(CommandBufferLive, MeshDrawsCheckTheInstanceCountAgainstTheMatrices)
{
    // Recording keeps only the mesh's instance id, so any registered object can stand for it
    // behind a script Mesh.
    Object* standIn =
        Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    ASSERT_NE(standIn, nullptr);
    ScriptingClassHandle meshClass = FindEngineClassByName("Mesh");
    ASSERT_NE(meshClass, nullptr);
    // Pairs the managed Mesh class with an object of another native type. This works only while
    // the calls under test ask for the instance ID and touch no mesh data.
    ScriptingObjectPtr wrapper = ScriptingObjectNewWithWrapper(meshClass, standIn);
    ASSERT_NE(wrapper, nullptr);
    ScriptingInvocation call(kCommandBufferProbe, "", "Probe", "CommandBufferMeshDraws");
    call.AddObject(wrapper);
    // The refused draw records nothing: the size goes from 96 to 128, which is exactly the 32
    // bytes of the instanced draw that follows it.
    const std::vector<std::string> expected = {
        "96",                       // DrawMesh with a block
        "System.ArgumentException", // three instances of two matrices
        "128",                      // DrawMeshInstanced: 4 + 28
    };
    EXPECT_EQ(Steps(call.Invoke()), expected);
    DestroyObjectChecked(standIn, true);
}

// Checks the stored values, defaults included, draw by draw. The first has submesh 0 and pass -1,
// the second names submesh 3, the third adds pass 2. The last has no material, stored as ID 0, and
// is the one that carries a property block.
TEST(CommandBufferLive, EveryDrawMeshOverloadRecordsItsDefaultsAndTheObjectsInstanceIDs)
{
    // Any registered object can stand for the mesh behind a script Mesh (only its id is kept).
    Object* meshStandIn =
        Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    Object* material = Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    ASSERT_NE(meshStandIn, nullptr);
    ASSERT_NE(material, nullptr);
    ScriptingClassHandle meshClass = FindEngineClassByName("Mesh");
    ASSERT_NE(meshClass, nullptr);
    ScriptingObjectPtr mesh = ScriptingObjectNewWithWrapper(meshClass, meshStandIn);
    ScriptingObjectPtr materialWrapper = ScriptingWrapperFor(material);
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(materialWrapper, nullptr);
    ScriptingInvocation call(kCommandBufferProbe, "", "Probe", "CommandBufferDrawMeshOverloads");
    call.AddObject(mesh);
    call.AddObject(materialWrapper);
    ScriptingObjectPtr cb = call.Invoke();
    RenderingCommandBuffer* buffer = CommandBufferBindings::GetNativeBuffer(cb);
    ASSERT_NE(buffer, nullptr);

    struct Expected
    {
        int32_t material;
        int16_t subMesh;
        int16_t pass;
        bool block;
    };
    const int32_t materialID = material->GetInstanceID();
    const Expected expected[] = {
        {materialID, 0, -1, false}, {materialID, 3, -1, false}, {materialID, 3, 2, false}, {0, 1, 0, true}};
    RenderCommandStreamReader reader = buffer->GetReader();
    size_t draw = 0;
    while (reader.Next() == RenderCommandStreamReader::kCommand)
    {
        ASSERT_EQ(reader.GetCommand(), uint32_t(kRenderCommandDrawMesh));
        // Ends the test at a surplus draw before the table is read past its end; the count after
        // the loop catches a missing one.
        ASSERT_LT(draw, std::size(expected));
        const auto& record = reader.GetRecord<RenderCommandDrawMesh>();
        EXPECT_EQ(record.meshInstanceID, meshStandIn->GetInstanceID()) << draw;
        EXPECT_EQ(record.materialInstanceID, expected[draw].material) << draw;
        EXPECT_EQ(record.subMeshIndex, expected[draw].subMesh) << draw;
        EXPECT_EQ(record.shaderPass, expected[draw].pass) << draw;
        EXPECT_EQ(record.propertySheetIndex >= 0, expected[draw].block) << draw;
        // The translation identifies the draw: x is 1 for the first and 4 for the fourth, so a
        // swapped or repeated record fails.
        EXPECT_EQ(record.matrix[12], float(draw + 1)) << draw; // m03, column-major
        EXPECT_EQ(record.matrix[0], 1.0f) << draw;
        ++draw;
    }
    EXPECT_EQ(draw, std::size(expected));
    CommandBufferBindings::ReleaseBuffer(cb);
    DestroyObjectChecked(material, true);

    // A wrapper whose mesh is gone draws nothing, as a null mesh.
    DestroyObjectChecked(meshStandIn, true);
    ScriptingInvocation stale(kCommandBufferProbe, "", "Probe", "CommandBufferDrawMeshRaised");
    stale.AddObject(mesh);
    ScriptingObjectPtr raised = stale.Invoke();
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(raised)).c_str()),
              "System.NullReferenceException mesh is null");
}

// Follows the reference count: 1 from creation, 3 after two adds to the list, 5 once the array
// holds an object for each entry. Releasing both objects brings it back to 3, clearing the lists
// to 1, and the final Release gives up the creator's own reference.
TEST(CommandBufferLive, AnEventListGoesToScriptsAsObjectsHoldingTheirOwnReferences)
{
    auto* buffer = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    buffer->SetGlobalFloat(1, 1);
    CommandBufferEventLists lists(4);
    lists.Add(2, buffer);
    lists.Add(2, buffer);
    ScriptingArrayPtr array = CommandBufferBindings::BuffersToScriptArray(lists.Get(2));
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(GetScriptingArrayLength(array), 2u);
    EXPECT_EQ(buffer->GetRefCount(), 5);
    // Both elements stand for the same native buffer but are separate objects: after the first is
    // released, the second still resolves to it.
    for (size_t i = 0; i < 2; ++i)
    {
        ScriptingObjectPtr element = *static_cast<ScriptingObjectPtr*>(
            ScriptingArrayElementAddress(array, i, sizeof(ScriptingObjectPtr)));
        EXPECT_EQ(CommandBufferBindings::GetNativeBuffer(element), buffer);
        EXPECT_EQ(CommandBufferBindings::get_sizeInBytes(element), 12);
        CommandBufferBindings::ReleaseBuffer(element);
        EXPECT_EQ(CommandBufferBindings::GetNativeBuffer(element), nullptr);
    }
    EXPECT_EQ(buffer->GetRefCount(), 3);
    EXPECT_EQ(GetScriptingArrayLength(CommandBufferBindings::BuffersToScriptArray(lists.Get(0))), 0u);
    lists.ClearAll();
    EXPECT_EQ(buffer->GetRefCount(), 1);
    buffer->Release();
}

// The buffer's global value lands in the global sheet, a render-loop target no camera holds warns
// and is skipped, and a null or released buffer raises.
TEST(CommandBufferExecutionLive, AScriptRunsABufferAtOnceWithTheGlobalState)
{
    InitBuiltinShaderParamNames();
    CorePlayerSettings settings;
    SetPlayerSettingsForTests(&settings);
    CreateGlobalShaderState();
    RecordingGfxDevice device;
    ScopedCurrentGfxDevice scope(device);
    // The warning is logged once per message; forgetting earlier ones lets the count of 1 hold
    // whichever test ran before.
    ClearLoggedOnceMessages();
    FastPropertyName name;
    name.Init("live_ExecutedValue");

    LogCapture log;
    ScriptingInvocation call(kCommandBufferProbe, "", "Probe", "CommandBufferExecution");
    call.AddInt(name.index);
    EXPECT_EQ(Steps(call.Invoke()), (std::vector<std::string>{"ran", "System.NullReferenceException GetRef",
                                                              "System.NullReferenceException GetRef"}));
    EXPECT_EQ(GetGlobalFloat(name.index), 5.0f);
    EXPECT_EQ(log.CountContaining("CommandBuffer: built-in render texture type 3 not found while executing Live "
                                  "execution (SetRenderTarget)"),
              1u);
    EXPECT_EQ(device.CountOf("SetRenderTargets"), 0u);

    DestroyGlobalShaderState();
    // settings lives on this function's stack, so the global pointer to it is cleared before the
    // function returns.
    SetPlayerSettingsForTests(nullptr);
}
} // namespace
