/*
 * Takes shader assets through loading, lookup, scheduled switching and deletion on a recording
 * device, and checks the state each step leaves. The fixture loads its own error shader and
 * installs it as the built-in one, so tests can compare other shaders with it. Tests make parsed
 * shaders with Make and alter the parsed form before loading, since it is gone once the build has
 * run. Shaders are found by name only after a test adds them to m_Mapper.
 */
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/SerializedShaderTestSupport.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace
{
// Added before any test starts the object model: another suite of this executable may start it
// first, and classes added afterwards would never be registered.
const bool s_AssetClassesAdded = (AddClassListRegistrar(&RegisterShaderClasses), true);

SerializedPass MakeAssetPass(const char* name, const char* lightMode)
{
    return ShaderBuilder::MakeTestPass(name, lightMode);
}

class ShaderAssetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_AssetClassesAdded);
        InitShaderTestGlobals();
        m_Device = std::make_unique<RecordingGfxDevice>(kGfxRendererNull, Caps());
        // The scope refers to the device, so it is made after the device and reset before it.
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);

        InitShaderGlobals();
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        Shader* error = Make("Hidden/InternalErrorShader", {MakeAssetPass("Error", nullptr)});
        // Loading must come before GetErrorShader: that call stores the form the shader has at
        // that moment, and before Load it has none.
        Load(error);
        m_Builtins.errorShader = error;
        ASSERT_EQ(Shader::GetErrorShader(), error);
    }
    void TearDown() override
    {
        GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
        // Shaders go before ReleaseErrorShaderRuntime: while the global is set, their clean-up
        // recognises the shared form and leaves it. In the reverse order, a shader on the error
        // form would delete it a second time.
        for (Shader* shader : m_Shaders)
            DeleteObjectImmediate(shader);
        DeleteObjectImmediate(m_Mapper);
        ReleaseErrorShaderRuntime();
        SetBuiltinResourceManager(m_Previous);
        m_Scope.reset();
        m_Device.reset();
        DestroyGlobalShaderState();
    }
    static GraphicsCaps Caps()
    {
        GraphicsCaps caps;
        caps.maxTexImageUnits = 16;
        caps.npotSupport = 2;
        return caps;
    }
    // What the loader does after reading.
    static void Load(Shader* shader)
    {
        // A new shader starts on the error form once that has been fetched, and AwakeFromLoad
        // keeps any form not marked for a rebuild. This call drops the error form and sets the
        // mark.
        shader->PostLoadThreaded();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    // A read shader: its parsed form holds one subshader of the given passes.
    Shader* Make(const char* name, std::vector<SerializedPass> passes)
    {
        Shader* shader = MakeParsedShader(name, std::move(passes));
        m_Shaders.push_back(shader);
        return shader;
    }

    std::unique_ptr<RecordingGfxDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    ScriptMapper* m_Mapper = nullptr;
    ErrorShaderBuiltins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
    std::vector<Shader*> m_Shaders;
};
} // namespace

TEST_F(ShaderAssetTest, AwakeBuildsOnceAndAnUnsupportedShaderTakesTheErrorShader)
{
    Shader* error = Shader::GetErrorShader();
    // The error shader holds the shared form itself, so it counts as unsupported too.
    EXPECT_FALSE(error->IsSupported());

    Shader* good =
        Make("T/Good", {MakeAssetPass("Base", "ForwardBase"), MakeAssetPass("Caster", "shadowcaster")});
    Load(good);
    EXPECT_TRUE(good->IsSupported());
    EXPECT_EQ(good->GetParsedForm(), nullptr);
    EXPECT_TRUE(good->GetProgramBlob().empty());
    EXPECT_EQ(good->GetShaderName(), "T/Good");
    ASSERT_NE(good->GetShadowCasterPass(), nullptr);
    // The caster is the second pass of the only subshader, matched although its tag is written in
    // lower case.
    EXPECT_EQ(good->GetShadowCasterPassIndex(), 1);
    RuntimeShader* built = good->GetRuntimeShader();
    // Nothing is marked for a rebuild, so this awake returns early and the pointer stays the same.
    good->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(good->GetRuntimeShader(), built);

    Shader* bad = Make("T/Bad", {});
    // With the parsed name emptied below, CreateRuntimeShader keeps the name set here, and the
    // warning shows it. The shader has no passes, so its build yields nothing usable.
    bad->SetName("Kept");
    bad->GetParsedForm()->m_Name.clear();
    testing::internal::CaptureStdout();
    Load(bad);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)"
              "WARNING: Shader Unsupported: 'Kept' - Setting to default shader.\n");
    EXPECT_FALSE(bad->IsSupported());
    EXPECT_EQ(bad->GetRuntimeShader(), Shader::GetErrorRuntimeShader());
    EXPECT_EQ(bad->GetShadowCasterPass(), nullptr);

    // A re-read shader holding the error form is rebuilt from what was read again.
    bad->PostLoadThreaded();
    // No data was read in between, so the parsed form is still null and the next awake goes
    // straight to the error form without a new build.
    EXPECT_TRUE(bad->NeedsRuntimeShaderRebuild());
    EXPECT_EQ(bad->GetRuntimeShader(), nullptr);
    bad->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(bad->GetRuntimeShader(), Shader::GetErrorRuntimeShader());
}

TEST_F(ShaderAssetTest, FindShaderPrefersTheLastVisibleMatchAndFallsBackOnLegacyNames)
{
    Shader* first = Make("Same", {});
    Shader* hidden = Make("Same", {});
    // The map is in instance-id order.
    if (hidden->GetInstanceID() < first->GetInstanceID())
        std::swap(first, hidden);
    // The hidden shader has the larger id and is therefore the last match. While flagged it is
    // passed over for the first one; with its flags at 0 it wins.
    hidden->SetHideFlags(61);
    m_Mapper->AddShader(first, "Same");
    m_Mapper->AddShader(hidden, "Same");
    EXPECT_EQ(m_Mapper->FindShader("Same"), first);
    hidden->SetHideFlags(0);
    EXPECT_EQ(m_Mapper->FindShader("Same"), hidden);

    Shader* legacy = Make("Legacy Shaders/Diffuse", {});
    Shader* specular = Make("Legacy Shaders/Specular", {});
    m_Mapper->AddShader(legacy, "Legacy Shaders/Diffuse");
    m_Mapper->AddShader(specular, "Legacy Shaders/Specular");
    // Old names must match exactly: "diffuse" in lower case finds nothing, and " Glossy" is known
    // only with its leading space.
    EXPECT_EQ(m_Mapper->FindShader("Diffuse"), legacy);
    EXPECT_EQ(m_Mapper->FindShader("diffuse"), nullptr);
    EXPECT_EQ(m_Mapper->FindShader(" Glossy"), specular);
    EXPECT_EQ(m_Mapper->FindShader("Glossy"), nullptr);
    EXPECT_EQ(GetRenamedBuiltinShaderName("Legacy Shaders/Diffuse"), nullptr);
    // A renamed name is not renamed again: "Skybox/Cubemap" is nobody's old name.
    EXPECT_EQ(m_Mapper->FindShader("RenderFX/Skybox Cubed"), nullptr);

    dynamic_array<PPtr<Shader>> list(kMemShader);
    // With listOnly true the mapper's shaders are not used, so an empty list gives null. The next
    // two lookups find one shader by its old and its full name and leave a single entry, which the
    // last list-only lookup then finds by the old name.
    EXPECT_EQ(FindShaderForDependency("Diffuse", list, true), nullptr);
    EXPECT_EQ(FindShaderForDependency("Diffuse", list, false), legacy);
    EXPECT_EQ(FindShaderForDependency("Legacy Shaders/Diffuse", list, false), legacy);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(FindShaderForDependency("Diffuse", list, true), legacy);
}

TEST_F(ShaderAssetTest, TwoShadersNamingEachOtherAsFallbackEndTheirLookups)
{
    Shader* a = Make("T/A", {MakeAssetPass("A", "ForwardBase")});
    Shader* b = Make("T/B", {MakeAssetPass("B", "ForwardBase")});
    a->GetParsedForm()->m_FallbackName = "T/B";
    b->GetParsedForm()->m_FallbackName = "T/A";
    m_Mapper->AddShader(a, "T/A");
    m_Mapper->AddShader(b, "T/B");
    // Both error forms are dropped before either shader is built. A's awake then builds B, whose
    // own lookup finds A still without a form and reports the failed fallback.
    a->PostLoadThreaded();
    b->PostLoadThreaded();
    testing::internal::CaptureStdout();
    a->AwakeFromLoad(kDefaultAwakeFromLoad);
    // B already has its form, so this awake builds nothing and the message appears only once.
    b->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Shader 'T/B': failed to set fallback shader 'T/A'\n");
    // B was built inside A's lookup without A's subshaders; A then took B's.
    EXPECT_EQ(a->GetRuntimeShader()->GetSubShaderCount(), 2);
    EXPECT_EQ(b->GetRuntimeShader()->GetSubShaderCount(), 1);
    ASSERT_EQ(a->GetDependencies().size(), 1u);
    EXPECT_EQ(a->GetDependencies()[0].GetInstanceID(), b->GetInstanceID());
}

TEST_F(ShaderAssetTest, ScheduledShadersSwitchToTheErrorShaderAndMissingIdsAreSkipped)
{
    Shader* recheck = Make("T/Recheck", {MakeAssetPass("Base", "ForwardBase")});
    Shader* fallBack = Make("T/FallBack", {MakeAssetPass("Base", "ForwardBase")});
    Load(recheck);
    Load(fallBack);
    // Static, so the lambda below needs no capture and converts to the hook's plain function
    // pointer.
    static InstanceID s_Cleared;
    s_Cleared = 0;
    GetShaderAssetHooks().clearLastSetPassIfShader = [](InstanceID id) { s_Cleared = id; };

    // Support now fails for the recheck: the device lost the blend operation its pass needs.
    recheck->GetRuntimeShader()->GetSubShader(0).GetPass(0)->GetRenderState().rtBlend[0].blendOp.val = 1;
    GraphicsCaps caps = Caps();
    caps.hasBlendSubtract = false;
    m_Scope.reset();
    m_Device.reset();
    m_Device = std::make_unique<RecordingGfxDevice>(kGfxRendererNull, caps);
    m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);

    std::thread worker([&] {
        ScheduleShaderSubShaderRecheck(recheck);
        ScheduleShaderSubShaderRecheck(nullptr);
    });
    // Joining here ensures that the worker's two entries are listed before the lists are
    // processed.
    worker.join();
    ScheduleShaderErrorFallback(fallBack);
    ScheduleShaderErrorFallback(nullptr);
    testing::internal::CaptureStdout();
    ApplyScheduledShaderFallbacks();
    testing::internal::GetCapturedStdout();
    // The hook is global, so it is removed before the shaders deleted in TearDown could call it.
    GetShaderAssetHooks().clearLastSetPassIfShader = nullptr;
    // Its only subshader was removed, which left a count of 0, so it joined the fallback list
    // during the same run.
    EXPECT_FALSE(recheck->IsSupported());
    EXPECT_FALSE(fallBack->IsSupported());
    EXPECT_NE(s_Cleared, 0);

    // Both lists are empty: a second run changes nothing.
    Shader* fine = Make("T/Fine", {MakeAssetPass("Base", "ForwardBase")});
    Load(fine);
    ApplyScheduledShaderFallbacks();
    EXPECT_TRUE(fine->IsSupported());
}

TEST_F(ShaderAssetTest, SetGlobalMaximumLODReselectsEveryLoadedShader)
{
    Shader* shader = Make("T/Lod", {});
    SerializedSubShader high;
    high.m_Passes.push_back(MakeAssetPass("High", "ForwardBase"));
    high.m_LOD = 300;
    SerializedSubShader low;
    low.m_Passes.push_back(MakeAssetPass("Low", "ForwardBase"));
    low.m_LOD = 100;
    // The first subshader within the limit becomes active. At 200, the LOD of 300 is too high and
    // index 1 with 100 is taken; INT_MAX admits 300 again and also restores the default limit.
    shader->GetParsedForm()->m_SubShaders = {high, low};
    Load(shader);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0);
    Shader::SetGlobalMaximumLOD(200);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 1);
    Shader::SetGlobalMaximumLOD(INT_MAX);
    EXPECT_EQ(shader->GetActiveSubShaderIndex(), 0);
}

TEST_F(ShaderAssetTest, ScriptMapperReadsItsMapUnlessOnlyPreloadedShadersAreAsked)
{
    Shader* shader = Make("T/Mapped", {});
    m_Mapper->AddShader(shader, "T/Mapped");
    const std::vector<uint8_t> bytes = WriteRecord(*m_Mapper, "ScriptMapper");

    // This mapper is not known to the fixture, so the test deletes it at the end.
    auto* read = static_cast<ScriptMapper*>(
        Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ReadRecord<StreamReadTransfer>(bytes, *read, "ScriptMapper");
    EXPECT_EQ(read->FindShader("T/Mapped"), shader);

    // Only the flag is read while preloading is off; the map in memory stays.
    const std::vector<uint8_t> flagOnly = {1, 0, 0, 0};
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(flagOnly.data(), flagOnly.data() + flagOnly.size());
    MemoryCacheReader source(memory);
    StreamReadTransfer transfer(0x2000000);
    transfer.SetupRead(source, 0, memory.size());
    read->VirtualTransfer(transfer);
    // Reading stops after the 4 bytes of the flag, so no map was read, and the lookup below must
    // be answered from the entry of the earlier read.
    EXPECT_EQ(transfer.EndRead(), 4u);
    EXPECT_TRUE(read->GetPreloadShaders());
    EXPECT_EQ(read->FindShader("T/Mapped"), shader);
    DeleteObjectImmediate(read);
}
