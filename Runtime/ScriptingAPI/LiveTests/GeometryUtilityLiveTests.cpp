// Bounds and GeometryUtility over the real runtime: a script takes the frustum planes of a
// camera's world-to-clip matrix, tests boxes against them and casts rays at a box, and every
// answer equals what the native routines give for the same inputs.
#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/GeometryUtility.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GfxDevice/ProjectionPlanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Runs the same geometry inputs through a managed probe and through the native routines and
// requires equal floats. BoxCenter and CameraWorldToClip supply the inputs, and NativeAnswers
// builds the expected list in the order in which the probe's Run fills its array. The probe makes
// its own boxes and rays, so a change to inputs or order here has to be made there too. Two
// further tests cover the refusal of bad arrays.
constexpr const char* kGeometryUtilityProbe = "Assembly - Probe.dll";

std::string GeometryTakeRaised()
{
    ScriptingInvocation take(kGeometryUtilityProbe, "", "GeometryProbe", "TakeRaised");
    ScriptingObjectPtr result = take.Invoke();
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str()
                             : "";
}

// Spreads indices 0 to 63 over a 4 x 4 x 4 grid: x changes fastest, then y, then depth. Index 0
// gives (-18, -12, 5) and index 63 gives (18, 12, -115). The integer divisions are intended.
Vector3f BoxCenter(int i)
{
    return Vector3f((i % 4 - 1.5f) * 12, ((i / 4) % 4 - 1.5f) * 8, 5.0f - (i / 16) * 40.0f);
}

Matrix4x4f CameraWorldToClip()
{
    Matrix4x4f projection, view, worldToClip;
    projection.SetPerspective(60, 16.0f / 9.0f, 0.3f, 1000);
    view.SetTRInverse(Vector3f(0, 1, 0), EulerToQuaternion(Vector3f(0.05f, 0.2f, 0)));
    // Projection on the left, so a world point meets the view matrix first.
    MultiplyMatrices4x4(projection, view, worldToClip);
    return worldToClip;
}

// What the probe's Run computes, from the native routines.
std::vector<float> NativeAnswers(const Matrix4x4f& worldToClip)
{
    std::vector<float> out;
    Plane frustum[kPlaneFrustumNum];
    ExtractProjectionPlanes(worldToClip, frustum);
    for (int i = 0; i < 64; ++i)
        out.push_back(
            GeometryUtility::TestPlanesAABB(frustum, 6, AABB(BoxCenter(i), Vector3f(1, 2, 1.5f))) ? 1 : 0);
    const AABB unit(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    for (int i = 0; i < 16; ++i)
    {
        const Ray ray(Vector3f(i % 4 - 1.5f, i / 4 - 1.5f, 10), Vector3f(0.1f * (i % 3 - 1), 0, -1));
        // Reset for each ray, so a miss that leaves it untouched still yields a defined number to
        // compare.
        float distance = 0;
        out.push_back(IntersectRayAABB(ray, unit, &distance) ? 1 : 0);
        out.push_back(distance);
    }
    // The first kind of plane holds the whole unit box (y + 100 is positive). Plane 35 puts it
    // outside, as x - 10 is at most -9. Its index is above 31, so a test of just the first 32
    // planes would wrongly answer 1.
    std::vector<Plane> many(40, Plane(Vector3f(0, 1, 0), 100));
    many[35] = Plane(Vector3f(1, 0, 0), -10);
    out.push_back(GeometryUtility::TestPlanesAABB(many.data(), 40, unit) ? 1 : 0);
    for (const Plane& p : frustum)
        out.insert(out.end(), {p.normal.x, p.normal.y, p.normal.z, p.distance});
    Vector3f closest;
    // The nearest point is (1, 0.5, -1), so the squared distance is 4 + 0 + 9 = 13.
    const float sqrDistance = CalculateClosestPoint(Vector3f(3, 0.5f, -4), unit, closest);
    out.insert(out.end(), {closest.x, closest.y, closest.z, sqrDistance});
    out.push_back(unit.IsInside(Vector3f(1, -1, 0.5f)) ? 1 : 0);
    const Vector3f positions[2] = {Vector3f(1, 2, 3), Vector3f(-1, 0, 5)};
    const AABB fitted = GeometryUtility::CalculateBounds(positions, 2, worldToClip);
    out.push_back(fitted.m_Center.x);
    out.push_back(fitted.m_Extent.z);
    return out;
}

TEST(GeometryUtilityLive, AScriptsFrustumAndRayTestsGiveTheNativeAnswers)
{
    Matrix4x4f worldToClip = CameraWorldToClip();
    ScriptingInvocation call(kGeometryUtilityProbe, "", "GeometryProbe", "Run");
    call.AddStruct(&worldToClip);
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
    // Checked before the null test so that a managed exception shows up in the output by its text.
    EXPECT_EQ(GeometryTakeRaised(), "");
    ASSERT_NE(array, nullptr);
    const std::vector<float> expected = NativeAnswers(worldToClip);
    // The loop below reads raw managed memory up to the expected size, so a different length has
    // to stop the test first.
    ASSERT_EQ(GetScriptingArrayLength(array), expected.size());
    const float* managed = static_cast<const float*>(ScriptingArrayElementAddress(array, 0, sizeof(float)));
    // Compared without tolerance: managed code must end up with exactly the native results.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(managed[i], expected[i]) << "answer " << i;

    // The cases mean something: some boxes are seen and some are not, some rays hit, from
    // outside (positive entry) and the 40-plane array is refused by its plane 35.
    int seen = 0, hits = 0;
    for (int i = 0; i < 64; ++i)
        seen += expected[i] == 1;
    for (int i = 0; i < 16; ++i)
        hits += expected[64 + 2 * i] == 1;
    EXPECT_GT(seen, 4);
    EXPECT_LT(seen, 60);
    EXPECT_GT(hits, 0);
    EXPECT_LT(hits, 16);
    EXPECT_EQ(expected[64 + 32], 0.0f);
    // Ray 5 starts at (-0.5, -0.5, 10) with direction (0.1, 0, -1) and meets the face z = 1 after
    // 9 steps of that direction, at x = 0.4. The exact 9 also shows that the direction is not
    // normalized.
    EXPECT_EQ(expected[64 + 2 * 5 + 1], 9.0f);
}

TEST(GeometryUtilityLive, CalculateBoundsRefusesAMissingOrEmptyArray)
{
    struct Case
    {
        int size;
        const char* raised;
    };
    // A size of -1 stands for a null array, which raises a different exception from an empty one.
    // The probe returns 0 on success and -1 when refused.
    const Case cases[] = {
        {-1, "System.ArgumentNullException: positions"},
        {0, "System.ArgumentException: Zero-sized array is not allowed."},
        {3, ""},
    };
    for (const Case& c : cases)
    {
        ScriptingInvocation call(kGeometryUtilityProbe, "", "GeometryProbe", "CalculateBoundsOf");
        call.AddInt(c.size);
        EXPECT_EQ(call.InvokeReturningInt(), c.size > 0 ? 0 : -1) << c.size;
        EXPECT_EQ(GeometryTakeRaised(), c.raised) << c.size;
    }
}
// The managed side always passes six planes; a shorter array is refused before anything is written.
TEST(GeometryUtilityLive, ExtractPlanesRefusesAnArrayShorterThanSix)
{
    struct Case
    {
        int size;
        int written;
        const char* raised;
    };
    // Longer arrays are accepted, but six planes are written whatever the length: size 8 still
    // reports 6.
    const Case cases[] = {
        {-1, -1, "System.ArgumentNullException: planes"},
        {5, -1, "System.ArgumentException: Planes array must be of length 6."},
        {6, 6, ""},
        {8, 6, ""},
    };
    for (const Case& c : cases)
    {
        ScriptingInvocation call(kGeometryUtilityProbe, "", "GeometryProbe", "ExtractPlanesInto");
        call.AddInt(c.size);
        EXPECT_EQ(call.InvokeReturningInt(), c.written) << c.size;
        EXPECT_EQ(GeometryTakeRaised(), c.raised) << c.size;
    }
}
} // namespace
