/*
 * Compares two muscle clips for the round-trip tests: first the fields of the clip constant
 * itself, then the streamed, dense and constant curves and the binding behind its offset pointers.
 * Blobs go through ExpectSameBlob, which compares size, null state and raw bytes. A failed ASSERT
 * leaves just the helper it stands in, so the calling test runs on.
 */
#pragma once
// Field-by-field comparison of two muscle clips, for the round-trip tests.
#include "Runtime/Animation/ClipMuscleConstant.h"

#include <gtest/gtest.h>

#include <cstring>

// Sizes must match before the bytes are compared, as memcmp reads a.size() elements from both
// sides. Two empty blobs must also agree on whether their data is null. The compare is bytewise,
// so 0.0f and -0.0f count as different; what names the blob in the failure text.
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
    // Of the goals and the right hand only these single entries are compared, the ones
    // BuildMuscleClip sets to 0.5 and 0.25. A field added to the clip needs a line of its own here
    // to be covered.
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
    // The flags are gathered into arrays so that one compare covers them without touching other
    // bytes of the records. Both lists must keep the same order; a failure tells that some flag
    // differs, not which.
    const bool flagsA[] = {a.m_Mirror, a.m_LoopTime, a.m_LoopBlend, a.m_StartAtOrigin, a.m_KeepOriginalPositionY,
                           a.m_HeightFromFeet};
    const bool flagsB[] = {b.m_Mirror, b.m_LoopTime, b.m_LoopBlend, b.m_StartAtOrigin, b.m_KeepOriginalPositionY,
                           b.m_HeightFromFeet};
    EXPECT_EQ(std::memcmp(flagsA, flagsB, sizeof(flagsA)), 0);
    // The pointers are dereferenced next, so a null one ends the comparison here.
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
