// Building and reading blend-shape frames through the managed Mesh's natives, with the argument
// exceptions they raise.
#include "Runtime/Meshes/Mesh.h"

#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Meshes/BlendShapeTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using Vectors = std::vector<Vector3f>;

// The argument exception's message, or "" when the call raised nothing.
std::string ArgumentRaised(const std::function<void()>& call)
{
    try
    {
        // Only ScriptingExceptionRaised is caught below; any other exception passes through and
        // fails the running test.
        call();
    }
    catch (const ScriptingExceptionRaised& raised)
    {
        // A non-fatal check, since gtest's ASSERT macros need a function returning void; the
        // caller still gets the message to compare.
        EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kArgument);
        return raised.GetMessage().c_str();
    }
    return "";
}

// Fixture over a three-vertex mesh. The base supplies m_Mesh and Add; this class adds the expected
// vertex count, a form of Add that yields the exception message, and a set of deltas to reuse.
class BlendShapesTest : public BlendShapeMeshTest
{
protected:
    // Must equal the number of positions passed to the base constructor, because the output arrays
    // of the tests are sized from it.
    static constexpr uint32_t kVertices = 3;

    BlendShapesTest() : BlendShapeMeshTest({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) {}
    std::string AddRaised(const char* name, float weight, const Vectors& dv, const Vectors* dn = nullptr)
    {
        return ArgumentRaised([&] { Add(name, weight, dv, dn); });
    }

    // No delta is zero, so each frame built from it stores one record per vertex, three in all.
    // The record counts and offsets expected below rest on that.
    const Vectors m_Up{{0, 1, 0}, {0, 2, 0}, {0, 3, 0}};
};
} // namespace

// A frame whose name matches the last channel extends that channel, and a new name opens another.
// "A" is refused once "B" follows it, even at weight 200, because the frames of a channel are
// contiguous in the shared arrays.
TEST_F(BlendShapesTest, FramesJoinTheLastChannelAndNamesAreUniqueAndCaseSensitive)
{
    Add("A", 50, m_Up);
    Add("A", 100, m_Up);
    Add("B", 100, m_Up);
    // The reference is kept across later additions and the clear, so the expectations further down
    // see the current state.
    const BlendShapeData& data = m_Mesh->GetBlendShapeData();
    ASSERT_EQ(m_Mesh->GetBlendShapeChannelCount(), 2);
    EXPECT_EQ(data.channels[0].frameIndex, 0);
    EXPECT_EQ(data.channels[0].frameCount, 2);
    // Channel "A" owns frames 0 and 1, so "B" starts at 2.
    EXPECT_EQ(data.channels[1].frameIndex, 2);
    EXPECT_EQ(data.channels[1].frameCount, 1);
    EXPECT_EQ(data.channels[1].nameHash, ComputeCRC32OfString("B"));
    EXPECT_EQ(data.shapes.size(), 3u);
    EXPECT_EQ(data.fullWeights.size(), 3u);
    // Two earlier frames of three records each put the third frame's first record at 6.
    EXPECT_EQ(data.shapes[2].firstVertex, 6u);
    EXPECT_STREQ(m_Mesh->GetBlendShapeName(1), "B");
    EXPECT_EQ(m_Mesh->GetBlendShapeFrameCount(0), 2);
    EXPECT_EQ(m_Mesh->GetBlendShapeFrameWeight(0, 1), 100.0f);
    EXPECT_EQ(m_Mesh->GetBlendShapeIndex("B"), 1);
    EXPECT_EQ(m_Mesh->GetBlendShapeIndex("b"), -1);
    EXPECT_EQ(data.GetChannelIndexByHash(ComputeCRC32OfString("A")), 0);
    EXPECT_EQ(data.GetChannelIndexByHash(ComputeCRC32OfString("a")), -1);
    // The data's own lookup answers an index past the end with an empty string, where the mesh's
    // GetBlendShapeName raises.
    EXPECT_STREQ(data.GetChannelName(2), "");

    // Refused additions change nothing.
    EXPECT_EQ(AddRaised("A", 200, m_Up), "Blend shape name already exists");
    // The last weight of "B" is 100, so an equal weight is refused as well as a smaller one:
    // weights within a channel strictly increase.
    EXPECT_EQ(AddRaised("B", 100, m_Up), "Blend shape frame weight must be greather than previous frame weight");
    EXPECT_EQ(AddRaised("B", 99, m_Up), "Blend shape frame weight must be greather than previous frame weight");
    EXPECT_EQ(AddRaised("C", 1, Vectors(2)), "AddBlendShape() input arrays size must match mesh vertex count");
    // The vertex deltas are the right size here, so the message can only come from the normals.
    const Vectors shortNormals(2);
    EXPECT_EQ(AddRaised("C", 1, m_Up, &shortNormals), "AddBlendShape() input arrays size must match mesh vertex count");
    EXPECT_EQ(m_Mesh->GetBlendShapeChannelCount(), 2);
    EXPECT_EQ(data.shapes.size(), 3u);
    EXPECT_EQ(data.vertices.size(), 9u);

    // 101 is accepted because the refused attempts left the last weight of "B" at 100.
    Add("B", 101, m_Up);
    EXPECT_EQ(data.channels[1].frameCount, 2);
    m_Mesh->ClearBlendShapes();
    EXPECT_EQ(m_Mesh->GetBlendShapeChannelCount(), 0);
    EXPECT_TRUE(data.vertices.empty() && data.shapes.empty() && data.fullWeights.empty());
    // The first frame of a channel may have any weight.
    Add("A", -5, m_Up);
    EXPECT_EQ(m_Mesh->GetBlendShapeFrameWeight(0, 0), -5.0f);
}

TEST_F(BlendShapesTest, BadIndicesRaiseTheirMessages)
{
    // One channel with one frame, so (0, 0) is the only valid pair and each case below is off by
    // one in a single index.
    Add("A", 100, m_Up);
    Vectors out(kVertices);
    struct Case
    {
        int channel, frame;
        const char* message;
    };
    for (const Case c : {Case{-1, 0, "Blend shape index out of range."}, Case{1, 0, "Blend shape index out of range."},
                         Case{0, 1, "Blend shape frame index out of range."},
                         Case{0, -1, "Blend shape frame index out of range."}})
    {
        // Gives -10, 10, 1 and -1 for the four cases, so a failure names its case.
        SCOPED_TRACE(c.channel * 10 + c.frame);
        EXPECT_EQ(ArgumentRaised([&] { m_Mesh->GetBlendShapeFrameWeight(c.channel, c.frame); }), c.message);
        EXPECT_EQ(ArgumentRaised([&] {
                      // The output array has the right size, so the index check is what raises.
                      m_Mesh->GetBlendShapeFrameVertices(c.channel, c.frame, out.data(), out.size(), nullptr, 0,
                                                         nullptr, 0);
                  }),
                  c.message);
    }
    EXPECT_EQ(ArgumentRaised([&] { m_Mesh->GetBlendShapeName(1); }), "Blend shape index out of range.");
    EXPECT_EQ(ArgumentRaised([&] { m_Mesh->GetBlendShapeFrameCount(-1); }), "Blend shape index out of range.");
}

TEST_F(BlendShapesTest, FrameVerticesReadBackIntoArraysOfTheVertexCount)
{
    // Vertex 1 moves nothing but its normal; a normal of length exactly 1e-5 is not a delta.
    const Vectors dv{{1, 0, 0}, {0, 0, 0}, {0, 0, 2}};
    // Vertex 0 is stored because of its position delta, and its tiny normal is expected back with
    // it. Being too short matters only when nothing else in the record counts.
    const Vectors dn{{1e-5f, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    Add("A", 100, dv, &dn);
    Add("Zero", 100, Vectors(kVertices));
    // Every normal sits at the threshold, so the frame has no normals and vertex 1, which has no
    // position delta either, gets no record: two remain.
    const Vectors tiny(kVertices, Vector3f(1e-5f, 0, 0));
    Add("Tiny", 100, dv, &tiny);
    const BlendShapeData& data = m_Mesh->GetBlendShapeData();
    EXPECT_EQ(data.shapes[0].vertexCount, 3u);
    EXPECT_TRUE(data.shapes[0].hasNormals);
    EXPECT_FALSE(data.shapes[0].hasTangents);
    EXPECT_EQ(data.shapes[1].vertexCount, 0u);
    EXPECT_FALSE(data.shapes[2].hasNormals);
    EXPECT_EQ(data.shapes[2].vertexCount, 2u);

    // Filled with nines to show that reading overwrites every element, including the zeros for
    // vertices or channels that were not stored.
    Vectors v(kVertices, Vector3f(9, 9, 9)), n(kVertices, Vector3f(9, 9, 9)), t(kVertices, Vector3f(9, 9, 9));
    m_Mesh->GetBlendShapeFrameVertices(0, 0, v.data(), v.size(), n.data(), n.size(), t.data(), t.size());
    EXPECT_EQ(v, dv);
    EXPECT_EQ(n, dn);
    EXPECT_EQ(t, Vectors(kVertices));
    // v still holds the deltas of "A", so a frame without records must clear the array rather than
    // leave it alone.
    m_Mesh->GetBlendShapeFrameVertices(1, 0, v.data(), v.size(), nullptr, 0, nullptr, 0);
    EXPECT_EQ(v, Vectors(kVertices));

    // A null normals array is left out; the others are still checked.
    const char* sizeMessage = "GetBlendShapeFrameVertices() output arrays size must match mesh vertex count";
    Vectors longer(kVertices + 1);
    EXPECT_EQ(ArgumentRaised([&] {
                  m_Mesh->GetBlendShapeFrameVertices(0, 0, v.data(), v.size(), nullptr, 0, longer.data(), longer.size());
              }),
              sizeMessage);
    EXPECT_EQ(ArgumentRaised([&] {
                  m_Mesh->GetBlendShapeFrameVertices(0, 0, longer.data(), longer.size(), nullptr, 0, nullptr, 0);
              }),
              sizeMessage);
    // Unlike normals and tangents, the vertex array is not optional: null with size 0 fails the
    // size check.
    EXPECT_EQ(ArgumentRaised([&] { m_Mesh->GetBlendShapeFrameVertices(0, 0, nullptr, 0, n.data(), n.size(), nullptr, 0); }),
              sizeMessage);
}

TEST_F(BlendShapesTest, RecordsFromAFileThatReachPastTheArraysAreBounded)
{
    Add("A", 100, m_Up);
    // Writing to the data directly bypasses the checks made by Add, which could not produce such
    // values.
    BlendShapeData& data = m_Mesh->GetBlendShapeDataWritable();
    // A channel claiming frames the arrays do not have, a frame claiming records past the end and
    // a record naming a vertex past the mesh.
    data.channels[0].frameCount = 40;
    data.shapes[0].vertexCount = 1000;
    data.vertices[1].index = 77;
    // Frame 1 is below the claimed count of 40, but the arrays hold one frame, and that is the
    // limit applied.
    EXPECT_EQ(ArgumentRaised([&] { m_Mesh->GetBlendShapeFrameWeight(0, 1); }), "Blend shape frame index out of range.");
    Vectors v(kVertices);
    m_Mesh->GetBlendShapeFrameVertices(0, 0, v.data(), v.size(), nullptr, 0, nullptr, 0);
    // The record with index 77 is skipped, so vertex 1 reads as zero while its neighbours keep
    // their deltas.
    EXPECT_EQ(v, (Vectors{{0, 1, 0}, {0, 0, 0}, {0, 3, 0}}));
    // A frame joins the last channel right after the frames the arrays hold.
    Add("A", 200, m_Up);
    // One frame held plus the new one gives 2; the claimed 40 is not carried on to 41.
    EXPECT_EQ(data.channels[0].frameCount, 2);
    EXPECT_EQ(data.shapes.size(), 2u);
}
