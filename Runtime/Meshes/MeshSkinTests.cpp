// Bone influences of a mesh: the derived 2-bone and 1-bone forms, the bone-index check and its
// cache, and the per-bone boxes in bind-pose space.
#include "Runtime/Meshes/MeshSkin.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
BoneInfluence Influence(std::initializer_list<float> weights, std::initializer_list<int32_t> bones)
{
    BoneInfluence b;
    int i = 0;
    for (float w : weights)
        b.weight[i++] = w;
    i = 0;
    for (int32_t index : bones)
        b.boneIndex[i++] = index;
    return b;
}

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

class MeshSkinTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DeleteObjectImmediate(mesh);
    }
    // Vertices at (i, 0, 0), bind poses given, weights set when any.
    Mesh& SkinnedLine(uint32_t vertexCount, int bindPoses, const std::vector<BoneInfluence>& weights)
    {
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        mesh->SetName("skinned");
        m_Meshes.push_back(mesh);
        std::vector<Vector3f> positions;
        for (uint32_t i = 0; i < vertexCount; ++i)
            positions.push_back(Vector3f(float(i), 0, 0));
        mesh->SetVertices(positions.data(), vertexCount);
        std::vector<Matrix4x4f> poses;
        for (int b = 0; b < bindPoses; ++b)
            poses.push_back(Translation(0, float(10 * b), 0));
        mesh->SetBindposes(poses.data(), uint32_t(poses.size()));
        if (!weights.empty())
        {
            EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), uint32_t(weights.size())));
        }
        return *mesh;
    }

    MeshRecordingDevice device{kGfxRendererNull, GraphicsCaps()};
    ScopedCurrentGfxDevice current{device};
    std::vector<Mesh*> m_Meshes;
};
} // namespace

TEST_F(MeshSkinTest, DerivedWeightsAreBuiltOnDemandAndAZeroPairFollowsItsFirstBone)
{
    Mesh& mesh = SkinnedLine(3, 4, {Influence({0.3f, 0.1f, 0.6f}, {1, 2, 3}), Influence({0, 0, 1}, {3, 2, 1}),
                                    Influence({1}, {0})});
    const auto* one = static_cast<const int32_t*>(mesh.GetBoneWeights(1));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(std::vector<int32_t>(one, one + 3), (std::vector<int32_t>{1, 3, 0}));
    const auto* two = static_cast<const BoneInfluence2*>(mesh.GetBoneWeights(2));
    ASSERT_NE(two, nullptr);
    EXPECT_FLOAT_EQ(two[0].weight[0], 0.75f);
    EXPECT_FLOAT_EQ(two[0].weight[1], 0.25f);
    EXPECT_EQ(two[0].boneIndex[1], 2);
    // Weights 0 and 0 have no share to renormalise: weight 1 on the first bone, not NaN.
    EXPECT_EQ(two[1].weight[0], 1.0f);
    EXPECT_EQ(two[1].weight[1], 0.0f);
    EXPECT_EQ(two[1].boneIndex[0], 3);
    EXPECT_EQ(mesh.GetBoneWeights(4), mesh.GetSharedMeshData()->m_BoneWeights.data());
    EXPECT_EQ(mesh.GetBoneWeights(3), nullptr);

    // New weights drop the derived forms, which are then built from the new ones.
    const std::vector<BoneInfluence> next{Influence({1}, {2}), Influence({1}, {2}), Influence({1}, {2})};
    ASSERT_TRUE(mesh.SetBoneWeights(next.data(), 3));
    EXPECT_TRUE(mesh.GetSharedMeshData()->m_BoneWeights2.empty());
    EXPECT_EQ(static_cast<const int32_t*>(mesh.GetBoneWeights(1))[1], 2);
}

TEST_F(MeshSkinTest, WithoutWeightsEveryFormIsNullAndTheCheckPassesWithOneBone)
{
    struct Case
    {
        int bindPoses;
        bool inRange;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{3, true}})
    {
        SCOPED_TRACE(c.bindPoses);
        Mesh& mesh = SkinnedLine(2, c.bindPoses, {});
        for (int bones : {1, 2, 3, 4})
            EXPECT_EQ(mesh.GetBoneWeights(bones), nullptr);
        EXPECT_EQ(mesh.CheckBoneIndicesInRange(c.bindPoses), c.inRange);
        // Boxes for every bone, left empty: no weights never reach the box kernel.
        const dynamic_array<MinMaxAABB>& boxes = mesh.GetBonesBounds();
        ASSERT_EQ(boxes.size(), size_t(c.bindPoses));
        for (const MinMaxAABB& box : boxes)
            EXPECT_FALSE(box.IsValid());
    }
}

TEST_F(MeshSkinTest, ANegativeBoneIndexFailsEveryCheckUntilTheCachesAreReleased)
{
    Mesh& mesh = SkinnedLine(2, 2, {Influence({1}, {0}), Influence({1}, {1})});
    mesh.GetSharedMeshData()->m_BoneWeights[1].boneIndex[3] = -1;
    EXPECT_FALSE(mesh.CheckBoneIndicesInRange(2));
    EXPECT_FALSE(mesh.CheckBoneIndicesInRange(1000));
    // Mended in place, the cached verdict still holds until the caches go.
    mesh.GetSharedMeshData()->m_BoneWeights[1].boneIndex[3] = 0;
    EXPECT_FALSE(mesh.CheckBoneIndicesInRange(2));
    mesh.ReleaseSkinCaches();
    EXPECT_TRUE(mesh.CheckBoneIndicesInRange(2));
    // The largest index is cached: a smaller bone count fails without another walk.
    EXPECT_FALSE(mesh.CheckBoneIndicesInRange(1));
}

TEST_F(MeshSkinTest, BoundsOfAnInfluenceBeyondTheBonesLogAndAreEmpty)
{
    Mesh& mesh = SkinnedLine(2, 2, {Influence({1}, {0}), Influence({0.5f, 0.5f}, {1, 2})});
    LogCapture log;
    EXPECT_TRUE(mesh.GetBonesBounds().empty());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Bone influences index is not within the number of bones.");
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
}

TEST_F(MeshSkinTest, BoundsHoldEachBonesVerticesInBindPoseSpaceAndTheirBlendTargets)
{
    // Bone 0 moves vertices 0 and 1, bone 1 vertex 2 fully and vertex 1 not at all (weight 0).
    Mesh& mesh = SkinnedLine(3, 2, {Influence({1}, {0}), Influence({1, 0}, {0, 1}), Influence({1}, {1})});
    const dynamic_array<MinMaxAABB>& boxes = mesh.GetBonesBounds();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].m_Min, Vector3f(0, 0, 0));
    EXPECT_EQ(boxes[0].m_Max, Vector3f(1, 0, 0));
    EXPECT_EQ(boxes[1].m_Min, Vector3f(2, 10, 0));
    EXPECT_EQ(boxes[1].m_Max, Vector3f(2, 10, 0));
    // The same cache until positions change.
    EXPECT_EQ(&mesh.GetBonesBounds(), &boxes);

    // A blend-shape target of vertex 2 (and one naming no vertex) widens bone 1's box.
    BlendShapeData& shapes = mesh.GetBlendShapeDataWritable();
    BlendShapeVertex target;
    target.vertex = Vector3f(0, 0, -3);
    target.index = 2;
    shapes.vertices.push_back(target);
    target.index = 99;
    shapes.vertices.push_back(target);
    const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    mesh.SetVertices(positions, 3);
    const dynamic_array<MinMaxAABB>& blended = mesh.GetBonesBounds();
    ASSERT_EQ(blended.size(), 2u);
    EXPECT_EQ(blended[1].m_Min, Vector3f(2, 10, -3));
    EXPECT_EQ(blended[1].m_Max, Vector3f(2, 10, 0));
    EXPECT_EQ(blended[0].m_Max, Vector3f(1, 0, 0));
}
