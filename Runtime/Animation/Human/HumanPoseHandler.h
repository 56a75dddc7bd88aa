#pragma once
// Reads the posture of a humanoid transform hierarchy as a human pose (body position, body
// rotation and the 92 muscles) and writes such a pose back, without an Animator. A handler binds
// a human Avatar to the root transform of a hierarchy once and keeps the work poses it needs.
//
// It holds the avatar and the root by reference and remembers which constant it was made over:
// every operation first checks that both still exist and that the avatar still holds that
// constant (an avatar rebuilt since, or either object destroyed, makes it report false and change
// nothing); the script then makes a new handler. Muscle arrays are taken with their length and
// refused below 92. Main thread only: it reads and writes transforms directly.
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"

#include <cstddef>

class Avatar;
class Transform;
struct AvatarConstant;
struct AvatarTransformBindings;
struct HumanPose;
struct SkeletonPose;

inline constexpr size_t kHumanPoseHandlerMuscleCount = 92;

class HumanPoseHandler
{
public:
    // Null, with nothing made, for a null avatar or root or an avatar that is not human.
    static HumanPoseHandler* Create(Avatar* avatar, Transform* root);
    // Null accepted.
    static void Destroy(HumanPoseHandler* handler);

    // The muscle array in muscle id order: 0-51 the body, 52-71 the left hand's fingers, 72-91
    // the right hand's, finger-major. False (nothing written) when the handler is no longer
    // usable or the array holds fewer than 92 floats.
    bool GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles, size_t muscleCount);
    // Never moves the root transform itself.
    bool SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles,
                      size_t muscleCount);

    HumanPoseHandler(const HumanPoseHandler&) = delete;
    HumanPoseHandler& operator=(const HumanPoseHandler&) = delete;

private:
    HumanPoseHandler(Avatar& avatar, Transform& root);
    ~HumanPoseHandler();
    bool IsUsable() const;

    LabelAllocator m_Allocator;
    PPtr<Avatar> m_Avatar;
    const AvatarConstant* m_Constant;
    PPtr<Transform> m_Root;
    AvatarTransformBindings* m_Binding = nullptr;
    SkeletonPose* m_AvatarLocalPose = nullptr;
    SkeletonPose* m_AvatarGlobalPose = nullptr;
    SkeletonPose* m_HumanLocalPose = nullptr;
    SkeletonPose* m_WorkPoses[4] = {};
    HumanPose* m_Pose = nullptr;
    HumanPose* m_WorkPose = nullptr;
};
