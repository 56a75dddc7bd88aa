/*
 * Checks how flare sources become drawn quads, from the image rectangles of a texture layout
 * through corner positions and fades to the index ranges that reach the device. Two plain tests
 * call the geometry functions directly, while the fixture tests work through components that
 * register entries with one flare manager shared by the whole process. Because of that sharing,
 * each fixture test has to give back its entries, the current camera, the raycast interface and
 * the graphics settings when it ends. Draws go to a recording device, so vertex positions and
 * ranges are compared as numbers and no image is read.
 */
#include "Runtime/Rendering/LensFlare.h"

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Loading/LoadingClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/RaycastInterface.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderWarmupTestSupport.h"
#include "Runtime/Textures/Texture2D.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The comma expression adds both class lists during static initialisation, before gtest starts a
// test, and its last operand makes the flag true.
const bool s_FlareClassesAdded =
    (AddClassListRegistrar(&RegisterLoadingClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

// Answers every ray with a hit while blocking is set; safe for the job threads that ask.
class BlockingRaycasts : public IRaycast
{
public:
    void SweepParticles(const dynamic_array<ParticlePacket>&, uint32_t, dynamic_array<ParticleWorldHit>&, uint32_t, bool, int32_t,
                        int32_t, bool) override
    {
    }
    void TestParticlesAgainstColliders(dynamic_array<ParticleTestPacket>&, Component* const*, int32_t) override {}
    // Counts the call and keeps the latest mask before answering. The hit is left unfilled, so a
    // caller learns yes or no and nothing about what was struck.
    bool Raycast(const Ray&, float, uint32_t layerMask, int32_t, RaycastHit&) override
    {
        ++calls;
        lastMask.store(layerMask);
        return blocking.load();
    }
    void RaycastAll(const Ray&, float, uint32_t, int32_t, dynamic_array<RaycastHit>&) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
    std::atomic<bool> blocking{true};
    std::atomic<int> calls{0};
    std::atomic<uint32_t> lastMask{0};
};

// Keeps each draw's ranges.
class FlareTestDevice : public WarmupTestDevice
{
public:
    using WarmupTestDevice::WarmupTestDevice;
    // Copies the ranges by value, since the caller's array need only last for the call, then hands
    // the draw on so that the base records the vertices read through Geometry(). Ranges of
    // successive draws pile up in one list.
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        for (int i = 0; i < rangeCount; ++i)
            flareRanges.push_back(ranges[i]);
        WarmupTestDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                      channelMask);
    }
    std::vector<DrawBuffersRange> flareRanges;
};

// Replaces the base fixture's device with a recording one and installs a settings object whose
// flare shader is a test shader. What the helpers create is listed in m_Made and m_Objects, and
// TearDown destroys it from there.
class LensFlareTest : public ShaderWarmupFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_FlareClassesAdded);
        ShaderWarmupFixture::SetUp();
        // The scope was made for the base's device, which the assignment to m_Device destroys, so
        // it has to end first. A new scope then makes the replacement current.
        m_Scope.reset();
        GraphicsCaps caps;
        caps.maxTexImageUnits = 16;
        m_Device = std::make_unique<FlareTestDevice>(kGfxRendererOpenGLCore, caps);
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        CreateGlobalShaderState();
        m_Settings = static_cast<GraphicsSettings*>(
            Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_PreviousSettings = GetManagerFromContext(kManagerGraphicsSettings);
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_Settings);
        Shader* shader = MakeShader("Hidden/FlareTest", {MakeWarmupPass("Flare", nullptr)});
        SetVariants(FirstPass(*shader), kShaderProgramSlotVertex, 1, 0x0D);
        // The flare manager's material uses the shader in this slot; the last test finds that
        // material by comparing shader pointers.
        m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Shader = shader;
        m_CameraObject = CreateGameObject("Camera", true, 0, "Transform", "Camera", "FlareLayer", nullptr);
        m_Camera = static_cast<Camera*>(m_CameraObject->QueryComponentByType(Camera::s_TypeRecord));
        GetRenderManager().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        // The raycaster is a local of the test body and is gone by now, so the pointer to it is
        // dropped before anything else runs.
        SetRaycastInterface(nullptr);
        GetRenderManager().SetCurrentCamera(nullptr);
        // Sources go before the flares and textures in m_Objects, which they refer to.
        for (GameObject* made : m_Made)
            DestroyObjectChecked(made, true);
        DestroyObjectChecked(m_CameraObject, true);
        for (Object* object : m_Objects)
            DeleteObjectImmediate(object);
        // Entries live for the process: mark what this test left free.
        for (size_t i = 0; i < GetFlareManager().GetEntries().size(); ++i)
            GetFlareManager().DeleteFlare(int(i));
        // The old settings return to the context first, so it does not hold a pointer to the
        // object deleted next.
        GetManagerContext().SetManager(kManagerGraphicsSettings, m_PreviousSettings);
        DeleteObjectImmediate(m_Settings);
        ShaderWarmupFixture::TearDown();
    }
    // The downcast holds because SetUp put a FlareTestDevice into the base's m_Device; it is not
    // valid before that.
    FlareTestDevice& Device() { return static_cast<FlareTestDevice&>(*m_Device); }
    // The texture is listed for TearDown before it is initialised, so it is freed even if that
    // fails. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    Texture2D* MakeFlareTexture()
    {
        auto* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Objects.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(64, 64, kTexFormatRGBA32, 0, 1, -1, 0));
        return texture;
    }
    Flare* MakeFlareAsset(Texture2D* texture, std::vector<FlareElement> elements, int layout = 2)
    {
        auto* flare = static_cast<Flare*>(
            Object::Produce(TypeOf<Flare>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Objects.push_back(flare);
        flare->m_FlareTexture = texture;
        flare->m_Elements = std::move(elements);
        flare->m_TextureLayout = layout;
        flare->m_UseFog = false;
        return flare;
    }
    // The position runs along the line from the source through the screen centre: 0 is the source,
    // 1 the centre, 2 the mirror point. Size 10 at depth 10 gives a half side of 10 * 10 * 0.01 =
    // 1 unit.
    static FlareElement WhiteElement(float position)
    {
        FlareElement element;
        element.m_Position = position;
        element.m_Size = 10.0f;
        element.m_Color = ColorRGBAf(1, 1, 1, 1);
        element.m_Fade = true;
        return element;
    }
    // Makes a source that TearDown destroys. A fade speed of 1 brings the fade from 0 to full in a
    // single update, so tests that are not about fading need one frame.
    LensFlare* MakeLensFlare(const Vector3f& position, Flare* flare, float fadeSpeed)
    {
        GameObject* object = CreateGameObject("Source", true, 0, "Transform", "LensFlare", nullptr);
        m_Made.push_back(object);
        auto* source = static_cast<LensFlare*>(object->QueryComponentByType(LensFlare::s_TypeRecord));
        static_cast<Transform*>(object->QueryComponentByType(*TypeOf<Transform>()))->SetPosition(position);
        source->SetFlare(flare);
        source->SetFadeSpeed(fadeSpeed);
        return source;
    }
    // Fades are kept per camera and indexed by the source's handle. The source must hold an entry
    // and the camera must have a fade list: a handle of -1 would turn into a huge index.
    float FadeOf(const LensFlare& source) const
    {
        return (*GetFlareManager().GetFades(*m_Camera))[size_t(source.GetHandle())];
    }
    GraphicsSettings* m_Settings = nullptr;
    Object* m_PreviousSettings = nullptr;
    // A member rather than a local of SetUp, so the 320 x 200 screen lasts through the test body
    // and TearDown.
    ScopedCameraTestScreen m_Screen{320, 200};
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
    std::vector<GameObject*> m_Made;
    std::vector<Object*> m_Objects;
};

TEST(FlareUVRect, LayoutsPlaceTheirImages)
{
    // The inset differs between the axes, so code that swapped them would fail.
    const Vector2f h(0.01f, 0.02f);
    // u0, t0 is the expected minimum corner and u1, t1 the maximum. Layout 0 image 0 spans the
    // full width and half the height: 0 + 0.01 and 1 - 0.01 in u, 0 + 0.02 and 0.5 - 0.02 = 0.48
    // in v.
    struct Case
    {
        int layout;
        uint32_t image;
        float u0, t0, u1, t1;
    } cases[] = {
        {3, 3, 0.5f + 0.01f, 0.5f + 0.02f, 1.0f - 0.01f, 1.0f - 0.02f}, // grid of 2: column 1, row 1
        {3, 1, 0.5f + 0.01f, 0.0f + 0.02f, 1.0f - 0.01f, 0.5f - 0.02f},
        {0, 0, 0.01f, 0.02f, 0.99f, 0.48f},
        {0, 2, 0.5f + 0.01f, 0.5f + 0.02f, 1.0f - 0.01f, 0.75f - 0.02f},
        {1, 1, 0.0f, 0.5f, 0.5f - 0.01f, 0.75f - 0.02f}, // minimum corner not inset
        {1, 4, 0.75f + 0.01f, 0.5f + 0.02f, 1.0f - 0.01f, 0.625f - 0.02f},
    };
    for (const Case& c : cases)
    {
        Vector2f min, max;
        GetFlareElementUVRect(c.image, h, c.layout, min, max);
        EXPECT_NEAR(min.x, c.u0, 1e-6f) << c.layout << " " << c.image;
        EXPECT_NEAR(min.y, c.t0, 1e-6f) << c.layout << " " << c.image;
        EXPECT_NEAR(max.x, c.u1, 1e-6f) << c.layout << " " << c.image;
        EXPECT_NEAR(max.y, c.t1, 1e-6f) << c.layout << " " << c.image;
    }
    EXPECT_EQ(GetFlareLayoutImageCount(0), 5u);
    EXPECT_EQ(GetFlareLayoutImageCount(1), 11u);
    EXPECT_EQ(GetFlareLayoutImageCount(3), 4u);
}

// Elements whose billboard looks along world up (a camera looking straight down at the centre)
// or from the camera itself (a source in the camera's plane) take the look rotation's retry; every
// element's corners must be the scalar formulas' bits, in a full group of four and a partial one.
TEST(FlareGeometry, CornersKeepTheScalarBitsWhereTheLookRotationRetries)
{
    // A quarter turn about x lines the view axis up with world y, the up vector that the look
    // rotation tries first.
    Matrix3x3f rotation;
    rotation.SetAxisAngle(Vector3f(1, 0, 0), 1.5707964f);
    Matrix4x4f worldToCamera;
    worldToCamera.SetIdentity();
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            worldToCamera[column * 4 + row] = rotation[column * 3 + row];
    // A translation other than zero keeps the camera away from the origin, so a lost offset shows
    // in the corners.
    worldToCamera[12] = 1.0f, worldToCamera[13] = -2.0f, worldToCamera[14] = 3.0f;
    Matrix4x4f cameraToWorld;
    ASSERT_TRUE(InvertMatrix4x4Full(worldToCamera, cameraToWorld));
    const Vector3f camera(cameraToWorld[12], cameraToWorld[13], cameraToWorld[14]);
    std::vector<FlareElement> elements;
    // These positions scale the view x and y by 1, 0, 0.5, -1 and 0. The two at position 1 land on
    // the view axis and need the retry; they are elements 1 and 4, one in the group of four and
    // one in the remainder.
    for (float position : {0.0f, 1.0f, 0.5f, 2.0f, 1.0f})
    {
        FlareElement element;
        element.m_Position = position;
        element.m_Size = 3.0f;
        element.m_Color = ColorRGBAf(1, 1, 1, 1);
        elements.push_back(element);
    }
    // On the view axis 8 units ahead, and in the camera's plane.
    for (const Vector3f& view : {Vector3f(0.5f, -0.25f, -8.0f), Vector3f(3.0f, 2.0f, 0.0f)})
    {
        const Vector3f source = cameraToWorld.MultiplyPoint3(view);
        // The record holds a bare pointer to the elements, so the vector must not grow or go away
        // before WriteFlareGeometry returns.
        const FlareJobRecord record{worldToCamera, cameraToWorld, 1.0f, ColorRGBAf(1, 1, 1, 1), 0, 0.0f, 1.0f,
                                    false, false, source, Vector2f(0.01f, 0.01f), int(elements.size()),
                                    elements.data(), 0, 0, false};
        std::vector<uint8_t> vertices(elements.size() * 4 * kFlareVertexStride);
        std::vector<uint16_t> indices(elements.size() * 6);
        WriteFlareGeometry(record, vertices.data(), indices.data());
        // Taken back through the matrix instead of reusing view: the round trip through the
        // inverse can change the last bits, and the comparison below is bit for bit.
        const Vector3f v = worldToCamera.MultiplyPoint3(source);
        for (size_t e = 0; e < elements.size(); ++e)
        {
            // Only x and y are scaled, so an element keeps the source's depth. Position 2 gives
            // -1, the point mirrored through the centre.
            const float along = 1.0f - elements[e].m_Position;
            const Vector3f p = cameraToWorld.MultiplyPoint3(Vector3f(v.x * along, v.y * along, v.z));
            Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
            // A direction parallel to the up vector defines no sideways axis, so x serves as up on
            // the second try. For the source in the camera's plane, position 1 puts p at the
            // camera and the direction shrinks to about zero.
            if (!LookRotationToAxes(camera - p, Vector3f(0, 1, 0), axes))
                LookRotationToAxes(camera - p, Vector3f(1, 0, 0), axes);
            // Ahead of the camera view z is negative, so s is too: 3 * -8 * 0.01 = -0.24. The quad
            // is 0.48 wide, with its corners swapped through the middle. In the camera's plane s
            // is about 0 and the quad collapses to a point.
            const float s = elements[e].m_Size * v.z * 0.01f;
            const Vector3f corners[4] = {p - axes[0] * s - axes[1] * s, p + axes[0] * s - axes[1] * s,
                                         p + axes[0] * s + axes[1] * s, p - axes[0] * s + axes[1] * s};
            // Compares the three position floats at the start of the vertex. Unlike a float
            // comparison, memcmp also tells 0 from -0.
            for (int corner = 0; corner < 4; ++corner)
                EXPECT_EQ(std::memcmp(vertices.data() + (e * 4 + size_t(corner)) * kFlareVertexStride,
                                      &corners[corner], 12),
                          0)
                    << "view z " << v.z << " element " << e << " corner " << corner;
        }
    }
}

// Without a time manager a step is fade speed x 1: speed 0.05 steps as speed 3 does at 60 fps.
TEST_F(LensFlareTest, FadeRisesOverTwentyFramesAndFallsOverForty)
{
    Flare* flare = MakeFlareAsset(MakeFlareTexture(), {WhiteElement(0)});
    LensFlare* source = MakeLensFlare(Vector3f(0, 0, 10), flare, 3.0f / 60.0f);
    ASSERT_NE(source->GetHandle(), -1);
    ASSERT_NE(GetFlareManager().GetFades(*m_Camera), nullptr);
    // Each update adds 0.05, so 19 frames give 0.95 and the twentieth reaches 1. The final check
    // allows a tolerance because 0.05 has no exact float value.
    for (int frame = 1; frame <= 20; ++frame)
    {
        GetFlareManager().UpdateVisibility(*m_Camera);
        if (frame == 19)
        {
            EXPECT_LT(FadeOf(*source), 0.99f);
        }
    }
    EXPECT_NEAR(FadeOf(*source), 1.0f, 1e-5f);
    // Behind the camera: off screen.
    static_cast<Transform*>(source->GetGameObjectPtr()->QueryComponentByType(*TypeOf<Transform>()))
        ->SetPosition(Vector3f(30, 0, -10));
    // The fall runs at half the rate, 0.025 a frame: after 39 frames 1 - 0.975 = 0.025 is left,
    // still above 0.01, and the fortieth reaches 0.
    for (int frame = 1; frame <= 40; ++frame)
    {
        GetFlareManager().UpdateVisibility(*m_Camera);
        if (frame == 39)
        {
            EXPECT_GT(FadeOf(*source), 0.01f);
        }
    }
    EXPECT_NEAR(FadeOf(*source), 0.0f, 1e-5f);
}

TEST_F(LensFlareTest, VisibilityRunsInBatchesOfTenAndAColliderHidesTheSource)
{
    Flare* flare = MakeFlareAsset(MakeFlareTexture(), {WhiteElement(0)});
    std::vector<LensFlare*> sources;
    for (int i = 0; i < 11; ++i)
        sources.push_back(MakeLensFlare(Vector3f(0, 0, 10.0f + float(i)), flare, 1.0f));
    InitializeJobSystem(2);
    // The return value is the number of batches: 11 sources make one of ten and one of a single
    // source.
    EXPECT_EQ(GetFlareManager().UpdateVisibility(*m_Camera), 2);
    // Without physics every on-screen source counts as unoccluded.
    for (LensFlare* source : sources)
        EXPECT_EQ(FadeOf(*source), 1.0f);

    BlockingRaycasts physics;
    SetRaycastInterface(&physics);
    // At fade speed 1 a hidden source loses 0.5 per update, so it takes two to go from 1 to 0.
    // Each update casts one ray per source, hence 11 * 2 = 22 calls.
    GetFlareManager().UpdateVisibility(*m_Camera);
    GetFlareManager().UpdateVisibility(*m_Camera);
    // Stopped before physics leaves scope, so no worker outlives the object it asks.
    ShutdownJobSystem();
    EXPECT_EQ(physics.calls.load(), 22);
    // The ray is cast against the complement of the ignored layers. One stored mask is enough
    // because the sources share the same default.
    EXPECT_EQ(physics.lastMask.load(), ~sources[0]->GetIgnoreLayers());
    for (LensFlare* source : sources)
        EXPECT_EQ(FadeOf(*source), 0.0f);
}

TEST_F(LensFlareTest, ElementsSitAlongTheLineThroughTheCentreAndRunsSplitByTexture)
{
    Texture2D* shared = MakeFlareTexture();
    Texture2D* other = MakeFlareTexture();
    // Elements at the source, the centre and the mirror point; one naming an image layout 2
    // does not hold draws nothing.
    FlareElement missing = WhiteElement(1);
    missing.m_ImageIndex = 7;
    Flare* first = MakeFlareAsset(shared, {WhiteElement(0), WhiteElement(1), WhiteElement(2), missing});
    Flare* second = MakeFlareAsset(shared, {WhiteElement(1)});
    Flare* third = MakeFlareAsset(other, {WhiteElement(1)});
    MakeLensFlare(Vector3f(3, 2, 10), first, 1.0f);
    MakeLensFlare(Vector3f(3, 2, 10), second, 1.0f);
    MakeLensFlare(Vector3f(3, 2, 10), third, 1.0f);
    // No separate visibility update is needed: this call brings the new sources to full fade and
    // draws them in the same frame.
    GetFlareManager().RenderFlares(m_Camera->GetWorldToCameraMatrix());

    // The first two flares share a texture and so one draw; the third has its own and starts
    // another.
    EXPECT_EQ(GetFlareManager().GetLastDrawCallCount(), 2);
    ASSERT_EQ(Device().flareRanges.size(), 2u);
    // The element with the missing image still takes its six indices, so (4 + 1) * 6 = 30.
    EXPECT_EQ(Device().flareRanges[0].indexCount, 30u); // 4 + 1 elements
    EXPECT_EQ(Device().flareRanges[1].indexCount, 6u);
    // The offset is in bytes: 30 indices of two bytes each come before the second range.
    EXPECT_EQ(Device().flareRanges[1].firstIndexByte, 30u * 2);
    ASSERT_FALSE(Device().Geometry()->draws.empty());
    const std::vector<uint8_t>& vertices = Device().Geometry()->draws[0].vertices;
    ASSERT_GE(vertices.size(), size_t(16) * kFlareVertexStride);
    const Matrix4x4f& view = m_Camera->GetWorldToCameraMatrix();
    // Averaging the four corners cancels the half-side offsets and leaves the quad's centre, which
    // is then taken to view space, where the screen centre is x = y = 0.
    const auto quadCentre = [&](int element) {
        Vector3f sum(0, 0, 0);
        for (int v = 0; v < 4; ++v)
        {
            Vector3f p;
            std::memcpy(&p, vertices.data() + size_t(element * 4 + v) * kFlareVertexStride, 12);
            sum += p;
        }
        return view.MultiplyPoint3(sum / 4.0f);
    };
    const Vector3f atSource = quadCentre(0);
    const Vector3f atCentre = quadCentre(1);
    const Vector3f mirrored = quadCentre(2);
    const Vector3f source = view.MultiplyPoint3(Vector3f(3, 2, 10));
    EXPECT_NEAR(atSource.x, source.x, 1e-3f);
    EXPECT_NEAR(atSource.y, source.y, 1e-3f);
    EXPECT_NEAR(atCentre.x, 0.0f, 1e-3f);
    EXPECT_NEAR(atCentre.y, 0.0f, 1e-3f);
    EXPECT_NEAR(mirrored.x, -source.x, 1e-3f);
    EXPECT_NEAR(mirrored.y, -source.y, 1e-3f);
    // The missing image's quad is collapsed and transparent.
    ColorRGBA32 color;
    // Vertex 12 is the first corner of element 3, the missing one, and its colour follows the 12
    // bytes of position.
    std::memcpy(&color, vertices.data() + size_t(12) * kFlareVertexStride + 12, 4);
    EXPECT_EQ(color, ColorRGBA32(0, 0, 0, 0));
}

TEST_F(LensFlareTest, ComponentsAndLightsKeepTheirEntries)
{
    // Made without MakeLensFlare, which would set a flare and a fade speed, so that the defaults
    // are visible. A LensFlare holds an entry even with no flare assigned.
    GameObject* object = CreateGameObject("Source", true, 0, "Transform", "LensFlare", nullptr);
    m_Made.push_back(object);
    auto* source = static_cast<LensFlare*>(object->QueryComponentByType(LensFlare::s_TypeRecord));
    EXPECT_EQ(source->GetFadeSpeed(), 3.0f);
    EXPECT_EQ(source->GetBrightness(), 1.0f);
    EXPECT_EQ(source->GetIgnoreLayers(), 6u);
    const int handle = source->GetHandle();
    ASSERT_NE(handle, -1);
    source->SetBrightness(0.25f);
    EXPECT_EQ(GetFlareManager().GetEntries()[size_t(handle)].brightness, 0.25f);
    // Disabling gives up the handle but leaves the entry in the list marked unused, which is why
    // the old index can still be read.
    source->SetEnabled(false);
    EXPECT_EQ(source->GetHandle(), -1);
    EXPECT_FALSE(GetFlareManager().GetEntries()[size_t(handle)].used);
    // The freed entry is reused and its fade starts at 0.
    source->SetEnabled(true);
    EXPECT_EQ(source->GetHandle(), handle);
    EXPECT_EQ(FadeOf(*source), 0.0f);

    Flare* flare = MakeFlareAsset(MakeFlareTexture(), {WhiteElement(0)});
    GameObject* lightObject = CreateGameObject("Light", true, 0, "Transform", "Light", nullptr);
    m_Made.push_back(lightObject);
    auto* light = static_cast<Light*>(lightObject->QueryComponentByType(Light::s_TypeRecord));
    // A light, unlike a LensFlare, has no entry until a flare is assigned. The type is set
    // beforehand, and the new entry takes its directional flag from it.
    light->SetType(kLightDirectional);
    EXPECT_EQ(light->GetFlareHandle(), -1);
    light->SetFlare(flare);
    ASSERT_NE(light->GetFlareHandle(), -1);
    // A reference into the manager's own list, so the checks come before the flare is cleared and
    // the entry is released.
    const FlareEntry& entry = GetFlareManager().GetEntries()[size_t(light->GetFlareHandle())];
    EXPECT_TRUE(entry.directional);
    EXPECT_EQ(entry.flare, flare->GetInstanceID());
    EXPECT_EQ(entry.ignoreLayers, 6u);
    light->SetFlare(PPtr<Object>());
    EXPECT_EQ(light->GetFlareHandle(), -1);
}

TEST_F(LensFlareTest, AResetFlareHasOneElement)
{
    // Made directly instead of through MakeFlareAsset, which would overwrite the values under
    // test. It is not in m_Objects, so the test deletes it itself.
    auto* flare = static_cast<Flare*>(
        Object::Produce(TypeOf<Flare>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    EXPECT_TRUE(flare->m_Elements.empty());
    flare->Reset();
    ASSERT_EQ(flare->m_Elements.size(), 1u);
    EXPECT_EQ(flare->m_Elements[0].m_Size, 0.5f);
    EXPECT_TRUE(flare->m_Elements[0].m_UseLightColor);
    EXPECT_TRUE(flare->m_Elements[0].m_Zoom);
    EXPECT_FALSE(flare->m_Elements[0].m_Rotate);
    EXPECT_TRUE(flare->m_UseFog);
    DeleteObjectImmediate(flare);
}
} // namespace

// A script can find the hidden flare material and destroy it: the next frame makes another
// rather than drawing through the freed one.
TEST_F(LensFlareTest, ADestroyedFlareMaterialIsMadeAgainOnTheNextFrame)
{
    MakeLensFlare(Vector3f(3, 2, 10), MakeFlareAsset(MakeFlareTexture(), {WhiteElement(1)}), 1.0f);
    const Shader* shader = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).m_Shader;
    // Gathers the live materials that use the test's flare shader, so materials from elsewhere do
    // not affect the count.
    const auto flareMaterials = [shader]
    {
        dynamic_array<Object*> materials(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Material>(), materials);
        std::vector<Material*> found;
        for (Object* object : materials)
            if (static_cast<Material*>(object)->GetShader() == shader)
                found.push_back(static_cast<Material*>(object));
        return found;
    };
    GetFlareManager().RenderFlares(m_Camera->GetWorldToCameraMatrix());
    ASSERT_EQ(GetFlareManager().GetLastDrawCallCount(), 1);
    std::vector<Material*> made = flareMaterials();
    ASSERT_EQ(made.size(), 1u);
    // The ID is read before the material is destroyed, as made[0] dangles afterwards. IDs are
    // compared instead of addresses because a new material may be placed where the old one was.
    const InstanceID first = made[0]->GetInstanceID();
    DestroyObjectChecked(made[0], false);

    GetFlareManager().RenderFlares(m_Camera->GetWorldToCameraMatrix());
    EXPECT_EQ(GetFlareManager().GetLastDrawCallCount(), 1);
    made = flareMaterials();
    // Exactly one: the destroyed material is gone and the second frame made a single replacement.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NE(made[0]->GetInstanceID(), first);
}
