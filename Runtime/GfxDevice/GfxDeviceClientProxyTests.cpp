// Skinning objects, compute constant buffers and resources, and synchronous texture uploads through
// the device client, with and without its worker thread; and the client's capture switch.
#include "Runtime/GfxDevice/GfxDeviceClient.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestDeadline.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/Loading/AsyncUploadManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// GPUSkinningInfo gives the device nothing to store here, so an empty derived type is enough: the
// tests compare only the addresses of these objects.
struct RealSkin : GPUSkinningInfo
{
};

// The real device behind the client: it keeps the real objects it made and what reached it.
class ProxyDevice : public RecordingTestDevice
{
public:
    // A concrete buffer the device can allocate. Nothing sits behind it, so unloading has no work
    // to do.
    struct Buffer : GfxBuffer
    {
        void UnloadFromGfxDevice() override {}
    };

    // In creation order. Entries are not removed on deletion, so after DeleteBuffer a pointer here
    // may be compared but not dereferenced.
    std::vector<GfxBuffer*> buffers;
    // One entry per call, in call order. A deleted skin stays in all three lists, where only its
    // address still means anything.
    std::vector<GPUSkinningInfo*> createdSkins, posedSkins, deletedSkins;
    std::vector<GpuSkinningParams> skinned;
    // Only the addresses of these ints matter: each stands in for one real constant buffer.
    // nextConstant never goes back, even after a destroy, so one device can hand out four in its
    // lifetime.
    int constantObjects[4] = {};
    int nextConstant = 0;
    // These lists, like updatedBindings and updatedSizes, grow with each call, while updatedWords
    // and updatedData are overwritten and hold the latest update only.
    std::vector<void*> updatedConstants, destroyedConstants;
    std::vector<int> updatedBindings;
    std::vector<uint32_t> updatedSizes, updatedWords;
    std::vector<uint8_t> updatedData;
    std::vector<uint32_t> resourceValues; // every count and entry of UpdateComputeResources, in order
    std::vector<uint32_t> syncs;          // texture, generation, buffer size

    GfxBuffer* CreateVertexBuffer() override
    {
        // The return value of the base call is dropped. The caller gets the buffer allocated
        // below, which is also the one the tests look up in the list.
        RecordingTestDevice::CreateVertexBuffer();
        buffers.push_back(NIMBO_NEW(Buffer, kMemGfxDevice));
        return buffers.back();
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        RecordingTestDevice::DeleteBuffer(buffer);
        // The cast gives back the type that was allocated, so it holds only for buffers made by
        // CreateVertexBuffer above. A client-side pointer arriving here would break it.
        NIMBO_DELETE(static_cast<Buffer*>(buffer), kMemGfxDevice);
    }
    GPUSkinningInfo* CreateGpuSkinningInfo() override
    {
        RecordingTestDevice::CreateGpuSkinningInfo();
        createdSkins.push_back(NIMBO_NEW(RealSkin, kMemGfxDevice));
        return createdSkins.back();
    }
    void DeleteGpuSkinningInfo(GPUSkinningInfo* info) override
    {
        RecordingTestDevice::DeleteGpuSkinningInfo(info);
        // Noted before the object is freed. The test later checks that this address is the one
        // CreateGpuSkinningInfo returned, which shows that the client translated its own pointer.
        deletedSkins.push_back(info);
        NIMBO_DELETE(static_cast<RealSkin*>(info), kMemGfxDevice);
    }
    void UpdateGpuSkinningPoses(GPUSkinningInfo* info, const Matrix4x4f* bones, int count) override
    {
        RecordingTestDevice::UpdateGpuSkinningPoses(info, bones, count);
        posedSkins.push_back(info);
    }
    void SkinOnGpu(const GpuSkinningParams& params) override
    {
        RecordingTestDevice::SkinOnGpu(params);
        // A shallow copy: the pointers inside are kept as received, which is what lets the test
        // compare them with the real objects.
        skinned.push_back(params);
    }
    void CreateComputeConstantBuffers(int count, const uint32_t* sizes, ConstantBufferHandle* out) override
    {
        RecordingTestDevice::CreateComputeConstantBuffers(count, sizes, out);
        // A size of zero yields a null object and uses up no slot. Sizes {64, 0, 16} on a new
        // device would give slot 0, null and slot 1.
        for (int i = 0; i < count; ++i)
            out[i].object = sizes[i] != 0 ? &constantObjects[nextConstant++] : nullptr;
    }
    void DestroyComputeConstantBuffers(int count, ConstantBufferHandle* handles) override
    {
        RecordingTestDevice::DestroyComputeConstantBuffers(count, handles);
        // The handles are read but not cleared here, so the nulls the test finds in its own
        // handles after a destroy are not the work of this override.
        for (int i = 0; i < count; ++i)
            destroyedConstants.push_back(handles[i].object);
    }
    void UpdateComputeConstantBuffers(int count, ConstantBufferHandle* handles, const int* bindings,
                                      const uint32_t* sizes, const uint8_t* data, uint32_t w5, uint32_t w6,
                                      uint32_t w7) override
    {
        RecordingTestDevice::UpdateComputeConstantBuffers(count, handles, bindings, sizes, data, w5, w6, w7);
        // The contents of all buffers lie back to back in data with no padding, so the sizes alone
        // give its length: 64 and 16 make 80 bytes.
        size_t total = 0;
        for (int i = 0; i < count; ++i)
        {
            updatedConstants.push_back(handles[i].object);
            updatedBindings.push_back(bindings[i]);
            updatedSizes.push_back(sizes[i]);
            total += sizes[i];
        }
        updatedWords = {w5, w6, w7};
        updatedData.assign(data, data + total);
    }
    void UpdateComputeResources(const ComputeResources& r) override
    {
        RecordingTestDevice::UpdateComputeResources(r);
        // Each group starts with its count, so a missing or extra entry shifts everything after it
        // and shows up in a plain vector comparison. A texture adds three values, a sampler one,
        // an input four and an output six.
        resourceValues.push_back(uint32_t(r.textureCount));
        for (int i = 0; i < r.textureCount; ++i)
            resourceValues.insert(resourceValues.end(), {r.textures[i].m_ID, uint32_t(r.textureDimensions[i]),
                                                         r.textureBindPoints[i]});
        resourceValues.push_back(uint32_t(r.samplerCount));
        for (int i = 0; i < r.samplerCount; ++i)
            resourceValues.push_back(r.samplers[i]);
        resourceValues.push_back(uint32_t(r.inputCount));
        // Counters come in pairs: input i owns elements 2 * i and 2 * i + 1, so the counter array
        // is twice as long as the other input arrays.
        for (int i = 0; i < r.inputCount; ++i)
            resourceValues.insert(resourceValues.end(),
                                  {r.inputBuffers[i].m_ID, r.inputBindPoints[i], r.inputCounters[2 * i],
                                   r.inputCounters[2 * i + 1]});
        resourceValues.push_back(uint32_t(r.outputCount));
        // A buffer and a texture are recorded for every output, whichever of the two it uses, so
        // each output always adds six values. Its counters are paired as for the inputs.
        for (int i = 0; i < r.outputCount; ++i)
            resourceValues.insert(resourceValues.end(), {r.outputBuffers[i].m_ID, r.outputTextures[i].m_ID,
                                                         uint32_t(r.outputDimensions[i]),
                                                         r.outputBindPoints[i], r.outputCounters[2 * i],
                                                         r.outputCounters[2 * i + 1]});
    }
    void SyncAsyncTextureUpload(TextureID texture, const AsyncUploadHandle& handle, int bufferSizeMB) override
    {
        RecordingTestDevice::SyncAsyncTextureUpload(texture, handle, bufferSizeMB);
        syncs.insert(syncs.end(), {texture.m_ID, handle.generation, uint32_t(bufferSizeMB)});
    }
};

// The factory lambda in SetUp captures nothing, so it hands the device to the tests through this
// pointer. Each run of the factory replaces it.
ProxyDevice* s_ProxyDevice = nullptr;

// The parameter is the set of creation flags for the client, so every test body runs against both
// ways of creating it and must hold for both.
class GfxDeviceClientProxies : public testing::TestWithParam<uint32_t>
{
protected:
    void SetUp() override
    {
        // The factory has to be in place before the client is created, because creation is what
        // calls it and fills s_ProxyDevice.
        GetGfxDeviceFactories().createNull = []() -> GfxDevice*
        {
            s_ProxyDevice = NIMBO_NEW(ProxyDevice, kMemGfxDevice);
            return s_ProxyDevice;
        };
        // Whatever creation prints is captured and thrown away, which keeps it out of the test
        // output.
        testing::internal::CaptureStdout();
        m_Client = static_cast<GfxDeviceClient*>(CreateGfxDeviceClient(kGfxRendererNull, GetParam()));
        testing::internal::GetCapturedStdout();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use m_Client
        // without checking it.
        ASSERT_NE(m_Client, nullptr);
    }
    void TearDown() override
    {
        // The client goes first, while the factories, executing device and threading mode are
        // still as it knew them. Those are process-wide, so they are then put back for the next
        // test.
        NIMBO_DELETE(m_Client, kMemGfxDevice);
        ResetGfxDeviceFactories();
        SetExecutingGfxDevice(nullptr);
        SetGfxThreadingMode(0);
    }

    // A member of the fixture, so it is built before SetUp and destroyed after TearDown, and its
    // lifetime covers creating and deleting the client as well as the test body.
    GfxTestDeadline m_Deadline{"GfxDeviceClientProxies"};
    GfxDeviceClient* m_Client = nullptr;
};

// Makes a repeatable pattern in which neighbouring bytes differ, so shifted or truncated data is
// noticed. Values wrap at 256: seed 11 gives 11, 18, 25 and so on, reaching 0 at index 35, and the
// pattern repeats every 256 bytes.
std::vector<uint8_t> Bytes(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7);
    return bytes;
}
} // namespace

// Follows one skinning object from creation to deletion. The client's pointers must be swapped for
// the device's own in every command, including those nested in the skinning parameters.
TEST_P(GfxDeviceClientProxies, SkinningObjectsAreProxiesTheRealDeviceNeverSees)
{
    GfxDeviceClient& client = *m_Client;
    GfxBuffer* source = client.CreateVertexBuffer();
    GfxBuffer* influences = client.CreateVertexBuffer();
    GfxBuffer* output = client.CreateVertexBuffer();
    GPUSkinningInfo* info = client.CreateGpuSkinningInfo();
    ASSERT_NE(info, nullptr);
    Matrix4x4f bones[3];
    for (Matrix4x4f& bone : bones)
        bone.SetIdentity();
    client.UpdateGpuSkinningPoses(info, bones, 3);
    GpuSkinningParams params;
    params.source = VertexStreamSource{source, 32};
    params.boneInfluences = influences;
    params.info = info;
    params.output = output;
    // The numeric fields all have different values (32, 100, 4 and 5), so two fields swapped on
    // the way would fail the checks below.
    params.vertexCount = 100;
    params.bonesPerVertex = 4;
    params.flags = 5;
    params.runNow = true;
    client.SkinOnGpu(params);
    // Deleted straight after use, with no wait between. The commands must therefore reach the
    // device in order, or the skinning call would name an object already gone.
    client.DeleteGpuSkinningInfo(info);
    client.FinishRendering(); // everything above has run once this returns

    ProxyDevice& device = *s_ProxyDevice;
    // Fatal, because the next line indexes the list.
    ASSERT_EQ(device.createdSkins.size(), 1u);
    GPUSkinningInfo* real = device.createdSkins[0];
    // The real object has been deleted by now, so from here on only its address is used.
    EXPECT_NE(real, info);
    EXPECT_EQ(device.posedSkins, std::vector<GPUSkinningInfo*>{real});
    EXPECT_EQ(device.deletedSkins, std::vector<GPUSkinningInfo*>{real});
    ASSERT_EQ(device.skinned.size(), 1u);
    ASSERT_EQ(device.buffers.size(), 3u);
    const GpuSkinningParams& got = device.skinned[0];
    // Buffers are matched by creation order: source, influences and output were created first,
    // second and third, so they are entries 0, 1 and 2.
    EXPECT_EQ(got.source.buffer, device.buffers[0]);
    EXPECT_EQ(got.source.stride, 32u);
    EXPECT_EQ(got.boneInfluences, device.buffers[1]);
    EXPECT_EQ(got.info, real);
    EXPECT_EQ(got.output, device.buffers[2]);
    EXPECT_EQ(got.vertexCount, 100);
    EXPECT_EQ(got.bonesPerVertex, 4);
    EXPECT_EQ(got.flags, 5u);
    EXPECT_TRUE(got.runNow);

    // Deletion goes through the client with the client's own pointers, not with those in
    // device.buffers.
    for (GfxBuffer* buffer : {source, influences, output})
        client.DeleteBuffer(buffer);
}

TEST_P(GfxDeviceClientProxies, ComputeConstantBuffersAreCellsAndResourcesArriveEntryByEntry)
{
    GfxDeviceClient& client = *m_Client;
    const uint32_t sizes[2] = {64, 16};
    ConstantBufferHandle handles[2];
    client.CreateComputeConstantBuffers(2, sizes, handles);
    // Checked before FinishRendering, so the client has to fill in the handles by the time the
    // call returns, even when a worker does the real creation.
    ASSERT_NE(handles[0].object, nullptr);
    ASSERT_NE(handles[1].object, nullptr);
    // The negative binding has to arrive unchanged as well.
    const int bindings[2] = {3, -1};
    // 80 bytes are the two sizes added together: the first 64 belong to handles[0] and the last 16
    // to handles[1].
    const std::vector<uint8_t> data = Bytes(80, 11);
    client.UpdateComputeConstantBuffers(2, handles, bindings, sizes, data.data(), 3, 7, 9);

    const TextureID textures[2] = {TextureID(21), TextureID(22)};
    const TextureDimension dimensions[2] = {kTexDim2D, kTexDim3D};
    // These values use the upper half of the word, so narrowing any of them to 16 bits on the way
    // would be caught.
    const uint32_t textureBindPoints[2] = {0x00010000u, 0xFFFF0001u};
    const uint32_t samplers[1] = {(3u << 16) | 2u};
    const ComputeBufferID inputs[1] = {ComputeBufferID(31)};
    const uint32_t inputBindPoints[1] = {4}, inputCounters[2] = {5, 8};
    const ComputeBufferID outputs[1] = {ComputeBufferID(41)};
    const TextureID outputTextures[1] = {TextureID(42)};
    const TextureDimension outputDimensions[1] = {kTexDim2D};
    const uint32_t outputBindPoints[1] = {0x80000002u}, outputCounters[2] = {6, 12};
    // The struct only points at the arrays above, so they must stay alive at least until
    // UpdateComputeResources returns.
    ComputeResources resources;
    resources.textureCount = 2;
    resources.textures = textures;
    resources.textureDimensions = dimensions;
    resources.textureBindPoints = textureBindPoints;
    resources.samplerCount = 1;
    resources.samplers = samplers;
    resources.inputCount = 1;
    resources.inputBuffers = inputs;
    resources.inputBindPoints = inputBindPoints;
    resources.inputCounters = inputCounters;
    resources.outputCount = 1;
    resources.outputBuffers = outputs;
    resources.outputTextures = outputTextures;
    resources.outputDimensions = outputDimensions;
    resources.outputBindPoints = outputBindPoints;
    resources.outputCounters = outputCounters;
    client.UpdateComputeResources(resources);

    client.DestroyComputeConstantBuffers(2, handles);
    // The caller's handles are null as soon as the call returns, before the wait, yet the device
    // must still receive the real objects to destroy.
    EXPECT_EQ(handles[0].object, nullptr);
    EXPECT_EQ(handles[1].object, nullptr);
    client.SyncAsyncTextureUpload(TextureID(42), AsyncUploadHandle{nullptr, 7}, 16);
    client.FinishRendering();

    ProxyDevice& device = *s_ProxyDevice;
    // Both sizes are non-zero, so the device gave out its first two slots in order. Had the
    // client's own objects been passed down, these addresses would not match.
    const std::vector<void*> real = {&device.constantObjects[0], &device.constantObjects[1]};
    EXPECT_EQ(device.updatedConstants, real);
    EXPECT_EQ(device.updatedBindings, (std::vector<int>{3, -1}));
    EXPECT_EQ(device.updatedSizes, (std::vector<uint32_t>{64, 16}));
    EXPECT_EQ(device.updatedWords, (std::vector<uint32_t>{3, 7, 9}));
    EXPECT_EQ(device.updatedData, data);
    EXPECT_EQ(device.destroyedConstants, real);
    // Twenty-one values in the order ProxyDevice writes them: 7 for the textures, 2 for the
    // sampler, 5 for the input and 7 for the output, each group led by its count.
    const std::vector<uint32_t> expectedResources = {2,
                                                     21,
                                                     uint32_t(kTexDim2D),
                                                     0x00010000u,
                                                     22,
                                                     uint32_t(kTexDim3D),
                                                     0xFFFF0001u, // textures
                                                     1,
                                                     (3u << 16) | 2u, // samplers
                                                     1,
                                                     31,
                                                     4,
                                                     5,
                                                     8, // inputs
                                                     1,
                                                     41,
                                                     42,
                                                     uint32_t(kTexDim2D),
                                                     0x80000002u,
                                                     6,
                                                     12}; // outputs
    EXPECT_EQ(device.resourceValues, expectedResources);
    EXPECT_EQ(device.syncs, (std::vector<uint32_t>{42, 7, 16}));
}

// Runs each test of the fixture twice, and the name generator turns the flags into a readable
// suffix.
INSTANTIATE_TEST_SUITE_P(GfxDeviceClientModes, GfxDeviceClientProxies,
                         testing::Values(kGfxCreateThreaded, 0u),
                         [](const testing::TestParamInfo<uint32_t>& info)
                         { return std::string(info.param != 0 ? "WithWorker" : "WithoutWorker"); });

// ---- The capture switch

TEST(GfxDeviceClientCapture, AnUnthreadedClientRecordsDuringACaptureButDrawsAtOnce)
{
    // Declared before the client, so it is destroyed after it and is still there while the client
    // shuts down. The other capture test relies on the same order.
    ProxyDevice device;
    GfxDeviceClient client(false, 0);
    client.SetRealDevice(&device);
    GfxBuffer* vertices = client.CreateVertexBuffer();
    // Without a worker, calls are not serialized outside a capture; the same question is asked
    // again after the capture ends.
    EXPECT_FALSE(client.IsSerializing());

    ASSERT_TRUE(client.BeginCaptureContext());
    EXPECT_FALSE(client.BeginCaptureContext()); // captures do not nest
    EXPECT_TRUE(client.IsSerializing());
    // Drops the calls made by setup, so the list checked below starts with the capture.
    device.ClearCalls();
    const CrossThreadStream& capture = client.GetCaptureStream();
    client.SetViewport(RectInt{1, 2, 3, 4});
    const uint32_t afterViewport = capture.GetWriterPosition();
    EXPECT_GT(afterViewport, 0u);
    const VertexStreamSource stream{vertices, 16};
    DrawBuffersRange range;
    client.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, 1);
    EXPECT_EQ(capture.GetWriterPosition(), afterViewport); // the draw is not part of the capture
    // Larger than half the live ring and with the pointer flag: still copied inline.
    const std::vector<uint8_t> image = Bytes(5u << 20, 3);
    client.UploadTexture2D(TextureID(9), kTexDim2D, image.data(), image.size(), 4, 4, TextureFormat(4), 1, 1u,
                           0, 0);
    EXPECT_EQ(device.calls, std::vector<int>{kGfxDeviceOpDrawBuffers});
    // Fatal, because the next check subtracts the image size from the position, and that unsigned
    // subtraction would wrap if the position were smaller.
    ASSERT_GE(capture.GetWriterPosition(), image.size());
    // The image must be the last thing written, so the final image.size() bytes of the stream are
    // compared with it.
    EXPECT_EQ(std::memcmp(capture.GetBuffer() + capture.GetWriterPosition() - image.size(), image.data(),
                          image.size()),
              0);
    EXPECT_TRUE(client.GetCurrentContext().failed); // an upload cannot be kept in a capture

    client.EndCaptureContext();
    EXPECT_FALSE(client.IsSerializing());
    // Ending the capture clears the failure along with the recorded data, so neither carries over
    // to later calls.
    EXPECT_FALSE(client.GetCurrentContext().failed);
    EXPECT_EQ(capture.GetWriterPosition(), 0u);
    client.SetViewport(RectInt{0, 0, 8, 8});
    // The list was not cleared, so the draw is still in it. The single viewport entry is the call
    // just made: the one recorded during the capture never reached the device.
    EXPECT_EQ(device.calls, (std::vector<int>{kGfxDeviceOpDrawBuffers, kGfxDeviceOpSetViewport}));
    client.DeleteBuffer(vertices);
}

TEST(GfxDeviceClientCapture, AfterACaptureAThreadedClientRecordsIntoItsRingAgain)
{
    ProxyDevice device;
    GfxDeviceClient client(true, 1u, 1u << 20);
    client.SetRealDevice(&device);
    device.ClearCalls(); // what SetRealDevice asked
    ASSERT_TRUE(client.BeginCaptureContext());
    client.SetViewport(RectInt{1, 2, 3, 4});
    // The viewport must go to the capture stream alone. A live position still at zero shows that
    // the ring was not touched.
    EXPECT_EQ(client.GetLiveStream()->GetWriterPosition(), 0u);
    EXPECT_GT(client.GetCaptureStream().GetWriterPosition(), 0u);
    client.EndCaptureContext();

    // Still serializing, but no longer capturing: large payloads may be blocks and synchronous
    // commands wait for the worker again.
    EXPECT_TRUE(client.IsSerializing());
    EXPECT_FALSE(client.IsCapturing());
    EXPECT_FALSE(client.GetWriter().IsCapturing());
    client.SetViewport(RectInt{0, 0, 8, 8});
    EXPECT_GT(client.GetLiveStream()->GetWriterPosition(), 0u);
    // Nothing reads the ring in this test, so an empty list shows that the viewport was recorded
    // and not passed straight to the device.
    EXPECT_TRUE(device.calls.empty());
    // Signalling ahead of time works because a semaphore keeps its count until something waits on
    // it. Without this the destructor, which runs next, would have nothing to wake it.
    client.GetCompletionSemaphore().Signal(); // answers the destructor's WorkerQuit: no reader here
}
