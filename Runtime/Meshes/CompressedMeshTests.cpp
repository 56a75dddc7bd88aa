// Bit-packed vectors and the compressed mesh record: packing, the bone-weight coding, what the
// decoder makes of a record, and records whose counts do not fit, which must be refused without
// a read or write outside the vectors.
#include "Runtime/Meshes/CompressedMesh.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Each mask is a single bit, so several joined with | can be compared for equality with what
// GetAvailableChannels returns.
constexpr uint32_t kCompressedPosition = 1u << kShaderChannelVertex;
constexpr uint32_t kCompressedNormal = 1u << kShaderChannelNormal;
constexpr uint32_t kCompressedColor = 1u << kShaderChannelColor;
constexpr uint32_t kCompressedUV0 = 1u << kShaderChannelTexCoord0;
constexpr uint32_t kUV1 = 1u << kShaderChannelTexCoord1;

// Reads all items as one tight run of floats. The fill of -12345 lies far outside the values
// packed in these tests, so a slot that unpacking skips fails the comparison instead of passing as
// a plausible 0.
std::vector<float> UnpackAll(const PackedBitVector& vector)
{
    std::vector<float> out(vector.m_NumItems, -12345.0f);
    vector.UnpackFloats(out.data(), 1, sizeof(float));
    return out;
}

std::vector<uint32_t> UnpackAllInts(const PackedBitVector& vector)
{
    // Sized by the item count and not by the bytes, because a vector of bit size 0 has items but
    // no data.
    std::vector<uint32_t> out(vector.m_NumItems);
    vector.UnpackInts(out.data());
    return out;
}

// Owns the meshes of a test: NewMesh records what it produces and TearDown deletes it, even after
// an ASSERT has ended the test body early. Tests hold plain references and must not delete a mesh
// themselves.
class CompressedMeshTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
    void TearDown() override
    {
        for (Mesh* mesh : m_Meshes)
            DeleteObjectImmediate(mesh);
    }
    Mesh& NewMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Meshes.push_back(mesh);
        return *mesh;
    }
    // Four vertices of a quad with normals, two UV sets, colours and a skin of two bones.
    Mesh& NewQuad()
    {
        Mesh& mesh = NewMesh();
        const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0.5f}};
        // The z values have both signs, so the stream of normal signs holds ones as well as zeros.
        // The stored x and y run from -0.6 to 0.6.
        const Vector3f normals[] = {{0, 0, 1}, {0.6f, 0, 0.8f}, {0, -0.6f, -0.8f}, {0, 0, -1}};
        const float uvs[] = {0, 0, 1, 0, 1, 1, 0, 1};
        const ColorRGBA32 colors[] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}, {10, 20, 30, 40}};
        mesh.SetVertices(positions, 4);
        mesh.SetNormals(normals, 4);
        mesh.SetUVs(0, uvs, 2, 4);
        mesh.SetUVs(1, uvs, 2, 4);
        mesh.SetColors32(colors, 4);
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        mesh.SetIndices(indices, 6, 0, kPrimitiveTriangles, true);
        std::vector<BoneInfluence> weights(4);
        // In 31sts, 0.75 is 23.25 and 0.25 is 7.75. Stored as 23 and 8 they add up to 31, which
        // closes the vertex after two weights.
        for (BoneInfluence& w : weights)
            w.weight[0] = 0.75f, w.weight[1] = 0.25f, w.boneIndex[0] = 0, w.boneIndex[1] = 1;
        mesh.SetBoneWeights(weights.data(), 4);
        return mesh;
    }

    std::vector<Mesh*> m_Meshes;
};
} // namespace

// Checks the bit size, the byte count and, where given, the exact bytes that packing yields, then
// that vectors without any bytes still unpack.
TEST(PackedBitVector, PackingCases)
{
    struct Case
    {
        const char* name;
        std::function<void(PackedBitVector&)> pack;
        // The bit size packing must arrive at, which can differ from the one passed in: equal
        // values need none, and a range adjustment moves it up or down.
        int bitSize;
        std::vector<uint8_t> data; // empty: only the byte count is checked
        size_t bytes;
    };
    const float equal[] = {2.5f, 2.5f, 2.5f};
    const float three[] = {-1.0f, 0.25f, 7.0f};
    const uint32_t zeroAndFive[] = {0, 5};
    const uint32_t zeros[] = {0, 0, 0, 0};
    const float smallRange[] = {0.1f, 0.35f, 0.6f};
    // Bytes are items times bits, rounded up: 3 x 20 = 60 bits take 8 bytes. For 0 and 5, three
    // bits each, the first item takes the low bits, so the byte is 5 << 3 = 0x28. With the last
    // argument true the bit size follows the range: 0.5 gives 10 - 1 = 9 bits (27 bits, 4 bytes),
    // and -1 to 7 is a range of 8, giving 10 + 3 = 13 bits (39 bits, 5 bytes).
    const Case cases[] = {
        {"all equal", [&](PackedBitVector& p) { p.PackFloats(equal, 1, 4, 3, 16, false); }, 0, {}, 0},
        {"20 bits x 3", [&](PackedBitVector& p) { p.PackFloats(three, 3, 12, 1, 20, false); }, 20, {}, 8},
        {"0 and 5", [&](PackedBitVector& p) { p.PackInts(zeroAndFive, 2); }, 3, {0x28}, 1},
        {"zero signs", [&](PackedBitVector& p) { p.PackInts(zeros, 4); }, 0, {}, 0},
        // A range of 0.5 takes one bit less than the level asks.
        {"uv range 0.5", [&](PackedBitVector& p) { p.PackFloats(smallRange, 3, 12, 1, 10, true); }, 9, {}, 4},
        {"range above 1 adds bits", [&](PackedBitVector& p) { p.PackFloats(three, 3, 12, 1, 10, true); }, 13, {}, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PackedBitVector vector;
        c.pack(vector);
        EXPECT_EQ(vector.m_BitSize, c.bitSize);
        EXPECT_EQ(vector.m_Data.size(), c.bytes);
        if (!c.data.empty())
        {
            EXPECT_EQ(std::vector<uint8_t>(vector.m_Data.begin(), vector.m_Data.end()), c.data);
        }
        EXPECT_TRUE(vector.IsBacked());
    }

    // With bit size 0 there is nothing to read, so all three values must come from the vector's
    // start alone.
    PackedBitVector equalVector;
    equalVector.PackFloats(equal, 1, 4, 3, 16, false);
    EXPECT_EQ(UnpackAll(equalVector), std::vector<float>(3, 2.5f));
    PackedBitVector ints;
    ints.PackInts(zeroAndFive, 2);
    EXPECT_EQ(UnpackAllInts(ints), std::vector<uint32_t>({0, 5}));
}

TEST(PackedBitVector, FloatsComeBackWithinHalfAStepAtEveryBitSize)
{
    // 37 is odd on purpose of the bit layout: at 7 bits the items take 259 bits, so the last one
    // ends 3 bits into a byte and the tail has to be handled bit by bit.
    std::vector<float> values;
    for (int i = 0; i < 37; ++i)
        values.push_back(std::sin(float(i)) * 3.0f);
    // The sizes cover a single bit, both sides of a byte, values that straddle bytes, and the full
    // 32 bits, where shifting a 32-bit one by the bit size would be undefined.
    for (int bits : {1, 7, 8, 13, 20, 31, 32})
    {
        SCOPED_TRACE(bits);
        PackedBitVector vector;
        // The last argument stays false so that the vector keeps exactly the bit size asked for;
        // the step below is computed from that number.
        vector.PackFloats(values.data(), 1, sizeof(float), int(values.size()), bits, false);
        ASSERT_TRUE(vector.IsBacked());
        // Computed in double because 2^32 - 1 has no exact float. The largest code stands for the
        // end of the range, hence the - 1. At high bit sizes half a step drops below float
        // precision, and the 1e-6 added to the tolerance takes over.
        const double step = double(vector.m_Range) / (std::pow(2.0, bits) - 1.0);
        const std::vector<float> back = UnpackAll(vector);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(back[i], values[i], step / 2 + 1e-6) << i;
    }
    // Values that are no numbers pack as the start; infinities make a range of nothing.
    const float odd[] = {std::nanf(""), 1.0f, 2.0f, -INFINITY};
    PackedBitVector oddVector;
    // Only the first three values go in, so the smallest number is 1 and the NaN in front must
    // come back as 1.
    oddVector.PackFloats(odd, 1, sizeof(float), 3, 8, true);
    EXPECT_EQ(UnpackAll(oddVector)[0], 1.0f);
    // Now the -INFINITY is included. Four items at 8 bits must still give 4 bytes, and packing
    // again must replace the three items from before.
    oddVector.PackFloats(odd, 1, sizeof(float), 4, 8, true);
    EXPECT_EQ(oddVector.m_Data.size(), 4u);

    // Chunks: a strided read of the second value of each pair, from value 1 on.
    PackedBitVector pairs;
    const float source[] = {1, 2, 3, 4, 5, 6};
    // Three chunks of two floats, 8 bytes apart, become six items in a row: 1, 2, 3, 4, 5, 6.
    pairs.PackFloats(source, 2, 8, 3, 32, false);
    float second[3] = {};
    // Starts at item 1 with one item per chunk. The expected 2 and 3 are neighbours in packed
    // order, so the 4-byte stride spaces the output and not the packed items.
    pairs.UnpackFloats(second, 1, 4, 1, 3);
    EXPECT_NEAR(second[0], 2.0f, 1e-5f);
    EXPECT_NEAR(second[1], 3.0f, 1e-5f);
}

// Follows one vertex of two bones and one of four through packing and back, checking the stored
// integers as well as the decoded weights.
TEST_F(CompressedMeshTest, BoneWeightsStoreFifthsOfThirtyOneWithTheLastImpliedOrAbsorbingTheRest)
{
    Mesh& mesh = NewMesh();
    FillTestMesh(mesh, 2, kCompressedPosition, {{{0, 1, 1}}});
    BoneInfluence weights[2];
    weights[0].weight[0] = 0.5f, weights[0].weight[1] = 0.5f;
    weights[0].boneIndex[0] = 3, weights[0].boneIndex[1] = 4;
    const float quarters[] = {0.4f, 0.3f, 0.2f, 0.1f};
    for (int j = 0; j < 4; ++j)
        weights[1].weight[j] = quarters[j], weights[1].boneIndex[j] = 10 + j;
    ASSERT_TRUE(mesh.SetBoneWeights(weights, 2));

    CompressedMesh record;
    record.Compress(mesh, GetMeshCompressionSettings(1));
    // A vertex's stored weights end once they reach 31 or three are written. Vertex 0 has 0.5 x 31
    // = 15.5, stored as 15, and its last weight takes the remaining 16. Vertex 1 stores 12, 9 and
    // 6 (from 12.4, 9.3 and 6.2); its fourth weight is 31 - 27 = 4 and is not stored.
    EXPECT_EQ(UnpackAllInts(record.m_Weights), std::vector<uint32_t>({15, 16, 12, 9, 6}));
    // Bone indices have no such shortcut: the implied fourth weight still needs its index, so
    // vertex 1 has three weights but four indices.
    EXPECT_EQ(UnpackAllInts(record.m_BoneIndices), std::vector<uint32_t>({3, 4, 10, 11, 12, 13}));

    Mesh& read = NewMesh();
    ASSERT_TRUE(record.Decompress(read));
    const dynamic_array<BoneInfluence>& back = read.GetSharedMeshData()->m_BoneWeights;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_FLOAT_EQ(back[0].weight[0], 15.0f / 31.0f);
    EXPECT_FLOAT_EQ(back[0].weight[1], 16.0f / 31.0f);
    // Influences the record does not mention must read back as zero.
    EXPECT_EQ(back[0].weight[2], 0.0f);
    EXPECT_EQ(back[0].boneIndex[1], 4);
    EXPECT_FLOAT_EQ(back[1].weight[2], 6.0f / 31.0f);
    EXPECT_FLOAT_EQ(back[1].weight[3], 4.0f / 31.0f);
    EXPECT_EQ(back[1].boneIndex[3], 13);
}

// Checks the settings row of each level, then sends a quad through level 2 and compares each kind
// of data with a tolerance taken from its bit size.
TEST_F(CompressedMeshTest, AQuadComesBackWithinItsLevelsQuantization)
{
    // Positions, normals and tangents, texture coordinates, colours.
    const int levels[4][4] = {{0, 0, 0, 0}, {20, 8, 16, 8}, {16, 8, 10, 6}, {10, 6, 8, 4}};
    for (int level = 0; level < 5; ++level)
    {
        const MeshCompressionSettings row = GetMeshCompressionSettings(level);
        // Level 4 has no row of its own and must match level 3.
        const int* want = levels[std::min(level, 3)];
        EXPECT_EQ(row.positionBits, want[0]) << level;
        EXPECT_EQ(row.normalBits, want[1]) << level;
        EXPECT_EQ(row.uvBits, want[2]) << level;
        EXPECT_EQ(row.colorBits, want[3]) << level;
    }

    Mesh& mesh = NewQuad();
    CompressedMesh record;
    record.Compress(mesh, GetMeshCompressionSettings(2));
    // The positions span 2 units and still use 16 bits. A bit size adjusted to the range, as in
    // the packing cases, would be 17.
    EXPECT_EQ(record.m_Vertices.m_BitSize, 16);
    EXPECT_EQ(record.m_Normals.m_BitSize, 8);
    EXPECT_EQ(record.m_UVInfo, 0x55u) << "two float2 sets";

    Mesh& read = NewMesh();
    ASSERT_TRUE(record.Decompress(read));
    // Equality, not a mask test: a channel the quad lacks, such as tangents, must not appear
    // either.
    EXPECT_EQ(read.GetAvailableChannels(), kCompressedPosition | kCompressedNormal | kCompressedColor | kCompressedUV0 | kUV1);
    EXPECT_EQ(read.GetSharedMeshData()->m_IndexBuffer, mesh.GetSharedMeshData()->m_IndexBuffer);
    std::vector<Vector3f> p(4), q(4), n(4), m(4);
    mesh.ExtractVertexArray(p.data());
    read.ExtractVertexArray(q.data());
    mesh.ExtractChannelAsFloats(kShaderChannelNormal, &n[0].x, 3);
    read.ExtractChannelAsFloats(kShaderChannelNormal, &m[0].x, 3);
    // The position tolerance is one full step of a 16-bit range of 2, twice the rounding error.
    // Normals store only x and y; z is rebuilt from unit length and gets the looser 0.1 below.
    const float positionStep = 2.0f / 65535.0f, normalStep = 1.6f / 255.0f;
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(q[i][c], p[i][c], positionStep) << i << "," << c;
            EXPECT_NEAR(m[i][c], n[i][c], c < 2 ? normalStep : 0.1f) << i << "," << c;
        }
    std::vector<ColorRGBA32> a(4), b(4);
    mesh.GetColors32(a.data());
    read.GetColors32(b.data());
    // Indexing from r walks the four bytes of a colour. At 6 bits a step is 255 / 63, about 4, so
    // rounding costs about 2 and conversion to bytes can add a little more.
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(int((&b[i].r)[c]), int((&a[i].r)[c]), 3) << i;
    ASSERT_EQ(read.GetSharedMeshData()->m_BoneWeights.size(), 4u);
    // 0.25 comes back as 8/31 at this level too, since the settings have no bit size for weights.
    EXPECT_FLOAT_EQ(read.GetSharedMeshData()->m_BoneWeights[2].weight[1], 8.0f / 31.0f);
}

TEST_F(CompressedMeshTest, EveryVertexOfALargeMeshReadsItsOwnValuesFromEachStream)
{
    // Enough vertices that the decoder works through them in several runs, the last one short;
    // at level 3 the unit vectors come per value, then (from 4096 vertices) per stored pair.
    struct Case
    {
        int level;
        uint32_t count;
    };
    // 601 and 4099 leave a short last run for the decoder. At level 3 a stored x, y pair takes 2 x
    // 6 = 12 bits, so 4096 different pairs exist, the same number as the vertex count from which
    // the decoder works per pair.
    for (const Case& test : {Case{1, 601}, Case{3, 601}, Case{3, 4099}})
    {
        SCOPED_TRACE(testing::Message() << "level " << test.level << ", " << test.count << " vertices");
        const uint32_t kCount = test.count;
        std::vector<Vector3f> positions(kCount), normals(kCount);
        std::vector<Vector4f> tangents(kCount);
        std::vector<float> uvs(2 * kCount);
        std::vector<ColorRGBA32> colors(kCount);
        for (uint32_t i = 0; i < kCount; ++i)
        {
            const float t = float(i);
            positions[i] = Vector3f(t * 0.01f, std::sin(t * 0.3f), std::cos(t * 0.2f) * 3.0f);
            normals[i] = Normalize(Vector3f(std::sin(t * 0.1f), 0.5f, std::cos(t * 0.1f)));
            // y is 0 and x reaches 1 on purpose: at 6 bits, 0 falls between two codes of a range
            // from -1 to 1 and comes back about 1/63 off. With x = 1 the sum of squares then
            // exceeds 1, which exercises the case where z becomes 0. The w of -1 at every third
            // vertex shows a shift in the sign stream.
            tangents[i] = Vector4f(std::cos(t * 0.1f), 0.0f, -std::sin(t * 0.1f), i % 3 == 0 ? -1.0f : 1.0f);
            uvs[2 * i] = t / float(kCount);
            uvs[2 * i + 1] = 1.0f - t / float(kCount);
            colors[i] = ColorRGBA32(uint8_t(i), uint8_t(i * 7), uint8_t(255 - i % 256), uint8_t(i % 5 * 50));
        }
        Mesh& mesh = NewMesh();
        mesh.SetVertices(positions.data(), kCount);
        mesh.SetNormals(normals.data(), kCount);
        mesh.SetTangents(tangents.data(), kCount);
        mesh.SetUVs(0, uvs.data(), 2, kCount);
        mesh.SetColors32(colors.data(), kCount);
        CompressedMesh record;
        record.Compress(mesh, GetMeshCompressionSettings(test.level));
        Mesh& read = NewMesh();
        ASSERT_TRUE(record.Decompress(read));

        // The expected values are unpacked from the record itself and not taken from the source
        // arrays. Quantization error drops out that way, and a value read from the wrong vertex
        // cannot hide within a tolerance.
        const std::vector<float> storedPositions = UnpackAll(record.m_Vertices),
                                 storedUVs = UnpackAll(record.m_UV);
        const std::vector<float> storedNormals = UnpackAll(record.m_Normals),
                                 storedTangents = UnpackAll(record.m_Tangents);
        std::vector<Vector3f> p(kCount), n(kCount);
        std::vector<Vector4f> tangentsBack(kCount);
        std::vector<float> uv(2 * kCount);
        read.ExtractVertexArray(p.data());
        read.ExtractChannelAsFloats(kShaderChannelNormal, &n[0].x, 3);
        read.ExtractChannelAsFloats(kShaderChannelTangent, &tangentsBack[0].x, 4);
        read.ExtractChannelAsFloats(kShaderChannelTexCoord0, uv.data(), 2);
        std::vector<ColorRGBA32> c(kCount);
        read.GetColors32(c.data());
        // x and y as stored with z from unit length, or scaled back to unit length with z 0
        // when they overshoot it: to the bit, whichever way the decoder gets there.
        auto unit = [](const std::vector<float>& xy, uint32_t vertex)
        {
            const float x = xy[2 * vertex], y = xy[2 * vertex + 1];
            const float zz = 1.0f - x * x - y * y;
            if (zz >= 0.0f)
                return Vector3f(x, y, std::sqrt(zz));
            // Reached when x * x + y * y is above 1, so the length is above 1 too and cannot be a
            // zero divisor.
            const float length = std::sqrt(x * x + y * y);
            return Vector3f(x / length, y / length, 0.0f);
        };
        for (uint32_t i = 0; i < kCount; ++i)
        {
            // The checks below are ASSERTs so that a shifted stream stops at its first wrong
            // vertex instead of reporting thousands.
            SCOPED_TRACE(testing::Message() << "vertex " << i);
            for (int k = 0; k < 3; ++k)
                ASSERT_FLOAT_EQ(p[i][k], storedPositions[3 * i + uint32_t(k)]);
            ASSERT_FLOAT_EQ(uv[2 * i], storedUVs[2 * i]);
            ASSERT_FLOAT_EQ(uv[2 * i + 1], storedUVs[2 * i + 1]);
            const Vector3f normal = unit(storedNormals, i), tangent = unit(storedTangents, i);
            ASSERT_EQ(n[i].x, normal.x);
            ASSERT_EQ(n[i].y, normal.y);
            // unit returns z without a sign, so only the size is compared here.
            ASSERT_EQ(std::fabs(n[i].z), normal.z);
            ASSERT_EQ(tangentsBack[i].x, tangent.x);
            ASSERT_EQ(tangentsBack[i].y, tangent.y);
            ASSERT_EQ(std::fabs(tangentsBack[i].z), tangent.z);
            ASSERT_EQ(tangentsBack[i].w, tangents[i].w);
            // The normal's z keeps its sign through the sign stream.
            ASSERT_EQ(std::signbit(n[i].z), normals[i].z < 0.0f);
            // At 4 bits a colour step is 255 / 15 = 17, so rounding can be off by 8.5, which is 9
            // in whole bytes.
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR(int((&c[i].r)[k]), int((&colors[i].r)[k]), 9);
        }
    }
}

// Edits one valid record step by step and decodes it into a fresh mesh after each change; the
// later steps still carry the earlier edits.
TEST_F(CompressedMeshTest, DecodingPicksColourFormatsAndOlderTextureLayouts)
{
    Mesh& source = NewQuad();
    CompressedMesh record;
    record.Compress(source, GetMeshCompressionSettings(1));

    Mesh& bytes = NewMesh();
    ASSERT_TRUE(record.Decompress(bytes));
    EXPECT_EQ(bytes.GetVertexData().GetChannel(kShaderChannelColor).format, kChannelFormatColor);

    // A smallest colour value of -0.1 keeps float colours.
    std::vector<float> sixteen(16, 0.5f);
    // The value sits first, where the check below reads it. As the smallest one it becomes the
    // start of the range and decodes without a quantization step, which allows the tolerance of
    // 1e-6.
    sixteen[0] = -0.1f;
    record.m_FloatColors.PackFloats(sixteen.data(), 4, 16, 4, 8, false);
    // m_UVInfo 0 with 4 values per vertex: two float2 sets.
    record.m_UVInfo = 0;
    Mesh& floatsMesh = NewMesh();
    ASSERT_TRUE(record.Decompress(floatsMesh));
    const ChannelInfo& color = floatsMesh.GetVertexData().GetChannel(kShaderChannelColor);
    EXPECT_EQ(color.format, kChannelFormatFloat);
    EXPECT_EQ(color.dimension, 4);
    EXPECT_NEAR(reinterpret_cast<const float*>(floatsMesh.GetVertexData().GetChannelDataPtr(kShaderChannelColor))[0],
                -0.1f, 1e-6f);
    EXPECT_EQ(floatsMesh.GetAvailableChannels() & (kCompressedUV0 | kUV1), kCompressedUV0 | kUV1);
    EXPECT_EQ(floatsMesh.GetVertexData().GetChannel(kShaderChannelTexCoord1).dimension, 2);
    std::vector<Vector2f> uv1(4);
    floatsMesh.ExtractUVArray(1, &uv1[0].x, 2);
    // Both sets of the quad hold the same corners, so the third vertex of the second set must read
    // (1, 1).
    EXPECT_EQ(uv1[2], Vector2f(1, 1));

    // All-zero normal signs: bit size 0, every z at or below 0.
    const uint32_t zeros[4] = {};
    record.m_NormalSigns.PackInts(zeros, 4);
    EXPECT_EQ(record.m_NormalSigns.m_BitSize, 0);
    Mesh& down = NewMesh();
    // The first normal went in with z = 1 and now comes back with z near -1, because a sign of 0
    // means negative.
    ASSERT_TRUE(record.Decompress(down));
    std::vector<Vector3f> normals(4);
    down.ExtractChannelAsFloats(kShaderChannelNormal, &normals[0].x, 3);
    for (const Vector3f& n : normals)
        EXPECT_LE(n.z, 0.0f);
}

// Each case damages a copy of one valid record in one respect and expects a single error and an
// untouched target mesh.
TEST_F(CompressedMeshTest, RecordsWhoseCountsDoNotFitAreRefusedAndLeaveTheMeshAsItWas)
{
    Mesh& source = NewQuad();
    CompressedMesh valid;
    valid.Compress(source, GetMeshCompressionSettings(3));
    // As weights these add up to 1, short of 31, so the first vertex still waits for its third
    // weight when the stream ends.
    const uint32_t two[] = {0, 1};
    // The quad has vertices 0 to 3, so 4 is the first index out of range.
    const uint16_t outOfRange[] = {0, 1, 4};
    struct Case
    {
        const char* name;
        std::function<void(CompressedMesh&)> spoil;
    };
    // The valid record has 4 vertices: 12 position values, 8 normal values (x and y), 16 colour
    // values, 16 texture coordinates (two sets of two), 8 weights and 8 bone indices. So 6 normal
    // values or 12 colour values would fit three vertices, and 12 texture coordinates without
    // layout information make 3 per vertex, where 4 is read as two sets.
    const Case cases[] = {
        {"positions not in threes", [](CompressedMesh& r) { r.m_Vertices.m_NumItems = 13; }},
        {"normals of another count", [](CompressedMesh& r) { r.m_Normals.m_NumItems = 6; }},
        {"colours of another count", [](CompressedMesh& r) { r.m_FloatColors.m_NumItems = 12; }},
        {"texture coordinates short", [](CompressedMesh& r) { r.m_UV.m_NumItems = 15; }},
        {"older layout with 3 per vertex", [](CompressedMesh& r) { r.m_UVInfo = 0, r.m_UV.m_NumItems = 12; }},
        {"weights of fewer vertices", [](CompressedMesh& r) { r.m_Weights.m_NumItems -= 2; }},
        {"weights ending inside a vertex", [&](CompressedMesh& r) { r.m_Weights.PackInts(two, 2); }},
        {"bone indices short", [](CompressedMesh& r) { r.m_BoneIndices.m_NumItems -= 1; }},
        {"bone indices left over", [&](CompressedMesh& r) {
             // Packed anew with one index more than the weights use up. Raising m_NumItems alone
             // could fail the byte check first and never reach the check for leftovers.
             std::vector<uint32_t> bones(r.m_BoneIndices.m_NumItems + 1, 1);
             r.m_BoneIndices.PackInts(bones.data(), uint32_t(bones.size()));
         }},
        {"index past the vertices", [&](CompressedMesh& r) { r.m_Triangles.PackInts(outOfRange, 3); }},
        {"data shorter than its bits", [](CompressedMesh& r) { r.m_Vertices.m_Data.resize_uninitialized(3); }},
        {"bit size above 32", [](CompressedMesh& r) { r.m_Triangles.m_BitSize = 33; }},
        {"vertices past the mesh limit", [](CompressedMesh& r) {
             r.Clear();
             // 70000 vertices are more than a 16-bit index can address.
             r.m_Vertices.m_NumItems = 3 * 70000;
         }},
        {"weightless indices past three per vertex", [](CompressedMesh& r) {
             // At bit size 0 any item count fits in zero bytes, so the byte check cannot catch
             // this one. The count, 4294967280, is also a multiple of three and must be refused
             // for its size alone.
             r.m_Triangles.m_BitSize = 0, r.m_Triangles.m_NumItems = 0xFFFFFFF0u, r.m_Triangles.m_Data.clear();
         }},
        {"weights past three per vertex", [](CompressedMesh& r) {
             // Same idea for weights: a vertex stores at most three, so 4 vertices can use no more
             // than 12.
             r.m_Weights.m_BitSize = 0, r.m_Weights.m_NumItems = 0xFFFFFFF0u, r.m_Weights.m_Data.clear();
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CompressedMesh record;
        record = valid;
        c.spoil(record);
        Mesh& mesh = NewMesh();
        // The target has three vertices and only positions, unlike the quad in the record, so even
        // a partly applied record would show in the checks below.
        FillTestMesh(mesh, 3, kCompressedPosition, {{{0, 1, 2}}});
        // A copy, because a reference would follow the change it is meant to detect.
        const std::vector<uint8_t> indices = mesh.GetSharedMeshData()->m_IndexBuffer;
        LogCapture log;
        EXPECT_FALSE(record.Decompress(mesh));
        // An ASSERT, since the next lines read the first entry.
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Corrupt compressed mesh");
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
        EXPECT_EQ(mesh.GetVertexCount(), 3u);
        EXPECT_EQ(mesh.GetAvailableChannels(), kCompressedPosition);
        EXPECT_EQ(mesh.GetSharedMeshData()->m_IndexBuffer, indices);
    }
}
