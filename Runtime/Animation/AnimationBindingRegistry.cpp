/*
 * Turns animation bindings, which name a property by hashed path, class and attribute, into
 * BoundCurve records that say where and how to read or write one live value. CreateGenericBinding
 * hashes the names and lets registered handlers claim a property; BindCurve and BindPPtrCurve
 * later resolve that binding against a transform's game object. Ordinary properties are looked up
 * in sorted per-class tables, built from the serialized layout at the first bind and then reused
 * for other objects of the class. The free functions at the end read and write through a finished
 * BoundCurve, by address, game object or handler. Script tables live until the assemblies reload,
 * native tables as long as the registry.
 */
#include "Runtime/Objects/CoreClassIDs.h"
#include "Runtime/Animation/AnimationClassIDs.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"

#include "Runtime/Animation/AnimatorValueTable.h"
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Mono/ScriptFieldSerialization.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTree.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{
constexpr int32_t kBindGameObjectClassID = CoreClassPersistentID("GameObject");
constexpr int32_t kBindAnimatorClassID = AnimationClassPersistentID("Animator");
constexpr int32_t kBindScriptClassID = CoreClassPersistentID("MonoBehaviour");
// Serialized-layout meta flags the tables read: an integer byte that holds a bool, a field that
// is never animated.
constexpr uint32_t kBindMetaFlagIntegerAsBool = 0x100;
constexpr uint32_t kBindMetaFlagDontAnimate = 0x800000;
// Marks a byte offset that counts from the managed script instance instead of the native object.
// Example: 0x80000018 is offset 24 in the managed instance.
constexpr uint32_t kBindScriptOffsetBit = 0x80000000u;

// The reflected table of the standard CRC-32 polynomial, for hashing one name at a time.
constexpr std::array<uint32_t, 256> MakePathHashTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        // Each entry is the result of feeding one byte through eight single-bit steps. For i =
        // 128, seven shifts bring c down to 1, and the eighth step gives 0xEDB88320 ^ 0, so
        // table[128] is 0xEDB88320.
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kPathHashTable = MakePathHashTable();

// Made by the first binding or registration; destroyed with the runtime statics at shutdown.
RuntimeStatic<AnimationBindingRegistry> s_BindingRegistry(kMemAnimation, "Animation",
                                                          "AnimationBindingRegistry", 0,
                                                          RuntimeStaticCreation::kOnFirstUse);

// Reload callback. Get, unlike GetOrCreate, may yield null, so a reload with no registry does
// nothing instead of creating one.
void DropScriptBindingTables()
{
    if (AnimationBindingRegistry* registry = s_BindingRegistry.Get())
        registry->OnAssembliesReloaded();
}

// The entries sit in the same allocation as the table header, so this one free releases both. Null
// is accepted because native slots stay null until a class is first bound.
void FreeBindingTable(BindablePropertyTable* table)
{
    if (table != nullptr)
        FreeWithLabel(table, kMemAnimation);
}

// Null both when the reference resolves to no object and when it resolves to something other than
// a MonoScript; the type check has to come before the static cast.
MonoScript* ResolveBindingScript(const PPtr<Object>& script)
{
    Object* object = InstanceIDToObject(script.GetInstanceID());
    return object != nullptr && object->IsDerivedFrom(*TypeOf<MonoScript>())
               ? static_cast<MonoScript*>(object)
               : nullptr;
}

// Transforms keep their live values in their hierarchy, not in the serialized members their layout
// points at: a float of the layout is bound to this handler instead, which reads and writes the
// live value through the transform (with its change notification). The handler word is the
// field's index in kTransformFloatNames.
constexpr int32_t kBindTransformClassID = CoreClassPersistentID("Transform");
// Must stay distinct from kBindFloat, kBindFloatToBool and kBindGameObjectActive: the float getter
// and setter reach the handler through their default case, and a clash would make them use the
// address or the game object instead.
constexpr int32_t kBindTransformFloat = 4;
// The order is a contract with TransformFloatBinding: 0 to 3 are rotation, 4 to 6 position, 7 to 9
// scale. Reordering or inserting a name means changing the index arithmetic there too.
constexpr const char* kTransformFloatNames[] = {
    "m_LocalRotation.x", "m_LocalRotation.y", "m_LocalRotation.z", "m_LocalRotation.w", "m_LocalPosition.x",
    "m_LocalPosition.y", "m_LocalPosition.z", "m_LocalScale.x",    "m_LocalScale.y",    "m_LocalScale.z"};
constexpr uint32_t kTransformFloatCount = sizeof(kTransformFloatNames) / sizeof(kTransformFloatNames[0]);

// Stateless, so one shared instance serves every bound transform float; the target and the field
// index travel in the BoundCurve. It is attached directly by BindCurve and is never registered
// under a custom type.
class TransformFloatBinding final : public CustomBindingHandler
{
public:
    float GetFloatValue(const BoundCurve& bound) const override
    {
        const Transform& transform = *static_cast<const Transform*>(bound.targetObject);
        // Example: word 5 is m_LocalPosition.y. It is not below 4 but is below 7, so component 5 -
        // 4 = 1 of the position is returned.
        const uint32_t field = GetBoundCurveHandlerWord(bound);
        if (field < 4)
            return transform.GetLocalRotation()[static_cast<int>(field)];
        if (field < 7)
            return transform.GetLocalPosition()[static_cast<int>(field - 4)];
        return transform.GetLocalScale()[static_cast<int>(field - 7)];
    }
    void SetFloatValue(const BoundCurve& bound, float value) const override
    {
        Transform& transform = *static_cast<Transform*>(bound.targetObject);
        const uint32_t field = GetBoundCurveHandlerWord(bound);
        if (field < 4)
        {
            // The setters take a whole rotation, position or scale, so the current value is read,
            // one component replaced and the whole written back. Curves for x, y, z and w applied
            // in turn therefore pass through rotations that mix old and new components.
            Quaternionf rotation = transform.GetLocalRotation();
            rotation[static_cast<int>(field)] = value;
            transform.SetLocalRotation(rotation);
        }
        else if (field < 7)
        {
            Vector3f position = transform.GetLocalPosition();
            position[static_cast<int>(field - 4)] = value;
            transform.SetLocalPosition(position);
        }
        else if (field < kTransformFloatCount)
        {
            Vector3f scale = transform.GetLocalScale();
            scale[static_cast<int>(field - 7)] = value;
            transform.SetLocalScale(scale);
        }
    }
    void SetPPtrValue(const BoundCurve&, InstanceID) const override {}
    InstanceID GetPPtrValue(const BoundCurve&) const override { return 0; }
    // This and BindValue refuse everything, since this handler is not found through the
    // registration path; the object-reference accessors have nothing to serve because all its
    // fields are floats.
    bool GenerateBinding(const core::string&, bool, GenericBinding&) const override { return false; }
    int32_t BindValue(Object&, const GenericBinding&, BoundCurve&) const override { return kNotBound; }
};
TransformFloatBinding s_TransformFloats;

// The field index of a transform float's attribute hash, or -1.
int32_t TransformFloatIndex(uint32_t attributeHash)
{
    // Hashed once, at the first call. The lookup relies on the hash of the whole dotted name being
    // equal to the one CollectBindableEntries gets by appending "m_LocalRotation", '.' and "x"
    // step by step.
    static const std::array<uint32_t, kTransformFloatCount> s_Hashes = []
    {
        std::array<uint32_t, kTransformFloatCount> hashes{};
        for (uint32_t i = 0; i < kTransformFloatCount; ++i)
            hashes[i] = ComputeCRC32OfString(kTransformFloatNames[i]);
        return hashes;
    }();
    for (uint32_t i = 0; i < kTransformFloatCount; ++i)
        if (s_Hashes[i] == attributeHash)
            return static_cast<int32_t>(i);
    return -1;
}

// Adds one entry for the node and then recurses, so a parent always precedes its children in out.
// The running state is passed down by value, which lets siblings extend the same parent path
// without rehashing it.
void CollectPathHashesBelow(Transform& node, uint32_t state, dynamic_array<TransformPathEntry>& out,
                            const uint32_t* ids, uint32_t idCount)
{
    // For the starting node the state is still the start value: its own name is not part of any
    // path. A child Hips with a child Spine below it hashes as "Hips" and "Hips/Spine".
    const uint32_t hash = PathHashOfState(state);
    // Position of this hash in the id list, or -1 when it is absent or no list was given. If an id
    // occurs twice, the first position wins.
    int32_t index = -1;
    for (uint32_t i = 0; i < idCount; ++i)
        if (ids[i] == hash)
        {
            index = static_cast<int32_t>(i);
            break;
        }
    out.push_back(TransformPathEntry{hash, &node, index});
    for (int i = 0; i < node.GetChildrenCount(); ++i)
    {
        Transform& child = node.GetChild(i);
        const GameObject* gameObject = child.GetGameObjectPtr();
        const char* name = gameObject != nullptr ? gameObject->GetName() : "";
        CollectPathHashesBelow(child, AppendPathHashName(state, name, '/'), out, ids, idCount);
    }
}

// The value type of a serialized node, or 0 when it is not a float or bool.
int32_t BindablePlainValueType(const TypeTreeIterator& node)
{
    const char* type = node.Type();
    if (std::strcmp(type, "float") == 0)
        return kBindFloat;
    if (std::strcmp(type, "bool") == 0)
        return kBindFloatToBool;
    // A byte counts as a bool only with the meta flag set; a plain UInt8 number is not bindable,
    // as writing through a bool binding would squash it to 0 or 1.
    if (std::strcmp(type, "UInt8") == 0 && (node.GetNode().m_MetaFlags & kBindMetaFlagIntegerAsBool) != 0)
        return kBindFloatToBool;
    return 0;
}

// A top-level script field of a class type that maps to a native class other than the engine's
// base object and MonoBehaviour: an object-reference entry at the managed field's offset.
bool BindableScriptReference(ScriptingClassPtr scriptClass, const char* name, BindablePropertyEntry& entry)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(scriptClass, name);
    if (field == nullptr)
        return false;
    ScriptingRuntimeTypePtr type = ScriptingFieldGetType(field);
    if (type == nullptr || ScriptingTypeGetType(type) != kScriptingTypeClass)
        return false;
    const TypeRecord* native = ScriptingClassToNativeType(ScriptingFieldGetClass(field));
    const int32_t id = native != nullptr ? native->persistentTypeID : -1;
    // -1 stands for a class with no native counterpart, so fields of purely managed classes are
    // turned down here along with the two excluded native ids. The entry is filled in only after
    // this test.
    if (id == 0 || id == kBindScriptClassID || id == -1)
        return false;
    entry.offset = static_cast<int32_t>(ScriptingFieldGetOffset(field));
    entry.valueType = kBindScriptObjectReference;
    entry.referenceClassID = id;
    return true;
}

// Walks the layout depth first and adds an entry for each node that can be bound. The state
// carries the dotted name so far, so a float x inside m_Size is stored under the hash of
// "m_Size.x".
void CollectBindableEntries(const TypeTreeIterator& node, uint32_t parentState, bool isScript,
                            ScriptingClassPtr scriptClass, bool topLevel,
                            dynamic_array<BindablePropertyEntry>& out)
{
    const uint32_t state = AppendPathHashName(parentState, node.Name(), '.');
    const TypeTreeNode& record = node.GetNode();
    const int32_t rawOffset = node.ByteOffset();
    // An offset of -1 has every bit set, this one included, so the tests below must compare
    // against -1 separately.
    const bool scriptOffset = (static_cast<uint32_t>(rawOffset) & kBindScriptOffsetBit) != 0;
    // The flag excludes just this node. Its children are still visited and are judged by their own
    // flags.
    if ((record.m_MetaFlags & kBindMetaFlagDontAnimate) == 0)
    {
        BindablePropertyEntry entry{PathHashOfState(state), 0, 0, -1};
        const int32_t plain = BindablePlainValueType(node);
        // Script tables are applied to the managed instance and native tables to the native
        // object. An offset of the other kind would be added to the wrong base address, so such
        // fields are left out.
        if (plain != 0 && rawOffset != -1 && scriptOffset == isScript)
        {
            // Clears the marker bit, leaving a plain distance from the base address: 0x80000018
            // becomes 24.
            entry.offset = static_cast<int32_t>(static_cast<uint32_t>(rawOffset) & ~kBindScriptOffsetBit);
            entry.valueType = plain;
            out.push_back(entry);
        }
        else if (plain == 0 && isScript && topLevel && rawOffset != -1 && scriptOffset &&
                 BindableScriptReference(scriptClass, node.Name(), entry))
            out.push_back(entry);
    }
    // Passing false for topLevel limits object references to direct fields of the script:
    // scriptClass describes the outer class and could not resolve the name of a nested member.
    for (TypeTreeIterator child = node.Children(); child; child = child.Next())
        CollectBindableEntries(child, state, isScript, scriptClass, false, out);
}
} // namespace

// Works on the raw running state, with no finishing step, so hashing can continue across calls:
// appending "ab" and then "cd" gives the same state as appending "abcd".
uint32_t AppendPathHashBytes(uint32_t state, const char* bytes, size_t count)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i)
        state = kPathHashTable[(state ^ p[i]) & 0xFFu] ^ (state >> 8);
    return state;
}

// The separator goes in only when something has been hashed already, so a path has no leading '/'
// or '.'. A null name adds no bytes of its own.
uint32_t AppendPathHashName(uint32_t state, const char* name, char separator)
{
    if (state != kPathHashStart)
        state = kPathHashTable[(state ^ static_cast<unsigned char>(separator)) & 0xFFu] ^ (state >> 8);
    return AppendPathHashBytes(state, name, name != nullptr ? std::strlen(name) : 0);
}

// The flag tells how to read the untyped lookupTable: as a Skeleton when useSkeletonIds is true,
// otherwise as an AvatarConstant. A wrong flag reinterprets the memory as the other type. Without
// a table every entry gets index -1.
void CollectTransformPathHashes(Transform& root, dynamic_array<TransformPathEntry>& out,
                                const void* lookupTable, bool useSkeletonIds)
{
    const uint32_t* ids = nullptr;
    uint32_t idCount = 0;
    if (lookupTable != nullptr && useSkeletonIds)
    {
        const Skeleton& skeleton = *static_cast<const Skeleton*>(lookupTable);
        ids = skeleton.m_ID.Get();
        // A null id array forces the count to zero, so the search loop never dereferences it.
        idCount = ids != nullptr ? skeleton.m_Count : 0;
    }
    else if (lookupTable != nullptr)
    {
        const AvatarConstant& avatar = *static_cast<const AvatarConstant*>(lookupTable);
        ids = avatar.m_SkeletonNameIDArray.begin();
        idCount = ids != nullptr ? avatar.m_SkeletonNameIDArray.size() : 0;
    }
    CollectPathHashesBelow(root, kPathHashStart, out, ids, idCount);
}

// ---- The registry

// The reload event reaches the process-wide registry; a registry of a test subscribes nothing of
// its own and leaves the subscription alone when it goes.
AnimationBindingRegistry::AnimationBindingRegistry() : m_IsActiveHash(ComputeCRC32OfString("m_IsActive"))
{
    CallbackArray<>& reloaded = GetEngineEventCallbacks().didReloadAssemblies;
    if (!reloaded.IsRegistered(&DropScriptBindingTables))
        reloaded.Register(&DropScriptBindingTables);
}

AnimationBindingRegistry::~AnimationBindingRegistry()
{
    if (this == s_BindingRegistry.Get())
        GetEngineEventCallbacks().didReloadAssemblies.Unregister(&DropScriptBindingTables);
    OnAssembliesReloaded();
    // Native tables are freed here and not in OnAssembliesReloaded: they describe native class
    // layouts, which a script reload does not alter.
    for (BindablePropertyTable*& table : m_NativeTables)
    {
        FreeBindingTable(table);
        table = nullptr;
    }
}

AnimationBindingRegistry& GetAnimationBindingRegistry()
{
    return *s_BindingRegistry.GetOrCreate();
}

// Script tables hold managed class pointers and field offsets that may no longer hold after a
// reload. Dropping them makes the next bind of each script class build a new table.
void AnimationBindingRegistry::OnAssembliesReloaded()
{
    for (BindablePropertyTable* table : m_ScriptTables)
        FreeBindingTable(table);
    m_ScriptTables.clear();
}

void AnimationBindingRegistry::RegisterCustomBinding(int32_t classID, int32_t customType,
                                                     CustomBindingHandler* handler)
{
    // Custom type 0 is an ordinary binding: no handler serves it.
    if (customType <= 0 || customType >= kCustomBindingSlotCount)
        return;
    // The handler is stored per custom type, while the class is kept in the registration list.
    // Registering a type again for another class adds a second entry, and both then use the
    // handler given last.
    m_Registrations.push_back(Registration{classID, customType});
    m_Handlers[customType] = handler;
}

CustomBindingHandler* AnimationBindingRegistry::GetCustomBindingHandler(int customType) const
{
    return customType >= 0 && customType < kCustomBindingSlotCount ? m_Handlers[customType] : nullptr;
}

// Only a lookup: null for a class out of range or one that BindCurve has not built a table for
// yet.
const BindablePropertyTable* AnimationBindingRegistry::GetNativeTable(int32_t classID) const
{
    return classID >= 0 && classID < kNativeTableSlotCount ? m_NativeTables[classID] : nullptr;
}

// Starts with an ordinary binding of plain hashes and custom type 0, then lets a more specific
// scheme replace it. If nothing claims the attribute, the ordinary form stands and is resolved
// through the tables at bind time.
void AnimationBindingRegistry::CreateGenericBinding(const core::string& path, int32_t classID,
                                                    InstanceID script, const core::string& attribute,
                                                    bool isPPtrCurve, GenericBinding& out) const
{
    out.path = ComputeCRC32OfString(path.c_str());
    out.attribute = ComputeCRC32OfString(attribute.c_str());
    out.classID = static_cast<uint16_t>(classID);
    out.customType = 0;
    out.isPPtrCurve = isPPtrCurve ? 1 : 0;
    out.script = PPtr<Object>::FromInstanceID(script);

    if (!isPPtrCurve && classID == kBindAnimatorClassID)
    {
        // For a built-in animator curve the attribute field changes meaning, from a name hash to
        // the curve's index; the custom type tells readers which of the two it holds.
        const int32_t index = AnimatorBuiltinCurveIndexOf(out.attribute);
        if (index != -1)
        {
            out.attribute = static_cast<uint32_t>(index);
            out.customType = kAnimatorBuiltinCurveCustomType;
            return;
        }
    }
    if (classID < 0 || classID >= kTypeRangeByPersistentIDCount)
        return;
    const TypeRecord* type = FindTypeByPersistentID(classID);
    if (type == nullptr)
        return;
    // Registrations are tried in order and the first handler to accept wins. The range test also
    // admits derived classes, so a handler registered for a base class serves its subclasses.
    for (const Registration& registration : m_Registrations)
    {
        CustomBindingHandler* handler = m_Handlers[registration.customType];
        if (handler == nullptr ||
            !TypeRangeByPersistentID(registration.classID).Contains(type->runtimeTypeIndex))
            continue;
        // The handler works on a copy, so one that changes fields and then declines leaves nothing
        // behind for the next handler.
        GenericBinding candidate = out;
        if (handler->GenerateBinding(attribute, isPPtrCurve, candidate))
        {
            out = candidate;
            out.customType = static_cast<uint8_t>(registration.customType);
            return;
        }
    }
}

Object* AnimationBindingRegistry::FindTargetComponent(const GenericBinding& binding,
                                                      GameObject& gameObject) const
{
    // All scripts share one class id, so the script asset picks the component. The match is exact,
    // and with two components of the same script the first one on the game object is taken.
    if (binding.classID == kBindScriptClassID)
    {
        const MonoScript* script = ResolveBindingScript(binding.script);
        if (script == nullptr)
            return nullptr;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component& component = gameObject.GetComponentAtIndex(i);
            if (component.IsDerivedFrom(*TypeOf<MonoBehaviour>()) &&
                static_cast<MonoBehaviour&>(component).GetScript() == script)
                return &component;
        }
        return nullptr;
    }
    const TypeRecord* type = FindTypeByPersistentID(binding.classID);
    return type != nullptr ? gameObject.QueryComponentByType(*type) : nullptr;
}

int32_t AnimationBindingRegistry::BindCustom(const GenericBinding& binding, GameObject& gameObject,
                                             BoundCurve& out) const
{
    // An out-of-range type falls back to slot 0, which RegisterCustomBinding never fills, and so
    // ends as not bound instead of indexing past the array.
    CustomBindingHandler* handler =
        m_Handlers[binding.customType < kCustomBindingSlotCount ? binding.customType : 0];
    Object* target = FindTargetComponent(binding, gameObject);
    if (handler == nullptr || target == nullptr)
        return kNotBound;
    // Bound into a local first, so a handler that fails leaves the caller's record as it was. The
    // handler sees the type, handler and target already set and may change them.
    BoundCurve prepared;
    prepared.bindType = binding.customType;
    prepared.customBinding = handler;
    prepared.targetObject = target;
    const int32_t result = handler->BindValue(*target, binding, prepared);
    if (result != kNotBound)
        out = prepared;
    return result;
}

// Builds the table for a whole class from one sample component. It holds offsets and no addresses,
// which is why other instances can share it. The caller owns the result and must release it with
// FreeBindingTable.
BindablePropertyTable* AnimationBindingRegistry::BuildTable(Object& component, ScriptingClassPtr scriptClass,
                                                            int32_t classID)
{
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(component, tree, 0);
    dynamic_array<BindablePropertyEntry> entries(kMemTempAlloc);
    const bool isScript = scriptClass != nullptr;
    // Starts at the children of the root, so attribute hashes begin with a field name and not with
    // the class node's name.
    for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next())
        CollectBindableEntries(field, kPathHashStart, isScript, scriptClass, true, entries);
    // BindFromTable finds entries by binary search and needs them in ascending hash order.
    std::sort(entries.begin(), entries.end(),
              [](const BindablePropertyEntry& a, const BindablePropertyEntry& b)
              { return a.attributeHash < b.attributeHash; });

    const size_t bytes = sizeof(BindablePropertyTable) + entries.size() * sizeof(BindablePropertyEntry);
    void* memory = AllocateWithLabel(bytes, kMemAnimation, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    BindablePropertyTable* table = static_cast<BindablePropertyTable*>(memory);
    table->scriptClass = scriptClass;
    table->classID = classID;
    table->entryCount = static_cast<int32_t>(entries.size());
    // The entries follow the header in the same block, and this pointer refers into that block.
    // Copying the header elsewhere would leave it pointing at the old memory.
    table->entries = reinterpret_cast<BindablePropertyEntry*>(table + 1);
    if (!entries.empty())
        std::memcpy(table->entries, entries.begin(), entries.size() * sizeof(BindablePropertyEntry));
    ++m_TableBuildCount;
    return table;
}

// Finds the attribute in the table and returns the value type, the class id for a reference, or
// kNotBound. The base must match the table: the managed instance for a script, the component
// itself for a native class.
int32_t AnimationBindingRegistry::BindFromTable(const BindablePropertyTable& table, void* base,
                                                Object& component, const GenericBinding& binding,
                                                bool pptrCurve, BoundCurve& out) const
{
    const BindablePropertyEntry* begin = table.entries;
    const BindablePropertyEntry* end = table.entries + table.entryCount;
    const BindablePropertyEntry* found = std::lower_bound(
        begin, end, binding.attribute,
        [](const BindablePropertyEntry& entry, uint32_t hash) { return entry.attributeHash < hash; });
    if (found == end || found->attributeHash != binding.attribute)
    {
        out.bindType = kUnbound;
        return kNotBound;
    }
    out.targetObject = &component;
    out.targetAddress = static_cast<char*>(base) + found->offset;
    out.bindType = found->valueType;
    out.customBinding = nullptr;
    // The kind of curve must agree with the kind of entry. A float curve on a reference field, or
    // a reference curve on a float, falls through to the reset below, so no half-bound address
    // remains in out.
    if (!pptrCurve && found->valueType == kBindFloatToBool)
        return kBindingValueBool;
    if (!pptrCurve && found->valueType == kBindFloat)
        return kBindingValueFloat;
    if (pptrCurve && found->valueType == kBindScriptObjectReference)
        return found->referenceClassID;
    out.targetAddress = nullptr;
    out.targetObject = nullptr;
    out.bindType = kUnbound;
    return kNotBound;
}

// Shared by float and reference curves. Tables are found by managed class and built on a miss, so
// the first bind after a reload pays for the layout walk.
int32_t AnimationBindingRegistry::BindScriptField(const GenericBinding& binding, GameObject& gameObject,
                                                  bool pptrCurve, BoundCurve& out)
{
    Object* component = FindTargetComponent(binding, gameObject);
    if (component == nullptr)
        return kNotBound;
    ScriptingObjectPtr instance = component->GetCachedScriptingObject();
    ScriptingClassPtr scriptClass = static_cast<MonoBehaviour*>(component)->GetScriptingClass();
    // Without a managed instance there is no base address for the field offsets, so the bind fails
    // before any table is built.
    if (instance == nullptr || scriptClass == nullptr)
        return kNotBound;
    const BindablePropertyTable* table = nullptr;
    for (const BindablePropertyTable* candidate : m_ScriptTables)
        if (candidate->scriptClass == scriptClass)
        {
            table = candidate;
            break;
        }
    if (table == nullptr)
    {
        BindablePropertyTable* built = BuildTable(*component, scriptClass, kBindScriptClassID);
        if (built == nullptr)
            return kNotBound;
        m_ScriptTables.push_back(built);
        table = built;
    }
    // The address bound here lies inside the managed instance, not in the native component,
    // although the component is recorded as the target object.
    return BindFromTable(*table, instance, *component, binding, pptrCurve, out);
}

// Checks run from special to general: custom types, the game object's active flag, the animator,
// scripts, and last the native tables. Custom types must come first because their attribute may
// hold something other than a name hash.
int32_t AnimationBindingRegistry::BindCurve(const GenericBinding& binding, Transform& target, BoundCurve& out)
{
    GameObject* gameObject = target.GetGameObjectPtr();
    if (gameObject == nullptr)
        return kNotBound;
    if (binding.customType != 0)
        return BindCustom(binding, *gameObject, out);
    if (binding.classID == kBindGameObjectClassID)
    {
        // An animation never deactivates the game object of its own root.
        if (binding.attribute != m_IsActiveHash || binding.path == 0)
            return kNotBound;
        out.targetAddress = nullptr;
        out.bindType = kBindGameObjectActive;
        out.customBinding = nullptr;
        out.targetObject = gameObject;
        return kBindingValueBool;
    }
    if (binding.classID == kBindAnimatorClassID)
        return kBindingValueFloat;
    if (binding.classID == kBindScriptClassID)
        return BindScriptField(binding, *gameObject, false, out);

    if (binding.classID >= kNativeTableSlotCount)
        return kNotBound;
    // The type of a class with a table is kept beside it: binding many curves asks for it often.
    const TypeRecord*& type = m_NativeTypes[binding.classID];
    if (type == nullptr)
        type = FindTypeByPersistentID(binding.classID);
    Component* component = type != nullptr ? gameObject->QueryComponentByType(*type) : nullptr;
    if (component == nullptr)
        return kNotBound;
    // A reference into the slot, so assigning the built table also caches it. A failed build
    // leaves null and is tried again at the next bind.
    BindablePropertyTable*& table = m_NativeTables[binding.classID];
    if (table == nullptr)
        table = BuildTable(*component, nullptr, binding.classID);
    if (table == nullptr)
        return kNotBound;
    const int32_t result = BindFromTable(*table, component, *component, binding, false, out);
    // The table lookup has already confirmed a float of the layout; now the direct address is
    // replaced by the handler. Writing to the serialized member would not move the transform.
    if (result == kBindingValueFloat && binding.classID == kBindTransformClassID)
    {
        const int32_t field = TransformFloatIndex(binding.attribute);
        if (field < 0)
        {
            // A transform float outside the ten known names cannot be driven through the handler,
            // so the record BindFromTable filled in is cleared before failing.
            out = BoundCurve();
            return kNotBound;
        }
        out.bindType = kBindTransformFloat;
        out.customBinding = &s_TransformFloats;
        SetBoundCurveHandlerWord(out, static_cast<uint32_t>(field));
    }
    return result;
}

// Object references can be bound through a custom handler or a script field; native fields have no
// reference entries in their tables, so other classes fail.
int32_t AnimationBindingRegistry::BindPPtrCurve(const GenericBinding& binding, Transform& target,
                                                BoundCurve& out)
{
    GameObject* gameObject = target.GetGameObjectPtr();
    if (gameObject == nullptr)
        return kNotBound;
    if (binding.customType != 0)
        return BindCustom(binding, *gameObject, out);
    if (binding.classID == kBindScriptClassID)
        return BindScriptField(binding, *gameObject, true, out);
    return kNotBound;
}

// ---- Bound values

float GetBoundCurveFloatValue(const BoundCurve& bound)
{
    // Bools and the active flag are read as 1 or 0. An unbound record has no handler and reads as
    // 0.
    switch (bound.bindType)
    {
    case kBindFloat:
        return *static_cast<const float*>(bound.targetAddress);
    case kBindFloatToBool:
        return *static_cast<const uint8_t*>(bound.targetAddress) != 0 ? 1.0f : 0.0f;
    case kBindGameObjectActive:
        return static_cast<const GameObject*>(bound.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
    default:
        return bound.customBinding != nullptr ? bound.customBinding->GetFloatValue(bound) : 0.0f;
    }
}

// Returns true only when a value written straight to memory differs from the old one. The active
// flag and handlers always give false, even if they changed something, as they go through the
// target's own setters or handler code.
bool SetBoundCurveFloatValue(const BoundCurve& bound, float value)
{
    switch (bound.bindType)
    {
    case kBindFloat:
    {
        float& stored = *static_cast<float*>(bound.targetAddress);
        // A NaN differs from everything, itself included.
        const bool changed = !(stored == value);
        stored = value;
        return changed;
    }
    case kBindFloatToBool:
    {
        uint8_t& stored = *static_cast<uint8_t*>(bound.targetAddress);
        // Anything further than 0.001 from zero is true: 0.0005 stores 0, while -0.5 stores 1. A
        // NaN fails both comparisons and stores 0.
        const uint8_t next = (value > 0.001f || value < -0.001f) ? 1 : 0;
        const bool changed = stored != next;
        stored = next;
        return changed;
    }
    case kBindGameObjectActive:
        static_cast<GameObject*>(bound.targetObject)->SetActive(value > 0.001f || value < -0.001f);
        return false;
    default:
        if (bound.customBinding != nullptr)
            bound.customBinding->SetFloatValue(bound, value);
        return false;
    }
}

InstanceID GetBoundCurvePPtrValue(const BoundCurve& bound)
{
    if (bound.bindType == kBindScriptObjectReference)
    {
        // The field holds a managed object pointer, copied out as bytes; a null pointer reads as
        // instance id 0.
        ScriptingObjectPtr stored = nullptr;
        std::memcpy(&stored, bound.targetAddress, sizeof(stored));
        return stored != nullptr ? ScriptingObjectToInstanceID(stored) : 0;
    }
    return bound.customBinding != nullptr ? bound.customBinding->GetPPtrValue(bound) : 0;
}

bool SetBoundCurvePPtrValue(const BoundCurve& bound, InstanceID value)
{
    if (bound.bindType == kBindScriptObjectReference)
    {
        // Id 0 clears the field. The old pointer is read before the new one is written, so the
        // result can tell whether the reference changed.
        ScriptingObjectPtr next = value != 0 ? ScriptingWrapperForInstanceID(value) : nullptr;
        ScriptingObjectPtr stored = nullptr;
        std::memcpy(&stored, bound.targetAddress, sizeof(stored));
        std::memcpy(bound.targetAddress, &next, sizeof(next));
        return stored != next;
    }
    if (bound.customBinding != nullptr)
        bound.customBinding->SetPPtrValue(bound, value);
    return false;
}

// Direct writes bypass the object's setters; this lets it react to the changed members through its
// load hook, with a mode that marks animation as the cause.
void NotifyAnimatedTarget(Object& object)
{
    object.AwakeFromLoad(kAnimationAwakeFromLoad);
}
