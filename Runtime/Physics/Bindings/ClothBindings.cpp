// The script calls of Cloth, as ClothBindings.h describes. A call on a managed object without its
// native component raises the null-reference exception; the component's setters clamp what a
// script passes. Every null check raises before anything is allocated (a raise unwinds past C++
// frames without running destructors).
#include "Runtime/Physics/Bindings/ClothBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/PrimitiveColliders.h"

#include <cstring>
#include <new>

namespace
{
// Carries Cloth's properties and calls between managed scripts and the native component. Each
// binding first resolves the managed object to its native Cloth, then passes numbers and vectors
// straight through, while arrays are copied or converted element by element. The arrays of
// coefficients and sphere pairs depend on this one shared description of the managed classes,
// which is built on first use, checked against the native layout and dropped when the scripting
// domain is torn down. Where a layout does not match, getters return an empty array and setters
// leave the cloth as it was, so no bytes are misread.
ClothScriptingClasses* s_ClothClasses = nullptr;

// Type codes in the form ScriptingTypeGetType reports them. ClothFieldOffset compares them for
// equality, so a field that has the right name but was declared as a double or an int is refused.
constexpr int kClothTypeFloat = 0x0c;
constexpr int kClothTypeClass = 0x12;

// Finds a field by name and accepts it only with the expected type code. A null class, a missing
// field or a field without a type all end in false, and offset is then left untouched. The offset
// handed back still counts the object header, which callers must subtract before using it inside
// an array element.
bool ClothFieldOffset(ScriptingClassHandle klass, const char* name, int kind, uint32_t& offset)
{
    ScriptingFieldPtr field = klass != nullptr ? ScriptingClassGetFieldFromName(klass, name) : nullptr;
    ScriptingRuntimeTypePtr type = field != nullptr ? ScriptingFieldGetType(field) : nullptr;
    if (type == nullptr || ScriptingTypeGetType(type) != kind)
        return false;
    offset = ScriptingFieldGetOffset(field);
    return true;
}

// Looks up both managed classes and records whether their arrays can be read and written as raw
// memory. A failed allocation leaves the cache as it was, so the next GetClothScriptingClasses
// tries again.
void BuildClothScriptingClasses()
{
    void* memory = NIMBO_MALLOC(kMemScriptManager, sizeof(ClothScriptingClasses));
    if (memory == nullptr)
        return;
    // Constructed in place in labelled memory, so it must be released by the explicit destructor
    // call and NIMBO_FREE with the same label in ClearClothScriptingClasses, not by delete.
    ClothScriptingClasses* classes = new (memory) ClothScriptingClasses();
    // Field offsets are reported as for a boxed object, header included, but value-type elements
    // in an array have no header.
    const uint32_t header = static_cast<uint32_t>(GetScriptingObjectLayout().headerSize);
    classes->clothSkinningCoefficient = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "ClothSkinningCoefficient");
    if (ScriptingClassHandle k = classes->clothSkinningCoefficient)
    {
        uint32_t maxDistance = 0, sphereDistance = 0;
        // Coefficients cross as one memcpy, so both floats and the stride must agree exactly. With
        // a 16-byte header, offsets 16 and 20 become 0 and 4 and pass. The array stride is checked
        // as well, because an extra managed field would keep both offsets right and still shift
        // every element after the first.
        classes->coefficientFits =
            ClothFieldOffset(k, "maxDistance", kClothTypeFloat, maxDistance) &&
            ClothFieldOffset(k, "collisionSphereDistance", kClothTypeFloat, sphereDistance) &&
            maxDistance - header == 0 && sphereDistance - header == 4 &&
            ScriptingArrayGetElementSize(ScriptingArrayClassGet(k, 1)) == static_cast<int32_t>(sizeof(ClothConstrainCoefficients));
        if (!classes->coefficientFits)
            ErrorString("The managed ClothSkinningCoefficient does not lay out as the engine's; coefficients do not cross.");
    }
    classes->clothSphereColliderPair = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "ClothSphereColliderPair");
    if (ScriptingClassHandle k = classes->clothSphereColliderPair)
    {
        // Unlike the coefficients, pairs are converted field by field, so the two references may
        // sit at any offset within the element; only their names and kind are fixed.
        classes->pairFits = ClothFieldOffset(k, "m_First", kClothTypeClass, classes->pairFirst) &&
                            ClothFieldOffset(k, "m_Second", kClothTypeClass, classes->pairSecond);
        // The offsets are adjusted only once both were found; otherwise the subtraction would work
        // on values that were never filled in.
        if (classes->pairFits)
        {
            classes->pairFirst -= header;
            classes->pairSecond -= header;
            classes->pairElementSize = ScriptingArrayGetElementSize(ScriptingArrayClassGet(k, 1));
            const uint32_t size = static_cast<uint32_t>(classes->pairElementSize);
            // Both references must end inside the element. With 8-byte references and a 16-byte
            // header, fields at 16 and 24 become 0 and 8; a stride of 16 then holds them, as 8 + 8
            // = 16. A stride of zero or less fails first.
            classes->pairFits = classes->pairElementSize > 0 && classes->pairFirst + sizeof(ScriptingObjectPtr) <= size &&
                                classes->pairSecond + sizeof(ScriptingObjectPtr) <= size;
        }
        if (!classes->pairFits)
            ErrorString("The managed ClothSphereColliderPair does not lay out as the engine's; sphere pairs do not cross.");
    }
    // The new description is complete before the previous one is released and the pointer
    // switched. When called from GetClothScriptingClasses there is no previous one and this does
    // nothing.
    ClearClothScriptingClasses();
    s_ClothClasses = classes;
}

// Reads one object reference from an array element. The offset is relative to the element itself,
// without the object header; memcpy makes no demand on the alignment or declared type of the
// bytes.
ScriptingObjectPtr ReadRef(const void* element, uint32_t offset)
{
    ScriptingObjectPtr value;
    std::memcpy(&value, static_cast<const uint8_t*>(element) + offset, sizeof(value));
    return value;
}

void WriteRef(void* element, uint32_t offset, ScriptingObjectPtr value)
{
    std::memcpy(static_cast<uint8_t*>(element) + offset, &value, sizeof(value));
}

// Turns a managed reference into the instance ID a PPtr is built from. The native object is looked
// up as a plain Object, so its type is tested here: a reference that has no native object, or one
// that is not a T, gives 0.
template <typename T>
InstanceID InstanceIDOfManaged(ScriptingObjectPtr managed)
{
    Object* object = ScriptingObjectToNative<Object>(managed);
    return object != nullptr && object->IsDerivedFrom(*TypeOf<T>()) ? object->GetInstanceID() : 0;
}

// A stored collider that no longer resolves becomes a null reference in the script's array instead
// of being dropped, so indices stay the same as in the native list.
ScriptingObjectPtr WrapperOf(Object* object)
{
    return object != nullptr ? ScriptingWrapperFor(object) : nullptr;
}

// Copies the vectors as one block into a new managed array. No vectors give an empty array, and a
// failed array allocation gives null.
ScriptingArrayPtr NewVector3Array(const std::vector<Vector3f>& values)
{
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    if (common == nullptr || common->vector3 == nullptr)
        RaiseEngineException("The array class is not available");
    ScriptingArrayPtr array = ScriptingArrayNew(common->vector3, sizeof(Vector3f), values.size());
    // An empty array has no element 0 whose address could be taken, hence the test before the
    // copy.
    if (array != nullptr && !values.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(Vector3f)), values.data(), values.size() * sizeof(Vector3f));
    return array;
}
} // namespace

// Gives null while no scripting manager exists or when the description could not be allocated, so
// callers must test the result. Nothing is remembered about a failure; the next call starts over.
const ClothScriptingClasses* GetClothScriptingClasses()
{
    if (s_ClothClasses == nullptr)
    {
        if (!ScriptingManagerExists())
            return nullptr;
        BuildClothScriptingClasses();
        // The description is rebuilt after every domain teardown, but the callback may still be
        // registered from before, so it is added only when absent.
        if (!GetScriptingDomainTeardownCallbacks().IsRegistered(&ClearClothScriptingClasses))
            RegisterScriptingDomainCallbacks(nullptr, &ClearClothScriptingClasses);
    }
    return s_ClothClasses;
}

// Runs on domain teardown, since the class handles belong to the domain that goes away. Resetting
// the pointer makes a second call harmless and lets the next GetClothScriptingClasses build anew.
void ClearClothScriptingClasses()
{
    if (s_ClothClasses == nullptr)
        return;
    s_ClothClasses->~ClothScriptingClasses();
    NIMBO_FREE(kMemScriptManager, s_ClothClasses);
    s_ClothClasses = nullptr;
}

namespace ClothBindings
{
// ScriptingSelf returns a reference or does not return at all, so the plain property calls from
// here on use its result without a test.
float get_sleepThreshold(ScriptingObjectPtr self)
{
    return ScriptingSelf<Cloth>(self).GetSleepThreshold();
}
void set_sleepThreshold(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Cloth>(self).SetSleepThreshold(value);
}
float get_bendingStiffness(ScriptingObjectPtr self)
{
    return ScriptingSelf<Cloth>(self).GetBendingStiffness();
}
void set_bendingStiffness(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Cloth>(self).SetBendingStiffness(value);
}
float get_stretchingStiffness(ScriptingObjectPtr self)
{
    return ScriptingSelf<Cloth>(self).GetStretchingStiffness();
}
void set_stretchingStiffness(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Cloth>(self).SetStretchingStiffness(value);
}
float get_damping(ScriptingObjectPtr self)
{
    return ScriptingSelf<Cloth>(self).GetDamping();
}
void set_damping(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Cloth>(self).SetDamping(value);
}
void INTERNAL_get_externalAcceleration(ScriptingObjectPtr self, Vector3f* value)
{
    // The component is resolved before the out pointer is tested, so a missing native Cloth raises
    // even when value is null. The other vector accessors keep this order.
    const Vector3f& stored = ScriptingSelf<Cloth>(self).GetExternalAcceleration();
    if (value != nullptr)
        *value = stored;
}
void INTERNAL_set_externalAcceleration(ScriptingObjectPtr self, const Vector3f* value)
{
    Cloth& cloth = ScriptingSelf<Cloth>(self);
    if (value != nullptr)
        cloth.SetExternalAcceleration(*value);
}
void INTERNAL_get_randomAcceleration(ScriptingObjectPtr self, Vector3f* value)
{
    const Vector3f& stored = ScriptingSelf<Cloth>(self).GetRandomAcceleration();
    if (value != nullptr)
        *value = stored;
}
void INTERNAL_set_randomAcceleration(ScriptingObjectPtr self, const Vector3f* value)
{
    Cloth& cloth = ScriptingSelf<Cloth>(self);
    if (value != nullptr)
        cloth.SetRandomAcceleration(*value);
}
// Booleans cross as a byte: getters return exactly 1 or 0, and setters take any nonzero byte as
// true.
uint8_t get_useGravity(ScriptingObjectPtr self)
{
    return ScriptingSelf<Cloth>(self).GetUseGravity() ? 1 : 0;
}
void set_useGravity(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Cloth>(self).SetUseGravity(value != 0);
}
uint8_t get_selfCollision(ScriptingObjectPtr self)
{
    // Called only for the exception it raises on a missing component; the result is not used, and
    // every live cloth answers 0.
    ScriptingSelf<Cloth>(self);
    return 0;
}
void set_selfCollision(ScriptingObjectPtr self, uint8_t)
{
    // The passed value is ignored, but a missing component still raises as it does for the other
    // properties.
    ScriptingSelf<Cloth>(self);
}
uint8_t get_enabled(ScriptingObjectPtr self)
{
    return ScriptingSelf<Cloth>(self).GetEnabled() ? 1 : 0;
}
void set_enabled(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Cloth>(self).SetEnabled(value != 0);
}
// Every read builds a new managed array, so a script that changes its elements does not move the
// cloth, and reading the property inside a loop allocates each time.
ScriptingArrayPtr get_vertices(ScriptingObjectPtr self)
{
    return NewVector3Array(ScriptingSelf<Cloth>(self).GetParticlePositions());
}
ScriptingArrayPtr get_normals(ScriptingObjectPtr self)
{
    return NewVector3Array(ScriptingSelf<Cloth>(self).GetParticleNormals());
}
float get_friction(ScriptingObjectPtr self)
{
    return ScriptingSelf<Cloth>(self).GetFriction();
}
void set_friction(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Cloth>(self).SetFriction(value);
}
float get_collisionMassScale(ScriptingObjectPtr self)
{
    return ScriptingSelf<Cloth>(self).GetCollisionMassScale();
}
void set_collisionMassScale(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Cloth>(self).SetCollisionMassScale(value);
}
uint8_t get_useContinuousCollision(ScriptingObjectPtr self)
{
    return ScriptingSelf<Cloth>(self).GetUseContinuousCollision() ? 1 : 0;
}
void set_useContinuousCollision(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Cloth>(self).SetUseContinuousCollision(value != 0);
}
uint8_t get_useVirtualParticles(ScriptingObjectPtr self)
{
    return ScriptingSelf<Cloth>(self).GetUseVirtualParticles() ? 1 : 0;
}
void set_useVirtualParticles(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<Cloth>(self).SetUseVirtualParticles(value != 0);
}
void INTERNAL_CALL_ClearTransformMotion(ScriptingObjectPtr self)
{
    ScriptingSelf<Cloth>(self).ClearTransformMotion();
}
// The class itself must exist, because even an empty array needs an element class; a class that
// exists with a different layout yields an empty array instead of an exception.
ScriptingArrayPtr get_coefficients(ScriptingObjectPtr self)
{
    const Cloth& cloth = ScriptingSelf<Cloth>(self);
    const ClothScriptingClasses* classes = GetClothScriptingClasses();
    if (classes == nullptr || classes->clothSkinningCoefficient == nullptr)
        RaiseEngineException("The array class is not available");
    const dynamic_array<ClothConstrainCoefficients>& coefficients = cloth.GetCoefficients();
    // The count is forced to zero on a layout mismatch, which also skips the block copy below.
    const size_t count = classes->coefficientFits ? coefficients.size() : 0;
    ScriptingArrayPtr array =
        ScriptingArrayNew(classes->clothSkinningCoefficient, sizeof(ClothConstrainCoefficients), count);
    if (array != nullptr && count != 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(ClothConstrainCoefficients)), coefficients.data(),
                    count * sizeof(ClothConstrainCoefficients));
    return array;
}
// A null array counts as length 0 here, whereas the collider setters raise for it. The elements
// are not converted: SetCoefficients receives a pointer straight into the managed array, which is
// only valid because coefficientFits was checked first.
void set_coefficients(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    Cloth& cloth = ScriptingSelf<Cloth>(self);
    const ClothScriptingClasses* classes = GetClothScriptingClasses();
    const size_t length = value != nullptr ? GetScriptingArrayLength(value) : 0;
    if (classes == nullptr || !classes->coefficientFits)
        return;
    const ClothConstrainCoefficients* elements =
        length != 0 ? static_cast<const ClothConstrainCoefficients*>(
                          ScriptingArrayElementAddress(value, 0, sizeof(ClothConstrainCoefficients)))
                    : nullptr;
    cloth.SetCoefficients(elements, length);
}
float get_worldVelocityScale(ScriptingObjectPtr self)
{
    return ScriptingSelf<Cloth>(self).GetWorldVelocityScale();
}
void set_worldVelocityScale(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Cloth>(self).SetWorldVelocityScale(value);
}
float get_worldAccelerationScale(ScriptingObjectPtr self)
{
    return ScriptingSelf<Cloth>(self).GetWorldAccelerationScale();
}
void set_worldAccelerationScale(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<Cloth>(self).SetWorldAccelerationScale(value);
}
void SetEnabledFading(ScriptingObjectPtr self, uint8_t enabled, float interpolationTime)
{
    ScriptingSelf<Cloth>(self).SetEnabledFading(enabled != 0, interpolationTime);
}
int32_t get_solverFrequency(ScriptingObjectPtr self)
{
    // The stored frequency is at least 1 and finite; the truncation is kept within an int.
    const float frequency = ScriptingSelf<Cloth>(self).GetSolverFrequency();
    // 2147483520 is 2^31 − 128, the largest float below 2^31. The next float, 2^31 itself, does
    // not fit an int32_t and converting it would be undefined. Ordinary values lose their
    // fraction: 120.7 reads as 120.
    return frequency >= 2147483520.0f ? 2147483520 : static_cast<int32_t>(frequency);
}
// A float holds every integer only up to 16777216, so larger values may be rounded on the way:
// 16777217 is passed on as 16777216.
void set_solverFrequency(ScriptingObjectPtr self, int32_t value)
{
    // The whole integer, not its low 8 bits; the setter clamps it to at least 1.
    ScriptingSelf<Cloth>(self).SetSolverFrequency(static_cast<float>(value));
}
// The result has one element per stored collider, in stored order. The array test sits in the loop
// condition, so a failed allocation skips the loop and null is returned.
ScriptingArrayPtr get_capsuleColliders(ScriptingObjectPtr self)
{
    const Cloth& cloth = ScriptingSelf<Cloth>(self);
    const dynamic_array<PPtr<CapsuleCollider>>& stored = cloth.GetCapsuleColliders();
    ScriptingArrayPtr array = ScriptingArrayNew(GetScriptingClassForNativeType(&CapsuleCollider::s_TypeRecord),
                                                sizeof(ScriptingObjectPtr), stored.size());
    for (size_t i = 0; array != nullptr && i < stored.size(); ++i)
        ScriptingArraySetRef(array, i, WrapperOf(static_cast<CapsuleCollider*>(stored[i])));
    return array;
}
// Rebuilds the whole list from the script's array. Null elements and objects that are not capsule
// colliders keep their slot with ID 0, so the list handed over is as long as the array.
void set_capsuleColliders(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    Cloth& cloth = ScriptingSelf<Cloth>(self);
    if (value == nullptr)
        RaiseNullReferenceExceptionFormat("capsuleColliders array is null");
    const size_t length = GetScriptingArrayLength(value);
    // The temporary list is created only after the null check, since a raise would skip its
    // destructor. If it cannot be resized, the cloth keeps its present colliders.
    dynamic_array<PPtr<CapsuleCollider>> colliders(kMemTempAlloc);
    if (!colliders.resize_initialized(length))
        return;
    for (size_t i = 0; i < length; ++i)
    {
        const void* element = ScriptingArrayElementAddress(value, i, sizeof(ScriptingObjectPtr));
        colliders[i] = PPtr<CapsuleCollider>::FromInstanceID(InstanceIDOfManaged<CapsuleCollider>(ReadRef(element, 0)));
    }
    cloth.SetCapsuleColliders(colliders);
}
ScriptingArrayPtr get_sphereColliders(ScriptingObjectPtr self)
{
    const Cloth& cloth = ScriptingSelf<Cloth>(self);
    const ClothScriptingClasses* classes = GetClothScriptingClasses();
    if (classes == nullptr || classes->clothSphereColliderPair == nullptr)
        RaiseEngineException("The array class is not available");
    const dynamic_array<ClothSphereColliderPair>& pairs = cloth.GetSphereColliders();
    const size_t count = classes->pairFits ? pairs.size() : 0;
    // ScriptingArrayNew gets a size of at least 1 even when the managed stride was unusable. No
    // element is ever written with that substitute, because pairFits is then false and count is 0.
    const size_t elementSize = static_cast<size_t>(classes->pairElementSize > 0 ? classes->pairElementSize : 1);
    ScriptingArrayPtr array = ScriptingArrayNew(classes->clothSphereColliderPair, static_cast<int>(elementSize), count);
    for (size_t i = 0; array != nullptr && i < count; ++i)
    {
        void* element = ScriptingArrayElementAddress(array, i, elementSize);
        // Either half of a pair may be empty; it is then written as a null reference and the other
        // half is kept.
        WriteRef(element, classes->pairFirst, WrapperOf(static_cast<SphereCollider*>(pairs[i].first)));
        WriteRef(element, classes->pairSecond, WrapperOf(static_cast<SphereCollider*>(pairs[i].second)));
    }
    return array;
}
// The null array is reported before the layout is considered, so a script gets the same exception
// whether or not pairs can cross. With an unusable layout the cloth's pairs stay as they are.
void set_sphereColliders(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    Cloth& cloth = ScriptingSelf<Cloth>(self);
    if (value == nullptr)
        RaiseNullReferenceExceptionFormat("sphereColliders array is null");
    const ClothScriptingClasses* classes = GetClothScriptingClasses();
    if (classes == nullptr || !classes->pairFits)
        return;
    const size_t length = GetScriptingArrayLength(value);
    // Needs no fallback as in the getter: pairFits already implies a stride above zero.
    const size_t elementSize = static_cast<size_t>(classes->pairElementSize);
    dynamic_array<ClothSphereColliderPair> pairs(kMemTempAlloc);
    if (!pairs.resize_initialized(length))
        return;
    for (size_t i = 0; i < length; ++i)
    {
        const void* element = ScriptingArrayElementAddress(value, i, elementSize);
        // The two halves are resolved independently, so a pair with one valid sphere and one null
        // keeps the valid one and stores ID 0 for the other.
        pairs[i].first = PPtr<SphereCollider>::FromInstanceID(
            InstanceIDOfManaged<SphereCollider>(ReadRef(element, classes->pairFirst)));
        pairs[i].second = PPtr<SphereCollider>::FromInstanceID(
            InstanceIDOfManaged<SphereCollider>(ReadRef(element, classes->pairSecond)));
    }
    cloth.SetSphereColliders(pairs);
}
} // namespace ClothBindings

// This list is written out by hand: a binding added to the namespace above must be named here too,
// getter and setter separately.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Cloth,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Cloth", ClothBindings, get_sleepThreshold, set_sleepThreshold,
                                 get_bendingStiffness, set_bendingStiffness, get_stretchingStiffness,
                                 set_stretchingStiffness, get_damping, set_damping, INTERNAL_get_externalAcceleration,
                                 INTERNAL_set_externalAcceleration, INTERNAL_get_randomAcceleration,
                                 INTERNAL_set_randomAcceleration, get_useGravity, set_useGravity, get_selfCollision,
                                 set_selfCollision, get_enabled, set_enabled, get_vertices, get_normals, get_friction,
                                 set_friction, get_collisionMassScale, set_collisionMassScale,
                                 get_useContinuousCollision, set_useContinuousCollision, get_useVirtualParticles,
                                 set_useVirtualParticles, INTERNAL_CALL_ClearTransformMotion, get_coefficients,
                                 set_coefficients, get_worldVelocityScale, set_worldVelocityScale,
                                 get_worldAccelerationScale, set_worldAccelerationScale, SetEnabledFading,
                                 get_solverFrequency, set_solverFrequency, get_capsuleColliders, set_capsuleColliders,
                                 get_sphereColliders, set_sphereColliders))

void RegisterICalls_Cloth()
{
    RegisterClothInternalCalls();
}
