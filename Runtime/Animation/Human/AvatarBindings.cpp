/*
 * Connects script calls on the NimboEngine.Avatar and NimboEngine.HumanTrait classes to native
 * code. A call on an avatar turns the script object into a native Avatar through
 * AvatarBindingSelf, then forwards its arguments and converts vector and quaternion types on the
 * way in and out. Questions about the human body in general go straight to static HumanTrait
 * functions and need no avatar, apart from the collider query. The two tables at the end pair
 * script method names with function addresses and argument counts, so a function's parameters and
 * its table row have to change together.
 */
#include "Runtime/Animation/Human/AvatarBindings.h"

#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/Human/HumanTrait.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

namespace
{
// Resolves a script object to its native Avatar or raises a null reference exception. The raise
// has to leave this function, because the return line dereferences the same pointer. Callers
// therefore use the reference without a check of their own.
Avatar& AvatarBindingSelf(ScriptingObjectPtr self)
{
    Avatar* avatar = ScriptingObjectToNative<Avatar>(self);
    if (avatar == nullptr)
        RaiseNullReferenceException();
    return *avatar;
}

// Component order is x, y, z, w on both sides, so this and AvatarBindingFloat4 undo each other.
Quaternionf AvatarBindingQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

float4 AvatarBindingFloat4(const Quaternionf& q)
{
    return float4(q.x, q.y, q.z, q.w);
}
} // namespace

namespace AvatarBindings
{
bool get_isValid(ScriptingObjectPtr self)
{
    return AvatarBindingSelf(self).IsValid();
}
bool get_isHuman(ScriptingObjectPtr self)
{
    return AvatarBindingSelf(self).IsHuman();
}
void SetMuscleMinMax(ScriptingObjectPtr self, int32_t muscleId, float min, float max)
{
    AvatarBindingSelf(self).SetMuscleMinMax(muscleId, min, max);
}
void SetParameter(ScriptingObjectPtr self, int32_t parameterId, float value)
{
    AvatarBindingSelf(self).SetParameter(parameterId, value);
}
float GetAxisLength(ScriptingObjectPtr self, int32_t humanId)
{
    return AvatarBindingSelf(self).GetAxisLength(humanId);
}
// The quaternion goes back through value, storage that the caller provides. When self is null the
// raise comes before the write, so value keeps its old content.
void INTERNAL_CALL_GetPreRotation(ScriptingObjectPtr self, int32_t humanId, Quaternionf* value)
{
    *value = AvatarBindingQuaternion(AvatarBindingSelf(self).GetPreRotation(humanId));
}
void INTERNAL_CALL_GetPostRotation(ScriptingObjectPtr self, int32_t humanId, Quaternionf* value)
{
    *value = AvatarBindingQuaternion(AvatarBindingSelf(self).GetPostRotation(humanId));
}
// Both inputs are converted to float4 copies before value is written, so value may point at the
// same quaternion as one of the inputs.
void INTERNAL_CALL_GetZYPostQ(ScriptingObjectPtr self, int32_t humanId, const Quaternionf* parentRotation,
                              const Quaternionf* rotation, Quaternionf* value)
{
    *value = AvatarBindingQuaternion(AvatarBindingSelf(self).GetZYPostQ(humanId, AvatarBindingFloat4(*parentRotation), AvatarBindingFloat4(*rotation)));
}
void INTERNAL_CALL_GetZYRoll(ScriptingObjectPtr self, int32_t humanId, const Vector3f* muscles, Quaternionf* value)
{
    *value = AvatarBindingQuaternion(AvatarBindingSelf(self).GetZYRoll(humanId, float3(muscles->x, muscles->y, muscles->z)));
}
void INTERNAL_CALL_GetLimitSign(ScriptingObjectPtr self, int32_t humanId, Vector3f* value)
{
    const float3 sign = AvatarBindingSelf(self).GetLimitSign(humanId);
    *value = Vector3f(sign.x, sign.y, sign.z);
}

} // namespace AvatarBindings

namespace
{
// Gives null when the String class can't be found or the array can't be created. When names is
// null the array still has count entries, filled with empty strings, so its length agrees with the
// matching count getter.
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
        // The length is passed explicitly, and name is a local copy whose characters stay valid
        // for the whole call.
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
// The avatar is an ordinary first argument here, yet it passes through the same check as a self
// argument: a null avatar raises instead of answering false.
bool HasCollider(ScriptingObjectPtr avatar, int32_t bone)
{
    return AvatarBindingSelf(avatar).HasCollider(bone);
}
} // namespace HumanTraitBindings

// The name serves both as the script method's name and as the function looked up in
// AvatarBindings, so the two must be spelled alike. The argument count includes self and the
// result pointer: INTERNAL_CALL_GetZYPostQ has 5, for self, humanId, parentRotation, rotation and
// value.
#define AVATAR_CALL(name, arguments)                                                                                   \
    {"NimboEngine.Avatar::" #name, reinterpret_cast<const void*>(&AvatarBindings::name), arguments}
#define HUMAN_TRAIT_CALL(name, arguments)                                                                              \
    {"NimboEngine.HumanTrait::" #name, reinterpret_cast<const void*>(&HumanTraitBindings::name), arguments}

// The row of nulls marks the end of the table, so new rows go above it.
const ScriptingInternalCall kAvatarInternalCalls[] = {
    AVATAR_CALL(get_isValid, 1),
    AVATAR_CALL(get_isHuman, 1),
    AVATAR_CALL(SetMuscleMinMax, 4),
    AVATAR_CALL(SetParameter, 3),
    AVATAR_CALL(GetAxisLength, 2),
    AVATAR_CALL(INTERNAL_CALL_GetPreRotation, 3),
    AVATAR_CALL(INTERNAL_CALL_GetPostRotation, 3),
    AVATAR_CALL(INTERNAL_CALL_GetZYPostQ, 5),
    AVATAR_CALL(INTERNAL_CALL_GetZYRoll, 4),
    AVATAR_CALL(INTERNAL_CALL_GetLimitSign, 3),
    {nullptr, nullptr, 0},
};

// These calls have no self, hence the counts of 0 for the plain getters; HasCollider has 2, the
// avatar and the bone.
const ScriptingInternalCall kHumanTraitInternalCalls[] = {
    HUMAN_TRAIT_CALL(get_MuscleCount, 0),
    HUMAN_TRAIT_CALL(get_MuscleName, 0),
    HUMAN_TRAIT_CALL(get_BoneCount, 0),
    HUMAN_TRAIT_CALL(get_BoneName, 0),
    HUMAN_TRAIT_CALL(MuscleFromBone, 2),
    HUMAN_TRAIT_CALL(BoneFromMuscle, 1),
    HUMAN_TRAIT_CALL(RequiredBone, 1),
    HUMAN_TRAIT_CALL(get_RequiredBoneCount, 0),
    HUMAN_TRAIT_CALL(HasCollider, 2),
    HUMAN_TRAIT_CALL(GetMuscleDefaultMin, 1),
    HUMAN_TRAIT_CALL(GetMuscleDefaultMax, 1),
    HUMAN_TRAIT_CALL(GetParentBone, 1),
    {nullptr, nullptr, 0},
};

#undef HUMAN_TRAIT_CALL
#undef AVATAR_CALL
