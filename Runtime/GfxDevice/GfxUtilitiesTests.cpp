/*
 * Checks the back-buffer sample clamp, the rectangle flip and the color swizzle with worked
 * values, then the native texture map, the matrix stack and the GL matrix push and pop through
 * small test devices. The tests write process-wide state: the capability record, the VR device,
 * the current device of the thread and the texture map. The fixture puts the first three back
 * after each test, while the texture map test clears the map itself at its start and end. Matrices
 * are filled with numbered elements, so that a mix-up between two of them shows in the comparison.
 */
#include "Runtime/GfxDevice/GfxUtilities.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MatrixStack.h"
#include "Runtime/GfxDevice/NativeTextureMap.h"
#include "Runtime/VR/VRDevice.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class GfxUtilities : public ::testing::Test
{
protected:
    // The devices that tests register are locals of the test body and are already destroyed when
    // this runs, so the pointers have to be cleared before the next test can read them. The
    // capability record returns to its defaults for the same reason: a test sets just the fields
    // it needs.
    void TearDown() override
    {
        GetGraphicsCaps() = GraphicsCaps();
        SetVRDevice(nullptr);
        SetCurrentGfxDeviceForThread(nullptr);
    }
};

// Element i is start + i, so starts at least 16 apart give matrices without a common value: 1
// covers 1 to 16, 20 covers 20 to 35.
Matrix4x4f NumberedUtility(float start)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = start + static_cast<float>(i);
    return m;
}

// Compares bytes, not values: a restored matrix has to be an exact copy, and 0.0 and -0.0 would
// count as different.
bool SameMatrixGfxUtilities(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

class BackBufferMSAAOffVR : public VRDevice
{
public:
    bool GetDisableBackBufferAntiAliasing() const override { return true; }
};

// Sets the inherited flag directly, so the stereo path of the push and pop can run without a VR
// device.
class StereoTestDevice : public DeviceOnlyTestDevice
{
public:
    void EnableSinglePassStereo() { m_SinglePassStereo = 1; }
};
} // namespace

TEST_F(GfxUtilities, AntiAliasingIsHalvedUntilTheBackBufferFitsVideoMemory)
{
    struct Case
    {
        float videoMemoryMB;
        int samples;
        int expected;
    };
    // At 1920x1080 with 4 bytes for each part, 8 samples take 8 * (4 + 4) + 4 = 68 bytes a pixel,
    // or 137,700 KB; 4 samples take 36 bytes, or 72,900 KB. In the 64 MB rows the count drops to
    // 1, which is reported as 0.
    const Case cases[] = {
        {512.0f, 8, 8},                   // 137,700 KB against a budget of 262,144 KB
        {128.0f, 8, 2},                   // budget 65,536 KB: 8 and 4 samples are too much, 2 (40,500 KB) fit
        {64.0f, 8, 0},                    // budget 32,768 KB is below the two-sample estimate
        {64.0f, 2, 0},   {4096.0f, 1, 0}, // one sample is no multisampling
        {4096.0f, 0, 0},
    };
    GetGraphicsCaps().hasMultiSample = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.videoMemoryMB << " MB, " << c.samples << " samples");
        GetGraphicsCaps().videoMemoryMB = c.videoMemoryMB;
        EXPECT_EQ(ClampAntiAliasingToVideoMemory(1920, 1080, 4, 4, 4, c.samples), c.expected);
    }
}

TEST_F(GfxUtilities, AntiAliasingIsOffWithoutMultisamplingOrWhenTheVRDeviceSaysSo)
{
    // With 4096 MB the budget is at its 262,144 KB cap and 8 samples fit, so a result of 0 can
    // come only from the capability flag or the VR device.
    GetGraphicsCaps().videoMemoryMB = 4096.0f;
    GetGraphicsCaps().hasMultiSample = false;
    EXPECT_EQ(ClampAntiAliasingToVideoMemory(1920, 1080, 4, 4, 4, 8), 0);

    GetGraphicsCaps().hasMultiSample = true;
    // A plain VRDevice leaves multisampling on, which shows that the override below, and not the
    // mere presence of a VR device, turns it off.
    VRDevice quiet;
    SetVRDevice(&quiet);
    EXPECT_EQ(ClampAntiAliasingToVideoMemory(1920, 1080, 4, 4, 4, 8), 8);
    BackBufferMSAAOffVR vr;
    SetVRDevice(&vr);
    EXPECT_EQ(ClampAntiAliasingToVideoMemory(1920, 1080, 4, 4, 4, 8), 0);
}

TEST_F(GfxUtilities, RectanglesFlipToATopLeftOriginInsideTheTarget)
{
    struct Case
    {
        RectInt in;
        int targetHeight;
        RectInt out;
    };
    // In order: a plain flip (200 - 0 - 50 = 150); a rectangle cut at the top, with edges -40 and
    // 10; a negative height, whose edges 170 and 150 are sorted into y 150, height 20; and one
    // wholly above the target, which ends with height 0 but keeps its width.
    const Case cases[] = {
        {{0, 0, 100, 50}, 200, {0, 150, 100, 50}},
        {{0, 190, 100, 50}, 200, {0, 0, 100, 10}},
        {{5, 50, 100, -20}, 200, {5, 150, 100, 20}},
        {{0, 250, 100, 10}, 200, {0, 0, 100, 0}},
    };
    for (const Case& c : cases)
    {
        RectInt r = c.in;
        FlipRectToTopLeftOrigin(r, c.targetHeight);
        EXPECT_EQ(r.x, c.out.x);
        EXPECT_EQ(r.y, c.out.y) << "from y " << c.in.y << ", height " << c.in.height;
        EXPECT_EQ(r.width, c.out.width);
        EXPECT_EQ(r.height, c.out.height) << "from y " << c.in.y << ", height " << c.in.height;
    }
}

TEST_F(GfxUtilities, SwizzleExchangesTheFirstAndThirdBytesAlsoInPlace)
{
    const uint8_t in[4] = {1, 2, 3, 4};
    uint8_t out[4] = {};
    SwizzleColorRB(out, in);
    EXPECT_EQ(std::memcmp(out, "\x03\x02\x01\x04", 4), 0);
    // Runs in place and undoes the first swap, so the result has to equal the input again.
    SwizzleColorRB(out, out);
    EXPECT_EQ(std::memcmp(out, in, 4), 0);
}

TEST_F(GfxUtilities, NativeTexturesAreMappedByTheBaseDeviceWhileTheMapExists)
{
    TextureIdMap::Uninitialize(); // other tests may have left a main device behind
    DeviceOnlyTestDevice device;
    // Before a main device exists there is no map to write into.
    device.RegisterNativeTexture(TextureID(7), 0x700, 0);
    EXPECT_FALSE(TextureIdMap::IsInitialized());

    // Device creation makes the map once the main device exists.
    TextureIdMap::Initialize();
    ASSERT_TRUE(TextureIdMap::IsInitialized());
    device.RegisterNativeTexture(TextureID(7), 0x700, 0);
    device.RegisterNativeTexture(TextureID(8), 0x800, 0);
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(7)), 0x700);

    // Setting an existing id replaces its value.
    NativeTextureMap::Set(TextureID(7), 0x701);
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(7)), 0x701);
    // Still two entries, because the second value for id 7 replaced the first instead of adding
    // one.
    EXPECT_EQ(TextureIdMap::GetMap()->size(), 2u);

    device.UnregisterNativeTexture(TextureID(7));
    // 0 is the answer for an id that is not in the map. The removed entry is counted as deleted,
    // and its neighbour must still be found.
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(7)), 0);
    EXPECT_EQ(TextureIdMap::GetMap()->num_deleted(), 1u);
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(8)), 0x800);
    TextureIdMap::Remove(TextureID(99)); // absent: nothing
    EXPECT_EQ(TextureIdMap::GetMap()->size(), 1u);

    // Enough ids to make the table grow keep their values.
    for (uint32_t id = 100; id < 300; ++id)
        NativeTextureMap::Set(TextureID(id), id * 2);
    for (uint32_t id = 100; id < 300; ++id)
        ASSERT_EQ(TextureIdMap::QueryNativeTexture(TextureID(id)), intptr_t(id * 2));

    // Reset empties the map and brings it back to the minimum bucket count but leaves it in
    // existence; Uninitialize removes it, after which a query answers 0 instead of failing.
    TextureIdMap::Reset();
    EXPECT_TRUE(TextureIdMap::GetMap()->empty());
    EXPECT_EQ(TextureIdMap::GetMap()->bucket_count(), kHashMapMinBuckets);

    TextureIdMap::Uninitialize();
    EXPECT_FALSE(TextureIdMap::IsInitialized());
    EXPECT_EQ(TextureIdMap::QueryNativeTexture(TextureID(8)), 0);
}

TEST_F(GfxUtilities, MatrixStackRefusesToOverflowOrUnderflow)
{
    MatrixStack stack;
    EXPECT_EQ(stack.GetDepth(), 1);
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_TRUE(SameMatrixGfxUtilities(stack.GetTop(), identity));

    LogCapture log;
    // The bottom entry cannot be popped: the call logs and the depth stays 1.
    stack.Pop();
    EXPECT_EQ(log.CountContaining("Matrix stack empty"), 1u);
    EXPECT_EQ(stack.GetDepth(), 1);

    for (int i = 0; i < 15; ++i)
        stack.Push(NumberedUtility(float(i * 16)));
    EXPECT_EQ(stack.GetDepth(), 16);
    // Still the one message from the early pop, so filling the stack from depth 1 to 16 logged
    // nothing.
    EXPECT_EQ(log.Count(), 1u);

    stack.Push(NumberedUtility(1000.0f));
    EXPECT_EQ(log.CountContaining("Matrix stack full depth reached"), 1u);
    EXPECT_EQ(stack.GetDepth(), 16);
    ASSERT_EQ(log.Entries().back().type, LogType_Error);

    // The pop that matches the failed push returns to what the fifteenth push saved.
    stack.Pop();
    EXPECT_EQ(stack.GetDepth(), 15);
    // The fifteenth push had i = 14, hence the start value 224; the refused matrix that starts at
    // 1000 must not turn up.
    EXPECT_TRUE(SameMatrixGfxUtilities(stack.GetTop(), NumberedUtility(14 * 16)));
}

TEST_F(GfxUtilities, GLPushAndPopRestoreTheDeviceMatrices)
{
    GetGraphicsCaps().usesOpenGLTextureCoords = true;
    DeviceOnlyTestDevice device;
    SetCurrentGfxDeviceForThread(&device);
    const Matrix4x4f world = NumberedUtility(1), view = NumberedUtility(20), projection = NumberedUtility(40);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    device.SetProjectionMatrix(projection);

    GLPushMatrix();
    // Overwrites all three matrices, so the checks below pass only if the pop really writes them
    // back.
    device.SetViewMatrix(NumberedUtility(100));
    device.SetWorldMatrix(NumberedUtility(200));
    device.SetProjectionMatrix(NumberedUtility(300));
    GLPopMatrix();

    EXPECT_TRUE(SameMatrixGfxUtilities(device.GetWorldMatrix(), world));
    EXPECT_TRUE(SameMatrixGfxUtilities(device.GetViewMatrix(), view));
    EXPECT_TRUE(SameMatrixGfxUtilities(device.GetProjectionMatrix(), projection));

    // A pop without a push logs and keeps the device's matrices.
    LogCapture log;
    GLPopMatrix();
    // One message each for the world, view and projection stacks. The capture starts after the
    // balanced pair, so it counts this pop alone.
    EXPECT_EQ(log.CountContaining("Matrix stack empty"), 3u);
    EXPECT_TRUE(SameMatrixGfxUtilities(device.GetWorldMatrix(), world));
}

TEST_F(GfxUtilities, GLPushAndPopRestoreEachEyeInSinglePassStereo)
{
    GetGraphicsCaps().usesOpenGLTextureCoords = true;
    StereoTestDevice device;
    device.EnableSinglePassStereo();
    SetCurrentGfxDeviceForThread(&device);
    // Starts differ by eye and by kind (1, 20, 40 and 101, 120, 140), so a pop that swaps eyes or
    // kinds fails the comparison.
    for (int eye = 0; eye < 2; ++eye)
    {
        device.SetStereoMatrix(eye, 0, NumberedUtility(float(eye * 100 + 1)));
        device.SetStereoMatrix(eye, 1, NumberedUtility(float(eye * 100 + 20)));
        device.SetStereoMatrix(eye, 4, NumberedUtility(float(eye * 100 + 40)));
    }

    GLPushMatrix();
    // The same filler goes into all six matrices; its values, from -500 to -485, occur in none of
    // the saved ones.
    for (int eye = 0; eye < 2; ++eye)
        for (int kind : {0, 1, 4})
            device.SetStereoMatrix(eye, kind, NumberedUtility(-500.0f));
    GLPopMatrix();

    for (int eye = 0; eye < 2; ++eye)
    {
        SCOPED_TRACE(eye);
        Matrix4x4f m;
        device.GetStereoMatrix(eye, 0, m);
        EXPECT_TRUE(SameMatrixGfxUtilities(m, NumberedUtility(float(eye * 100 + 1))));
        device.GetStereoMatrix(eye, 1, m);
        EXPECT_TRUE(SameMatrixGfxUtilities(m, NumberedUtility(float(eye * 100 + 20))));
        device.GetStereoMatrix(eye, 4, m);
        EXPECT_TRUE(SameMatrixGfxUtilities(m, NumberedUtility(float(eye * 100 + 40))));
    }
}
