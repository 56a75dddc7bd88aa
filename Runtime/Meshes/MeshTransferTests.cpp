// The mesh's stored form: its type tree, what the writer stores, and the readers' variants (older
// sub-meshes and vertex arrays, colours in device order, stored ranges past the data, baked
// collision data).
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Meshes/StoredMeshTestSupport.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/PhysicsModuleTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Each channel is one bit, so masks combine with | and compare directly with what
// GetAvailableChannels() returns.
constexpr uint32_t kPositionChannel = 1u << kShaderChannelVertex;
constexpr uint32_t kColorChannel = 1u << kShaderChannelColor;
constexpr uint32_t kUV0Channel = 1u << kShaderChannelTexCoord0;

// Stands in for the physics module while a mesh is read. It records each byte array handed over
// and returns a made-up handle that encodes the kind: 0x11 for convex, 0x10 otherwise. The handles
// point at nothing, so they may be compared but not dereferenced.
class BakedPhysics : public NullPhysicsModule
{
public:
    PhysicsShapeHandle CreateKitMeshFromBytes(bool convex, const void* data, size_t size) override
    {
        const int kind = convex ? 1 : 0;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // The bytes are copied because the pointer is only known to be good during the call, while
        // the tests look at them after the read.
        calls.push_back({kind, std::vector<uint8_t>(bytes, bytes + size)});
        return reinterpret_cast<PhysicsShapeHandle>(uintptr_t(0x10 + kind));
    }
    struct Call
    {
        int kind;
        std::vector<uint8_t> bytes;
    };
    std::vector<Call> calls;
};

// Owns the meshes a test makes and keeps a recording device current for the whole test. TearDown
// runs before the fixture's members are destroyed, so the meshes are deleted while the device
// still exists.
class MeshTransferTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DeleteObjectImmediate(mesh);
    }
    // The reference stays good until TearDown deletes the mesh, so a test must not delete it
    // itself.
    Mesh& NewMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Meshes.push_back(mesh);
        return *mesh;
    }
    // Reads a record into a fresh mesh, so that nothing found there can be left over from the mesh
    // that was written. No type tree is passed, so the bytes must have the layout the current code
    // writes.
    Mesh& Read(const std::vector<uint8_t>& bytes)
    {
        Mesh& mesh = NewMesh();
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        buffer.assign(bytes.data(), bytes.data() + bytes.size());
        ReadObjectFromBuffer(mesh, buffer, kReadWriteFromSerializedFile);
        return mesh;
    }
    // Reads by the type tree stored beside the bytes, which lets a test feed in a layout other
    // than the current one. The tree and the bytes must describe the same record.
    Mesh& ReadTolerantly(StoredForm& stored)
    {
        Mesh& mesh = NewMesh();
        MemoryCacheReader source(stored.bytes);
        SafeReadTransfer transfer;
        transfer.Init(stored.tree.Root(), 0, stored.bytes.size(), kReadWriteFromSerializedFile, kMemSerialization)
            .InitRead(source, 0, stored.bytes.size());
        mesh.VirtualTransfer(transfer);
        transfer.GetCachedReader().End();
        return mesh;
    }

    // Must stay declared before the scope that makes it current: members are built in order and
    // destroyed in reverse, so the scope ends while the device still exists.
    MeshRecordingDevice device{kGfxRendererNull, GraphicsCaps()};
    ScopedCurrentGfxDevice current{device};
    std::vector<Mesh*> m_Meshes;
};
} // namespace

TEST_F(MeshTransferTest, TheTypeTreeListsTheItemsInOrderWithTheirVersionsSizesAndAlignment)
{
    Mesh& mesh = NewMesh();
    TypeTree tree;
    GenerateTypeTree(mesh, tree, kReadWriteFromSerializedFile);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Name(), "Base");
    EXPECT_STREQ(root.Type(), "Mesh");
    EXPECT_EQ(root.GetNode().m_Version, 8);
    // The whole list is compared in order, so an item that is added, dropped, renamed or moved
    // fails the test. A new stored item needs its place here.
    const char* const names[] = {"m_Name", "m_SubMeshes", "m_Shapes", "m_BindPose", "m_BoneNameHashes",
                                 "m_RootBoneNameHash", "m_MeshCompression", "m_IsReadable", "m_KeepVertices",
                                 "m_KeepIndices", "m_IndexBuffer", "m_Skin", "m_VertexData", "m_CompressedMesh",
                                 "m_LocalAABB", "m_MeshUsageFlags", "m_BakedConvexCollisionMesh",
                                 "m_BakedTriangleCollisionMesh"};
    std::vector<std::string> children;
    for (TypeTreeIterator child = root.Children(); child; child = child.Next())
        children.push_back(child.Name());
    EXPECT_EQ(children, std::vector<std::string>(std::begin(names), std::end(names)));
    // In the run of flags the alignment sits on the last one, m_KeepIndices, and not on
    // m_IsReadable, which has further flags directly after it.
    EXPECT_NE(root.FindChildByPath("m_KeepIndices").GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u);
    EXPECT_NE(root.FindChildByPath("m_VertexData").GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u);
    EXPECT_EQ(root.FindChildByPath("m_IsReadable").GetNode().m_MetaFlags & kMetaFlagAlignBytes, 0u);
    // ASSERT ends the test at a path that isn't found, because the checks below read the nodes
    // behind these paths.
    for (const char* path : {"m_SubMeshes.Array.data", "m_Skin.Array.data", "m_Shapes.vertices.Array.data",
                             "m_Shapes.shapes.Array.data", "m_CompressedMesh.m_Triangles"})
        ASSERT_FALSE(root.FindChildByPath(path).IsNull()) << path;
    const TypeTreeIterator subMesh = root.FindChildByPath("m_SubMeshes.Array.data");
    EXPECT_STREQ(subMesh.Type(), "SubMesh");
    EXPECT_EQ(subMesh.GetNode().m_Version, 2);
    // The byte sizes are those of one array element, so a field added to the element type shows up
    // here.
    EXPECT_EQ(subMesh.GetNode().m_ByteSize, 44);
    EXPECT_EQ(root.FindChildByPath("m_Skin.Array.data").GetNode().m_ByteSize, 32);
    EXPECT_EQ(root.FindChildByPath("m_Shapes.vertices.Array.data").GetNode().m_ByteSize, 40);
    // Both records include the shape array itself, so the difference is one element: 2 * 4 + 2 * 1
    // = 10 bytes, padded to 12.
    const size_t withoutShapes = WriteMeshRecord(mesh).size();
    mesh.GetBlendShapeDataWritable().shapes.push_back(MeshBlendShape());
    EXPECT_EQ(WriteMeshRecord(mesh).size(), withoutShapes + 12) << "two words, two flags, aligned";
    EXPECT_STREQ(root.FindChildByPath("m_CompressedMesh.m_Triangles").Type(), "PackedBitVector");
}

TEST_F(MeshTransferTest, TheWriterStoresEmptyBakedArraysAndAStreamReadGivesTheGeometryBack)
{
    Mesh& mesh = NewMesh();
    FillTestMesh(mesh, 4, kPositionChannel | kUV0Channel, {{{0, 1, 2}}, {{0, 2, 3, 1}, kPrimitiveQuads}});
    mesh.SetLocalAABB(AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
    const std::vector<uint8_t> bytes = WriteMeshRecord(mesh);
    // The record ends with the usage flags and two empty byte arrays.
    ASSERT_GE(bytes.size(), 12u);
    // An empty array is stored as just its four-byte count of zero, so the two arrays make the
    // last 2 * 4 = 8 bytes.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 8, bytes.end()), std::vector<uint8_t>(8, 0));

    Mesh& read = Read(bytes);
    EXPECT_EQ(read.GetAvailableChannels(), kPositionChannel | kUV0Channel);
    EXPECT_EQ(read.GetSharedMeshData()->m_IndexBuffer, mesh.GetSharedMeshData()->m_IndexBuffer);
    ASSERT_EQ(read.GetSubMeshCount(), 2);
    EXPECT_EQ(read.GetSubMesh(1).topology, kPrimitiveQuads);
    // The three indices of the first sub-mesh take two bytes each, so the second one starts at
    // byte 3 * 2 = 6.
    EXPECT_EQ(read.GetSubMesh(1).firstByte, 6u);
    EXPECT_EQ(read.GetLocalAABB().m_Extent, Vector3f(2, 2, 2));
    // Comparing the raw block checks the layout of the channels as well as their values.
    EXPECT_EQ(std::memcmp(read.GetVertexData().GetDataPtr(), mesh.GetVertexData().GetDataPtr(),
                          mesh.GetVertexData().GetDataSize()),
              0);
}

TEST_F(MeshTransferTest, ACompressedMeshStoresNoPlainGeometryUnlessTheTransferKeepsIt)
{
    Mesh& mesh = NewMesh();
    FillTestMesh(mesh, 4, kPositionChannel | kUV0Channel, {{{0, 1, 2, 0, 2, 3}}});
    // The x of 0.3 is there to be lost: with 65535 steps over a range of 1 it falls at about
    // 19660.5, between two steps. The zeros and ones lie on the ends of the range.
    const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.3f, 1, 0.7f}};
    mesh.SetVertices(positions, 4);
    mesh.SetMeshCompression(2);
    const std::vector<uint8_t> compressed = WriteMeshRecord(mesh);
    // The record of an empty mesh measures the fixed part, so the bound below covers only what the
    // geometry adds.
    Mesh empty;
    const std::vector<uint8_t> nothing = WriteMeshRecord(empty);
    // The plain items are empty: the record holds only the bit-packed geometry beyond an empty
    // mesh's (12 + 16 + 8 bytes of positions, texture coordinates and indices, the rest empty).
    EXPECT_LT(compressed.size(), nothing.size() + 48 + 20);

    Mesh& read = Read(compressed);
    ASSERT_EQ(read.GetVertexCount(), 4u);
    EXPECT_EQ(read.GetAvailableChannels(), kPositionChannel | kUV0Channel);
    // Indices have to come back exactly even though the positions are rounded, since an index that
    // is off by one names another vertex.
    EXPECT_EQ(read.GetSharedMeshData()->m_IndexBuffer, mesh.GetSharedMeshData()->m_IndexBuffer);
    EXPECT_EQ(read.GetSubMesh(0).indexCount, 6u);
    // ExtractVertexArray gets only a pointer, so the vector must already have room for every
    // vertex.
    std::vector<Vector3f> back(4);
    read.ExtractVertexArray(back.data());
    bool lossy = false;
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
        {
            // The tolerance is one step of the 16-bit range. Rounding to the nearest step stays
            // within half of that.
            EXPECT_NEAR(back[i][c], positions[i][c], 1.0 / 65535);
            lossy = lossy || back[i][c] != positions[i][c];
        }
    EXPECT_TRUE(lossy) << "16 bits over a range of 1 cannot hold 0.3 and 0.7";

    // Flag 0x4000 keeps the plain geometry, which reads back exactly.
    dynamic_array<uint8_t> kept(kMemTempAlloc);
    // The mesh still has its compression set, so the added flag alone makes the difference. The
    // read gets the same flags as the write, because without a type tree both sides must agree on
    // the layout.
    WriteObjectToBuffer(kept, mesh, kReadWriteFromSerializedFile | kSkipOwnerReferences);
    Mesh& keptRead = NewMesh();
    ReadObjectFromBuffer(keptRead, kept, kReadWriteFromSerializedFile | kSkipOwnerReferences);
    ASSERT_EQ(keptRead.GetVertexCount(), 4u);
    EXPECT_EQ(keptRead.GetSharedMeshData()->m_IndexBuffer, mesh.GetSharedMeshData()->m_IndexBuffer);
    EXPECT_EQ(std::memcmp(keptRead.GetVertexData().GetDataPtr(), mesh.GetVertexData().GetDataPtr(),
                          mesh.GetVertexData().GetDataSize()),
              0);
}

TEST_F(MeshTransferTest, ACompressedRecordDecodesToTheSameGeometryThroughEveryReader)
{
    Mesh& mesh = NewMesh();
    FillTestMesh(mesh, 3, kPositionChannel | kColorChannel | kUV0Channel | (1u << kShaderChannelNormal), {{{0, 1, 2}}});
    const Vector3f positions[] = {{0, 0, 0}, {1, 0.3f, 0}, {1, 1, -2}};
    mesh.SetVertices(positions, 3);
    mesh.SetMeshCompression(1);
    // This read is the reference for the other two readers. The source mesh can't serve for that,
    // as compression rounds its values.
    Mesh& native = Read(WriteMeshRecord(mesh));
    const std::vector<uint8_t> swapped = WriteSwappedMeshRecord(mesh);
    Mesh& read = NewMesh();
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    buffer.assign(swapped.data(), swapped.data() + swapped.size());
    MemoryCacheReader source(buffer);
    SwappedStreamReadTransfer transfer(kReadWriteFromSerializedFile);
    transfer.SetupRead(source, 0, buffer.size());
    read.VirtualTransfer(transfer);
    // Ending exactly at the buffer's size shows that the swapped reader took in the whole record,
    // with no item skipped or read twice.
    EXPECT_EQ(transfer.EndRead(), buffer.size());
    StoredForm stored;
    // The tree is made from the same mesh with the same flags as the record, since the tolerant
    // reader finds its items through it.
    GenerateTypeTree(mesh, stored.tree, kReadWriteFromSerializedFile);
    const std::vector<uint8_t> record = WriteMeshRecord(mesh);
    stored.bytes.assign(record.data(), record.data() + record.size());
    Mesh& tolerant = ReadTolerantly(stored);
    for (Mesh* other : {&read, &tolerant})
    {
        ASSERT_EQ(other->GetVertexCount(), 3u);
        EXPECT_EQ(other->GetAvailableChannels(), native.GetAvailableChannels());
        EXPECT_EQ(other->GetSharedMeshData()->m_IndexBuffer, mesh.GetSharedMeshData()->m_IndexBuffer);
        // Equal bits must decode to equal bytes, so the vertices are compared exactly with the
        // native read. The indices above are not rounded and are compared with the source.
        EXPECT_EQ(std::memcmp(other->GetVertexData().GetDataPtr(), native.GetVertexData().GetDataPtr(),
                              native.GetVertexData().GetDataSize()),
                  0);
    }
}

TEST_F(MeshTransferTest, ColoursInDeviceOrderAreStoredAsRGBAAndStayInDeviceOrder)
{
    Mesh& mesh = NewMesh();
    FillTestMesh(mesh, 2, kPositionChannel | kColorChannel, {{{}}});
    VertexData& data = mesh.GetVertexData();
    uint8_t* color = data.GetChannelDataPtr(kShaderChannelColor);
    const uint8_t rgba[4] = {10, 20, 30, 40};
    std::memcpy(color, rgba, 4);
    GetGraphicsCaps().vertexColorsBGRA = true; // the recording device restores the caps
    mesh.SwizzleColorsForDevice(true);
    // The capability is off again before the write, so only the mesh's own flag still tells that
    // its colours are swapped. It also means the mesh read below is not swapped for the device.
    GetGraphicsCaps().vertexColorsBGRA = false;
    ASSERT_NE(mesh.GetFlags() & kMeshColorsInDeviceOrder, 0u);
    // Device order exchanges red and blue: 10, 20, 30, 40 becomes 30, 20, 10, 40.
    ASSERT_EQ(color[0], 30);
    const std::vector<uint8_t> bytes = WriteMeshRecord(mesh);
    EXPECT_EQ(mesh.GetVertexData().GetChannelDataPtr(kShaderChannelColor)[0], 30) << "device order again";
    EXPECT_NE(mesh.GetFlags() & kMeshColorsInDeviceOrder, 0u);
    Mesh& read = Read(bytes);
    const uint8_t* stored = read.GetVertexData().GetChannelDataPtr(kShaderChannelColor);
    // The first byte is 10 again, so the record held RGBA although the mesh in memory held blue
    // first.
    EXPECT_EQ(std::vector<uint8_t>(stored, stored + 4), std::vector<uint8_t>(rgba, rgba + 4));
}

TEST_F(MeshTransferTest, ACompressedMeshReadOverColoursInDeviceOrderHoldsItsDecodedColoursInDeviceOrder)
{
    Mesh& mesh = NewMesh();
    FillTestMesh(mesh, 2, kPositionChannel | kColorChannel, {{{0, 1, 1}}});
    const ColorRGBA32 colors[] = {{10, 20, 30, 40}, {200, 100, 50, 255}};
    mesh.SetColors32(colors, 2);
    mesh.SetMeshCompression(1);
    GetGraphicsCaps().vertexColorsBGRA = true; // the recording device restores the caps
    mesh.SwizzleColorsForDevice(true);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(bytes, mesh, kReadWriteFromSerializedFile);
    // Reads back into the same mesh, whose flag already says device order, while the decoded
    // colours come out as RGBA. They must be swapped exactly once: with no swap, or with two, the
    // first byte would be 10 rather than 30.
    ReadObjectFromBuffer(mesh, bytes, kReadWriteFromSerializedFile);
    EXPECT_NE(mesh.GetFlags() & kMeshColorsInDeviceOrder, 0u);
    EXPECT_EQ(mesh.GetVertexData().GetChannelDataPtr(kShaderChannelColor)[0], 30) << "blue first, once";
    ColorRGBA32 back[2];
    // GetColors32 returns RGBA whatever the order in memory. The capability stays on until after
    // this call, so that the read and the extraction see the same device.
    mesh.GetColors32(back);
    GetGraphicsCaps().vertexColorsBGRA = false;
    // Starting from r, c steps through the four bytes of a colour. Compression may round each by
    // one.
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(int((&back[i].r)[c]), int((&colors[i].r)[c]), 1) << i << "," << c;
}

TEST_F(MeshTransferTest, StoredRangesPastTheIndicesOrVerticesAreClamped)
{
    Mesh& mesh = NewMesh();
    FillTestMesh(mesh, 3, kPositionChannel, {{{0, 1, 2}}, {{2, 1, 0}}});
    // The ranges are changed directly in the shared data to get values that don't fit. The mesh
    // has 6 indices in 12 bytes, and 3 vertices.
    std::vector<SubMesh>& subs = mesh.GetSharedMeshData()->m_SubMeshes;
    subs[0].indexCount = 1000;
    subs[0].vertexCount = 70000;
    subs[1].firstByte = 99;
    subs[1].firstVertex = 5;
    Mesh& read = Read(WriteMeshRecord(mesh));
    // The limit is the whole index buffer and not the sub-mesh's own share: from byte 0, 12 / 2 =
    // 6 indices remain, including those of the second sub-mesh.
    EXPECT_EQ(read.GetSubMesh(0).indexCount, 6u);
    EXPECT_EQ(read.GetSubMesh(0).vertexCount, 3u);
    // A start past the end moves to the end, 99 to byte 12 and vertex 5 to 3, which leaves a count
    // of zero.
    EXPECT_EQ(read.GetSubMesh(1).firstByte, 12u);
    EXPECT_EQ(read.GetSubMesh(1).indexCount, 0u);
    EXPECT_EQ(read.GetSubMesh(1).firstVertex, 3u);
    EXPECT_EQ(read.GetSubMesh(1).vertexCount, 0u);
}

// The number of sub-meshes stored is the number read back, none included (a script's
// SetSubMeshCount(0) leaves a mesh so, and it used to come back with one).
TEST_F(MeshTransferTest, TheStoredSubMeshCountReadsBackAsStoredNoneIncluded)
{
    for (size_t count : {size_t(0), size_t(1), size_t(3)})
    {
        Mesh& mesh = NewMesh();
        FillTestMesh(mesh, 3, kPositionChannel, {{{0, 1, 2}}});
        // The vector is resized directly: 0 drops the one sub-mesh, and 3 appends two default
        // ones.
        mesh.GetSharedMeshData()->m_SubMeshes.resize(count);
        ASSERT_EQ(mesh.GetSubMeshCount(), int(count));
        const std::vector<uint8_t> record = WriteMeshRecord(mesh);
        // Checked again because writing must leave the mesh itself as it was.
        ASSERT_EQ(mesh.GetSubMeshCount(), int(count));
        Mesh& read = Read(record);
        EXPECT_EQ(read.GetSubMeshCount(), int(count)) << count;
    }
}

TEST_F(MeshTransferTest, TheTolerantReaderUpgradesOldSubMeshesAndVertexArraysAndHandsBakedDataToPhysics)
{
    OldMesh old;
    OldSubMesh strip;
    strip.indexCount = 4;
    strip.isTriStrip = 1;
    old.subMeshes.push_back(strip);
    // The indices are 16 bits wide, stored low byte first. All are below 256, so the high byte is
    // zero.
    for (uint16_t i : {0, 1, 2, 3})
    {
        old.indexBuffer.push_back(uint8_t(i));
        old.indexBuffer.push_back(0);
    }
    for (int i = 0; i < 4; ++i)
        old.vertices.push_back(Vector3f(float(i), 0, 0));
    // Only two texture coordinates for four vertices: the reader must fill the rest with zeros, as
    // the checks on uvs[2] and uvs[3] expect.
    old.uv.push_back(Vector2f(0.25f, 0.5f));
    old.uv.push_back(Vector2f(0.75f, 1.0f));
    // The two arrays differ in length and value, so the calls below show which one was handed over
    // as convex.
    old.bakedConvex.resize_initialized(3, 7);
    old.bakedTriangles.resize_initialized(2, 9);
    StoredForm stored;
    MakeStoredForm(old, stored);

    BakedPhysics physics;
    // The module has to be set during the read, which is when the baked bytes are handed over. It
    // is taken out before the first ASSERT, whose early return would otherwise leave a pointer to
    // a destroyed local object.
    SetPhysicsModule(&physics);
    Mesh& mesh = ReadTolerantly(stored);
    SetPhysicsModule(nullptr);

    EXPECT_STREQ(mesh.GetName(), "old");
    ASSERT_EQ(mesh.GetSubMeshCount(), 1);
    EXPECT_EQ(mesh.GetSubMesh(0).topology, kPrimitiveTriangleStrip);
    // Bits 0 and 3, for the positions and the first texture coordinates, the two vertex arrays
    // filled above.
    EXPECT_EQ(mesh.GetAvailableChannels(), 0x9u);
    ASSERT_EQ(mesh.GetVertexCount(), 4u);
    std::vector<Vector3f> positions(4);
    mesh.ExtractVertexArray(positions.data());
    EXPECT_EQ(positions[3], Vector3f(3, 0, 0));
    std::vector<Vector2f> uvs(4);
    mesh.ExtractUVArray(0, &uvs[0].x, 2);
    EXPECT_EQ(uvs[1], Vector2f(0.75f, 1.0f));
    EXPECT_EQ(uvs[2], Vector2f(0, 0));
    EXPECT_EQ(uvs[3], Vector2f(0, 0));
    EXPECT_EQ(mesh.GetLocalAABB().m_Center, Vector3f(1, 2, 3));
    ASSERT_EQ(physics.calls.size(), 2u);
    // The order of the calls counts too: convex first, then the triangles.
    EXPECT_EQ(physics.calls[0].kind, 1);
    EXPECT_EQ(physics.calls[0].bytes, std::vector<uint8_t>(3, 7));
    EXPECT_EQ(physics.calls[1].kind, 0);
    EXPECT_EQ(physics.calls[1].bytes, std::vector<uint8_t>(2, 9));
    // The handles tell whether each shape went to its own slot: 0x10 + 1 for convex and 0x10 + 0
    // for the triangles.
    EXPECT_EQ(mesh.GetCollisionCache().PeekShapeKind1(), reinterpret_cast<PhysicsShapeHandle>(uintptr_t(0x11)));
    EXPECT_EQ(mesh.GetCollisionCache().PeekShapeKind0(), reinterpret_cast<PhysicsShapeHandle>(uintptr_t(0x10)));
    // Drops the made-up handles now, because TearDown deletes the mesh only after the local
    // physics object is gone.
    mesh.GetCollisionCache().Clear();
}
