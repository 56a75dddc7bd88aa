/*
 * Builds small serialized shaders in memory and checks the runtime shaders made from them. The
 * fixture's Build runs creation followed by ApplySubShaderTags, resolves names through a per-test
 * Library and keeps the result for deletion in TearDown. Messages are part of what is checked,
 * through captured standard output or a log capture that has to start before the build. The global
 * LOD limit outlives a single test, so the fixture resets it on both sides.
 */
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <string>

namespace
{
// A null lightMode leaves the pass without that tag. Both the vertex and the fragment slot get a
// program record.
SerializedPass MakeRuntimePass(const char* name, const char* lightMode)
{
    SerializedPass pass;
    pass.m_Name = name;
    pass.m_State.m_Name = name;
    for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
        op->comp = SerializedShaderFloatValue(8);
    if (lightMode != nullptr)
        ShaderBuilder::AddTag(pass.m_State.m_Tags, "LightMode", lightMode);
    SerializedSubProgram record;
    record.m_GpuProgramType = 0;
    ShaderBuilder::AddSubProgram(pass, kShaderProgramSlotVertex, record);
    ShaderBuilder::AddSubProgram(pass, kShaderProgramSlotFragment, record);
    return pass;
}

// Passes are named "P0", "P1" and so on in list order. The default LOD of 0 fits under any limit
// that is not negative.
SerializedSubShader MakeSubShader(std::initializer_list<const char*> lightModes, int lod = 0)
{
    SerializedSubShader subShader;
    int index = 0;
    for (const char* mode : lightModes)
        subShader.m_Passes.push_back(MakeRuntimePass(("P" + std::to_string(index++)).c_str(), mode));
    subShader.m_LOD = lod;
    return subShader;
}

// useName is the shader's name, a slash and the pass name; ResolveUsePass splits it at the last
// slash.
SerializedPass UsePass(const char* useName)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassUse;
    pass.m_UseName = useName;
    return pass;
}

// Shaders by name for the dependency lookups; a name mapped to null exists without a runtime form.
struct Library
{
    // The pointers are not owned here; the fixture's m_Owned deletes the shaders.
    std::map<std::string, RuntimeShader*> shaders;
    // Returning true with a null out is the case of a shader that exists but has no runtime form,
    // distinct from false for an unknown name.
    static bool Lookup(void* data, const char* name, RuntimeShader*& out)
    {
        auto& shaders = static_cast<Library*>(data)->shaders;
        const auto found = shaders.find(name);
        if (found == shaders.end())
            return false;
        out = found->second;
        return true;
    }
};

class RuntimeShaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitShaderTestGlobals();
        GraphicsCaps caps;
        caps.maxTexImageUnits = 16;
        caps.npotSupport = 2;
        caps.supportsDeferredShading = true;
        m_Device = std::make_unique<RecordingGfxDevice>(kGfxRendererNull, caps);
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        SetGlobalShaderMaximumLODValue(INT_MAX);
    }
    void TearDown() override
    {
        // Deletion order does not matter for shared passes, since each subshader took its own
        // reference. All shaders go before the device and the global shader state are torn down.
        for (auto& owned : m_Owned)
            delete owned;
        // The scope was made from *m_Device, so it ends before the device does.
        m_Scope.reset();
        m_Device.reset();
        DestroyGlobalShaderState();
        SetGlobalShaderMaximumLODValue(INT_MAX);
    }
    // Returns null for a rejected shader, which is then not stored. The result is not entered in
    // m_Library; a test that wants it found by name adds it before building the shader that refers
    // to it.
    RuntimeShader* Build(const SerializedShader& serialized)
    {
        RuntimeShaderBuildContext context;
        context.source.name = serialized.m_Name;
        context.lookup = &Library::Lookup;
        context.lookupData = &m_Library;
        RuntimeShader* shader = CreateShaderFromSerialized(serialized, context);
        if (shader != nullptr)
        {
            shader->ApplySubShaderTags(serialized.m_Name.c_str());
            m_Owned.push_back(shader);
        }
        return shader;
    }
    static SerializedShader Named(const char* name, std::vector<SerializedSubShader> subShaders)
    {
        SerializedShader shader;
        shader.m_Name = name;
        shader.m_SubShaders = std::move(subShaders);
        return shader;
    }

    std::unique_ptr<RecordingGfxDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    Library m_Library;
    std::vector<RuntimeShader*> m_Owned;
};
} // namespace

// Covers the LOD limits first, then the choice of a subshader for each render path.
TEST_F(RuntimeShaderTest, SubShaderChoiceFollowsLODAndRenderPaths)
{
    RuntimeShader* lod = Build(Named("T/Lod", {MakeSubShader({"ForwardBase"}, 300), MakeSubShader({"ForwardBase"}, 100)}));
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(lod->GetActiveSubShaderIndex(), 0);
    // 300 is over the limit of 200, so the subshader with LOD 100 takes over.
    lod->SetMaximumLOD("T/Lod", 200);
    EXPECT_EQ(lod->GetActiveSubShaderIndex(), 1);
    // -1 hands the choice back to the global limit.
    SetGlobalShaderMaximumLODValue(150);
    // The own limit changes from 200 to -1, so the choice is made again, now against 150: 300 is
    // still too high and 100 fits.
    lod->SetMaximumLOD("T/Lod", -1);
    EXPECT_EQ(lod->GetActiveSubShaderIndex(), 1);
    SetGlobalShaderMaximumLODValue(INT_MAX);
    // The own limit is already -1, so SetMaximumLOD would return early; the choice has to be rerun
    // directly.
    lod->ApplySubShaderTags("T/Lod");
    EXPECT_EQ(lod->GetActiveSubShaderIndex(), 0);

    RuntimeShader* paths = Build(Named("T/Paths", {MakeSubShader({"ForwardBase"}), MakeSubShader({"Deferred"})}));
    EXPECT_EQ(paths->GetRenderPathSubShader(kRenderPathForward), 0);
    // Subshader 1 has a deferred pass, but subshader 0 is preferred and already serves the lower
    // forward path, so deferred is not served at all.
    EXPECT_EQ(paths->GetRenderPathSubShader(kRenderPathDeferred), -1);

    RuntimeShader* lightmaps = Build(Named("T/LM", {MakeSubShader({"VertexLM"}), MakeSubShader({"Vertex"})}));
    EXPECT_EQ(lightmaps->GetRenderPathSubShader(kRenderPathVertexLitLightmaps), 0);
    // Here the later subshader keeps its path although an earlier one serves the lightmapped path,
    // unlike the deferred case above.
    EXPECT_EQ(lightmaps->GetRenderPathSubShader(kRenderPathVertexLit), 1);

    RuntimeShader* always = Build(Named("T/Always", {MakeSubShader({"Always"})}));
    // 5 is bits 0 and 2, the mask given when "Always" passes are all there is.
    EXPECT_EQ(always->GetSubShader(0).GetRenderPathMask(), 5u);
    // The byte follows the passes' own categories, before an always-only mask is widened.
    EXPECT_FALSE(always->HasPath023Passes());
}

// Each row puts one tag on an otherwise identical subshader and lists all resulting values, so a
// tag that changed an unrelated value would show up.
TEST_F(RuntimeShaderTest, ActiveSubShaderTagsGiveTheShaderWideValues)
{
    struct Case
    {
        const char* tag;
        const char* value;
        int queue;
        int batching;
        bool ignoreProjector;
        bool castsShadows;
        bool logsQueue;
    };
    // "Transparent+1" gives 3000 + 1. "+5" names no queue, so the default of 2000 stays and an
    // error is logged. "True" shows that tag values are compared without regard to case.
    const Case cases[] = {
        {"Queue", "Transparent+1", 3001, 0, false, true, false},
        {"Queue", "+5", 2000, 0, false, true, true},
        {"DisableBatching", "LodFading", 2000, 2, false, true, false},
        {"DisableBatching", "True", 2000, 1, false, true, false},
        {"IgnoreProjector", "true", 2000, 0, true, true, false},
        {"ForceNoShadowCasting", "true", 2000, 0, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.tag) + "=" + c.value);
        SerializedSubShader subShader = MakeSubShader({"ForwardBase", "ShadowCaster"});
        ShaderBuilder::AddTag(subShader.m_Tags, c.tag, c.value);
        LogCapture log;
        RuntimeShader* shader = Build(Named("T/Tags", {subShader}));
        ASSERT_NE(shader, nullptr);
        EXPECT_EQ(shader->GetRenderQueue(), c.queue);
        EXPECT_EQ(shader->GetDisableBatching(), c.batching);
        EXPECT_EQ(shader->GetIgnoreProjector(), c.ignoreProjector);
        EXPECT_EQ(shader->GetSubShader(0).CastsShadows(), c.castsShadows);
        // The shadow caster is the second pass, so its index is 1 in every row.
        // ForceNoShadowCasting clears the casting flag but leaves this index alone.
        EXPECT_EQ(shader->GetSubShader(0).GetShadowCasterPassIndex(), 1);
        // The subshader's own step and the shader-wide step each report the bad queue.
        EXPECT_EQ(log.CountContaining("Shader T/Tags uses undefined Queue: '+5'"), c.logsQueue ? 2u : 0u);
    }
}

// One shader uses another in two ways, borrowing its passes and falling back to it, and also names
// a dependency that does not exist. The second half goes through fallbacks that add nothing.
TEST_F(RuntimeShaderTest, FallbacksUsedPassesAndDependenciesResolveByName)
{
    SerializedShader base = Named("A/B", {MakeSubShader({"ForwardBase", "ShadowCaster"})});
    // Both passes get the same name so that a single use entry brings in two. Only the state's
    // name is changed; the pass's own m_Name stays "P0" or "P1", so the match rests on the state's
    // name.
    for (SerializedPass& pass : base.m_SubShaders[0].m_Passes)
        pass.m_State.m_Name = "C";
    RuntimeShader* baseShader = Build(base);
    ASSERT_NE(baseShader, nullptr);
    // Lookups happen during the build, so the entry has to exist before the user shader is built.
    m_Library.shaders["A/B"] = baseShader;

    SerializedSubShader borrowing;
    borrowing.m_Passes.push_back(UsePass("A/B/C"));
    ShaderBuilder::AddTag(borrowing.m_Tags, "Queue", "Overlay");
    SerializedSubShader unresolved;
    // Without a slash the use cannot resolve and this subshader is dropped without a message. The
    // count of 2 below is the borrowing subshader plus the fallback's clone.
    unresolved.m_Passes.push_back(UsePass("NoSlash"));
    SerializedShader user = Named("T/User", {borrowing, unresolved});
    user.m_FallbackName = "A/B";
    user.m_Dependencies.push_back({"BaseMapShader", "Missing/Shader"});
    testing::internal::CaptureStdout();
    RuntimeShader* shader = Build(user);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Shader 'T/User': dependency 'BaseMapShader' shader 'Missing/Shader' not found\n");
    ASSERT_NE(shader, nullptr);
    ASSERT_EQ(shader->GetSubShaderCount(), 2);
    EXPECT_EQ(shader->GetSubShader(0).GetPassCount(), 2);
    // Equal pointers show that a used pass is shared, not copied.
    EXPECT_EQ(shader->GetSubShader(0).GetPass(0), baseShader->GetSubShader(0).GetPass(0));
    // The fallback's copy comes after the shader's own and takes the shader's queue.
    EXPECT_EQ(shader->GetSubShaderRenderQueue(0), 4000);
    EXPECT_EQ(shader->GetSubShader(1).GetRenderQueue(), -1);
    // The clone has no queue tag and keeps -1, so it gets the shader-wide queue, which comes from
    // the active subshader 0 and its "Overlay" tag.
    EXPECT_EQ(shader->GetSubShaderRenderQueue(1), 4000);
    ASSERT_NE(shader->FindDependency("BaseMapShader"), nullptr);
    EXPECT_EQ(*shader->FindDependency("BaseMapShader"), "Missing/Shader");

    struct Case
    {
        const char* fallback;
        std::string printed;
    };
    m_Library.shaders["T/Pending"] = nullptr;
    // The first row falls back to its own name, which is discarded before any lookup. It prints
    // nothing although the library holds no "T/Self".
    const Case cases[] = {
        {"T/Self", ""},
        {"T/Missing", "Shader 'T/Self': fallback shader 'T/Missing' not found\n"},
        {"T/Pending", "Shader 'T/Self': failed to set fallback shader 'T/Pending'\n"},
    };
    for (const Case& c : cases)
    {
        SerializedShader self = Named("T/Self", {MakeSubShader({"ForwardBase"})});
        self.m_FallbackName = c.fallback;
        testing::internal::CaptureStdout();
        RuntimeShader* built = Build(self);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.fallback;
        ASSERT_NE(built, nullptr);
        // A fallback that cannot be resolved does not reject the shader; its own subshader
        // remains.
        EXPECT_EQ(built->GetSubShaderCount(), 1);
    }
}

// The only subshader uses a pass of an unknown shader, so it is dropped and nothing is left.
TEST_F(RuntimeShaderTest, AShaderWithNothingLeftIsRejectedUnlessSilenced)
{
    SerializedSubShader unresolved;
    unresolved.m_Passes.push_back(UsePass("Nowhere/Pass"));
    SerializedShader shader = Named("T/Empty", {unresolved});
    testing::internal::CaptureStdout();
    EXPECT_EQ(Build(shader), nullptr);
    // The message is printed in two pieces with no line break between them, which is why "Shader"
    // appears twice.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
    shader.m_DisableNoSubshadersMessage = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Build(shader), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(RuntimeShaderTest, DefaultPropertiesCarryTheDeclaredValues)
{
    SerializedShader shader = Named("T/Props", {MakeSubShader({"ForwardBase"})});
    shader.m_PropInfo.m_Props.push_back(ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 0.5f, 0.25f, 1));
    // The first number is the default; 0 and 1 are the ends of the range and do not reach the
    // sheet as its value.
    shader.m_PropInfo.m_Props.push_back(ShaderBuilder::MakeProperty("_Glossiness", "Gloss", kSerializedPropertyRange, 0.5f, 0, 1));
    shader.m_PropInfo.m_Props.push_back(ShaderBuilder::MakeTextureProperty("_MainTex", "Albedo", "white", 2));
    RuntimeShader* built = Build(shader);
    ASSERT_NE(built, nullptr);
    // Sheets are given back through Release, so the pointer needs this deleter in place of the
    // default delete.
    std::unique_ptr<ShaderPropertySheet, void (*)(ShaderPropertySheet*)> copy(
        built->CreateDefaultPropertiesCopy(kMemShader), [](ShaderPropertySheet* sheet) { sheet->Release(); });
    FastPropertyName color, gloss, tex;
    color.Init("_Color");
    gloss.Init("_Glossiness");
    tex.Init("_MainTex");
    // The find calls return an index, checked here before it is used to read the stored value.
    ASSERT_GE(copy->FindVector(color), 0);
    EXPECT_FLOAT_EQ(copy->GetStoredVector(copy->FindVector(color)).y, 0.5f);
    ASSERT_GE(copy->FindFloat(gloss), 0);
    EXPECT_FLOAT_EQ(copy->GetStoredFloat(copy->FindFloat(gloss)), 0.5f);
    EXPECT_GE(copy->FindTexture(tex), 0);
}
