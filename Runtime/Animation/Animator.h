#pragma once
// The least animator the module's interface and skinning callback need until the animator
// itself lands: whether it keeps real bone transforms ("m_HasTransformHierarchy"), its avatar,
// the job fence its evaluation publishes, and its evaluated skeleton as animator-space matrices
// with the root node's rotation (the cached output of the last evaluation; none before one).
// Registered as "Animator" (persistent id 95) over DirectorPlayer. Main thread, except that a
// skinning job reads the cached pose after the fence.
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Director/DirectorPlayer.h"

class Animator : public DirectorPlayer
{
public:
    static constexpr int32_t kClassID = 95;

    Animator(MemoryLabel label, ObjectCreationMode mode)
        : DirectorPlayer(label, mode), m_GlobalPose(kMemAnimation)
    {
    }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    static inline TypeRecord s_TypeRecord{};

    // Its update joins the director's stages once the animator itself lands.
    void AddToManager() override {}
    void RemoveFromManager() override {}

    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool value) { m_HasTransformHierarchy = value; }
    Avatar* GetAvatar() const { return m_Avatar; }
    void SetAvatar(Avatar* avatar) { m_Avatar = PPtr<Avatar>(avatar); }
    const AvatarConstant* GetAvatarConstant() const
    {
        Avatar* avatar = m_Avatar;
        return avatar != nullptr ? avatar->GetConstant() : nullptr;
    }
    JobGroupFence& GetJobFence() { return m_JobFence; }

    // The evaluated skeleton: one animator-space matrix per node and the root node's rotation;
    // false before an evaluation stored one.
    bool GetSkeletonGlobalPose(const Matrix4x4f*& matrices, int& count, Quaternionf& rootRotation) const
    {
        if (m_GlobalPose.empty())
            return false;
        matrices = m_GlobalPose.data();
        count = int(m_GlobalPose.size());
        rootRotation = m_RootRotation;
        return true;
    }
    // What an evaluation leaves behind (empty matrices drop the pose).
    void SetEvaluatedPose(const Matrix4x4f* matrices, int count, const Quaternionf& rootRotation)
    {
        m_GlobalPose.assign(matrices, matrices + count);
        m_RootRotation = rootRotation;
    }

private:
    PPtr<Avatar> m_Avatar;
    bool m_HasTransformHierarchy = true;
    JobGroupFence m_JobFence;
    dynamic_array<Matrix4x4f> m_GlobalPose;
    Quaternionf m_RootRotation = Quaternionf::identity();
};

template <typename TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    DirectorPlayer::Transfer(transfer);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy");
    transfer.Align();
}
