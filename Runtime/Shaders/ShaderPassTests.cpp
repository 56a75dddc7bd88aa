/*
 * Builds shader passes from serialized data against a recording graphics device and checks what
 * they report, with no pixels drawn. Most tests start from a small serialized pass, change a few
 * state fields, build it and compare support, light mode, resolved state or cached entries with
 * expected values. The last two go below the pass, to the property lookups and the hash of
 * looked-up state values. Capabilities belong to the current device, so a test that varies them
 * installs a new device before it builds or queries a pass.
 */
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Containers/HashFunctions.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgramBlob.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
// A state value given directly, with no property name attached.
SerializedShaderFloatValue Literal(float value)
{
    return SerializedShaderFloatValue(value);
}

// A state value read from a named property when the state is resolved. Its own number is left at
// the default, which the shadow bias test expects to be 0.
SerializedShaderFloatValue Property(const char* name)
{
    SerializedShaderFloatValue value;
    value.name = PropertyName(name);
    return value;
}

SerializedSubProgram AnyRecord()
{
    SerializedSubProgram record;
    record.m_GpuProgramType = 0; // every renderer takes it
    return record;
}

// A pass with a vertex and a fragment record and the given light mode tag (none for null).
SerializedPass MakeSerializedPass(const char* name, const char* lightMode)
{
    SerializedPass pass;
    pass.m_State.m_Name = name;
    // Stored states always carry "always" as their stencil compares.
    for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
        op->comp = Literal(8);
    if (lightMode != nullptr)
        ShaderBuilder::AddTag(pass.m_State.m_Tags, "LightMode", lightMode);
    ShaderBuilder::AddSubProgram(pass, kShaderProgramSlotVertex, AnyRecord());
    ShaderBuilder::AddSubProgram(pass, kShaderProgramSlotFragment, AnyRecord());
    return pass;
}

// Keeps one recording device current for the length of a test and lets a test swap it for one with
// other capabilities. Passes returned by Build are released by the test itself, except those given
// to a SubShader.
class ShaderPassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitShaderTestGlobals();
        Use(Caps());
    }
    void TearDown() override
    {
        // The scope refers to the device, so it has to end while the device still exists.
        m_Scope.reset();
        m_Device.reset();
        DestroyGlobalShaderState();
    }
    // The baseline that tests copy and then alter one field at a time; the altered copy takes
    // effect once it is given to Use.
    static GraphicsCaps Caps()
    {
        GraphicsCaps caps;
        caps.maxTexImageUnits = 16;
        caps.maxRandomWriteTargets = 8;
        caps.npotSupport = 2;
        return caps;
    }
    void Use(const GraphicsCaps& caps, GfxDeviceRenderer renderer = kGfxRendererNull)
    {
        // The old device puts back the capabilities it found, so it goes before the new one comes.
        m_Scope.reset();
        m_Device.reset();
        m_Device = std::make_unique<RecordingGfxDevice>(renderer, caps);
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
    }
    // Returns null when the pass is refused outright, as a deferred pass is on a device without
    // deferred shading. Other unsupported passes are still built and report it through
    // IsSupported.
    ShaderPass* Build(const SerializedPass& pass)
    {
        return ShaderPass::CreateFromSerialized(pass, m_Shader);
    }

    // Declared before the scope, so that default destruction, which runs in reverse order, also
    // ends the scope first.
    std::unique_ptr<RecordingGfxDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    // The blob pointer is null: the hand-made records are built without one, while the test of the
    // tool's output passes its own source.
    ShaderBuildSource m_Shader{"Custom/Pass", nullptr};
};
} // namespace

// Runs the whole path from the tool's output: build the container, decompress its blob, then
// create the pass from the first subshader's first pass.
TEST_F(ShaderPassTest, AShaderWrittenByTheToolBuildsItsPassFromTheDecompressedBlob)
{
    ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader(
        "Custom/Tool", ShaderBuilder::MakeGLSLProgram("gl_Position = vec4(0.0);", "gl_FragColor = vec4(1.0);"));
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    DecompressProgramBlob(built.container, blob);
    ASSERT_FALSE(blob.empty());
    // The source holds a pointer to the blob, so the blob must stay alive while the pass is built.
    const ShaderBuildSource shader{"Custom/Tool", &blob};
    LogCapture log;
    ShaderPass* pass = ShaderPass::CreateFromSerialized(built.parsedForm.m_SubShaders[0].m_Passes[0], shader);
    ASSERT_NE(pass, nullptr);
    // Building from well-formed data is expected to log nothing; the capture began just before the
    // pass was created.
    EXPECT_EQ(log.Count(), 0u);
    ASSERT_NE(pass->GetProgram(kShaderProgramSlotVertex), nullptr);
    ASSERT_NE(pass->GetProgram(kShaderProgramSlotFragment), nullptr);
    SubProgram* vertex = pass->GetProgram(kShaderProgramSlotVertex)->GetVariant(0);
    EXPECT_EQ(vertex->GetProgramType(), ShaderBuilder::kGLSLProgramType);
    // The first variant of each program got its device program at once.
    EXPECT_NE(vertex->GetGpuProgram(), nullptr);
    // One device program for the vertex variant and one for the fragment variant.
    EXPECT_EQ(m_Device->CountOf("CreateGpuProgram"), 2u);
    EXPECT_TRUE(pass->IsSupported("Custom/Tool"));
    pass->Release();
}

TEST_F(ShaderPassTest, DeferredPassesNeedDeferredShadingAndLightingImpliesVertex)
{
    SerializedPass deferred = MakeSerializedPass("Deferred", "Deferred");
    GraphicsCaps caps = Caps();
    caps.supportsDeferredShading = false;
    Use(caps);
    // The refusal happens while building, so there is no pass to release here.
    EXPECT_EQ(Build(deferred), nullptr);
    caps.supportsDeferredShading = true;
    Use(caps);
    ShaderPass* kept = Build(deferred);
    ASSERT_NE(kept, nullptr);
    kept->Release();

    // No LightMode tag is given, so the vertex category can come only from the lighting flag.
    SerializedPass lit = MakeSerializedPass("Lit", nullptr);
    lit.m_State.lighting = true;
    ShaderPass* pass = Build(lit);
    pass->ParseLightMode();
    EXPECT_EQ(pass->GetLightMode(), kPassVertex);
    pass->Release();
}

// The bias is dropped when the tag is ShadowCaster and units and factor are both the literal 1.
// Units of 2 with factor 1 stay 2 and 1, and a ForwardBase pass keeps 1 and 1. Units taken from a
// property keep factor 1 as well, because their value isn't known at build time.
TEST_F(ShaderPassTest, OnlyAShadowCasterWithLiteralOffsetOneOneLosesItsBias)
{
    struct Case
    {
        const char* lightMode;
        SerializedShaderFloatValue units;
        float factor;
        float expectedUnits;
        float expectedFactor;
    };
    const Case cases[] = {
        {"ShadowCaster", Literal(1), 1, 0, 0},
        {"ShadowCaster", Literal(2), 1, 2, 1},
        {"ForwardBase", Literal(1), 1, 1, 1},
        {"ShadowCaster", Property("_Units"), 1, 0, 1},
    };
    for (const Case& c : cases)
    {
        SerializedPass serialized = MakeSerializedPass("Bias", c.lightMode);
        serialized.m_State.offsetUnits = c.units;
        serialized.m_State.offsetFactor = Literal(c.factor);
        ShaderPass* pass = Build(serialized);
        const ShaderPassRenderState& state = pass->GetRenderState();
        EXPECT_EQ(state.offsetUnits.val, c.expectedUnits) << c.lightMode;
        EXPECT_EQ(state.offsetFactor.val, c.expectedFactor) << c.lightMode;
        // Whatever happens to the numbers, the property name behind the units has to survive the
        // build.
        EXPECT_EQ(state.offsetUnits.name, c.units.name.index);
        pass->Release();
    }
}

// The pass splits its property names in two: depth test and culling go to the list of state ids,
// the stencil reference to the program ids. The global flag depends on whether the shader declares
// each state id.
TEST_F(ShaderPassTest, StatePropertiesTheShaderDoesNotDeclareMakeTheStateReadGlobals)
{
    SerializedPass serialized = MakeSerializedPass("State", "ForwardBase");
    serialized.m_State.zTest = Property("_ZTest");
    serialized.m_State.culling = Property("_Cull");
    serialized.m_State.stencilRef = Property("_Ref");
    ShaderPass* pass = Build(serialized);

    dynamic_array<int32_t> declared(kMemTempAlloc);
    declared.push_back(PropertyName("_ZTest").index);
    declared.push_back(PropertyName("_Cull").index);
    dynamic_array<int32_t> shaderIds(kMemTempAlloc);
    pass->CollectStateProperties(declared, shaderIds);
    EXPECT_FALSE(pass->StateReadsGlobalProperties());
    EXPECT_EQ(shaderIds.size(), 2u);
    // The stencil reference is read by programs, not by the state.
    const dynamic_array<int32_t> programIds = pass->GetProgramPropertyIds().Snapshot();
    ASSERT_EQ(programIds.size(), 1u);
    EXPECT_EQ(programIds[0], PropertyName("_Ref").index);

    // Drops _Cull from the declared list, so one state property is now left to the global sheet.
    declared.pop_back();
    pass->CollectStateProperties(declared, shaderIds);
    EXPECT_TRUE(pass->StateReadsGlobalProperties());
    // Collecting again into the same list still leaves two ids, not four.
    EXPECT_EQ(shaderIds.size(), 2u);
    pass->Release();
}

// Support is judged against the current device's capabilities, and which blend targets count
// depends on the separate blend setting.
TEST_F(ShaderPassTest, BlendFeaturesTheDeviceLacksMakeThePassUnsupported)
{
    GraphicsCaps caps = Caps();
    caps.hasBlendSubtract = false;
    Use(caps);
    SerializedPass subtract = MakeSerializedPass("Sub", "ForwardBase");
    subtract.m_State.rtBlend[0].blendOp = Literal(2);
    subtract.m_State.rtBlend[0].blendOpAlpha = Literal(2);
    ShaderPass* pass = Build(subtract);
    EXPECT_FALSE(pass->IsSupported("Custom/Pass"));
    pass->Release();

    // Without separate MRT blend only target 0 counts.
    SerializedPass second = MakeSerializedPass("Second", "ForwardBase");
    // The operation the device lacks sits on target 1, while target 0 keeps its default, so the
    // pass still counts as supported.
    second.m_State.rtBlend[1].blendOp = Literal(2);
    pass = Build(second);
    EXPECT_TRUE(pass->IsSupported("Custom/Pass"));
    pass->Release();
    // With separate blending set in the pass and per-target blend on the device, target 1 is
    // examined too, and the same operation now makes the pass unsupported.
    second.m_State.rtSeparateBlend = true;
    caps.hasPerTargetBlend = true;
    Use(caps);
    pass = Build(second);
    EXPECT_FALSE(pass->IsSupported("Custom/Pass"));
    pass->Release();
}

// A grab pass is created whatever the device supports and keeps its texture name; the missing
// capability shows up in IsSupported. Level 0 fails and level 1 is already enough.
TEST_F(ShaderPassTest, GrabPassesNeedNonPowerOfTwoRenderTextures)
{
    SerializedPass serialized;
    serialized.m_Type = kSerializedPassGrab;
    serialized.m_Name = "Grab";
    serialized.m_TextureName = "_GrabTexture";
    for (int level : {0, 1})
    {
        GraphicsCaps caps = Caps();
        caps.npotSupport = level;
        Use(caps);
        ShaderPass* pass = ShaderPass::CreateGrabPass(serialized);
        EXPECT_EQ(pass->GetGrabTextureName(), PropertyName("_GrabTexture").index);
        EXPECT_EQ(pass->IsSupported("Custom/Pass"), level > 0);
        pass->Release();
    }
}

// An unsupported pass with a light mode takes related passes with it and leaves the rest usable,
// whereas one without a light mode fails the whole subshader.
TEST_F(ShaderPassTest, RemovingUnsupportedPassesTakesTheirCategoryOrRejectsTheSubShader)
{
    GraphicsCaps caps = Caps();
    caps.hasBlendSubtract = false;
    Use(caps);
    auto unsupported = [](const char* name, const char* lightMode)
    {
        SerializedPass pass = MakeSerializedPass(name, lightMode);
        pass.m_State.rtBlend[0].blendOp = Literal(1);
        pass.m_State.rtBlend[0].blendOpAlpha = Literal(1);
        return pass;
    };

    SubShader forward;
    forward.AddPass(Build(MakeSerializedPass("Base", "ForwardBase")));
    // The upper-case tag is deliberate input: it must still be recognised as forward lighting,
    // since the supported Base pass is expected to go together with Add.
    forward.AddPass(Build(unsupported("Add", "FORWARDADD")));
    forward.AddPass(Build(MakeSerializedPass("Caster", "ShadowCaster")));
    EXPECT_TRUE(forward.RemoveUnsupportedPasses("Custom/Pass"));
    ASSERT_EQ(forward.GetPassCount(), 1);
    EXPECT_EQ(forward.GetPass(0)->GetName(), "Caster");
    // Caster was added at index 2 and is now at 0, so the stored shadow caster index has to be
    // updated after the removal.
    EXPECT_EQ(forward.GetShadowCasterPassIndex(), 0);

    SubShader untagged;
    untagged.AddPass(Build(MakeSerializedPass("Fine", "ForwardBase")));
    untagged.AddPass(Build(unsupported("Plain", nullptr)));
    // The supported Fine pass does not save the subshader once an untagged pass fails.
    EXPECT_FALSE(untagged.RemoveUnsupportedPasses("Custom/Pass"));

    SerializedPass noVertex = MakeSerializedPass("NoVertex", "ForwardBase");
    // The vertex record is still there; clearing its bit in the mask is what makes the pass count
    // as having no vertex shader.
    noVertex.m_ProgramMask &= ~(1u << kShaderProgramSlotVertex);
    SubShader empty;
    empty.AddPass(Build(noVertex));
    // Capturing starts after the pass is built, so the expected text is exactly what the removal
    // prints: first the reason for the pass, then the summary.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(empty.RemoveUnsupportedPasses("Custom/Pass"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING: Shader Unsupported: 'Custom/Pass' - Pass 'NoVertex' has no vertex shader\n"
              "WARNING: Shader Unsupported: 'Custom/Pass' - All passes removed\n");
}

TEST_F(ShaderPassTest, ResolvedStateIsTruncatedAndClamped)
{
    SerializedPass serialized = MakeSerializedPass("Resolve", "ForwardBase");
    serialized.m_State.rtBlend[0].srcBlend = Property("_Src");
    serialized.m_State.rtBlend[0].destBlend = Property("_Dst");
    serialized.m_State.rtBlend[0].colMask = Literal(16);
    serialized.m_State.zTest = Literal(9);
    serialized.m_State.alphaToMask = Literal(1);
    ShaderPass* pass = Build(serialized);
    ShaderPropertySheet material(kMemShader);
    material.SetFloat(PropertyName("_Src"), 12.7f);
    material.SetFloat(PropertyName("_Dst"), -3.0f);

    const BlendStateDesc blend = pass->ResolveBlendDesc(&material, nullptr);
    EXPECT_EQ(blend.renderTargets[0].srcBlend, 10);
    EXPECT_EQ(blend.renderTargets[0].dstBlend, 0);
    EXPECT_EQ(blend.renderTargets[0].colorWriteMask, 15);
    EXPECT_EQ(blend.flags, BlendStateDesc::kAlphaToMask);
    EXPECT_EQ(pass->ResolveDepthDesc(&material, nullptr).depthFunc, 8);

    // The cache holds entry 0 and one entry per distinct hash.
    EXPECT_TRUE(pass->AddStateCacheEntry(77, &material, nullptr));
    EXPECT_FALSE(pass->AddStateCacheEntry(77, &material, nullptr));
    EXPECT_FALSE(pass->AddStateCacheEntry(0, &material, nullptr));
    EXPECT_EQ(pass->GetStateCacheSize(), 2);
    EXPECT_EQ(&pass->GetStateCacheEntry(5), &pass->GetStateCacheEntry(0));
    pass->Release();
}

// The general group replaces the front or back group according to culling: 1 fills the back, 2 the
// front, and 0 both. The face left out keeps compare 8 and operations 0 from the serialized pass,
// so its stencil test has no effect.
TEST_F(ShaderPassTest, TheGeneralStencilGroupStandsForTheDrawnFaces)
{
    struct Case
    {
        float cull;
        bool front;
        bool back;
    };
    for (const Case& c : {Case{1, false, true}, Case{0, true, true}, Case{2, true, false}})
    {
        SerializedPass serialized = MakeSerializedPass("Stencil", "ForwardBase");
        serialized.m_State.culling = Literal(c.cull);
        serialized.m_State.stencilOp.comp = Literal(3);
        serialized.m_State.stencilOp.pass = Literal(2);
        serialized.m_State.stencilOp.fail = Literal(9); // clamped to 7
        ShaderPass* pass = Build(serialized);
        const StencilStateDesc desc = pass->ResolveStencilDesc(nullptr, nullptr);
        EXPECT_EQ(desc.stencilEnable, 1);
        EXPECT_EQ(desc.stencilFuncFront, c.front ? 3 : 8) << c.cull;
        EXPECT_EQ(desc.stencilPassOpFront, c.front ? 2 : 0) << c.cull;
        EXPECT_EQ(desc.stencilFailOpFront, c.front ? 7 : 0) << c.cull;
        EXPECT_EQ(desc.stencilFuncBack, c.back ? 3 : 8) << c.cull;
        EXPECT_EQ(desc.stencilPassOpBack, c.back ? 2 : 0) << c.cull;
        pass->Release();
    }
}

// Checks the order of the sources, what each reports as origin, and the default that comes back
// when nothing is found: 0 for a float, the identity for a matrix, a zero vector, and texture id
// 0.
TEST_F(ShaderPassTest, LookupsGoBuiltinThenMaterialThenGlobal)
{
    ShaderPropertySheet material(kMemShader);
    ShaderPropertySheet global(kMemShader);
    material.SetFloat(PropertyName("_Other"), 1.0f);
    material.SetFloat(PropertyName("_Both"), 2.0f);
    global.SetFloat(PropertyName("_Both"), 3.0f);
    global.SetFloat(PropertyName("_GlobalOnly"), 4.0f);
    const int32_t time = PropertyName("_Time").index;
    // The built-in id carries its table index in the low bits: 0x46 is 70, the origin index
    // expected below. The float lookup then returns the first component of that vector, 0.1.
    ASSERT_EQ(static_cast<uint32_t>(time), 0x40000046u);
    m_Device->GetBuiltinParamValues().SetVectorParam(kShaderVecTime, Vector4f(0.1f, 2, 4, 6));

    struct Case
    {
        int32_t id;
        float value;
        ShaderPropertyOrigin origin;
    };
    // Origin indices are positions within the sheet that answered. _Both was added second to the
    // material and _GlobalOnly second to the global sheet, so both report 1. An id of -1 is
    // reported as having no name, which differs from a name that was not found.
    const Case cases[] = {
        {-1, 0, {-1, kPropertySourceNoName}},
        {time, 0.1f, {70, kPropertySourceBuiltin}},
        {PropertyName("_Both").index, 2, {1, kPropertySourceMaterial}},
        {PropertyName("_GlobalOnly").index, 4, {1, kPropertySourceGlobal}},
        {PropertyName("_Absent").index, 0, {-1, kPropertySourceNotFound}},
    };
    for (const Case& c : cases)
    {
        ShaderPropertyOrigin origin;
        const ShaderPropertyLookupResult result = LookupFloatProperty(&material, &global, c.id, origin);
        float value;
        // The result points to untyped storage, so the bytes are copied into a float instead of
        // being read through a cast pointer.
        std::memcpy(&value, result.value, sizeof(value));
        EXPECT_FLOAT_EQ(value, c.value) << c.id;
        EXPECT_EQ(origin.index, c.origin.index) << c.id;
        EXPECT_EQ(origin.source, c.origin.source) << c.id;
    }
    ShaderPropertyOrigin origin;
    const auto* matrix = static_cast<const Matrix4x4f*>(
        LookupMatrixProperty(&material, &global, PropertyName("_NoMatrix").index, origin).value);
    EXPECT_TRUE(matrix->IsIdentity(0.0f));
    const auto* vector = static_cast<const Vector4f*>(
        LookupVectorProperty(&material, &global, PropertyName("_NoVector").index, origin).value);
    EXPECT_EQ(vector->x + vector->y + vector->z + vector->w, 0.0f);

    // Built-in textures past the device's twenty slots are never set, whatever their slot holds.
    for (const char* name : {"nimbo_SpecCube1", "nimbo_ProbeVolumeSH"})
    {
        const int32_t id = PropertyName(name).index;
        EXPECT_GE(static_cast<uint32_t>(id) & 0x3FFFFFFFu, 20u);
        // Masking off the top two bits leaves the slot number. Filling that slot with 99 first
        // shows that the lookup rejects it by its number and not because it is empty.
        const int index = static_cast<int>(static_cast<uint32_t>(id) & 0x3FFFFFFFu);
        m_Device->GetBuiltinParamValues().GetWritableTextureParam(static_cast<BuiltinShaderTextureParam>(index)).textureID =
            99;
        const auto* entry = static_cast<const TexturePropertyEntry*>(
            LookupTextureProperty(&material, &global, id, 1, origin).value);
        EXPECT_EQ(origin.source, kPropertySourceNotFound) << name;
        EXPECT_EQ(entry->textureId, 0u) << name;
    }
    // A texture of the wrong dimension is passed over for the next sheet.
    material.SetTextureId(PropertyName("_Tex"), 5, kTexDim3D, 0);
    global.SetTextureId(PropertyName("_Tex"), 6, kTexDim2D, 0);
    const auto* entry = static_cast<const TexturePropertyEntry*>(
        LookupTextureProperty(&material, &global, PropertyName("_Tex").index, 2, origin).value);
    EXPECT_EQ(entry->textureId, 6u);
    EXPECT_EQ(origin.source, kPropertySourceGlobal);
}

// The hash covers the raw bytes of the floats in the order of the ids, so the same ids in another
// order would generally give another hash. An empty list gives 0, the hash for which the state
// cache already holds an entry.
TEST_F(ShaderPassTest, StateHashesAreMurmurOfTheLookedUpFloats)
{
    ShaderPropertySheet material(kMemShader);
    material.SetFloat(PropertyName("_A"), 2.5f);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    EXPECT_EQ(HashStatePropertyValues(ids, &material, nullptr), 0u);
    ids.push_back(PropertyName("_A").index);
    // A property that no sheet has still takes its place in the hashed data as 0.0, so the input
    // here is two floats, 2.5 and 0.
    ids.push_back(PropertyName("_Missing").index);
    const float values[] = {2.5f, 0.0f};
    EXPECT_EQ(HashStatePropertyValues(ids, &material, nullptr), MurmurHash2A(values, sizeof(values), 0x9747B28Cu));
}
