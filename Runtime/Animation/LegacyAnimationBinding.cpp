/*
 * Connects the curves of legacy animation clips to the objects they animate and writes sampled
 * floats into those targets. AddClipCurveKeys gathers the distinct keys of the clips in a
 * CurveKeySet, which numbers them from 0. BindCurves then resolves each key below a root transform
 * into the entry with the same number, and FillStateCurves puts a state's curve records into
 * matching slots. These indices are the link between set, bound array and state, so all three must
 * come from the same set. Type trees are cached by class in one shared binder, and curve hashes in
 * the clip's own records.
 */
#include "Runtime/Animation/LegacyAnimationBinding.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int32_t kLegacyGameObjectClass = 1;
constexpr int32_t kLegacyTransformClass = 4;
constexpr int32_t kLegacyMaterialClass = 21;
constexpr uint32_t kFieldMetaFlagIntegerAsBool = 0x100;

// Counts hashes really computed; a hit in CachedHash does not raise it.
uint64_t s_CurveKeyHashCount = 0;
AnimatorSampleSingleClipHook s_AnimatorSampleHook = nullptr;

RuntimeStatic<LegacyAnimationBinder> s_Binder(kMemAnimation, "Animation", "LegacyAnimationBinder");

// A shift-and-add string hash that stays within 28 bits. For "ab", h is 0x61 after the first
// letter and 0x610 + 0x62 = 0x672 after the second.
uint32_t ElfHash(const char* text)
{
    uint32_t h = 0;
    // Reading signed bytes gives text outside ASCII the same hash whether or not the platform's
    // plain char is signed.
    for (const signed char* p = reinterpret_cast<const signed char*>(text); *p != 0; ++p)
    {
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(*p));
        const uint32_t g = h & 0xF0000000u;
        // The top four bits are cleared and folded into bits 4 to 7, so the next shift does not
        // lose them.
        h = h ^ g ^ (g >> 24);
    }
    return h;
}

// The curve's cached hash, computed the first time.
uint32_t CachedHash(uint32_t& slot, const char* path, const char* attribute)
{
    // 0 means not computed yet, which works because CurveKeyHash returns at least 2. Code that
    // changes a curve's path or attribute must set the slot back to 0, or the old hash stays in
    // use.
    if (slot == 0)
        slot = CurveKeyHash(path, attribute);
    return slot;
}

bool UsableKeys(float first, float last)
{
    return std::isfinite(first) && std::isfinite(last);
}
template <typename Curve>
bool UsableCurve(const Curve& curve)
{
    const int count = curve.GetKeyCount();
    // The count is tested first because an empty curve has no key 0 to read. Only the first and
    // last key times are examined.
    return count > 0 && UsableKeys(curve.GetKey(0).time, curve.GetKey(count - 1).time);
}

// Calls f(key, curve record, the bind type a record of this kind can drive, or 0 for any) for
// every curve of the clip in key order: rotation, Euler, position, scale, float.
template <typename F>
void ForEachClipCurve(AnimationClip& clip, F&& f)
{
    for (QuaternionCurve& c : clip.m_RotationCurves)
        f(CurveKey(c.path.c_str(), kLegacyTransformClass, "m_LocalRotation", nullptr,
                   CachedHash(c.hash, c.path.c_str(), "m_LocalRotation")),
          c.curve, static_cast<void*>(&c), kBindLocalRotation);
    for (Vector3Curve& c : clip.m_EulerCurves)
        f(CurveKey(c.path.c_str(), kLegacyTransformClass, "m_LocalEuler", nullptr,
                   CachedHash(c.hash, c.path.c_str(), "m_LocalEuler")),
          c.curve, static_cast<void*>(&c), kBindLocalEuler);
    for (Vector3Curve& c : clip.m_PositionCurves)
        f(CurveKey(c.path.c_str(), kLegacyTransformClass, "m_LocalPosition", nullptr,
                   CachedHash(c.hash, c.path.c_str(), "m_LocalPosition")),
          c.curve, static_cast<void*>(&c), kBindLocalPosition);
    for (Vector3Curve& c : clip.m_ScaleCurves)
        f(CurveKey(c.path.c_str(), kLegacyTransformClass, "m_LocalScale", nullptr,
                   CachedHash(c.hash, c.path.c_str(), "m_LocalScale")),
          c.curve, static_cast<void*>(&c), kBindLocalScale);
    for (FloatCurve& c : clip.m_FloatCurves)
    {
        // The script is part of the key, so fields of the same name in different scripts stay
        // apart; a curve without a script uses null.
        Object* script = c.script.IsNull() ? nullptr : static_cast<Object*>(static_cast<MonoScript*>(c.script));
        f(CurveKey(c.path.c_str(), c.classID, c.attribute.c_str(), script,
                   CachedHash(c.hash, c.path.c_str(), c.attribute.c_str())),
          c.curve, static_cast<void*>(&c), 0);
    }
}

bool IsTransformBindType(int32_t type)
{
    // A range test, so the transform bind types must stay consecutive, with position first and
    // Euler last.
    return type >= kBindLocalPosition && type <= kBindLocalEuler;
}

// Reads "[n]." decimal digits; false on overflow.
bool ReadMaterialIndex(const char* digits, const char* end, int32_t& index)
{
    // 64 bits leave room for one digit beyond the int32 limit, and the test after each digit stops
    // the value from growing further.
    int64_t value = 0;
    for (const char* p = digits; p < end && *p >= '0' && *p <= '9'; ++p)
    {
        value = value * 10 + (*p - '0');
        if (value > std::numeric_limits<int32_t>::max())
            return false;
    }
    index = static_cast<int32_t>(value);
    return true;
}

// Splits an attribute into material slot, property name and component, then packs the last two
// into the bind type. "[2]._Color.g" gives slot 2, property _Color and vector component 1; without
// a bracket the slot is 0, and without a suffix the property is a plain float.
int32_t ResolveMaterialAttribute(const char* attribute, void*& targetAddress)
{
    int32_t materialIndex = 0;
    const char* rest = attribute;
    if (attribute[0] == '[')
    {
        const char* dot = std::strchr(attribute, '.');
        if (dot == nullptr)
            return kUnbound;
        if (!ReadMaterialIndex(attribute + 1, dot, materialIndex))
            return kUnbound;
        rest = dot + 1;
    }
    const char* dot = std::strchr(rest, '.');
    const size_t nameLength = dot != nullptr ? size_t(dot - rest) : std::strlen(rest);
    char name[256];
    // The buffer also needs the terminator, so names of 256 characters or more stay unbound, as
    // does an empty name.
    if (nameLength == 0 || nameLength >= sizeof(name))
        return kUnbound;
    std::memcpy(name, rest, nameLength);
    name[nameLength] = '\0';

    int32_t kind = kBindMaterialFloat;
    int32_t component = 0;
    if (dot != nullptr)
    {
        const char last = attribute[std::strlen(attribute) - 1];
        switch (dot[1])
        {
        case 'x': kind = kBindMaterialVectorComponent; component = 0; break;
        case 'r':
            // Here 'r' has to be the final character, so a longer suffix starting with r is not
            // taken for the red component.
            if (&dot[1] != &attribute[std::strlen(attribute) - 1])
                return kUnbound;
            kind = kBindMaterialVectorComponent;
            component = 0;
            break;
        case 'g':
        case 'y': kind = kBindMaterialVectorComponent; component = 1; break;
        case 'b':
        case 'z': kind = kBindMaterialVectorComponent; component = 2; break;
        case 'a':
        case 'w': kind = kBindMaterialVectorComponent; component = 3; break;
        // Scale and offset share four components: scale x and y are 0 and 1, offset x and y are 2
        // and 3. The attribute's last letter picks the axis, so "_MainTex.offset.x" gives 2.
        case 'o': kind = kBindMaterialScaleOffsetComponent; component = last == 'x' ? 2 : 3; break;
        case 's': kind = kBindMaterialScaleOffsetComponent; component = last == 'x' ? 0 : 1; break;
        default: return kUnbound;
        }
    }
    FastPropertyName property;
    property.Init(name);
    // Built-in ids carry high bits the packed form has no room for.
    if (property.index < 0 || property.index > 0xFFFFFF)
        return kUnbound;
    // This pointer carries the material slot number, not an address, and must not be dereferenced;
    // slot 0 looks like null. WriteBoundFloat turns it back into a number.
    targetAddress = reinterpret_cast<void*>(static_cast<intptr_t>(materialIndex));
    return PackMaterialBindType(kind, property.index, component);
}

// Clears the animated marks of the subtree.
void CollectTopmostMarked(Transform& t, const dynamic_array<Transform*>& marked, dynamic_array<Transform*>& out)
{
    // A marked transform is added and the walk stops there, so marked transforms below it are left
    // out. If a parent and its child are both marked, out receives just the parent.
    if (std::find(marked.begin(), marked.end(), &t) != marked.end())
    {
        out.push_back(&t);
        return;
    }
    for (int i = 0; i < t.GetChildrenCount(); ++i)
        if (Transform* child = t.GetChildEntry(i))
            CollectTopmostMarked(*child, marked, out);
}
} // namespace

// Class and script do not enter the hash, so keys that differ only in those collide and have to be
// told apart by comparison.
uint32_t CurveKeyHash(const char* path, const char* attribute)
{
    ++s_CurveKeyHashCount;
    const uint32_t h = ElfHash(path) ^ ElfHash(attribute) ^ 4u;
    // 0 and 1 are taken: CachedHash reads 0 as not computed, and CurveKeySet uses them for its
    // empty and deleted keys.
    return h < 2 ? 2 : h;
}

uint64_t GetCurveKeyHashCount()
{
    return s_CurveKeyHashCount;
}

CurveKeySet::CurveKeySet() : m_Map(2 * kReservedKeys, kMemTempAlloc)
{
    // Both marker keys use class -1 and a hash below 2, which CurveKeyHash cannot produce. The map
    // needs its empty key before the first insert.
    m_Map.set_empty_key(CurveKey("", -1, "", nullptr, 0));
    m_Map.set_deleted_key(CurveKey("", -1, "", nullptr, 1));
}

int32_t CurveKeySet::Add(const CurveKey& key)
{
    m_Map.resize_delta(1);
    // A new key gets the current count as its index, so indices run from 0 without gaps; a key
    // already present keeps its first index. A failed insert returns -1 and uses up no index.
    const auto [at, inserted] = m_Map.insert(Map::value_type(key, m_Count));
    if (at == m_Map.end())
        return -1;
    if (inserted)
        ++m_Count;
    return at->second;
}

int32_t CurveKeySet::Find(const CurveKey& key) const
{
    const auto at = m_Map.find(key);
    return at == m_Map.end() ? -1 : at->second;
}

void AddClipCurveKeys(AnimationClip& clip, CurveKeySet& set)
{
    // Every curve is added, even one without usable keys; FillStateCurves does that filtering
    // later.
    ForEachClipCurve(clip, [&](const CurveKey& key, const auto&, void*, int32_t) { set.Add(key); });
}

void FillStateCurves(AnimationState& state, AnimationClip& clip, const CurveKeySet& set,
                     const dynamic_array<AnimationBoundCurve>& bound)
{
    // The array needs a slot for each index reached below, since i is checked against bound and
    // not against this array. Slots whose curve is rejected keep their previous content.
    void** curves = state.GetCurves();
    if (curves == nullptr)
        return;
    ForEachClipCurve(clip,
                     [&](const CurveKey& key, const auto& curve, void* record, int32_t driven)
                     {
                         if (!UsableCurve(curve))
                             return;
                         const int32_t i = set.Find(key);
                         if (i < 0 || size_t(i) >= bound.size())
                             return;
                         const AnimationBoundCurve& entry = bound[i];
                         if (IsTransformBindType(entry.bindType))
                         {
                             // A transform value is read as the record kind its bind type names: a
                             // float curve named like one never drives it.
                             if (entry.bindType != driven)
                                 return;
                             // BindOne stores the transform itself as target object for Transform
                             // keys, which is what this cast relies on.
                             if (!state.ShouldMixTransform(*static_cast<Transform*>(entry.targetObject)))
                                 return;
                         }
                         else if (driven != 0 && entry.bindType != kUnbound)
                             return;
                         // An unbound entry gets here too, so its record is stored although it has
                         // no target. If two curves of the clip have equal keys, the later one
                         // stays.
                         curves[i] = record;
                     });
}

// ---- The binder

LegacyAnimationBinder::LegacyAnimationBinder() : m_TypeTrees(0, kMemAnimation)
{
    // The smallest int32 marks empty slots and therefore cannot serve as a class ID.
    m_TypeTrees.set_empty_key(std::numeric_limits<int32_t>::min());
}

LegacyAnimationBinder::~LegacyAnimationBinder()
{
    // The binder owns the trees that ResolveField allocates, and frees them under the same memory
    // label.
    for (auto& entry : m_TypeTrees)
        NIMBO_DELETE(entry.second, kMemTypeTree);
}

LegacyAnimationBinder& GetLegacyAnimationBinder()
{
    return *s_Binder.GetOrCreate();
}

// Finds a serialized field by path in the class's type tree and turns its byte offset into an
// address inside target. The address is valid only while that object lives. On kUnbound,
// targetAddress is left as it was.
int32_t LegacyAnimationBinder::ResolveField(int32_t classID, Object& target, const char* attribute,
                                            void*& targetAddress)
{
    auto found = m_TypeTrees.find(classID);
    TypeTree* tree;
    if (found == m_TypeTrees.end())
    {
        // Built from the first object seen of the class and reused for later ones, so those must
        // share its field offsets.
        tree = NIMBO_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
        GenerateTypeTree(target, *tree, 0);
        ++m_TypeTreeBuilds;
        m_TypeTrees.resize_delta(1);
        m_TypeTrees.insert({classID, tree});
    }
    else
        tree = found->second;
    const TypeTreeIterator field = tree->Root().FindChildByPath(attribute);
    // An offset of -1 means the field has no place in the object's memory to write to.
    if (!field || field.ByteOffset() == -1)
        return kUnbound;
    const char* type = field.Type();
    int32_t bindType = kUnbound;
    if (std::strcmp(type, "float") == 0)
        bindType = kBindFloat;
    else if (std::strcmp(type, "bool") == 0)
        bindType = kBindFloatToBool;
    else if (std::strcmp(type, "UInt8") == 0 && (field.GetNode().m_MetaFlags & kFieldMetaFlagIntegerAsBool) != 0)
        bindType = kBindFloatToBool;
    // Object-reference fields ("PPtr<Material>", "PPtr<Sprite>") have no float writer: unbound.
    if (bindType != kUnbound)
        targetAddress = reinterpret_cast<char*>(&target) + field.ByteOffset();
    return bindType;
}

// Special names of transforms and game objects get their own bind types; their other attributes go
// through ResolveField. A class other than the three handled here is unbound.
int32_t LegacyAnimationBinder::ResolveAttribute(int32_t classID, Object& target, const char* attribute,
                                                void*& targetAddress)
{
    if (classID == kLegacyTransformClass)
    {
        int32_t type = kUnbound;
        if (std::strcmp(attribute, "m_LocalPosition") == 0)
            type = kBindLocalPosition;
        else if (std::strcmp(attribute, "m_LocalScale") == 0)
            type = kBindLocalScale;
        else if (std::strcmp(attribute, "m_LocalRotation") == 0)
            type = kBindLocalRotation;
        else if (std::strcmp(attribute, "m_LocalEuler") == 0)
            type = kBindLocalEuler;
        if (type != kUnbound)
        {
            // Every write goes through the transform itself.
            targetAddress = &target;
            return type;
        }
        // Reached by names such as a single component of a vector, which then bind as plain float
        // fields.
        return ResolveField(classID, target, attribute, targetAddress);
    }
    if (classID == kLegacyGameObjectClass)
    {
        if (std::strcmp(attribute, "m_IsActive") == 0)
        {
            targetAddress = &target;
            return kBindGameObjectActive;
        }
        return ResolveField(classID, target, attribute, targetAddress);
    }
    if (classID == kLegacyMaterialClass)
        return ResolveMaterialAttribute(attribute, targetAddress);
    return kUnbound;
}

bool LegacyAnimationBinder::BindOne(const CurveKey& key, Transform& root, AnimationBoundCurve& out,
                                    Transform*& targetTransform)
{
    out = AnimationBoundCurve();
    // An empty path means the root itself. The target is set as soon as it is found, so it can be
    // non-null even when the function returns false.
    targetTransform = key.path[0] == '\0' ? &root : Transform::Find(&root, key.path, false);
    if (targetTransform == nullptr)
        return false;
    GameObject* gameObject = targetTransform->GetGameObjectPtr();
    if (key.classID == kLegacyGameObjectClass || key.classID == kLegacyTransformClass || key.classID == kLegacyMaterialClass)
    {
        Object* target = targetTransform;
        if (key.classID == kLegacyGameObjectClass)
            target = gameObject;
        else if (key.classID == kLegacyMaterialClass)
            target = gameObject != nullptr ? gameObject->QueryComponentByType(Renderer::s_TypeRecord) : nullptr;
        if (target == nullptr)
            return false;
        void* address = nullptr;
        const int32_t type = ResolveAttribute(key.classID, *target, key.attribute, address);
        if (type == kUnbound)
            return false;
        out.bindType = type;
        out.targetAddress = address;
        out.customBinding = nullptr;
        out.targetObject = target;
    }
    else
    {
        // All other classes go through the shared registry, with script ID 0 when the key has no
        // script.
        AnimationBindingRegistry& registry = GetAnimationBindingRegistry();
        GenericBinding binding;
        registry.CreateGenericBinding(key.path, key.classID, key.script != nullptr ? key.script->GetInstanceID() : 0,
                                      key.attribute, false, binding);
        BoundCurve bound;
        if (registry.BindCurve(binding, *targetTransform, bound) == kNotBound || bound.bindType == kUnbound)
            return false;
        // Copies just the base part of the entry; the instance ID is filled in below for both
        // branches.
        static_cast<BoundCurve&>(out) = bound;
    }
    out.targetInstanceID = out.targetObject != nullptr ? out.targetObject->GetInstanceID() : 0;
    return true;
}

bool LegacyAnimationBinder::BindCurve(const CurveKey& key, Transform& root, AnimationBoundCurve& out)
{
    Transform* target = nullptr;
    return BindOne(key, root, out, target);
}

// Fills curves so that entry i belongs to the key with index i; keys that do not bind leave a
// default entry. affected receives the topmost transforms with bound Transform curves, and
// changeMask tells which of their parts are animated.
void LegacyAnimationBinder::BindCurves(const CurveKeySet& set, Transform& root,
                                       dynamic_array<AnimationBoundCurve>& curves,
                                       dynamic_array<Transform*>& affected, int32_t& changeMask)
{
    curves.resize_initialized(size_t(set.Size()));
    affected.clear();
    changeMask = 0;
    dynamic_array<Transform*> marked(kMemTempAlloc);
    // The map's iteration order is not the index order, so results are placed by the stored index.
    for (const auto& [key, index] : set.GetMap())
    {
        AnimationBoundCurve& entry = curves[size_t(index)];
        Transform* target = nullptr;
        if (!BindOne(key, root, entry, target))
        {
            entry = AnimationBoundCurve();
            continue;
        }
        if (key.classID != kLegacyTransformClass)
            continue;
        if (std::find(marked.begin(), marked.end(), target) == marked.end())
            marked.push_back(target);
        // Compares prefixes, so a component such as "m_LocalRotation.x", bound as a plain field,
        // sets the same bit as the whole rotation.
        if (std::strncmp(key.attribute, "m_LocalRotation", 15) == 0 || std::strncmp(key.attribute, "m_LocalEuler", 12) == 0)
            changeMask |= kRotationChanged;
        else if (std::strncmp(key.attribute, "m_LocalPosition", 15) == 0)
            changeMask |= kPositionChanged;
        else if (std::strncmp(key.attribute, "m_LocalScale", 12) == 0)
            changeMask |= kScaleChanged;
    }
    // affected was cleared above, so without bound Transform curves it stays empty and the
    // hierarchy is not walked.
    if (marked.empty())
        return;
    CollectTopmostMarked(root, marked, affected);
}

// ---- Writing

bool WriteBoundFloat(const AnimationBoundCurve& bound, float value)
{
    // A custom binding is sent this way whatever its bind type, since its number need not be a
    // packed material value.
    if (bound.bindType < kBindMaterialFloat || bound.customBinding != nullptr)
        return SetBoundCurveFloatValue(bound, value);
    const int32_t kind = MaterialBindKind(bound.bindType);
    if (kind != kBindMaterialFloat && kind != kBindMaterialVectorComponent && kind != kBindMaterialScaleOffsetComponent)
        return false;
    Renderer* renderer = static_cast<Renderer*>(bound.targetObject);
    // The slot number stored by ResolveMaterialAttribute. It is checked at every write because
    // binding never compared it with the renderer's material count.
    const intptr_t index = reinterpret_cast<intptr_t>(bound.targetAddress);
    if (renderer == nullptr || index < 0 || index >= renderer->GetMaterialCount())
        return false;
    Material* material = renderer->GetMaterialInstance(int(index));
    if (material == nullptr)
        return false;
    FastPropertyName property;
    // The property is rebuilt from the packed number, so no name lookup is needed per write.
    property.index = MaterialBindPropertyID(bound.bindType);
    const int component = MaterialBindComponent(bound.bindType);
    if (kind == kBindMaterialFloat)
        material->SetFloat(property, value);
    else if (kind == kBindMaterialVectorComponent)
        material->SetColorComponent(property, component, value);
    else
        material->SetTextureScaleOffsetComponent(property, component, value);
    return true;
}

void NotifyBoundFloatTarget(const AnimationBoundCurve& bound)
{
    // These two kinds may write straight into a field of the object, so the object has to be told
    // separately. Other kinds are ignored here.
    if ((bound.bindType == kBindFloat || bound.bindType == kBindFloatToBool) && bound.targetObject != nullptr)
        NotifyAnimatedTarget(*bound.targetObject);
}

void SetAnimatorSampleSingleClipHook(AnimatorSampleSingleClipHook hook)
{
    // Replaces the previous hook; passing null removes it.
    s_AnimatorSampleHook = hook;
}

bool CallAnimatorSampleSingleClip(GameObject& gameObject, AnimationClip& clip, float time)
{
    // Without a hook nothing is sampled and the result is false, the same answer a hook can give
    // itself.
    return s_AnimatorSampleHook != nullptr && s_AnimatorSampleHook(gameObject, clip, time);
}
