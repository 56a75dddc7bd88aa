/*
 * Gives scripts access to avatars, the human bone and muscle tables, human poses and avatar
 * building, through four tables of internal calls. Avatar and trait calls keep no state; they
 * forward to Avatar or HumanTrait, converting between the script's vector types and float3 or
 * float4 where needed. A pose handler is a native object owned by its managed counterpart, which
 * keeps the pointer in its first field: construction stores it, the pose calls borrow it, and
 * Dispose clears the field and destroys the handler. The two builder calls fill a HumanDescription
 * and then share one path that creates, builds and wraps a new avatar.
 */
#include "Runtime/Animation/Bindings/AvatarBindings.h"

#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/Human/AvatarBuilder.h"
#include "Runtime/Animation/Human/HumanDescriptionMarshalling.h"
#include "Runtime/Animation/Human/HumanPoseHandler.h"
#include "Runtime/Animation/Human/HumanTrait.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <cstring>

namespace
{
// Copies the components one for one, with w last on both sides; nothing is normalised.
Quaternionf AvatarBindingQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// The exact reverse of the function above, so a round trip returns the same four values.
float4 AvatarBindingFloat4(const Quaternionf& q)
{
    return float4(q.x, q.y, q.z, q.w);
}
} // namespace

namespace AvatarBindings
{
bool get_isValid(ScriptingObjectPtr self)
{
    return ScriptingSelf<Avatar>(self).IsValid();
}
bool get_isHuman(ScriptingObjectPtr self)
{
    return ScriptingSelf<Avatar>(self).IsHuman();
}
// The limits go on as given; min is not compared with max here.
void SetMuscleMinMax(ScriptingObjectPtr self, int32_t muscleId, float min, float max)
{
    ScriptingSelf<Avatar>(self).SetMuscleMinMax(muscleId, min, max);
}
void SetParameter(ScriptingObjectPtr self, int32_t parameterId, float value)
{
    ScriptingSelf<Avatar>(self).SetParameter(parameterId, value);
}
float GetAxisLength(ScriptingObjectPtr self, int32_t humanId)
{
    return ScriptingSelf<Avatar>(self).GetAxisLength(humanId);
}
void INTERNAL_CALL_GetPreRotation(ScriptingObjectPtr self, int32_t humanId, Quaternionf* value)
{
    *value = AvatarBindingQuaternion(ScriptingSelf<Avatar>(self).GetPreRotation(humanId));
}
void INTERNAL_CALL_GetPostRotation(ScriptingObjectPtr self, int32_t humanId, Quaternionf* value)
{
    *value = AvatarBindingQuaternion(ScriptingSelf<Avatar>(self).GetPostRotation(humanId));
}
// Both inputs are copied into float4 values before the result is stored, so value may point to the
// same quaternion as either input.
void INTERNAL_CALL_GetZYPostQ(ScriptingObjectPtr self, int32_t humanId, const Quaternionf* parentRotation,
                              const Quaternionf* rotation, Quaternionf* value)
{
    *value = AvatarBindingQuaternion(ScriptingSelf<Avatar>(self).GetZYPostQ(
        humanId, AvatarBindingFloat4(*parentRotation), AvatarBindingFloat4(*rotation)));
}
void INTERNAL_CALL_GetZYRoll(ScriptingObjectPtr self, int32_t humanId, const Vector3f* muscles, Quaternionf* value)
{
    *value = AvatarBindingQuaternion(
        ScriptingSelf<Avatar>(self).GetZYRoll(humanId, float3(muscles->x, muscles->y, muscles->z)));
}
void INTERNAL_CALL_GetLimitSign(ScriptingObjectPtr self, int32_t humanId, Vector3f* value)
{
    const float3 sign = ScriptingSelf<Avatar>(self).GetLimitSign(humanId);
    *value = Vector3f(sign.x, sign.y, sign.z);
}

} // namespace AvatarBindings

namespace
{
// Returns null when the String class or the array cannot be had, and the callers pass that null on
// to the script. When names is null the array still has count entries, all empty strings, so its
// length always agrees with the matching count property.
ScriptingArrayPtr HumanTraitNamesToScripting(const core::string* names, int count)
{
    ScriptingClassHandle stringClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "String");
    ScriptingArrayPtr array =
        stringClass != nullptr ? ScriptingArrayNew(stringClass, sizeof(void*), size_t(count)) : nullptr;
    if (array == nullptr)
        return nullptr;
    for (int i = 0; i < count; ++i)
    {
        // The lists exist from the Animator's class initialisation to its clean-up.
        const core::string name = names != nullptr ? names[i] : core::string();
        // The length is passed along with the data, so the managed string does not depend on a
        // terminator. The local name keeps the bytes alive until the string has been made.
        ScriptingArraySetRef(array, size_t(i), reinterpret_cast<ScriptingObjectPtr>(
                                                  ScriptingStringNewLen(name.data(), unsigned(name.size()))));
    }
    return array;
}
} // namespace

namespace HumanTraitBindings
{
int32_t get_MuscleCount()
{
    return HumanTrait::MuscleCount();
}
int32_t get_BoneCount()
{
    return HumanTrait::BoneCount();
}
int32_t get_RequiredBoneCount()
{
    return HumanTrait::RequiredBoneCount();
}
ScriptingArrayPtr get_MuscleName()
{
    // The count and the list come from separate sources. The list must hold at least MuscleCount
    // entries, since the loop indexes it up to that count; the bone names below rely on the same
    // agreement.
    return HumanTraitNamesToScripting(GetHumanMuscleNames(), HumanTrait::MuscleCount());
}
ScriptingArrayPtr get_BoneName()
{
    return HumanTraitNamesToScripting(GetHumanBoneNames(), HumanTrait::BoneCount());
}
int32_t MuscleFromBone(int32_t bone, int32_t dofIndex)
{
    return HumanTrait::MuscleFromBone(bone, dofIndex);
}
int32_t BoneFromMuscle(int32_t muscle)
{
    return HumanTrait::BoneFromMuscle(muscle);
}
bool RequiredBone(int32_t bone)
{
    return HumanTrait::RequiredBone(bone);
}
int32_t GetParentBone(int32_t bone)
{
    return HumanTrait::GetParentBone(bone);
}
float GetMuscleDefaultMin(int32_t muscle)
{
    return HumanTrait::GetMuscleDefaultMin(muscle);
}
float GetMuscleDefaultMax(int32_t muscle)
{
    return HumanTrait::GetMuscleDefaultMax(muscle);
}
// Needs an avatar, unlike the other trait calls, because the answer belongs to that avatar and not
// to the shared tables.
bool HasCollider(ScriptingObjectPtr avatar, int32_t bone)
{
    return ScriptingSelf<Avatar>(avatar).HasCollider(bone);
}
} // namespace HumanTraitBindings

namespace HumanPoseHandlerBindings
{
namespace
{
// The handler's address lives in the managed object's first field.
HumanPoseHandler* TakeHandler(ScriptingObjectPtr self)
{
    // Moves ownership to the caller: the pointer is read and null is left in its place, so a
    // second take on the same object yields null.
    HumanPoseHandler* handler = nullptr;
    if (self == nullptr)
        return nullptr;
    // Instance fields start right after the object header, so the managed class must keep the
    // pointer as its first field. A field placed before it would be read and overwritten as if it
    // were the handler.
    char* slot = reinterpret_cast<char*>(self) + GetScriptingObjectLayout().headerSize;
    std::memcpy(&handler, slot, sizeof(handler));
    // The field is cleared before the caller destroys the handler, so the managed object does not
    // go on holding a dead pointer.
    HumanPoseHandler* none = nullptr;
    std::memcpy(slot, &none, sizeof(none));
    return handler;
}

// Borrows the handler and leaves the field alone, so the managed object stays the owner. A null
// self and a disposed object both give null.
HumanPoseHandler* Handler(ScriptingObjectPtr self)
{
    HumanPoseHandler* handler = nullptr;
    if (self != nullptr)
        std::memcpy(&handler, reinterpret_cast<char*>(self) + GetScriptingObjectLayout().headerSize, sizeof(handler));
    return handler;
}

// The muscle array is the script's: refused before any element is touched when it is too short.
float* Muscles(ScriptingArrayPtr muscles, size_t& count)
{
    // A null array counts as length 0 and so ends in the same exception as a short one.
    count = muscles != nullptr ? ScriptingArrayLength(muscles) : 0;
    // Exactly the required number passes and one fewer raises. A longer array is accepted, and
    // count then reports its full length, not the number of muscles. The line after relies on the
    // raise not returning.
    if (count < kHumanPoseHandlerMuscleCount)
        RaiseArgumentException("The muscle array holds %zu values; a human pose has %zu muscles.", count,
                               kHumanPoseHandlerMuscleCount);
    // Points at the array's own elements, so what GetHumanPose writes shows up in the script's
    // array with no copy back.
    return static_cast<float*>(ScriptingArrayElementAddress(muscles, 0, sizeof(float)));
}
} // namespace

void Internal_HumanPoseHandler(ScriptingObjectPtr self, ScriptingObjectPtr avatar, ScriptingObjectPtr root)
{
    // Without an object there is no field to keep the handler in, so null is an error here,
    // whereas Dispose accepts it.
    if (self == nullptr)
        RaiseNullReferenceException();
    // Running the constructor again on the same object releases the earlier handler first. On a
    // fresh object the field is normally null, so Destroy has to accept null.
    HumanPoseHandler::Destroy(TakeHandler(self));
    HumanPoseHandler* handler =
        HumanPoseHandler::Create(ScriptingObjectToNative<Avatar>(avatar), ScriptingObjectToNative<Transform>(root));
    // Whatever Create returned is stored, null included; the pose calls then answer false.
    std::memcpy(reinterpret_cast<char*>(self) + GetScriptingObjectLayout().headerSize, &handler, sizeof(handler));
}
void Dispose(ScriptingObjectPtr self)
{
    // A repeated Dispose finds the field already cleared and hands null to Destroy. Pose calls
    // made afterwards answer false.
    HumanPoseHandler::Destroy(TakeHandler(self));
}
bool INTERNAL_CALL_Internal_GetHumanPose(ScriptingObjectPtr self, Vector3f* bodyPosition, Quaternionf* bodyRotation,
                                         ScriptingArrayPtr muscles)
{
    // The handler is tested before the array, so a disposed object answers false even when the
    // muscle array is too short; the argument exception needs a live handler.
    HumanPoseHandler* handler = Handler(self);
    if (handler == nullptr)
        return false;
    size_t count = 0;
    float* values = Muscles(muscles, count);
    return handler->GetHumanPose(*bodyPosition, *bodyRotation, values, count);
}
bool INTERNAL_CALL_Internal_SetHumanPose(ScriptingObjectPtr self, const Vector3f* bodyPosition,
                                         const Quaternionf* bodyRotation, ScriptingArrayPtr muscles)
{
    // Same order of tests as in the getter, but here the array is only read.
    HumanPoseHandler* handler = Handler(self);
    if (handler == nullptr)
        return false;
    size_t count = 0;
    const float* values = Muscles(muscles, count);
    return handler->SetHumanPose(*bodyPosition, *bodyRotation, values, count);
}
} // namespace HumanPoseHandlerBindings

namespace AvatarBuilderBindings
{
namespace
{
GameObject& BuiltGameObject(ScriptingObjectPtr go)
{
    // Both builder calls come through here first, so a null GameObject raises before the
    // description is read or any avatar is created.
    GameObject* gameObject = ScriptingObjectToNative<GameObject>(go);
    if (gameObject == nullptr)
        RaiseNullReferenceExceptionFormat("go is null");
    return *gameObject;
}

// A new avatar, built or (with the builder's message logged) left without a constant.
ScriptingObjectPtr BuildNewAvatar(GameObject& gameObject, const HumanDescription& description, AvatarBuildKind kind)
{
    Avatar* avatar =
        static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    if (avatar == nullptr)
        return nullptr;
    // The order matters: defaults first, then the build fills the avatar in, then AwakeFromLoad
    // runs on the finished state. Resetting after the build would discard its result.
    avatar->Reset();
    const core::string error =
        AvatarBuilder::BuildAvatar(*avatar, gameObject, description, kind, kind == kAvatarBuildHumanoid);
    // A failed build does not end the call. The message is logged, and the avatar is still
    // awakened and returned, so a non-null result does not prove that the build worked.
    if (!error.empty())
        ErrorString(error);
    avatar->AwakeFromLoad(kDidLoadFromCode);
    return ScriptingWrapperFor(avatar);
}
} // namespace

ScriptingObjectPtr BuildGenericAvatar(ScriptingObjectPtr go, ScriptingStringPtr rootMotionTransformName)
{
    GameObject& gameObject = BuiltGameObject(go);
    // Everything but the root motion bone name keeps its default, and a null name leaves that at
    // its default too.
    HumanDescription description;
    if (rootMotionTransformName != nullptr)
        description.m_RootMotionBoneName = ScriptingStringToUTF8(rootMotionTransformName);
    return BuildNewAvatar(gameObject, description, kAvatarBuildGeneric);
}
ScriptingObjectPtr INTERNAL_CALL_BuildHumanAvatarMono(ScriptingObjectPtr go, const void* humanDescription)
{
    GameObject& gameObject = BuiltGameObject(go);
    HumanDescription description;
    // The struct arrives as a raw pointer and its layout has to match what the converter expects.
    // A mismatch raises before BuildNewAvatar runs, so no half-made avatar is left behind.
    if (!ConvertHumanDescription(humanDescription, description))
        RaiseEngineException("The engine assembly's HumanDescription records are not the ones the engine reads.");
    return BuildNewAvatar(gameObject, description, kAvatarBuildHumanoid);
}
} // namespace AvatarBuilderBindings

// Each entry holds the managed name, the function's address and its parameter count. The count
// includes self and any result pointer: SetMuscleMinMax has self, muscleId, min and max, hence 4,
// and GetZYPostQ reaches 5 with its output. The cast drops the signature, so the compiler cannot
// catch a wrong count; change it together with the function.
const ScriptingInternalCall kAvatarInternalCalls[] = {
    {"NimboEngine.Avatar::get_isValid", reinterpret_cast<const void*>(&AvatarBindings::get_isValid), 1},
    {"NimboEngine.Avatar::get_isHuman", reinterpret_cast<const void*>(&AvatarBindings::get_isHuman), 1},
    {"NimboEngine.Avatar::SetMuscleMinMax", reinterpret_cast<const void*>(&AvatarBindings::SetMuscleMinMax),
     4},
    {"NimboEngine.Avatar::SetParameter", reinterpret_cast<const void*>(&AvatarBindings::SetParameter), 3},
    {"NimboEngine.Avatar::GetAxisLength", reinterpret_cast<const void*>(&AvatarBindings::GetAxisLength), 2},
    {"NimboEngine.Avatar::INTERNAL_CALL_GetPreRotation",
     reinterpret_cast<const void*>(&AvatarBindings::INTERNAL_CALL_GetPreRotation), 3},
    {"NimboEngine.Avatar::INTERNAL_CALL_GetPostRotation",
     reinterpret_cast<const void*>(&AvatarBindings::INTERNAL_CALL_GetPostRotation), 3},
    {"NimboEngine.Avatar::INTERNAL_CALL_GetZYPostQ",
     reinterpret_cast<const void*>(&AvatarBindings::INTERNAL_CALL_GetZYPostQ), 5},
    {"NimboEngine.Avatar::INTERNAL_CALL_GetZYRoll",
     reinterpret_cast<const void*>(&AvatarBindings::INTERNAL_CALL_GetZYRoll), 4},
    {"NimboEngine.Avatar::INTERNAL_CALL_GetLimitSign",
     reinterpret_cast<const void*>(&AvatarBindings::INTERNAL_CALL_GetLimitSign), 3},
    {nullptr, nullptr, 0},
};

// These are static on the managed side, so no self is counted: get_MuscleCount has 0 and
// MuscleFromBone 2. The 2 of HasCollider is the avatar, an ordinary argument, plus the bone.
const ScriptingInternalCall kHumanTraitInternalCalls[] = {
    {"NimboEngine.HumanTrait::get_MuscleCount",
     reinterpret_cast<const void*>(&HumanTraitBindings::get_MuscleCount), 0},
    {"NimboEngine.HumanTrait::get_MuscleName",
     reinterpret_cast<const void*>(&HumanTraitBindings::get_MuscleName), 0},
    {"NimboEngine.HumanTrait::get_BoneCount",
     reinterpret_cast<const void*>(&HumanTraitBindings::get_BoneCount), 0},
    {"NimboEngine.HumanTrait::get_BoneName", reinterpret_cast<const void*>(&HumanTraitBindings::get_BoneName),
     0},
    {"NimboEngine.HumanTrait::MuscleFromBone",
     reinterpret_cast<const void*>(&HumanTraitBindings::MuscleFromBone), 2},
    {"NimboEngine.HumanTrait::BoneFromMuscle",
     reinterpret_cast<const void*>(&HumanTraitBindings::BoneFromMuscle), 1},
    {"NimboEngine.HumanTrait::RequiredBone", reinterpret_cast<const void*>(&HumanTraitBindings::RequiredBone),
     1},
    {"NimboEngine.HumanTrait::get_RequiredBoneCount",
     reinterpret_cast<const void*>(&HumanTraitBindings::get_RequiredBoneCount), 0},
    {"NimboEngine.HumanTrait::HasCollider", reinterpret_cast<const void*>(&HumanTraitBindings::HasCollider),
     2},
    {"NimboEngine.HumanTrait::GetMuscleDefaultMin",
     reinterpret_cast<const void*>(&HumanTraitBindings::GetMuscleDefaultMin), 1},
    {"NimboEngine.HumanTrait::GetMuscleDefaultMax",
     reinterpret_cast<const void*>(&HumanTraitBindings::GetMuscleDefaultMax), 1},
    {"NimboEngine.HumanTrait::GetParentBone",
     reinterpret_cast<const void*>(&HumanTraitBindings::GetParentBone), 1},
    {nullptr, nullptr, 0},
};

// Instance methods again, so self is counted: the constructor's 3 are self, avatar and root.
const ScriptingInternalCall kHumanPoseHandlerInternalCalls[] = {
    {"NimboEngine.HumanPoseHandler::Internal_HumanPoseHandler",
     reinterpret_cast<const void*>(&HumanPoseHandlerBindings::Internal_HumanPoseHandler), 3},
    {"NimboEngine.HumanPoseHandler::Dispose",
     reinterpret_cast<const void*>(&HumanPoseHandlerBindings::Dispose), 1},
    {"NimboEngine.HumanPoseHandler::INTERNAL_CALL_Internal_GetHumanPose",
     reinterpret_cast<const void*>(&HumanPoseHandlerBindings::INTERNAL_CALL_Internal_GetHumanPose), 4},
    {"NimboEngine.HumanPoseHandler::INTERNAL_CALL_Internal_SetHumanPose",
     reinterpret_cast<const void*>(&HumanPoseHandlerBindings::INTERNAL_CALL_Internal_SetHumanPose), 4},
    {nullptr, nullptr, 0},
};

// Static calls, where go is a plain argument and the new avatar is the return value, giving 2 for
// both.
const ScriptingInternalCall kAvatarBuilderInternalCalls[] = {
    {"NimboEngine.AvatarBuilder::BuildGenericAvatar",
     reinterpret_cast<const void*>(&AvatarBuilderBindings::BuildGenericAvatar), 2},
    {"NimboEngine.AvatarBuilder::INTERNAL_CALL_BuildHumanAvatarMono",
     reinterpret_cast<const void*>(&AvatarBuilderBindings::INTERNAL_CALL_BuildHumanAvatarMono), 2},
    {nullptr, nullptr, 0},
};
