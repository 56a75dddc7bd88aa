// The camera on a game object: its Reset values, the setters and what they dirty, the lazy
// matrices, the rectangles against the screen or its target texture, and the point conversions.
#include "Runtime/Rendering/Camera.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
const bool s_ClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterRenderingClasses), true);

std::vector<float> Values(const Rectf& r)
{
    return {r.x, r.y, r.width, r.height};
}
std::vector<float> Values(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ClassesAdded);
        EnsureObjectModelInitialized();
        m_Object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        ASSERT_NE(m_Object, nullptr);
        m_Camera = FindCameraOfGameObject(m_Object);
        ASSERT_NE(m_Camera, nullptr);
        m_Transform = static_cast<Transform*>(m_Object->FindTransform());
    }
    void TearDown() override
    {
        DestroyObjectChecked(m_Object, true);
        for (Object* object : m_Made)
            DestroyObjectChecked(object, true);
    }

    ScopedCameraTestScreen m_Screen{1000, 500};
    GameObject* m_Object = nullptr;
    Camera* m_Camera = nullptr;
    Transform* m_Transform = nullptr;
    std::vector<Object*> m_Made;
};

TEST_F(CameraTest, ANewCameraHasTheResetValues)
{
    Camera& c = *m_Camera;
    EXPECT_EQ(c.GetFieldOfView(), 60.0f);
    EXPECT_EQ(c.GetNear(), 0.3f);
    EXPECT_EQ(c.GetFar(), 1000.0f);
    EXPECT_EQ(c.GetOrthographicSize(), 5.0f);
    EXPECT_FALSE(c.GetOrthographic());
    EXPECT_EQ(Values(c.GetNormalizedViewportRect()), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(c.GetClearFlags(), 1u);
    const ColorRGBAf background = c.GetBackgroundColor();
    EXPECT_EQ((std::vector<float>{background.r, background.g, background.b, background.a}),
              (std::vector<float>{0.19215687f, 0.3019608f, 0.4745098f, 0.0f}));
    EXPECT_EQ(c.GetDepth(), 0.0f);
    EXPECT_EQ(c.GetStoredRenderingPath(), -1);
    EXPECT_EQ(c.GetCullingMask(), 0xFFFFFFFFu);
    EXPECT_EQ(c.GetEventMask(), 0xFFFFFFFFu);
    EXPECT_EQ(c.GetTargetEye(), 3);
    EXPECT_EQ(c.GetStereoSeparation(), 0.022f);
    EXPECT_EQ(c.GetStereoConvergence(), 10.0f);
    EXPECT_TRUE(c.GetUseOcclusionCulling());
    EXPECT_EQ(c.GetCameraType(), 1u);
    // Added on an active game object: its aspect is its pixel rectangle's, 1000 x 500.
    EXPECT_TRUE(c.IsAddedToManager());
    EXPECT_EQ(c.GetAspect(), 2.0f);
    Matrix4x4f expected;
    expected.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f);
    EXPECT_TRUE(CompareApproximately(c.GetProjectionMatrix(), expected, 1e-6f));
}

// An explicit aspect survives viewport changes; a reset one follows the pixel rectangle again,
// 1 when that has no height.
TEST_F(CameraTest, AnExplicitAspectStaysUntilResetThenFollowsThePixelRectangle)
{
    Camera& c = *m_Camera;
    c.SetAspect(2.5f);
    c.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(c.GetAspect(), 2.5f);
    EXPECT_FALSE(c.IsImplicitAspect());
    Matrix4x4f wide;
    wide.SetPerspective(60.0f, 2.5f, 0.3f, 1000.0f);
    EXPECT_TRUE(CompareApproximately(c.GetProjectionMatrix(), wide, 1e-6f)) << "the setter dirtied the projection";

    c.ResetAspect();
    EXPECT_EQ(c.GetAspect(), 1.0f); // 500 x 500
    c.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 0.5f));
    EXPECT_EQ(c.GetAspect(), 4.0f); // 1000 x 250
    c.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(c.GetAspect(), 1.0f);
}

// Elements 2 and 6 both zero: the skybox takes the same projection; an oblique one (element 2
// set) leaves the skybox projection implicit; a reset makes both implicit again.
TEST_F(CameraTest, AnExplicitProjectionSetsTheSkyboxProjectionOnlyWithoutAnObliqueNearPlane)
{
    Camera& c = *m_Camera;
    Matrix4x4f ortho;
    ortho.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.3f, 1000.0f);
    c.SetProjectionMatrix(ortho);
    EXPECT_FALSE(c.IsImplicitProjectionMatrix());
    EXPECT_FALSE(c.IsImplicitSkyboxProjectionMatrix());
    EXPECT_TRUE(CompareApproximately(c.GetSkyboxProjectionMatrix(0.3f), ortho, 1e-5f));

    c.ResetProjectionMatrix();
    EXPECT_TRUE(c.IsImplicitProjectionMatrix());
    EXPECT_TRUE(c.IsImplicitSkyboxProjectionMatrix());
    Matrix4x4f oblique = c.GetProjectionMatrix();
    oblique[2] = 0.25f;
    c.SetProjectionMatrix(oblique);
    EXPECT_TRUE(c.IsImplicitSkyboxProjectionMatrix());
    Matrix4x4f implicitSkybox;
    implicitSkybox.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f);
    EXPECT_TRUE(CompareApproximately(c.GetSkyboxProjectionMatrix(0.3f), implicitSkybox, 1e-5f));
    EXPECT_EQ(c.GetProjectionMatrix()[2], 0.25f);
}

// Motion vectors need depth: the flag is added with a warning, once per call.
TEST_F(CameraTest, MotionVectorsWithoutDepthAddDepthAndWarnEachTime)
{
    const char* kWarning = "Motion vectors require depth texture. Adding this flag to depthTexureMode";
    LogCapture log;
    m_Camera->SetDepthTextureMode(4);
    EXPECT_EQ(m_Camera->GetDepthTextureMode(), 5u);
    EXPECT_EQ(log.CountContaining(kWarning), 1u);
    m_Camera->SetDepthTextureMode(4);
    EXPECT_EQ(log.CountContaining(kWarning), 2u);
    m_Camera->SetDepthTextureMode(5);
    m_Camera->SetDepthTextureMode(2);
    EXPECT_EQ(m_Camera->GetDepthTextureMode(), 2u);
    EXPECT_EQ(log.CountContaining(kWarning), 2u);
    ASSERT_EQ(log.Count(), 2u);
    EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
}

// The camera's view is its transform without scale, looking down its forward axis; a move of
// the transform dirties it through "OnTransformChanged".
TEST_F(CameraTest, WorldToCameraFollowsTheTransform)
{
    m_Transform->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    m_Transform->SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    ExpectNear(m_Camera->GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(0.0f, 0.0f, 0.0f)),
               Vector3f(0.0f, 0.0f, -10.0f));
    ExpectNear(m_Camera->GetCameraToWorldMatrix().MultiplyPoint3(Vector3f(0.0f, 0.0f, -1.0f)),
               Vector3f(0.0f, 0.0f, -9.0f));
    const Matrix4x4f clipBefore = m_Camera->GetWorldToClipMatrix();

    m_Transform->SetPosition(Vector3f(1.0f, 2.0f, 0.0f));
    ExpectNear(m_Camera->GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(0.0f, 0.0f, 5.0f)),
               Vector3f(-1.0f, -2.0f, -5.0f));
    EXPECT_FALSE(CompareApproximately(m_Camera->GetWorldToClipMatrix(), clipBefore, 1e-6f));

    // An explicit matrix ignores the transform until reset.
    Matrix4x4f fixed;
    fixed.SetTranslate(Vector3f(7.0f, 0.0f, 0.0f));
    m_Camera->SetWorldToCameraMatrix(fixed);
    m_Transform->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    ExpectNear(m_Camera->GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(0.0f, 0.0f, 0.0f)), Vector3f(7, 0, 0));
    m_Camera->ResetWorldToCameraMatrix();
    ExpectNear(m_Camera->GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(0.0f, 0.0f, 1.0f)), Vector3f(0, 0, -1));
}

// Deferred shading falls back to forward for an orthographic camera and for an oblique
// projection; the graphics settings' path (-1) is forward here.
TEST_F(CameraTest, RenderingPathFallsBackToForwardWhereDeferredCannotRun)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool saved = caps.supportsDeferredShading;
    caps.supportsDeferredShading = true;
    Camera& c = *m_Camera;
    EXPECT_EQ(c.GetRenderingPath(), 1);
    c.SetRenderingPath(3);
    EXPECT_EQ(c.GetRenderingPath(), 3);
    c.SetOrthographic(true);
    EXPECT_EQ(c.GetRenderingPath(), 1);
    c.SetOrthographic(false);
    Matrix4x4f oblique = c.GetProjectionMatrix();
    oblique[2] = 0.5f;
    c.SetProjectionMatrix(oblique);
    EXPECT_EQ(c.GetRenderingPath(), 1);
    c.ResetProjectionMatrix();
    caps.supportsDeferredShading = false;
    EXPECT_EQ(c.GetRenderingPath(), 1);
    caps.supportsDeferredShading = saved;
}

// The viewport against the screen (clamped to it), or against the target texture when there is
// one; a pixel rectangle set back converts to the normalized one.
TEST_F(CameraTest, PixelRectangleMeasuresAgainstTheScreenOrTheTargetTexture)
{
    Camera& c = *m_Camera;
    const struct
    {
        Rectf viewport;
        std::vector<float> pixels;
    } cases[] = {
        {Rectf(0.5f, 0.0f, 0.5f, 1.0f), {500, 0, 500, 500}},
        {Rectf(0.8f, 0.0f, 0.5f, 1.0f), {800, 0, 200, 500}},
        {Rectf(-0.5f, -1.0f, 1.0f, 1.5f), {0, 0, 500, 250}},
        {Rectf(1.5f, 0.0f, 1.0f, 1.0f), {1000, 0, 0, 500}},
    };
    for (const auto& entry : cases)
    {
        c.SetNormalizedViewportRect(entry.viewport);
        EXPECT_EQ(Values(c.GetPixelRect()), entry.pixels);
    }

    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    m_Made.push_back(target);
    target->SetWidth(64);
    target->SetHeight(32);
    c.SetTargetTexture(target);
    c.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(Values(c.GetRenderTargetRect()), (std::vector<float>{0, 0, 64, 32}));
    EXPECT_EQ(Values(c.GetPixelRect()), (std::vector<float>{32, 0, 32, 32}));
    EXPECT_EQ(c.GetPixelWidth(), 32);
    c.SetPixelRect(Rectf(16.0f, 8.0f, 32.0f, 16.0f));
    EXPECT_EQ(Values(c.GetNormalizedViewportRect()), (std::vector<float>{0.25f, 0.25f, 0.5f, 0.5f}));
    EXPECT_EQ(c.GetAspect(), 2.0f);

    c.SetTargetTexture(nullptr);
    m_Screen.Get().SetSize(0, 0);
    c.SetPixelRect(Rectf(16.0f, 8.0f, 32.0f, 16.0f));
    EXPECT_EQ(Values(c.GetNormalizedViewportRect()), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(CameraTest, PointConversionsBetweenWorldScreenAndViewport)
{
    Camera& c = *m_Camera;
    c.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f)); // (500, 0, 500, 500)

    // On the camera's eye plane the point has no screen position.
    bool projected = true;
    EXPECT_EQ(Values(c.WorldToScreenPoint(Vector3f(3.0f, 1.0f, 0.0f), &projected)), (std::vector<float>{0, 0, 0}));
    EXPECT_FALSE(projected);
    // The centre of the view, 10 in front.
    ExpectNear(c.WorldToScreenPoint(Vector3f(0.0f, 0.0f, 10.0f)), Vector3f(750.0f, 250.0f, 10.0f), 1e-2f);
    ExpectNear(c.WorldToViewportPoint(Vector3f(0.0f, 0.0f, 10.0f)), Vector3f(0.5f, 0.5f, 10.0f));
    ExpectNear(c.ScreenToWorldPoint(Vector3f(750.0f, 250.0f, 10.0f)), Vector3f(0.0f, 0.0f, 10.0f), 1e-3f);
    ExpectNear(c.ViewportToWorldPoint(Vector3f(0.5f, 0.5f, 4.0f)), Vector3f(0.0f, 0.0f, 4.0f), 1e-3f);

    EXPECT_EQ(Values(c.ScreenToViewportPoint(Vector3f(500.0f, 0.0f, 7.0f))), (std::vector<float>{0, 0, 7}));
    EXPECT_EQ(Values(c.ViewportToScreenPoint(Vector3f(1.0f, 1.0f, 2.0f))), (std::vector<float>{1000, 500, 2}));

    const Ray centre = c.ViewportPointToRay(Vector2f(0.5f, 0.5f));
    ExpectNear(centre.direction, Vector3f(0.0f, 0.0f, 1.0f));
    ExpectNear(centre.origin, Vector3f(0.0f, 0.0f, 0.3f));
    c.SetOrthographic(true);
    const Ray side = c.ScreenPointToRay(Vector2f(500.0f, 250.0f));
    ExpectNear(side.direction, Vector3f(0.0f, 0.0f, 1.0f));
    ExpectNear(side.origin, Vector3f(-5.0f, 0.0f, 0.3f), 1e-3f);
}

// Near and far come from an explicit projection's planes unless its 3 x 3 part has an
// off-diagonal element; then, and for implicit projections, the stored clip planes answer.
TEST_F(CameraTest, ProjectionNearAndFarOfExplicitProjections)
{
    Camera& c = *m_Camera;
    EXPECT_FLOAT_EQ(c.GetProjectionNear(), 0.3f);
    Matrix4x4f own;
    own.SetPerspective(40.0f, 1.5f, 2.0f, 80.0f);
    c.SetProjectionMatrix(own);
    EXPECT_NEAR(c.GetProjectionNear(), 2.0f, 1e-4f);
    EXPECT_NEAR(c.GetProjectionFar(), 80.0f, 1e-2f);
    own.Get(0, 2) = 0.1f; // an off-centre frustum
    c.SetProjectionMatrix(own);
    EXPECT_FLOAT_EQ(c.GetProjectionNear(), 0.3f);
    EXPECT_FLOAT_EQ(c.GetProjectionFar(), 1000.0f);
}

// Frustum corners at a distance in front, in camera space with the forward distance as z.
TEST_F(CameraTest, FrustumCornersLieAtTheGivenDistance)
{
    m_Camera->SetAspect(1.0f);
    m_Camera->SetFieldOfView(90.0f);
    Vector3f corners[4];
    m_Camera->CalculateFrustumCorners(Rectf(0, 0, 1, 1), 10.0f, Camera::kStereoEyeMono, corners);
    ExpectNear(corners[0], Vector3f(-10.0f, -10.0f, 10.0f), 1e-3f);
    ExpectNear(corners[1], Vector3f(-10.0f, 10.0f, 10.0f), 1e-3f);
    ExpectNear(corners[2], Vector3f(10.0f, 10.0f, 10.0f), 1e-3f);
    ExpectNear(corners[3], Vector3f(10.0f, -10.0f, 10.0f), 1e-3f);
}
} // namespace
