#pragma once
// The legacy animation's curve binding: every distinct property the clips of an Animation
// component animate (a CurveKey: path, class, attribute, script) is bound once to its target in
// the hierarchy. Transforms, game objects and renderer materials have rules of their own here;
// every other class goes through the binding layer. The same single-key binder serves sampling a
// clip onto a game object outside any playing animation.
//
// Material properties pack their kind (bits 0-3: 10 float, 11 vector or colour component,
// 12 texture scale/offset component), the shader property id (bits 4-27) and the component
// (bits 28-31) into the bind type, and keep the material index in targetAddress.
//
// Nothing is logged: whatever does not bind leaves its entry at bind type 0. Main thread only.
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/AnimationModuleInterface.h"

#include <cstdint>
#include <cstring>

class Animation;
class AnimationClip;
class AnimationState;
class Object;
class Transform;
class TypeTree;

// One bound property of a component: the binding layer's record, then the target's instance id
// (to notice a destroyed target) and the active states that have a curve for it.
struct AnimationBoundCurve : BoundCurve
{
    InstanceID targetInstanceID = 0;
    uint32_t stateMask = 0;
    // Set with the masks, on the first entry of a run of float properties that share them: the
    // first of the run's blocks in each active state's segment caches, the run's length, whether
    // they are all plain float fields of one target, and whether those fields also lie one after
    // the other in the order of the entries (the run is then stored as one block).
    uint32_t segmentGroup = 0;
    uint16_t floatRun = 0;
    bool plainFloatRun = false;
    bool contiguousFloatRun = false;
};

// Legacy bind types beside those of the binding layer.
enum LegacyBindType : int32_t
{
    kBindLocalPosition = 1,
    kBindLocalRotation = 2,
    kBindLocalScale = 3,
    kBindLocalEuler = 4,
    kBindMaterialFloat = 10,
    kBindMaterialVectorComponent = 11,
    kBindMaterialScaleOffsetComponent = 12,
};

inline constexpr int32_t kMaterialBindKindMask = 0xF;
inline constexpr int32_t PackMaterialBindType(int32_t kind, int32_t propertyID, int32_t component)
{
    return kind | ((propertyID & 0xFFFFFF) << 4) | (component << 28);
}
inline constexpr int32_t MaterialBindKind(int32_t bindType)
{
    return bindType & kMaterialBindKindMask;
}
inline constexpr int32_t MaterialBindPropertyID(int32_t bindType)
{
    return (bindType >> 4) & 0xFFFFFF;
}
inline constexpr int32_t MaterialBindComponent(int32_t bindType)
{
    return (bindType >> 28) & 0xF;
}

// The classic ELF hash of path and of attribute (bytes as signed chars), XORed with each other
// and 4; never below 2, since 0 and 1 are the key set's reserved hashes.
uint32_t CurveKeyHash(const char* path, const char* attribute);
// How many hashes were computed in the run (clip curves cache theirs).
uint64_t GetCurveKeyHashCount();

// The identity of an animated property. The texts are borrowed from the clip curve (or a
// literal) and must outlive the key.
struct CurveKey
{
    const char* path = "";
    int32_t classID = -1;
    const char* attribute = "";
    Object* script = nullptr;
    uint32_t hash = 0;

    CurveKey() = default;
    CurveKey(const char* p, int32_t c, const char* a, Object* s, uint32_t h)
        : path(p), classID(c), attribute(a), script(s), hash(h)
    {
    }
};

struct CurveKeyHasher
{
    size_t operator()(const CurveKey& key) const { return key.hash; }
};
struct CurveKeyEqual
{
    bool operator()(const CurveKey& a, const CurveKey& b) const
    {
        return a.hash == b.hash && a.classID == b.classID && a.script == b.script &&
               std::strcmp(a.path, b.path) == 0 && std::strcmp(a.attribute, b.attribute) == 0;
    }
};

// Key to dense index (in order of first insertion), in temporary memory, sized for 1024 keys.
class CurveKeySet
{
public:
    static constexpr size_t kReservedKeys = 1024;
    using Map = HashMap<CurveKey, int32_t, CurveKeyHasher, CurveKeyEqual>;

    CurveKeySet();
    // The key's index, adding it at the next index when new.
    int32_t Add(const CurveKey& key);
    int32_t Find(const CurveKey& key) const;
    int32_t Size() const { return m_Count; }
    const Map& GetMap() const { return m_Map; }

private:
    Map m_Map;
    int32_t m_Count = 0;
};

// Adds the keys of every curve of the clip: rotation, Euler, position, scale, float curves.
void AddClipCurveKeys(AnimationClip& clip, CurveKeySet& set);
// Points the state's curve entries at the clip curves that drive each bound property.
void FillStateCurves(AnimationState& state, AnimationClip& clip, const CurveKeySet& set,
                     const dynamic_array<AnimationBoundCurve>& bound);

class LegacyAnimationBinder
{
public:
    LegacyAnimationBinder();
    ~LegacyAnimationBinder();
    LegacyAnimationBinder(const LegacyAnimationBinder&) = delete;
    LegacyAnimationBinder& operator=(const LegacyAnimationBinder&) = delete;

    // Binds every key of the set at its index; collects the topmost animated transforms in
    // depth-first order and the change flags they get (1 position, 2 rotation, 8 scale).
    void BindCurves(const CurveKeySet& set, Transform& root, dynamic_array<AnimationBoundCurve>& curves,
                    dynamic_array<Transform*>& affected, int32_t& changeMask);
    // One key; false when the path, the renderer or the attribute does not resolve.
    bool BindCurve(const CurveKey& key, Transform& root, AnimationBoundCurve& out);
    // Class 1, 4 and 21 attributes: answers the bind type (0 when none) and the target address.
    int32_t ResolveAttribute(int32_t classID, Object& target, const char* attribute, void*& targetAddress);

    // How many type trees the field fallback generated in the run.
    int GetTypeTreeBuildCount() const { return m_TypeTreeBuilds; }

private:
    bool BindOne(const CurveKey& key, Transform& root, AnimationBoundCurve& out, Transform*& targetTransform);
    int32_t ResolveField(int32_t classID, Object& target, const char* attribute, void*& targetAddress);

    HashMap<int32_t, TypeTree*> m_TypeTrees;
    int m_TypeTreeBuilds = 0;
};

// The process-wide binder, a runtime static.
LegacyAnimationBinder& GetLegacyAnimationBinder();

// Writes one float into a float, bool, active-flag, custom or material binding; answers whether
// anything was written (the binding layer's answer for its kinds).
bool WriteBoundFloat(const AnimationBoundCurve& bound, float value);
// For float and bool fields: the target's change notification, right away.
void NotifyBoundFloatTarget(const AnimationBoundCurve& bound);

// Whether the game object's Animator sampled the clip itself (the Animator installs it; without
// one, nothing is sampled that way). Null restores that.
class GameObject;
using AnimatorSampleSingleClipHook = bool (*)(GameObject& gameObject, AnimationClip& clip, float time);
void SetAnimatorSampleSingleClipHook(AnimatorSampleSingleClipHook hook);
bool CallAnimatorSampleSingleClip(GameObject& gameObject, AnimationClip& clip, float time);
