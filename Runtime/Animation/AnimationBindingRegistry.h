#pragma once
// The binding layer: turns a curve's GenericBinding into a BoundCurve (the address and kind of the
// value it writes) and reads and writes bound values. One process-wide registry knows three kinds
// of targets: properties of native components found through their serialized layout (one table
// per class id, built from the first component bound), fields of script components (one table
// per managed class, dropped when the script assemblies reload) and targets of the custom binding
// handlers that modules register per class and custom type. It also fixes how paths are hashed:
// the CRC-32 of the names below the animated root joined by "/" (0 for the root), attributes the
// CRC-32 of field names joined by ".".
//
// Nothing is logged: a failure is a result of -1 (or bindType 0) and the caller decides. Main
// thread only; nothing is locked.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/AnimationModuleInterface.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstddef>
#include <cstdint>

class GameObject;
class Transform;
struct Skeleton;
struct AvatarConstant;

// Incremental hashing: a running state starts at kPathHashStart; descending to a child feeds the
// separator (unless the state is still the start) and the child's name. A node's hash is the
// complement of its state, so the root hashes to 0 and no path begins with a separator.
inline constexpr uint32_t kPathHashStart = 0xFFFFFFFFu;
uint32_t AppendPathHashBytes(uint32_t state, const char* bytes, size_t count);
uint32_t AppendPathHashName(uint32_t state, const char* name, char separator);
inline uint32_t PathHashOfState(uint32_t state)
{
    return ~state;
}

// One node of a transform hierarchy: its path hash, the transform, and its position in the
// lookup table given to CollectTransformPathHashes (-1 when not found or without a table).
struct TransformPathEntry
{
    uint32_t pathHash;
    Transform* transform;
    int32_t index;
};

// Appends the root and every descendant, pre-order. With useSkeletonIds the table is a Skeleton
// and index is the position of the path hash among its node ids; otherwise it is an
// AvatarConstant and index is the position among its skeleton name ids.
void CollectTransformPathHashes(Transform& root, dynamic_array<TransformPathEntry>& out,
                                const void* lookupTable, bool useSkeletonIds);

// One bindable value of a table: the attribute hash, the byte offset of the value from its base
// (the component, or the managed instance of a script), its kind (5 float, 6 bool, 9 object
// reference) and for kind 9 the persistent id referenced objects must have (else -1).
struct BindablePropertyEntry
{
    uint32_t attributeHash;
    int32_t offset;
    int32_t valueType;
    int32_t referenceClassID;
};

// A table and its entries in one allocation (label "Animation"), entries sorted by hash.
struct BindablePropertyTable
{
    ScriptingClassPtr scriptClass;
    int32_t classID;
    int32_t entryCount;
    BindablePropertyEntry* entries;
};

// An object's AwakeFromLoad with the mode animation uses for a changed target.
inline constexpr AwakeFromLoadMode kAnimationAwakeFromLoad = static_cast<AwakeFromLoadMode>(16);

class AnimationBindingRegistry
{
public:
    static constexpr int kNativeTableSlotCount = 364;

    AnimationBindingRegistry();
    ~AnimationBindingRegistry();
    AnimationBindingRegistry(const AnimationBindingRegistry&) = delete;
    AnimationBindingRegistry& operator=(const AnimationBindingRegistry&) = delete;

    // Fills a binding from texts; class 95 attributes that name a built-in animator curve get
    // custom type 8 and the curve's index; the first registered handler of the class (or of a
    // base) that accepts the attribute gives its custom type.
    void CreateGenericBinding(const core::string& path, int32_t classID, InstanceID script,
                              const core::string& attribute, bool isPPtrCurve, GenericBinding& out) const;

    // target is the transform found at the binding's path. A float, boolean, active-state or
    // custom curve; answers a binding result (-1 not bound).
    int32_t BindCurve(const GenericBinding& binding, Transform& target, BoundCurve& out);
    // An object-reference curve: only custom bindings and script fields bind.
    int32_t BindPPtrCurve(const GenericBinding& binding, Transform& target, BoundCurve& out);

    void RegisterCustomBinding(int32_t classID, int32_t customType, CustomBindingHandler* handler);

    CustomBindingHandler* GetCustomBindingHandler(int customType) const;
    // What the registry holds, for its tests and tools.
    struct Registration
    {
        int32_t classID;
        int32_t customType;
    };
    const dynamic_array<Registration>& GetRegistrations() const { return m_Registrations; }
    const BindablePropertyTable* GetNativeTable(int32_t classID) const;
    size_t GetScriptTableCount() const { return m_ScriptTables.size(); }
    int GetTableBuildCount() const { return m_TableBuildCount; }

    // Drops every script table (the managed classes and their field offsets may have changed).
    void OnAssembliesReloaded();

private:
    // The component of the binding's class, or for class 114 the script component whose script is
    // the binding's; null when the game object has none.
    Object* FindTargetComponent(const GenericBinding& binding, GameObject& gameObject) const;
    int32_t BindCustom(const GenericBinding& binding, GameObject& gameObject, BoundCurve& out) const;
    int32_t BindScriptField(const GenericBinding& binding, GameObject& gameObject, bool pptrCurve,
                            BoundCurve& out);
    int32_t BindFromTable(const BindablePropertyTable& table, void* base, Object& component,
                          const GenericBinding& binding, bool pptrCurve, BoundCurve& out) const;
    BindablePropertyTable* BuildTable(Object& component, ScriptingClassPtr scriptClass, int32_t classID);

    dynamic_array<Registration> m_Registrations{kMemDynamicArray};
    CustomBindingHandler* m_Handlers[kCustomBindingSlotCount] = {};
    BindablePropertyTable* m_NativeTables[kNativeTableSlotCount] = {};
    const TypeRecord* m_NativeTypes[kNativeTableSlotCount] = {};
    dynamic_array<BindablePropertyTable*> m_ScriptTables{kMemAnimation};
    uint32_t m_IsActiveHash;
    int m_TableBuildCount = 0;
};

// The process-wide registry: a runtime static made by the first call (a module's registration or
// the first binding) and destroyed with the runtime statics at shutdown.
AnimationBindingRegistry& GetAnimationBindingRegistry();

float GetBoundCurveFloatValue(const BoundCurve& bound);
// Answers whether the stored value changed; custom handlers and the active state answer false.
bool SetBoundCurveFloatValue(const BoundCurve& bound, float value);
InstanceID GetBoundCurvePPtrValue(const BoundCurve& bound);
bool SetBoundCurvePPtrValue(const BoundCurve& bound, InstanceID value);

// AwakeFromLoad with mode 16: writers call it once per target whose value changed.
void NotifyAnimatedTarget(Object& object);
