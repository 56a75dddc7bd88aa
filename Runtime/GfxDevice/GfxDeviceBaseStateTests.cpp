/*
 * Checks the shared device state through small fake devices that record what is called on them,
 * without a graphics API. The fakes feed a common event list, which lets a test compare the order
 * of calls across several devices and hooks. Tests change process-wide state, such as the
 * capability record and the current and executing device, and the fixture puts it back after each
 * one. Matrices are filled with distinct numbers and compared bit by bit, so a swapped element or
 * a skipped adjustment shows up.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <gtest/gtest.h>

#include <new>

#include <algorithm>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// Every element distinct, so that a wrong index shows.
Matrix4x4f Numbered(float start = 1.0f)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = start + static_cast<float>(i);
    return m;
}

// Uses the same multiplication as the device code, so expected and actual products can be compared
// exactly, without a rounding tolerance.
Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    return out;
}

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // Compares bytes, which is stricter than comparing floats: 0.0 and -0.0 count as different.
    return memcmp(&a, &b, sizeof(a)) == 0;
}

std::vector<std::string>& Events()
{
    // One list for the whole process, so that fakes, local structs and hooks without captures can
    // all write to it. SetUp empties it before each test.
    static std::vector<std::string> events;
    return events;
}

// Counts unload calls and keeps the uploaded words, so a test can see both what reached the buffer
// and how often it was released.
class TestBuffer : public GfxBuffer
{
public:
    void UnloadFromGfxDevice() override { ++unloads; }
    int unloads = 0;
    std::vector<uint32_t> words;
};

// A device with surface records, buffers and a stored active target; everything else neutral.
class BaseStateTestDevice : public DeviceOnlyTestDevice
{
public:
    // Both sizes exceed the shared head, and they differ from each other, so that code which
    // copies just the head or picks the wrong kind can be noticed.
    static constexpr size_t kColorRecordSize = sizeof(RenderSurfaceBase) + 40;
    static constexpr size_t kDepthRecordSize = sizeof(RenderSurfaceBase) + 24;

    BaseStateTestDevice()
    {
        // The virtual size query already reaches this class's override here, because the body of a
        // constructor runs with its own class as the dynamic type. Both records therefore get the
        // enlarged sizes.
        m_BackBufferColor = AllocRenderSurface(true);
        m_BackBufferDepth = AllocRenderSurface(false);
    }
    ~BaseStateTestDevice() override
    {
        DeallocRenderSurface(m_BackBufferColor);
        DeallocRenderSurface(m_BackBufferDepth);
    }

    size_t RenderSurfaceStructMemorySize(bool color) override
    {
        return color ? kColorRecordSize : kDepthRecordSize;
    }
    bool CreateColorSurfacePlatform(RenderSurfaceBase*, RenderTextureFormat) override
    {
        return !failPlatform;
    }
    bool CreateDepthSurfacePlatform(RenderSurfaceBase*, DepthBufferFormat) override { return !failPlatform; }
    // Leaves a trace instead of doing work; the position of this entry in the list is what the
    // destruction test looks at.
    void DestroyRenderSurfacePlatform(RenderSurfaceBase*) override { Events().push_back("destroy platform"); }
    void ReleasePendingGeometryFences() override { Events().push_back("release fences"); }
    // Remembers which texture id the duplicate was resolved from, so a test can tell the source's
    // id from the new one.
    void ResolveRenderSurfaceTexture(RenderSurfaceBase*, TextureID source) override { resolvedFrom = source; }
    RenderSurfaceHandle GetActiveRenderColorSurface(int) override { return active; }
    void SetRenderTargets(const RenderTargetSetup& setup) override { boundMip = setup.mipLevel; }

    GfxBuffer* CreateVertexBuffer() override
    {
        // The vector holds pointers, not buffers, so a buffer keeps its address when the vector
        // grows and the list links and streams stay valid.
        buffers.push_back(std::make_unique<TestBuffer>());
        LinkBuffer(buffers.back().get());
        return buffers.back().get();
    }
    void UpdateBuffer(GfxBuffer* buffer, int, int, size_t size, const void* data, uint32_t) override
    {
        TestBuffer& b = static_cast<TestBuffer&>(*buffer);
        // GetDefaultVertexStream compares m_Size with the size it needs, so without this
        // assignment each request would fill the buffer again. The size is in bytes, hence the
        // division by 4 for the word count.
        b.m_Size = size;
        b.words.assign(static_cast<const uint32_t*>(data), static_cast<const uint32_t*>(data) + size / 4);
        ++updates;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // The buffer is unlinked but stays alive in the vector until the device goes. Its address
        // thus cannot be reused, and a test can tell a newly made buffer from a deleted one by its
        // pointer.
        buffer->Unlink();
        ++deletes;
    }

    // Opens protected members of the device to the tests.
    RenderSurfaceBase* BackBufferColorRecord() { return m_BackBufferColor; }
    IntrusiveListNode& BufferList(int kind) { return *m_BufferLists[kind]; }

    bool failPlatform = false;
    RenderSurfaceHandle active;
    TextureID resolvedFrom;
    int boundMip = -1;
    int updates = 0;
    int deletes = 0;
    std::vector<std::unique_ptr<TestBuffer>> buffers;
};

// Restores the capability record a test changes.
class GfxDeviceBaseState : public ::testing::Test
{
protected:
    void SetUp() override { Events().clear(); }
    void TearDown() override
    {
        // Devices live inside the test bodies and are gone by now, so the thread's current device
        // and the executing device must not keep pointing at them. Resetting the capabilities
        // keeps one test's settings out of the next.
        GetGraphicsCaps() = GraphicsCaps();
        SetCurrentGfxDeviceForThread(nullptr);
        SetExecutingGfxDevice(nullptr);
    }
};
} // namespace

TEST_F(GfxDeviceBaseState, DeviceProjectionMapsDepthForTheClipSpaceOfTheDevice)
{
    struct Case
    {
        bool openGL;
        bool invert;
        bool reversedZ;
        float e10, e14; // from an identity input
        float e5;
    };
    // With an identity input, column 2 has z = 1 and w = 0, which gives 0.5, or -0.5 when
    // reversed. Column 3 has z = 0 and w = 1, which gives 0.5 in both cases. The second row shows
    // that invert does nothing in OpenGL clip space.
    const Case cases[] = {
        {true, false, false, 1.0f, 0.0f, 1.0f},  {true, true, false, 1.0f, 0.0f, 1.0f},
        {false, false, false, 0.5f, 0.5f, 1.0f}, {false, false, true, -0.5f, 0.5f, 1.0f},
        {false, true, false, 0.5f, 0.5f, -1.0f},
    };
    DeviceOnlyTestDevice device;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "gl " << c.openGL << " invert " << c.invert << " reversed " << c.reversedZ);
        // Reversed depth is read from the capability record and is not a parameter, so it has to
        // be set before the call.
        GetGraphicsCaps().usesReversedZBuffer = c.reversedZ;
        Matrix4x4f m = Identity();
        device.CalculateDeviceProjectionMatrix(m, c.openGL, c.invert);
        EXPECT_EQ(m[10], c.e10);
        EXPECT_EQ(m[14], c.e14);
        EXPECT_EQ(m[5], c.e5);
    }

    // On a full matrix: invert negates the whole second row, then every column's z becomes
    // z * 0.5 + w * 0.5.
    GetGraphicsCaps().usesReversedZBuffer = false;
    // The first column goes in as 1, 2, 3, 4 and comes out as 1, -2, 3.5, 4, since 3 * 0.5 + 4 *
    // 0.5 is 3.5.
    const Matrix4x4f input = Numbered();
    Matrix4x4f m = input;
    device.CalculateDeviceProjectionMatrix(m, false, true);
    for (int column = 0; column < 4; ++column)
    {
        EXPECT_EQ(m[column * 4 + 0], input[column * 4 + 0]);
        EXPECT_EQ(m[column * 4 + 1], -input[column * 4 + 1]);
        EXPECT_EQ(m[column * 4 + 2], input[column * 4 + 2] * 0.5f + input[column * 4 + 3] * 0.5f);
        EXPECT_EQ(m[column * 4 + 3], input[column * 4 + 3]);
    }
    Matrix4x4f untouched = input;
    device.CalculateDeviceProjectionMatrix(untouched, true, true);
    EXPECT_TRUE(SameMatrix(untouched, input));
}

TEST_F(GfxDeviceBaseState, TransformsKeepTheBuiltinMatricesAndTheWorldViewCache)
{
    GetGraphicsCaps().usesOpenGLTextureCoords = true; // device projection = projection
    DeviceOnlyTestDevice device;
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();

    // Elements 12 and 13 are the x and y translation. Moving the world along x and the view along
    // y makes it visible which of the two a product contains.
    Matrix4x4f world = Identity();
    world[12] = 5.0f;
    device.SetWorldMatrix(world);
    Matrix4x4f view = Identity();
    view[13] = 2.0f;
    device.SetViewMatrix(view);
    EXPECT_TRUE(SameMatrix(device.GetWorldMatrix(), Identity())) << "the view resets the world";
    EXPECT_TRUE(SameMatrix(values.GetMatrixParam(kShaderMatView), view));
    Matrix4x4f inverseView = Identity();
    inverseView[13] = -2.0f;
    EXPECT_TRUE(SameMatrix(values.GetMatrixParam(kShaderMatInvView), inverseView));
    // The projection is still identity at this point, so the view-projection equals the view.
    EXPECT_TRUE(SameMatrix(values.GetMatrixParam(kShaderMatViewProj), view));

    // Setting the view has just reset the world, so it is set again before the world-view product
    // is checked.
    device.SetWorldMatrix(world);
    // The mask of 3 covers the world and view bits. Asking for the product clears both, and the
    // second check would fail if the cache were rebuilt on every call without being marked as
    // current.
    EXPECT_EQ(device.GetTransformDirtyFlags() & 3u, 3u);
    EXPECT_TRUE(SameMatrix(device.GetWorldViewMatrix(), Product(view, world)));
    EXPECT_EQ(device.GetTransformDirtyFlags() & 3u, 0u);

    // A projection alone neither touches the world-view cache nor the view-projection product.
    const Matrix4x4f projection = Numbered();
    device.SetProjectionMatrix(projection);
    EXPECT_TRUE(SameMatrix(device.GetWorldViewMatrix(), Product(view, world)));
    EXPECT_TRUE(SameMatrix(device.GetDeviceProjectionMatrix(), projection));
    EXPECT_TRUE(SameMatrix(values.GetMatrixParam(kShaderMatProjection), projection));
    // The product still holds the view alone, because a new projection does not refresh it;
    // UpdateViewProjectionMatrix below does.
    EXPECT_TRUE(SameMatrix(values.GetMatrixParam(kShaderMatViewProj), view));
    EXPECT_NE(device.GetTransformDirtyFlags() & 4u, 0u);
    device.UpdateViewProjectionMatrix();
    EXPECT_TRUE(SameMatrix(values.GetMatrixParam(kShaderMatViewProj), Product(projection, view)));
}

TEST_F(GfxDeviceBaseState, InvertingTheProjectionFlipsTheSecondRowOnce)
{
    GetGraphicsCaps().usesOpenGLTextureCoords = true;
    DeviceOnlyTestDevice device;
    const Matrix4x4f projection = Numbered();
    device.SetProjectionMatrix(projection);
    device.SetInvertProjectionMatrix(true);
    // The second call has to do nothing. If it negated again, element 5 would go from 6 to -6 and
    // back to 6, and the checks below would fail.
    device.SetInvertProjectionMatrix(true);
    const Matrix4x4f& adjusted = device.GetDeviceProjectionMatrix();
    EXPECT_EQ(adjusted[5], -projection[5]);
    EXPECT_EQ(adjusted[13], -projection[13]);
    EXPECT_EQ(adjusted[1], projection[1]);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, -1.0f);
    // No view has been set, so the product of projection and view is the adjusted projection
    // itself.
    EXPECT_TRUE(SameMatrix(device.GetBuiltinParamValues().GetMatrixParam(kShaderMatViewProj), adjusted));
    EXPECT_TRUE(SameMatrix(device.GetProjectionMatrix(), projection)) << "the matrix as passed stays";

    device.SetInvertProjectionMatrix(false);
    // Negating twice restores the exact bits of the original, so a byte comparison is possible
    // here.
    EXPECT_TRUE(SameMatrix(device.GetDeviceProjectionMatrix(), projection));
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecProjectionParams).x, 1.0f);
}

TEST_F(GfxDeviceBaseState, ProjectionsAreAdjustedByTheExecutingDevice)
{
    // A client in front of a real device lets the real one decide its clip space.
    struct RealDevice : DeviceOnlyTestDevice
    {
        void CalculateDeviceProjectionMatrix(Matrix4x4f& m, bool, bool invert) override
        {
            // Writes a marker instead of a real adjustment. A 7 in element 0 proves that this
            // override ran, and its sign shows whether the client's invert flag was passed along.
            m[0] = invert ? -7.0f : 7.0f;
        }
    } real;
    DeviceOnlyTestDevice client;
    SetExecutingGfxDevice(&real);
    // The flag is set before the projection because it is handed to the adjustment when
    // SetProjectionMatrix runs.
    client.SetInvertProjectionMatrix(true);
    client.SetProjectionMatrix(Identity());
    EXPECT_EQ(client.GetDeviceProjectionMatrix()[0], -7.0f);
    // The stereo path asks for the adjusting device on its own, so it is checked separately from
    // the mono projection.
    client.SetStereoMatrix(1, 0, Identity());
    Matrix4x4f eyeProjection;
    client.GetStereoMatrix(1, 0, eyeProjection);
    EXPECT_EQ(eyeProjection[0], -7.0f);
}

TEST_F(GfxDeviceBaseState, StereoMatricesPerEye)
{
    // With this flag set the adjustment returns at once, so the stored projection equals the one
    // passed in and can be compared directly.
    GetGraphicsCaps().usesOpenGLTextureCoords = true;
    DeviceOnlyTestDevice device;
    const Matrix4x4f projection = Numbered(1.0f);
    const Matrix4x4f view = Numbered(20.0f);
    device.SetStereoMatrix(1, 0, projection);
    // The view comes second because setting it is what computes the eye's view-projection from the
    // projection already stored.
    device.SetStereoMatrix(1, 1, view);
    Matrix4x4f out;
    device.GetStereoMatrix(1, 3, out);
    EXPECT_TRUE(SameMatrix(out, Product(projection, view)));

    // Eye 2 reads and writes the left eye.
    device.SetStereoMatrix(2, 16, view);
    device.GetStereoMatrix(0, 16, out);
    EXPECT_TRUE(SameMatrix(out, view));
    device.SetStereoMatrix(0, 5, projection);
    device.GetStereoMatrix(2, 5, out);
    EXPECT_TRUE(SameMatrix(out, projection));

    LogCapture capture;
    // Neither kind can be written: 2 has no slot, and 3 is derived from the projection and the
    // view. Each attempt logs one error, and the failed read of kind 2 below adds the third.
    for (int kind : {2, 3})
        device.SetStereoMatrix(0, kind, Numbered(100.0f));
    device.GetStereoMatrix(1, 3, out);
    EXPECT_TRUE(SameMatrix(out, Product(projection, view))) << "kind 3 is not written directly";
    // A pattern used nowhere else in this test, so that any write to the output on the failing
    // path would be noticed.
    Matrix4x4f unchanged = Numbered(-50.0f);
    device.GetStereoMatrix(0, 2, unchanged);
    EXPECT_TRUE(SameMatrix(unchanged, Numbered(-50.0f)));
    const std::vector<LogCapture::Entry> entries = capture.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, "Trying to set an unsupported stereo matrix.");
    EXPECT_EQ(entries[1].text, "Trying to set an unsupported stereo matrix.");
    EXPECT_EQ(entries[2].text, "Trying to get an unsupported stereo matrix.");
    EXPECT_EQ(entries[2].type, LogType_Error);

    device.SetStereoEyeIndex(1);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecStereoEyeIndex).x, 1.0f);
    EXPECT_EQ(device.GetStereoEyeIndex(), 1);
    device.SetStereoEyeIndex(0);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecStereoEyeIndex).x, 0.0f);
}

TEST_F(GfxDeviceBaseState, StereoMirrorCopiesViewsAndProjectionsIntoBothEyes)
{
    GetGraphicsCaps().usesOpenGLTextureCoords = true;
    DeviceOnlyTestDevice device;
    device.SetStereoMirrorMode(true);
    const Matrix4x4f view = Numbered(3.0f);
    const Matrix4x4f projection = Numbered(40.0f);
    // The ordinary setters are called, not the stereo ones; mirror mode is what carries both
    // matrices into the eyes.
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    for (int eye : {0, 1})
    {
        Matrix4x4f out;
        device.GetStereoMatrix(eye, 1, out);
        EXPECT_TRUE(SameMatrix(out, view)) << eye;
        device.GetStereoMatrix(eye, 0, out);
        EXPECT_TRUE(SameMatrix(out, projection)) << eye;
    }

    // Both eyes given at once: whatever the kind, the matrix also becomes both eyes' view.
    const Matrix4x4f both = Numbered(70.0f);
    device.SetStereoMatrix(2, 0, both);
    Matrix4x4f out;
    device.GetStereoMatrix(0, 0, out);
    EXPECT_TRUE(SameMatrix(out, both));
    device.GetStereoMatrix(1, 0, out);
    EXPECT_TRUE(SameMatrix(out, projection)) << "the right projection stays";
    for (int eye : {0, 1})
    {
        device.GetStereoMatrix(eye, 1, out);
        EXPECT_TRUE(SameMatrix(out, both)) << eye;
    }
}

TEST_F(GfxDeviceBaseState, DefaultVertexStreamsGrowToPowersOfTwoWithTheirConstantElements)
{
    BaseStateTestDevice device;
    VertexStreamSource white = device.GetDefaultVertexStream(0, 5);
    ASSERT_NE(white.buffer, nullptr);
    EXPECT_EQ(white.stride, 8u);
    // Five elements are rounded up to eight, at 8 bytes each, which makes 64 bytes.
    EXPECT_EQ(white.buffer->m_Size, 8u * 8u);
    // Eight elements fit exactly into what the first call made, so the same buffer comes back
    // without an upload.
    EXPECT_EQ(device.GetDefaultVertexStream(0, 8).buffer, white.buffer);
    EXPECT_EQ(device.updates, 1) << "a stream that is big enough is not refilled";
    // One element more than fits rounds up to 16, so the buffer grows to 128 bytes, or 32 words.
    device.GetDefaultVertexStream(0, 9);
    EXPECT_EQ(white.buffer->m_Size, 16u * 8u);
    const std::vector<uint32_t>& words = static_cast<TestBuffer*>(white.buffer)->words;
    ASSERT_EQ(words.size(), 32u);
    for (size_t i = 0; i < words.size(); i += 2)
    {
        EXPECT_EQ(words[i], 0xFFFFFFFFu);
        EXPECT_EQ(words[i + 1], 0u);
    }

    for (bool bgra : {false, true})
    {
        GetGraphicsCaps().vertexColorsBGRA = bgra;
        // Needs a new device in each round, because the byte order is chosen when a stream is
        // filled and an existing stream is not filled again when the capability changes.
        BaseStateTestDevice other;
        VertexStreamSource normals = other.GetDefaultVertexStream(1, 1);
        const std::vector<uint32_t>& n = static_cast<TestBuffer*>(normals.buffer)->words;
        ASSERT_EQ(n.size(), 2u);
        EXPECT_EQ(n[0], bgra ? 0x000000FFu : 0x00FF0000u);
        EXPECT_EQ(n[1], bgra ? 0x00FF0000u : 0x000000FFu);
    }

    device.ReleaseSharedResources();
    // Just one stream was made on this device; the ones of kind 1 belong to the devices of the
    // loop above.
    EXPECT_EQ(device.deletes, 1);
    EXPECT_NE(device.GetDefaultVertexStream(0, 1).buffer, white.buffer) << "deleted streams are made again";
}

TEST_F(GfxDeviceBaseState, DefaultStreamsAreBoundOncePerKindForAllowedMissingChannels)
{
    struct Case
    {
        uint32_t channelMask; // caps
        uint32_t shader;
        uint32_t mesh;
        int added;
        bool normalsFirst;
    };
    // Channels 1 and 7 take the stream of kind 1, the others the white one. Shader 0x82 asks for 1
    // and 7, which need one stream together. Shader 0x86 with mesh 0x02 leaves 2 and 7, which need
    // one stream of each kind, white first because the channels are visited in ascending order.
    const Case cases[] = {
        {0xFF, 0x82, 0x00, 1, true},  // normal and tangent share one stream
        {0xFF, 0x86, 0x02, 2, false}, // color, then tangent
        {0x04, 0x86, 0x00, 1, false}, // only color allowed
        {0xFF, 0x05, 0x05, 0, false}, // nothing missing
        {0x04, 0x02, 0x00, 0, false}, // normal not allowed
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << c.shader << " " << c.mesh << " " << c.channelMask);
        GetGraphicsCaps().vertexChannelMask = c.channelMask;
        BaseStateTestDevice device;
        VertexStreamSource streams[4] = {};
        TestBuffer meshBuffer;
        // The mesh's own stream occupies the first entry. Default streams are to be appended
        // behind it and must not replace it.
        streams[0] = VertexStreamSource{&meshBuffer, 32};
        const int count = BindDefaultVertexStreams(device, streams, 1, 4, 3, c.shader, c.mesh);
        ASSERT_EQ(count, 1 + c.added);
        EXPECT_EQ(streams[0].buffer, &meshBuffer);
        if (c.added > 0)
        {
            // Asking the device again with the same count returns the buffer it already holds, so
            // the pointer identifies which kind was bound.
            EXPECT_EQ(streams[1].buffer, device.GetDefaultVertexStream(c.normalsFirst ? 1 : 0, 3).buffer);
        }
        if (c.added > 1)
        {
            EXPECT_EQ(streams[2].buffer, device.GetDefaultVertexStream(1, 3).buffer);
        }
    }
    // A full table takes nothing more.
    GetGraphicsCaps().vertexChannelMask = 0xFF;
    BaseStateTestDevice device;
    VertexStreamSource streams[1] = {};
    // Two streams would be needed, but the only entry is taken, so the count comes back unchanged
    // and nothing is written past the array.
    EXPECT_EQ(BindDefaultVertexStreams(device, streams, 1, 1, 3, 0x86, 0), 1);
}

TEST_F(GfxDeviceBaseState, RenderSurfaceRecordsAreFilledAndFlaggedWhenTheDeviceFails)
{
    BaseStateTestDevice device;
    RenderSurfaceHandle depthArray =
        device.CreateRenderDepthSurface(TextureID(3), 64, 32, 4, kTexDim2DArray, kDepthFormat24, 0x1000);
    RenderSurfaceHandle depth2D =
        device.CreateRenderDepthSurface(TextureID(4), 64, 32, 1, kTexDim2D, kDepthFormat24, 0);
    // The depth depends on the dimension alone: 2 for the array, 1 for the plain texture.
    EXPECT_EQ(depthArray.object->depth, 2);
    EXPECT_EQ(depth2D.object->depth, 1);
    EXPECT_EQ(depthArray.object->samples, 4);
    EXPECT_EQ(depthArray.object->flags, 0x1000u);
    EXPECT_FALSE(depthArray.object->colorSurface);
    // Records are allocated with 16-byte alignment whatever their size.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(depthArray.object) % 16, 0u);

    // Switched on after the two depth surfaces were made, so just the color surface below fails.
    device.failPlatform = true;
    RenderSurfaceHandle color =
        device.CreateRenderColorSurface(TextureID(9), 128, 16, 1, 3, kTexDim2D, kRTFormatRGBA8, 0x2);
    ASSERT_TRUE(color.IsValid()) << "a surface the device could not create is still answered";
    // The failure bit 0x40 is added to the flag the caller passed, which must survive.
    EXPECT_EQ(color.object->flags, 0x2u | 0x40u);
    EXPECT_TRUE(color.object->colorSurface);
    EXPECT_FALSE(color.object->backBuffer);
    EXPECT_EQ(color.object->depth, 3);
    EXPECT_EQ(color.object->textureID, TextureID(9));

    // Duplicates copy the whole device record.
    reinterpret_cast<uint8_t*>(color.object)[BaseStateTestDevice::kColorRecordSize - 1] = 0xAB;
    RenderSurfaceBase* copy = device.DuplicateRenderSurfaceForTexture(TextureID(12), color.object);
    EXPECT_EQ(copy->textureID, TextureID(12));
    // The id must be the source's 9, not the 12 that the copy already carries when the device is
    // asked.
    EXPECT_EQ(device.resolvedFrom, TextureID(9));
    EXPECT_EQ(copy->width, 128);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(copy)[BaseStateTestDevice::kColorRecordSize - 1], 0xAB);

    device.active = color;
    EXPECT_EQ(device.GetActiveRenderTargetWidth(), 128);
    EXPECT_EQ(device.GetActiveRenderTargetHeight(), 16);
    // Without a valid color target the size is reported as 0, and the null record is not read.
    device.active = RenderSurfaceHandle();
    EXPECT_EQ(device.GetActiveRenderTargetWidth(), 0);

    for (RenderSurfaceHandle* h : {&depthArray, &depth2D, &color})
        device.DestroyRenderSurface(*h);
    // The copy is a bare record without a handle, so it is freed directly; the platform part is
    // not destroyed a second time.
    device.DeallocRenderSurface(copy);
}

TEST_F(GfxDeviceBaseState, DestroyingASurfaceReleasesTheCurrentDevicesFencesFirst)
{
    BaseStateTestDevice device;
    struct CurrentDevice : DeviceOnlyTestDevice
    {
        // Its text differs from the one the other fake records, so the list shows which device was
        // asked to release its fences.
        void ReleasePendingGeometryFences() override { Events().push_back("current releases fences"); }
    } current;
    SetCurrentGfxDeviceForThread(&current);

    RenderSurfaceHandle surface =
        device.CreateRenderColorSurface(TextureID(1), 8, 8, 1, 1, kTexDim2D, kRTFormatRGBA8, 0);
    device.DestroyRenderSurface(surface);
    EXPECT_FALSE(surface.IsValid());
    // The fences belong to the current device, while the surface is destroyed by the device that
    // was called. The full comparison also rules out an extra call on the wrong one.
    EXPECT_EQ(Events(), (std::vector<std::string>{"current releases fences", "destroy platform"}));

    // Null handles and back-buffer surfaces are left alone.
    Events().clear();
    RenderSurfaceHandle none;
    device.DestroyRenderSurface(none);
    // The handle is taken before the description is set. Seeing the new width through it proves
    // that the record is updated in place.
    RenderSurfaceHandle backBuffer = device.GetBackBufferColorSurface();
    // A description is a whole device record, as the device copies its record size from it.
    std::vector<unsigned char> storage(std::max(device.RenderSurfaceStructMemorySize(true), sizeof(RenderSurfaceBase)));
    // The record is constructed at the start of zeroed storage that is large enough for the
    // device's size, since the copy reads the device part behind it too.
    RenderSurfaceBase& desc = *new (storage.data()) RenderSurfaceBase{};
    desc.width = 640;
    // The kind of the source decides how many bytes are copied, so it has to match the storage,
    // which was sized for a color record.
    desc.colorSurface = true;
    device.SetBackBufferColorDepthSurface(&desc, nullptr);
    // The description left backBuffer at false, so the flag must have been set after the copy.
    EXPECT_TRUE(backBuffer.object->backBuffer);
    EXPECT_EQ(backBuffer.object->width, 640);
    device.DestroyRenderSurface(backBuffer);
    // The handle is not even cleared, which shows that the call returned before doing anything.
    EXPECT_EQ(backBuffer.object, device.BackBufferColorRecord());
    EXPECT_TRUE(Events().empty());
}

TEST_F(GfxDeviceBaseState, RenderTargetSizeIsBoundByTheCapsMaximum)
{
    DeviceOnlyTestDevice device;
    const int maxSize = GetGraphicsCaps().maxRenderTextureSize;
    // The maximum itself is still allowed. Width and height are then exceeded one at a time, so
    // each limit is checked alone.
    EXPECT_TRUE(device.IsRenderTargetSizeSupported(maxSize, 1, 0, 0));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(maxSize + 1, 1, 0, 0));
    EXPECT_FALSE(device.IsRenderTargetSizeSupported(1, maxSize + 1, 0, 0));
}

TEST_F(GfxDeviceBaseState, FrameStatisticsCountWhileRecordingAndRoundTrip)
{
    DeviceOnlyTestDevice device;
    // A reference to the device's live record, so later resets and restores are visible through
    // it.
    GfxFrameStats& stats = device.GetFrameStats();
    EXPECT_EQ(stats.screen.memoryBytes, 49152);

    // Negative arguments keep the previous value: the height stays 64 and two of the pixel sizes
    // stay 4. The memory is then 100 * 64 * 28, or 179200 bytes.
    stats.screen.Set(100, -1, -1, 2, -5, 4);
    EXPECT_EQ(stats.screen.width, 100);
    EXPECT_EQ(stats.screen.height, 64);
    EXPECT_EQ(stats.screen.bytesPerPixel[0], 4);
    EXPECT_EQ(stats.screen.bytesPerPixel[1], 2);
    EXPECT_EQ(stats.screen.bytesPerPixel[2], 4);
    EXPECT_EQ(stats.screen.antiAliasing, 4);
    EXPECT_EQ(stats.screen.memoryBytes, 100 * 64 * ((2 + 4) * 4 + 4));
    // 7680 * 4320 * 136 is 4512153600, which is more than 32 bits can hold.
    stats.screen.Set(7680, 4320, 8, 8, 8, 8);
    EXPECT_EQ(stats.screen.memoryBytes, int64_t{7680} * 4320 * (16 * 8 + 8)) << "no 32-bit wrap";
    // Brings the memory back to 49152, which is 64 * 64 * 12; an anti-aliasing value of 0 counts
    // as one sample.
    stats.screen.Set(64, 64, 4, 4, 4, 0);

    device.CountSetPassCall();
    EXPECT_EQ(stats.counters.setPassCalls, 0) << "not recording";
    device.BeginFrameStats();
    device.CountSetPassCall();
    device.CountSetPassCall();
    device.EndFrameStats();
    // The call after the end must not count, so the total stays at the two made in between.
    device.CountSetPassCall();
    EXPECT_EQ(stats.counters.setPassCalls, 2);
    // Zero is accepted, as the clock may not advance during so short a recording.
    EXPECT_GE(stats.timing.recordedTime, 0.0);
    EXPECT_FALSE(stats.timing.recording);

    stats.counters.drawCounters[1] = 9;
    stats.counters.batches = 3;
    stats.timing.workerTime = 1.5;
    device.SaveFrameStats();
    device.ResetFrameStats();
    EXPECT_EQ(stats.counters.setPassCalls, 0);
    EXPECT_EQ(stats.counters.drawCounters[1], 0);
    EXPECT_EQ(stats.counters.batches, 0);
    EXPECT_EQ(stats.timing.workerTime, 1.5) << "the timing stays";
    EXPECT_EQ(stats.screen.memoryBytes, 49152) << "the screen record stays";
    // Changed after the save, so the width of 64 at the end can come only from the saved record.
    stats.screen.Set(10, 10, -1, -1, -1, -1);
    device.RestoreFrameStats();
    EXPECT_EQ(stats.counters.setPassCalls, 2);
    EXPECT_EQ(stats.counters.drawCounters[1], 9);
    EXPECT_EQ(stats.screen.width, 64);
}

TEST_F(GfxDeviceBaseState, ReloadingDeviceResourcesRunsInFlagOrder)
{
    DeviceResourceHooks& hooks = GetDeviceResourceHooks();
    // The hooks are shared by the whole process, so the originals are kept here and put back near
    // the end.
    const DeviceResourceHooks saved = hooks;
    hooks.reloadAllTextures = [] { Events().push_back("reload textures"); };
    hooks.setActiveRenderTexture = [](RenderTexture* texture, int mip, int face, int slice, uint32_t)
    {
        // Checks the arguments as well as the call: a null texture with mip 0, face -1 and slice 0
        // is how the back buffer is requested.
        Events().push_back(texture == nullptr && mip == 0 && face == -1 && slice == 0 ? "back buffer active"
                                                                                      : "other target");
        return true;
    };
    hooks.releaseAllRenderTextureResources = [] { Events().push_back("release render textures"); };
    struct Listener
    {
        static void OnLog(const core::string& message, const core::string&, LogType, bool)
        {
            // Puts log messages into the same list as the hooks, so that the shader error can be
            // placed in order between the other steps.
            Events().push_back(std::string("log: ") + message.c_str());
        }
    };
    LogCapture capture;
    GetEngineEventCallbacks().logMessage.Register(&Listener::OnLog);
    // All three flags at once; the order comes from the function, not from the value passed.
    ReloadDeviceResources(7);
    GetEngineEventCallbacks().logMessage.Unregister(&Listener::OnLog);
    EXPECT_EQ(Events(),
              (std::vector<std::string>{"reload textures", "log: Cannot reload shaders on this platform",
                                        "back buffer active", "release render textures"}));
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].type, LogType_Error);

    Events().clear();
    ReloadDeviceResources(1);
    EXPECT_EQ(Events(), (std::vector<std::string>{"back buffer active", "release render textures"}));
    hooks = saved;
    // With the default back-buffer hook and no current device, that hook returns false and no
    // target is set.
    ReloadDeviceResources(5); // without texture code there is nothing to do
}

TEST_F(GfxDeviceBaseState, ContextDataCopiesTransformsAndStateButNotTheMipLevel)
{
    GetGraphicsCaps().usesOpenGLTextureCoords = true;
    // Derives from the fake device to reach the protected culling members.
    struct Sender : BaseStateTestDevice
    {
        void SetCulling(int mode)
        {
            m_ForceCullMode = mode;
            m_InvertCulling = true;
        }
    } source;
    source.SetWorldMatrix(Numbered(1.0f));
    source.SetProjectionMatrix(Numbered(30.0f));
    source.SetStereoEyeIndex(1);
    // Comes after the projection, so the stored device matrix has its sign changed. The comparison
    // of device matrices below then shows that the adjusted form is carried over, not computed
    // again.
    source.SetInvertProjectionMatrix(true);
    source.SetGlobalDepthBias(2.0f, 3.0f);
    source.SetTrackSurfaceContents(true);
    RenderTargetSetup setup;
    setup.cubemapFace = 3;
    setup.mipLevel = 2;
    setup.depthSlice = 5;
    // The base stores face, mip and slice itself and then passes the setup on, which boundMip
    // confirms.
    source.SetActiveRenderTargets(setup);
    EXPECT_EQ(source.boundMip, 2);

    source.SetCulling(2);
    DeviceOnlyTestDevice target;
    target.CopyContextDataFrom(source);
    EXPECT_TRUE(SameMatrix(target.GetWorldMatrix(), Numbered(1.0f)));
    EXPECT_TRUE(SameMatrix(target.GetProjectionMatrix(), Numbered(30.0f)));
    EXPECT_TRUE(SameMatrix(target.GetDeviceProjectionMatrix(), source.GetDeviceProjectionMatrix()));
    EXPECT_EQ(target.GetTransformDirtyFlags(), source.GetTransformDirtyFlags());
    EXPECT_EQ(target.GetActiveCubemapFace(), 3);
    EXPECT_EQ(target.GetActiveDepthSlice(), 5);
    // The source has mip 2, but the target keeps its own value of 0, unlike the face and the
    // slice.
    EXPECT_EQ(target.GetActiveMipLevel(), 0);
    EXPECT_EQ(target.GetStereoEyeIndex(), 1);
    EXPECT_TRUE(target.GetInvertProjectionMatrix());
    EXPECT_TRUE(target.GetInvertCulling());
    EXPECT_EQ(target.GetForceCullMode(), 2);
    EXPECT_EQ(target.GetGlobalDepthBias(), 2.0f);
    EXPECT_EQ(target.GetGlobalSlopeDepthBias(), 3.0f);
    EXPECT_TRUE(target.GetTrackSurfaceContents());
    // The eye index exists twice, as a member and as a shader value, and both have to arrive.
    EXPECT_EQ(target.GetBuiltinParamValues().GetVectorParam(kShaderVecStereoEyeIndex).x, 1.0f);

    target.InvalidateState();
    EXPECT_FALSE(target.GetInvertCulling());
    EXPECT_EQ(target.GetForceCullMode(), -1);
    EXPECT_TRUE(target.GetInvertProjectionMatrix()) << "matrices and flags of the projection stay";
}

TEST_F(GfxDeviceBaseState, BufferListsReleaseByUsageAndOnlyUnlinkAtDestruction)
{
    // Held by pointer so that the device can be destroyed before the buffers, which are declared
    // after it and would otherwise go first.
    auto device = std::make_unique<BaseStateTestDevice>();
    TestBuffer buffers[4];
    const int usages[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i)
    {
        buffers[i].m_Usage = usages[i];
        // Even positions are vertex buffers and odd ones index buffers, so usages 1 and 2 fall
        // into different lists and both lists have to be walked.
        buffers[i].m_Kind = i % 2 == 0 ? kGfxBufferKindVertex : kGfxBufferKindIndex;
        device->LinkBuffer(&buffers[i]);
    }
    // The newest buffer of a kind leads its list; linking again moves it to the front.
    EXPECT_EQ(device->BufferList(0).GetNext(), &buffers[2]);
    device->LinkBuffer(&buffers[0]);
    EXPECT_EQ(device->BufferList(0).GetNext(), &buffers[0]);
    EXPECT_EQ(device->BufferList(1).GetNext(), &buffers[3]);

    device->ReleaseDynamicBufferResources();
    EXPECT_EQ(buffers[0].unloads, 0);
    EXPECT_EQ(buffers[1].unloads, 1);
    EXPECT_EQ(buffers[2].unloads, 1);
    EXPECT_EQ(buffers[3].unloads, 0);
    device->ReleaseBufferResources();
    // Buffers with usage 1 or 2 were unloaded by both calls, the other two just by the second,
    // which ignores usage.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(buffers[i].unloads, usages[i] == 1 || usages[i] == 2 ? 2 : 1);

    device.reset();
    // The device does not own linked buffers. They outlive it here, and must no longer be tied to
    // list heads that are gone.
    for (const TestBuffer& buffer : buffers)
        EXPECT_FALSE(buffer.IsInList());
}
