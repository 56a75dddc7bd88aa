// A clip's muscle clip as a serialized file stores it ("m_MuscleClipSize", then the
// ClipMuscleConstant), read into a fresh clip block allocator with the stream reader, the
// byte-swapping reader or the tolerant reader over a stored tree. The stored size, every blob
// count and every staticvector count come from the input. A muscle clip that is kept is then
// walked (every record and element its offsets reach), sampled at a few times forward and then
// backward (the streamed decode and the dense rows), its root motion and human pose evaluated from
// the samples, and written back.
//
// The first input byte picks the reader: 0 native stream, 1 swapped stream, else a tree blob
// and then the data.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Animation/Controller/ClipSampling.h"
#include "Runtime/Animation/Evaluation/MuscleCurves.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Animation/MuscleClipTestSupport.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"

#include <vector>

namespace
{
template <typename T>
float Sum(const BlobArray<T>& array)
{
    float sum = 0.0f;
    for (const T& element : array)
    {
        if constexpr (std::is_same_v<T, ValueConstant>)
            sum += static_cast<float>(element.m_ID + element.m_Type + element.m_Index);
        else if constexpr (std::is_same_v<T, ValueDelta>)
            sum += element.m_Start + element.m_Stop;
        else
            sum += static_cast<float>(element);
    }
    return sum;
}

volatile float g_Sink;

// The sampler's cache and output are sized from the clip's curve counts, which a kept clip's data
// backs: every kept clip is sampled, whatever its counts.
void SampleClip(const ClipMuscleConstant& c, const Clip& clip)
{
    if (clip.GetCurveCount() == 0)
        return;
    LabelAllocator allocator(kMemAnimation);
    ClipMemory* memory = CreateClipMemory(clip, allocator);
    ClipOutput* previous = CreateClipOutput(clip, allocator);
    ClipOutput* current = CreateClipOutput(clip, allocator);
    MotionOutput motion;
    HumanPose pose;
    float sum = 0.0f;
    ClipTimeInput input;
    float last = 0.0f;
    for (float time : {-1.0f, 0.0f, 0.25f, 1.0f, 3.5f, 0.5f, 0.1f, 1e7f})
    {
        EvaluateClip(clip, *memory, last, previous->m_Values);
        EvaluateClip(clip, *memory, time, current->m_Values);
        input.m_PreviousNormalizedTime = last;
        input.m_NormalizedTime = time;
        for (bool humanoid : {false, true})
        {
            EvaluateClipMotion(c, input, previous->m_Values, current->m_Values, current->m_Count, motion, humanoid);
            sum += motion.m_Velocity.x + motion.m_MotionX.t.y;
        }
        EvaluateClipHumanPose(c, input, current->m_Values, current->m_Count, motion, pose);
        sum += pose.m_DoFArray[0] + current->m_Values[0];
        last = time;
    }
    ClipHumanPoseFromStartValues(c, c.m_ValueArrayDelta, pose);
    g_Sink = sum + pose.m_RootX.t.x;
    DestroyClipOutput(current, allocator);
    DestroyClipOutput(previous, allocator);
    DestroyClipMemory(memory, allocator);
}

void Walk(MuscleClipHolder& holder)
{
    const ClipMuscleConstant& c = *holder.clip;
    float sum = Sum(c.m_ValueArrayDelta) + Sum(c.m_ValueArrayReferencePose);
    for (int i = 0; i < kClipMuscleIndexCount; ++i)
        sum += static_cast<float>(c.m_IndexArray[i]);
    if (const Clip* clip = c.m_Clip.Get())
    {
        sum += Sum(clip->m_StreamedClip.data) + Sum(clip->m_DenseClip.m_SampleArray) + Sum(clip->m_ConstantClip.data);
        if (const ValueArrayConstant* binding = clip->m_Binding.Get())
            sum += Sum(binding->m_ValueArray);
        g_Sink = sum;
        SampleClip(c, *clip);
    }
    g_Sink = sum;

    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer writer;
    writer.SetupWrite(sink);
    writer.Transfer(holder, "Base");
    writer.CompleteWriting();
}

template <typename Reader>
void StreamRead(MuscleClipHolder& holder, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader source(bytes);
    Reader transfer(0);
    transfer.SetupRead(source, 0, bytes.size());
    transfer.Transfer(holder, "Base");
    transfer.EndRead();
}

std::vector<uint8_t> Written(uint8_t mode, MuscleClipHolder& holder)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer writer;
    writer.SetupWrite(sink);
    writer.Transfer(holder, "Base");
    writer.CompleteWriting();
    ByteBuilder out;
    out.U8(mode);
    if (mode >= 2)
    {
        TypeTree tree;
        TypeTreeTransfer generate(tree, 0);
        generate.Transfer(holder, "Base");
        WriteTypeTreeBlob(out, tree);
    }
    out.Raw(memory.data(), memory.size());
    return out.bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    MuscleClipHolder holder;
    if (mode == 0 || mode == 1)
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        bytes.assign(cursor, end);
        if (mode == 0)
            StreamRead<StreamReadTransfer>(holder, bytes);
        else
            StreamRead<SwappedStreamReadTransfer>(holder, bytes);
    }
    else
    {
        TypeTree tree;
        if (!tree.ReadBlob(cursor, end, false) || tree.GetNodeCount() == 0)
            return 0;
        dynamic_array<uint8_t> bytes(kMemSerialization);
        bytes.assign(cursor, end);
        MemoryCacheReader source(bytes);
        SafeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemSerialization).InitRead(source, 0, bytes.size());
        transfer.Transfer(holder, "Base");
        transfer.GetCachedReader().End();
    }
    if (holder.clip != nullptr)
        Walk(holder);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    struct Seed
    {
        const char* name;
        int parts; // 0: a clip written without a muscle clip
        // Curve counts past what the clip's data holds, which a read refuses.
        void (*damage)(Clip&);
    };
    const Seed seeds[] = {
        {"empty", 0, nullptr},
        {"streamed", 1, nullptr},
        {"all-three", 7, nullptr},
        {"streamed-count-past-keys", 7, [](Clip& clip) { clip.m_StreamedClip.curveCount = 0x40000000; }},
        {"dense-count-past-samples", 7, [](Clip& clip) { clip.m_DenseClip.m_CurveCount = 0x40000000; }},
        {"dense-frames-past-samples", 7, [](Clip& clip) { clip.m_DenseClip.m_FrameCount = 0x7fffffff; }},
        {"dense-curves-without-frames", 2, [](Clip& clip) { clip.m_DenseClip.m_FrameCount = 0; }},
    };
    for (const Seed& seed : seeds)
    {
        for (uint8_t mode : {0, 2})
        {
            MuscleClipHolder holder;
            if (seed.parts != 0)
                BuildMuscleClip(holder, seed.parts);
            if (seed.damage != nullptr)
                seed.damage(*holder.clip->m_Clip);
            WriteSeedFile(folder, std::string(seed.name) + (mode == 0 ? "-stream" : "-tree"), Written(mode, holder));
        }
    }
    // The muscle clip the data folder builder derives from a clip's curves: dense frames and
    // constants, as the player's files carry them.
    InitializeObjectModelForFuzzing();
    BuilderClipOptions options;
    options.muscleClip = false;
    options.events = 0;
    AnimationClip* derived = MakeBuilderClip("Derived", options);
    AddBuilderClipBindings(*derived);
    for (uint8_t mode : {0, 2})
    {
        // The holder only points at the clip's muscle clip: writing reads it, the holder's own
        // allocator stays empty.
        MuscleClipHolder holder;
        holder.clip = derived->GetMuscleClip();
        holder.size = derived->GetMuscleClipSize();
        WriteSeedFile(folder, std::string("builder-derived") + (mode == 0 ? "-stream" : "-tree"), Written(mode, holder));
    }
    DestroyObjectChecked(derived, true);
}
