#pragma once
// The avatar builder: turns a game object hierarchy into an Avatar at run time. A generic build
// records the hierarchy as a skeleton with its current pose and an optional root-motion bone; a
// humanoid build also maps the human bones of a HumanDescription onto it, builds the human
// skeleton, the Human record with its hands and the joint axes of the description's reference
// pose. The description and the hierarchy are checked first, in a fixed order; the first refusal
// ends the build with its message and leaves the avatar as it was.
//
// The description comes from scripts or builder data: names and counts are bounded by the
// arrays given, and every field has a defined default (a description made in code reads no
// uninitialised value). Main thread: it reads the live hierarchy.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

#include <vector>

class Avatar;
class GameObject;
class Transform;

struct HumanLimit
{
    // Degrees.
    Vector3f m_Min{0.0f, 0.0f, 0.0f};
    Vector3f m_Max{0.0f, 0.0f, 0.0f};
    Vector3f m_Value{0.0f, 0.0f, 0.0f};
    float m_Length = 0.0f;
    // Only a modified limit is applied, and only its m_Min and m_Max.
    bool m_Modified = false;
};

struct HumanBone
{
    core::string m_BoneName;  // the transform that carries the bone
    core::string m_HumanName; // the human bone's name ("Hips", "Left Thumb Proximal", ...)
    HumanLimit m_Limit;
};

struct SkeletonBone
{
    core::string m_Name;
    core::string m_ParentName;
    Vector3f m_Position{0.0f, 0.0f, 0.0f};
    Quaternionf m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
};

struct HumanDescription
{
    std::vector<HumanBone> m_Human;
    // The reference pose; the first entry stands for the root object whatever its name.
    std::vector<SkeletonBone> m_Skeleton;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    core::string m_RootMotionBoneName;
    // A script's description sets neither of these: the identity and no name check.
    Quaternionf m_RootMotionBoneRotation{0.0f, 0.0f, 0.0f, 1.0f};
    bool m_HasTranslationDoF = false;
    bool m_ValidateSkeletonNames = false;
};

// One transform of a collected hierarchy, in depth-first pre-order.
struct NamedTransform
{
    core::string m_Name;
    core::string m_Path; // names from the root object joined by '/', empty for the root
    Transform* m_Transform = nullptr;
};

enum AvatarBuildKind : int
{
    kAvatarBuildGeneric = 2,
    kAvatarBuildHumanoid = 3,
};

namespace AvatarBuilder
{
// Empty on success (the avatar then holds the new constant and path table); otherwise
// "AvatarBuilder '<game object>': <reason>" and the avatar unchanged. useSkeletonNames restricts
// the collected hierarchy to the transforms m_Skeleton names.
core::string BuildAvatar(Avatar& avatar, GameObject& gameObject, const HumanDescription& description,
                         AvatarBuildKind kind, bool useSkeletonNames);

// Appends transform (when the filter is empty or names it exactly) and then its subtree in child
// order; path is the transform's own path and is restored before returning.
void CollectTransforms(Transform& transform, core::string& path, const std::vector<core::string>& filter,
                       std::vector<NamedTransform>& out);
Transform* FindTransformByName(const core::string& name, const std::vector<NamedTransform>& list);
} // namespace AvatarBuilder
