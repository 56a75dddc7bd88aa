/*
 * Reads and writes one transform's local and world values at m_Index of a shared
 * TransformHierarchy, which must exist before any accessor or setter is used; AwakeFromLoad builds
 * it when it is missing. A notifying setter stores its value and, if the store reports a change,
 * calls NotifyChanged, which messages the handlers in the subtree and offers the hierarchy to the
 * change dispatch. Several quiet setters only leave bits in pendingChangeFlags, which
 * SendPendingChanges delivers later. Subtree walks follow nextIndices for deepChildCounts steps,
 * an order in which parents precede their descendants and each subtree is contiguous.
 */
#include "Runtime/Objects/Transform/Transform.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformSpace.h"

#include "Runtime/Core/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace
{
constexpr float kRadToDeg = 57.29578f;

// Entries are matched by position, so their order must follow the fields of TransformLinks. The
// last one tests the same bit 8 that GetComponentFlags returns.
const TransformLinks kTransformLinks = {
    [](const Transform* t) { return t->GetTransformAccess(); },
    [](Transform* t, TransformAccess a) { t->SetTransformAccessInternal(a); },
    [](const Transform* t) { return t->GetParent(); },
    [](const Transform* t) { return t->GetChildrenCount(); },
    [](const Transform* t, int i) { return t->GetChildEntry(i); },
    [](const Transform* t, Vector3f& lt, Quaternionf& lq, Vector3f& ls) { t->GetSerializedTRS(lt, lq, ls); },
    [](Transform* t, const Vector3f& lt, const Quaternionf& lq, const Vector3f& ls)
    { t->SetSerializedTRS(lt, lq, ls); },
    [](const Transform* t) { return (t->GetComponentFlags() & 8u) != 0; },
};

// A copy of whom to message and with which flags, taken before the first handler runs.
struct ChangedReceiver
{
    Transform* transform;
    int flags;
};

// Enough for subtrees of up to 249 transforms without touching an allocator.
constexpr int kStackReceivers = 249;

void ErrorWithContext(const char* message, const Object* context)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceIDSafe(context), 0, 0);
}

// Compares exactly and ignores a.w. A NaN component never equals itself, so storing one counts as
// a change every time.
bool SameVector(const Vector4f& a, const Vector3f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
} // namespace

// A new transform belongs to no hierarchy: the pointer is null and the index -1 until one is
// built.
Transform::Transform(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Hierarchy(nullptr), m_Index(-1), m_LocalRotation(0, 0, 0, 1),
      m_LocalPosition(0, 0, 0), m_LocalScale(1, 1, 1), m_Children(label), m_Father(nullptr), m_Scene(nullptr)
{
    // Lets code that walks a scene's list get from a node back to its transform.
    m_SceneRootNode.owner = this;
}

Transform::~Transform()
{
    // A transform destroyed without its clean-up must not stay in a scene's list.
    if (m_SceneRootNode.IsInList())
        RemoveRootFromScene(*this);
}

const TransformLinks& Transform::GetLinks()
{
    return kTransformLinks;
}

void Transform::InitializeClass()
{
    // The links go in before the dispatch starts, and CleanupClass undoes the two steps in reverse
    // order.
    SetTransformLinks(&kTransformLinks);
    InitializeTransformChangeDispatch();
}

void Transform::CleanupClass()
{
    CleanupTransformChangeDispatch();
    SetTransformLinks(nullptr);
}

void Transform::CleanupOnMainThread()
{
    // Only a transform without a father can be in a root list. The call also clears the scene of
    // one that is in no list.
    if (m_Father == nullptr)
        RemoveRootFromScene(*this);
    // The hierarchy is shared, so only the transform at index 0 destroys it; the others just drop
    // their pointer.
    if (m_Index == 0 && m_Hierarchy != nullptr)
        DestroyTransformHierarchy(m_Hierarchy);
    m_Hierarchy = nullptr;
}

void Transform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    if (m_Hierarchy == nullptr)
        BuildHierarchyFromRoot(this);
    // Mode 0 pushes the serialized members into the hierarchy. What the two stores return is
    // ignored, so the subtree is marked and its handlers are told even when the values were
    // already equal.
    if (mode == 0 && m_Hierarchy != nullptr)
    {
        SetLocalPositionAndRotationInHierarchy(*m_Hierarchy, m_Index, m_LocalPosition, m_LocalRotation);
        SetLocalScaleInHierarchy(*m_Hierarchy, m_Index, m_LocalScale);
        m_Hierarchy->MarkSubtreeChanged(m_Index, m_Hierarchy->positionInterest |
                                                     m_Hierarchy->rotationInterest |
                                                     m_Hierarchy->scaleInterest);
        SendTransformChanged(*m_Hierarchy, m_Index, kLayoutChanged | kScaleChangedFlags);
        OfferToDispatch();
    }
    LinkIntoSceneOnAwake();
}

void Transform::LinkIntoSceneOnAwake()
{
    // The list test keeps a second awake from adding the transform twice. Children are not listed,
    // as only roots are members of a scene's list.
    if (m_SceneRootNode.IsInList() || m_Father != nullptr || IsPersistent())
        return;
    const SceneRootHooks* scenes = GetSceneRootHooks();
    if (scenes == nullptr)
        return;
    // The scene being integrated takes what its load awakes; else the active scene.
    Scene* scene = scenes->getIntegratingScene();
    if (scene == nullptr)
        scene = scenes->getActiveScene();
    if (scene != nullptr)
        scenes->addRootTransform(*scene, *this);
}

// Repairs the serialized members and the father and child links. It does not write to the
// hierarchy's arrays.
void Transform::CheckConsistency()
{
    Component::CheckConsistency();
    float* floats[] = {&m_LocalRotation.x, &m_LocalRotation.y, &m_LocalRotation.z, &m_LocalRotation.w,
                       &m_LocalPosition.x, &m_LocalPosition.y, &m_LocalPosition.z, &m_LocalScale.x,
                       &m_LocalScale.y,    &m_LocalScale.z};
    // This must come before the length is taken, or one NaN would spread to the whole rotation:
    // (NaN, 0, 0, 1) becomes (0, 0, 0, 1). A non-finite scale component also becomes 0, not 1.
    for (float* f : floats)
        if (!std::isfinite(*f))
            *f = 0.0f;
    const float length = Magnitude(m_LocalRotation);
    // A rotation this short has no usable direction, and dividing by its length could bring back
    // infinities, so it becomes identity. Otherwise it is scaled to unit length: (0, 0, 0, 2)
    // becomes (0, 0, 0, 1).
    if (length < 0.00001f)
        m_LocalRotation = Quaternionf(0, 0, 0, 1);
    else
        m_LocalRotation = Quaternionf(m_LocalRotation.x / length, m_LocalRotation.y / length,
                                      m_LocalRotation.z / length, m_LocalRotation.w / length);

    // A father chain that comes back to this transform is no tree: this one leaves it.
    for (Transform *slow = m_Father, *fast = m_Father; fast != nullptr;)
    {
        // Checks two ancestors per round. If A has father B and B has father A, then for A fast
        // starts at B, steps to A and matches, so A leaves B's list and becomes a root.
        if (fast == this || (fast = fast->m_Father) == this)
        {
            ErrorWithContext("CheckConsistency: Transform child has another parent", this);
            dynamic_array<Transform*>& siblings = m_Father->m_Children;
            // Removes every link to this transform, not just the first, since duplicates have not
            // been filtered from the father's list here.
            siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
            m_Father = nullptr;
            break;
        }
        if (fast == nullptr)
            break;
        fast = fast->m_Father;
        // slow takes one step for every two of fast, so they can meet only inside a loop. Without
        // this test a loop further up would keep the walk going forever, as it never reaches null.
        slow = slow->m_Father;
        if (fast != nullptr && fast == slow)
            break; // a cycle above that does not hold this one: its members repair it
    }

    // The child's father pointer decides: if the father does not list this transform, it is
    // appended at the end.
    if (m_Father != nullptr)
    {
        dynamic_array<Transform*>& siblings = m_Father->m_Children;
        if (std::find(siblings.begin(), siblings.end(), this) == siblings.end())
            siblings.push_back(this);
    }

    // One compacting pass, as a loaded list may be long: failed loads, children of another
    // parent and later links to a child already listed go.
    std::unordered_set<const Transform*> listed;
    // Limits the duplicate error to one per child, however many extra links it has.
    std::unordered_set<const Transform*> reported;
    size_t kept = 0;
    for (size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
        {
            ErrorWithContext("CheckConsistency: Transform child can't be loaded", this);
            continue;
        }
        if (child->m_Father != this)
        {
            ErrorWithContext("CheckConsistency: Transform child has another parent", child);
            continue;
        }
        // insert reports false for a child already seen, so the first link survives and the order
        // is kept: {A, null, A, B} becomes {A, B} with kept at 2.
        if (!listed.insert(child).second)
        {
            if (reported.insert(child).second)
                ErrorWithContext(
                    "CheckConsistency: Transform child is linked multiple times to parent; removed "
                    "extraneous links from parent",
                    child);
            continue;
        }
        // kept never exceeds i, so this write cannot overwrite an entry that is still to be read.
        m_Children[kept++] = child;
    }
    // This can only shrink the list or leave it as it is, so no uninitialized entry appears.
    m_Children.resize_uninitialized(kept);
}

void Transform::Reset()
{
    Component::Reset();
    // These are the serialized members; the values held in the hierarchy are not written here.
    m_LocalRotation = Quaternionf(0, 0, 0, 1);
    m_LocalPosition = Vector3f(0, 0, 0);
    m_LocalScale = Vector3f(1, 1, 1);
}

uint32_t Transform::GetComponentFlags() const
{
    // Bit 8 says that the game object handles kOnTransformChanged. Without a game object there is
    // nobody to tell, so the result is 0.
    return m_GameObject != nullptr && m_GameObject->WillHandleMessage(kOnTransformChanged) ? 8u : 0u;
}

void Transform::OnComponentFlagsChanged(uint32_t flags)
{
    // Mirrors bit 8 into the hierarchy, so SendTransformChanged can find handlers by index without
    // asking each game object.
    if (m_Hierarchy != nullptr)
        m_Hierarchy->SetChangeHandlerBit(m_Index, (flags & 8u) != 0);
}

void Transform::OfferToDispatch()
{
    // While no dispatch exists nothing is queued, and the caller carries on as usual.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
        dispatch->QueueHierarchy(*m_Hierarchy);
}

// ---- local values

Vector3f Transform::GetLocalPosition() const
{
    // Reads the hierarchy's value, not m_LocalPosition, which the setters below do not update
    // themselves.
    const Vector4f& t = m_Hierarchy->localTransforms[m_Index].t;
    return Vector3f(t.x, t.y, t.z);
}

Quaternionf Transform::GetLocalRotation() const
{
    return m_Hierarchy->localTransforms[m_Index].q;
}

Vector3f Transform::GetLocalScale() const
{
    const Vector4f& s = m_Hierarchy->localTransforms[m_Index].s;
    return Vector3f(s.x, s.y, s.z);
}

Vector3f Transform::GetLocalEulerAngles(RotationOrder order) const
{
    // An order outside 0 to 5 gives zero angles instead of reaching the conversion.
    if (static_cast<int>(order) < 0 || static_cast<int>(order) > 5)
        return Vector3f(0, 0, 0);
    const Vector3f radians = QuaternionToEuler(GetLocalRotation(), order);
    // The conversion yields radians and callers get degrees: 1.5708 becomes about 90.
    return Vector3f(radians.x * kRadToDeg, radians.y * kRadToDeg, radians.z * kRadToDeg);
}

// ---- world values

Vector3f Transform::GetPosition() const
{
    return CalculateGlobalPosition(*m_Hierarchy, m_Index);
}
Quaternionf Transform::GetRotation() const
{
    return CalculateGlobalRotation(*m_Hierarchy, m_Index);
}
void Transform::GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const
{
    CalculateGlobalPositionAndRotation(*m_Hierarchy, m_Index, position, rotation);
}
Matrix3x3f Transform::GetWorldScale() const
{
    // The result is a full matrix because a rotated child under a non-uniformly scaled parent can
    // be skewed, which three factors cannot express.
    return CalculateWorldScaleMatrix(*m_Hierarchy, m_Index, GetRotation());
}
Vector3f Transform::GetLossyScale() const
{
    const Matrix3x3f m = GetWorldScale();
    // Keeps only the diagonal, so any skew in the off-diagonal terms is lost.
    return Vector3f(m.Get(0, 0), m.Get(1, 1), m.Get(2, 2));
}
Matrix4x4f Transform::GetLocalToWorldMatrix() const
{
    // The leading :: selects the function at global scope, even if the class has a member of the
    // same name.
    return ::CalculateLocalToWorldMatrix(*m_Hierarchy, m_Index);
}
Matrix4x4f Transform::GetWorldToLocalMatrix() const
{
    return CalculateWorldToLocalMatrix(*m_Hierarchy, m_Index);
}
Matrix4x4f Transform::GetLocalToWorldMatrixNoScale() const
{
    return CalculateLocalToWorldMatrixNoScale(*m_Hierarchy, m_Index);
}
Matrix4x4f Transform::GetWorldToLocalMatrixNoScale() const
{
    return CalculateWorldToLocalMatrixNoScale(*m_Hierarchy, m_Index);
}
Vector3f Transform::TransformPoint(const Vector3f& point) const
{
    return TransformPointUpward(*m_Hierarchy, m_Index, point);
}
Vector3f Transform::TransformVector(const Vector3f& vector) const
{
    return TransformVectorUpward(*m_Hierarchy, m_Index, vector);
}
Vector3f Transform::TransformDirection(const Vector3f& direction) const
{
    return TransformDirectionUpward(*m_Hierarchy, m_Index, direction);
}
Vector3f Transform::InverseTransformPoint(const Vector3f& point) const
{
    return InverseTransformPointFromRoot(*m_Hierarchy, m_Index, point);
}
Vector3f Transform::InverseTransformVector(const Vector3f& vector) const
{
    return InverseTransformVectorFromRoot(*m_Hierarchy, m_Index, vector);
}
Vector3f Transform::InverseTransformDirection(const Vector3f& direction) const
{
    return InverseTransformDirectionFromRoot(*m_Hierarchy, m_Index, direction);
}
TransformType Transform::GetTransformType() const
{
    return ComputeTransformType(*m_Hierarchy, m_Index);
}

// ---- setters

namespace
{
// Returns false for an equal position and then marks nothing, which lets the callers skip their
// notification or pending bit. On a change it marks the subtree, as descendants move along.
bool StoreLocalPosition(TransformHierarchy& h, int32_t index, const Vector3f& position)
{
    TransformTRS& trs = h.localTransforms[index];
    if (SameVector(trs.t, position))
        return false;
    trs.t = Vector4f(position.x, position.y, position.z, 0.0f);
    h.MarkSubtreeChanged(index, h.positionInterest);
    return true;
}

Quaternionf WorldToLocalRotation(const TransformHierarchy& h, int32_t index, const Quaternionf& rotation)
{
    const int32_t parent = h.parentIndices[index];
    // A negative parent index means a root, whose local and world rotations are the same.
    // Otherwise the conversion starts at the parent, because a local rotation is relative to it.
    return parent >= 0 ? InverseRotationFromRoot(h, parent, rotation) : rotation;
}
} // namespace

void Transform::NotifyChanged(int flags)
{
    // The setters get here only after a store reported a change, so writing an equal value sends
    // no message and queues nothing.
    SendTransformChanged(*m_Hierarchy, m_Index, flags);
    OfferToDispatch();
}

void Transform::SetLocalPosition(const Vector3f& position)
{
    if (StoreLocalPosition(*m_Hierarchy, m_Index, position))
        NotifyChanged(kPositionChanged);
}

void Transform::SetPosition(const Vector3f& position)
{
    if (SetGlobalPositionInHierarchy(*m_Hierarchy, m_Index, position))
        NotifyChanged(kPositionChanged);
}

void Transform::SetLocalRotation(const Quaternionf& rotation)
{
    if (SetLocalRotationInHierarchy(*m_Hierarchy, m_Index, rotation))
        NotifyChanged(kRotationChanged);
}

void Transform::SetRotation(const Quaternionf& rotation)
{
    if (SetLocalRotationInHierarchy(*m_Hierarchy, m_Index,
                                    WorldToLocalRotation(*m_Hierarchy, m_Index, rotation)))
        NotifyChanged(kRotationChanged);
}

void Transform::SetLocalEulerAngles(const Vector3f& degrees, RotationOrder order)
{
    if (SetLocalEulerAnglesInHierarchy(*m_Hierarchy, m_Index, degrees, order))
        NotifyChanged(kRotationChanged);
}

void Transform::SetLocalScale(const Vector3f& scale)
{
    if (SetLocalScaleInHierarchy(*m_Hierarchy, m_Index, scale))
        NotifyChanged(kScaleChangedFlags);
}

void Transform::SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation)
{
    // Copies, because the conversion below rewrites both values in place. For a root the world
    // values already are the local ones.
    Vector3f localPosition = position;
    Quaternionf localRotation = rotation;
    const int32_t parent = m_Hierarchy->parentIndices[m_Index];
    if (parent >= 0)
        InversePositionAndRotationFromRoot(*m_Hierarchy, parent, localPosition, localRotation);
    if (SetLocalPositionAndRotationInHierarchy(*m_Hierarchy, m_Index, localPosition, localRotation))
        NotifyChanged(kPositionAndRotationChanged);
}

void Transform::SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    const float squared = Dot(rotation, rotation);
    // Normalizing a rotation of zero length would divide by zero, so such input becomes identity.
    const Quaternionf normalized = squared <= 1e-30f ? Quaternionf(0, 0, 0, 1) : Normalize(rotation);
    // Both stores run before their results are tested. Written directly into the || test, a move
    // would skip the scale store. One notification then covers both.
    const bool moved = SetLocalPositionAndRotationInHierarchy(*m_Hierarchy, m_Index, position, normalized);
    const bool scaled = SetLocalScaleInHierarchy(*m_Hierarchy, m_Index, scale);
    if (moved || scaled)
        NotifyChanged(scaled ? kScaleChangedFlags : kPositionAndRotationChanged);
}

void Transform::RotateAround(const Vector3f& worldAxis, float angle)
{
    if (RotateAroundWorldAxisInHierarchy(*m_Hierarchy, m_Index, worldAxis, angle))
        NotifyChanged(kRotationChanged);
}

void Transform::RotateAroundLocal(const Vector3f& axis, float angle)
{
    const float squared = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z;
    // An axis shorter than about 0.0032 (squared length 1e-5) has no reliable direction, so the
    // call does nothing.
    if (squared <= 1e-5f)
        return;
    // The axis need not have unit length, and the angle is in radians. Axis (0, 2, 0) with angle
    // pi gives inverseLength 0.5 and s 1, so turn is (0, 1, 0, 0), a half turn about y.
    const float inverseLength = 1.0f / std::sqrt(squared);
    const float s = std::sin(angle * 0.5f);
    const Quaternionf turn(axis.x * inverseLength * s, axis.y * inverseLength * s, axis.z * inverseLength * s,
                           std::cos(angle * 0.5f));
    // The factors do not commute. With turn on the left, under the usual quaternion product, it
    // applies after the current local rotation, so the axis is read in the parent's space.
    if (SetLocalRotationInHierarchy(*m_Hierarchy, m_Index, turn * GetLocalRotation()))
        NotifyChanged(kRotationChanged);
}

void Transform::SetPositionWithLocalOffset(const Vector3f& position, const Vector3f& localOffset)
{
    // The world vector from the pivot to the offset point; subtracting it puts that point, not the
    // pivot, at position. With the pivot at (1, 0, 0), scale 2 and localOffset (1, 0, 0), the
    // offset is (2, 0, 0), so position (10, 0, 0) puts the pivot at (8, 0, 0).
    const Vector3f offset = TransformPoint(localOffset) - GetPosition();
    if (SetGlobalPositionInHierarchy(*m_Hierarchy, m_Index, position - offset))
        NotifyChanged(kPositionChanged);
}

void Transform::SetLocalPositionNoNotify(const Vector3f& position)
{
    // Only this transform's own entry is flagged. Descendants get their flags when
    // SendTransformChanged passes the change down.
    if (StoreLocalPosition(*m_Hierarchy, m_Index, position))
        m_Hierarchy->pendingChangeFlags[m_Index] |= kPositionChanged;
}

void Transform::SetLocalRotationNoNotify(const Quaternionf& rotation)
{
    if (SetLocalRotationInHierarchy(*m_Hierarchy, m_Index, rotation))
        m_Hierarchy->pendingChangeFlags[m_Index] |= kRotationChanged;
}

void Transform::SetLocalPositionAndRotationNoNotify(const Vector3f& position, const Quaternionf& rotation)
{
    bool moved = false;
    bool turned = false;
    // The two results are kept apart so that the pending bits name only the part that really
    // changed.
    StoreLocalPositionAndRotationInHierarchy(*m_Hierarchy, m_Index, position, rotation, moved, turned);
    m_Hierarchy->pendingChangeFlags[m_Index] |=
        static_cast<uint8_t>((moved ? kPositionChanged : 0) | (turned ? kRotationChanged : 0));
}

void Transform::SetLocalScaleNoNotify(const Vector3f& scale)
{
    if (SetLocalScaleInHierarchy(*m_Hierarchy, m_Index, scale))
        m_Hierarchy->pendingChangeFlags[m_Index] |= kScaleChanged;
}

void Transform::SetPositionWithoutNotification(const Vector3f& position)
{
    // Unlike SetLocalPositionNoNotify, this records no pending bit itself and drops the result of
    // the store.
    SetGlobalPositionInHierarchy(*m_Hierarchy, m_Index, position);
}

void Transform::SetRotationWithoutNotification(const Quaternionf& rotation)
{
    SetLocalRotationInHierarchy(*m_Hierarchy, m_Index, WorldToLocalRotation(*m_Hierarchy, m_Index, rotation));
}

void Transform::SetWorldTRSNoNotify(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    // Scale is stored as given, as a local scale; only rotation and position are converted from
    // world space. No pending bit is recorded here either.
    SetLocalScaleInHierarchy(*m_Hierarchy, m_Index, scale);
    SetLocalRotationInHierarchy(*m_Hierarchy, m_Index, WorldToLocalRotation(*m_Hierarchy, m_Index, rotation));
    SetGlobalPositionInHierarchy(*m_Hierarchy, m_Index, position);
}

void Transform::SendPendingChanges()
{
    // The hierarchy is offered even if the walk finds no pending bit.
    OfferToDispatch();
    TransformHierarchy& h = *m_Hierarchy;
    const uint32_t count = h.deepChildCounts[m_Index];
    int32_t index = m_Index;
    uint32_t visited = 0;
    while (visited < count)
    {
        // Taken before any message goes out, so the skip below uses the size that the subtree had
        // when the send began.
        const uint32_t subtree = h.deepChildCounts[index];
        if (h.pendingChangeFlags[index] != 0 && subtree == 1 && !h.GetChangeHandlerBit(index))
        {
            // A changed leaf nobody handles changes for: all the dispatch does is clear it. The
            // common case of animated bones, each written on its own.
            h.pendingChangeFlags[index] = 0;
            index = h.nextIndices[index];
            ++visited;
        }
        else if (h.pendingChangeFlags[index] != 0)
        {
            // Covers the whole subtree: pending bits further down are merged into this send and
            // cleared, so none of those transforms is reported twice. With 5 transforms, a clean
            // root and a changed child whose subtree has 3, visited goes 1, 4, 5.
            SendTransformChanged(h, index, h.pendingChangeFlags[index]);
            // Skip the subtree it covered.
            for (uint32_t i = 0; i < subtree && index != -1; ++i)
                index = h.nextIndices[index];
            visited += subtree;
        }
        else
        {
            index = h.nextIndices[index];
            ++visited;
        }
    }
}

bool Transform::GetHasChanged() const
{
    // One bit of the transform's systemChanged mask. Reading it does not clear it; that takes
    // SetHasChanged(false).
    return (m_Hierarchy->systemChanged[m_Index] & GetHasChangedSystemBit()) != 0;
}

void Transform::SetHasChanged(bool value)
{
    m_Hierarchy->SetSystemChanged(m_Index, GetHasChangedSystemBit(), value);
}

// Works in three passes: pass the flags down the subtree, collect the handlers while clearing the
// flags, then send the messages.
void SendTransformChanged(TransformHierarchy& h, int32_t index, int flags)
{
    // Only the bits in kPendingChangeMask are stored in the byte. Receivers still get the unmasked
    // flags, which are joined in again when they are collected.
    h.pendingChangeFlags[index] |= static_cast<uint8_t>(flags & kPendingChangeMask);
    const uint32_t size = h.deepChildCounts[index];
    int32_t d = h.nextIndices[index];
    // Starts at 1 because the top entry is done. A parent comes before its children in this order,
    // so its flags are final when a child reads them.
    for (uint32_t n = 1; n < size; ++n, d = h.nextIndices[d])
    {
        const uint8_t own = h.pendingChangeFlags[d];
        // Each descendant takes its parent's bits plus a position change, since a change above can
        // move it.
        uint8_t value = static_cast<uint8_t>(own | h.pendingChangeFlags[h.parentIndices[d]] |
                                             (kPositionChanged | kChangedThroughAncestor));
        // The ancestor mark stays only on transforms with no pending change of their own. If R
        // rotated, its child C was clean and C's child G had a scale bit, C ends with rotation,
        // position and the mark, and G with scale, rotation and position but no mark.
        if (own != 0)
            value &= static_cast<uint8_t>(~kChangedThroughAncestor);
        h.pendingChangeFlags[d] = value;
    }

    ChangedReceiver stackReceivers[kStackReceivers];
    dynamic_array<ChangedReceiver> heapReceivers(kMemTempAlloc);
    ChangedReceiver* receivers = stackReceivers;
    // A subtree of exactly 249 still fits on the stack; from 250 on the temporary array is used.
    // It can stay uninitialized, as only the first received entries are read.
    if (size > static_cast<uint32_t>(kStackReceivers))
    {
        heapReceivers.resize_uninitialized(size);
        receivers = heapReceivers.data();
    }
    int received = 0;
    d = index;
    for (uint32_t n = 0; n < size; ++n, d = h.nextIndices[d])
    {
        if (h.GetChangeHandlerBit(d))
            receivers[received++] = {h.transforms[d], flags | h.pendingChangeFlags[d]};
        // Cleared before the first message is sent, so a pending bit that a handler sets is not
        // wiped by this pass.
        h.pendingChangeFlags[d] = 0;
    }

    // Runs from the collected list and no longer follows nextIndices, so a handler that changes
    // the hierarchy does not redirect this loop.
    for (int i = 0; i < received; ++i)
    {
        MessageData data;
        data.SetData<int>(receivers[i].flags, kOnTransformChanged.parameterType);
        receivers[i].transform->SendMessageAny(kOnTransformChanged, data);
    }
}

void Transform::SendMessageToSubtree(const MessageIdentifier& message, MessageData& data)
{
    TransformHierarchy& h = *m_Hierarchy;
    const uint32_t size = h.deepChildCounts[m_Index];
    int32_t index = m_Index;
    // The size is read once, and -1 marks the end of the order. Transforms without a game object
    // are passed over, and every receiver gets the same data object.
    for (uint32_t n = 0; n < size && index != -1; ++n, index = h.nextIndices[index])
        if (GameObject* go = h.transforms[index]->GetGameObjectPtr())
            go->SendMessageAny(message, data);
}
