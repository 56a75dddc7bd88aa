/*
 * Connects the managed Transform calls to the native transform. Most functions resolve self and
 * forward to one native method, writing structures through an out-pointer. The others do some work
 * first: LookAt builds a rotation with a fallback, child access and hierarchy capacity check their
 * numbers, and DetachChildren loops over a live list. ScriptingSelf is used where an object is
 * required, ScriptingObjectToNative where a parent may be null or is tested by the caller. The
 * table at the end makes the functions reachable by name.
 */
#include "Runtime/Objects/Bindings/TransformBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

#include <iterator>

namespace
{
// Managed code may pass any integer; an unknown order stays unknown instead of becoming one.
RotationOrder ToRotationOrder(int order)
{
    // Valid orders run from 0 to kRotationOrderCount - 1. Both -1 and kRotationOrderCount itself
    // come out as kRotationOrderCount, so the cast is made only for values inside the enumeration.
    return order >= 0 && order < kRotationOrderCount ? static_cast<RotationOrder>(order)
                                                     : kRotationOrderCount;
}
} // namespace

namespace TransformBindings
{
// Self is resolved before the assignment, so if that raises, the caller's value is left as it was.
// The other getters with an out-pointer work the same way.
void INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Transform>(self).GetPosition();
}
void INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f& value)
{
    ScriptingSelf<Transform>(self).SetPosition(value);
}
void INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Transform>(self).GetLocalPosition();
}
void INTERNAL_set_localPosition(ScriptingObjectPtr self, const Vector3f& value)
{
    ScriptingSelf<Transform>(self).SetLocalPosition(value);
}
void INTERNAL_CALL_GetLocalEulerAngles(ScriptingObjectPtr self, int order, Vector3f* value)
{
    *value = ScriptingSelf<Transform>(self).GetLocalEulerAngles(ToRotationOrder(order));
}
// Three angles describe a rotation only together with their order, so reading them back with
// another order can give different numbers.
void INTERNAL_CALL_SetLocalEulerAngles(ScriptingObjectPtr self, const Vector3f& euler, int order)
{
    ScriptingSelf<Transform>(self).SetLocalEulerAngles(euler, ToRotationOrder(order));
}
void INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = ScriptingSelf<Transform>(self).GetRotation();
}
void INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf& value)
{
    ScriptingSelf<Transform>(self).SetRotation(value);
}
void INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = ScriptingSelf<Transform>(self).GetLocalRotation();
}
void INTERNAL_set_localRotation(ScriptingObjectPtr self, const Quaternionf& value)
{
    ScriptingSelf<Transform>(self).SetLocalRotation(value);
}
void INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Transform>(self).GetLocalScale();
}
void INTERNAL_set_localScale(ScriptingObjectPtr self, const Vector3f& value)
{
    ScriptingSelf<Transform>(self).SetLocalScale(value);
}
ScriptingObjectPtr get_parentInternal(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<Transform>(self).GetParent());
}
void INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = ScriptingSelf<Transform>(self).GetWorldToLocalMatrix();
}
void INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = ScriptingSelf<Transform>(self).GetLocalToWorldMatrix();
}
// Turns the transform so that its z axis points at worldPosition. The usual path builds the
// rotation from the direction and worldUp; when these two give no basis, the shortest turn of z
// onto the direction is used. If the target is at the transform's own position, the rotation is
// left alone.
void INTERNAL_CALL_LookAt(ScriptingObjectPtr self, const Vector3f& worldPosition, const Vector3f& worldUp)
{
    Transform& transform = ScriptingSelf<Transform>(self);
    const Vector3f position = transform.GetPosition();
    // Each difference is taken in double and rounded to float once, at the end.
    const Vector3f forward(static_cast<float>(static_cast<double>(worldPosition.x) - position.x),
                           static_cast<float>(static_cast<double>(worldPosition.y) - position.y),
                           static_cast<float>(static_cast<double>(worldPosition.z) - position.z));
    // Starts as the identity and is read only after one of the two conversions has filled it.
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    if (LookRotationToQuaternion(forward, worldUp, rotation))
    {
        transform.SetRotation(rotation);
        return;
    }
    // No look basis: the target lies along worldUp (turn z onto it without an up), or here.
    const float length = Magnitude(forward);
    // Written as a negated comparison so that a NaN length returns here too, instead of reaching
    // the division below.
    if (!(length > 0.00001f))
        return;
    Matrix3x3f turn;
    // Dividing by the length gives the unit vector this step works on. With a target 5 units
    // straight up and worldUp (0, 1, 0), forward is (0, 5, 0), becomes (0, 1, 0), and z is turned
    // onto y.
    FromToRotationMatrix(Vector3f(0.0f, 0.0f, 1.0f), forward / length, turn);
    MatrixToQuaternion(turn, rotation);
    transform.SetRotation(rotation);
}
void INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, const Vector3f& direction, Vector3f* value)
{
    *value = ScriptingSelf<Transform>(self).TransformDirection(direction);
}
void INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, const Vector3f& direction,
                                             Vector3f* value)
{
    *value = ScriptingSelf<Transform>(self).InverseTransformDirection(direction);
}
void INTERNAL_CALL_TransformVector(ScriptingObjectPtr self, const Vector3f& vector, Vector3f* value)
{
    *value = ScriptingSelf<Transform>(self).TransformVector(vector);
}
void INTERNAL_CALL_InverseTransformVector(ScriptingObjectPtr self, const Vector3f& vector, Vector3f* value)
{
    *value = ScriptingSelf<Transform>(self).InverseTransformVector(vector);
}
void INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, const Vector3f& point, Vector3f* value)
{
    *value = ScriptingSelf<Transform>(self).TransformPoint(point);
}
void INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, const Vector3f& point, Vector3f* value)
{
    *value = ScriptingSelf<Transform>(self).InverseTransformPoint(point);
}
int get_childCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<Transform>(self).GetChildrenCount();
}
// Same answer as get_childCount; managed code knows the count under both names, so the two must
// stay in step.
int GetChildCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<Transform>(self).GetChildrenCount();
}
void INTERNAL_get_lossyScale(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<Transform>(self).GetLossyScale();
}
bool get_hasChanged(ScriptingObjectPtr self)
{
    return ScriptingSelf<Transform>(self).GetHasChanged();
}
void set_hasChanged(ScriptingObjectPtr self, bool value)
{
    ScriptingSelf<Transform>(self).SetHasChanged(value);
}
void INTERNAL_CALL_RotateAround(ScriptingObjectPtr self, const Vector3f& axis, float angle)
{
    ScriptingSelf<Transform>(self).RotateAround(axis, angle);
}
// Shares RotateAround with the binding above, so a change there reaches both managed names.
void INTERNAL_CALL_RotateAroundInternal(ScriptingObjectPtr self, const Vector3f& axis, float angle)
{
    ScriptingSelf<Transform>(self).RotateAround(axis, angle);
}
void INTERNAL_CALL_RotateAroundLocal(ScriptingObjectPtr self, const Vector3f& axis, float angle)
{
    ScriptingSelf<Transform>(self).RotateAroundLocal(axis, angle);
}
// With three children, 0 to 2 are valid, while -1 and 3 raise. The raise must not return, because
// the array is indexed directly after it.
ScriptingObjectPtr GetChild(ScriptingObjectPtr self, int index)
{
    Transform& transform = ScriptingSelf<Transform>(self);
    if (index < 0 || index >= transform.GetChildrenCount())
        RaiseEngineException("Transform child out of bounds");
    return ScriptingWrapperFor(transform.GetChildrenInternal()[index]);
}
int get_hierarchyCapacity(ScriptingObjectPtr self)
{
    return static_cast<int>(GetHierarchyCapacity(&ScriptingSelf<Transform>(self)));
}
int get_hierarchyCount(ScriptingObjectPtr self)
{
    return static_cast<int>(GetHierarchyCount(&ScriptingSelf<Transform>(self)));
}
// The capacity can't fall below the number of transforms already in the hierarchy. Asking for 4
// with 10 present logs a warning and sets 10.
void set_hierarchyCapacity(ScriptingObjectPtr self, int capacity)
{
    Transform& transform = ScriptingSelf<Transform>(self);
    const int count = static_cast<int>(GetHierarchyCount(&transform));
    // A negative request is below the count as well, so it is replaced here and the cast to
    // unsigned further down never meets a negative number.
    if (capacity < count)
    {
        ReportLogMessage(Format("Changing desired transform hierarchy capacity (%i) to the current transform "
                                "count (%i)",
                                capacity, count),
                         0, __FILE__, __LINE__, kLogModeWarning, transform.GetInstanceID(), 0, 0);
        capacity = count;
    }
    SetHierarchyCapacity(&transform, static_cast<uint32_t>(capacity));
}

// A null parent is allowed and leaves the transform without one. Assigning the parent this way
// keeps the world position; SetParent lets the caller choose.
void set_parentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    ScriptingSelf<Transform>(self).SetParent(ScriptingObjectToNative<Transform>(parent),
                                             Transform::kWorldPositionStays);
}
void SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, bool worldPositionStays)
{
    // With worldPositionStays false the local values are kept, so the object moves in the world
    // along with its new parent.
    ScriptingSelf<Transform>(self).SetParent(ScriptingObjectToNative<Transform>(parent),
                                             worldPositionStays ? Transform::kWorldPositionStays
                                                                : Transform::kLocalPositionStays);
}
ScriptingObjectPtr get_root(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(ScriptingSelf<Transform>(self).GetRoot());
}
void DetachChildren(ScriptingObjectPtr self)
{
    Transform& transform = ScriptingSelf<Transform>(self);
    // A reference to the live list, not a copy. Each successful detach removes the front entry, so
    // index 0 is then the next child and three children take three rounds.
    dynamic_array<Transform*>& children = transform.GetChildrenInternal();
    // A refused detach leaves the child in place; stop rather than retry it forever.
    while (!children.empty())
    {
        // The world position is kept, so the children stay where they are when they lose their
        // parent.
        if (!children[0]->SetParent(nullptr, Transform::kWorldPositionStays))
            break;
    }
}
void SetAsFirstSibling(ScriptingObjectPtr self)
{
    ScriptingSelf<Transform>(self).SetSiblingIndex(0, true);
}
void SetAsLastSibling(ScriptingObjectPtr self)
{
    // The largest signed 32-bit index lies beyond any real list of siblings, so it stands for the
    // last place.
    ScriptingSelf<Transform>(self).SetSiblingIndex(0x7FFFFFFF, true);
}
void SetSiblingIndex(ScriptingObjectPtr self, int index)
{
    ScriptingSelf<Transform>(self).SetSiblingIndex(static_cast<uint32_t>(index), true);
}
int GetSiblingIndex(ScriptingObjectPtr self)
{
    return ScriptingSelf<Transform>(self).GetSiblingIndex();
}
ScriptingObjectPtr Find(ScriptingObjectPtr self, ICallString name)
{
    Transform& transform = ScriptingSelf<Transform>(self);
    // Held in a local because Find receives a pointer into this text, which has to live until the
    // search returns.
    const core::string path = name.ToUTF8();
    return ScriptingWrapperFor(Transform::Find(&transform, path.c_str(), false));
}
bool IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    // The argument is tested before self, so a missing parent is what a null self reports too.
    const Transform* ancestor = ScriptingObjectToNative<Transform>(parent);
    // ScriptingObjectToNative answers null instead of raising, so the exception is raised by hand
    // to match what ScriptingSelf does for self.
    if (ancestor == nullptr)
        RaiseNullReferenceException();
    // The order of arguments matters: the possible descendant comes first, the ancestor second.
    return Transform::IsChildOf(&ScriptingSelf<Transform>(self), ancestor);
}
} // namespace TransformBindings

// Each binding above appears here by its exact name, including both spellings of the child count.
// One left out would still compile but have no managed entry.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Transform,
    SCRIPTING_INTERNAL_CALLS_FOR(
        "NimboEngine.Transform", TransformBindings, INTERNAL_get_position, INTERNAL_set_position,
        INTERNAL_get_localPosition, INTERNAL_set_localPosition, INTERNAL_CALL_GetLocalEulerAngles,
        INTERNAL_CALL_SetLocalEulerAngles, INTERNAL_get_rotation, INTERNAL_set_rotation,
        INTERNAL_get_localRotation, INTERNAL_set_localRotation, INTERNAL_get_localScale,
        INTERNAL_set_localScale, get_parentInternal, INTERNAL_get_worldToLocalMatrix,
        INTERNAL_get_localToWorldMatrix, INTERNAL_CALL_LookAt, INTERNAL_CALL_TransformDirection,
        INTERNAL_CALL_InverseTransformDirection, INTERNAL_CALL_TransformVector,
        INTERNAL_CALL_InverseTransformVector, INTERNAL_CALL_TransformPoint,
        INTERNAL_CALL_InverseTransformPoint, get_childCount, GetChildCount, INTERNAL_get_lossyScale,
        get_hasChanged, set_hasChanged, INTERNAL_CALL_RotateAround, INTERNAL_CALL_RotateAroundInternal,
        INTERNAL_CALL_RotateAroundLocal, GetChild, get_hierarchyCapacity, get_hierarchyCount,
        set_hierarchyCapacity, set_parentInternal, SetParent, get_root, DetachChildren, SetAsFirstSibling,
        SetAsLastSibling, SetSiblingIndex, GetSiblingIndex, Find, IsChildOf))
