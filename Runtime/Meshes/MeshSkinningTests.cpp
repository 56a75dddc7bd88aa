// The skinning kernels against a reference blended in double precision, over every bone count
// and stream width; their edges (one vertex, no vertex, nothing written past the buffer) and
// semantics; the whole pass with blend shapes; and the normals rebuilt from triangles.
#include "Runtime/Meshes/MeshSkinning.h"

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/BlendShapeApplication.h"
#include "Runtime/Meshes/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr int kBones = 5;

struct alignas(16) Palette
{
    Matrix4x4f m[kBones];
};

// The state is advanced through the reference, so successive calls walk one repeatable sequence;
// unsigned wrap-around is well defined. The top 24 bits convert to float without rounding, and
// dividing by 2^24 gives [0, 1), which is stretched to [-1, 1). A state whose top bits are
// 0x800000 gives 0.5 * 2 - 1 = 0.
float Pseudo(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return float(state >> 8) / float(1u << 24) * 2.0f - 1.0f;
}

// The seed is taken by value: Pseudo advances the local copy, so the same seed gives the same
// palette again and the caller's number is untouched.
Palette MakePalette(uint32_t seed)
{
    Palette p;
    for (Matrix4x4f& m : p.m)
    {
        for (float& e : m.m_Data)
            e = Pseudo(seed);
        // Elements 3, 7, 11 and 15 form the bottom row of a column-major matrix. Setting it to 0,
        // 0, 0, 1 keeps the matrix affine, so a skinned point needs no division by w and the
        // reference can leave that row out.
        m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0;
        m.m_Data[15] = 1;
    }
    return p;
}

// One layout of stream 0: 12 bytes position, 24 with a normal, 40 with a tangent as well.
struct Stream
{
    int stride;
    bool normals, tangents;
};
// The normal follows the 12 position bytes and the tangent the 12 normal bytes; the tangent's four
// floats then end at 40, the widest stride in kStreams.
constexpr int kNormalOffset = 12, kTangentOffset = 24;

struct Influences
{
    std::vector<BoneInfluence> four;
    std::vector<BoneInfluence2> two;
    std::vector<int32_t> one;
    // Picks the array whose element type matches the bone count; a count other than 1 or 2 gets
    // the four-bone array. The pointer refers into the vectors, so the Influences must outlive the
    // SkinMeshInfo and must not grow while it is in use.
    const void* For(int bones) const
    {
        return bones == 1 ? static_cast<const void*>(one.data())
               : bones == 2 ? static_cast<const void*>(two.data())
                            : static_cast<const void*>(four.data());
    }
};

// The three arrays describe the same vertices: the two-bone entry is the first two bones of the
// four-bone one, rescaled, and the one-bone entry is its first bone.
Influences MakeInfluences(int count, uint32_t seed)
{
    Influences in;
    for (int v = 0; v < count; ++v)
    {
        BoneInfluence b;
        float sum = 0;
        for (int k = 0; k < 4; ++k)
        {
            // The added 0.01 keeps each weight above zero, so neither the sum nor the two-weight
            // sum below can be a zero divisor.
            b.weight[k] = std::fabs(Pseudo(seed)) + 0.01f;
            // Steps of 2 modulo 5 give a vertex four different bones: vertex 0 uses 0, 2, 4, 1 and
            // vertex 3 uses 3, 0, 2, 4. The index stays below kBones for any vertex number.
            b.boneIndex[k] = int32_t((v + k * 2) % kBones);
            sum += b.weight[k];
        }
        for (float& w : b.weight)
            w /= sum;
        in.four.push_back(b);
        // Brings the first two weights back to a sum of 1. Weights 0.4 and 0.1 give r = 2 and
        // become 0.8 and 0.2.
        const float r = 1.0f / (b.weight[0] + b.weight[1]);
        in.two.push_back({{b.weight[0] * r, b.weight[1] * r}, {b.boneIndex[0], b.boneIndex[1]}});
        in.one.push_back(b.boneIndex[0]);
    }
    return in;
}

// Fills the stream with real floats in [-3, 3) instead of random bytes, which could form NaNs or
// huge values and make the tolerance checks meaningless. The strides used are multiples of 4, so
// no tail is left unfilled.
std::vector<uint8_t> MakeSource(int count, int stride, uint32_t seed)
{
    std::vector<uint8_t> bytes(size_t(count) * size_t(stride));
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
    {
        const float f = Pseudo(seed) * 3.0f;
        std::memcpy(&bytes[i], &f, 4);
    }
    return bytes;
}

// The blended matrix of a vertex in double precision, from the influences as the kernel reads them.
void ReferenceMatrix(double out[16], const Palette& palette, const Influences& in, int bones, int v)
{
    for (int e = 0; e < 16; ++e)
        out[e] = 0;
    // Each product is formed in double, so the rounding of the reference is far below the
    // tolerance of the checks. The weights are taken as stored, without normalising them.
    auto add = [&](int bone, double w) {
        for (int e = 0; e < 16; ++e)
            out[e] += w * double(palette.m[bone].m_Data[e]);
    };
    if (bones == 1)
        add(in.one[size_t(v)], 1.0);
    else if (bones == 2)
        for (int k = 0; k < 2; ++k)
            add(in.two[size_t(v)].boneIndex[k], in.two[size_t(v)].weight[k]);
    else
        for (int k = 0; k < 4; ++k)
            add(in.four[size_t(v)].boneIndex[k], in.four[size_t(v)].weight[k]);
}

// Copies the bytes out, because a byte buffer holds no Vector3f object and an arbitrary offset
// promises no alignment for one.
Vector3f Read3(const uint8_t* p)
{
    Vector3f v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// Stores pointers to the caller's buffers, palette and influences, so those must outlive the info.
// Both normal and tangent offsets are set even for a 12-byte stream, where they lie outside the
// vertex; the two flags tell the kernel whether to use them.
SkinMeshInfo MakeInfo(const void* source, void* destination, int count, const Stream& stream, int bones,
                      const Palette& palette, const Influences& in)
{
    SkinMeshInfo info;
    info.inputVertices = source;
    info.outputVertices = destination;
    info.inputStride = info.outputStride = stream.stride;
    info.normalOffset = kNormalOffset;
    info.tangentOffset = kTangentOffset;
    info.hasNormals = stream.normals;
    info.hasTangents = stream.tangents;
    info.vertexCount = count;
    info.bonesPerVertex = bones;
    info.boneInfluences = in.For(bones);
    info.boneCount = kBones;
    info.palette = palette.m;
    return info;
}

// Tests pick entries by index: 0 is position only, 1 adds the normal, 2 adds the tangent.
constexpr Stream kStreams[] = {{12, false, false}, {24, true, false}, {40, true, true}};
constexpr SkinKernelBuild kBuilds[] = {SkinKernelBuild::kSimd, SkinKernelBuild::kScalar};
} // namespace

TEST(MeshSkinning, EveryVariantMatchesTheDoublePrecisionBlendAndBothBuildsAgree)
{
    const Palette palette = MakePalette(7);
    // 37 is odd, so a kernel working on vertices in groups of two, four or eight has a remainder
    // to handle; 1 is a remainder with no full group before it.
    for (const int count : {37, 1})
        for (const Stream& stream : kStreams)
            for (const int bones : {1, 2, 4})
            {
                SCOPED_TRACE(testing::Message() << "count " << count << " stride " << stream.stride << " bones " << bones);
                const Influences in = MakeInfluences(count, 11);
                const std::vector<uint8_t> source = MakeSource(count, stream.stride, 3);
                std::vector<uint8_t> results[2];
                for (int b = 0; b < 2; ++b)
                {
                    // Exactly the vertices, plus a guard that must stay untouched.
                    std::vector<uint8_t> out(source.size() + 16, 0xCD);
                    SkinMeshInfo info = MakeInfo(source.data(), out.data(), count, stream, bones, palette, in);
                    SkinVertices(info, kBuilds[b]);
                    // Must come before the resize below, which cuts the 16 guard bytes off so that
                    // the results hold nothing but vertices.
                    EXPECT_EQ(std::vector<uint8_t>(out.end() - 16, out.end()), std::vector<uint8_t>(16, 0xCD));
                    out.resize(source.size());
                    results[b] = out;
                }
                // The two builds are compared byte for byte, so they have to agree to the last
                // bit; the tolerance applies to the reference alone.
                EXPECT_EQ(results[0], results[1]);
                const std::vector<uint8_t>& out = results[0];
                for (int v = 0; v < count; ++v)
                {
                    double m[16];
                    ReferenceMatrix(m, palette, in, bones, v);
                    const uint8_t* src = source.data() + size_t(v) * size_t(stream.stride);
                    const uint8_t* dst = out.data() + size_t(v) * size_t(stream.stride);
                    auto check = [&](int offset, bool point) {
                        const Vector3f x = Read3(src + offset), y = Read3(dst + offset);
                        for (int r = 0; r < 3; ++r)
                        {
                            // Row r of a column-major matrix is m[r], m[4 + r], m[8 + r], with the
                            // translation in m[12 + r]. Positions take the translation; normals
                            // and tangents are directions and leave it out.
                            const double expected = m[r] * x.x + m[4 + r] * x.y + m[8 + r] * x.z + (point ? m[12 + r] : 0);
                            EXPECT_NEAR(y[r], expected, 1e-5) << "vertex " << v << " offset " << offset;
                        }
                    };
                    check(0, true);
                    if (stream.normals)
                        check(kNormalOffset, false);
                    if (stream.tangents)
                    {
                        check(kTangentOffset, false);
                        // The tangent's w lies 12 bytes into it, at byte 36 of the vertex, and
                        // must pass through with its bits unchanged.
                        EXPECT_EQ(std::memcmp(src + kTangentOffset + 12, dst + kTangentOffset + 12, 4), 0);
                    }
                }
            }
}

TEST(MeshSkinning, APositionOnlyStreamIsSkinnedInBuffersEndingAtTheLastVertex)
{
    // Buffers of exactly the vertices: a sanitizer build sees any byte read or written past them.
    const Palette palette = MakePalette(5);
    const Influences in = MakeInfluences(3, 2);
    for (const SkinKernelBuild build : kBuilds)
    {
        std::vector<uint8_t> source = MakeSource(3, 12, 9);
        std::vector<uint8_t> out(source.size());
        SkinMeshInfo info = MakeInfo(source.data(), out.data(), 3, kStreams[0], 4, palette, in);
        SkinVertices(info, build);
        double m[16];
        ReferenceMatrix(m, palette, in, 4, 2);
        // Vertex 2 starts at byte 2 * 12 = 24 and ends at byte 36, the end of both buffers. It is
        // the one where a wider load or store would cross the end.
        const Vector3f p = Read3(source.data() + 24);
        EXPECT_NEAR(Read3(out.data() + 24).x, m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], 1e-5);
    }
}

TEST(MeshSkinning, NoVerticesWriteNothingAndBonesPerVertexThreeSkinsNothing)
{
    const Palette palette = MakePalette(1);
    const Influences in = MakeInfluences(4, 1);
    const std::vector<uint8_t> source = MakeSource(4, 40, 1);
    std::vector<uint8_t> out(source.size(), 0xAB);
    SkinMeshInfo info = MakeInfo(source.data(), out.data(), 0, kStreams[2], 4, palette, in);
    // One info is changed step by step: no vertices here, then four vertices with three bones,
    // then four bones with a stride of 52, which fits none of the layouts in kStreams. The output
    // must still hold its fill pattern after the three calls.
    SkinVertices(info);
    info.vertexCount = 4;
    info.bonesPerVertex = 3;
    SkinVertices(info);
    info.bonesPerVertex = 4;
    info.inputStride = info.outputStride = 52;
    SkinVertices(info);
    EXPECT_EQ(out, std::vector<uint8_t>(source.size(), 0xAB));
}

TEST(MeshSkinning, WeightsAreNotRenormalisedNorAreNormalsAndTangentWIsKept)
{
    Palette palette;
    for (Matrix4x4f& m : palette.m)
        m.SetScale(Vector3f(2, 2, 2));
    // Twelve, twelve and sixteen bytes make 40, the stride of kStreams[2], so the array can be
    // passed as a stream directly.
    struct Vertex
    {
        Vector3f position, normal;
        Vector4f tangent;
    };
    const Vertex source[2] = {{{2, 4, 6}, {0, 0, 1}, {1, 0, 0, -1}}, {{1, 1, 1}, {0, 1, 0}, {0, 1, 0, 0.375f}}};
    Influences in;
    in.four.assign(2, BoneInfluence());
    for (BoneInfluence& b : in.four)
        for (int k = 0; k < 4; ++k)
            b.weight[k] = 0.0625f, b.boneIndex[k] = k; // sum 0.25: a blended scale of 0.5
    for (const SkinKernelBuild build : kBuilds)
    {
        Vertex out[2] = {};
        SkinMeshInfo info = MakeInfo(source, out, 2, kStreams[2], 4, palette, in);
        SkinVertices(info, build);
        // Four weights of 0.0625 times a scale of 2 add up to 0.5, so (2, 4, 6) becomes (1, 2, 3).
        // The factors are powers of two and the results exact, which permits equality instead of a
        // tolerance.
        EXPECT_EQ(out[0].position, Vector3f(1, 2, 3));
        EXPECT_EQ(out[0].normal, Vector3f(0, 0, 0.5f));
        EXPECT_EQ(out[0].tangent, Vector4f(0.5f, 0, 0, -1));
        EXPECT_EQ(out[1].tangent.w, 0.375f);
    }
    // Under the scaling matrix alone the normal comes out twice as long.
    in.one.assign(2, 0);
    Vertex out[2] = {};
    SkinMeshInfo info = MakeInfo(source, out, 2, kStreams[2], 1, palette, in);
    SkinVertices(info);
    EXPECT_EQ(out[1].normal, Vector3f(0, 2, 0));
}

TEST(MeshSkinning, TangentsWithoutNormalsAreCopiedFromTheSource)
{
    Palette palette;
    for (Matrix4x4f& m : palette.m)
        m.SetTranslate(Vector3f(0, 0, 1));
    Influences in;
    in.one.assign(3, 1);
    const std::vector<uint8_t> source = MakeSource(3, 40, 4);
    std::vector<uint8_t> out(source.size(), 0xEE);
    SkinMeshInfo info = MakeInfo(source.data(), out.data(), 3, kStreams[2], 1, palette, in);
    // MakeInfo has switched both flags on for this layout; clearing the normal flag leaves the
    // tangents flagged on their own.
    info.hasNormals = false;
    SkinVertices(info);
    for (int v = 0; v < 3; ++v)
    {
        const size_t at = size_t(v) * 40;
        EXPECT_EQ(Read3(out.data() + at).z, Read3(source.data() + at).z + 1.0f);
        // The 28 bytes after the position are the normal (12) and the tangent (16). The output
        // started as 0xEE, so bytes the kernel skipped would differ from the source.
        EXPECT_EQ(std::memcmp(out.data() + at + 12, source.data() + at + 12, 28), 0);
    }
}

TEST(MeshSkinning, BlendedMatricesSumEveryColumn)
{
    const Palette palette = MakePalette(3);
    const Influences in = MakeInfluences(2, 8);
    for (const int bones : {2, 4})
    {
        Matrix4x4f result;
        if (bones == 2)
            BlendBoneMatrices2(result, palette.m, in.For(2), 1);
        else
            BlendBoneMatrices4(result, palette.m, in.For(4), 1);
        double m[16];
        ReferenceMatrix(m, palette, in, bones, 1);
        // Vertex 1 is used, so the influence array has to be indexed by vertex, and the sixteen
        // elements are compared, including the bottom row and the translation.
        for (int e = 0; e < 16; ++e)
            EXPECT_NEAR(result.m_Data[e], m[e], 1e-6) << bones << " bones, element " << e;
    }
}

TEST(MeshSkinning, TheWholePassBlendsThenSkinsOrCopies)
{
    struct Vertex
    {
        Vector3f position, normal;
    };
    const Vertex source[2] = {{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {0, 1, 0}}};
    BlendShapeData shapes;
    const Vector3f dv[2] = {{0, 2, 0}, {0, 4, 0}};
    shapes.shapes.push_back(MeshBlendShape());
    shapes.AddFrameVertices(dv, nullptr, nullptr, shapes.shapes[0], 2);
    shapes.fullWeights.push_back(100);
    shapes.channels.push_back(MeshBlendShapeChannel{"up", 0, 0, 1});
    // Half of the frame's full weight of 100, so half of the delta applies: vertex 1 moves by (0,
    // 2, 0) to (1, 2, 0), and the bone's translation then takes it to (11, 2, 0).
    const float weight = 50;
    Palette palette;
    palette.m[0].SetIdentity();
    palette.m[0].SetTranslate(Vector3f(10, 0, 0));
    Influences in;
    in.one.assign(2, 0);

    Vertex out[2] = {};
    SkinMeshInfo info = MakeInfo(source, out, 2, kStreams[1], 1, palette, in);
    info.boneCount = 1;
    info.blendWeights = &weight;
    info.blendCount = 1;
    info.blendShapes = &shapes;
    SkinMesh(info);
    EXPECT_EQ(out[1].position, Vector3f(11, 2, 0));
    EXPECT_EQ(out[1].normal, Vector3f(0, 1, 0));

    // Blend shapes without bones: the blended copy.
    info.boneCount = 0;
    SkinMesh(info);
    // The palette still points at a matrix translating by 10 in x, yet x stays 1: with a bone
    // count of 0 that translation is not applied.
    EXPECT_EQ(out[1].position, Vector3f(1, 2, 0));

    // Neither: the source, positions turned by the first matrix's 3x3 part when there is one.
    info.blendCount = 0;
    info.palette = nullptr;
    SkinMesh(info);
    EXPECT_EQ(out[1].position, Vector3f(1, 0, 0));
    palette.m[0].SetScale(Vector3f(3, 1, 1));
    palette.m[0].m_Data[12] = 5; // translation is left out
    info.palette = palette.m;
    SkinMesh(info);
    // The scale turns x = 1 into 3; had the translation of 5 been applied, the result would be 8.
    EXPECT_EQ(out[1].position, Vector3f(3, 0, 0));

    // Without an output nothing happens.
    info.outputVertices = nullptr;
    SkinMesh(info);
}

TEST(MeshSkinning, ThePassWaitsForTheJobThatWritesThePalette)
{
    InitializeJobSystem(2);
    struct Vertex
    {
        Vector3f position;
    };
    const Vertex source[2] = {{{1, 2, 3}}, {{4, 5, 6}}};
    Palette palette;
    palette.m[0].SetIdentity();
    Influences in;
    in.one.assign(2, 0);
    Vertex out[2] = {};
    SkinMeshInfo info = MakeInfo(source, out, 2, kStreams[0], 1, palette, in);
    info.boneCount = 1;
    // The skin-matrix job finishes late: the pass must see its translation, not the identity.
    SubmitJob(info.fence, [](void* data) {
        // The delay makes it likely that SkinMesh starts before the palette is written; a pass
        // that did not wait would read the identity and leave z at 3 and 6. The job writes to a
        // matrix on the test's stack, so it has to finish before the test returns.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        static_cast<Matrix4x4f*>(data)->SetTranslate(Vector3f(0, 0, 10));
    }, &palette.m[0]);
    SkinMesh(info);
    // The pass has waited on the fence and left it empty, so the palette is no longer being
    // written when the job system shuts down.
    EXPECT_TRUE(info.fence.IsEmpty());
    ShutdownJobSystem();
    EXPECT_EQ(out[0].position, Vector3f(1, 2, 13));
    EXPECT_EQ(out[1].position, Vector3f(4, 5, 16));
}

TEST(RecalculateNormalsFromTriangles, FacesWeighByAreaAndUnreferencedVerticesStayZero)
{
    // A large triangle in the XY plane and a small one in the XZ plane share vertex 0; a
    // degenerate triangle adds nothing; vertex 5 is unreferenced; one triangle names vertex 9.
    const Vector3f positions[6] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, -1}, {1, 1, 1}, {7, 7, 7}};
    // Four triangles: the large one, the small one, one that repeats vertex 4, and one whose index
    // 9 lies past the six positions. The last has to be skipped whole, since its valid corners 0
    // and 1 would otherwise gain from memory outside the array.
    const uint32_t triangles[] = {0, 1, 2, 0, 3, 1, 4, 4, 0, 0, 1, 9};
    Vector3f normals[6];
    // The output starts as nines, so the zeros expected for vertices 4 and 5 have to be written by
    // the function.
    std::fill(normals, normals + 6, Vector3f(9, 9, 9));
    RecalculateNormalsFromTriangles(reinterpret_cast<const uint8_t*>(positions), sizeof(Vector3f), triangles, 6, 4,
                                    reinterpret_cast<uint8_t*>(normals), sizeof(Vector3f));
    // Face vectors (0, 0, 4) and (0, -2, 0): vertex 0 gets their normalised sum.
    const float s = 1.0f / std::sqrt(20.0f);
    // Cross products carry twice the triangle's area, so the larger face weighs more: (0, 0, 4) +
    // (0, -2, 0) = (0, -2, 4), whose length is the square root of 20.
    EXPECT_EQ(normals[0].x, 0.0f);
    EXPECT_NEAR(normals[0].y, -2 * s, 1e-6);
    EXPECT_NEAR(normals[0].z, 4 * s, 1e-6);
    EXPECT_EQ(normals[2], Vector3f(0, 0, 1));
    EXPECT_EQ(normals[3], Vector3f(0, -1, 0));
    // Vertex 4 appears in the degenerate triangle alone, so its sum is the zero vector;
    // normalising must leave it zero and not divide by its length.
    EXPECT_EQ(normals[4], Vector3f(0, 0, 0));
    EXPECT_EQ(normals[5], Vector3f(0, 0, 0));
}
