#include "Runtime/GfxDevice/GfxDeviceClientTestSupport.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
// The null device on the worker, whose uploads wait at a gate the test opens and then copy what
// they were given; it notes the payloads the client hands back.
class GatedDevice : public NullGfxDevice
{
public:
    struct Upload
    {
        const void* data;
        std::vector<uint8_t> bytes;
        uint32_t flags;
    };

    void UpdateBuffer(GfxBuffer* buffer, int usage, int label, size_t size, const void* data, uint32_t flags) override
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            m_Changed.wait(lock, [this] { return m_Open; });
        }
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        uploads.push_back({data, std::vector<uint8_t>(bytes, bytes + size), flags});
        NullGfxDevice::UpdateBuffer(buffer, usage, label, size, data, flags);
    }
    void ReleaseSharedDataA(SharedObject* object) override
    {
        released.push_back({object, object != nullptr ? object->GetRefCount() : 0});
        NullGfxDevice::ReleaseSharedDataA(object);
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Open = true;
        m_Changed.notify_all();
    }

    // Read on the test thread once the worker has finished.
    std::vector<Upload> uploads;
    std::vector<std::pair<SharedObject*, int>> released;

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Open = false;
};
} // namespace

TEST(MeshThreadedUpload, TheWorkerReadsThePayloadByPointerAndItOutlivesAnUnshareMadeMeanwhile)
{
    Mesh mesh;
    FillTestMesh(mesh, 64, 1u << kShaderChannelVertex, {{{0, 1, 2}}});
    VertexData& vertices = mesh.GetVertexData();
    for (uint32_t i = 0; i < vertices.GetDataSize(); ++i)
        vertices.GetDataPtr()[i] = uint8_t(i * 7);
    const std::vector<uint8_t> expected(vertices.GetDataPtr(), vertices.GetDataPtr() + 64 * 12);
    const uint8_t* original = vertices.GetDataPtr();
    SharedMeshData* payload = mesh.GetSharedMeshData();

    GatedDevice device;
    std::vector<GfxClientTestReader::Payload> read;
    {
        ThreadedTestClient threaded(device);
        ScopedCurrentGfxDevice current(threaded.Client());
        mesh.UpdateDeviceBuffers();
        // The device still holds the payload, so changing the mesh copies it first.
        mesh.UnshareMeshData();
        ASSERT_NE(mesh.GetSharedMeshData(), payload);
        std::memset(mesh.GetVertexData().GetDataPtr(), 0, mesh.GetVertexData().GetDataSize());
        device.Open();
        threaded.Finish();
        read = threaded.Reader().payloads;
    }

    ASSERT_EQ(device.uploads.size(), 2u); // vertices and indices
    EXPECT_EQ(device.uploads[0].data, original) << "only the address travelled";
    EXPECT_EQ(device.uploads[0].flags, 1u);
    EXPECT_EQ(device.uploads[0].bytes, expected) << "the worker read the bytes as they were at upload";
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read[0].data, original);
    EXPECT_FALSE(read[0].inRing);
    // The worker gave back the upload's reference last: the old payload died with it.
    ASSERT_EQ(device.released.size(), 1u);
    EXPECT_EQ(device.released[0].first, payload);
    EXPECT_EQ(device.released[0].second, 1);
    EXPECT_EQ(mesh.GetSharedMeshData()->GetRefCount(), 1);
    mesh.CleanupOnMainThread();
}
