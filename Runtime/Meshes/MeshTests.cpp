/*
 * Drives mesh objects through creation, awakening, upload, drawing set-up and clean-up, and reads
 * the outcome from a recording graphics device. The fixture makes that device current, creates the
 * meshes and deletes them in TearDown while the device still exists. Tests fill a mesh's payload,
 * awaken or update it so that its buffers are uploaded, then compare the recorded uploads, names
 * and calls with the payload. Index allocation and the triangulation of strips and quads are
 * tested without the fixture. The class list and two vertex format presets are registered by
 * static initialisers, before a test runs.
 */
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Meshes/VertexData/VertexFormatRequests.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// The comma expression runs the registration during static initialisation, ahead of the
// EnsureObjectModelInitialized call in SetUp; the bool merely gives it a place to run.
const bool s_MeshClassesAdded = (AddClassListRegistrar(&RegisterMeshClasses), true);

// Presets as engine code registers them, before main.
VertexFormatPreset s_QuadPreset, s_LitPreset;
// Statics of one source file are initialised in the order they are defined, so the two presets
// above exist by the time they are registered here.
const bool s_PresetsRegistered =
    (RegisterVertexFormatPreset(s_QuadPreset, 0x0D), RegisterVertexFormatPreset(s_LitPreset, 0x8F), true);

// One bit per shader channel, so the constants combine with | into the channel masks that the
// layout and buffer calls take.
constexpr uint32_t kPositionMesh = 1u << kShaderChannelVertex;
constexpr uint32_t kNormalMesh = 1u << kShaderChannelNormal;
constexpr uint32_t kColor = 1u << kShaderChannelColor;
constexpr uint32_t kUV0 = 1u << kShaderChannelTexCoord0;

// A neutral device: no channel has to be bound by default, half and signed byte formats are
// readable, and colours stay in RGBA order. Tests of default streams, conversion or colour order
// change these values through GetGraphicsCaps.
GraphicsCaps TestCaps()
{
    GraphicsCaps caps;
    caps.vertexChannelMask = 0;
    caps.hasHalfVertexFormat = true;
    caps.hasSignedByteVertexFormat = true;
    caps.vertexColorsBGRA = false;
    return caps;
}

// Records the cookings and releases of collision shapes; distinct fake handles.
class RecordingPhysics : public NullPhysicsModule
{
public:
    PhysicsShapeHandle CreateKitMeshFromMesh(Object&, int kind, int, const Matrix4x4f&, int, float) override
    {
        cookedKinds.push_back(kind);
        // The entry is pushed first, so the count is at least 1 and the handle is never null. A
        // first cooking of kind 1 gives 0x101, a second of kind 0 gives 0x200. These are numbers
        // dressed as pointers and must not be dereferenced.
        return reinterpret_cast<PhysicsShapeHandle>(uintptr_t(0x100 * cookedKinds.size() + kind));
    }
    // Both overloads append to one list, so a test can count releases without regard to the kind
    // of shape.
    void ReleaseKitObject(PxTriangleMesh* shape) override { released.push_back(shape); }
    void ReleaseKitObject(PxConvexMesh* shape) override { released.push_back(shape); }

    std::vector<int> cookedKinds;
    std::vector<PhysicsShapeHandle> released;
};

class MeshTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
    // Runs before the fixture's members are destroyed, so the device is still current while the
    // meshes give back their buffers.
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DeleteObjectImmediate(mesh);
    }
    Mesh& NewMesh(const char* name = "test mesh")
    {
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        mesh->SetName(name);
        m_Meshes.push_back(mesh);
        return *mesh;
    }
    // Takes the mesh off the list before deleting it, or TearDown would delete it a second time.
    // The mesh must come from NewMesh, since the result of the search is erased unchecked.
    void Delete(Mesh& mesh)
    {
        m_Meshes.erase(std::find(m_Meshes.begin(), m_Meshes.end(), &mesh));
        DeleteObjectImmediate(&mesh);
    }
    // A triangle and a quad over four vertices.
    Mesh& TwoSubMeshMesh(uint32_t channels = kPositionMesh | kUV0)
    {
        Mesh& mesh = NewMesh();
        // Seven 16-bit indices in one buffer: the triangle fills bytes 0 to 5 and the quad starts
        // at byte 6.
        FillTestMesh(mesh, 4, channels, {{{0, 1, 2}}, {{0, 1, 2, 3}, kPrimitiveQuads}});
        return mesh;
    }

    // Members are built in this order and destroyed in reverse, so the device exists for as long
    // as it is the current one.
    MeshRecordingDevice device{kGfxRendererNull, TestCaps()};
    ScopedCurrentGfxDevice current{device};
    std::vector<Mesh*> m_Meshes;
};
} // namespace

TEST_F(MeshTest, ANewMeshIsEmptyAndDirtyAndAwakeningGivesItAnIndexThatIsReusedWithTheNextGeneration)
{
    Mesh& mesh = NewMesh();
    ASSERT_EQ(mesh.GetSubMeshCount(), 1);
    const SubMesh& sub = mesh.GetSubMesh(0);
    // The fields are combined with |, which gives 0 only if the six are all 0.
    EXPECT_EQ(sub.firstByte | sub.indexCount | sub.firstVertex | sub.vertexCount | sub.triangulatedFirstByte |
                  sub.triangulatedIndexCount,
              0u);
    EXPECT_EQ(sub.topology, kPrimitiveTriangles);
    EXPECT_EQ(sub.localAABB.m_Extent, Vector3f(0, 0, 0));
    EXPECT_EQ(mesh.GetLocalAABB().m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(mesh.GetLocalAABB().m_Extent, Vector3f(0, 0, 0));
    EXPECT_EQ(mesh.GetVertexCount(), 0u);
    EXPECT_TRUE(mesh.GetIsReadable());
    EXPECT_EQ(mesh.GetFlags(), kMeshVertexDataDirty | kMeshIndexDataDirty);
    // Index 0 means that none has been assigned; the allocator hands out indices from 1.
    EXPECT_EQ(mesh.GetMeshIndex(), 0u);
    EXPECT_EQ(mesh.GetSharedMeshData()->GetRefCount(), 1);

    mesh.AwakeFromLoad(kDefaultAwakeFromLoad);
    const uint32_t index = mesh.GetMeshIndex();
    ASSERT_NE(index, 0u);
    const uint32_t generation = GetMeshIndexAllocator().GetGeneration(index);
    // A second awakening keeps the index it finds, so loading again does not use up another one.
    mesh.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(mesh.GetMeshIndex(), index);

    Delete(mesh); // clean-up gives the index back
    Mesh& next = NewMesh();
    next.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(next.GetMeshIndex(), index);
    // The generation tells the new owner of an index from the old one. It is kept in 8 bits, so
    // 255 is followed by 0, which the mask allows for.
    EXPECT_EQ(GetMeshIndexAllocator().GetGeneration(index), (generation + 1) & 0xFFu);
}

TEST(MeshIndexAllocator, IndicesAreNeverZeroAndTheTableDoublesWhenFull)
{
    MeshIndexAllocator allocator;
    std::vector<uint32_t> indices;
    for (int i = 0; i < 9; ++i)
        indices.push_back(allocator.Allocate());
    EXPECT_EQ(indices, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Nine indices are in use, one more than a table of eight could hold, and the capacity has
    // gone to 16.
    EXPECT_EQ(allocator.GetCapacity(), 16u);
    allocator.Release(4);
    allocator.Release(7);
    EXPECT_EQ(allocator.Allocate(), 7u); // the last released comes first
    // The index has been released and handed out once more, which raised its generation from 1 to
    // 2.
    EXPECT_EQ(allocator.GetGeneration(7), 2u);
    EXPECT_EQ(allocator.Allocate(), 4u);
}

TEST_F(MeshTest, UnsharingCopiesOnlyWhenAnotherHolderHasThePayloadAndTheHolderKeepsTheOldGeometry)
{
    Mesh& mesh = TwoSubMeshMesh();
    SharedMeshData* original = mesh.GetSharedMeshData();
    // The mesh is the sole holder here, so unsharing has nothing to separate and the payload
    // pointer stays the same.
    mesh.UnshareMeshData();
    EXPECT_EQ(mesh.GetSharedMeshData(), original);

    // Adds a reference that the test owns and must give back, which the Release at the end does.
    SharedMeshData* held = mesh.AcquireSharedData();
    EXPECT_EQ(held->GetRefCount(), 2);
    const std::vector<uint32_t> triangle{3, 2, 1};
    // SetIndices writes to the payload and so unshares it first: the mesh moves to a copy and
    // drops its reference to the old payload, which leaves each with a count of 1.
    ASSERT_TRUE(mesh.SetIndices(triangle.data(), 3, 0, kPrimitiveTriangles, true));
    SharedMeshData* copy = mesh.GetSharedMeshData();
    EXPECT_NE(copy, held);
    EXPECT_EQ(held->GetRefCount(), 1);
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_EQ(held->GetIndices()[0], 0) << "the holder reads the old indices";
    EXPECT_EQ(copy->GetIndices()[0], 3);
    EXPECT_EQ(copy->m_VertexData.GetVertexCount(), 4u);
    // The vertex bytes are copied too, even though the indices alone were changed; otherwise a
    // later vertex edit would show through to the holder.
    EXPECT_NE(copy->m_VertexData.GetDataPtr(), held->m_VertexData.GetDataPtr());
    mesh.UnshareMeshData();
    EXPECT_EQ(mesh.GetSharedMeshData(), copy) << "copied once";
    held->Release();
}

TEST_F(MeshTest, ANonReadableMeshDropsWhatNothingAsksItToKeepWhenAwakened)
{
    struct Case
    {
        bool boneWeights, keepIndices, keepVertices;
        bool hasVertices, hasIndices;
    };
    // Bone weights keep both vertices and indices; the two keep flags each save their own kind of
    // data; with none of them set both go.
    const Case cases[] = {
        {false, false, false, false, false},
        {true, false, false, true, true},
        {false, true, false, false, true},
        {false, false, true, true, false},
    };
    for (const Case& c : cases)
    {
        // The three flags are packed into one number for the trace: 4 for bone weights, 2 for kept
        // indices, 1 for kept vertices.
        SCOPED_TRACE(c.boneWeights * 4 + c.keepIndices * 2 + c.keepVertices);
        Mesh& mesh = TwoSubMeshMesh();
        if (c.boneWeights)
            mesh.GetSharedMeshData()->m_BoneWeights.resize_initialized(4, BoneInfluence());
        mesh.SetIsReadable(false);
        mesh.SetKeepIndices(c.keepIndices);
        mesh.SetKeepVertices(c.keepVertices);
        // Readability and the keep flags have to be set by now, since awakening uploads the data
        // and then decides what to drop.
        mesh.AwakeFromLoad(kDefaultAwakeFromLoad);
        const SharedMeshData& data = *mesh.GetSharedMeshData();
        EXPECT_FALSE(mesh.GetIsReadable());
        // The vertex count, channel mask and sub-meshes outlive the bytes, so a mesh without CPU
        // data can still be described and drawn.
        EXPECT_EQ(data.m_VertexData.GetVertexCount(), 4u);
        EXPECT_EQ(data.m_VertexData.GetChannelMask(), kPositionMesh | kUV0);
        EXPECT_EQ(data.m_SubMeshes.size(), 2u);
        EXPECT_EQ(data.m_VertexData.GetDataPtr() != nullptr, c.hasVertices);
        EXPECT_EQ(data.HasCPUIndices(), c.hasIndices);
        // Uploaded before anything was dropped.
        EXPECT_NE(mesh.GetDeviceBuffers()->streams[0].buffer, nullptr);
        EXPECT_NE(mesh.GetDeviceBuffers()->indexBuffer, nullptr);
    }
}

TEST_F(MeshTest, EachStreamUploadsByPointerUnderTheMeshNameAndTheDeviceThenDropsThePayload)
{
    Mesh& mesh = NewMesh("crate");
    mesh.UnshareMeshData();
    FillTestVertexData(mesh.GetVertexData(), 4, kPositionMesh | kNormalMesh | kUV0, kSkinnedStreamLayout);
    // A single plain triangle list needs no triangulated copy, so the payload's own index array
    // can be uploaded; the pointer comparison for the third upload relies on this.
    FillTestSubMeshes(*mesh.GetSharedMeshData(), {{{0, 1, 2, 0, 2, 3}}});
    // Taken before awakening, so that the comparisons below show the uploads reading the payload's
    // own memory and not a copy.
    const uint8_t* vertexBytes = mesh.GetVertexData().GetDataPtr();
    device.ClearCalls();
    mesh.AwakeFromLoad(kDefaultAwakeFromLoad);

    // Two vertex streams and then the indices, in that order; the checks below go by position.
    ASSERT_EQ(device.uploads.size(), 3u);
    const StreamInfo& stream0 = mesh.GetVertexData().GetStream(0);
    const StreamInfo& stream1 = mesh.GetVertexData().GetStream(1);
    EXPECT_EQ(device.uploads[0].data, vertexBytes + stream0.offset);
    EXPECT_EQ(device.uploads[0].size, size_t(stream0.stride) * 4);
    EXPECT_EQ(device.uploads[1].data, vertexBytes + stream1.offset);
    EXPECT_EQ(device.uploads[1].size, size_t(stream1.stride) * 4);
    EXPECT_EQ(device.uploads[2].data, mesh.GetSharedMeshData()->m_IndexBuffer.data());
    // Six indices of two bytes.
    EXPECT_EQ(device.uploads[2].size, 12u);
    for (const auto& upload : device.uploads)
    {
        EXPECT_EQ(upload.flags, 1u) << "the bytes stay valid until the device releases the payload";
        EXPECT_EQ(upload.usage, 0);
    }
    EXPECT_EQ(device.names, (std::vector<std::string>{"crate", "crate", "crate"}));
    EXPECT_EQ(device.Calls().back().name, "ReleaseSharedDataA") << "the release follows the uploads";
    EXPECT_EQ(mesh.GetSharedMeshData()->GetRefCount(), 1) << "the device gave its reference back";
    EXPECT_FALSE(mesh.IsDeviceDataDirty());
    EXPECT_EQ(mesh.GetDeviceBuffers()->streams[0].stride, stream0.stride);
    EXPECT_EQ(mesh.GetDeviceBuffers()->vertexFormat,
              VertexFormatCache::GetVertexFormat(mesh.GetVertexData().GetChannels()));

    MeshBuffers buffers;
    ASSERT_TRUE(mesh.GetMeshBuffers(buffers, kPositionMesh | kNormalMesh | kUV0));
    EXPECT_EQ(buffers.streamCount, 2);
    EXPECT_EQ(buffers.indexBuffer, mesh.GetDeviceBuffers()->indexBuffer);
    const VertexChannelsLayout& declared = MeshRecordingDevice::Declared(buffers.declaration);
    EXPECT_EQ(declared.channels[kShaderChannelTexCoord0], mesh.GetVertexData().GetChannel(kShaderChannelTexCoord0));
}

TEST_F(MeshTest, EmptyStreamsAndIndicesDeleteTheirBuffersAndAnEmptyMeshHasNothingToDraw)
{
    Mesh& mesh = TwoSubMeshMesh();
    // A first upload creates the buffers, so that the later updates have something to delete.
    mesh.UpdateDeviceBuffers();
    ASSERT_NE(mesh.GetDeviceBuffers()->indexBuffer, nullptr);

    // No indices: the index buffer goes, the streams stay.
    mesh.SetSubMeshCount(0, true);
    device.ClearCalls();
    mesh.UpdateDeviceBuffers();
    EXPECT_EQ(mesh.GetDeviceBuffers()->indexBuffer, nullptr);
    EXPECT_EQ(device.CountOf("DeleteBuffer"), 1u);

    // No vertices: every stream buffer goes and there is nothing to draw.
    mesh.UnshareMeshData();
    mesh.GetVertexData().Resize(0, 0, kShaderChannelAllMask, kSingleStreamLayout, kDefaultVertexChannelFormats);
    // The resize above went straight to the vertex data, so the mesh has to be told that its
    // channels changed before the next update.
    mesh.SetChannelsDirty(kPositionMesh, false);
    device.ClearCalls();
    mesh.UpdateDeviceBuffers();
    // The index buffer went in the previous step, so stream 0 is the one buffer left to delete.
    EXPECT_EQ(device.CountOf("DeleteBuffer"), 1u);
    EXPECT_EQ(mesh.GetDeviceBuffers()->streams[0].buffer, nullptr);
    EXPECT_EQ(mesh.GetDeviceBuffers()->streams[0].stride, 0u);
    MeshBuffers buffers;
    // The result is filled with junk first: a call that returns false must still clear it, or a
    // caller would see stale counts and pointers.
    buffers.streamCount = 3;
    buffers.indexBuffer = reinterpret_cast<GfxBuffer*>(1);
    EXPECT_FALSE(mesh.GetMeshBuffers(buffers, kPositionMesh));
    EXPECT_EQ(buffers.streamCount, 0);
    EXPECT_EQ(buffers.indexBuffer, nullptr);
    EXPECT_EQ(buffers.declaration, nullptr);
}

TEST_F(MeshTest, MarkingDynamicTwiceDirtiesOnceAndLaterUploadsAreDynamic)
{
    Mesh& mesh = TwoSubMeshMesh();
    mesh.UpdateDeviceBuffers();
    mesh.MarkDynamic();
    EXPECT_TRUE(mesh.IsDeviceDataDirty());
    // Drops the records of the first, static upload, so the loop below sees those made after
    // MarkDynamic.
    device.uploads.clear();
    mesh.UpdateDeviceBuffers();
    mesh.MarkDynamic();
    EXPECT_FALSE(mesh.IsDeviceDataDirty());
    // Without this an update that uploaded nothing would pass, because the loop would have no
    // entry to check.
    ASSERT_FALSE(device.uploads.empty());
    for (const auto& upload : device.uploads)
        EXPECT_EQ(upload.usage, 1);
}

TEST(SubMeshTriangulation, StripsAndQuadsGetTriangleListCopiesAfterAllIndices)
{
    struct Case
    {
        GfxPrimitiveType topology;
        std::vector<uint16_t> indices;
        std::vector<uint16_t> appended;
        bool triangulated;
    };
    // The strip has four windows: (0, 1, 2), two that repeat index 2 and are dropped, and (2, 3,
    // 4). The last starts at the odd position 3, so its first two indices are swapped to 3, 2, 4
    // to keep the winding. Six quad indices make one whole quad, split into 0, 1, 2 and 0, 2, 3,
    // and the two left over are ignored. Inputs too short for one primitive, and lines, append
    // nothing.
    const Case cases[] = {
        {kPrimitiveTriangleStrip, {0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}, true},
        {kPrimitiveQuads, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 0, 2, 3}, true},
        {kPrimitiveTriangleStrip, {0, 1}, {}, false},
        {kPrimitiveQuads, {0, 1, 2}, {}, false},
        {kPrimitiveLines, {0, 1, 2, 3}, {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.topology << " " << c.indices.size());
        // A leading triangle, so the sub-mesh starts past the first index.
        std::vector<uint16_t> indices{7, 8, 9};
        indices.insert(indices.end(), c.indices.begin(), c.indices.end());
        std::vector<SubMesh> subMeshes(2);
        subMeshes[0].indexCount = 3;
        subMeshes[1].firstByte = 6;
        subMeshes[1].indexCount = uint32_t(c.indices.size());
        subMeshes[1].topology = c.topology;
        // A marker value: a sub-mesh that gets no copy must keep its old start, and 77 could not
        // be a real one because 16-bit indices start at even bytes.
        subMeshes[1].triangulatedFirstByte = 77;
        AppendTriangulatedSubMeshes(subMeshes, indices);
        const size_t stored = 3 + c.indices.size();
        EXPECT_EQ(std::vector<uint16_t>(indices.begin() + long(stored), indices.end()), c.appended);
        // The copy starts behind the stored indices. With three leading and six own indices that
        // is byte 2 * 9 = 18.
        EXPECT_EQ(subMeshes[1].triangulatedFirstByte, c.triangulated ? uint32_t(2 * stored) : 77u);
        EXPECT_EQ(subMeshes[1].triangulatedIndexCount, uint32_t(c.appended.size()));
        EXPECT_EQ(subMeshes[0].triangulatedIndexCount, 0u);
    }
}

TEST_F(MeshTest, DrawRangesOfQuadsAndOfStripsUnderTessellationReadTheTriangulatedCopy)
{
    Mesh& mesh = NewMesh();
    FillTestMesh(mesh, 5, kPositionMesh, {{{0, 1, 2, 3}, kPrimitiveQuads}, {{0, 1, 2, 2, 3, 4}, kPrimitiveTriangleStrip}});
    mesh.UpdateDeviceBuffers();
    // The whole array with its copies is uploaded (copied: it is a temporary).
    ASSERT_EQ(device.uploads.size(), 2u);
    // The quad and the strip store 10 indices and each gains a copy of 6, so 22 indices or 44
    // bytes are uploaded.
    EXPECT_EQ(device.uploads[1].size, (10u + 6u + 6u) * 2);
    EXPECT_EQ(device.uploads[1].flags, 0u);

    struct Case
    {
        int subMesh;
        bool tessellation;
        GfxPrimitiveType topology;
        uint32_t firstByte, count;
    };
    // The stored quad lies at byte 0 and the strip at byte 8; the copies follow at byte 20 and at
    // 20 + 12 = 32. Quads read their copy unless tessellation takes them as they are, while strips
    // read theirs under tessellation alone.
    const Case cases[] = {
        {0, false, kPrimitiveTriangles, 20, 6},
        {0, true, kPrimitiveQuads, 0, 4},
        {1, false, kPrimitiveTriangleStrip, 8, 6},
        {1, true, kPrimitiveTriangles, 32, 6},
    };
    for (const Case& c : cases)
    {
        SubMeshDrawRange range;
        mesh.GetSubMeshDrawRange(range, c.subMesh, c.tessellation);
        EXPECT_EQ(range.topology, c.topology) << c.subMesh << c.tessellation;
        EXPECT_EQ(range.firstIndexByte, c.firstByte) << c.subMesh << c.tessellation;
        EXPECT_EQ(range.indexCount, c.count) << c.subMesh << c.tessellation;
        EXPECT_EQ(range.baseVertex, 0u);
        // The range lies inside what was uploaded.
        EXPECT_LE(range.firstIndexByte + 2 * range.indexCount, device.uploads[1].size);
    }
}

TEST_F(MeshTest, MissingRequiredChannelsBindDefaultStreamsNeverPastTheFourthAndReusedUVsTakeNone)
{
    // Lists the channels that need a stream when the mesh lacks them. Channel 7 is in this mask
    // but not in the one requested below, so it adds no stream.
    GetGraphicsCaps().vertexChannelMask = kNormalMesh | kColor | (1u << kShaderChannelTexCoord1) | (1u << 7);
    Mesh& mesh = TwoSubMeshMesh(kPositionMesh | kUV0);
    MeshBuffers buffers;
    ASSERT_TRUE(mesh.GetMeshBuffers(buffers, kPositionMesh | kNormalMesh | kColor | kUV0 | (1u << kShaderChannelTexCoord1)));
    // Stream 0, then kind 1 (normal) and kind 0 (colour); texcoord1 reads texcoord0 instead.
    ASSERT_EQ(buffers.streamCount, 3);
    EXPECT_EQ(buffers.streams[1].stride, 8u);
    const VertexChannelsLayout& declared = MeshRecordingDevice::Declared(buffers.declaration);
    EXPECT_EQ(declared.channels[kShaderChannelNormal].stream, 1);
    EXPECT_EQ(declared.channels[kShaderChannelColor].stream, 2);
    // The second UV set is declared with the same stream, offset and format as the first, which is
    // why it costs no stream of its own.
    EXPECT_EQ(declared.channels[kShaderChannelTexCoord1], declared.channels[kShaderChannelTexCoord0]);

    // Three streams of its own and one of an additional mesh leave no room for default streams.
    Mesh& wide = NewMesh();
    wide.UnshareMeshData();
    // Position, UV and colour go to three separate streams, leaving one of the four free.
    wide.GetVertexData().Resize(3, kPositionMesh | kUV0 | kColor, 0, {{kPositionMesh, kUV0, kColor, 0}},
                                kDefaultVertexChannelFormats);
    FillTestSubMeshes(*wide.GetSharedMeshData(), {{{0, 1, 2}}});
    wide.SetChannelsDirty(kPositionMesh | kUV0 | kColor, true);
    Mesh& extra = NewMesh();
    FillTestMesh(extra, 3, 1u << kShaderChannelTexCoord2, {{{0, 1, 2}}});
    extra.UpdateDeviceBuffers();
    MeshBuffers full;
    // Three streams of the mesh and one of the additional mesh make four. The requested normal is
    // in neither, and its default stream would be the fifth, so it is left out.
    ASSERT_TRUE(wide.GetMeshBuffers(full, kPositionMesh | kNormalMesh | kColor | kUV0, &extra));
    EXPECT_EQ(full.streamCount, 4);
}

TEST_F(MeshTest, ColoursFollowTheDeviceByteOrderAndHalfPositionsBecomeFloats)
{
    Mesh& mesh = NewMesh();
    FillTestMesh(mesh, 2, kPositionMesh | kColor, {{{0, 1, 1}}});
    uint8_t* color = mesh.GetVertexData().GetChannelDataPtr(kShaderChannelColor);
    const uint8_t rgba[4] = {10, 20, 30, 40};
    std::memcpy(color, rgba, 4);

    GetGraphicsCaps().vertexColorsBGRA = true; // as a Direct3D 9 device reports
    // Uploading swaps red and blue in the payload itself and sets the flag that records the order:
    // 10, 20, 30, 40 becomes 30, 20, 10, 40, with green and alpha in place.
    mesh.UploadMeshData(false);
    EXPECT_EQ(mesh.GetFlags() & kMeshColorsInDeviceOrder, uint32_t(kMeshColorsInDeviceOrder));
    color = mesh.GetVertexData().GetChannelDataPtr(kShaderChannelColor);
    EXPECT_EQ(std::vector<uint8_t>(color, color + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
    // With false the flag is cleared but the bytes stay as they are, as the unchanged values below
    // show.
    mesh.RestoreColorOrder(false);
    EXPECT_EQ(mesh.GetFlags() & kMeshColorsInDeviceOrder, 0u);
    EXPECT_EQ(std::vector<uint8_t>(color, color + 4), (std::vector<uint8_t>{30, 20, 10, 40}));

    // The streams layout of a mesh with a blend-shape channel keeps skinned channels apart.
    mesh.GetBlendShapeDataWritable().channels.push_back(MeshBlendShapeChannel());
    // The two masks share no bit and together make 0xFF, the single stream expected once the
    // channel is gone. One blend-shape channel is enough to split the layout, even without shape
    // data.
    EXPECT_EQ(mesh.GetStreamsLayout(), (VertexStreamsLayout{{0x83, 0x7C, 0, 0}}));
    mesh.GetBlendShapeDataWritable().channels.clear();
    EXPECT_EQ(mesh.GetStreamsLayout(), (VertexStreamsLayout{{0xFF, 0, 0, 0}}));

    // Channel formats the device cannot read become floats, the values kept; readable ones stay.
    struct Conversion
    {
        uint8_t format;
        std::vector<uint8_t> stored;
        bool halfSupported, byteSupported;
        uint8_t expectedFormat;
        float expectedX;
    };
    // Each row depends on the capability for its own format: the fourth lacks both, yet the byte
    // is what gets converted, 0x40 giving 64 / 127, about 0.504. The expected x of 0 in rows that
    // keep their format is not compared.
    const Conversion conversions[] = {
        {kChannelFormatFloat16, {0x00, 0x40}, false, true, kChannelFormatFloat, 2.0f}, // 2.0 as a half float
        {kChannelFormatFloat16, {0x00, 0x40}, true, true, kChannelFormatFloat16, 0.0f},
        {kChannelFormatByte, {0x81}, true, false, kChannelFormatFloat, -1.0f}, // -127 normalized
        {kChannelFormatByte, {0x40}, false, false, kChannelFormatFloat, 64.0f / 127.0f},
        {kChannelFormatByte, {0x40}, false, true, kChannelFormatByte, 0.0f},
    };
    for (const Conversion& c : conversions)
    {
        SCOPED_TRACE(int(c.format));
        Mesh& converted = NewMesh();
        converted.UnshareMeshData();
        ChannelFormats formats = kDefaultVertexChannelFormats;
        formats[kShaderChannelVertex] = {c.format, 4};
        converted.GetVertexData().Resize(1, kPositionMesh, 0, kSingleStreamLayout, formats);
        std::memcpy(converted.GetVertexData().GetChannelDataPtr(kShaderChannelVertex), c.stored.data(), c.stored.size());
        GetGraphicsCaps().hasHalfVertexFormat = c.halfSupported;
        GetGraphicsCaps().hasSignedByteVertexFormat = c.byteSupported;
        converted.ConvertUnsupportedVertexFormats();
        EXPECT_EQ(converted.GetVertexData().GetChannel(kShaderChannelVertex).format, c.expectedFormat);
        // The value can be read as a float only once the channel has become one; an unconverted
        // channel is checked by its format alone.
        if (c.expectedFormat == kChannelFormatFloat)
        {
            float x = 0;
            std::memcpy(&x, converted.GetVertexData().GetChannelDataPtr(kShaderChannelVertex), 4);
            EXPECT_NEAR(x, c.expectedX, 1e-6f);
            EXPECT_TRUE(converted.IsDeviceDataDirty());
        }
    }
}

TEST_F(MeshTest, PresetsHoldTheSharedOneStreamFormatOfTheirMaskAfterGraphicsStartUp)
{
    InitializeVertexFormatPresets();
    for (const VertexFormatPreset* preset : {&s_QuadPreset, &s_LitPreset})
    {
        ChannelInfo layout[kShaderChannelCount] = {};
        LayoutChannelsInOneStream(preset->channelMask, kDefaultVertexChannelFormats, layout);
        // Formats are shared through the cache, so laying out the same channels again must lead to
        // the same pointer and not merely to an equal format.
        EXPECT_EQ(preset->format, VertexFormatCache::GetVertexFormat(layout)) << preset->channelMask;
        // Stops here on null, because the next line reads through the pointer.
        ASSERT_NE(preset->format, nullptr);
        EXPECT_EQ(preset->format->GetAvailableChannels(), preset->channelMask);
    }
}

namespace
{
// Pairs of the receiver and the mesh being deleted. The list lives at namespace scope because the
// callback that fills it captures nothing.
std::vector<std::pair<Object*, Object*>> s_DeleteMessages;
struct MeshDeletedListener : MeshListener
{
    void OnMeshDestroyed(Mesh& mesh) override { destroyed.push_back(&mesh); }
    std::vector<Mesh*> destroyed;
};
} // namespace

TEST_F(MeshTest, CleanupTellsUsersAndListenersAndReleasesBuffersShapesPayloadAndIndex)
{
    // A second mesh plays the object user: its class gets the delete message.
    GetMessageHandler().RegisterMessageCallback(
        *TypeOf<Mesh>(), kOnDidModifyMeshDelete,
        [](Object* receiver, int, MessageData& data) { s_DeleteMessages.push_back({receiver, data.GetData<Object*>()}); },
        nullptr);
    // Follows the registration, so that the new callback is taken in before a message is sent.
    GetMessageHandler().ResolveCallbacks();
    RecordingPhysics physics;
    // The module is a local object, so it has to be unset again before the test returns; otherwise
    // the meshes deleted in TearDown could reach a destroyed module.
    SetPhysicsModule(&physics);

    Mesh& mesh = TwoSubMeshMesh();
    // Usage 2 cooks a shape of kind 1. Adding 4 cooks kind 0 on the next call, while the shape
    // from the first call is kept and not cooked again.
    mesh.SetMeshUsageFlags(2);
    mesh.PostLoadThreaded();
    EXPECT_EQ(physics.cookedKinds, (std::vector<int>{1}));
    mesh.SetMeshUsageFlags(4 | 2);
    mesh.PostLoadThreaded(); // the convex shape exists already
    EXPECT_EQ(physics.cookedKinds, (std::vector<int>{1, 0}));
    mesh.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(mesh.GetMeshIndex(), 0u);

    Mesh& user = NewMesh("user");
    MeshObjectUser link;
    link.object = &user;
    mesh.AddObjectUser(link);
    MeshDeletedListener listener;
    mesh.AddListener(listener);
    // The extra reference keeps the payload alive through the clean-up, so its count can still be
    // read afterwards.
    SharedMeshData* held = mesh.AcquireSharedData();
    // Forgets what was recorded during set-up, so the messages and device calls compared below
    // come from the clean-up.
    s_DeleteMessages.clear();
    device.ClearCalls();

    mesh.CleanupOnMainThread();
    EXPECT_EQ(s_DeleteMessages, (std::vector<std::pair<Object*, Object*>>{{&user, &mesh}}));
    // The clean-up has to unlink the user as well as tell it: the link is a local that sits in the
    // mesh's list and is destroyed at the end of the test.
    EXPECT_FALSE(link.IsInList());
    EXPECT_EQ(listener.destroyed, std::vector<Mesh*>{&mesh});
    // The shapes of both kinds, cooked by the two PostLoadThreaded calls, are given back.
    EXPECT_EQ(physics.released.size(), 2u);
    EXPECT_EQ(device.CountOf("DeleteBuffer"), 2u); // one stream and the index buffer
    EXPECT_EQ(mesh.GetMeshIndex(), 0u);
    EXPECT_EQ(held->GetRefCount(), 1) << "the mesh let go of its payload";
    held->Release();
    SetPhysicsModule(nullptr);
}
