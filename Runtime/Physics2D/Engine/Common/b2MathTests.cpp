/*
 * Checks the value types of the math header and the routines behind them: defined starting bits,
 * bit-exact hashes, transforms, boxes, sweeps and small matrices. Most numeric results are
 * verified by a round trip or by a second route to the same answer, with a tolerance for float
 * rounding. Exact comparison is kept for values that must be untouched, copied, zero or
 * bit-identical.
 */
#include "Runtime/Physics2D/Engine/Common/b2Math.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

namespace
{
// Builds T in storage full of garbage, as a record in recycled block memory would be.
template <typename T>
struct InDirtyStorage
{
    // The placement new has no parentheses on purpose: T() would first zero the storage of a type
    // whose default constructor is not user-provided, and a field without an initializer would
    // then go unnoticed.
    InDirtyStorage()
    {
        memset(bytes, 0xA5, sizeof(bytes));
        value = new (bytes) T;
    }
    alignas(T) unsigned char bytes[sizeof(T)];
    // Points into this object's own bytes, so a copy of the struct would still refer to the
    // source's storage.
    T* value;
};
} // namespace

TEST(b2Math, RecordsStartFromDefinedBitsSoTheirHashesAgree)
{
    EXPECT_EQ(b2Hash(*InDirtyStorage<b2Vec2>().value, 1), b2Hash(b2Vec2(0.0f, 0.0f), 1));
    b2Rot identity;
    identity.SetIdentity();
    // The default rotation is s = 0, c = 1, so the reference is the identity and not all zero
    // bits.
    EXPECT_EQ(b2Hash(*InDirtyStorage<b2Rot>().value, 1), b2Hash(identity, 1));
    b2Transform xf;
    xf.SetIdentity();
    EXPECT_EQ(b2Hash(*InDirtyStorage<b2Transform>().value, 1), b2Hash(xf, 1));
    b2Sweep zero;
    // Zero bytes are +0.0f in every field, which gives a reference that does not depend on the
    // initializers under test.
    memset(static_cast<void*>(&zero), 0, sizeof(zero));
    EXPECT_EQ(b2Hash(*InDirtyStorage<b2Sweep>().value, 1), b2Hash(zero, 1));
}

TEST(b2Math, HashesSeeEveryBitOfEveryFloat)
{
    b2Sweep sweep;
    sweep.localCenter.Set(0.25f, -0.5f);
    sweep.c0.Set(1.0f, 2.0f);
    sweep.c.Set(3.0f, 4.0f);
    sweep.a0 = 0.5f;
    sweep.a = 0.75f;
    sweep.alpha0 = 0.125f;
    const uint64_t base = b2Hash(sweep, 7);
    EXPECT_EQ(b2Hash(sweep, 7), base);
    EXPECT_NE(b2Hash(sweep, 8), base) << "the seed chains hashes";

    // The same nine fields that b2Hash reads for a sweep; a field added there needs an entry here
    // to be covered.
    float* fields[] = {&sweep.localCenter.x, &sweep.localCenter.y, &sweep.c0.x, &sweep.c0.y,
                       &sweep.c.x,           &sweep.c.y,           &sweep.a0,   &sweep.a,
                       &sweep.alpha0};
    for (float* field : fields)
    {
        // Every field is below 10, so nextafter moves each one up by a single step. Restoring it
        // afterwards means each pass differs from base in one field only.
        const float saved = *field;
        *field = std::nextafter(saved, 10.0f);
        EXPECT_NE(b2Hash(sweep, 7), base) << "one ulp of field " << (field - fields[0]);
        *field = saved;
    }

    // 0.0f == -0.0f holds, but the sign bit differs.
    EXPECT_NE(b2Hash(b2Vec2(0.0f, 1.0f), 0), b2Hash(b2Vec2(-0.0f, 1.0f), 0)) << "bit for bit, not by value";
    EXPECT_NE(b2Hash(b2Vec2(1.0f, 2.0f), 0), b2Hash(b2Vec2(2.0f, 1.0f), 0)) << "field order counts";
    b2Transform xf(b2Vec2(1.0f, 2.0f), b2Rot(0.3f));
    b2Transform moved = xf;
    moved.q.Set(0.3000001f);
    // Both positions are equal, so the difference can come only from the rotation.
    EXPECT_NE(b2Hash(xf, 0), b2Hash(moved, 0));
    EXPECT_EQ(b2Hash(xf.q, 0), b2Hash(b2Rot(0.3f), 0));
}

TEST(b2Math, VectorNormalizeLeavesTinyVectorsAlone)
{
    b2Vec2 tiny(1e-8f, 0.0f);
    // The 0 tells the caller that no scaling took place; x is compared exactly because it must not
    // have been written.
    EXPECT_EQ(tiny.Normalize(), 0.0f);
    EXPECT_EQ(tiny.x, 1e-8f);

    b2Vec2 v(3.0f, 4.0f);
    EXPECT_FLOAT_EQ(v.Normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
}

TEST(b2Math, TransformsAndTheirInverses)
{
    // Both transforms have a translation and a rotation, so applying the two in the wrong order
    // would change the results.
    const b2Transform xfA(b2Vec2(1.0f, -2.0f), b2Rot(0.7f));
    const b2Transform xfB(b2Vec2(-3.0f, 0.5f), b2Rot(-1.2f));
    const b2Vec2 p(0.3f, 2.0f);

    const b2Vec2 back = b2MulT(xfA, b2Mul(xfA, p));
    EXPECT_NEAR(back.x, p.x, 1e-5f);
    EXPECT_NEAR(back.y, p.y, 1e-5f);

    // B in A's frame maps B's points as A's inverse after B would.
    const b2Vec2 viaRelative = b2Mul(b2MulT(xfA, xfB), p);
    const b2Vec2 direct = b2MulT(xfA, b2Mul(xfB, p));
    EXPECT_NEAR(viaRelative.x, direct.x, 1e-5f);
    EXPECT_NEAR(viaRelative.y, direct.y, 1e-5f);

    const b2Rot q(b2_pi / 2.0f);
    const b2Vec2 turned = b2Mul(q, b2Vec2(1.0f, 0.0f));
    // b2_pi / 2 is a rounded value, so its cosine is not exactly 0 and a tolerance is needed.
    EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
    EXPECT_NEAR(turned.y, 1.0f, 1e-6f) << "angles grow counter-clockwise";
    // (s * y, -s * x) = (2 * 3, -2 * 2) = (6, -4). With the scalar first, both signs flip.
    EXPECT_EQ(b2Cross(b2Vec2(2.0f, 3.0f), 2.0f), b2Vec2(6.0f, -4.0f));
    EXPECT_EQ(b2Cross(2.0f, b2Vec2(2.0f, 3.0f)), b2Vec2(-6.0f, 4.0f));
}

TEST(b2Math, BoxesTouchingAtAnEdgeOverlap)
{
    b2AABB a;
    a.lowerBound.Set(0.0f, 0.0f);
    a.upperBound.Set(1.0f, 2.0f);
    b2AABB b;
    b.lowerBound.Set(1.0f, 0.5f);
    b.upperBound.Set(3.0f, 1.0f);
    // The gap in x is 1 - 1 = 0, and only a gap above 0 separates boxes.
    EXPECT_TRUE(b2TestOverlap(a, b));
    b.lowerBound.x = 1.0001f;
    EXPECT_FALSE(b2TestOverlap(a, b));

    EXPECT_FLOAT_EQ(a.GetPerimeter(), 6.0f);
    b2AABB both;
    // The union runs from (0, 0) to (3, 2), so a, which ends at x = 1, cannot contain it.
    both.Combine(a, b);
    EXPECT_TRUE(both.Contains(a));
    EXPECT_TRUE(both.Contains(b));
    EXPECT_FALSE(a.Contains(both));
}

TEST(b2Sweep, NormalizeShiftsBothAnglesByWholeTurns)
{
    struct Case
    {
        float a0, a, expectedA0, expectedA;
    };
    const float twoPi = 6.2831855f;
    // One turn down, one turn up, and no shift. In the last case a0 is already in range, so a
    // stays at 20 although it exceeds a full turn: a0 alone decides the shift.
    const Case cases[] = {
        {7.0f, 8.0f, 7.0f - twoPi, 8.0f - twoPi},
        {-0.5f, -1.0f, -0.5f + twoPi, -1.0f + twoPi},
        {1.0f, 20.0f, 1.0f, 20.0f},
    };
    for (const Case& c : cases)
    {
        b2Sweep sweep;
        sweep.a0 = c.a0;
        sweep.a = c.a;
        sweep.Normalize();
        EXPECT_FLOAT_EQ(sweep.a0, c.expectedA0) << c.a0;
        EXPECT_FLOAT_EQ(sweep.a, c.expectedA) << c.a0;
    }
}

TEST(b2Sweep, TransformPlacesTheCentreOfMassOnTheInterpolatedPath)
{
    b2Sweep sweep;
    sweep.localCenter.Set(1.0f, 0.0f);
    sweep.c0.Set(0.0f, 0.0f);
    sweep.c.Set(2.0f, 4.0f);
    sweep.a0 = 0.0f;
    sweep.a = b2_pi;

    b2Transform xf;
    // Halfway, the centre of mass is at (1, 2) and the angle is pi/2. The local centre (1, 0)
    // turns into (0, 1), which puts the body origin at (1, 1).
    sweep.GetTransform(&xf, 0.5f);
    EXPECT_NEAR(xf.q.GetAngle(), 0.5f * b2_pi, 1e-6f);
    // The body origin sits so that its local centre lands on (1, 2).
    const b2Vec2 centre = b2Mul(xf, sweep.localCenter);
    EXPECT_NEAR(centre.x, 1.0f, 1e-6f);
    EXPECT_NEAR(centre.y, 2.0f, 1e-6f);
}

TEST(b2Mat, SingularMatricesSolveAndInvertToZero)
{
    // The second column is twice the first: 1 * 4 - 2 * 2 = 0. Some entries of the inverse come
    // out as -0, which still equals 0 in these comparisons.
    const b2Mat22 singular(b2Vec2(1.0f, 2.0f), b2Vec2(2.0f, 4.0f));
    const b2Mat22 inverse = singular.GetInverse();
    EXPECT_EQ(inverse.ex, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(inverse.ey, b2Vec2(0.0f, 0.0f));

    // The third column is the sum of the first two, so the determinant is exactly 0.
    const b2Mat33 flat(b2Vec3(1.0f, 0.0f, 0.0f), b2Vec3(0.0f, 1.0f, 0.0f), b2Vec3(1.0f, 1.0f, 0.0f));
    const b2Vec3 x = flat.Solve33(b2Vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(x.x, 0.0f);
    EXPECT_EQ(x.y, 0.0f);
    EXPECT_EQ(x.z, 0.0f);
    b2Mat33 inverse33;
    b2Mat33(b2Vec3(1.0f, 2.0f, 0.0f), b2Vec3(2.0f, 4.0f, 0.0f), b2Vec3(0.0f, 0.0f, 1.0f))
        .GetInverse22(&inverse33);
    EXPECT_EQ(inverse33.ex.x, 0.0f);
    EXPECT_EQ(inverse33.ey.y, 0.0f);
}

TEST(b2Mat, SolvesAndInversesOfRegularMatrices)
{
    // A symmetric positive definite matrix, as the joints build.
    const b2Mat33 K(b2Vec3(4.0f, 1.0f, 0.5f), b2Vec3(1.0f, 3.0f, 0.25f), b2Vec3(0.5f, 0.25f, 2.0f));
    const b2Vec3 b(1.0f, -2.0f, 0.5f);
    const b2Vec3 x = K.Solve33(b);
    // Multiplying back checks the solution without hard-coding its digits.
    const b2Vec3 check = b2Mul(K, x);
    EXPECT_NEAR(check.x, b.x, 1e-5f);
    EXPECT_NEAR(check.y, b.y, 1e-5f);
    EXPECT_NEAR(check.z, b.z, 1e-5f);

    b2Mat33 inverse;
    K.GetSymInverse33(&inverse);
    const b2Vec3 viaInverse = b2Mul(inverse, b);
    EXPECT_NEAR(viaInverse.x, x.x, 1e-5f);
    EXPECT_NEAR(viaInverse.y, x.y, 1e-5f);
    EXPECT_NEAR(viaInverse.z, x.z, 1e-5f);
    // Exact equality is right here, because GetSymInverse33 copies these entries from one half to
    // the other.
    EXPECT_EQ(inverse.ex.y, inverse.ey.x);
    EXPECT_EQ(inverse.ex.z, inverse.ez.x);
    EXPECT_EQ(inverse.ey.z, inverse.ez.y);

    // The block is 4, 1, 1, 3 with determinant 11, so the solution is (5/11, -9/11).
    const b2Vec2 x2 = K.Solve22(b2Vec2(1.0f, -2.0f));
    const b2Vec2 check2 = b2Mul22(K, x2);
    EXPECT_NEAR(check2.x, 1.0f, 1e-5f);
    EXPECT_NEAR(check2.y, -2.0f, 1e-5f);

    b2Mat33 inverse22;
    K.GetInverse22(&inverse22);
    const b2Vec2 viaInverse22 = b2Mul22(inverse22, b2Vec2(1.0f, -2.0f));
    EXPECT_NEAR(viaInverse22.x, x2.x, 1e-5f);
    EXPECT_NEAR(viaInverse22.y, x2.y, 1e-5f);
    EXPECT_EQ(inverse22.ez.z, 0.0f);
    EXPECT_EQ(inverse22.ex.z, 0.0f);

    // Determinant 2 * 3 - 1 * 1 = 5, so both routes should give (0.4, 0.2) for the right-hand side
    // (1, 1).
    const b2Mat22 A(b2Vec2(2.0f, 1.0f), b2Vec2(1.0f, 3.0f));
    const b2Vec2 y = b2Mul(A.GetInverse(), b2Vec2(1.0f, 1.0f));
    const b2Vec2 solved = A.Solve(b2Vec2(1.0f, 1.0f));
    EXPECT_NEAR(y.x, solved.x, 1e-6f);
    EXPECT_NEAR(y.y, solved.y, 1e-6f);
    const b2Vec2 back = b2Mul(A, y);
    EXPECT_NEAR(back.x, 1.0f, 1e-6f);
    EXPECT_NEAR(back.y, 1.0f, 1e-6f);
}
