#pragma once
// World-space values of a transform, computed on demand from the local values of it and its
// ancestors in its hierarchy; nothing world-space is ever stored. Getters walk parent indices
// upward; conversions into a transform's space apply the levels from the root down to the
// given index inclusive (pass the parent's index to convert into a transform's parent space).
// Setters store into localTransforms, mark the changed subtree and report whether anything
// changed; notifications are the caller's. Nothing allocates and nothing fails: near-zero
// scale components count as 1 when inverted and a degenerate rotation is stored as the
// identity. Same threading as the hierarchy: no lock, the caller's thread.
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

#include <cstdint>

Vector3f CalculateGlobalPosition(const TransformHierarchy& h, int32_t index);
Quaternionf CalculateGlobalRotation(const TransformHierarchy& h, int32_t index);
void CalculateGlobalPositionAndRotation(const TransformHierarchy& h, int32_t index, Vector3f& position,
                                        Quaternionf& rotation);
// The world rotation-scale matrix.
Matrix3x3f CalculateGlobalRotationScale(const TransformHierarchy& h, int32_t index);
// R(worldRotation)^-1 * rotation-scale: the scale part of the world matrix; its diagonal is
// the lossy scale.
Matrix3x3f CalculateWorldScaleMatrix(const TransformHierarchy& h, int32_t index,
                                     const Quaternionf& worldRotation);
Matrix3x3f CalculateInverseGlobalRotationScale(const TransformHierarchy& h, int32_t index);
Matrix4x4f CalculateLocalToWorldMatrix(const TransformHierarchy& h, int32_t index);
Matrix4x4f CalculateWorldToLocalMatrix(const TransformHierarchy& h, int32_t index);
// Rigid matrices from world position and rotation only.
Matrix4x4f CalculateLocalToWorldMatrixNoScale(const TransformHierarchy& h, int32_t index);
Matrix4x4f CalculateWorldToLocalMatrixNoScale(const TransformHierarchy& h, int32_t index);

// From the space of index to world space. A direction ignores the transform's own scale and
// takes only the mirroring of its ancestors.
Vector3f TransformPointUpward(const TransformHierarchy& h, int32_t index, const Vector3f& point);
Vector3f TransformVectorUpward(const TransformHierarchy& h, int32_t index, const Vector3f& vector);
Vector3f TransformDirectionUpward(const TransformHierarchy& h, int32_t index, const Vector3f& direction);

// From world space to the space of index.
Vector3f InverseTransformPointFromRoot(const TransformHierarchy& h, int32_t index, const Vector3f& point);
Vector3f InverseTransformVectorFromRoot(const TransformHierarchy& h, int32_t index, const Vector3f& vector);
Vector3f InverseTransformDirectionFromRoot(const TransformHierarchy& h, int32_t index,
                                           const Vector3f& direction);
Quaternionf InverseRotationFromRoot(const TransformHierarchy& h, int32_t index, const Quaternionf& rotation);
void InversePositionAndRotationFromRoot(const TransformHierarchy& h, int32_t index, Vector3f& position,
                                        Quaternionf& rotation);

bool SetGlobalPositionInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& position);
bool SetLocalRotationInHierarchy(TransformHierarchy& h, int32_t index, const Quaternionf& rotation);
bool SetLocalScaleInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& scale);
// As a local position store that skips an equal position followed by a local rotation store, with
// the subtree's system marks walked once; says which of the two changed.
void StoreLocalPositionAndRotationInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& position,
                                              const Quaternionf& rotation, bool& moved, bool& turned);
bool SetLocalPositionAndRotationInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& position,
                                            const Quaternionf& rotation);
bool SetLocalEulerAnglesInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& degrees,
                                    RotationOrder order);
// angle in radians; a zero angle or a near-zero axis rotates by nothing.
bool RotateAroundWorldAxisInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& axis,
                                      float angle);
// Local values that give the recorded world pose under the transform's current parent.
// worldScale is a CalculateWorldScaleMatrix result; skew a diagonal local scale cannot express
// is lost.
bool SetWorldPoseKeepingInHierarchy(TransformHierarchy& h, int32_t index, const Vector3f& position,
                                    const Quaternionf& rotation, const Matrix3x3f& worldScale);
