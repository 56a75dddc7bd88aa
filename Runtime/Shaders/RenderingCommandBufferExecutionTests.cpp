// Replaying command buffers on the recording device: target resolution against built-in,
// temporary and object textures, what execution leaves behind, global state, draws with their
// passes and keywords, damaged streams, the release step and plug-in events. A plug-in callback
// recorded in the middle of a buffer is the probe that sees the state while the buffer runs.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Rendering/RenderNodes/BaseRenderer.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/GfxDevice/DeviceMatricesState.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RenderingCommandBuffer.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Runtime/Textures/TextureTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
const bool s_ClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), true);

// What the probe callback runs; set by each test.
std::function<void(int)> s_Probe;
void Probe(int eventID)
{
    if (s_Probe)
        s_Probe(eventID);
}

// Records, and keeps the keyword set of the watched context at every program binding.
class ReplayDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    void SetShadersMainThread(const void* word0, const void* word1, const void* word2) override
    {
        if (watched != nullptr)
            keywordsAtBind.push_back(watched->keywords);
        RecordingGfxDevice::SetShadersMainThread(word0, word1, word2);
    }
    const ShaderStateContext* watched = nullptr;
    std::vector<ShaderKeywordSet> keywordsAtBind;
};

GraphicsCaps ReplayCaps()
{
    GraphicsCaps caps;
    caps.maxTexImageUnits = 16;
    caps.maxRenderTextureSize = 8192;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.npotRenderTextureLevel = 1;
    caps.npotSupport = 2;
    caps.hasHalfFloatFilter = true; // shadow maps keep a filter of their own
    return caps;
}

// A vertex buffer of plain memory: draws only need it to exist.
class PlainBuffer : public GfxBuffer
{
public:
    void UnloadFromGfxDevice() override {}
};

// A run-time mesh with one quad sub-mesh per count, registered under an instance id.
class TestMesh
{
public:
    // The buffers stay the fixture's; the mesh uploads into its own on the first preparation.
    TestMesh(GfxBuffer&, GfxBuffer&, int subMeshCount = 1)
    {
        Object::AssignNewInstanceID(&mesh);
        FillTestMesh(mesh, 4, 1u << kShaderChannelVertex,
                     std::vector<TestSubMesh>(size_t(subMeshCount), TestSubMesh{{0, 1, 2, 0, 2, 3}}));
    }
    ~TestMesh() { PrepareObjectForDeletion(&mesh); }
    InstanceID ID() const { return mesh.GetInstanceID(); }
    Mesh mesh;
};

// A renderer double: counts its will-render calls and fills its node with a draw that counts.
class TestRenderer : public BaseRenderer
{
public:
    void InvokeWillRenderCallbacks() override { ++willRender; }
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& info) override
    {
        RenderNode& node = queue.GetNode(info.nodeIndex);
        node.payload = this;
        node.subMeshIndex = 1;
        node.subMeshCount = 2;
        node.drawCallback = [](RenderNodeQueue& q, int index, const uint32_t*, int subMesh) {
            static_cast<TestRenderer*>(q.GetNode(index).payload)->drawnSubMeshes.push_back(subMesh);
        };
        nodeIndices.push_back(info.nodeIndex);
        return info.nodeIndex;
    }
    int willRender = 0;
    std::vector<int> nodeIndices;
    std::vector<int> drawnSubMeshes;
};

class CommandBufferReplayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ClassesAdded);
        InitShaderTestGlobals();
        SetPlayerSettingsForTests(&m_Settings);
        m_Device = std::make_unique<ReplayDevice>(kGfxRendererNull, ReplayCaps());
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        InitShaderGlobals();
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        m_Builtins.errorShader = MakeShader("Hidden/InternalErrorShader", 1);
        ClearLoggedOnceMessages();
        s_Probe = nullptr;
    }
    void TearDown() override
    {
        s_Probe = nullptr;
        GetBaseRendererLookup() = nullptr;
        SetCurrentCameraSlot(nullptr);
        for (RenderingCommandBuffer* buffer : m_Buffers)
        {
            buffer->ReleaseExecutionResources();
            buffer->Release();
        }
        RenderTexture::SetActive(nullptr);
        GetTempBufferManager()->ReleaseAll();
        dynamic_array<Object*> materials(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Material>(), materials);
        for (Object* material : materials)
            DeleteObjectImmediate(material);
        for (Object* object : m_Objects)
            DeleteObjectImmediate(object);
        for (Shader* shader : m_Shaders)
            DeleteObjectImmediate(shader);
        ReleaseErrorShaderRuntime();
        SetBuiltinResourceManager(m_Previous);
        m_Scope.reset();
        m_Device.reset();
        DestroyGlobalShaderState();
        SetPlayerSettingsForTests(nullptr);
        ClearLoggedOnceMessages();
    }

    Shader* MakeShader(const char* name, int passCount, bool withMainTex = false)
    {
        std::vector<SerializedPass> passes;
        for (int i = 0; i < passCount; ++i)
            passes.push_back(ShaderBuilder::MakeTestPass(("P" + std::to_string(i)).c_str()));
        Shader* shader = MakeParsedShader(name, std::move(passes));
        if (withMainTex)
            shader->GetParsedForm()->m_PropInfo.m_Props.push_back(
                ShaderBuilder::MakeTextureProperty("_MainTex", "Texture", "white", 2));
        shader->PostLoadThreaded();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Shaders.push_back(shader);
        return shader;
    }
    Material* MakeMaterial(int passCount, bool withMainTex = false)
    {
        return Material::CreateMaterial(MakeShader("Test/Replay", passCount, withMainTex), 0);
    }
    RenderTexture* MakeTarget(int width = 16, int height = 16, RenderTextureFormat format = kRTFormatRGBA8)
    {
        auto* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        texture->SetName("target");
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetColorFormat(format);
        m_Objects.push_back(texture);
        return texture;
    }
    RenderingCommandBuffer* MakeBuffer(const char* name = "Replay")
    {
        auto* buffer = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
        buffer->SetName(name);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    // What the script call "Graphics.ExecuteCommandBuffer" does with the global context.
    static void Run(RenderingCommandBuffer& buffer)
    {
        RenderNodeQueue queue;
        buffer.Prepare(*GetGlobalShaderState(), queue);
        buffer.Execute(*GetGlobalShaderState(), queue);
        buffer.ReleaseExecutionResources();
    }
    // The texture the global sheet holds under the name, 0 for none.
    static uint32_t GlobalTextureId(const char* name)
    {
        ShaderPropertyOrigin origin;
        const auto found = LookupTextureProperty(&GetGlobalShaderState()->properties, nullptr,
                                                 PropertyName(name).index, 1, origin);
        return origin.source == kPropertySourceMaterial ? static_cast<const TexturePropertyEntry*>(found.value)->textureId
                                                         : 0;
    }
    static RenderTargetIdentifier Temporary(const char* name)
    {
        return RenderTargetIdentifier{0, PropertyName(name).index, 0};
    }
    static RenderTargetIdentifier Builtin(int type) { return RenderTargetIdentifier{type, -1, 0}; }
    static RenderTargetIdentifier Of(Texture* texture) { return RenderTargetIdentifier::FromTexture(texture->GetInstanceID()); }
    static std::vector<std::string> Texts(const LogCapture& log)
    {
        std::vector<std::string> texts;
        for (const LogCapture::Entry& entry : log.Entries())
            texts.push_back(entry.text);
        return texts;
    }

    CorePlayerSettings m_Settings;
    std::unique_ptr<ReplayDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    ErrorShaderBuiltins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
    std::vector<Shader*> m_Shaders;
    std::vector<Object*> m_Objects;
    std::vector<RenderingCommandBuffer*> m_Buffers;
    PlainBuffer m_Vertices;
    PlainBuffer m_Indices;
};
using Texts_ = std::vector<std::string>;
} // namespace

// Release of a temporary takes effect only in the release step, so a target set after it still
// resolves; the target active before the buffer is active again afterwards, and the release step
// hands the temporary back to the pool.
TEST_F(CommandBufferReplayTest, ATemporaryReleasedInTheBufferStillResolvesUntilTheReleaseStep)
{
    RenderTexture* before = MakeTarget();
    ASSERT_TRUE(RenderTexture::SetActive(before));
    RenderingCommandBuffer* buffer = MakeBuffer();
    buffer->GetTemporaryRT(PropertyName("_Tmp").index, 32, 32, 0, 1, 0, 0, 1);
    buffer->ReleaseTemporaryRT(PropertyName("_Tmp").index);
    buffer->SetRenderTarget(Temporary("_Tmp"), 0, -1, 0);
    buffer->IssuePluginEvent(&Probe, 1);
    RenderTexture* during = nullptr;
    s_Probe = [&](int) { during = RenderTexture::GetActive(); };

    LogCapture log;
    RenderNodeQueue queue;
    buffer->Prepare(*GetGlobalShaderState(), queue);
    buffer->Execute(*GetGlobalShaderState(), queue);
    ASSERT_EQ(buffer->GetTemporaries().size(), 1u);
    EXPECT_EQ(during, buffer->GetTemporaries()[0].texture);
    EXPECT_EQ(during->GetWidth(), 32);
    EXPECT_EQ(RenderTexture::GetActive(), before);
    EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), 1u);

    buffer->ReleaseExecutionResources();
    EXPECT_TRUE(buffer->GetTemporaries().empty());
    EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), 0u);
    EXPECT_EQ(log.Count(), 0u) << Texts(log)[0];
}

// Without a current camera type 2 is the screen; types 3 to 15 warn once per distinct text and
// the command is skipped (the probe still sees the target of before).
TEST_F(CommandBufferReplayTest, BuiltinTypesWithoutACameraRenderToTheScreenOrWarnOnce)
{
    RenderTexture* before = MakeTarget();
    std::vector<RenderTexture*> seen;
    s_Probe = [&](int) { seen.push_back(RenderTexture::GetActive()); };
    for (int type = 2; type < kBuiltinRenderTextureTypeCount; ++type)
    {
        ASSERT_TRUE(RenderTexture::SetActive(before));
        RenderingCommandBuffer* buffer = MakeBuffer(("Builtin" + std::to_string(type)).c_str());
        buffer->SetRenderTarget(Builtin(type), 0, -1, 0);
        buffer->IssuePluginEvent(&Probe, type);
        LogCapture log;
        Run(*buffer);
        Run(*buffer);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], type == 2 ? nullptr : before) << type;
        EXPECT_EQ(seen[1], seen[0]) << type;
        EXPECT_EQ(RenderTexture::GetActive(), before) << type;
        const std::string warning = "CommandBuffer: built-in render texture type " + std::to_string(type) +
                                    " not found while executing Builtin" + std::to_string(type) + " (SetRenderTarget)";
        EXPECT_EQ(Texts(log), type == 2 ? Texts_{} : Texts_{warning}) << type;
        seen.clear();
    }
}

// A camera's slots: type 2 its target texture, others its render loop's; type 1 the texture of
// the active colour surface (here through SetGlobalTexture, which resolves every type).
TEST_F(CommandBufferReplayTest, CameraSlotsAndTheActiveTargetResolve)
{
    RenderTexture* active = MakeTarget();
    RenderTexture* cameraTarget = MakeTarget();
    RenderTexture* depthTexture = MakeTarget();
    const ScopedCurrentCameraHooks hooks;
    TestCamera camera;
    camera.SetTargetTexture(cameraTarget);
    camera.SetRenderLoopTexture(3, depthTexture);
    SetCurrentCameraSlot(&camera);
    ASSERT_TRUE(RenderTexture::SetActive(active));
    ASSERT_TRUE(active->Create() && cameraTarget->Create() && depthTexture->Create());

    RenderingCommandBuffer* buffer = MakeBuffer();
    buffer->SetGlobalTexture(PropertyName("_Active").index, Builtin(1));
    buffer->SetGlobalTexture(PropertyName("_Target").index, Builtin(2));
    buffer->SetGlobalTexture(PropertyName("_Loop").index, Builtin(3));
    buffer->SetGlobalTexture(PropertyName("_Object").index, Of(depthTexture));
    LogCapture log;
    Run(*buffer);
    EXPECT_EQ(GlobalTextureId("_Active"), active->GetTextureID().m_ID);
    EXPECT_EQ(GlobalTextureId("_Target"), cameraTarget->GetTextureID().m_ID);
    EXPECT_EQ(GlobalTextureId("_Loop"), depthTexture->GetTextureID().m_ID);
    EXPECT_EQ(GlobalTextureId("_Object"), depthTexture->GetTextureID().m_ID);
    EXPECT_EQ(log.Count(), 0u);
}

// A name no GetTemporaryRT made, and one whose request the pool refused (anti-aliasing 3), warn
// with the property's name; the command is skipped.
TEST_F(CommandBufferReplayTest, AnUnknownOrRefusedTemporaryWarnsWithItsName)
{
    RenderingCommandBuffer* buffer = MakeBuffer("Temps");
    buffer->GetTemporaryRT(PropertyName("_Refused").index, 16, 16, 0, 1, 0, 0, 3);
    buffer->SetRenderTarget(Temporary("_Missing"), 0, -1, 0);
    buffer->SetRenderTarget(Temporary("_Refused"), 0, -1, 0);
    LogCapture log;
    Run(*buffer);
    EXPECT_EQ(Texts(log),
              (Texts_{"CommandBuffer: temporary render texture _Refused not found while executing Temps (Temporary "
                      "Render Target)",
                      "CommandBuffer: temporary render texture _Missing not found while executing Temps "
                      "(SetRenderTarget)",
                      "CommandBuffer: temporary render texture _Refused not found while executing Temps "
                      "(SetRenderTarget)"}));
    EXPECT_EQ(m_Device->CountOf("SetRenderTargets"), 0u);
}

// Matrices and the stencil flag come back; the flag is set while the buffer runs. A buffer that
// never changes the target does not bind one.
TEST_F(CommandBufferReplayTest, ExecutionPutsBackMatricesAndTheStencilFlag)
{
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetScale(Vector3f(2, 2, 2));
    projection.SetOrtho(0, 4, 0, 4, -1, 1);
    m_Device->SetWorldMatrix(world);
    m_Device->SetViewMatrix(view);
    m_Device->SetProjectionMatrix(projection);
    world = m_Device->GetWorldMatrix();
    view = m_Device->GetViewMatrix();
    projection = m_Device->GetProjectionMatrix();
    ShaderStateContext& context = *GetGlobalShaderState();
    context.stencilEnabled = false;
    bool stencilDuring = false;
    s_Probe = [&](int) { stencilDuring = context.stencilEnabled; };

    Material* material = MakeMaterial(1);
    Matrix4x4f drawMatrix;
    drawMatrix.SetScale(Vector3f(5, 5, 5));
    RenderingCommandBuffer* buffer = MakeBuffer();
    buffer->DrawProcedural(drawMatrix, material->GetInstanceID(), 0, kPrimitiveTriangles, 3, 1, nullptr);
    buffer->IssuePluginEvent(&Probe, 0);
    m_Device->ClearCalls();
    Run(*buffer);

    EXPECT_TRUE(stencilDuring);
    EXPECT_FALSE(context.stencilEnabled);
    EXPECT_TRUE(CompareApproximately(m_Device->GetWorldMatrix(), world, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device->GetViewMatrix(), view, 0.0f));
    EXPECT_TRUE(CompareApproximately(m_Device->GetProjectionMatrix(), projection, 0.0f));
    EXPECT_EQ(m_Device->CountOf("DrawNullGeometry"), 1u);
    EXPECT_EQ(m_Device->CountOf("SetRenderTargets"), 0u);
}

// Several targets: both colours and the depth bound for the span of the buffer, then the single
// target of before, with its cube face.
TEST_F(CommandBufferReplayTest, SeveralTargetsAreBoundAndTheTargetOfBeforeComesBack)
{
    RenderTexture* before = MakeTarget();
    RenderTexture* first = MakeTarget();
    RenderTexture* second = MakeTarget();
    ASSERT_TRUE(RenderTexture::SetActive(before));
    RenderingCommandBuffer* buffer = MakeBuffer();
    const RenderTargetIdentifier colors[2] = {Of(first), Of(second)};
    ASSERT_TRUE(buffer->SetRenderTarget(colors, 2, Of(first), 0, -1, 0));
    buffer->IssuePluginEvent(&Probe, 0);
    std::vector<RenderTexture*> during;
    s_Probe = [&](int) { during = {RenderTexture::GetActive(0), RenderTexture::GetActive(1)}; };
    Run(*buffer);
    EXPECT_EQ(during, (std::vector<RenderTexture*>{first, second}));
    EXPECT_EQ(m_Device->GetActiveRenderTargetCount(), 1);
    EXPECT_EQ(RenderTexture::GetActive(), before);
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), before->GetColorSurface());
}

// Mode 1 on a shadow map samples with point filtering while the buffer runs; afterwards the map
// is back to mode 0 and its own filter. Other formats are left alone.
TEST_F(CommandBufferReplayTest, ShadowSamplingModeHoldsOnlyForTheExecution)
{
    RenderTexture* shadowMap = MakeTarget(16, 16, kRTFormatShadowMap);
    RenderTexture* plain = MakeTarget();
    shadowMap->SetFilterMode(1);
    plain->SetFilterMode(1);
    const int shadowMapFilter = shadowMap->GetSettings().m_FilterMode;
    ASSERT_NE(shadowMapFilter, 0);
    RenderingCommandBuffer* buffer = MakeBuffer();
    buffer->SetShadowSamplingMode(Of(shadowMap), 1);
    buffer->SetShadowSamplingMode(Of(plain), 1);
    buffer->IssuePluginEvent(&Probe, 0);
    std::vector<int> during;
    s_Probe = [&](int) {
        during = {shadowMap->GetSamplingMode(), shadowMap->GetSettings().m_FilterMode, plain->GetSettings().m_FilterMode};
    };
    Run(*buffer);
    EXPECT_EQ(during, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(shadowMap->GetSamplingMode(), 0);
    EXPECT_EQ(shadowMap->GetSettings().m_FilterMode, shadowMapFilter);
}

// Built-in ids go to the device's values during execution and to the context sheet through the
// global-state pass; ids past the device's tables (110 vectors, 19 matrices) write nothing.
TEST_F(CommandBufferReplayTest, BuiltinVectorsAndMatricesGoToTheDeviceAndOutOfRangeIdsNowhere)
{
    const FastPropertyName light = PropertyName("_WorldSpaceLightPos0");
    ASSERT_EQ(static_cast<uint32_t>(light.index), kBuiltinShaderParamVectorBit | 34u);
    const FastPropertyName projection = PropertyName("glstate_matrix_projection");
    ASSERT_EQ(static_cast<uint32_t>(projection.index) & kPropertyKindMask, kBuiltinShaderParamMatrixBit);
    const int32_t vectorPastTable = static_cast<int32_t>(kBuiltinShaderParamVectorBit | kShaderVecCount);
    const int32_t matrixPastTable = static_cast<int32_t>(kBuiltinShaderParamMatrixBit | kShaderMatCount);
    Matrix4x4f matrix;
    matrix.SetScale(Vector3f(3, 3, 3));
    const BuiltinShaderParamValues saved = m_Device->GetBuiltinParamValues();

    RenderingCommandBuffer* buffer = MakeBuffer();
    buffer->SetGlobalVector(light.index, Vector4f(1, 2, 3, 4));
    buffer->SetGlobalMatrix(projection.index, matrix);
    buffer->SetGlobalVector(vectorPastTable, Vector4f(9, 9, 9, 9));
    buffer->SetGlobalMatrix(matrixPastTable, matrix);
    Run(*buffer);

    const BuiltinShaderParamValues& values = m_Device->GetBuiltinParamValues();
    const uint32_t projectionIndex = static_cast<uint32_t>(projection.index) & ~kPropertyKindMask;
    EXPECT_EQ(values.GetVectorParam(static_cast<BuiltinShaderVectorParam>(34)), Vector4f(1, 2, 3, 4));
    EXPECT_TRUE(CompareApproximately(values.GetMatrixParam(static_cast<BuiltinShaderMatrixParam>(projectionIndex)),
                                     matrix, 0.0f));
    for (int i = 0; i < kShaderVecCount; ++i)
    {
        if (i != 34)
        {
            EXPECT_EQ(values.GetVectorParam(static_cast<BuiltinShaderVectorParam>(i)),
                      saved.GetVectorParam(static_cast<BuiltinShaderVectorParam>(i)))
                << i;
        }
    }
    const ShaderPropertySheet& sheet = GetGlobalShaderState()->properties;
    EXPECT_EQ(sheet.FindVector(light), -1);
    EXPECT_EQ(sheet.FindVector(FastPropertyName{vectorPastTable}), -1);
    EXPECT_EQ(sheet.FindMatrix(FastPropertyName{matrixPastTable}), -1);

    RenderNodeQueue queue;
    ShaderStateContext shadowPass = *GetGlobalShaderState();
    buffer->Prepare(shadowPass, queue);
    buffer->ApplyGlobalState(shadowPass);
    EXPECT_NE(shadowPass.properties.FindVector(light), -1);
    EXPECT_NE(shadowPass.properties.FindMatrix(projection), -1);
    EXPECT_NE(shadowPass.properties.FindVector(FastPropertyName{vectorPastTable}), -1);
}

// A temporary becomes the context's texture of its name; the global-state pass does nothing for
// a buffer without SetGlobal... commands, and stops at a damaged command like the other walks.
TEST_F(CommandBufferReplayTest, GlobalStatePassNeedsTheFlagAndTemporariesSetTheirTexture)
{
    RenderingCommandBuffer* temps = MakeBuffer();
    temps->GetTemporaryRT(PropertyName("_Tmp").index, 16, 16, 0, 1, 0, 0, 1);
    ASSERT_FALSE(temps->ChangesGlobalState());
    RenderNodeQueue queue;
    ShaderStateContext context = *GetGlobalShaderState();
    temps->Prepare(context, queue);
    temps->ApplyGlobalState(context);
    EXPECT_EQ(context.properties.FindTexture(PropertyName("_Tmp")), -1);
    temps->Execute(context, queue);
    ASSERT_EQ(temps->GetTemporaries().size(), 1u);
    const int found = context.properties.FindTexture(PropertyName("_Tmp"));
    ASSERT_NE(found, -1);
}

// Pass -1 draws every pass; an invalid pass logs once however often the buffer runs and draws
// nothing; a missing mesh or material is skipped without a word.
TEST_F(CommandBufferReplayTest, DrawMeshPassesAndMissingObjects)
{
    Material* material = MakeMaterial(2);
    TestMesh mesh(m_Vertices, m_Indices);
    Matrix4x4f identity;
    identity.SetIdentity();
    struct Case
    {
        int pass;
        bool withMesh;
        bool withMaterial;
        size_t draws;
        Texts_ log;
    };
    const Case cases[] = {
        {-1, true, true, 2, {}},
        {1, true, true, 1, {}},
        {2, true, true, 0, {"RenderingCommandBuffer: invalid pass index 2 in DrawMesh"}},
        {-1, false, true, 0, {}},
        {-1, true, false, 0, {}},
    };
    for (const Case& c : cases)
    {
        ClearLoggedOnceMessages();
        RenderingCommandBuffer* buffer = MakeBuffer();
        buffer->DrawMesh(c.withMesh ? mesh.ID() : 0, identity, c.withMaterial ? material->GetInstanceID() : 0, 0,
                         c.pass, nullptr);
        m_Device->ClearCalls();
        LogCapture log;
        Run(*buffer);
        Run(*buffer);
        EXPECT_EQ(m_Device->CountOf("DrawBuffers"), 2 * c.draws) << c.pass << c.withMesh << c.withMaterial;
        EXPECT_EQ(Texts(log), c.log) << c.pass;
    }
    EXPECT_EQ(mesh.mesh.GetSharedMeshData()->GetRefCount(), 1); // no node holds it any more
}

// The world matrix of a mesh draw carries its scale class, mirrored for a negative scale;
// procedural draws are always uniformly scaled.
TEST_F(CommandBufferReplayTest, DrawMatricesCarryTheirTransformType)
{
    Material* material = MakeMaterial(1);
    TestMesh mesh(m_Vertices, m_Indices);
    Matrix4x4f mirrored, uniform;
    mirrored.SetScale(Vector3f(-1, 1, 1));
    uniform.SetScale(Vector3f(2, 2, 2));
    mesh.mesh.SetChannelsDirty(1u << kShaderChannelVertex, true);
    RenderingCommandBuffer* buffer = MakeBuffer();
    buffer->DrawMesh(mesh.ID(), mirrored, material->GetInstanceID(), 0, 0, nullptr);
    buffer->DrawMesh(mesh.ID(), uniform, material->GetInstanceID(), 0, 0, nullptr);
    buffer->DrawProcedural(mirrored, material->GetInstanceID(), 0, kPrimitiveTriangles, 3, 1, nullptr);
    m_Device->ClearCalls();
    Run(*buffer);
    std::vector<std::string> types;
    for (const auto& call : m_Device->CallsOf("SetWorldMatrixAndType"))
        types.push_back(call.arguments);
    EXPECT_EQ(types, (std::vector<std::string>{"?, 4", "?, 1", "?, 1"}));
    // The changed mesh was uploaded once, by the first preparation that needed it.
    EXPECT_EQ(m_Device->CountOf("ReleaseSharedDataA"), 1u);
    EXPECT_FALSE(mesh.mesh.IsDeviceDataDirty());
    std::vector<std::string> flips;
    for (const auto& call : m_Device->CallsOf("SetFrontFaceFlipped"))
        flips.push_back(call.arguments);
    ASSERT_GE(flips.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(flips.begin(), flips.begin() + 3),
              (std::vector<std::string>{"true", "false", "false"}));
}

// The material's keywords and, for instanced draws, "INSTANCING_ON" (24) are in the context's
// set while the pass is bound and gone afterwards.
TEST_F(CommandBufferReplayTest, DrawKeywordsHoldOnlyForTheDraw)
{
    Material* material = MakeMaterial(1);
    material->EnableKeyword("TEST_KEYWORD");
    const int keyword = GetShaderKeywordMap()->Create("TEST_KEYWORD");
    TestMesh mesh(m_Vertices, m_Indices);
    Matrix4x4f identity;
    identity.SetIdentity();
    const Matrix4x4f instances[2] = {identity, identity};
    RenderingCommandBuffer* buffer = MakeBuffer();
    buffer->DrawMesh(mesh.ID(), identity, material->GetInstanceID(), 0, 0, nullptr);
    buffer->DrawMeshInstanced(mesh.ID(), 0, material->GetInstanceID(), 0, instances, 2, nullptr);
    ShaderStateContext& context = *GetGlobalShaderState();
    const ShaderKeywordSet before = context.keywords;
    m_Device->watched = &context;
    Run(*buffer);
    m_Device->watched = nullptr;
    ASSERT_EQ(m_Device->keywordsAtBind.size(), 2u);
    EXPECT_TRUE(m_Device->keywordsAtBind[0].IsEnabled(keyword));
    EXPECT_FALSE(m_Device->keywordsAtBind[0].IsEnabled(24));
    EXPECT_TRUE(m_Device->keywordsAtBind[1].IsEnabled(keyword));
    EXPECT_TRUE(m_Device->keywordsAtBind[1].IsEnabled(24));
    EXPECT_TRUE(context.keywords == before);
}

// A renderer gets its will-render call and fills the node reserved for it; the drawn sub-mesh is
// the recorded one clamped to the node's count, after the node's first.
TEST_F(CommandBufferReplayTest, DrawRendererFillsItsReservedNodeAndClampsTheSubMesh)
{
    TestRenderer renderer;
    TestMesh rendererObject(m_Vertices, m_Indices);
    static TestRenderer* s_Renderer = nullptr;
    static InstanceID s_RendererID = 0;
    s_Renderer = &renderer;
    s_RendererID = rendererObject.ID();
    GetBaseRendererLookup() = [](Object& object) -> BaseRenderer* {
        return object.GetInstanceID() == s_RendererID ? s_Renderer : nullptr;
    };
    Material* material = MakeMaterial(1);
    RenderingCommandBuffer* buffer = MakeBuffer();
    buffer->DrawRenderer(rendererObject.ID(), material->GetInstanceID(), 5, -1);
    buffer->DrawRenderer(rendererObject.ID(), 0, 0, -1);
    RenderNodeQueue queue;
    queue.Grow(3); // nodes of others before the buffer's
    buffer->Prepare(*GetGlobalShaderState(), queue);
    EXPECT_EQ(queue.GetNodeCount(), 5);
    buffer->Execute(*GetGlobalShaderState(), queue);
    buffer->ReleaseExecutionResources();
    EXPECT_EQ(renderer.willRender, 1);
    EXPECT_EQ(renderer.nodeIndices, (std::vector<int>{3}));
    EXPECT_EQ(renderer.drawnSubMeshes, (std::vector<int>{2}));
}

// An id above 20 in the stream stops every walk: it is logged with the id before it and the
// buffer's name, and nothing after it is prepared or executed.
TEST_F(CommandBufferReplayTest, AnUnknownCommandStopsPreparationAndExecution)
{
    RenderingCommandBuffer* buffer = MakeBuffer("Damaged");
    buffer->SetGlobalFloat(PropertyName("_Before").index, 1.0f);
    buffer->AppendRawCommand(21);
    buffer->GetTemporaryRT(PropertyName("_Tmp").index, 16, 16, 0, 1, 0, 0, 1);
    buffer->SetGlobalFloat(PropertyName("_After").index, 2.0f);
    LogCapture log;
    RenderNodeQueue queue;
    buffer->Prepare(*GetGlobalShaderState(), queue);
    EXPECT_TRUE(buffer->GetTemporaries().empty());
    buffer->Execute(*GetGlobalShaderState(), queue);
    buffer->ApplyGlobalState(*GetGlobalShaderState());
    buffer->ReleaseExecutionResources();
    EXPECT_EQ(Texts(log), Texts_{"Unknown RenderingCommandBuffer command: 21 (previous command: 11) in Damaged"});
    const ShaderPropertySheet& sheet = GetGlobalShaderState()->properties;
    EXPECT_NE(sheet.FindFloat(PropertyName("_Before")), -1);
    EXPECT_EQ(sheet.FindFloat(PropertyName("_After")), -1);
}

// The release step gives back every temporary and every material reference preparation took,
// also when the buffer was prepared twice (the same buffer twice in one event list).
TEST_F(CommandBufferReplayTest, ReleaseGivesBackTemporariesAndMaterialReferences)
{
    Material* material = MakeMaterial(1);
    SharedMaterialData* data = material->AcquireSharedData();
    const int references = data->GetRefCount();
    Matrix4x4f identity;
    identity.SetIdentity();
    RenderingCommandBuffer* buffer = MakeBuffer();
    buffer->GetTemporaryRT(PropertyName("_Tmp").index, 16, 16, 24, 1, 0, 0, 1);
    buffer->DrawProcedural(identity, material->GetInstanceID(), -1, kPrimitiveTriangles, 3, 1, nullptr);
    CommandBufferEventLists lists(4);
    lists.Add(1, buffer);
    lists.Add(1, buffer);
    RenderNodeQueue queue;
    m_Device->ClearCalls();
    lists.PrepareEvent(1, *GetGlobalShaderState(), queue);
    lists.ExecuteEvent(1, *GetGlobalShaderState(), queue);
    EXPECT_EQ(m_Device->CountOf("DrawNullGeometry"), 2u);
    EXPECT_EQ(data->GetRefCount(), references + 2);
    EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), 2u);
    lists.ReleaseAllExecutionResources();
    EXPECT_EQ(data->GetRefCount(), references);
    EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), 0u);
    lists.ClearAll();
    data->Release();
}

// A buffer dropped between preparation and release (its last holder let go mid-render) still
// returns what preparation borrowed.
TEST_F(CommandBufferReplayTest, ABufferDestroyedBeforeTheReleaseStepGivesBackWhatItBorrowed)
{
    Material* material = MakeMaterial(1);
    SharedMaterialData* data = material->AcquireSharedData();
    const int references = data->GetRefCount();
    Matrix4x4f identity;
    identity.SetIdentity();
    auto* buffer = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    buffer->GetTemporaryRT(PropertyName("_Tmp").index, 16, 16, 0, 1, 0, 0, 1);
    buffer->DrawProcedural(identity, material->GetInstanceID(), -1, kPrimitiveTriangles, 3, 1, nullptr);
    RenderNodeQueue queue;
    buffer->Prepare(*GetGlobalShaderState(), queue);
    EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), 1u);
    EXPECT_EQ(data->GetRefCount(), references + 1);
    buffer->Release();
    EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), 0u);
    EXPECT_EQ(data->GetRefCount(), references);
    data->Release();
}

// A recorded callback runs once per execution with its event id, and a copy of the buffer calls
// the same one.
TEST_F(CommandBufferReplayTest, PluginEventsCallTheirCallbackOncePerExecutionAlsoFromACopy)
{
    std::vector<int> events;
    s_Probe = [&](int id) { events.push_back(id); };
    RenderingCommandBuffer* buffer = MakeBuffer();
    buffer->IssuePluginEvent(&Probe, 7);
    Run(*buffer);
    Run(*buffer);
    auto* copy = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer, *buffer);
    m_Buffers.push_back(copy);
    Run(*copy);
    EXPECT_EQ(events, (std::vector<int>{7, 7, 7}));
    EXPECT_EQ(m_Device->CountOf("IssuePluginEventWithCallback"), 3u);
}

// A blit with a material draws the full-target quad once per pass into the destination; a pass
// out of range logs the blit's own error. Without a material the copy shader is looked up by
// name; none is loaded here, so the copy logs and draws nothing. Each blit leaves the target
// of before.
TEST_F(CommandBufferReplayTest, BlitsDrawTheirPassesOrTheCopyIntoTheDestination)
{
    RenderTexture* before = MakeTarget();
    RenderTexture* source = MakeTarget();
    RenderTexture* destination = MakeTarget();
    Material* material = MakeMaterial(2, true);
    struct Case
    {
        int32_t material;
        int pass;
        size_t quads;
        Texts_ log;
    };
    const Case cases[] = {
        {material->GetInstanceID(), -1, 2, {}},
        {material->GetInstanceID(), 1, 1, {}},
        {material->GetInstanceID(), 2, 0,
         {"Invalid pass number (2) for Graphics.Blit (Material \"(Unknown material)\" with 2 passes)"}},
        {0, -1, 0, {"Unable to use Blit. Shader is not yet initialized!"}},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(RenderTexture::SetActive(before));
        RenderingCommandBuffer* buffer = MakeBuffer();
        buffer->Blit(Of(source), Of(destination), c.material, c.pass);
        RenderTexture* bound = nullptr;
        s_Probe = [&](int) { bound = RenderTexture::GetActive(); };
        buffer->IssuePluginEvent(&Probe, 0);
        m_Device->ClearCalls();
        LogCapture log;
        Run(*buffer);
        EXPECT_EQ(m_Device->CountOf("ImmediateEnd"), c.quads) << c.pass;
        EXPECT_EQ(Texts(log), c.log) << c.pass;
        EXPECT_EQ(bound, c.quads > 0 ? destination : before) << c.pass;
        EXPECT_EQ(RenderTexture::GetActive(), before) << c.pass;
    }
    // The material has "_MainTex", so the source was bound to it.
    RenderingCommandBuffer* buffer = MakeBuffer();
    buffer->Blit(Of(source), Of(destination), material->GetInstanceID(), 0);
    RenderNodeQueue queue;
    buffer->Prepare(*GetGlobalShaderState(), queue);
    RenderCommandStreamReader reader = buffer->GetReader();
    ASSERT_EQ(reader.Next(), RenderCommandStreamReader::kCommand);
    EXPECT_EQ(reader.GetRecord<RenderCommandBlit>().preparedBlitFlags, 3u);
}

// Execution, blits and clears put the matrices back through one saved state. Devices that track
// the world matrix reset it when the view is set, so the world must come back last (the null
// device keeps no world matrix and cannot show this).
TEST(DeviceMatricesStateTest, TheWorldMatrixSurvivesTheRestoreOfTheView)
{
    DeviceOnlyTestDevice device;
    Matrix4x4f view, projection, world;
    view.SetScale(Vector3f(2, 2, 2));
    projection.SetOrtho(0, 4, 0, 4, -1, 1);
    world.SetTranslate(Vector3f(1, 2, 3));
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(world);
    {
        DeviceMatricesState saved(device);
        LoadFullScreenOrtho(device, -1.0f, 100.0f);
        device.SetWorldMatrix(Matrix4x4f().SetScale(Vector3f(3, 3, 3)));
    }
    EXPECT_TRUE(CompareApproximately(device.GetWorldMatrix(), world, 0.0f));
    EXPECT_TRUE(CompareApproximately(device.GetViewMatrix(), view, 0.0f));
    EXPECT_TRUE(CompareApproximately(device.GetProjectionMatrix(), projection, 0.0f));
}
