/*
 * Builds a small muscle clip with known values for tests to write, read and compare.
 * BuildMuscleClip places the records in the holder's block allocator and joins them with offsets,
 * filling arrays through FillBlob; the holder's Transfer then hands the result to
 * TransferMuscleClip. The clip lives in the holder's allocator, so the holder must outlive any use
 * of it.
 */
#pragma once
// A muscle clip with curves of all three kinds built by hand in a block allocator, and a holder
// that transfers it as a clip does (the fuzz target's seeds use them too).
#include "Runtime/Animation/ClipMuscleConstant.h"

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

// Copies the values into the block and points the array at them. An empty list gives count 0 and
// null data, the state ExpectSameBlob expects on both sides.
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

// Returns the bits of a float, as the streamed data keeps floats and integers in one array of
// words: 1.0f becomes 0x3F800000, not 1.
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
    // Room is reserved before the first record, since c, clip and binding are raw pointers into
    // the block that are kept across later allocations.
    a.Reserve(4096);
    ClipMuscleConstant* c = new (a.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    Clip* clip = new (a.Allocate(sizeof(Clip), 4)) Clip();
    a.SetOffset(c->m_Clip, clip);
    // A frame takes seven words: its time, its key count, the curve index and four floats of the
    // key, so 14 in all. With parts 5 this block and the constant one run and the dense one is
    // skipped.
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
        // Two frames of two curves need exactly four samples; at 30 per second from 0.25 the
        // second frame lies at about 0.283 s.
        clip->m_DenseClip.m_FrameCount = 2;
        clip->m_DenseClip.m_CurveCount = 2;
        clip->m_DenseClip.m_SampleRate = 30.0f;
        clip->m_DenseClip.m_BeginTime = 0.25f;
        FillBlob<float>(a, clip->m_DenseClip.m_SampleArray, {0.5f, 1.5f, 2.5f, 3.5f});
    }
    if (parts & 4)
        FillBlob<float>(a, clip->m_ConstantClip.data, {7.25f, 8.5f, 9.75f});
    // The binding and the delta arrays are built whatever parts says, because the comparison
    // requires a binding.
    ValueArrayConstant* binding = new (a.Allocate(sizeof(ValueArrayConstant), 4)) ValueArrayConstant();
    a.SetOffset(clip->m_Binding, binding);
    FillBlob<ValueConstant>(a, binding->m_ValueArray, {{11, 1, 0}, {12, 4, 1}, {13, 10, 2}});
    FillBlob<ValueDelta>(a, c->m_ValueArrayDelta, {{0.0f, 1.0f}, {2.0f, 3.0f}});
    FillBlob<float>(a, c->m_ValueArrayReferencePose, {0.125f, 0.25f});
    // Scattered entries get distinct nonzero values, so a shifted or dropped array shows up in a
    // comparison; the others keep what the constructor gave them.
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
    // Read after the last allocation, or the size would leave out records at the end.
    holder.size = static_cast<uint32_t>(a.GetUsedSize());
}

