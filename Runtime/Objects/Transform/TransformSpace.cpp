/*
 * Moves values between a transform's local space and world space by folding one level of scale,
 * rotation and translation at a time along h.parentIndices, where -1 ends the chain. Positions,
 * vectors and matrices take the full scale of a level, while rotations and directions take just
 * its signs, so they stay rigid where a matrix would pick up skew. The setters turn world input
 * into local values with the same walks, write localTransforms, and then mark the subtree with the
 * interest masks of whatever the write can affect. The walks assume unit quaternions, which the
 * rotation setters ensure by normalizing before they store.
 */
#include "Runtime/Objects/Transform/TransformSpace.h"

#include <cmath>

namespace
{
Vector3f XYZ(const Vector4f& v)
{
    return {v.x, v.y, v.z};
}

// Componentwise product, which applies a scale along the axes v is expressed in.
Vector3f Mul(const Vector3f& a, const Vector3f& b)
{
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// Zero scale components must not turn inverses into infinities.
float SafeReciprocal(float v)
{
    // 2 gives 0.5 and -2 gives -0.5, but 1e-10 gives 1, so a collapsed axis passes through an
    // inverse unscaled and a round trip does not restore it.
    return std::fabs(v) < 1e-9f ? 1.0f : 1.0f / v;
}

Vector3f SafeReciprocal(const Vector4f& s)
{
    return {SafeReciprocal(s.x), SafeReciprocal(s.y), SafeReciprocal(s.z)};
}

Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    // v + 2w(u x v) + 2u x (u x v) for a unit q = (u, w).
    const Vector3f u{q.x, q.y, q.z};
    // The factor 2 is folded into c, so the last term reuses it. For 90 degrees about y and v =
    // (0, 0, 1), c is (1.414, 0, 0), c * w adds (1, 0, 0) and Cross(u, c) adds (0, 0, -1), giving
    // (1, 0, 0).
    const Vector3f c = Cross(u, v) * 2.0f;
    return v + c * q.w + Cross(u, c);
}

// Sign bits, so -0 mirrors like any negative component.
Vector3f MirrorSigns(const Vector4f& s)
{
    return {std::signbit(s.x) ? -1.0f : 1.0f, std::signbit(s.y) ? -1.0f : 1.0f,
            std::signbit(s.z) ? -1.0f : 1.0f};
}

// The rotation seen through a mirroring scale; its own inverse.
Quaternionf Flip(const Quaternionf& q, const Vector4f& s)
{
    // Computes G * R * G for G = diag(g). Component x changes sign with g.y * g.z, so a scale of
    // (-1, 1, 1) gives (x, -y, -z, w), two negative components negate the two matching axes, and
    // three leave q unchanged.
    const Vector3f g = MirrorSigns(s);
    return {q.x * g.y * g.z, q.y * g.x * g.z, q.z * g.x * g.y, q.w};
}

// Strictly negative only: a zero or NaN component leaves a direction alone.
Vector3f NegateWhereNegative(const Vector3f& v, const Vector4f& s)
{
    // The comparison is false for -0, unlike the sign bit test in MirrorSigns, so the two helpers
    // are not interchangeable.
    return {s.x < 0.0f ? -v.x : v.x, s.y < 0.0f ? -v.y : v.y, s.z < 0.0f ? -v.z : v.z};
}

Matrix3x3f RotationMatrix(const Quaternionf& q)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m;
}

// diag(s) * m.
Matrix3x3f ScaleRows(Matrix3x3f m, const Vector3f& s)
{
    // m is a by-value copy, so scaling it in place leaves the caller's matrix alone. Rows are
    // scaled because the factor stands on the left; scaling columns would give m * diag(s).
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m.Get(row, column) *= s[row];
    return m;
}

Matrix3x3f LocalRotationScale(const TransformTRS& trs)
{
    // R * S, with the scale acting first in the local axes. This must match Rotate(q, Mul(s, v))
    // in the vector walks, or points and matrices would disagree.
    return RotationMatrix(trs.q).Scale(XYZ(trs.s));
}

// S(1/s) * R(conj(q)).
Matrix3x3f LocalInverseRotationScale(const TransformTRS& trs)
{
    // The factors of R * S are inverted in reverse order. The conjugate inverts the rotation only
    // while trs.q has unit length.
    return ScaleRows(RotationMatrix(Conjugate(trs.q)), SafeReciprocal(trs.s));
}

// Fourth row (0, 0, 0, 1) with the linear part and translation given.
Matrix4x4f MakeAffineMatrix4x4(const Matrix3x3f& linear, const Vector3f& translation)
{
    // The loops and the final store write all 16 elements, so nothing depends on what a
    // default-constructed matrix holds.
    Matrix4x4f m;
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            m.Get(row, column) = linear.Get(row, column);
        m.Get(3, column) = 0.0f;
    }
    for (int row = 0; row < 3; ++row)
        m.Get(row, 3) = translation[row];
    m.Get(3, 3) = 1.0f;
    return m;
}

Matrix4x4f LocalTRS(const TransformTRS& trs)
{
    return MakeAffineMatrix4x4(LocalRotationScale(trs), XYZ(trs.t));
}

// S(1/s) * R(conj(q)) * T(-t).
Matrix4x4f LocalInverseTRS(const TransformTRS& trs)
{
    const Matrix3x3f linear = LocalInverseRotationScale(trs);
    // The inverse maps v to L * (v - t), so its translation is -(L * t). With no rotation, t = (4,
    // 0, 0) and a scale of 2, that is (-2, 0, 0).
    return MakeAffineMatrix4x4(linear, -linear.MultiplyVector3(XYZ(trs.t)));
}

Vector3f InversePointAtLevel(const TransformTRS& trs, const Vector3f& v)
{
    // Undoes a level in the opposite order to the upward walk: translation first, then rotation,
    // then scale.
    return Mul(Rotate(Conjugate(trs.q), v - XYZ(trs.t)), SafeReciprocal(trs.s));
}

// Applies level from the root down to index inclusive; recursion depth is the tree depth.
template <typename Level>
void ApplyFromRoot(const TransformHierarchy& h, int32_t index, Level&& level)
{
    // The parent is handled before level(index), so for a chain 0, 1, 2 a call with 2 visits 0, 1,
    // 2. The same callable is passed down by reference, which lets its captured value accumulate
    // from level to level.
    const int32_t parent = h.parentIndices[index];
    if (parent != -1)
        ApplyFromRoot(h, parent, level);
    level(index);
}

Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    // The limit is on the squared length, so it cuts off near a length of 1e-15. (0, 0, 0, 2) has
    // sqr 4 and becomes (0, 0, 0, 1); a NaN component fails the comparison and gives the identity.
    const float sqr = Dot(q, q);
    return sqr > 1e-30f ? q / std::sqrt(sqr) : Quaternionf::identity();
}

bool SameXYZ(const Vector4f& a, const Vector3f& b)
{
    // Exact comparison without a tolerance, ignoring w. Zeros of either sign are equal, and a NaN
    // equals nothing, so storing NaN reports a change again each time.
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
} // namespace

Vector3f CalculateGlobalPosition(const TransformHierarchy& h, int32_t index)
{
    // The transform's own t is already its origin in parent space, so its own rotation and scale
    // play no part and the walk starts at the parent.
    Vector3f v = XYZ(h.localTransforms[index].t);
    for (int32_t b = h.parentIndices[index]; b != -1; b = h.parentIndices[b])
    {
        const TransformTRS& trs = h.localTransforms[b];
        // Scale, rotate, translate. A child at (1, 0, 0) under an unrotated parent at (5, 1, 0)
        // with scale 2 goes to (2, 0, 0) and then (7, 1, 0).
        v = Rotate(trs.q, Mul(XYZ(trs.s), v)) + XYZ(trs.t);
    }
    return v;
}

Quaternionf CalculateGlobalRotation(const TransformHierarchy& h, int32_t index)
{
    // The transform's own scale is left out, since it does not turn the transform itself. Each
    // ancestor mirrors the rotation gathered so far before its own rotation goes on the left.
    Quaternionf w = h.localTransforms[index].q;
    for (int32_t b = h.parentIndices[index]; b != -1; b = h.parentIndices[b])
        w = h.localTransforms[b].q * Flip(w, h.localTransforms[b].s);
    return w;
}

// One walk in place of two. The arithmetic per level repeats CalculateGlobalPosition and
// CalculateGlobalRotation, so a change to either has to be made here as well.
void CalculateGlobalPositionAndRotation(const TransformHierarchy& h, int32_t index, Vector3f& position,
                                        Quaternionf& rotation)
{
    Vector3f v = XYZ(h.localTransforms[index].t);
    Quaternionf w = h.localTransforms[index].q;
    for (int32_t b = h.parentIndices[index]; b != -1; b = h.parentIndices[b])
    {
        const TransformTRS& trs = h.localTransforms[b];
        v = Rotate(trs.q, Mul(XYZ(trs.s), v)) + XYZ(trs.t);
        w = trs.q * Flip(w, trs.s);
    }
    position = v;
    rotation = w;
}

Matrix3x3f CalculateGlobalRotationScale(const TransformHierarchy& h, int32_t index)
{
    Matrix3x3f m = LocalRotationScale(h.localTransforms[index]);
    // The temporary for the ancestor is the left factor, so the product grows as parent * child.
    // Swapping the operands would apply the levels in the wrong order.
    for (int32_t b = h.parentIndices[index]; b != -1; b = h.parentIndices[b])
        m = LocalRotationScale(h.localTransforms[b]) *= m;
    return m;
}

Matrix3x3f CalculateWorldScaleMatrix(const TransformHierarchy& h, int32_t index,
                                     const Quaternionf& worldRotation)
{
    // The caller passes the rotation in, which saves a second walk. Off-diagonal elements hold the
    // skew that rotated children of non-uniformly scaled parents produce.
    return RotationMatrix(Conjugate(worldRotation)) *= CalculateGlobalRotationScale(h, index);
}

Matrix3x3f CalculateInverseGlobalRotationScale(const TransformHierarchy& h, int32_t index)
{
    Matrix3x3f m = LocalInverseRotationScale(h.localTransforms[index]);
    // (P * L)^-1 is L^-1 * P^-1, so ancestors are appended on the right here, the mirror image of
    // the forward product.
    for (int32_t b = h.parentIndices[index]; b != -1; b = h.parentIndices[b])
        m *= LocalInverseRotationScale(h.localTransforms[b]);
    return m;
}

Matrix4x4f CalculateLocalToWorldMatrix(const TransformHierarchy& h, int32_t index)
{
    Matrix4x4f m = LocalTRS(h.localTransforms[index]);
    for (int32_t b = h.parentIndices[index]; b != -1; b = h.parentIndices[b])
    {
        Matrix4x4f parent = LocalTRS(h.localTransforms[b]);
        // m is both the right operand and the output, so this relies on Matrix3x4MultiplyAffine
        // accepting an output that aliases an input.
        Matrix3x4MultiplyAffine(parent, m, m);
    }
    return m;
}

Matrix4x4f CalculateWorldToLocalMatrix(const TransformHierarchy& h, int32_t index)
{
    Matrix4x4f m = LocalInverseTRS(h.localTransforms[index]);
    for (int32_t b = h.parentIndices[index]; b != -1; b = h.parentIndices[b])
    {
        const Matrix4x4f parent = LocalInverseTRS(h.localTransforms[b]);
        Matrix3x4MultiplyAffine(m, parent, m);
    }
    return m;
}

Matrix4x4f CalculateLocalToWorldMatrixNoScale(const TransformHierarchy& h, int32_t index)
{
    Vector3f p;
    Quaternionf w;
    CalculateGlobalPositionAndRotation(h, index, p, w);
    // Ancestor scale still shapes p, and its signs still shape w; what is dropped is the scale
    // factor in the linear part.
    return MakeAffineMatrix4x4(RotationMatrix(w), p);
}

Matrix4x4f CalculateWorldToLocalMatrixNoScale(const TransformHierarchy& h, int32_t index)
{
    Vector3f p;
    Quaternionf w;
    CalculateGlobalPositionAndRotation(h, index, p, w);
    const Matrix3x3f inverse = RotationMatrix(Conjugate(w));
    return MakeAffineMatrix4x4(inverse, -inverse.MultiplyVector3(p));
}

Vector3f TransformPointUpward(const TransformHierarchy& h, int32_t index, const Vector3f& point)
{
    Vector3f v = point;
    // Starts at index itself, not at its parent, because the point is given in the transform's own
    // space. The point (0, 0, 0) therefore yields the transform's world position.
    for (int32_t b = index; b != -1; b = h.parentIndices[b])
    {
        const TransformTRS& trs = h.localTransforms[b];
        v = Rotate(trs.q, Mul(XYZ(trs.s), v)) + XYZ(trs.t);
    }
    return v;
}

Vector3f TransformVectorUpward(const TransformHierarchy& h, int32_t index, const Vector3f& vector)
{
    Vector3f v = vector;
    for (int32_t b = index; b != -1; b = h.parentIndices[b])
    {
        const TransformTRS& trs = h.localTransforms[b];
        v = Rotate(trs.q, Mul(XYZ(trs.s), v));
    }
    return v;
}

Vector3f TransformDirectionUpward(const TransformHierarchy& h, int32_t index, const Vector3f& direction)
{
    // The own level just rotates; the loop then mirrors and rotates for each ancestor. No step
    // changes the length while the quaternions are unit.
    Vector3f v = Rotate(h.localTransforms[index].q, direction);
    for (int32_t b = h.parentIndices[index]; b != -1; b = h.parentIndices[b])
    {
        const TransformTRS& trs = h.localTransforms[b];
        v = Rotate(trs.q, NegateWhereNegative(v, trs.s));
    }
    return v;
}

Vector3f InverseTransformPointFromRoot(const TransformHierarchy& h, int32_t index, const Vector3f& point)
{
    Vector3f v = point;
    ApplyFromRoot(h, index, [&](int32_t b) { v = InversePointAtLevel(h.localTransforms[b], v); });
    return v;
}

Vector3f InverseTransformVectorFromRoot(const TransformHierarchy& h, int32_t index, const Vector3f& vector)
{
    Vector3f v = vector;
    ApplyFromRoot(h, index,
                  [&](int32_t b)
                  {
                      const TransformTRS& trs = h.localTransforms[b];
                      v = Mul(Rotate(Conjugate(trs.q), v), SafeReciprocal(trs.s));
                  });
    return v;
}

Vector3f InverseTransformDirectionFromRoot(const TransformHierarchy& h, int32_t index,
                                           const Vector3f& direction)
{
    Vector3f v = direction;
    ApplyFromRoot(h, index,
                  [&](int32_t b)
                  {
                      const TransformTRS& trs = h.localTransforms[b];
                      // The upward walk mirrors by a level's scale before rotating by it, so the
                      // way back rotates first. The level index itself is not mirrored, matching
                      // the upward walk.
                      v = Rotate(Conjugate(trs.q), v);
                      if (b != index)
                          v = NegateWhereNegative(v, trs.s);
                  });
    return v;
}

Quaternionf InverseRotationFromRoot(const TransformHierarchy& h, int32_t index, const Quaternionf& rotation)
{
    Quaternionf w = rotation;
    ApplyFromRoot(h, index,
                  [&](int32_t b)
                  {
                      const TransformTRS& trs = h.localTransforms[b];
                      // Solves w = q * Flip(x, s) for x, using that Flip undoes itself. The scale
                      // signs of index count too, so the result is a rotation as a child of index
                      // would store it.
                      w = Flip(Conjugate(trs.q) * w, trs.s);
                  });
    return w;
}

// Both references carry world values in and values in the space of index out.
void InversePositionAndRotationFromRoot(const TransformHierarchy& h, int32_t index, Vector3f& position,
                                        Quaternionf& rotation)
{
    ApplyFromRoot(h, index,
                  [&](int32_t b)
                  {
                      const TransformTRS& trs = h.localTransforms[b];
                      position = InversePointAtLevel(trs, position);
                      rotation = Flip(Conjugate(trs.q) * rotation, trs.s);
                  });
}

bool SetGlobalPositionInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& position)
{
    const int32_t parent = h.parentIndices[index];
    const Vector3f local = parent != -1 ? InverseTransformPointFromRoot(h, parent, position) : position;
    Vector4f& t = h.localTransforms[index].t;
    // Compared before the store overwrites t. The store itself is unconditional, so a zero of the
    // other sign still lands.
    const bool changed = !SameXYZ(t, local);
    t = Vector4f(local.x, local.y, local.z, 0.0f);
    if (changed)
        h.MarkSubtreeChanged(index, h.positionInterest);
    return changed;
}

bool SetLocalRotationInHierarchy(TransformHierarchy& h, int32_t index, const Quaternionf& rotation)
{
    const Quaternionf q = NormalizeOrIdentity(rotation);
    Quaternionf& stored = h.localTransforms[index].q;
    const bool changed = !(stored == q);
    stored = q;
    // Position interest is included because turning a transform moves its descendants. The
    // comparison used the normalized value, so (0, 0, 0, 2) over a stored identity is no change.
    if (changed)
        h.MarkSubtreeChanged(index, h.rotationInterest | h.positionInterest);
    return changed;
}

bool SetLocalScaleInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& scale)
{
    Vector4f& s = h.localTransforms[index].s;
    const bool changed = !SameXYZ(s, scale);
    s = Vector4f(scale.x, scale.y, scale.z, 0.0f);
    // Also when unchanged: -0 over 0 compares equal yet flips the mirroring bit.
    h.UpdateTransformType(index);
    // A new scale moves descendants and can mirror their rotations, so all three interests are
    // marked.
    if (changed)
        h.MarkSubtreeChanged(index, h.scaleInterest | h.rotationInterest | h.positionInterest);
    return changed;
}

void StoreLocalPositionAndRotationInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& position,
                                              const Quaternionf& rotation, bool& moved, bool& turned)
{
    TransformTRS& trs = h.localTransforms[index];
    moved = !SameXYZ(trs.t, position);
    if (moved)
        trs.t = Vector4f(position.x, position.y, position.z, 0.0f);
    const Quaternionf q = NormalizeOrIdentity(rotation);
    turned = !(trs.q == q);
    trs.q = q;
    // A turn alone still marks position interest, for the sake of descendants; a move alone leaves
    // rotation interest out.
    if (moved || turned)
        h.MarkSubtreeChanged(index, h.positionInterest | (turned ? h.rotationInterest : 0u));
}

bool SetLocalPositionAndRotationInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& position,
                                            const Quaternionf& rotation)
{
    bool moved = false;
    bool turned = false;
    StoreLocalPositionAndRotationInHierarchy(h, index, position, rotation, moved, turned);
    // This store keeps the position's bits as given even where they compare equal (-0 over 0).
    h.localTransforms[index].t = Vector4f(position.x, position.y, position.z, 0.0f);
    return moved || turned;
}

bool SetLocalEulerAnglesInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& degrees,
                                    RotationOrder order)
{
    return SetLocalRotationInHierarchy(h, index, EulerToQuaternion(degrees * 0.017453292f, order));
}

bool RotateAroundWorldAxisInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& axis, float angle)
{
    // Stays the identity when there is nothing to rotate by. The rest still runs, so the stored
    // rotation may change slightly through the round trip and normalizing.
    Quaternionf r = Quaternionf::identity();
    const float sqr = SqrMagnitude(axis);
    if (angle != 0.0f && sqr > 1e-30f)
    {
        const Vector3f n = axis / std::sqrt(sqr);
        const float sine = std::sin(angle * 0.5f);
        r = Quaternionf(n.x * sine, n.y * sine, n.z * sine, std::cos(angle * 0.5f));
    }
    // r stands on the left, which turns about a world axis; on the right it would turn about the
    // transform's own axis.
    Quaternionf w = r * CalculateGlobalRotation(h, index);
    const int32_t parent = h.parentIndices[index];
    if (parent != -1)
        w = InverseRotationFromRoot(h, parent, w);
    return SetLocalRotationInHierarchy(h, index, w);
}

bool SetWorldPoseKeepingInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& position,
                                    const Quaternionf& rotation, const Matrix3x3f& worldScale)
{
    const int32_t parent = h.parentIndices[index];
    Vector3f p = position;
    Quaternionf w = rotation;
    if (parent != -1)
        InversePositionAndRotationFromRoot(h, parent, p, w);
    // The rotation has to be stored before the scale is derived, since the stored, normalized q is
    // read back below.
    bool changed = SetLocalPositionAndRotationInHierarchy(h, index, p, w);

    // Rebuilds the world rotation-scale, then strips the parent's part and the new local rotation
    // from the left. What remains is the local scale, plus any skew off the diagonal.
    Matrix3x3f m = RotationMatrix(rotation) *= worldScale;
    if (parent != -1)
        m = CalculateInverseGlobalRotationScale(h, parent) *= m;
    m = RotationMatrix(Conjugate(h.localTransforms[index].q)) *= m;
    changed |= SetLocalScaleInHierarchy(h, index, {m.Get(0, 0), m.Get(1, 1), m.Get(2, 2)});
    return changed;
}
