// Channel weights applied to a copy of a vertex stream: the frame a weight selects, the weight
// of each frame, and which channels a frame moves.
#include "Runtime/Meshes/BlendShapeApplication.h"

#include "Runtime/Meshes/BlendShapeTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Stream 0 of a skinned mesh: position, normal, tangent (40 bytes).
struct Vertex
{
    Vector3f position;
    Vector3f normal;
    Vector4f tangent;
};
// With the tangent at 24, its 16 bytes end exactly at the stride, so this layout meets the wide
// condition in AddDeltas.
static_assert(sizeof(Vertex) == 40);

// Keeps a two-vertex source stream beside the mesh. Tests add frames, then Apply blends into a
// fresh copy, so m_Source stays as built and one test can try many weights.
class BlendShapeApplicationTest : public BlendShapeMeshTest
{
protected:
    static constexpr uint32_t kVertices = 2;

    BlendShapeApplicationTest() : BlendShapeMeshTest({{0, 0, 0}, {1, 0, 0}})
    {
        // The tangents' w differ in sign, so a w that is lost or taken from the other vertex
        // shows.
        m_Source[0] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0, -1}};
        m_Source[1] = {{1, 0, 0}, {0, 0, 1}, {1, 0, 0, 1}};
    }

    // Weights go to the channels in the order they were added. The flags only describe the buffer:
    // the normal and tangent bytes are present either way, so a test can see them stay unchanged.
    std::vector<Vertex> Apply(const std::vector<float>& weights, bool normals = true, bool tangents = true)
    {
        SkinMeshInfo info;
        info.inputVertices = m_Source;
        info.inputStride = sizeof(Vertex);
        info.normalOffset = offsetof(Vertex, normal);
        info.tangentOffset = offsetof(Vertex, tangent);
        info.hasNormals = normals;
        info.hasTangents = tangents;
        info.vertexCount = kVertices;
        // An empty vector may give a null pointer here; that and a count of 0 both end in the
        // plain copy.
        info.blendWeights = weights.data();
        info.blendCount = int32_t(weights.size());
        info.blendShapes = &m_Mesh->GetBlendShapeData();
        std::vector<Vertex> out(kVertices);
        ApplyBlendShapes(info, reinterpret_cast<uint8_t*>(out.data()));
        return out;
    }

    Vertex m_Source[kVertices];
    const Vectors m_Move{{0, 4, 0}, {0, 8, 0}};
};
} // namespace

TEST(FindBlendShapeFrame, PicksTheFrameBelowTheWeightOrTheLast)
{
    const float weights[] = {50, 100, 150};
    struct Case
    {
        float weight;
        int frame;
    };
    // The upper bound is inclusive: 100 still belongs to the pair starting at frame 0, while 100.5
    // passes it and stops at 150, giving frame 1. 151 passes both and gives the last frame.
    for (const Case c : {Case{10, 0}, Case{50, 0}, Case{100, 0}, Case{100.5f, 1}, Case{150, 1}, Case{151, 2}})
    {
        SCOPED_TRACE(c.weight);
        EXPECT_EQ(FindBlendShapeFrame(3, weights, c.weight), c.frame);
    }
    // A count of 1 compares nothing and returns 0, whatever the weight.
    EXPECT_EQ(FindBlendShapeFrame(1, weights, 10), 0);
}

TEST_F(BlendShapeApplicationTest, OneFrameAppliesInProportionToItsFullWeightUpToFully)
{
    Add("A", 100, m_Move);
    struct Case
    {
        float weight;
        float share;
    };
    // 150 / 100 is 1.5, clamped to 1. 0.0001 equals the epsilon, which has to be exceeded, so it
    // applies nothing.
    for (const Case c : {Case{50, 0.5f}, Case{150, 1}, Case{100, 1}, Case{0.0001f, 0}, Case{-20, 0}})
    {
        SCOPED_TRACE(c.weight);
        const std::vector<Vertex> out = Apply({c.weight});
        EXPECT_EQ(out[0].position, Vector3f(0, 4 * c.share, 0));
        EXPECT_EQ(out[1].position, Vector3f(1, 8 * c.share, 0));
        EXPECT_EQ(out[1].tangent.w, 1.0f);
    }
    // No weights, or fewer weights than channels: the copy alone.
    EXPECT_EQ(Apply({})[1].position, Vector3f(1, 0, 0));
}

TEST_F(BlendShapeApplicationTest, TwoFramesInterpolateAndAWeightPastTheLastAppliesItFully)
{
    // Frame 0 moves along y, frame 1 along z; a third channel after them must never be read.
    Add("A", 50, m_Move);
    Add("A", 100, Vectors{{0, 0, 2}, {0, 0, 6}});
    Add("B", 100, Vectors{{100, 0, 0}, {100, 0, 0}});
    struct Case
    {
        float weight;
        Vector3f vertex1;
    };
    // Weight 75 lies halfway between 50 and 100, so y is 8 x 0.5 = 4 and z is 6 x 0.5 = 3. Weight
    // 25 is below the first frame and takes half of it alone.
    for (const Case c : {Case{25, {1, 4, 0}}, Case{75, {1, 4, 3}}, Case{100, {1, 0, 6}}, Case{300, {1, 0, 6}}})
    {
        SCOPED_TRACE(c.weight);
        EXPECT_EQ(Apply({c.weight, 0})[1].position, c.vertex1);
    }
}

TEST_F(BlendShapeApplicationTest, AFrameMovesOnlyTheChannelsBothItAndTheBufferHave)
{
    const Vectors dn{{0, 1, 0}, {0, 1, 0}}, dt{{0, 0, 1}, {0, 0, 1}};
    // Three channels with the same move, each carrying one more kind of delta. Null normals leave
    // the frame's hasNormals false.
    Add("Positions", 100, m_Move);
    Add("Normals", 100, m_Move, &dn);
    Add("All", 100, m_Move, &dn, &dt);
    std::vector<Vertex> out = Apply({100, 0, 0});
    EXPECT_EQ(out[0].normal, Vector3f(0, 0, 1));
    out = Apply({0, 100, 0});
    EXPECT_EQ(out[0].normal, Vector3f(0, 1, 1));
    EXPECT_EQ(out[0].tangent, Vector4f(1, 0, 0, -1));
    out = Apply({0, 0, 100});
    EXPECT_EQ(out[0].tangent, Vector4f(1, 0, 1, -1));
    // A buffer without tangents takes the normals of the full frame; without normals, positions.
    out = Apply({0, 0, 100}, true, false);
    EXPECT_EQ(out[0].normal, Vector3f(0, 1, 1));
    EXPECT_EQ(out[0].tangent, Vector4f(1, 0, 0, -1));
    out = Apply({0, 0, 100}, false, false);
    EXPECT_EQ(out[0].normal, Vector3f(0, 0, 1));
    EXPECT_EQ(out[0].position, Vector3f(0, 4, 0));
}

TEST_F(BlendShapeApplicationTest, RecordsNamingVerticesPastTheCountAreSkipped)
{
    Add("A", 100, m_Move);
    // kVertices is the first index out of range. The record would land on the extra vertex at the
    // end of out, whose 7s must survive.
    m_Mesh->GetBlendShapeDataWritable().vertices[1].index = kVertices;
    std::vector<Vertex> out(kVertices + 1);
    out[kVertices].position = Vector3f(7, 7, 7);
    SkinMeshInfo info;
    const float weight = 100;
    info.inputVertices = m_Source;
    info.inputStride = sizeof(Vertex);
    info.vertexCount = kVertices;
    info.blendWeights = &weight;
    info.blendCount = 1;
    info.blendShapes = &m_Mesh->GetBlendShapeData();
    ApplyBlendShapes(info, reinterpret_cast<uint8_t*>(out.data()));
    EXPECT_EQ(out[0].position, Vector3f(0, 4, 0));
    EXPECT_EQ(out[1].position, Vector3f(1, 0, 0));
    EXPECT_EQ(out[kVertices].position, Vector3f(7, 7, 7));
}

TEST_F(BlendShapeApplicationTest, FourVerticesSearchEachFrameForTheirIndices)
{
    const Vectors dn{{0, 1, 0}, {0, 2, 0}};
    Add("A", 50, m_Move, &dn);
    SkinMeshInfo info;
    const float weight = 25;
    info.hasNormals = true;
    info.blendWeights = &weight;
    info.blendCount = 1;
    info.blendShapes = &m_Mesh->GetBlendShapeData();
    // Vertex 5 has no record and vertex 1 comes twice, as each lane is looked up on its own.
    const uint32_t indices[4] = {1, 0, 5, 1};
    float positions[12] = {}, normals[12] = {};
    ApplyBlendShapesToFourVertices(info, indices, positions, normals);
    // y lanes: vertex 1, 0, none, 1 at half weight.
    EXPECT_EQ(std::vector<float>(positions + 4, positions + 8), (std::vector<float>{4, 2, 0, 4}));
    EXPECT_EQ(std::vector<float>(normals + 4, normals + 8), (std::vector<float>{1, 0.5f, 0, 1}));
    EXPECT_EQ(positions[0] + positions[8], 0.0f);
}

TEST_F(BlendShapeApplicationTest, NarrowStreamsAddTheSameDeltasWithinTheirVertices)
{
    // 12 bytes (positions) and 24 (with normals): too narrow for a 16-byte access per channel.
    const Vectors dn{{0, 1, 0}, {0, 2, 0}};
    Add("A", 100, m_Move, &dn);
    const float weight = 50;
    for (const int stride : {12, 24})
    {
        SCOPED_TRACE(stride);
        // Holds stride / 4 floats per vertex, all 1, so each result is 1 plus the delta's share.
        std::vector<float> source(size_t(stride / 4) * kVertices, 1.0f), out(source.size());
        SkinMeshInfo info;
        info.inputVertices = source.data();
        info.inputStride = stride;
        info.normalOffset = 12;
        info.hasNormals = stride == 24;
        info.vertexCount = kVertices;
        info.blendWeights = &weight;
        info.blendCount = 1;
        info.blendShapes = &m_Mesh->GetBlendShapeData();
        ApplyBlendShapes(info, reinterpret_cast<uint8_t*>(out.data()));
        // The first float of vertex 1, at 3 or 6. Its y delta is 8 at half weight, hence 1 + 4. At
        // stride 24 the normal's y lies four floats on and gets 2 x 0.5 = 1.
        const size_t last = size_t(stride / 4);
        EXPECT_EQ(out[last + 1], 1.0f + 4.0f);
        EXPECT_EQ(out[last], 1.0f);
        if (stride == 24)
        {
            EXPECT_EQ(out[last + 4], 1.0f + 1.0f);
        }
    }
}
