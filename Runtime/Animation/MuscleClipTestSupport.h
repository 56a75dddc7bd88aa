#pragma once
// A muscle clip with curves of all three kinds built by hand in a block allocator, a holder
// that transfers it as a clip does, and a field-by-field comparison.
#include "Runtime/Animation/ClipMuscleConstant.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

struct MuscleClipHolder
{
    ClipBlockAllocator allocator;
    ClipMuscleConstant* clip = nullptr;
    uint32_t size = 0;
    const char* name = "Walk";

    static const char* GetTypeString() { return "MuscleClipHolder"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferMuscleClip(transfer, allocator, clip, size, name);
    }
};

template <typename T>
void FillBlob(ClipBlockAllocator& allocator, BlobArray<T>& array, std::initializer_list<T> values)
{
    T* elements = static_cast<T*>(allocator.Allocate(sizeof(T) * values.size(), 4));
    size_t i = 0;
    for (const T& value : values)
        elements[i++] = value;
    array.count = static_cast<uint32_t>(values.size());
    allocator.SetOffset(array.data, values.size() != 0 ? elements : nullptr);
}

inline uint32_t Word(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// parts: which of streamed (1), dense (2) and constant (4) curves the clip has.
inline void BuildMuscleClip(MuscleClipHolder& holder, int parts = 7)
{
    ClipBlockAllocator& a = holder.allocator;
    a.Reserve(4096);
    ClipMuscleConstant* c = new (a.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    Clip* clip = new (a.Allocate(sizeof(Clip), 4)) Clip();
    a.SetOffset(c->m_Clip, clip);
    if (parts & 1)
    {
        // Two frames, at 0 and 0.5 s, each one key of curve 0.
        FillBlob<uint32_t>(a, clip->m_StreamedClip.data,
                           {Word(0.0f), 1, 0, Word(1.0f), Word(2.0f), Word(3.0f), Word(4.0f), Word(0.5f), 1, 0,
                            Word(-1.0f), Word(0.0f), Word(0.5f), Word(6.0f)});
        clip->m_StreamedClip.curveCount = 1;
    }
    if (parts & 2)
    {
        clip->m_DenseClip.m_FrameCount = 2;
        clip->m_DenseClip.m_CurveCount = 2;
        clip->m_DenseClip.m_SampleRate = 30.0f;
        clip->m_DenseClip.m_BeginTime = 0.25f;
        FillBlob<float>(a, clip->m_DenseClip.m_SampleArray, {0.5f, 1.5f, 2.5f, 3.5f});
    }
    if (parts & 4)
        FillBlob<float>(a, clip->m_ConstantClip.data, {7.25f, 8.5f, 9.75f});
    ValueArrayConstant* binding = new (a.Allocate(sizeof(ValueArrayConstant), 4)) ValueArrayConstant();
    a.SetOffset(clip->m_Binding, binding);
    FillBlob<ValueConstant>(a, binding->m_ValueArray, {{11, 1, 0}, {12, 4, 1}, {13, 10, 2}});
    FillBlob<ValueDelta>(a, c->m_ValueArrayDelta, {{0.0f, 1.0f}, {2.0f, 3.0f}});
    FillBlob<float>(a, c->m_ValueArrayReferencePose, {0.125f, 0.25f});
    c->m_DeltaPose.m_RootX.t = float3(1.0f, 2.0f, 3.0f);
    c->m_DeltaPose.m_DoFArray[51] = 0.75f;
    c->m_DeltaPose.m_TDoFArray[6] = float3(4.0f, 5.0f, 6.0f);
    c->m_DeltaPose.m_GoalArray[3].m_WeightR = 0.5f;
    c->m_DeltaPose.m_RightHandPose.m_DoFArray[19] = 0.25f;
    c->m_StopX.q = float4(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    c->m_AverageSpeed = float3(0.0f, 0.0f, 1.5f);
    c->m_StartTime = 0.1f;
    c->m_StopTime = 2.5f;
    c->m_AverageAngularSpeed = 0.3f;
    c->m_IndexArray[0] = 0;
    c->m_IndexArray[20] = 3;
    c->m_IndexArray[154] = 5;
    c->m_LoopTime = true;
    c->m_Mirror = true;
    c->m_HeightFromFeet = true;
    holder.clip = c;
    holder.size = static_cast<uint32_t>(a.GetUsedSize());
}

template <typename T>
void ExpectSameBlob(const BlobArray<T>& a, const BlobArray<T>& b, const char* what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    EXPECT_EQ(a.data.IsNull(), b.data.IsNull()) << what;
    if (a.size() != 0)
    {
        EXPECT_EQ(std::memcmp(a.begin(), b.begin(), sizeof(T) * a.size()), 0) << what;
    }
}

inline void ExpectSameMuscleClip(const ClipMuscleConstant& a, const ClipMuscleConstant& b)
{
    EXPECT_EQ(a.m_DeltaPose.m_RootX, b.m_DeltaPose.m_RootX);
    EXPECT_EQ(std::memcmp(&a.m_DeltaPose.m_DoFArray, &b.m_DeltaPose.m_DoFArray, sizeof(a.m_DeltaPose.m_DoFArray)), 0);
    for (int i = 0; i < HumanPose::kTDoFCount; ++i)
        EXPECT_EQ(a.m_DeltaPose.m_TDoFArray[i], b.m_DeltaPose.m_TDoFArray[i]);
    EXPECT_EQ(a.m_DeltaPose.m_GoalArray[3].m_WeightR, b.m_DeltaPose.m_GoalArray[3].m_WeightR);
    EXPECT_EQ(a.m_DeltaPose.m_RightHandPose.m_DoFArray[19], b.m_DeltaPose.m_RightHandPose.m_DoFArray[19]);
    EXPECT_EQ(a.m_StopX, b.m_StopX);
    EXPECT_EQ(a.m_AverageSpeed, b.m_AverageSpeed);
    EXPECT_EQ(a.m_StartTime, b.m_StartTime);
    EXPECT_EQ(a.m_StopTime, b.m_StopTime);
    EXPECT_EQ(a.m_AverageAngularSpeed, b.m_AverageAngularSpeed);
    EXPECT_EQ(std::memcmp(&a.m_IndexArray, &b.m_IndexArray, sizeof(a.m_IndexArray)), 0);
    ExpectSameBlob(a.m_ValueArrayDelta, b.m_ValueArrayDelta, "m_ValueArrayDelta");
    ExpectSameBlob(a.m_ValueArrayReferencePose, b.m_ValueArrayReferencePose, "m_ValueArrayReferencePose");
    const bool flagsA[] = {a.m_Mirror, a.m_LoopTime, a.m_LoopBlend, a.m_StartAtOrigin, a.m_KeepOriginalPositionY,
                           a.m_HeightFromFeet};
    const bool flagsB[] = {b.m_Mirror, b.m_LoopTime, b.m_LoopBlend, b.m_StartAtOrigin, b.m_KeepOriginalPositionY,
                           b.m_HeightFromFeet};
    EXPECT_EQ(std::memcmp(flagsA, flagsB, sizeof(flagsA)), 0);
    ASSERT_FALSE(a.m_Clip.IsNull());
    ASSERT_FALSE(b.m_Clip.IsNull());
    const Clip& ca = *a.m_Clip;
    const Clip& cb = *b.m_Clip;
    EXPECT_EQ(ca.m_StreamedClip.curveCount, cb.m_StreamedClip.curveCount);
    ExpectSameBlob(ca.m_StreamedClip.data, cb.m_StreamedClip.data, "streamed");
    EXPECT_EQ(ca.m_DenseClip.m_FrameCount, cb.m_DenseClip.m_FrameCount);
    EXPECT_EQ(ca.m_DenseClip.m_CurveCount, cb.m_DenseClip.m_CurveCount);
    EXPECT_EQ(ca.m_DenseClip.m_SampleRate, cb.m_DenseClip.m_SampleRate);
    EXPECT_EQ(ca.m_DenseClip.m_BeginTime, cb.m_DenseClip.m_BeginTime);
    ExpectSameBlob(ca.m_DenseClip.m_SampleArray, cb.m_DenseClip.m_SampleArray, "dense");
    ExpectSameBlob(ca.m_ConstantClip.data, cb.m_ConstantClip.data, "constant");
    ASSERT_FALSE(ca.m_Binding.IsNull());
    ASSERT_FALSE(cb.m_Binding.IsNull());
    ExpectSameBlob(ca.m_Binding->m_ValueArray, cb.m_Binding->m_ValueArray, "binding");
}
