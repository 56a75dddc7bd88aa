/*
 * Checks the scoped savers of matrices and stereo constants, and the helpers that load pixel-space
 * matrices, against a device that records its calls. The fixture loads known matrices, a saver is
 * opened in an inner block, Scribble overwrites the matrices and empties the recording, and the
 * block's end triggers the restore. What is left in the recording is the restore's own calls, so
 * their order can be checked as well as the resulting values.
 */
#include "Runtime/GfxDevice/DeviceMatricesState.h"

#include "Runtime/Rendering/CameraUtils.h"
#include "Runtime/Rendering/RenderingTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Keeps the names that start with Set and contain Matrix, in call order, so reads and unrelated
// calls do not disturb the comparison.
std::vector<std::string> MatrixCalls(const RecordingGfxDevice& device)
{
    std::vector<std::string> names;
    for (const RecordingGfxDevice::Call& call : device.Calls())
        if (call.name.find("Matrix") != std::string::npos && call.name.rfind("Set", 0) == 0)
            names.push_back(call.name);
    return names;
}

// Exact comparison: a restore hands back stored values, so no rounding is allowed for.
bool Same(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

class DeviceMatricesStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_World.SetTranslate(Vector3f(1, 2, 3));
        m_View.SetTranslate(Vector3f(0, 0, -5));
        m_Projection.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
        m_Other.SetScale(Vector3f(2, 2, 2));
    }
    // What the drawing between save and restore does to the matrices.
    void Scribble()
    {
        LoadFullScreenOrtho(m_Device, -1.0f, 100.0f);
        m_Device.SetWorldMatrix(m_Other);
        // Drops everything recorded so far, including the calls made while saving.
        m_Device.ClearCalls();
    }
    // Rebuilds the planes from projection times view and expects an exact match, which fails if
    // the device still holds planes of the scribbled matrices.
    void ExpectPlanesOf(const Matrix4x4f& projection, const Matrix4x4f& view)
    {
        Matrix4x4f viewProjection;
        MultiplyMatrices4x4(projection, view, viewProjection);
        Plane expected[kPlaneFrustumNum];
        ExtractProjectionPlanes(viewProjection, expected);
        for (int i = 0; i < kPlaneFrustumNum; ++i)
        {
            EXPECT_EQ(m_Device.GetFrustumPlanes()[i].normal, expected[i].normal) << i;
            EXPECT_EQ(m_Device.GetFrustumPlanes()[i].distance, expected[i].distance) << i;
        }
    }
    MatrixRecordingDevice m_Device;
    Matrix4x4f m_World, m_View, m_Projection, m_Other;
};

TEST_F(DeviceMatricesStateTest, RestoreSetsProjectionViewWorldAndRefreshesThePlanes)
{
    {
        DeviceMatricesState state(m_Device);
        Scribble();
    }
    EXPECT_EQ(MatrixCalls(m_Device), (std::vector<std::string>{"SetProjectionMatrix", "SetViewMatrix", "SetWorldMatrix"}));
    EXPECT_TRUE(Same(m_Device.GetProjectionMatrix(), m_Projection));
    EXPECT_TRUE(Same(m_Device.GetViewMatrix(), m_View));
    EXPECT_TRUE(Same(m_Device.GetWorldMatrix(), m_World));
    ExpectPlanesOf(m_Projection, m_View);
}

TEST_F(DeviceMatricesStateTest, ViewProjectionStateLeavesTheWorldMatrixAlone)
{
    {
        ViewProjectionState state(m_Device);
        Scribble();
    }
    // The world matrix is judged by the absence of a SetWorldMatrix call; its value is not
    // compared.
    EXPECT_EQ(MatrixCalls(m_Device), (std::vector<std::string>{"SetProjectionMatrix", "SetViewMatrix"}));
    EXPECT_TRUE(Same(m_Device.GetProjectionMatrix(), m_Projection));
    EXPECT_TRUE(Same(m_Device.GetViewMatrix(), m_View));
    ExpectPlanesOf(m_Projection, m_View);
}

TEST_F(DeviceMatricesStateTest, StereoConstantsAreSavedOnlyInSinglePassStereo)
{
    // Mode 0 must save nothing; modes 1 and 2 must save once on entry and restore once on exit.
    for (int mode : {0, 1, 2})
    {
        m_Device.SetSinglePassStereoMode(mode);
        m_Device.ClearCalls();
        {
            StereoConstantsScope scope(m_Device);
            EXPECT_EQ(m_Device.CountOf("SaveConstantBufferState"), mode != 0 ? 1u : 0u) << mode;
            EXPECT_EQ(m_Device.CountOf("RestoreConstantBufferState"), 0u) << mode;
        }
        EXPECT_EQ(m_Device.CountOf("RestoreConstantBufferState"), mode != 0 ? 1u : 0u) << mode;
    }
}

TEST_F(DeviceMatricesStateTest, PixelSetupsCoverTheRectangle)
{
    LoadFullWindowPixelMatrices(m_Device, 640.0f, 480.0f);
    EXPECT_EQ(m_Device.CallsOf("SetViewport").back().arguments, "(0 0 640 480)");
    const Vector3f corner = m_Device.GetProjectionMatrix().MultiplyPoint3(Vector3f(640, 480, 0));
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-6f);
    EXPECT_TRUE(m_Device.GetViewMatrix().IsIdentity(0.0f));

    // The rectangle is x, y, width, height, so its far corner is (10 + 100, 20 + 50) = (110, 70).
    const Matrix4x4f ortho = MakePixelOrtho(Rectf(10, 20, 100, 50));
    const Vector3f low = ortho.MultiplyPoint3(Vector3f(10, 20, 0));
    const Vector3f high = ortho.MultiplyPoint3(Vector3f(110, 70, 0));
    EXPECT_NEAR(low.x, -1.0f, 1e-6f);
    EXPECT_NEAR(low.y, -1.0f, 1e-6f);
    EXPECT_NEAR(high.x, 1.0f, 1e-6f);
    EXPECT_NEAR(high.y, 1.0f, 1e-6f);

    // Both halves round upward, 0.5 to 1 and -0.5 to 0; rounding halves away from zero would give
    // -1 for the second.
    SetViewportFromRect(m_Device, Rectf(0.5f, -0.5f, 1, 2));
    EXPECT_EQ(m_Device.CallsOf("SetViewport").back().arguments, "(1 0 1 2)");
}
} // namespace
