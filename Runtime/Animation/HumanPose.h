/*
 * Each record describes its own layout through a Transfer template that hands its fields, in
 * declaration order, to whatever transfer function is passed in. The larger records nest the
 * smaller ones, so transferring a HumanPose walks down through goals, hands and transforms to
 * single floats. The order and the name strings are what a transfer function sees of the layout,
 * so changing either changes the stored form. Where kStoredBytesAtLeast is given, it is the sum of
 * the streamed fields, not the size in memory, and has to follow any change to them.
 */
#pragma once
// The pose records that muscle clips store: SIMD vectors (four lanes in memory, their named
// lanes in the stream), rigid transforms, goals, hand poses and the human pose with its
// defaults (identity transforms, zero weights and degrees of freedom). Until the humanoid
// animator exists these are the records it will read.
#include "Runtime/Animation/BlobTransfer.h"

// Takes 16 bytes in memory because of the alignment but streams 12, since Transfer leaves lane3
// out.
struct alignas(16) float3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float lane3 = 0.0f; // unused fourth lane
    static const char* GetTypeString() { return "float3"; }
    static constexpr size_t kStoredBytesAtLeast = 12;
    float3() = default;
    float3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    // Exact lane comparison without lane3, so two values that differ only there are equal; a NaN
    // lane makes a value unequal even to itself.
    bool operator==(const float3& o) const { return x == o.x && y == o.y && z == o.z; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

struct alignas(16) float4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    static const char* GetTypeString() { return "float4"; }
    static constexpr size_t kStoredBytesAtLeast = 16;
    float4() = default;
    float4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    bool operator==(const float4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

struct xform
{
    float3 t;
    // Identity rotation; float4's own default of four zeros would not be a rotation.
    float4 q{0.0f, 0.0f, 0.0f, 1.0f};
    float3 s{1.0f, 1.0f, 1.0f};
    static const char* GetTypeString() { return "xform"; }
    // 12 for t, 16 for q and 12 for s.
    static constexpr size_t kStoredBytesAtLeast = 40;
    // Compares lanes, not rotations: q and -q turn a vector alike but count as different here.
    bool operator==(const xform& o) const { return t == o.t && q == o.q && s == o.s; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(t, "t", kMetaFlagSimdRecord);
        transfer.Transfer(q, "q", kMetaFlagSimdRecord);
        transfer.Transfer(s, "s", kMetaFlagSimdRecord);
    }
};

struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    float3 m_HintT;
    float m_HintWeightT = 0.0f;
    static const char* GetTypeString() { return "HumanGoal"; }
    // 40 for m_X, 12 for m_HintT and 4 for each of the three weights.
    static constexpr size_t kStoredBytesAtLeast = 64;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_X, "m_X");
        transfer.Transfer(m_WeightT, "m_WeightT");
        transfer.Transfer(m_WeightR, "m_WeightR");
        transfer.Transfer(m_HintT, "m_HintT", kMetaFlagSimdRecord);
        transfer.Transfer(m_HintWeightT, "m_HintWeightT");
    }
};

struct HandPose
{
    // Separate from HumanPose::kDoFCount: the hand's array is sized by this 20, the body's by 52.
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

struct HumanPose
{
    static constexpr int kGoalCount = 4;
    static constexpr int kDoFCount = 52;
    static constexpr int kTDoFCount = 7;
    // Default construction gives the identity transform here, so a new pose is usable without
    // further setup.
    xform m_RootX;
    float3 m_LookAtPosition;
    float4 m_LookAtWeight;
    staticvector<HumanGoal, kGoalCount> m_GoalArray;
    // Both hands are the same record type; only the field and its stored name tell left from
    // right.
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    staticvector<float, kDoFCount> m_DoFArray;
    staticvector<float3, kTDoFCount> m_TDoFArray;
    static const char* GetTypeString() { return "HumanPose"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RootX, "m_RootX");
        transfer.Transfer(m_LookAtPosition, "m_LookAtPosition", kMetaFlagSimdRecord);
        transfer.Transfer(m_LookAtWeight, "m_LookAtWeight", kMetaFlagSimdRecord);
        transfer.Transfer(m_GoalArray, "m_GoalArray");
        transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
        transfer.Transfer(m_RightHandPose, "m_RightHandPose");
        transfer.Transfer(m_DoFArray, "m_DoFArray");
        transfer.Transfer(m_TDoFArray, "m_TDoFArray");
    }
};
