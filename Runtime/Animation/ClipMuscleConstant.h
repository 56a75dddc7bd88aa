#pragma once
// The muscle clip: the evaluation-ready form of an animation clip, stored with it and read,
// written and released by the player, never built from curves here. Its records live in the
// clip's ClipBlockAllocator and point at each other by OffsetPtrs. The serialized form is the
// fields in declared order; TransferMuscleClip is what the clip's own Transfer calls for its
// "m_MuscleClipSize" and "m_MuscleClip" fields.
#include "Runtime/Animation/Blobs/ValueArrayConstant.h"
#include "Runtime/Animation/ClipBlockAllocator.h"
#include "Runtime/Animation/Human/HumanPose.h"
#include "Runtime/Serialization/RemapTransfer.h"

#include <cstdint>
#include <new>
#include <type_traits>

struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;
    static const char* GetTypeString() { return "ValueDelta"; }
    static constexpr size_t kStoredBytesAtLeast = 8;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Stop, "m_Stop");
    }
};

// Key frames in ascending time: time, key count k, then k keys {curve index, c0, c1, c2, c3},
// each key the cubic segment of its curve from this frame's time on.
struct StreamedClip
{
    BlobArray<uint32_t> data;
    uint32_t curveCount = 0;
    static const char* GetTypeString() { return "StreamedClip"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, data, "data");
        transfer.Transfer(curveCount, "curveCount");
    }
};

// m_FrameCount frames of m_CurveCount floats, 1 / m_SampleRate apart from m_BeginTime.
struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    BlobArray<float> m_SampleArray;
    static const char* GetTypeString() { return "DenseClip"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FrameCount, "m_FrameCount");
        transfer.Transfer(m_CurveCount, "m_CurveCount");
        transfer.Transfer(m_SampleRate, "m_SampleRate");
        transfer.Transfer(m_BeginTime, "m_BeginTime");
        TransferBlob(transfer, m_SampleArray, "m_SampleArray");
    }
};

struct ConstantClip
{
    BlobArray<float> data;
    static const char* GetTypeString() { return "ConstantClip"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, data, "data");
    }
};

// Curves are numbered streamed first, then dense, then constant.
struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;
    static const char* GetTypeString() { return "Clip"; }
    uint32_t GetCurveCount() const
    {
        return m_StreamedClip.curveCount + m_DenseClip.m_CurveCount + m_ConstantClip.data.size();
    }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StreamedClip, "m_StreamedClip");
        transfer.Transfer(m_DenseClip, "m_DenseClip");
        transfer.Transfer(m_ConstantClip, "m_ConstantClip");
        TransferBlob(transfer, m_Binding, "m_Binding");
    }
};

// One entry per value of the animator's value table.
inline constexpr int kClipMuscleIndexCount = 155;

struct ClipMuscleConstant
{
    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_StopX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float3 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    staticvector<int32_t, kClipMuscleIndexCount> m_IndexArray;
    BlobArray<ValueDelta> m_ValueArrayDelta;
    BlobArray<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    static constexpr int kVersion = 2;

    ClipMuscleConstant()
    {
        for (int i = 0; i < kClipMuscleIndexCount; ++i)
            m_IndexArray[i] = -1;
    }
    static const char* GetTypeString() { return "ClipMuscleConstant"; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template <typename TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    // Holds no object references.
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return;
    else
    {
        transfer.SetVersion(kVersion);
        transfer.Transfer(m_DeltaPose, "m_DeltaPose");
        transfer.Transfer(m_StartX, "m_StartX");
        transfer.Transfer(m_StopX, "m_StopX");
        transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
        transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
        transfer.Transfer(m_AverageSpeed, "m_AverageSpeed", kMetaFlagSimdRecord);
        TransferBlob(transfer, m_Clip, "m_Clip");
        transfer.Transfer(m_StartTime, "m_StartTime");
        transfer.Transfer(m_StopTime, "m_StopTime");
        transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
        transfer.Transfer(m_Level, "m_Level");
        transfer.Transfer(m_CycleOffset, "m_CycleOffset");
        transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
        transfer.Transfer(m_IndexArray, "m_IndexArray");
        TransferBlob(transfer, m_ValueArrayDelta, "m_ValueArrayDelta");
        TransferBlob(transfer, m_ValueArrayReferencePose, "m_ValueArrayReferencePose");
        transfer.Transfer(m_Mirror, "m_Mirror");
        transfer.Transfer(m_LoopTime, "m_LoopTime");
        transfer.Transfer(m_LoopBlend, "m_LoopBlend");
        // Before version 2 the loop-blend setting also made the clip loop.
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
            if (transfer.IsFileVersionAtMost(1))
                m_LoopTime = m_LoopBlend;
        transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
        transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
        transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
        transfer.Transfer(m_StartAtOrigin, "m_StartAtOrigin");
        transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
        transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
        transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
        transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet", kMetaFlagAlignBytes);
    }
}
DECLARE_BLOB_ROOT_TRANSFERS(ClipMuscleConstant)

// The error of a refused muscle clip; logged once per read.
void ReportRefusedMuscleClip(const char* clipName, const char* reason);

// Why a read clip's curve counts cannot be sampled, or null: every streamed curve needs a key of
// its own in the stream, every dense curve a sample in each of at least one frame. The sampler
// sizes its cache and output from these counts, so they are checked against the data before
// anything is allocated from them (the constant count is its data's own).
const char* FindClipCurveCountFault(const Clip& clip);

// The stored size a read may reserve: what the remaining bytes could need at most in memory.
size_t MuscleClipSizeLimit(size_t bytesLeft);

// The clip's "m_MuscleClipSize" and "m_MuscleClip". Reading into a clip without a muscle clip
// reserves one block of the stored size and allocates the ClipMuscleConstant at its start;
// a damaged muscle clip (bytes short of a count, curve counts its data cannot hold) is refused
// (error naming the clip), released, and reported as none.
// Writing a clip without one first gives it a default one, kept afterwards.
template <typename TransferFunction>
void TransferMuscleClip(TransferFunction& transfer, ClipBlockAllocator& allocator, ClipMuscleConstant*& muscleClip,
                        uint32_t& muscleClipSize, const char* clipName)
{
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return;
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
    {
        transfer.Transfer(muscleClipSize, "m_MuscleClipSize");
        ClipMuscleConstant layout;
        transfer.Transfer(layout, "m_MuscleClip");
    }
    else
    {
        RuntimeAllocator* previousAllocator = transfer.GetAllocator();
        transfer.SetAllocator(&allocator);
        transfer.Transfer(muscleClipSize, "m_MuscleClipSize");
        if constexpr (TransferFunction::IsReading())
        {
            allocator.ClearFailure();
            if (muscleClip == nullptr)
            {
                if (muscleClipSize > MuscleClipSizeLimit(BlobBytesLeft(transfer)))
                    allocator.Fail("the stored size is larger than the bytes present");
                else
                {
                    // A stored size of 0 is a default muscle clip written for a clip without
                    // one; it reads into an ordinary block.
                    allocator.Reserve(muscleClipSize);
                    allocator.SetBounded(muscleClipSize != 0);
                    if (void* memory = allocator.Allocate(sizeof(ClipMuscleConstant), 16))
                        muscleClip = new (memory) ClipMuscleConstant();
                }
            }
            if (muscleClip != nullptr)
            {
                transfer.Transfer(*muscleClip, "m_MuscleClip");
                if (allocator.GetFailure() == nullptr && !muscleClip->m_Clip.IsNull())
                    if (const char* fault = FindClipCurveCountFault(*muscleClip->m_Clip))
                        allocator.Fail(fault);
            }
            allocator.SetBounded(false);
            if (allocator.GetFailure() != nullptr)
            {
                ReportRefusedMuscleClip(clipName, allocator.GetFailure());
                allocator.Release();
                allocator.ClearFailure();
                muscleClip = nullptr;
                muscleClipSize = 0;
            }
        }
        else
        {
            if (muscleClip == nullptr)
                muscleClip = new (allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
            transfer.Transfer(*muscleClip, "m_MuscleClip");
        }
        transfer.SetAllocator(previousAllocator);
    }
}
