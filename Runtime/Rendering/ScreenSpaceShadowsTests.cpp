// The screen-space collector's pass choice by filter and projection, its keywords, the one-time
// message without a collector shader, and the collection on the recording device: the target's
// clear, the light's buffers around the one quad, the pass and keywords it draws with and what
// goes back to the pool.
#include "Runtime/Rendering/ScreenSpaceShadows.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/VisibleLights.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderWarmupTestSupport.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A sub-shader whose passes carry the given "ShadowmapFilter" values (empty: no tag).
SubShader* MakeCollectorSubShader(std::initializer_list<const char*> filters)
{
    // AddTag and the later lookup need the built-in tags, and this may be the first code to ask
    // for the registry.
    if (ShaderTagRegistry::Get() == nullptr)
        ShaderTagRegistry::RegisterBuiltinTags();
    auto* sub = new SubShader();
    for (const char* filter : filters)
    {
        SerializedPass serialized;
        // Grab passes are enough because the pass choice reads nothing but tags; no shader
        // programs are needed.
        serialized.m_Type = kSerializedPassGrab;
        serialized.m_Name = "Collect";
        if (*filter != '\0')
            ShaderBuilder::AddTag(serialized.m_Tags, "ShadowmapFilter", filter);
        sub->AddPass(ShaderPass::CreateGrabPass(serialized));
    }
    return sub;
}
} // namespace

// Checks the choice without a device. The sub-shader's pass indices follow the order of the list,
// so the expected numbers are 0 untagged, 1 soft, 2 soft with inverse projection, 3 hard with
// inverse projection.
TEST(ScreenSpaceShadows, PassFollowsTheFilterAndTheExplicitProjection)
{
    SubShader* full = MakeCollectorSubShader(
        {"", "PCF_5x5", "PCF_5x5_FORCE_INV_PROJECTION_IN_PS", "HardShadow_FORCE_INV_PROJECTION_IN_PS"});
    Matrix4x4f perspective;
    perspective.SetIdentity();
    // Together with the next line this makes the bottom row (0, 0, -1, 0), the shape of a
    // perspective projection. The rest of the matrix does not matter to the check.
    perspective.Get(3, 2) = -1.0f;
    perspective.Get(3, 3) = 0.0f;
    Matrix4x4f orthographic;
    orthographic.SetIdentity();
    EXPECT_TRUE(NeedsInverseProjectionInPixelShader(true, perspective));
    EXPECT_FALSE(NeedsInverseProjectionInPixelShader(true, orthographic));
    // The same perspective matrix gives false once the projection is not an explicit one.
    EXPECT_FALSE(NeedsInverseProjectionInPixelShader(false, perspective));

    struct Case
    {
        int shadowType;
        int shaderLevel;
        bool explicitPerspective;
        int expected;
    };
    const Case cases[] = {
        {2, 30, true, 2},  // soft, inverse projection
        {2, 30, false, 1}, // soft
        {1, 30, true, 3},  // hard, inverse projection
        {1, 30, false, 0}, // hard: the default pass
        {2, 20, true, 3},  // soft at level 20 is collected hard
    };
    for (const Case& c : cases)
    {
        // Soft shadows are enabled throughout, so type and level alone decide: type 2 at level 30
        // is soft, at level 20 it is hard.
        const bool soft = UseSoftScreenSpaceShadowFilter(c.shadowType, true, c.shaderLevel);
        const bool inverse = NeedsInverseProjectionInPixelShader(true, c.explicitPerspective ? perspective : orthographic);
        EXPECT_EQ(ChooseScreenSpaceShadowPass(*full, soft, inverse), c.expected)
            << c.shadowType << " " << c.shaderLevel << " " << c.explicitPerspective;
    }
    // Without the inverse-projection soft pass the plain soft one is taken; nothing tagged: pass 0.
    SubShader* plain = MakeCollectorSubShader({"", "PCF_5x5"});
    // The first lookup gives -1, then "PCF_5x5" is found at index 1.
    EXPECT_EQ(ChooseScreenSpaceShadowPass(*plain, true, true), 1);
    // A hard request does not fall back to the 5x5 pass; its one lookup fails and the result is
    // pass 0.
    EXPECT_EQ(ChooseScreenSpaceShadowPass(*plain, false, true), 0);
    // The helper returns plain pointers that the test owns.
    delete full;
    delete plain;
}

TEST(ScreenSpaceShadows, CollectionSamplesTheDepthMapAndLightingTheScreenTexture)
{
    ShaderKeywordSet keywords;
    // Plays a keyword left on by an earlier light; the collection call has to switch it off.
    keywords.Enable(kKeywordShadowsCube);
    SetScreenSpaceCollectionKeywords(keywords, 2, 1);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsDepth));
    EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsSplitSpheres));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsSoft));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsCube));
    // Reuses the same set with projection mode 0, so split spheres and depth from the first call
    // must be gone and not merely left unset.
    SetScreenSpaceLightingKeywords(keywords, 2, 0);
    EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsScreen));
    EXPECT_TRUE(keywords.IsEnabled(kKeywordShadowsSoft));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsSplitSpheres));
    EXPECT_FALSE(keywords.IsEnabled(kKeywordShadowsDepth));
}

TEST(ScreenSpaceShadows, WithoutACollectorShaderTheMessageIsLoggedOnce)
{
    // The once-only set is a runtime static.
    ExecutePendingRuntimeStaticInitializers();
    // Another test may have logged the message already, which would suppress it here. It is
    // cleared again at the end so that later tests can see it too.
    ClearLoggedOnceMessages();
    LogCapture capture;
    EXPECT_EQ(GetScreenSpaceShadowCollectorMaterial(), nullptr);
    // The second call has to fail in the same way yet add no further log entry.
    EXPECT_EQ(GetScreenSpaceShadowCollectorMaterial(), nullptr);
    int count = 0;
    // Counts matching text and not all entries, so unrelated messages do not disturb the result.
    for (const LogCapture::Entry& entry : capture.Entries())
        if (entry.text == "Screenspace cascaded shadow map support is disabled in graphics settings")
            ++count;
    EXPECT_EQ(count, 1);
    ClearLoggedOnceMessages();
}

namespace
{
// The comma expression registers both class lists while statics are initialised, before a test
// runs. SetUp reads the flag.
const bool s_CollectorClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

// What the collection asked of the device, in order: clears (with their colours), the quad's
// corners and the keywords and channels it was drawn with.
class CollectorDevice : public WarmupTestDevice
{
public:
    using WarmupTestDevice::WarmupTestDevice;
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        events.push_back("clear " + std::to_string(flags) + " " + Colour(color));
        WarmupTestDevice::Clear(flags, color, depth, stencil);
    }
    void ImmediateBegin(GfxPrimitiveType type, const uint32_t* channelMask) override
    {
        // Each override records first and then forwards, so the base device still behaves as
        // usual.
        events.push_back("quad");
        drawChannels = channelMask != nullptr ? *channelMask : 0u;
        // Copied at the moment of drawing, because the collection switches the same set to the
        // lighting keywords before it returns.
        if (keywords != nullptr)
            drawKeywords = *keywords;
        WarmupTestDevice::ImmediateBegin(type, channelMask);
    }
    void ImmediateTexCoord(int unit, float x, float y, float z) override
    {
        texCoords.push_back({x, y});
        WarmupTestDevice::ImmediateTexCoord(unit, x, y, z);
    }
    void ImmediateNormal(float x, float y, float z) override
    {
        rays.push_back(Vector3f(x, y, z));
        WarmupTestDevice::ImmediateNormal(x, y, z);
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        vertices.push_back(Vector3f(x, y, z));
        WarmupTestDevice::ImmediateVertex(x, y, z);
    }
    static std::string Colour(const ColorRGBAf& c)
    {
        // The %g format drops trailing zeros, so 1.0 prints as 1 and 0.5 as 0.5; the expected
        // event strings depend on that.
        char text[64];
        std::snprintf(text, sizeof(text), "(%g %g %g %g)", c.r, c.g, c.b, c.a);
        return text;
    }

    // Points at the fixture context's keywords, not owned; while it is null no snapshot is taken.
    const ShaderKeywordSet* keywords = nullptr;
    std::vector<std::string> events;
    uint32_t drawChannels = 0;
    ShaderKeywordSet drawKeywords;
    std::vector<std::pair<float, float>> texCoords;
    std::vector<Vector3f> rays;
    std::vector<Vector3f> vertices;
};

// Channel masks by pass, so the draw tells which pass was applied: vertex, normal and
// texture coordinate 0, plus one bit of the pass's own.
constexpr uint32_t kCollectorChannels = 0x0Bu;
// Gives 0x1B, 0x2B, 0x4B and 0x8B for passes 0 to 3, so a recorded mask identifies one pass.
uint32_t CollectorPassChannels(int pass)
{
    return kCollectorChannels | (0x10u << pass);
}

// Sets up what a collection needs: a recording device, graphics settings with a four-pass
// collector shader, a current camera and a directional light. Each test then adjusts one of these
// and calls Collect.
class ScreenSpaceCollectionTest : public ShaderWarmupFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_CollectorClassesAdded);
        ShaderWarmupFixture::SetUp();
        // The fixture's device goes first: it puts back the capabilities it found.
        m_Scope.reset();
        m_Device.reset();
        GraphicsCaps caps;
        caps.maxTexImageUnits = 16;
        // The lowest level at which type 2 shadows are filtered softly.
        caps.shaderCaps = 30;
        caps.supportsRenderTextureFormat[kRTFormatRGBA8] = true;
        m_Device = std::make_unique<CollectorDevice>(kGfxRendererOpenGLCore, caps);
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        // The material is static and could still belong to an earlier test's shader; dropping it
        // makes the next request build one from the settings installed below.
        ReleaseScreenSpaceShadowCollectorMaterial();
        m_Settings = static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // Remembered so that TearDown can put the earlier manager back.
        m_PreviousSettings = GetManagerFromContext(kManagerGraphicsSettings);
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_Settings);
        std::vector<SerializedPass> passes;
        const char* filters[] = {nullptr, "PCF_5x5", "PCF_5x5_FORCE_INV_PROJECTION_IN_PS",
                                 "HardShadow_FORCE_INV_PROJECTION_IN_PS"};
        // The null entry leaves pass 0 untagged, the default that the choice falls back to.
        for (const char* filter : filters)
        {
            passes.push_back(MakeWarmupPass("Collect", nullptr));
            if (filter != nullptr)
                ShaderBuilder::AddTag(passes.back().m_State.m_Tags, "ShadowmapFilter", filter);
        }
        Shader* shader = MakeShader("Hidden/ScreenSpaceShadowsTest", std::move(passes));
        // Gives each pass its own channel mask, which SetPass hands on to the quad and the device
        // records.
        for (int p = 0; p < 4; ++p)
            SetVariants(*shader->GetRuntimeShader()->GetSubShader(0).GetPass(p), kShaderProgramSlotVertex, 1,
                        CollectorPassChannels(p));
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Shader = shader;
        m_CameraObject = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Camera = static_cast<Camera*>(m_CameraObject->QueryComponentByType(Camera::s_TypeRecord));
        // The screen-size target takes the current camera's pixel size.
        GetRenderManager().SetCurrentCamera(m_Camera);
        // Reference counted; TearDown gives up this reference with Release.
        m_LightData = NIMBO_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
        m_LightData->type = kLightDirectional;
        m_Light.light = m_LightData;
        m_Light.type = kLightDirectional;
        Device().keywords = &m_Context.keywords;
    }
    void TearDown() override
    {
        // The collected target is still active after a test, so it is unbound before the pool
        // frees its textures.
        RenderTexture::SetActive(nullptr);
        GetTempBufferManager()->ReleaseAll();
        ReleaseScreenSpaceShadowCollectorMaterial();
        m_LightData->Release();
        // The render manager must let go of the camera before its object is destroyed.
        GetRenderManager().SetCurrentCamera(nullptr);
        DestroyObjectChecked(m_CameraObject, true);
        // The earlier settings go back in first, so the manager context does not point at the
        // object deleted next.
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_PreviousSettings);
        DeleteObjectImmediate(m_Settings);
        ShaderWarmupFixture::TearDown();
    }
    CollectorDevice& Device() { return static_cast<CollectorDevice&>(*m_Device); }
    // An ordinary 256 x 256 colour texture serves as the map, since the tests look at its identity
    // and not its contents.
    RenderTexture* TakeShadowMap()
    {
        TempBufferDesc desc;
        desc.width = desc.height = 256;
        desc.colorFormat = kRTFormatRGBA8;
        return GetTempBufferManager()->GetTempBuffer(desc);
    }
    // Runs the collection and answers the target (null when none was made).
    RenderTexture* Collect(RenderTexture* map, int shadowType, int projection)
    {
        // Clears the event list alone. Corners, rays and texture coordinates pile up over repeated
        // calls, so a test that counts them collects once.
        Device().events.clear();
        return RenderScreenSpaceShadows(*m_Device, *m_Camera, m_Light, map, shadowType, projection, true, m_Context);
    }

    // Gives the camera a 64 x 32 pixel size and so an aspect of 2, which the target size and ray
    // checks rely on.
    ScopedCameraTestScreen m_Screen{64, 32};
    GraphicsSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
    SharedLightData* m_LightData = nullptr;
    VisibleLight m_Light;
    ShaderStateContext m_Context;
};

// The caller owns the returned reference and has to release it.
RenderingCommandBuffer* ClearingBuffer(const ColorRGBAf& colour)
{
    auto* buffer = NIMBO_NEW(RenderingCommandBuffer, kMemRenderer, kMemRenderer);
    buffer->ClearRenderTarget(false, true, colour, 1.0f);
    return buffer;
}
} // namespace

TEST_F(ScreenSpaceCollectionTest, TheTargetIsClearedThenTheLightsBuffersBracketOneFullScreenQuad)
{
    for (int event : {2, 3})
    {
        // The red value tells the two events apart in the log: 0.5 for event 2 and 0.75 for event
        // 3.
        RenderingCommandBuffer* buffer = ClearingBuffer(ColorRGBAf(0.25f * float(event), 0, 0, 1));
        m_LightData->commandBuffers.Add(event, buffer);
        // The light's list keeps its own reference, so the buffer is still there when the
        // collection runs it.
        buffer->Release();
    }
    RenderTexture* map = TakeShadowMap();
    // Switched on beforehand to show that this keyword lies outside the range that gets cleared.
    m_Context.keywords.Enable(kKeywordShadowsSingleCascade);
    RenderTexture* target = Collect(map, 2, 1);
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target->GetName(), "Screenspace ShadowMap");
    // The target asked for -1 by -1 and so got the test screen's size.
    EXPECT_EQ(target->GetWidth(), 64);
    EXPECT_EQ(target->GetHeight(), 32);
    EXPECT_EQ(target->GetColorFormat(), kRTFormatRGBA8);
    // Colour only: depth and stencil are left as they are.
    const std::vector<std::string> expected = {"clear 1 (1 0 1 0)", "clear 1 (0.5 0 0 1)", "quad",
                                               "clear 1 (0.75 0 0 1)"};
    // Comparing the whole list checks the order as well as the content: target clear, event 2,
    // quad, event 3.
    EXPECT_EQ(Device().events, expected);

    // The implicit projection and a soft light at level 30: the plain 5x5 pass, collected
    // sampling the depth map with split spheres, then lit from the screen texture.
    EXPECT_EQ(Device().drawChannels, CollectorPassChannels(1));
    EXPECT_TRUE(Device().drawKeywords.IsEnabled(kKeywordShadowsDepth));
    EXPECT_TRUE(Device().drawKeywords.IsEnabled(kKeywordShadowsSplitSpheres));
    EXPECT_FALSE(Device().drawKeywords.IsEnabled(kKeywordShadowsSoft));
    EXPECT_FALSE(Device().drawKeywords.IsEnabled(kKeywordShadowsScreen));
    // The context is read after the call and so shows the lighting keywords, unlike the snapshot
    // taken at the draw.
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kKeywordShadowsScreen));
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kKeywordShadowsSoft));
    EXPECT_FALSE(m_Context.keywords.IsEnabled(kKeywordShadowsDepth));
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kKeywordShadowsSingleCascade)) << "the cascade count's keyword stays";

    // One quad over the unit square at depth 0.1, each corner's ray reaching the far plane
    // behind that corner of the viewport.
    ASSERT_EQ(Device().vertices.size(), 4u);
    ASSERT_EQ(Device().rays.size(), 4u);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float far = m_Camera->GetFar();
    // Half the far plane's height, worked out from the field of view independently of the camera's
    // matrices.
    const float y = std::tan(m_Camera->GetFieldOfView() * 0.5f * 3.14159265f / 180.0f) * far;
    const float x = y * 2.0f; // the 64 x 32 screen's aspect
    for (int c = 0; c < 4; ++c)
    {
        EXPECT_EQ(Device().vertices[c], Vector3f(corners[c][0], corners[c][1], 0.1f)) << c;
        EXPECT_EQ(Device().texCoords[c], std::make_pair(corners[c][0], corners[c][1])) << c;
        const Vector3f ray = Device().rays[size_t(c)];
        // The ray went through world space and back, so it is compared with a tolerance relative
        // to the far distance.
        EXPECT_NEAR(ray.x, corners[c][0] != 0.0f ? x : -x, 0.01f * far) << c;
        EXPECT_NEAR(ray.y, corners[c][1] != 0.0f ? y : -y, 0.01f * far) << c;
        EXPECT_NEAR(ray.z, far, 0.001f * far) << c;
    }
    // The map went back to the pool: the next request of its size gets it again.
    EXPECT_EQ(TakeShadowMap(), map);
}

// Covers both filters under an explicit perspective projection, then an explicit orthographic one,
// which needs no inversion.
TEST_F(ScreenSpaceCollectionTest, AnExplicitPerspectiveProjectionDrawsThePassThatInvertsItInThePixelShader)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 2.0f, 0.3f, 100.0f);
    m_Camera->SetProjectionMatrix(perspective);
    // Type 1 is hard, so the tagged hard pass at index 3 is expected. Mode 0 leaves the split
    // spheres keyword off.
    Collect(TakeShadowMap(), 1, 0);
    EXPECT_EQ(Device().drawChannels, CollectorPassChannels(3)) << "hard";
    EXPECT_FALSE(Device().drawKeywords.IsEnabled(kKeywordShadowsSplitSpheres)) << "close fit";
    // The same projection with type 2 at level 30 moves to the soft inverse-projection pass at
    // index 2.
    Collect(TakeShadowMap(), 2, 0);
    EXPECT_EQ(Device().drawChannels, CollectorPassChannels(2)) << "soft";

    Matrix4x4f orthographic;
    // The projection is still explicit, but its bottom row is (0, 0, 0, 1). A hard light therefore
    // does no tag lookup and gets pass 0.
    orthographic.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.3f, 100.0f);
    m_Camera->SetProjectionMatrix(orthographic);
    Collect(TakeShadowMap(), 1, 0);
    EXPECT_EQ(Device().drawChannels, CollectorPassChannels(0)) << "orthographic, hard";
}

TEST_F(ScreenSpaceCollectionTest, WithoutACollectorShaderNothingIsDrawnAndTheMapGoesBack)
{
    // The settings stay installed with an empty shader reference, so no collector material can be
    // made.
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Shader = PPtr<Shader>();
    ClearLoggedOnceMessages();
    LogCapture capture;
    RenderTexture* map = TakeShadowMap();
    EXPECT_EQ(Collect(map, 1, 1), nullptr);
    // Not even the target's clear is recorded, because the missing material ends the call before a
    // target is taken.
    EXPECT_TRUE(Device().events.empty());
    // The pool hands out the same texture again, which shows that the early return released it.
    EXPECT_EQ(TakeShadowMap(), map);
    // Requires exactly one entry, so any other message logged on this path would fail the test
    // too.
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].text, "Screenspace cascaded shadow map support is disabled in graphics settings");
    ClearLoggedOnceMessages();
}
