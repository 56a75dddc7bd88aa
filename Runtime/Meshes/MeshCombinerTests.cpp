// Mesh combining: merged and separate sub-meshes, mirrored records, the texture-coordinate rules,
// normals under scale, defaults of missing channels, skin, the refusals with their messages, the
// 16-bit vertex limit and the static-batching pair.
#include "Runtime/Meshes/MeshCombiner.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using CombinedIndices = std::vector<uint32_t>;

// The transform of a default record is all zeros, which would collapse every vertex onto the
// origin once matrices are applied, so Record uses this one unless a test passes its own.
Matrix4x4f CombineIdentity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// Scale first, then the move: elements 12 to 14 hold the translation and are written after
// SetScale, so the move itself is not scaled. Scale (1, 1, 1) with move (2, 0, 0) takes a vertex
// at x = 1 to x = 3.
Matrix4x4f CombineScaled(const Vector3f& scale, const Vector3f& move = Vector3f(0, 0, 0))
{
    Matrix4x4f m;
    m.SetScale(scale);
    m[12] = move.x;
    m[13] = move.y;
    m[14] = move.z;
    return m;
}

// Keeps expected messages off the console while a test captures them.
struct ConsoleMute
{
    // Googletest allows one stdout capture at a time, so a test creates at most one of these and
    // keeps it for the rest of its scope. The captured text is thrown away; the tests read
    // messages through LogCapture instead.
    ConsoleMute() { testing::internal::CaptureStdout(); }
    ~ConsoleMute() { testing::internal::GetCapturedStdout(); }
};

// Owns each mesh a test makes through m_Meshes and deletes them in TearDown. The members are
// destroyed after TearDown, so the recording device is still the current one while the meshes are
// deleted.
class MeshCombinerTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DeleteObjectImmediate(mesh);
    }
    // The list holds pointers, so the returned reference stays valid when later meshes make the
    // vector grow.
    Mesh& NewMesh(const char* name = "combined")
    {
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        mesh->SetName(name);
        m_Meshes.push_back(mesh);
        return *mesh;
    }
    // A unit quad in the XY plane, two triangles, facing +Z.
    Mesh& Quad(const char* name = "quad")
    {
        // Both triangles share the diagonal from vertex 0 to vertex 2. Vertex 1 lies at x = 1,
        // which is why the tests read element 1, or element 5 for a second quad, to see what a
        // transform did to x.
        Mesh& mesh = NewMesh(name);
        const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        mesh.SetVertices(positions, 4);
        const uint32_t triangles[] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles, true));
        return mesh;
    }
    static void SetUV(Mesh& mesh, int set, float base)
    {
        // Vertex v gets (base + 0.2v, base + 0.2v + 0.1): with base 0.5, vertex 1 has (0.7, 0.8)
        // and vertex 3 has (1.1, 1.2).
        const float uvs[8] = {base, base + 0.1f, base + 0.2f, base + 0.3f, base + 0.4f, base + 0.5f, base + 0.6f, base + 0.7f};
        mesh.SetUVs(set, uvs, 2, 4);
    }
    static CombineInstance Record(Mesh* mesh, const Matrix4x4f& transform = CombineIdentity(), int subMesh = 0)
    {
        // The additional streams, both scale-offsets and the vertex offset keep their defaults; a
        // test that needs them sets them on the returned record.
        CombineInstance instance;
        instance.mesh = mesh;
        instance.transform = transform;
        instance.subMeshIndex = subMesh;
        return instance;
    }
    static std::vector<Vector2f> UVs(const Mesh& mesh, int set)
    {
        // The array is sized first and then filled through its first element as packed floats, two
        // per vertex, so the mesh must have at least one vertex. Channel3 works the same way with
        // three floats.
        std::vector<Vector2f> out(mesh.GetVertexCount());
        mesh.ExtractUVArray(set, &out[0].x, 2);
        return out;
    }
    static std::vector<Vector3f> Channel3(const Mesh& mesh, int channel)
    {
        std::vector<Vector3f> out(mesh.GetVertexCount());
        mesh.ExtractChannelAsFloats(channel, &out[0].x, 3);
        return out;
    }
    static CombinedIndices SubMeshIndices(const Mesh& mesh, int subMesh)
    {
        CombinedIndices out;
        mesh.GetIndices(out, subMesh);
        return out;
    }

    // Declared before the scope object below, which takes it by reference: members are built in
    // this order and destroyed in reverse, so the device outlives its time as the current one.
    MeshRecordingDevice device{kGfxRendererNull, GraphicsCaps()};
    ScopedCurrentGfxDevice current{device};
    std::vector<Mesh*> m_Meshes;
};
} // namespace

TEST_F(MeshCombinerTest, MergingTwoQuadsRaisesTheSecondsIndicesAndSeparateSubMeshesKeepRecordOrder)
{
    Mesh& a = Quad("a");
    Mesh& b = Quad("b");
    Mesh& merged = NewMesh();
    // The second record's index base is the first's vertex count, 4, so its 0, 1, 2, 0, 2, 3
    // becomes 4, 5, 6, 4, 6, 7 in the same sub-mesh.
    merged.CombineMeshes({Record(&a), Record(&b)}, true, true);
    EXPECT_EQ(merged.GetVertexCount(), 8u);
    ASSERT_EQ(merged.GetSubMeshCount(), 1);
    EXPECT_EQ(SubMeshIndices(merged, 0), (CombinedIndices{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));

    // Separate: a null record is skipped (with its warning), the others keep their order and their
    // vertices are placed side by side by their transforms.
    ConsoleMute mute;
    LogCapture log;
    Mesh& separate = NewMesh();
    // CombineMeshes drops the null record before sub-meshes are laid out, so three records give
    // two sub-meshes. CombineMeshIndices called with an invalid record keeps an empty slot
    // instead, as the static-batching test shows.
    separate.CombineMeshes({Record(&b, CombineScaled({1, 1, 1}, {2, 0, 0})), Record(nullptr), Record(&a)}, false, true);
    EXPECT_EQ(log.CountContaining("Combine mesh instance 1 is null."), 1u);
    ASSERT_EQ(separate.GetSubMeshCount(), 2);
    EXPECT_EQ(SubMeshIndices(separate, 0), (CombinedIndices{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(SubMeshIndices(separate, 1), (CombinedIndices{4, 5, 6, 4, 6, 7}));
    const std::vector<Vector3f> positions = Channel3(separate, kShaderChannelVertex);
    // Quad b comes first here: its vertex 1 goes from x = 1 to 3. Element 5 is vertex 1 of quad a,
    // which has the identity transform and stays at 1.
    EXPECT_FLOAT_EQ(positions[1].x, 3.0f) << "the first record moved by its transform";
    EXPECT_FLOAT_EQ(positions[5].x, 1.0f);
    // In x, quad a spans 0 to 1 and the moved quad b spans 2 to 3. The whole mesh therefore spans
    // 0 to 3 with centre 1.5, while sub-mesh 0 holds just b, with centre 2.5.
    EXPECT_FLOAT_EQ(separate.GetLocalAABB().m_Center.x, 1.5f) << "bounds of everything combined";
    EXPECT_FLOAT_EQ(separate.GetSubMesh(0).localAABB.m_Center.x, 2.5f);
}

TEST_F(MeshCombinerTest, AMirroringTransformReversesThatRecordsTrianglesWithOrWithoutMatrices)
{
    Mesh& a = Quad("a");
    Mesh& b = Quad("b");
    // The winding follows the record's transform and not the flag: with matrices off the positions
    // stay unmirrored, yet the triangles are still reversed.
    for (const bool useMatrices : {true, false})
    {
        Mesh& target = NewMesh();
        target.CombineMeshes({Record(&a), Record(&b, CombineScaled({-1, 1, 1}))}, true, useMatrices);
        // The mirrored record's list is turned around as a whole, not triangle by triangle: with
        // base 4 it would be 4, 5, 6, 4, 6, 7, and read backwards it is 7, 6, 4, 6, 5, 4. This
        // flips each triangle's winding and also swaps the order of the triangles. The first
        // record keeps its own order.
        EXPECT_EQ(SubMeshIndices(target, 0), (CombinedIndices{0, 1, 2, 0, 2, 3, 7, 6, 4, 6, 5, 4}))
            << "useMatrices " << useMatrices;
        // Element 5 is vertex 1 of quad b, at x = 1 in the source and at -1 when the x scale of -1
        // is applied.
        EXPECT_FLOAT_EQ(Channel3(target, kShaderChannelVertex)[5].x, useMatrices ? -1.0f : 1.0f);
    }
}

TEST_F(MeshCombinerTest, TextureCoordinatesArePaddedCopiedFromALowerSetAndOffsetForLightmaps)
{
    // A mesh with UVs and one without: the second's are zero.
    Mesh& withUV = Quad("with uv");
    SetUV(withUV, 0, 0.5f);
    Mesh& plain = Quad("plain");
    Mesh& first = NewMesh();
    // One record with the channel is enough for the target to have it, so the plain quad's
    // vertices 4 to 7 need a value and get zero.
    first.CombineMeshes({Record(&withUV), Record(&plain)}, true, true);
    ASSERT_TRUE(first.HasChannel(kShaderChannelTexCoord0));
    std::vector<Vector2f> uv = UVs(first, 0);
    EXPECT_FLOAT_EQ(uv[1].x, 0.7f);
    EXPECT_FLOAT_EQ(uv[1].y, 0.8f);
    for (int v = 4; v < 8; ++v)
        EXPECT_TRUE(uv[v].x == 0.0f && uv[v].y == 0.0f) << v;

    // One float per vertex beside two: the single component is kept and padded with zero.
    Mesh& narrow = Quad("narrow");
    const float single[4] = {7, 7, 7, 7};
    narrow.SetUVs(0, single, 1, 4);
    Mesh& padded = NewMesh();
    // The target's set is as wide as the wider of the two inputs, two floats, so the narrow
    // record's 7 becomes (7, 0). Vertex 4 is the first of the second record and keeps its own 0.5.
    padded.CombineMeshes({Record(&narrow), Record(&withUV)}, true, true);
    const std::vector<Vector2f> wide = UVs(padded, 0);
    EXPECT_TRUE(wide[2].x == 7.0f && wide[2].y == 0.0f);
    EXPECT_FLOAT_EQ(wide[4].x, 0.5f);

    // Only the first set, combined with a mesh that has the second: its first set fills its second.
    Mesh& twoSets = Quad("two sets");
    SetUV(twoSets, 0, 0.0f);
    SetUV(twoSets, 1, 2.0f);
    Mesh& second = NewMesh();
    // The first record has no second set, but the target needs one because of the other record.
    // Vertex 0 therefore repeats its first-set value 0.5 and vertex 3 its y of 0.5 + 0.7 = 1.2,
    // rather than the zero used when there is no lower set to copy.
    second.CombineMeshes({Record(&withUV), Record(&twoSets)}, true, true);
    const std::vector<Vector2f> uv1 = UVs(second, 1);
    EXPECT_FLOAT_EQ(uv1[0].x, 0.5f) << "copied from the first set";
    EXPECT_FLOAT_EQ(uv1[3].y, 1.2f);
    EXPECT_FLOAT_EQ(uv1[4].x, 2.0f) << "the second mesh's own";

    // A lightmap scale-offset without a second set makes one from the first.
    CombineInstance lightmapped = Record(&withUV);
    // Half scale and an x offset of 0.25: vertex 1 with (0.7, 0.8) in the first set gets (0.6,
    // 0.4) in the second. No input mesh has a second set here, so the non-default scale-offset
    // alone brings it into being.
    lightmapped.lightmapScaleOffset = Vector4f(0.5f, 0.5f, 0.25f, 0.0f);
    Mesh& third = NewMesh();
    // The vertex routine is called by itself, so the target gets its name and channels without any
    // sub-mesh being built.
    ASSERT_TRUE(CombineMeshVertices({lightmapped}, "lightmapped", third, true));
    ASSERT_TRUE(third.HasChannel(kShaderChannelTexCoord1));
    const std::vector<Vector2f> base = UVs(third, 0), offset = UVs(third, 1);
    for (int v = 0; v < 4; ++v)
    {
        EXPECT_FLOAT_EQ(offset[v].x, base[v].x * 0.5f + 0.25f) << v;
        EXPECT_FLOAT_EQ(offset[v].y, base[v].y * 0.5f) << v;
    }
    EXPECT_STREQ(third.GetName(), "lightmapped");
}

TEST_F(MeshCombinerTest, NormalsStayUnitUnderScaleAndMissingChannelsGetTheirDefaults)
{
    Mesh& lit = Quad("lit");
    // With r = 0.7071 the normal (r, r, 0) has length 1 and leans equally to x and y, so any tilt
    // caused by the scale shows as a difference between the two.
    const float r = std::sqrt(0.5f);
    const Vector3f normals[4] = {{r, r, 0}, {r, r, 0}, {0, 0, 1}, {0, 0, 1}};
    lit.SetNormals(normals, 4);
    const Vector4f tangents[4] = {{0, 1, 0, -1}, {0, 1, 0, -1}, {0, 1, 0, -1}, {0, 1, 0, -1}};
    lit.SetTangents(tangents, 4);
    const ColorRGBA32 colors[4] = {{10, 20, 30, 40}, {10, 20, 30, 40}, {10, 20, 30, 40}, {10, 20, 30, 40}};
    lit.SetColors32(colors, 4);
    Mesh& bare = Quad("bare");

    struct Case
    {
        const char* name;
        Vector3f scale;
    };
    // The two scales test different things: the non-uniform one changes a normal's direction and
    // its length, the uniform one its length alone. Both results must come back to unit length.
    for (const Case& c : {Case{"non-uniform (2, 1, 1)", {2, 1, 1}}, Case{"uniform 2", {2, 2, 2}}})
    {
        Mesh& target = NewMesh();
        target.CombineMeshes({Record(&lit, CombineScaled(c.scale)), Record(&bare)}, true, true);
        const std::vector<Vector3f> n = Channel3(target, kShaderChannelNormal);
        for (int v = 0; v < 4; ++v)
            EXPECT_NEAR(Magnitude(n[v]), 1.0f, 1e-5f) << c.name << " vertex " << v;
        if (c.scale.x != c.scale.y)
        {
            // The inverse transpose of scale (2, 1, 1) halves x: (0.707, 0.707, 0) becomes (0.354,
            // 0.707, 0), and about (0.447, 0.894, 0) once normalized. Multiplying by the plain
            // matrix would give x greater than y.
            EXPECT_LT(n[0].x, n[0].y) << "the inverse transpose leans the normal away from the stretched axis";
        }
        // Vertices 4 to 7 come from the bare quad. The default is the fixed normal (0, 1, 0), not
        // one computed from the triangles, which face +Z.
        for (int v = 4; v < 8; ++v)
            EXPECT_TRUE(n[v].x == 0 && n[v].y == 1 && n[v].z == 0) << c.name << " default normal " << v;

        std::vector<Vector4f> t(8);
        target.ExtractChannelAsFloats(kShaderChannelTangent, &t[0].x, 4);
        // The fourth tangent component is a sign and not part of the direction, so it must not be
        // scaled or normalized with the other three.
        EXPECT_FLOAT_EQ(t[0].w, -1.0f) << "w passes through";
        EXPECT_TRUE(t[5].x == 1 && t[5].y == 0 && t[5].z == 0 && t[5].w == 1) << c.name << " default tangent";
        std::vector<ColorRGBA32> out(8);
        target.GetColors32(out.data());
        EXPECT_EQ(out[0].g, 20);
        EXPECT_TRUE(out[6].r == 255 && out[6].g == 255 && out[6].b == 255 && out[6].a == 255) << "white";
    }
}

TEST_F(MeshCombinerTest, SkinIsCarriedWithZeroWeightsForUnskinnedMeshesAndShiftedBoneIndices)
{
    // Builds a quad whose four vertices hang fully on one bone. The bone must be below the number
    // of bind poses, and the name hashes are sized to match the poses, one for each.
    auto skinned = [&](const char* name, int poses, int bone, uint32_t rootHash) -> Mesh& {
        Mesh& mesh = Quad(name);
        std::vector<Matrix4x4f> bindposes(size_t(poses), CombineIdentity());
        mesh.SetBindposes(bindposes.data(), uint32_t(poses));
        BoneInfluence influence;
        influence.weight[0] = 1.0f;
        influence.boneIndex[0] = bone;
        const BoneInfluence weights[4] = {influence, influence, influence, influence};
        EXPECT_TRUE(mesh.SetBoneWeights(weights, 4));
        mesh.GetBoneNameHashes().resize_initialized(size_t(poses), 7u);
        mesh.SetRootBoneNameHash(rootHash);
        return mesh;
    };
    Mesh& first = skinned("first", 2, 1, 111);
    Mesh& plain = Quad("plain");
    Mesh& last = skinned("last", 1, 0, 222);
    Mesh& target = NewMesh();
    target.CombineMeshes({Record(&first), Record(&plain), Record(&last)}, true, true);
    const SharedMeshData& data = *target.GetSharedMeshData();
    // One skinned record is enough to give every vertex a weight entry: three quads of four
    // vertices make 12, though the plain quad has none of its own. Bind poses are joined as they
    // are, 2 + 0 + 1 = 3.
    ASSERT_EQ(data.m_BoneWeights.size(), 12u);
    EXPECT_EQ(data.m_BindPose.size(), 3u);
    EXPECT_EQ(data.m_BoneWeights[0].boneIndex[0], 1);
    EXPECT_EQ(data.m_BoneWeights[5].weight[0], 0.0f) << "the unskinned quad";
    EXPECT_EQ(data.m_BoneWeights[5].boneIndex[0], 0);
    // Vertices 8 to 11 belong to the last mesh. Its bone 0 refers to its own single bind pose,
    // which now sits behind the first mesh's two, so the index must become 2.
    EXPECT_EQ(data.m_BoneWeights[9].boneIndex[0], 2) << "shifted by the first mesh's two bind poses";
    EXPECT_EQ(data.m_BoneWeights[9].weight[0], 1.0f);
    ASSERT_EQ(target.GetBoneNameHashes().size(), 3u);
    EXPECT_EQ(target.GetBoneNameHashes()[2], 7u);
    // A mesh has one root bone hash, and the first record's is taken; the last mesh's 222 is not
    // kept.
    EXPECT_EQ(target.GetRootBoneNameHash(), 111u);
}

TEST_F(MeshCombinerTest, RefusedRecordsAndTargetsLogTheirMessageAtTheirLevel)
{
    ConsoleMute mute;
    Mesh& good = Quad("good");
    Mesh& hidden = Quad("hidden");
    hidden.SetIsReadable(false);
    Mesh& empty = NewMesh("empty");
    Mesh& streams = Quad("streams");
    Mesh& mismatched = NewMesh("three");
    const Vector3f three[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Three vertices against the four of the mesh it is paired with below: additional streams must
    // match the mesh's vertex count or the record is invalid.
    mismatched.SetVertices(three, 3);

    struct Case
    {
        const char* message;
        LogType type;
        bool targetReadable;
        CombineInstance record;
        uint32_t vertexCountAfter; // of the target, which starts as a quad
    };
    CombineInstance badStreams = Record(&streams);
    badStreams.additionalVertexStreams = &mismatched;
    // The level tells how far a refusal reaches: an error stops the whole call and keeps the
    // target's own quad, while a warning drops that record and the good one is still combined.
    // Either way four vertices remain, as the good mesh is a quad too.
    const Case cases[] = {
        {"Cannot combine into mesh that does not allow access: target", LogType_Error, false, Record(&good), 4},
        {"Combine mesh instance 1 is null.", LogType_Warning, true, Record(nullptr), 4},
        {"Cannot combine into a mesh that is also in the CombineInstances input: target", LogType_Error, true,
         Record(nullptr), 4},
        {"Submesh index 3 is invalid for mesh good.", LogType_Warning, true, Record(&good, CombineIdentity(), 3), 4},
        {"Cannot combine mesh: streams", LogType_Warning, true, badStreams, 4},
        {"Cannot combine mesh that does not allow access: hidden", LogType_Warning, true, Record(&hidden), 4},
        {nullptr, LogType_Log, true, Record(&empty), 4},
    };
    for (const Case& c : cases)
    {
        Mesh& target = Quad("target");
        target.SetIsReadable(c.targetReadable);
        // A fine record first: a refusal of the whole call still leaves the target untouched.
        CombineInstance record = c.record;
        // The target is made inside the loop, so the table cannot point at it; the row about a
        // target among its own inputs gets its mesh here, on a copy because the table is const.
        if (c.message != nullptr && std::string(c.message).find("also in") != std::string::npos)
            record.mesh = &target;
        // The capture starts after the meshes are set up, so the entries below come from
        // CombineMeshes alone.
        LogCapture log;
        target.CombineMeshes({Record(&good), record}, true, true);
        const std::vector<LogCapture::Entry> entries = log.Entries();
        if (c.message == nullptr)
        {
            EXPECT_TRUE(entries.empty()) << "a readable mesh without vertices is skipped silently";
            EXPECT_EQ(target.GetVertexCount(), 4u);
            continue;
        }
        // Exactly one message: the good record in front must add none of its own.
        ASSERT_EQ(entries.size(), 1u) << c.message;
        EXPECT_EQ(entries[0].text, c.message);
        EXPECT_EQ(entries[0].type, c.type) << c.message;
        EXPECT_EQ(target.GetVertexCount(), c.vertexCountAfter) << c.message;
    }

    // Every record skipped: the target ends cleared.
    Mesh& target = Quad("target");
    LogCapture log;
    // Two warnings and no error, so the call goes on with nothing to combine and empties the
    // target, vertices and indices alike. A refused call would have kept the quad.
    target.CombineMeshes({Record(nullptr), Record(&hidden)}, true, true);
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_EQ(target.GetVertexCount(), 0u);
    EXPECT_EQ(target.GetSharedMeshData()->GetIndexCount(), 0u);
}

TEST_F(MeshCombinerTest, MoreVerticesThanSixteenBitIndicesAddressAreRefusedAndTheTargetKept)
{
    // One such mesh fits under the limit of 65535, two do not. Three indices are enough, because
    // the limit counts vertices and not how many of them are used.
    auto big = [&](const char* name) -> Mesh& {
        Mesh& mesh = NewMesh(name);
        std::vector<Vector3f> positions(40000, Vector3f(1, 2, 3));
        mesh.SetVertices(positions.data(), uint32_t(positions.size()));
        const uint32_t triangle[] = {0, 1, 2};
        EXPECT_TRUE(mesh.SetIndices(triangle, 3, 0, kPrimitiveTriangles, true));
        return mesh;
    };
    Mesh& a = big("a");
    Mesh& b = big("b");
    Mesh& target = Quad("target");
    ConsoleMute mute;
    LogCapture log;
    target.CombineMeshes({Record(&a), Record(&b)}, true, true);
    EXPECT_EQ(log.CountContaining("Cannot combine into mesh target: the combination has 80000 vertices, more than "
                                  "the 65535 that 16-bit indices can address."),
              1u);
    // The total is checked before anything is written, so both the vertices and the indices of the
    // old quad are still there.
    EXPECT_EQ(target.GetVertexCount(), 4u);
    EXPECT_EQ(SubMeshIndices(target, 0), (CombinedIndices{0, 1, 2, 0, 2, 3}));

    // The batching entry meets the same limit, names the mesh after its argument in the message
    // and returns null, so there is nothing to add to m_Meshes.
    EXPECT_EQ(StaticBatchingUtility::InternalCombineVertices({Record(&a), Record(&b)}, "batch"), nullptr);
    EXPECT_EQ(log.CountContaining("Cannot combine into mesh batch: the combination has 80000 vertices"), 1u);
    // Exactly the limit still combines.
    Mesh& limit = NewMesh("limit");
    // 40000 + 25535 = 65535, the largest total accepted, whose highest index is 65534.
    std::vector<Vector3f> positions(25535, Vector3f(0, 0, 0));
    limit.SetVertices(positions.data(), uint32_t(positions.size()));
    const uint32_t triangle[] = {0, 1, 2};
    ASSERT_TRUE(limit.SetIndices(triangle, 3, 0, kPrimitiveTriangles, true));
    Mesh& combined = NewMesh();
    combined.CombineMeshes({Record(&a), Record(&limit)}, false, true);
    EXPECT_EQ(combined.GetVertexCount(), 65535u);
    // The second record starts at vertex 40000. That is above 32767, so the 16-bit indices have to
    // be read back as unsigned.
    EXPECT_EQ(SubMeshIndices(combined, 1), (CombinedIndices{40000, 40001, 40002}));
}

TEST_F(MeshCombinerTest, StaticBatchingBuildsTheVerticesOnceAndOneSubMeshPerRecordFromItsVertexOffset)
{
    Mesh& a = Quad("a");
    Mesh& b = Quad("b");
    CombineInstances vertices = {Record(&a, CombineScaled({1, 1, 1}, {-2, 0, 0})), Record(&b, CombineScaled({1, 1, 1}, {2, 0, 0}))};
    Mesh* combined = StaticBatchingUtility::InternalCombineVertices(vertices, "Combined Mesh (root: scene)");
    ASSERT_NE(combined, nullptr);
    // InternalCombineVertices hands over a new mesh, which the fixture deletes only if it is
    // listed here. The assertion above stops the test first when the result is null.
    m_Meshes.push_back(combined);
    EXPECT_STREQ(combined->GetName(), "Combined Mesh (root: scene)");
    EXPECT_EQ(combined->GetVertexCount(), 8u);
    EXPECT_FLOAT_EQ(Channel3(*combined, kShaderChannelVertex)[4].x, 2.0f) << "always transformed";

    // The renderers' sub-meshes, in another order than their vertices, each from its offset.
    CombineInstance second = Record(&b, CombineScaled({1, 1, 1}, {2, 0, 0}));
    // Quad b's vertices are the second block of the combined set. Without the offset, a running
    // count would give this record base 0, as it comes first in the index list.
    second.vertexOffset = 4;
    CombineInstance first = Record(&a, CombineScaled({1, 1, 1}, {-2, 0, 0}));
    first.vertexOffset = 0;
    // The transforms are given again although the vertices are already moved, because a mirroring
    // one would decide the order of the triangles.
    StaticBatchingUtility::InternalCombineIndices({second, first, Record(nullptr)}, *combined);
    EXPECT_FALSE(combined->GetIsReadable());
    ASSERT_EQ(combined->GetSubMeshCount(), 3);
    EXPECT_EQ(SubMeshIndices(*combined, 0), (CombinedIndices{4, 5, 6, 4, 6, 7})) << "indices kept on the CPU";
    EXPECT_EQ(SubMeshIndices(*combined, 1), (CombinedIndices{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(combined->GetSubMesh(2).indexCount, 0u) << "an invalid record keeps its empty slot";
    EXPECT_FLOAT_EQ(combined->GetSubMesh(0).localAABB.m_Center.x, 2.5f);
    // The index call drops the CPU copy of the vertices but keeps the indices, which is why
    // SubMeshIndices still works above. The vertex count also survives, while the vertex data
    // itself can no longer be read back.
    EXPECT_EQ(combined->GetVertexData().GetDataPtr(), nullptr) << "the vertices live on the device only";
    EXPECT_NE(combined->GetDeviceBuffers()->indexBuffer, nullptr);
    EXPECT_EQ(combined->GetVertexCount(), 8u);
}

TEST_F(MeshCombinerTest, AdditionalStreamsReplaceTheChannelsTheyHaveAndTheMeshGivesTheRest)
{
    Mesh& mesh = Quad("mesh");
    SetUV(mesh, 0, 0.5f);
    const ColorRGBA32 own[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    mesh.SetColors32(own, 4);
    // Streams with colours and a first UV set of their own, and no positions.
    Mesh& streams = NewMesh("streams");
    // Four vertices, as many as the mesh has, since a different count would make the record
    // invalid. Positions are left out on purpose of the mask, so they have to come from the mesh.
    FillTestMesh(streams, 4, (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0), {{{0, 1, 2}}});
    const ColorRGBA32 painted[4] = {{9, 8, 7, 6}, {9, 8, 7, 6}, {9, 8, 7, 6}, {9, 8, 7, 6}};
    streams.SetColors32(painted, 4);
    SetUV(streams, 0, 3.0f);

    CombineInstance record = Record(&mesh, CombineScaled({1, 1, 1}, {5, 0, 0}));
    record.additionalVertexStreams = &streams;
    Mesh& target = NewMesh();
    // The choice is made per channel: colours and UVs exist in both meshes and the streams win, so
    // UV x is 3.0 and not 0.5. Positions exist in the mesh alone and are still transformed, taking
    // vertex 1 from x = 1 to 6.
    ASSERT_TRUE(CombineMeshVertices({record}, "with streams", target, true));
    std::vector<ColorRGBA32> colors(4);
    target.GetColors32(colors.data());
    EXPECT_EQ(colors[2].r, 9) << "the streams' colours";
    EXPECT_FLOAT_EQ(UVs(target, 0)[0].x, 3.0f) << "the streams' UVs";
    EXPECT_FLOAT_EQ(Channel3(target, kShaderChannelVertex)[1].x, 6.0f) << "the mesh's positions, moved";
}
