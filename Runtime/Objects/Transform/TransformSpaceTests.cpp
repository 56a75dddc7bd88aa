/*
 * Checks the world-space walks and the local setters on small trees of fake transforms. Walks are
 * compared with hand-computed values, with the matrix functions and with their own inverses;
 * setters are judged by their return value, the stored local values and the bits left in
 * systemChanged. A typical test fills in the nodes, calls Build on the root, and then addresses
 * the transforms by Index. The later tests cover mirrored scales and moving a world pose from one
 * parent to another.
 */
#include "Runtime/Core/Math/MathTestSupport.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformSpace.h"
#include "Runtime/Objects/Transform/TransformTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// For values that pass through few operations; comparisons of chained matrix products use the
// looser 1e-4.
constexpr float kTolerance = 1e-5f;

// Sets up change dispatch around each test. The tree is a member, so it outlives TearDown, which
// googletest runs before destroying the fixture.
class TransformSpaceTest : public ::testing::Test
{
protected:
    void SetUp() override { InitializeTransformChangeDispatch(); }
    void TearDown() override { CleanupTransformChangeDispatch(); }

    // Takes the root node of a tree. Node values are filled in before this call; later edits go to
    // localTransforms directly.
    static TransformHierarchy& Build(FakeTransform* node)
    {
        return *BuildHierarchyFromRoot(AsTransform(node));
    }
    // Used after Build, when the node's place in the hierarchy is settled.
    static int32_t Index(const FakeTransform* node) { return node->access.index; }

    // Distinct bits per interest and everyone watching, so a setter's mask shows in systemChanged.
    static void WatchEverything(TransformHierarchy& h)
    {
        // One bit per interest makes a mask readable as a sum: 1 is a move, 3 a move and a turn, 7
        // all three.
        h.positionInterest = 1;
        h.rotationInterest = 2;
        h.scaleInterest = 4;
        for (uint32_t i = 0; i < h.capacity; ++i)
        {
            // 7 is 1 | 2 | 4, so no mark is filtered out. The loop runs over the whole capacity,
            // and the cleared systemChanged gives the first setter a known start.
            h.systemInterested[i] = 7;
            h.systemChanged[i] = 0;
        }
    }

    FakeTransformTree tree;
};

// Angles in degrees, with the default rotation order of EulerToQuaternion.
Quaternionf Euler(float x, float y, float z)
{
    return EulerToQuaternion(Vector3f(x, y, z) * kDeg);
}

Vector3f XYZ(const Vector4f& v)
{
    return {v.x, v.y, v.z};
}

bool AllFinite(const Matrix4x4f& m)
{
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i]))
            return false;
    return true;
}

TEST_F(TransformSpaceTest, ScaledParentPlacesChildAndInverseWalkReturnsToOrigin)
{
    FakeTransform* parent = tree.Add(nullptr, {5, 1, 0}, {2, 2, 2});
    FakeTransform* child = tree.Add(parent, {1, 0, 0});
    const TransformHierarchy& h = Build(parent);

    const Vector3f world = CalculateGlobalPosition(h, Index(child));
    // The parent doubles the child's offset of 1 and adds its own 5, giving x = 7; y comes from
    // the parent alone.
    EXPECT_TRUE(Vector3Near(world, {7, 1, 0}, kTolerance));
    // The child's world position is the origin of its own space, so walking back down must give
    // zero.
    EXPECT_TRUE(Vector3Near(InverseTransformPointFromRoot(h, Index(child), world), {0, 0, 0}, kTolerance));
    EXPECT_TRUE(Vector3Near(TransformPointUpward(h, Index(child), {0, 0, 0}), world, kTolerance));
    // The parent's scale doubles the vector, and its translation of (5, 1, 0) must not show up.
    EXPECT_TRUE(Vector3Near(TransformVectorUpward(h, Index(child), {1, 0, 0}), {2, 0, 0}, kTolerance));
    EXPECT_TRUE(
        Vector3Near(InverseTransformVectorFromRoot(h, Index(child), {2, 0, 0}), {1, 0, 0}, kTolerance));
}

// Rotated, non-uniformly scaled three-level chain: every walk must agree with the matrices.
TEST_F(TransformSpaceTest, WalksAgreeWithTheMatricesAndTheirInverses)
{
    // Scales differ per axis and rotations are not aligned, so a swapped factor or a wrong level
    // order shifts the results well beyond the tolerance.
    FakeTransform* root = tree.Add(nullptr, {1, 2, 3}, {1, 2, 3});
    root->q = Euler(10, 20, 30);
    FakeTransform* mid = tree.Add(root, {-2, 0, 1}, {0.5f, 0.5f, 2});
    mid->q = Euler(-40, 5, 70);
    FakeTransform* leaf = tree.Add(mid, {0, 3, -1}, {1.5f, 1, 1});
    leaf->q = Euler(15, -60, 0);
    const TransformHierarchy& h = Build(root);
    const int32_t a = Index(leaf);

    const Matrix4x4f l2w = CalculateLocalToWorldMatrix(h, a);
    const Matrix4x4f w2l = CalculateWorldToLocalMatrix(h, a);
    Matrix4x4f product;
    // Each matrix is built by its own walk, so a product near the identity checks that the two
    // multiply in opposite orders.
    Matrix3x4MultiplyAffine(l2w, w2l, product);
    EXPECT_TRUE(MatrixNear(product, Identity4x4(), 1e-4f));
    // Compared exactly: the bottom row of an affine matrix is set to constants and should not pick
    // up rounding.
    EXPECT_EQ(l2w.Get(3, 0), 0.0f);
    EXPECT_EQ(l2w.Get(3, 3), 1.0f);

    const Vector3f p{0.3f, -1.2f, 2.0f};
    const Vector3f world = TransformPointUpward(h, a, p);
    // The point walk and the matrix must agree on scale, rotation and translation at each of the
    // three levels.
    EXPECT_TRUE(Vector3Near(world, l2w.MultiplyPoint3(p), 1e-4f));
    EXPECT_TRUE(Vector3Near(InverseTransformPointFromRoot(h, a, world), p, 1e-4f));
    EXPECT_TRUE(Vector3Near(TransformVectorUpward(h, a, p), l2w.MultiplyVector3(p), 1e-4f));
    // The origin of leaf space maps to its world position, although CalculateGlobalPosition starts
    // from the leaf's t and skips its rotation and scale.
    EXPECT_TRUE(Vector3Near(CalculateGlobalPosition(h, a), l2w.MultiplyPoint3({0, 0, 0}), 1e-4f));

    Matrix3x3f linear;
    // The linear part of the full matrix is the reference for the 3x3 walks, which do not see
    // translation.
    linear.FromMatrix4x4(l2w);
    EXPECT_TRUE(MatrixNear(CalculateGlobalRotationScale(h, a), linear, 1e-4f));
    Matrix3x3f inverseLinear;
    inverseLinear.FromMatrix4x4(w2l);
    EXPECT_TRUE(MatrixNear(CalculateInverseGlobalRotationScale(h, a), inverseLinear, 1e-4f));

    Vector3f position;
    Quaternionf rotation;
    CalculateGlobalPositionAndRotation(h, a, position, rotation);
    EXPECT_TRUE(Vector3Near(position, CalculateGlobalPosition(h, a), kTolerance));
    EXPECT_TRUE(SameRotation(rotation, CalculateGlobalRotation(h, a), kTolerance));
    // A transform's own world rotation, taken into its own space, is no rotation at all. This ties
    // the downward walk to the upward one.
    EXPECT_TRUE(SameRotation(InverseRotationFromRoot(h, a, rotation), Quaternionf::identity(), kTolerance));

    Matrix4x4f rigid;
    // SetTR and SetTRInverse build the reference from the pose, independently of the helpers that
    // the NoScale functions use.
    rigid.SetTR(position, rotation);
    EXPECT_TRUE(MatrixNear(CalculateLocalToWorldMatrixNoScale(h, a), rigid, kTolerance));
    Matrix4x4f rigidInverse;
    rigidInverse.SetTRInverse(position, rotation);
    EXPECT_TRUE(MatrixNear(CalculateWorldToLocalMatrixNoScale(h, a), rigidInverse, 1e-4f));

    const Vector3f d = Normalize(Vector3f(1, 2, -1));
    // The leaf's scale is left out in both directions, so the round trip returns d itself, without
    // a change in length.
    EXPECT_TRUE(Vector3Near(InverseTransformDirectionFromRoot(h, a, TransformDirectionUpward(h, a, d)), d,
                            kTolerance));
}

TEST_F(TransformSpaceTest, MirroredParentFlipsRotationAndDirectionButOwnScaleDoesNot)
{
    FakeTransform* parent = tree.Add(nullptr, {0, 0, 0}, {-1, 1, 1});
    parent->q = Euler(0, 30, 0);
    FakeTransform* child = tree.Add(parent);
    child->q = Euler(20, 40, 60);
    // A second hierarchy with the mirroring on the child itself, to separate a transform's own
    // scale from that of its ancestors.
    FakeTransform* plainParent = tree.Add(nullptr);
    FakeTransform* mirroredChild = tree.Add(plainParent, {0, 0, 0}, {-1, 1, 1});
    TransformHierarchy& h = Build(parent);
    const TransformHierarchy& plain = Build(plainParent);

    const Quaternionf q = child->q;
    // Mirroring x keeps the x part of the child's rotation and negates y and z; the parent's
    // rotation then goes on the left.
    EXPECT_TRUE(SameRotation(CalculateGlobalRotation(h, Index(child)),
                             parent->q * Quaternionf(q.x, -q.y, -q.z, q.w), kTolerance));
    EXPECT_TRUE(
        SameRotation(InverseRotationFromRoot(h, Index(child), CalculateGlobalRotation(h, Index(child))),
                     Quaternionf::identity(), kTolerance));

    // flat refers to the same hierarchy as h, so the two stores below also clear the rotations
    // seen through h. The rotation checks therefore have to come first.
    TransformHierarchy& flat = h;
    flat.localTransforms[0].q = Quaternionf::identity();
    flat.localTransforms[Index(child)].q = Quaternionf::identity();
    // With both rotations at identity, the parent's mirrored x is the sole effect left, turning
    // (1, 0, 0) into (-1, 0, 0).
    EXPECT_TRUE(Vector3Near(TransformDirectionUpward(flat, Index(child), {1, 0, 0}), {-1, 0, 0}, kTolerance));
    EXPECT_TRUE(Vector3Near(InverseTransformDirectionFromRoot(flat, Index(child), {-1, 0, 0}), {1, 0, 0},
                            kTolerance));
    // Here the -1 is the child's own scale, which a direction ignores, so the vector comes back
    // unchanged.
    EXPECT_TRUE(
        Vector3Near(TransformDirectionUpward(plain, Index(mirroredChild), {1, 0, 0}), {1, 0, 0}, kTolerance));
    EXPECT_TRUE(Vector3Near(InverseTransformDirectionFromRoot(plain, Index(mirroredChild), {1, 0, 0}),
                            {1, 0, 0}, kTolerance));
}

TEST_F(TransformSpaceTest, ZeroScaleComponentCountsAsOneWhenInverted)
{
    // One exact zero, one ordinary value and one below the 1e-9 limit of the reciprocal.
    FakeTransform* parent = tree.Add(nullptr, {1, 0, 0}, {0, 2, 1e-10f});
    FakeTransform* child = tree.Add(parent, {0, 1, 0});
    const TransformHierarchy& h = Build(parent);

    const Matrix4x4f w2l = CalculateWorldToLocalMatrix(h, Index(child));
    EXPECT_TRUE(AllFinite(w2l));
    // The zero x and the 1e-10 z scale as 1, y halves.
    EXPECT_TRUE(Vector3Near(w2l.MultiplyPoint3({4, 5, 6}), {3, 1.5f, 6}, kTolerance));
    // Subtracting the parent's position gives (3, 5, 6), halving y gives (3, 2.5, 6), and
    // subtracting the child's (0, 1, 0) gives (3, 1.5, 6). The matrix and the walk must treat the
    // tiny components alike.
    EXPECT_TRUE(
        Vector3Near(InverseTransformPointFromRoot(h, Index(child), {4, 5, 6}), {3, 1.5f, 6}, kTolerance));
}

TEST_F(TransformSpaceTest, RotationSetterNormalizesAndReportsOnlyRealChanges)
{
    FakeTransform* root = tree.Add(nullptr);
    FakeTransform* child = tree.Add(root);
    TransformHierarchy& h = Build(root);
    WatchEverything(h);

    // The root is turned, but the mark is read on the child, which proves that the whole subtree
    // is walked.
    EXPECT_TRUE(SetLocalRotationInHierarchy(h, 0, Euler(0, 90, 0)));
    EXPECT_EQ(h.systemChanged[Index(child)], 3u); // the subtree moves and turns
    h.systemChanged[0] = h.systemChanged[Index(child)] = 0;
    // The same input normalizes to the same bits, so the exact comparison finds no change and
    // nothing is marked.
    EXPECT_FALSE(SetLocalRotationInHierarchy(h, 0, Euler(0, 90, 0)));
    EXPECT_EQ(h.systemChanged[Index(child)], 0u);

    // Counts as a change because a 90 degree turn was stored before; the length of 2 is divided
    // out, leaving the identity.
    EXPECT_TRUE(SetLocalRotationInHierarchy(h, 0, {0, 0, 0, 2}));
    EXPECT_EQ(h.localTransforms[0].q, Quaternionf(0, 0, 0, 1));
    // Puts a non-identity rotation in place first. Otherwise the zero quaternion below would fall
    // back to the value already stored and report no change.
    EXPECT_TRUE(SetLocalRotationInHierarchy(h, 0, {0, 1, 0, 0}));
    EXPECT_TRUE(SetLocalRotationInHierarchy(h, 0, {0, 0, 0, 0}));
    EXPECT_EQ(h.localTransforms[0].q, Quaternionf::identity());
}

TEST_F(TransformSpaceTest, PositionAndScaleSettersMarkTheirInterests)
{
    FakeTransform* root = tree.Add(nullptr, {0, 0, 0}, {2, 2, 2});
    root->q = Euler(0, 0, 90);
    FakeTransform* child = tree.Add(root);
    TransformHierarchy& h = Build(root);
    WatchEverything(h);
    const int32_t c = Index(child);

    EXPECT_TRUE(SetGlobalPositionInHierarchy(h, c, {0, 4, 0}));
    // Undoing the root's 90 degrees about z takes (0, 4, 0) to (4, 0, 0), and its scale of 2
    // halves that to (2, 0, 0).
    EXPECT_TRUE(Vector3Near(XYZ(h.localTransforms[c].t), {2, 0, 0}, kTolerance));
    EXPECT_TRUE(Vector3Near(CalculateGlobalPosition(h, c), {0, 4, 0}, kTolerance));
    EXPECT_EQ(h.systemChanged[c], 1u);
    // Marks go down the tree from the transform that was set, not up to its parent.
    EXPECT_EQ(h.systemChanged[0], 0u);
    EXPECT_FALSE(SetGlobalPositionInHierarchy(h, c, {0, 4, 0})); // same local result, bit for bit

    h.systemChanged[c] = 0;
    EXPECT_TRUE(SetLocalScaleInHierarchy(h, c, {1, 3, 1}));
    // A scale change marks position and rotation as well: 1 + 2 + 4.
    EXPECT_EQ(h.systemChanged[c], 7u);
    EXPECT_EQ(h.transformTypes[c], kNonUniformScaleTransform);
    EXPECT_FALSE(SetLocalScaleInHierarchy(h, c, {1, 3, 1}));

    h.systemChanged[c] = 0;
    const Quaternionf q = h.localTransforms[c].q;
    // The position differs from the stored (2, 0, 0), while q is handed back as read.
    EXPECT_TRUE(SetLocalPositionAndRotationInHierarchy(h, c, {1, 1, 1}, q));
    EXPECT_EQ(h.systemChanged[c], 1u); // rotation untouched
    EXPECT_TRUE(SetLocalPositionAndRotationInHierarchy(h, c, {1, 1, 1}, Euler(5, 0, 0)));
    // The position is the same this time, yet its bit is expected, since a turn marks position
    // interest along with rotation interest.
    EXPECT_EQ(h.systemChanged[c], 3u);
    EXPECT_FALSE(SetLocalPositionAndRotationInHierarchy(h, c, {1, 1, 1}, Euler(5, 0, 0)));
}

TEST_F(TransformSpaceTest, EulerAndWorldAxisRotationSetters)
{
    // The root mirrors x and scales unevenly, so converting the world rotation back to local has
    // to go through the mirror rule to come out right.
    FakeTransform* root = tree.Add(nullptr, {0, 0, 0}, {-1, 2, 1});
    root->q = Euler(30, 0, 10);
    FakeTransform* child = tree.Add(root);
    child->q = Euler(0, 45, 0);
    TransformHierarchy& h = Build(root);
    const int32_t c = Index(child);

    EXPECT_TRUE(SetLocalEulerAnglesInHierarchy(h, c, {10, 20, 30}, kOrderXYZ));
    EXPECT_TRUE(SameRotation(h.localTransforms[c].q,
                             EulerToQuaternion(Vector3f(10, 20, 30) * kDeg, kOrderXYZ), kTolerance));

    const Quaternionf before = CalculateGlobalRotation(h, c);
    // The axis has length 5 on purpose; the setter normalizes it, so the angle must still be a
    // quarter turn.
    EXPECT_TRUE(RotateAroundWorldAxisInHierarchy(h, c, {0, 5, 0}, kPI / 2));
    // A turn about a world axis multiplies the old world rotation from the left.
    EXPECT_TRUE(SameRotation(CalculateGlobalRotation(h, c), Euler(0, 90, 0) * before, kTolerance));
    // Nothing to rotate about: the rotation stays (up to renormalizing).
    const Quaternionf rootRotation = h.localTransforms[0].q;
    RotateAroundWorldAxisInHierarchy(h, 0, {0, 0, 0}, 1.0f);
    RotateAroundWorldAxisInHierarchy(h, 0, {0, 1, 0}, 0.0f);
    EXPECT_TRUE(SameRotation(h.localTransforms[0].q, rootRotation, kTolerance));
}

// Under a mirroring parent of uniform magnitude the world matrix is R(world rotation) times a
// diagonal: the flipped rotation walk and the matrix walk must agree on it.
TEST_F(TransformSpaceTest, MirroredWorldRotationLeavesADiagonalScaleMatrix)
{
    FakeTransform* parent = tree.Add(nullptr, {3, 0, 0}, {-2, 2, 2});
    parent->q = Euler(25, -10, 40);
    FakeTransform* child = tree.Add(parent, {1, 1, 0}, {1, 3, 1});
    child->q = Euler(-30, 60, 15);
    const TransformHierarchy& h = Build(parent);
    const int32_t c = Index(child);

    const Matrix3x3f scale = CalculateWorldScaleMatrix(h, c, CalculateGlobalRotation(h, c));
    Matrix3x3f expected;
    // The parent's magnitude of 2 scales (1, 3, 1) to (2, 6, 2), and its mirrored x moves past the
    // flipped child rotation to give (-2, 6, 2).
    expected.SetIdentity().Scale({-2, 6, 2});
    EXPECT_TRUE(MatrixNear(scale, expected, 1e-4f));

    // Restoring that pose under a different mirrored parent reproduces the world matrix.
    FakeTransform* other = tree.Add(nullptr, {0, -1, 2}, {1, -1, 1});
    other->q = Euler(0, 70, 0);
    FakeTransform* adopted = tree.Add(other);
    TransformHierarchy& under = Build(other);
    Vector3f position;
    Quaternionf rotation;
    CalculateGlobalPositionAndRotation(h, c, position, rotation);
    // The local scale works out as (-2, -6, 2): the recorded diagonal with y negated to cancel the
    // new parent's mirror. Being diagonal, it loses nothing.
    SetWorldPoseKeepingInHierarchy(under, Index(adopted), position, rotation, scale);
    EXPECT_TRUE(MatrixNear(CalculateLocalToWorldMatrix(under, Index(adopted)),
                           CalculateLocalToWorldMatrix(h, c), 1e-4f));
}

// Rotations mirror on the sign bit, directions only on a strictly negative component.
TEST_F(TransformSpaceTest, NegativeZeroScaleMirrorsRotationButNotDirection)
{
    FakeTransform* parent = tree.Add(nullptr, {0, 0, 0}, {-0.0f, 1, 1});
    FakeTransform* child = tree.Add(parent);
    child->q = Euler(0, 90, 0);
    const TransformHierarchy& h = Build(parent);

    const Quaternionf q = child->q;
    EXPECT_TRUE(SameRotation(CalculateGlobalRotation(h, Index(child)), {q.x, -q.y, -q.z, q.w}, kTolerance));
    // A quarter turn about y takes z to x, the axis with the -0 scale. The result would be (-1, 0,
    // 0) if directions went by the sign bit.
    EXPECT_TRUE(Vector3Near(TransformDirectionUpward(h, Index(child), {0, 0, 1}), {1, 0, 0}, kTolerance));
}

// The clone / reparent path: record the world pose under one parent, restore it under another.
TEST_F(TransformSpaceTest, WorldPoseKeptWhenMovedFromScaledParentToRoot)
{
    FakeTransform* parent = tree.Add(nullptr, {1, 2, 3}, {2, 2, 2});
    parent->q = Euler(0, 30, 0);
    // Uneven scale on the child under an even one on the parent keeps the world scale matrix
    // diagonal, so the pose can be restored in full.
    FakeTransform* child = tree.Add(parent, {1, 0, 0}, {1, 1.5f, 1});
    child->q = Euler(10, 0, 20);
    const TransformHierarchy& before = Build(parent);
    Vector3f position;
    Quaternionf rotation;
    CalculateGlobalPositionAndRotation(before, Index(child), position, rotation);
    const Matrix3x3f scale = CalculateWorldScaleMatrix(before, Index(child), rotation);

    // Starts from the child's local values, as if the parent had been taken away without any
    // correction, so restoring the pose has to change them.
    FakeTransform* moved = tree.Add(nullptr, child->t, child->s);
    moved->q = child->q;
    TransformHierarchy& after = Build(moved);
    EXPECT_TRUE(SetWorldPoseKeepingInHierarchy(after, 0, position, rotation, scale));
    EXPECT_TRUE(Vector3Near(XYZ(after.localTransforms[0].t), position, kTolerance));
    EXPECT_TRUE(SameRotation(after.localTransforms[0].q, rotation, kTolerance));
    // The lost parent's factor of 2 moves into the local scale: 2 * (1, 1.5, 1) = (2, 3, 2).
    EXPECT_TRUE(Vector3Near(XYZ(after.localTransforms[0].s), {2, 3, 2}, 1e-4f));

    // And back under a rotated, scaled parent: the whole world matrix survives.
    FakeTransform* newParent = tree.Add(nullptr, {-4, 0, 1}, {0.5f, 0.5f, 0.5f});
    newParent->q = Euler(0, 0, -50);
    FakeTransform* adopted = tree.Add(newParent);
    TransformHierarchy& under = Build(newParent);
    EXPECT_TRUE(SetWorldPoseKeepingInHierarchy(under, Index(adopted), position, rotation, scale));
    // The parent's 0.5 has to be compensated by a local scale of (4, 6, 4). Comparing whole
    // matrices checks position, rotation and scale together.
    EXPECT_TRUE(MatrixNear(CalculateLocalToWorldMatrix(under, Index(adopted)),
                           CalculateLocalToWorldMatrix(before, Index(child)), 1e-4f));
}
} // namespace
