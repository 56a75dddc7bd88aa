/*
 * Checks which draws a sky produces, under which device values, and which material a camera ends
 * up with, all on a recording device instead of a real one. The fixture puts that device in place
 * and makes a camera; the tests build sky materials from lists of light modes, render them and
 * read the recorded draws. Values are captured during the draw because RenderSkybox puts the
 * matrices back before it returns. The sky buffers and the probe flag outlive a test, so teardown
 * resets both.
 */
#include "Runtime/Rendering/SkyboxDrawing.h"

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Loading/LevelGameManagers.h"
#include "Runtime/Loading/LoadingClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderWarmupTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Classes register once per process, so the lists are added before any test starts.
const bool s_SkyboxClassesAdded =
    (AddClassListRegistrar(&RegisterLoadingClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

// Holds copies, not references, so later changes on the device do not alter what a draw was seen
// with.
struct SkyDrawSeen
{
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t stride;
    Vector4f lightColor;
    Vector4f lightPosition;
    Matrix4x4f projection;
};

// Keeps each draw's range with the sun values and projection it was drawn under.
class SkyRecordingDevice : public WarmupTestDevice
{
public:
    using WarmupTestDevice::WarmupTestDevice;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        const BuiltinShaderParamValues& values = GetBuiltinParamValues();
        // Adds one entry per range. Only the first stream's stride is kept, which is enough as the
        // sky draws from a single stream.
        for (int i = 0; i < rangeCount; ++i)
            skyDraws.push_back({ranges[i].firstVertex, ranges[i].vertexCount, streams[0].stride,
                                values.GetVectorParam(kShaderVecLightColor0Forward),
                                values.GetVectorParam(kShaderVecWorldSpaceLightPos0), GetProjectionMatrix()});
        // Still hands the draw on, so whatever the base device does with it keeps working.
        WarmupTestDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                      channelMask);
    }
    std::vector<SkyDrawSeen> skyDraws;
};

class SkyboxTest : public ShaderWarmupFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_SkyboxClassesAdded);
        ShaderWarmupFixture::SetUp();
        // The base class made its own device current. That scope has to end before m_Device is
        // replaced, or it would outlive the device it refers to.
        m_Scope.reset();
        GraphicsCaps caps;
        caps.maxTexImageUnits = 16;
        m_Device = std::make_unique<SkyRecordingDevice>(kGfxRendererOpenGLCore, caps);
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        m_Object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Camera = static_cast<Camera*>(m_Object->QueryComponentByType(Camera::s_TypeRecord));
    }
    void TearDown() override
    {
        // Comes while the recording device is still current, so the buffers are deleted on it and
        // the next test starts with an empty cache.
        ReleaseSkyboxBuffers();
        SetSkyboxRenderingReflectionProbe(false);
        if (m_RenderSettings != nullptr)
        {
            // Unregistered before it is deleted, so that GetRenderSettings cannot hand out a dead
            // object. The sun it points to goes later, with the other made objects.
            GetManagerContext().SetManager(kManagerRenderSettings, nullptr);
            DeleteObjectImmediate(m_RenderSettings);
        }
        for (GameObject* made : m_Made)
            DestroyObjectChecked(made, true);
        for (Material* material : m_Materials)
            DeleteObjectImmediate(material);
        DestroyObjectChecked(m_Object, true);
        ShaderWarmupFixture::TearDown();
    }
    // The cast holds because SetUp put a SkyRecordingDevice into m_Device.
    SkyRecordingDevice& Device() { return static_cast<SkyRecordingDevice&>(*m_Device); }
    // A sky material whose passes carry the given light modes (null: none).
    Material* MakeSky(const char* name, const std::vector<const char*>& lightModes)
    {
        std::vector<SerializedPass> passes;
        for (const char* mode : lightModes)
            passes.push_back(MakeWarmupPass("Sky", mode));
        Shader* shader = MakeShader(name, std::move(passes));
        SubShader& subShader = shader->GetRuntimeShader()->GetSubShader(0);
        // Every pass gets a vertex variant. This matters for the counts below, as DrawSkyRange
        // drops the draw of a pass that yields no channels.
        for (int p = 0; p < subShader.GetPassCount(); ++p)
            SetVariants(*subShader.GetPass(p), kShaderProgramSlotVertex, 1, 0x0D);
        Material* material = Material::CreateMaterial(shader, 61);
        // Remembered for TearDown, so tests need not delete the materials they make.
        m_Materials.push_back(material);
        return material;
    }
    GameObject* m_Object = nullptr;
    Camera* m_Camera = nullptr;
    RenderSettings* m_RenderSettings = nullptr;
    std::vector<GameObject*> m_Made;
    std::vector<Material*> m_Materials;
};

void ExpectNear(const Vector4f& seen, const Vector4f& expected)
{
    // Compares with a tolerance because a sun turned by 90 degrees in floats leaves tiny
    // remainders where exact zeros are expected.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(seen[i], expected[i], 1e-5f) << i;
}
} // namespace

TEST_F(SkyboxTest, ASixPassShaderWithoutLitPassesDrawsTheCubeFacesInPassOrder)
{
    Material* sky = MakeSky("Custom/SixSided", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    RenderSkybox(sky, *m_Camera);
    const std::vector<SkyDrawSeen>& draws = Device().skyDraws;
    ASSERT_EQ(draws.size(), 6u);
    // Face 5 starts at vertex 30 and ends at 35, the last of the cube's 36.
    for (uint32_t face = 0; face < 6; ++face)
    {
        EXPECT_EQ(draws[face].firstVertex, face * 6);
        EXPECT_EQ(draws[face].vertexCount, 6u);
        EXPECT_EQ(draws[face].stride, 24u);
    }
    // Depth pinned at the far plane, and the device's projection put back afterwards.
    EXPECT_FLOAT_EQ(draws[0].projection.Get(2, 2), -0.999999f);
    // The expected value repeats the reduction of the near distance to a hundredth, so the two
    // must change together.
    EXPECT_FLOAT_EQ(draws[0].projection.Get(2, 3), -1.999999f * m_Camera->GetNear() * 0.01f);
    EXPECT_FLOAT_EQ(draws[0].projection.Get(3, 2), -1.0f);
    // Read after RenderSkybox has returned, when the sky's projection must be gone from the
    // device.
    EXPECT_NE(m_Device->GetProjectionMatrix().Get(2, 2), -0.999999f);
}

TEST_F(SkyboxTest, OtherSkyShadersDrawTheirUnlitAndBasePassesOnTheSphere)
{
    struct Case
    {
        const char* name;
        std::vector<const char*> modes;
        size_t draws;
    };
    // In the first case ForwardAdd and ShadowCaster are skipped, while the pass without a mode
    // counts as an always pass, which leaves four draws. Five unlit passes stay on the sphere
    // because only exactly six select the cube.
    const Case cases[] = {
        // Six passes but a base pass: the sphere, and only ALWAYS, VERTEX and FORWARDBASE draw.
        {"Custom/SixWithBase", {"Always", "ForwardAdd", "Vertex", "ForwardBase", "ShadowCaster", nullptr}, 4},
        {"Custom/OnePass", {nullptr}, 1},
        {"Custom/FivePass", {nullptr, nullptr, nullptr, nullptr, nullptr}, 5},
    };
    std::vector<Vector3f> positions;
    BuildSkyboxSpherePositions(positions);
    for (const Case& c : cases)
    {
        // The device records across cases, so the list is emptied before each one.
        Device().skyDraws.clear();
        RenderSkybox(MakeSky(c.name, c.modes), *m_Camera);
        ASSERT_EQ(Device().skyDraws.size(), c.draws) << c.name;
        for (const SkyDrawSeen& draw : Device().skyDraws)
        {
            EXPECT_EQ(draw.firstVertex, 0u);
            // The expected count comes from the same builder that fills the buffer, so the test
            // holds if the subdivision changes.
            EXPECT_EQ(draw.vertexCount, positions.size());
            EXPECT_EQ(draw.stride, 28u);
        }
    }
}

TEST_F(SkyboxTest, TheSphereIsClosedOnTheUnitSphereAndFinerNearTheHorizon)
{
    std::vector<Vector3f> positions;
    BuildSkyboxSpherePositions(positions);
    ASSERT_EQ(positions.size() % 3, 0u);
    // 512 triangles are what the three even subdivisions give, so a larger count shows that the
    // horizon rounds split something.
    EXPECT_GT(positions.size(), 512u * 3);
    size_t nearHorizon = 0, nearPole = 0;
    for (size_t i = 0; i < positions.size(); i += 3)
    {
        float height = 0.0f;
        for (size_t k = 0; k < 3; ++k)
        {
            const Vector3f& p = positions[i + k];
            EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f, 1e-5f);
            height = std::max(height, std::fabs(p.y));
        }
        // The comparison adds 0 or 1. A triangle counts as near the horizon only if all its
        // corners are within 0.25, and as near a pole if one is above 0.9; those between count for
        // neither.
        nearHorizon += height <= 0.25f;
        nearPole += height > 0.9f;
        // Every triangle winds the same way: its normal points towards the centre.
        const Vector3f a = positions[i], b = positions[i + 1], c = positions[i + 2];
        const Vector3f ab(b.x - a.x, b.y - a.y, b.z - a.z), ac(c.x - a.x, c.y - a.y, c.z - a.z);
        const Vector3f n(ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x);
        // The dot product with a corner tells which side the normal points to. For the octahedron
        // face up, -Z, +X the normal is (-1,-1,1) and the product with up is -1, so it faces
        // inwards.
        EXPECT_LT(n.x * a.x + n.y * a.y + n.z * a.z, 0.0f) << i;
    }
    EXPECT_GT(nearHorizon, nearPole);
}

TEST_F(SkyboxTest, TheSunValuesWithoutADirectionalLightAndInsideAReflectionProbe)
{
    Material* sky = MakeSky("Custom/SunSky", {nullptr});
    RenderSkybox(sky, *m_Camera);
    ASSERT_EQ(Device().skyDraws.size(), 1u);
    EXPECT_EQ(Device().skyDraws[0].lightColor, Vector4f(0, 0, 0, 0));
    // No render settings exist yet, so this is the default direction of a missing sun.
    EXPECT_EQ(Device().skyDraws[0].lightPosition, Vector4f(0, 0, -1, 0));

    // A directional sun pointing straight down: the sky sees the direction towards it.
    GameObject* sunObject = CreateGameObject("Sun", true, 0, "Transform", "Light", nullptr);
    m_Made.push_back(sunObject);
    Light& sun = *static_cast<Light*>(sunObject->QueryComponentByType(*TypeOf<Light>()));
    sun.SetType(kLightDirectional);
    // A quarter turn about x, in radians, tips the light's forward from +Z to straight down.
    static_cast<Transform*>(sunObject->FindTransform())->SetRotation(EulerToQuaternion(Vector3f(1.5707964f, 0, 0)));
    // The sky reads the forward vector from the light's data and not from the transform, so the
    // light is told of the new rotation here.
    sun.OnTransformChanged();
    m_RenderSettings = static_cast<RenderSettings*>(
        Object::Produce(&RenderSettings::s_TypeRecord, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    m_RenderSettings->SetSun(&sun);
    // From here on GetRenderSettings finds the sun; until this line the sky cannot see it.
    GetManagerContext().SetManager(kManagerRenderSettings, m_RenderSettings);
    Device().skyDraws.clear();
    RenderSkybox(sky, *m_Camera);
    ASSERT_EQ(Device().skyDraws.size(), 1u);
    EXPECT_NE(Device().skyDraws[0].lightColor, Vector4f(0, 0, 0, 0));
    ExpectNear(Device().skyDraws[0].lightPosition, Vector4f(0, 1, 0, 0));

    SetSkyboxRenderingReflectionProbe(true);
    Device().skyDraws.clear();
    RenderSkybox(sky, *m_Camera);
    ASSERT_EQ(Device().skyDraws.size(), 1u);
    EXPECT_EQ(Device().skyDraws[0].lightColor, Vector4f(0, 0, 0, 0));
    // The direction is expected to survive inside a probe although the colour is gone.
    ExpectNear(Device().skyDraws[0].lightPosition, Vector4f(0, 1, 0, 0));
}

TEST_F(SkyboxTest, TheCameraObjectsSkyboxMaterialWinsWhileEnabled)
{
    Material* own = MakeSky("Custom/Own", {nullptr});
    // This test makes no render settings, so falling back to the scene shows up as null
    // throughout.
    EXPECT_EQ(FindCameraSkyboxMaterial(*m_Camera), nullptr);
    auto* skybox = static_cast<Skybox*>(AddComponentUnchecked(*m_Object, Skybox::kPersistentID));
    ASSERT_NE(skybox, nullptr);
    EXPECT_EQ(FindCameraSkyboxMaterial(*m_Camera), nullptr); // no material yet
    skybox->SetMaterial(own);
    EXPECT_EQ(FindCameraSkyboxMaterial(*m_Camera), own);
    // The material stays assigned; being disabled is enough to lose the choice.
    skybox->SetEnabled(false);
    EXPECT_EQ(FindCameraSkyboxMaterial(*m_Camera), nullptr);

    // Its stored form: the behaviour's fields, then the material reference.
    TypeTree tree;
    GenerateTypeTree(*skybox, tree, 0);
    const TypeTreeIterator material = tree.Root().FindChildByPath("m_CustomSkybox");
    ASSERT_TRUE(material);
    // The tree must show a reference to a material, not the material's own fields.
    EXPECT_STREQ(material.Type(), "PPtr<Material>");
    EXPECT_TRUE(tree.Root().FindChildByPath("m_Enabled"));
}
