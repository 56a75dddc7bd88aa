#pragma once
// The component that places a game object: local translation, rotation and scale under a
// parent. Once a hierarchy exists the local values live there only (the fields here are the
// serialized copies); world values are computed on demand. Setters that store a new value
// send "OnTransformChanged" to the handlers of the affected subtree before they return and
// offer the hierarchy to the change dispatch; storing the same value again does nothing.
// Getters and setters need a hierarchy (there is one after AwakeFromLoad). Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/Transform/SceneRoots.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

#include <cstdint>

// Flags passed with "OnTransformChanged"; the low five bits are kept pending per index.
enum TransformChangeFlags : int
{
    kPositionChanged = 1,
    kRotationChanged = 2,
    kScaleChanged = 8,
    kChangedThroughAncestor = 0x10,
    kParentChanged = 0x40,
    kLayoutChanged = 0x80,
    kSiblingOrderChanged = 0x100,
    kPositionAndRotationChanged = kPositionChanged | kRotationChanged,
    kScaleChangedFlags = kPositionChanged | kRotationChanged | kScaleChanged,
    kPendingChangeMask = 0x1F
};

class Transform : public Component
{
public:
    Transform(MemoryLabel label, ObjectCreationMode mode);
    ~Transform() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    uint32_t GetComponentFlags() const override;
    void OnComponentFlagsChanged(uint32_t flags) override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    // Component's fields, then the serialized local values, the children and the father (the
    // last two left out under kSkipOwnerReferences). A write stores the hierarchy's values.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Class hooks: install the hierarchy links and bring the change dispatch up or down.
    static void InitializeClass();
    static void CleanupClass();
    static const TransformLinks& GetLinks();

    Vector3f GetLocalPosition() const;
    Quaternionf GetLocalRotation() const;
    Vector3f GetLocalScale() const;
    // Degrees; (0, 0, 0) for an order outside 0..5.
    Vector3f GetLocalEulerAngles(RotationOrder order) const;

    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void GetPositionAndRotation(Vector3f& position, Quaternionf& rotation) const;
    Matrix3x3f GetWorldScale() const;
    Vector3f GetLossyScale() const;
    Matrix4x4f GetLocalToWorldMatrix() const;
    Matrix4x4f CalculateLocalToWorldMatrix() const { return GetLocalToWorldMatrix(); }
    Matrix4x4f GetWorldToLocalMatrix() const;
    Matrix4x4f GetLocalToWorldMatrixNoScale() const;
    Matrix4x4f GetWorldToLocalMatrixNoScale() const;
    Vector3f TransformPoint(const Vector3f& point) const;
    Vector3f TransformVector(const Vector3f& vector) const;
    Vector3f TransformDirection(const Vector3f& direction) const;
    Vector3f InverseTransformPoint(const Vector3f& point) const;
    Vector3f InverseTransformVector(const Vector3f& vector) const;
    Vector3f InverseTransformDirection(const Vector3f& direction) const;
    TransformType GetTransformType() const;
    TransformAccess GetTransformAccess() const { return {m_Hierarchy, m_Index}; }

    void SetLocalPosition(const Vector3f& position);
    void SetPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetRotation(const Quaternionf& rotation);
    void SetLocalEulerAngles(const Vector3f& degrees, RotationOrder order);
    void SetLocalScale(const Vector3f& scale);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    void SetLocalTRS(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    // Radians.
    void RotateAround(const Vector3f& worldAxis, float angle);
    void RotateAroundLocal(const Vector3f& axis, float angle);
    // Moves the transform so that its local point localOffset lands on position.
    void SetPositionWithLocalOffset(const Vector3f& position, const Vector3f& localOffset);

    // Store like the notifying setters but only record the change for SendPendingChanges.
    void SetLocalPositionNoNotify(const Vector3f& position);
    void SetLocalRotationNoNotify(const Quaternionf& rotation);
    // The two above in one store: the same values, changed flags and pending changes, with one walk
    // of the subtree instead of two.
    void SetLocalPositionAndRotationNoNotify(const Vector3f& position, const Quaternionf& rotation);
    void SetLocalScaleNoNotify(const Vector3f& scale);
    // Store and mark system bits; nothing recorded.
    void SetPositionWithoutNotification(const Vector3f& position);
    void SetRotationWithoutNotification(const Quaternionf& rotation);
    // A world position, world rotation and scale written straight into the hierarchy, nothing
    // recorded or sent. The scale is the transform's own: its callers place root transforms.
    void SetWorldTRSNoNotify(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale);
    void SendPendingChanges();

    void NotifyChanged(int flags);
    // To the game objects of this transform and its descendants, in pre-order.
    void SendMessageToSubtree(const MessageIdentifier& message, MessageData& data);
    bool GetHasChanged() const;
    void SetHasChanged(bool value);

    Transform* GetParent() const { return m_Father; }
    int GetChildrenCount() const { return static_cast<int>(m_Children.size()); }
    Transform& GetChild(int index) const { return *m_Children[index]; }
    // The child entry as stored: null while a loaded entry that named nothing awaits its repair.
    Transform* GetChildEntry(int index) const { return m_Children[index]; }

    // Parenting code only: the links the hierarchy builder reads.
    dynamic_array<Transform*>& GetChildrenInternal() { return m_Children; }
    void SetParentInternal(Transform* father) { m_Father = father; }
    void SetTransformAccessInternal(TransformAccess access)
    {
        m_Hierarchy = access.hierarchy;
        m_Index = access.index;
    }
    void GetSerializedTRS(Vector3f& t, Quaternionf& q, Vector3f& s) const
    {
        t = m_LocalPosition;
        q = m_LocalRotation;
        s = m_LocalScale;
    }
    void SetSerializedTRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s)
    {
        m_LocalPosition = t;
        m_LocalRotation = q;
        m_LocalScale = s;
    }

    // ---- parenting, sibling order and lookup (TransformParenting.cpp)

    // Options of SetParent: keep the world pose; keep the local values (anything without the
    // first bit does); relink only (parent, children and scene lists; no hierarchy work, no
    // messages).
    enum SetParentOptions : int
    {
        kWorldPositionStays = 1,
        kLocalPositionStays = 2,
        kRelinkOnly = 8
    };
    // False, with nothing changed, when refused: a game object being destroyed, an activation
    // in progress, or a new parent inside this subtree.
    bool SetParent(Transform* newParent, int options);
    // Clamped: anything past the end (negative values too) selects the last position.
    void SetSiblingIndex(uint32_t index, bool notify);
    int GetSiblingIndex() const;
    // Before destruction: leaves the parent's children; mode 1 also frees the subtree's indices.
    void RemoveFromParent(int mode);
    Transform* GetRoot();
    static bool IsChildOf(const Transform* t, const Transform* candidate);
    int GetDepth() const;
    // The own scene when linked into a root list, else the scene of the root.
    Scene* GetScene() const;
    bool IsSceneRootCandidate() const;
    Transform* const* FindChild(const Transform* child) const;
    int32_t GetLastDescendantIndex() const;
    // Slash-separated names, ".." for the parent, a leading '/' from the roots. Null beyond
    // 2000 nested levels.
    static Transform* Find(Transform* start, const char* path, bool onlyActive);
    // Pre-order, this one included.
    Transform* FindDescendantByName(const char* name);
    // Names from the outermost ancestor below stop down to t, joined by '/'.
    static core::string CalculateTransformPath(const Transform* t, const Transform* stop);
    // After cloning: binds each transform of h's chain from first on and rebuilds its parent
    // and children from the sources; map gives the new index of a source transform's index.
    static void RebuildLinksFromHierarchy(TransformHierarchy& h, Transform* const* sources,
                                          const int32_t* map, int32_t first);
    // Change messages for the subtree, then with 0x40 the activation refresh and
    // "OnTransformParentChanged" to the subtree, else with 0x100 "OnTransformChildrenChanged"
    // to the parent.
    void NotifyHierarchyChanged(int flags);

    // Scene root list membership (the scene manager links and unlinks).
    SceneRootNode& GetSceneRootNodeInternal() { return m_SceneRootNode; }
    Scene* GetSceneInternal() const { return m_Scene; }
    void SetSceneInternal(Scene* scene) { m_Scene = scene; }

    // ---- end of parenting

    static TypeRecord s_TypeRecord;

private:
    void OfferToDispatch();
    void LinkIntoSceneOnAwake();

    TransformHierarchy* m_Hierarchy;
    int32_t m_Index;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    dynamic_array<Transform*> m_Children;
    Transform* m_Father;
    SceneRootNode m_SceneRootNode;
    Scene* m_Scene;
};

// What a RectTransform keeps of its rectangle across a reparent that keeps the world pose. The
// RectTransform class installs the hooks; without them only the pose is kept.
struct RectTransformReparentState
{
    float size[2];
    Vector3f worldPosition;
};
struct RectTransformReparentHooks
{
    void (*record)(const Transform& t, RectTransformReparentState& state);
    void (*restore)(Transform& t, const RectTransformReparentState& state);
};
void SetRectTransformReparentHooks(const RectTransformReparentHooks* hooks);
// Null until the RectTransform class installs them.
const RectTransformReparentHooks* GetRectTransformReparentHooks();

// Starts at the active game objects (tagged list, then untagged) whose name is the whole first
// path component; with a leading '/' only those without a parent. Null for an empty path.
Transform* FindTransformByRootPath(const char* path);
// s = c when s is empty, else s + "/" + c.
void AppendPathComponent(core::string& s, const char* c);

// Marks f pending on the index, spreads it down the subtree, then sends "OnTransformChanged"
// to every handler of the subtree; the pending bytes are cleared before the first message.
void SendTransformChanged(TransformHierarchy& hierarchy, int32_t index, int flags);
