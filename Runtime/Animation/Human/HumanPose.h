#pragma once
// The avatar-independent humanoid posture: the body transform, the 52 body muscles, the 20
// finger muscles of each hand, seven translation degrees of freedom, four IK goals (left foot,
// right foot, left hand, right hand) and a look-at request. A new pose is the state of
// HumanPoseInit: identity transforms, every weight, hint and muscle 0. Muscle clips store poses
// in this form; the operations on whole poses are in Evaluation/HumanPoseOperations.h and the
// muscle space of one bone in Human/HumanMuscleSpace.h.
#include "Runtime/Animation/Blobs/BlobMath.h"

struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    float3 m_HintT;
    float m_HintWeightT = 0.0f;
    static const char* GetTypeString() { return "HumanGoal"; }
    static constexpr size_t kStoredBytesAtLeast = 64;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_X, "m_X");
        TransferBlob(transfer, m_WeightT, "m_WeightT");
        TransferBlob(transfer, m_WeightR, "m_WeightR");
        TransferBlob(transfer, m_HintT, "m_HintT");
        TransferBlob(transfer, m_HintWeightT, "m_HintWeightT");
    }
};

struct HandPose
{
    static constexpr int kDoFCount = 20;
    xform m_GrabX;
    staticvector<float, kDoFCount> m_DoFArray;
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;
    static const char* GetTypeString() { return "HandPose"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GrabX, "m_GrabX");
        transfer.Transfer(m_DoFArray, "m_DoFArray");
        transfer.Transfer(m_Override, "m_Override");
        transfer.Transfer(m_CloseOpen, "m_CloseOpen");
        transfer.Transfer(m_InOut, "m_InOut");
        transfer.Transfer(m_Grab, "m_Grab");
    }
};

enum HumanGoalIndex
{
    kLeftFootGoal = 0,
    kRightFootGoal,
    kLeftHandGoal,
    kRightHandGoal
};

struct HumanPose
{
    static constexpr int kGoalCount = 4;
    static constexpr int kDoFCount = 52;
    static constexpr int kTDoFCount = 7;
    xform m_RootX;
    float3 m_LookAtPosition;
    float4 m_LookAtWeight;
    staticvector<HumanGoal, kGoalCount> m_GoalArray;
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    staticvector<float, kDoFCount> m_DoFArray;
    staticvector<float3, kTDoFCount> m_TDoFArray;
    static const char* GetTypeString() { return "HumanPose"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        TransferBlob(transfer, m_LookAtPosition, "m_LookAtPosition");
        TransferBlob(transfer, m_LookAtWeight, "m_LookAtWeight");
        transfer.Transfer(m_GoalArray, "m_GoalArray");
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        transfer.Transfer(m_DoFArray, "m_DoFArray");
        transfer.Transfer(m_TDoFArray, "m_TDoFArray");
    }
};
