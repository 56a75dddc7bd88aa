// The strided copy kernels of the channel setters and readers, and the normal and tangent
// transforms of mesh copying, alone and through Mesh::CopyTransformed.
#include "Runtime/Meshes/MeshChannelKernels.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
constexpr uint32_t kStride = 20; // wider than any element, not a multiple of 8
// Packed sources hold at most 48, so a copied byte can never be mistaken for the sentinel.
constexpr uint8_t kSentinel = 0xA5;
constexpr uint32_t kCount = 3;

// A strided buffer whose gaps hold the sentinel: a kernel writing past an element shows there.
std::vector<uint8_t> StridedBuffer()
{
    // The buffer is 61 bytes: three strides of 20 and one extra byte that shows a write past the
    // last stride.
    return std::vector<uint8_t>(kStride * kCount + 1, kSentinel);
}

// Checks every byte that belongs to no element. A failed ASSERT_EQ leaves only this helper, so the
// calling test goes on after the first bad byte is reported.
void ExpectGapsUntouched(const std::vector<uint8_t>& strided, size_t elementBytes)
{
    for (size_t i = 0; i < strided.size(); ++i)
    {
        // The second condition is needed for the tail: byte 60 gives 60 % 20 == 0 and would
        // otherwise pass for the start of an element.
        if (i % kStride >= elementBytes || i >= kStride * kCount)
        {
            ASSERT_EQ(strided[i], kSentinel) << "byte " << i;
        }
    }
}

// Packed bytes 1, 2, 3, ... as the contiguous source.
std::vector<uint8_t> Packed(size_t elementBytes)
{
    // The largest case is 16 * 3 = 48 bytes, so the values fit in a byte without wrapping and are
    // all different, which exposes an element copied from the wrong place.
    std::vector<uint8_t> bytes(elementBytes * kCount);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i + 1);
    return bytes;
}

// One row of the table below. The kernel wrapper takes source and destination only; count and
// stride are the constants above, so the signatures of the different kernels fit one type.
struct ToStridedCase
{
    const char* name;
    size_t elementBytes;
    std::function<void(const uint8_t*, uint8_t*)> kernel;
};

TEST(MeshChannelKernels, ContiguousToStridedCopiesFillEachElementAndNothingBetween)
{
    const ToStridedCase cases[] = {
        {"Vector3", 12,
         [](const uint8_t* s, uint8_t* d) { CopyVector3ToStrided(reinterpret_cast<const Vector3f*>(s), kCount, d, kStride); }},
        {"Vector4", 16, [](const uint8_t* s, uint8_t* d) { CopyVector4ToStrided(s, kCount, d, kStride); }},
        {"Vector2", 8,
         [](const uint8_t* s, uint8_t* d) { CopyVector2ToStrided(reinterpret_cast<const Vector2f*>(s), kCount, d, kStride); }},
        {"Color32", 4,
         [](const uint8_t* s, uint8_t* d) {
             CopyColor32ToStrided(reinterpret_cast<const ColorRGBA32*>(s), kCount, d, kStride);
         }},
        {"Color32 through no function", 4,
         [](const uint8_t* s, uint8_t* d) { TransformColor32Strided(s, 4, kCount, d, kStride, nullptr); }},
    };
    for (const ToStridedCase& c : cases)
    {
        // Adds the row's name to any failure in this iteration, including those raised inside
        // ExpectGapsUntouched.
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> source = Packed(c.elementBytes);
        std::vector<uint8_t> strided = StridedBuffer();
        c.kernel(source.data(), strided.data());
        for (uint32_t e = 0; e < kCount; ++e)
            EXPECT_EQ(std::memcmp(strided.data() + e * kStride, source.data() + e * c.elementBytes, c.elementBytes), 0)
                << "element " << e;
        // Even the widest element, 16 bytes, leaves four gap bytes per stride to check.
        ExpectGapsUntouched(strided, c.elementBytes);
    }
}

// Checks the opposite direction, from strided memory into a packed array, together with unaligned
// reads.
TEST(MeshChannelKernels, StridedToContiguousVector3CopyPacksTheElements)
{
    std::vector<uint8_t> strided = StridedBuffer();
    const Vector3f values[kCount] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (uint32_t e = 0; e < kCount; ++e)
        std::memcpy(strided.data() + e * kStride, &values[e], sizeof(Vector3f));
    Vector3f packed[kCount + 1];
    // The extra element is a guard: it changes if the kernel writes more than kCount vectors.
    packed[kCount] = Vector3f(-1, -1, -1);
    // Odd offset: the kernels assume no alignment.
    std::vector<uint8_t> shifted(strided.size() + 1);
    // Moving everything up by one byte places the elements at offsets 1, 21 and 41 of the new
    // buffer.
    std::memcpy(shifted.data() + 1, strided.data(), strided.size());
    CopyVector3FromStrided(shifted.data() + 1, kStride, kCount, packed);
    for (uint32_t e = 0; e < kCount; ++e)
        EXPECT_EQ(packed[e], values[e]);
    EXPECT_EQ(packed[kCount], Vector3f(-1, -1, -1));
}

// The steps build on one another: the strided buffer is filled in exchanged order, read back, then
// exchanged in place, and the float conversions at the end read what that last step left.
TEST(MeshChannelKernels, ColourPathsExchangeRedAndBlueOnlyThroughTheFunction)
{
    const ColorRGBA32 rgba[kCount] = {{255, 0, 51, 102}, {1, 2, 3, 4}, {10, 20, 30, 40}};
    // contiguous -> strided, through the exchange: the device's order.
    std::vector<uint8_t> strided = StridedBuffer();
    TransformColor32Strided(reinterpret_cast<const uint8_t*>(rgba), 4, kCount, strided.data(), kStride,
                            &SwapColor32RedBlue);
    // The third colour (10, 20, 30, 40) is stored as 30, 20, 10, 40 from byte 40 on.
    EXPECT_EQ(strided[kStride * 2 + 0], 30);
    EXPECT_EQ(strided[kStride * 2 + 2], 10);
    ExpectGapsUntouched(strided, 4);

    // strided -> contiguous, back to R, G, B, A.
    ColorRGBA32 back[kCount];
    TransformColor32Strided(strided.data(), kStride, kCount, reinterpret_cast<uint8_t*>(back), 4, &SwapColor32RedBlue);
    for (uint32_t e = 0; e < kCount; ++e)
        EXPECT_EQ(back[e], rgba[e]);

    // strided -> strided in place.
    TransformColor32Strided(strided.data(), kStride, kCount, strided.data(), kStride, &SwapColor32RedBlue);
    // Element 1 was stored as 3, 2, 1, 4; the second exchange, done in place, must restore 1, 2,
    // 3, 4.
    EXPECT_EQ(std::memcmp(strided.data() + kStride, &rgba[1], 4), 0);

    // To floats over 255, with and without the exchange first.
    ColorRGBAf floats[kCount];
    // The buffer is back in R, G, B, A order here, so the first colour (255, 0, 51, 102) converts
    // directly: 51 / 255 = 0.2 and 102 / 255 = 0.4.
    ConvertColor32ToFloats(strided.data(), kStride, kCount, floats, nullptr);
    EXPECT_FLOAT_EQ(floats[0].r, 1.0f);
    EXPECT_FLOAT_EQ(floats[0].g, 0.0f);
    EXPECT_FLOAT_EQ(floats[0].b, 0.2f);
    EXPECT_FLOAT_EQ(floats[0].a, 0.4f);
    ConvertColor32ToFloats(strided.data(), kStride, kCount, floats, &SwapColor32RedBlue);
    // With the exchange first, (255, 0, 51, 102) is converted as (51, 0, 255, 102), so the 0.2
    // moves to red and the 1.0 to blue.
    EXPECT_FLOAT_EQ(floats[0].r, 0.2f);
    EXPECT_FLOAT_EQ(floats[0].b, 1.0f);
    EXPECT_FLOAT_EQ(floats[2].r, 30 / 255.0f);
}

// Only the diagonal differs from the identity, so the result does not depend on row or column
// order.
Matrix3x3f Scale(float x, float y, float z)
{
    Matrix3x3f m;
    m.SetIdentity();
    m.Get(0, 0) = x;
    m.Get(1, 1) = y;
    m.Get(2, 2) = z;
    return m;
}

// Compares with a small absolute tolerance, because normalising and rotating round the floats.
void ExpectNearVector(const Vector3f& got, const Vector3f& expected)
{
    EXPECT_NEAR(got.x, expected.x, 1e-6f);
    EXPECT_NEAR(got.y, expected.y, 1e-6f);
    EXPECT_NEAR(got.z, expected.z, 1e-6f);
}

TEST(MeshChannelKernels, TransformedNormalsAreUnitOrZeroAndStopAtTheSourceEnd)
{
    // Element 3 lies past the end given and must stay as it was.
    const Vector3f normals[4] = {{1, 0, 0}, {0, 0, 0}, {1e-6f, 0, 0}, {0, 1, 0}};
    std::vector<uint8_t> out = StridedBuffer();
    // The helper's 61 bytes do not cover a fourth slot; growing to 80 gives the skipped element a
    // full stride that can be checked.
    out.resize(kStride * 4, kSentinel);
    const uint8_t* source = reinterpret_cast<const uint8_t*>(normals);
    // The end pointer is 36 bytes in, so exactly three of the four packed normals are read.
    TransformNormals(Scale(3, 1, 1), source, sizeof(Vector3f), source + 3 * sizeof(Vector3f), out.data(), kStride);
    Vector3f got[3];
    for (int e = 0; e < 3; ++e)
        std::memcpy(&got[e], out.data() + e * kStride, sizeof(Vector3f));
    ExpectNearVector(got[0], Vector3f(1, 0, 0)); // scaled by 3, then back to unit length
    // A zero normal must stay zero; dividing by its length would give NaN.
    EXPECT_EQ(got[1], Vector3f(0, 0, 0));
    // The scale makes this 3e-6 long, still below the threshold.
    EXPECT_EQ(got[2], Vector3f(0, 0, 0)) << "a result not above 1e-5 long is zero";
    for (size_t i = 3 * kStride; i < out.size(); ++i)
        ASSERT_EQ(out[i], kSentinel) << "byte " << i;

    // Tangents: the same on xyz, the sign copied; a rotation of 90 degrees about z.
    const Vector4f tangents[2] = {{1, 0, 0, -1}, {0, 0, 0, 1}};
    Matrix3x3f rotate;
    // A quarter turn about z takes (1, 0, 0) to (0, 1, 0), apart from rounding in the float angle.
    rotate.SetAxisAngle(Vector3f(0, 0, 1), float(M_PI / 2));
    Vector4f rotated[2];
    const uint8_t* t = reinterpret_cast<const uint8_t*>(tangents);
    TransformTangents(rotate, t, sizeof(Vector4f), t + sizeof(tangents), reinterpret_cast<uint8_t*>(rotated),
                      sizeof(Vector4f));
    ExpectNearVector(Vector3f(rotated[0].x, rotated[0].y, rotated[0].z), Vector3f(0, 1, 0));
    EXPECT_EQ(rotated[0].w, -1.0f);
    EXPECT_EQ(Vector3f(rotated[1].x, rotated[1].y, rotated[1].z), Vector3f(0, 0, 0));
    // The sign survives even where the direction collapsed to zero.
    EXPECT_EQ(rotated[1].w, 1.0f);
}

// Through the mesh: a copy under a non-uniform scale has normals along the inverse transpose,
// of unit length, and keeps its tangents' signs.
TEST(MeshChannelKernels, CopyTransformedTurnsNormalsByTheInverseTransposeAndKeepsTangentSigns)
{
    // Comes before the first Produce call, which creates the meshes through the object system.
    EnsureObjectModelInitialized();
    auto produce = [] {
        return static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    };
    Mesh* source = produce();
    Mesh* copy = produce();
    const Vector3f positions[2] = {{0, 0, 0}, {1, 1, 0}};
    // h * h + h * h = 1, so the diagonal normal and tangent below start at unit length.
    const float h = std::sqrt(0.5f);
    const Vector3f normals[2] = {{h, h, 0}, {0, 0, 0}};
    const Vector4f tangents[2] = {{h, -h, 0, -1}, {0, 0, 1, 1}};
    source->SetVertices(positions, 2);
    source->SetNormals(normals, 2);
    source->SetTangents(tangents, 2);
    Matrix4x4f scale;
    scale.SetIdentity();
    // Stretches x only. The inverse transpose then has 0.5 on x and 1 on y and z, which sets it
    // apart from the scale itself; a uniform scale would give the same directions with either.
    scale.Get(0, 0) = 2.0f;
    copy->CopyTransformed(*source, scale);

    Vector3f n[2];
    copy->ExtractChannelAsFloats(kShaderChannelNormal, &n[0].x, 3);
    // (h, h, 0) becomes (h / 2, h, 0), which points along (0.5, 1, 0), about (0.447, 0.894, 0) at
    // unit length.
    ExpectNearVector(n[0], Normalize(Vector3f(0.5f, 1, 0)));
    EXPECT_EQ(n[1], Vector3f(0, 0, 0));
    Vector4f t[2];
    copy->ExtractChannelAsFloats(kShaderChannelTangent, &t[0].x, 4);
    // The expected tangent follows the same matrix as the normal: the scale itself would have
    // pointed it along (2, -1, 0).
    ExpectNearVector(Vector3f(t[0].x, t[0].y, t[0].z), Normalize(Vector3f(0.5f, -1, 0)));
    EXPECT_EQ(t[0].w, -1.0f);
    EXPECT_EQ(t[1].w, 1.0f);
    Vector3f p[2];
    copy->ExtractVertexArray(p);
    // Positions take the scale directly, so x = 2 * 1 = 2.
    EXPECT_EQ(p[1], Vector3f(2, 1, 0));
    // The checks above are all EXPECT macros, which do not leave the test on failure, so both
    // meshes are still deleted.
    DeleteObjectImmediate(copy);
    DeleteObjectImmediate(source);
}
} // namespace
