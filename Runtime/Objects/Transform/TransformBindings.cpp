/*
 * Connects the managed Transform class to the native one. Each binding turns the managed object
 * into a native Transform through Self, which raises a managed exception when there is none, and
 * then forwards to the native method; struct results go back through a pointer the caller
 * supplies. Most bindings add nothing else, but LookAt, GetChild, set_hierarchyCapacity,
 * DetachChildren and IsChildOf carry logic or checks of their own. No state is kept here: all of
 * it lives in the Transform and its hierarchy. The table at the end registers the functions under
 * the managed class name.
 */
#include "Runtime/Objects/Transform/TransformBindings.h"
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
// Resolves the managed object for the bindings below. It returns a reference, so callers need no
// null test of their own, but this relies on RaiseNullReferenceException not returning: the line
// after it dereferences the pointer.
Transform& Self(ScriptingObjectPtr self)
{
    Transform* transform = ScriptingObjectToNative<Transform>(self);
    if (transform == nullptr)
        RaiseNullReferenceException();
    return *transform;
}

// Managed code may pass any integer; an unknown order stays unknown instead of becoming one.
RotationOrder ToRotationOrder(int order)
{
    // Both ends are tested because order is signed: -1 and 9 both become kRotationOrderCount, and
    // for that value GetLocalEulerAngles yields (0, 0, 0).
    return order >= 0 && order < kRotationOrderCount ? static_cast<RotationOrder>(order)
                                                     : kRotationOrderCount;
}
} // namespace

namespace TransformBindings
{
// The pattern of the struct getters: the result is computed first and stored through value last,
// so when Self raises, the caller's struct is left untouched.
void INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self(self).GetPosition();
}
// The native setter sends its change messages before it returns, so handlers have already run when
// the managed assignment completes.
void INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f& value)
{
    Self(self).SetPosition(value);
}
void INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self(self).GetLocalPosition();
}
void INTERNAL_set_localPosition(ScriptingObjectPtr self, const Vector3f& value)
{
    Self(self).SetLocalPosition(value);
}
void INTERNAL_CALL_GetLocalEulerAngles(ScriptingObjectPtr self, int order, Vector3f* value)
{
    *value = Self(self).GetLocalEulerAngles(ToRotationOrder(order));
}
// The angles are in degrees, unlike those of the RotateAround bindings, and are passed on
// unconverted.
void INTERNAL_CALL_SetLocalEulerAngles(ScriptingObjectPtr self, const Vector3f& euler, int order)
{
    Self(self).SetLocalEulerAngles(euler, ToRotationOrder(order));
}
void INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = Self(self).GetRotation();
}
void INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf& value)
{
    Self(self).SetRotation(value);
}
void INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = Self(self).GetLocalRotation();
}
void INTERNAL_set_localRotation(ScriptingObjectPtr self, const Quaternionf& value)
{
    Self(self).SetLocalRotation(value);
}
void INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self(self).GetLocalScale();
}
void INTERNAL_set_localScale(ScriptingObjectPtr self, const Vector3f& value)
{
    Self(self).SetLocalScale(value);
}
// For a root the parent is null, and that null is handed on to ScriptingWrapperFor.
ScriptingObjectPtr get_parentInternal(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(Self(self).GetParent());
}
void INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = Self(self).GetWorldToLocalMatrix();
}
void INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    *value = Self(self).GetLocalToWorldMatrix();
}
// Turns the transform so that its z axis points at worldPosition, with worldUp settling the roll
// around that axis. Everything is in world space, so the result is stored with SetRotation and not
// as a local rotation.
void INTERNAL_CALL_LookAt(ScriptingObjectPtr self, const Vector3f& worldPosition, const Vector3f& worldUp)
{
    Transform& transform = Self(self);
    const Vector3f position = transform.GetPosition();
    // Left unnormalized: its length is the distance to the target, which the fallback below tests
    // and divides by.
    const Vector3f forward(static_cast<float>(static_cast<double>(worldPosition.x) - position.x),
                           static_cast<float>(static_cast<double>(worldPosition.y) - position.y),
                           static_cast<float>(static_cast<double>(worldPosition.z) - position.z));
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    if (LookRotationToQuaternion(forward, worldUp, rotation))
    {
        transform.SetRotation(rotation);
        return;
    }
    // No look basis: the target lies along worldUp (turn z onto it without an up), or here.
    const float length = Magnitude(forward);
    // Written as a negated comparison so that a NaN length also returns, since every comparison
    // with NaN is false. It also keeps the division below away from zero; a target 0.000005 units
    // away leaves the rotation as it was.
    if (!(length > 0.00001f))
        return;
    Matrix3x3f turn;
    // Example: from the origin with target (0, 5, 0) and up (0, 1, 0), length is 5 and the
    // direction (0, 1, 0), so the result is the quarter turn that carries z onto y. The roll is
    // whatever that turn gives, as worldUp plays no part here.
    FromToRotationMatrix(Vector3f(0.0f, 0.0f, 1.0f), forward / length, turn);
    MatrixToQuaternion(turn, rotation);
    transform.SetRotation(rotation);
}
void INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, const Vector3f& direction, Vector3f* value)
{
    *value = Self(self).TransformDirection(direction);
}
void INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, const Vector3f& direction,
                                             Vector3f* value)
{
    *value = Self(self).InverseTransformDirection(direction);
}
void INTERNAL_CALL_TransformVector(ScriptingObjectPtr self, const Vector3f& vector, Vector3f* value)
{
    *value = Self(self).TransformVector(vector);
}
void INTERNAL_CALL_InverseTransformVector(ScriptingObjectPtr self, const Vector3f& vector, Vector3f* value)
{
    *value = Self(self).InverseTransformVector(vector);
}
void INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, const Vector3f& point, Vector3f* value)
{
    *value = Self(self).TransformPoint(point);
}
void INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, const Vector3f& point, Vector3f* value)
{
    *value = Self(self).InverseTransformPoint(point);
}
int get_childCount(ScriptingObjectPtr self)
{
    return Self(self).GetChildrenCount();
}
// Same result as get_childCount; managed code can reach the count under either name.
int GetChildCount(ScriptingObjectPtr self)
{
    return Self(self).GetChildrenCount();
}
void INTERNAL_get_lossyScale(ScriptingObjectPtr self, Vector3f* value)
{
    *value = Self(self).GetLossyScale();
}
bool get_hasChanged(ScriptingObjectPtr self)
{
    return Self(self).GetHasChanged();
}
void set_hasChanged(ScriptingObjectPtr self, bool value)
{
    Self(self).SetHasChanged(value);
}
// The angle is in radians and passed on as it is: a quarter turn is about 1.5708, not 90.
void INTERNAL_CALL_RotateAround(ScriptingObjectPtr self, const Vector3f& axis, float angle)
{
    Self(self).RotateAround(axis, angle);
}
// Forwards to the same native method as INTERNAL_CALL_RotateAround, so a change to one has to be
// made to both if they are to stay equal.
void INTERNAL_CALL_RotateAroundInternal(ScriptingObjectPtr self, const Vector3f& axis, float angle)
{
    Self(self).RotateAround(axis, angle);
}
void INTERNAL_CALL_RotateAroundLocal(ScriptingObjectPtr self, const Vector3f& axis, float angle)
{
    Self(self).RotateAroundLocal(axis, angle);
}
// The index is checked here because the native child access does no range check. With three
// children, 0 to 2 pass, while -1 and 3 raise.
ScriptingObjectPtr GetChild(ScriptingObjectPtr self, int index)
{
    Transform& transform = Self(self);
    if (index < 0 || index >= transform.GetChildrenCount())
        RaiseEngineException("Transform child out of bounds");
    // Reads the stored pointer instead of calling Transform::GetChild, which would dereference it:
    // an entry can be null until a loaded hierarchy is repaired.
    return ScriptingWrapperFor(transform.GetChildrenInternal()[index]);
}
int get_hierarchyCapacity(ScriptingObjectPtr self)
{
    return static_cast<int>(GetHierarchyCapacity(&Self(self)));
}
int get_hierarchyCount(ScriptingObjectPtr self)
{
    return static_cast<int>(GetHierarchyCount(&Self(self)));
}
void set_hierarchyCapacity(ScriptingObjectPtr self, int capacity)
{
    Transform& transform = Self(self);
    // Converted to int so that the comparison is signed. Against an unsigned count, a capacity of
    // -1 would compare as a huge number and slip past the clamp.
    const int count = static_cast<int>(GetHierarchyCount(&transform));
    if (capacity < count)
    {
        // Logged before capacity is overwritten, so the message shows the requested number. With
        // 12 transforms and a request for 5, it reports 5 and 12, and then 12 is used.
        ReportLogMessage(Format("Changing desired transform hierarchy capacity (%i) to the current transform "
                                "count (%i)",
                                capacity, count),
                         0, __FILE__, __LINE__, kLogModeWarning, transform.GetInstanceID(), 0, 0);
        capacity = count;
    }
    // After the clamp capacity is at least count, so the cast cannot turn a negative request into
    // an enormous one.
    SetHierarchyCapacity(&transform, static_cast<uint32_t>(capacity));
}

// A null parent detaches the transform and makes it a root. SetParent's result is dropped, so a
// refused change returns normally with the old parent still in place.
void set_parentInternal(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    Self(self).SetParent(ScriptingObjectToNative<Transform>(parent), Transform::kWorldPositionStays);
}
// Example: a root at (1, 0, 0) moves under an unrotated, unscaled parent at (10, 0, 0). With
// worldPositionStays it stays put and its local position becomes (-9, 0, 0); without it the local
// position remains (1, 0, 0) and the world position becomes (11, 0, 0).
void SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, bool worldPositionStays)
{
    Self(self).SetParent(ScriptingObjectToNative<Transform>(parent), worldPositionStays
                                                                         ? Transform::kWorldPositionStays
                                                                         : Transform::kLocalPositionStays);
}
ScriptingObjectPtr get_root(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(Self(self).GetRoot());
}
void DetachChildren(ScriptingObjectPtr self)
{
    Transform& transform = Self(self);
    // A reference to the live array, not a copy: each successful SetParent removes the child from
    // it, so entry 0 is the next child on every pass. An index or iterator moving forward would
    // skip children.
    dynamic_array<Transform*>& children = transform.GetChildrenInternal();
    // A refused detach leaves the child in place; stop rather than retry it forever.
    while (!children.empty())
    {
        if (!children[0]->SetParent(nullptr, Transform::kWorldPositionStays))
            break;
    }
}
void SetAsFirstSibling(ScriptingObjectPtr self)
{
    Self(self).SetSiblingIndex(0, true);
}
void SetAsLastSibling(ScriptingObjectPtr self)
{
    // Larger than any real sibling index, so SetSiblingIndex clamps it to the end; among four
    // siblings the transform lands at index 3.
    Self(self).SetSiblingIndex(0x7FFFFFFF, true);
}
void SetSiblingIndex(ScriptingObjectPtr self, int index)
{
    // A negative index wraps to a huge unsigned value and is clamped like any other past the end:
    // -1 becomes 4294967295 and selects the last position.
    Self(self).SetSiblingIndex(static_cast<uint32_t>(index), true);
}
int GetSiblingIndex(ScriptingObjectPtr self)
{
    return Self(self).GetSiblingIndex();
}
ScriptingObjectPtr Find(ScriptingObjectPtr self, ICallString name)
{
    Transform& transform = Self(self);
    // Kept in a named local because Find receives a bare pointer into it, which has to stay valid
    // for the whole search.
    const core::string path = name.ToUTF8();
    return ScriptingWrapperFor(Transform::Find(&transform, path.c_str(), false));
}
bool IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    // The argument is tested before self, so a missing parent is what a null self reports too.
    const Transform* ancestor = ScriptingObjectToNative<Transform>(parent);
    if (ancestor == nullptr)
        RaiseNullReferenceException();
    return Transform::IsChildOf(&Self(self), ancestor);
}
} // namespace TransformBindings

// Supplies the managed class name and the namespace once, so that each table entry is just a
// function name. It is undefined again after the table.
#define TRANSFORM_INTERNAL_CALL(name)                                                                        \
    SCRIPTING_INTERNAL_CALL("NimboEngine.Transform", TransformBindings, name)
// A binding added above also needs an entry here, and each entry must name a function that exists
// in TransformBindings.
DEFINE_SCRIPTING_INTERNAL_CALLS(Transform,
    TRANSFORM_INTERNAL_CALL(INTERNAL_get_position),
    TRANSFORM_INTERNAL_CALL(INTERNAL_set_position),
    TRANSFORM_INTERNAL_CALL(INTERNAL_get_localPosition),
    TRANSFORM_INTERNAL_CALL(INTERNAL_set_localPosition),
    TRANSFORM_INTERNAL_CALL(INTERNAL_CALL_GetLocalEulerAngles),
    TRANSFORM_INTERNAL_CALL(INTERNAL_CALL_SetLocalEulerAngles),
    TRANSFORM_INTERNAL_CALL(INTERNAL_get_rotation),
    TRANSFORM_INTERNAL_CALL(INTERNAL_set_rotation),
    TRANSFORM_INTERNAL_CALL(INTERNAL_get_localRotation),
    TRANSFORM_INTERNAL_CALL(INTERNAL_set_localRotation),
    TRANSFORM_INTERNAL_CALL(INTERNAL_get_localScale),
    TRANSFORM_INTERNAL_CALL(INTERNAL_set_localScale),
    TRANSFORM_INTERNAL_CALL(get_parentInternal),
    TRANSFORM_INTERNAL_CALL(INTERNAL_get_worldToLocalMatrix),
    TRANSFORM_INTERNAL_CALL(INTERNAL_get_localToWorldMatrix),
    TRANSFORM_INTERNAL_CALL(INTERNAL_CALL_LookAt),
    TRANSFORM_INTERNAL_CALL(INTERNAL_CALL_TransformDirection),
    TRANSFORM_INTERNAL_CALL(INTERNAL_CALL_InverseTransformDirection),
    TRANSFORM_INTERNAL_CALL(INTERNAL_CALL_TransformVector),
    TRANSFORM_INTERNAL_CALL(INTERNAL_CALL_InverseTransformVector),
    TRANSFORM_INTERNAL_CALL(INTERNAL_CALL_TransformPoint),
    TRANSFORM_INTERNAL_CALL(INTERNAL_CALL_InverseTransformPoint),
    TRANSFORM_INTERNAL_CALL(get_childCount),
    TRANSFORM_INTERNAL_CALL(GetChildCount),
    TRANSFORM_INTERNAL_CALL(INTERNAL_get_lossyScale),
    TRANSFORM_INTERNAL_CALL(get_hasChanged),
    TRANSFORM_INTERNAL_CALL(set_hasChanged),
    TRANSFORM_INTERNAL_CALL(INTERNAL_CALL_RotateAround),
    TRANSFORM_INTERNAL_CALL(INTERNAL_CALL_RotateAroundInternal),
    TRANSFORM_INTERNAL_CALL(INTERNAL_CALL_RotateAroundLocal),
    TRANSFORM_INTERNAL_CALL(GetChild),
    TRANSFORM_INTERNAL_CALL(get_hierarchyCapacity),
    TRANSFORM_INTERNAL_CALL(get_hierarchyCount),
    TRANSFORM_INTERNAL_CALL(set_hierarchyCapacity),
    TRANSFORM_INTERNAL_CALL(set_parentInternal),
    TRANSFORM_INTERNAL_CALL(SetParent),
    TRANSFORM_INTERNAL_CALL(get_root),
    TRANSFORM_INTERNAL_CALL(DetachChildren),
    TRANSFORM_INTERNAL_CALL(SetAsFirstSibling),
    TRANSFORM_INTERNAL_CALL(SetAsLastSibling),
    TRANSFORM_INTERNAL_CALL(SetSiblingIndex),
    TRANSFORM_INTERNAL_CALL(GetSiblingIndex),
    TRANSFORM_INTERNAL_CALL(Find),
    TRANSFORM_INTERNAL_CALL(IsChildOf))
#undef TRANSFORM_INTERNAL_CALL
