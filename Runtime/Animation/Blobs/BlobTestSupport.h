#pragma once
// Helpers of the blob tests, the fuzz target and the benchmark: structures made in an arena,
// blobs written and read back through each transfer class, big-endian copies of written data
// (every 4-byte leaf of the type tree reversed), and a controller constant with two layers,
// three states, transitions with conditions, selectors, masks and 1D and 2D blend trees.
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

// A default T in the arena (roots must lie there: their OffsetPtrs point into it).
template <typename T>
T* NewInArena(RuntimeAllocator& arena)
{
    return new (arena.Allocate(sizeof(T), alignof(T) < 4 ? 4 : alignof(T))) T();
}

template <typename T>
void FillBlobArray(RuntimeAllocator& arena, BlobArray<T>& array, std::initializer_list<T> values)
{
    T* elements = array.Resize(arena, static_cast<uint32_t>(values.size()));
    std::copy(values.begin(), values.end(), elements);
}

// count new default targets of a pointer array; returns them in order.
template <typename T>
std::vector<T*> FillPointerArray(RuntimeAllocator& arena, BlobArray<OffsetPtr<T>>& array, uint32_t count)
{
    std::vector<T*> targets;
    OffsetPtr<T>* elements = array.Resize(arena, count);
    for (uint32_t i = 0; i < count; ++i)
    {
        targets.push_back(NewInArena<T>(arena));
        elements[i].Set(targets.back());
    }
    return targets;
}

template <typename T>
dynamic_array<uint8_t> WriteBlob(T& root, RuntimeAllocator* arena = nullptr)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer;
    writer.SetAllocator(arena);
    writer.SetupWrite(sink);
    TransferBlob(writer, root, "Base");
    writer.CompleteWriting();
    return bytes;
}

template <typename T>
void GenerateBlobTypeTree(TypeTree& tree)
{
    T layout;
    TypeTreeTransfer generate(tree, 0);
    TransferBlob(generate, layout, "Base");
}

// Reads a new root of T from bytes through a stream reader; returns the bytes read.
template <typename StreamReader, typename T>
size_t StreamReadBlob(const dynamic_array<uint8_t>& bytes, RuntimeAllocator& arena, T*& root)
{
    root = NewInArena<T>(arena);
    MemoryCacheReader source(bytes);
    StreamReader reader(std::is_same_v<StreamReader, SwappedStreamReadTransfer> ? uint32_t(kSwapEndianess) : 0u);
    reader.SetAllocator(&arena);
    reader.SetupRead(source, 0, bytes.size());
    TransferBlob(reader, *root, "Base");
    return reader.EndRead();
}

// Reads a new root of T from bytes stored with tree through the tolerant reader.
template <typename T>
void SafeReadBlob(const dynamic_array<uint8_t>& bytes, const TypeTree& tree, RuntimeAllocator& arena, T*& root,
                  uint32_t flags = 0)
{
    root = NewInArena<T>(arena);
    MemoryCacheReader source(bytes);
    SafeReadTransfer reader;
    reader.Init(tree.Root(), 0, bytes.size(), flags, kMemSerialization).InitRead(source, 0, bytes.size());
    reader.SetAllocator(&arena);
    TransferBlob(reader, *root, "Base");
    reader.GetCachedReader().End();
}

// The bytes a blob takes when read into one chunk: what a writer records as its size.
template <typename T>
uint32_t MeasuredBlobSize(T& root)
{
    const dynamic_array<uint8_t> bytes = WriteBlob(root);
    BlobAllocator arena;
    arena.Reserve(1 << 20);
    T* read = nullptr;
    StreamReadBlob<StreamReadTransfer>(bytes, arena, read);
    return static_cast<uint32_t>(arena.GetUsedBytes());
}

// Name ids of the test controller's parameters.
enum TestControllerParameter : uint32_t
{
    kTestSpeed = 0x51,
    kTestJump = 0x52,
    kTestGrounded = 0x53,
    kTestMode = 0x54,
    kTestBlendX = 0x55,
    kTestBlendY = 0x56,
};
inline constexpr uint32_t kTestControllerClipCount = 4;

inline ConditionConstant* AddCondition(RuntimeAllocator& arena, BlobArray<OffsetPtr<ConditionConstant>>& array,
                                       std::initializer_list<ConditionConstant> conditions)
{
    std::vector<ConditionConstant*> made = FillPointerArray(arena, array, static_cast<uint32_t>(conditions.size()));
    size_t i = 0;
    for (const ConditionConstant& c : conditions)
        *made[i++] = c;
    return made.empty() ? nullptr : made[0];
}

// A one-node tree playing clip.
inline void MakeClipTree(RuntimeAllocator& arena, BlendTreeConstant& tree, uint32_t clip, float duration)
{
    BlendTreeNodeConstant* leaf = FillPointerArray(arena, tree.m_NodeArray, 1)[0];
    leaf->m_ClipID = clip;
    leaf->m_Duration = duration;
}

// Layer 0 plays motion set 0 of state machine 0 (three states, an any-state transition, an entry
// and an exit selector); layer 1 plays motion set 1 of it with a skeleton mask, additively.
inline ControllerConstant* BuildTestController(RuntimeAllocator& arena)
{
    ControllerConstant* root = NewInArena<ControllerConstant>(arena);

    ValueArrayConstant* values = NewInArena<ValueArrayConstant>(arena);
    root->m_Values.Set(values);
    FillBlobArray(arena, values->m_ValueArray,
                  {ValueConstant{kTestSpeed, kValueTypeFloat, 0}, ValueConstant{kTestJump, kValueTypeTrigger, 0},
                   ValueConstant{kTestGrounded, kValueTypeBool, 1}, ValueConstant{kTestMode, kValueTypeInt, 0},
                   ValueConstant{kTestBlendX, kValueTypeFloat, 1}, ValueConstant{kTestBlendY, kValueTypeFloat, 2}});
    ValueArray* defaults = NewInArena<ValueArray>(arena);
    root->m_DefaultValues.Set(defaults);
    FillBlobArray(arena, defaults->m_FloatValues, {1.5f, 0.25f, -0.75f});
    FillBlobArray(arena, defaults->m_IntValues, {2});
    FillBlobArray(arena, defaults->m_BoolValues, {false, true});
    FillBlobArray(arena, defaults->m_PositionValues, {float3(1.0f, 2.0f, 3.0f)});
    FillBlobArray(arena, defaults->m_QuaternionValues, {float4(0.0f, 0.0f, 0.0f, 1.0f)});

    StateMachineConstant* machine = FillPointerArray(arena, root->m_StateMachineArray, 1)[0];
    machine->m_DefaultState = 0;
    machine->m_MotionSetCount = 2;
    std::vector<StateConstant*> states = FillPointerArray(arena, machine->m_StateConstantArray, 3);
    const uint32_t names[] = {0x1D1E, 0x30FE, 0x1A3F};
    for (uint32_t i = 0; i < 3; ++i)
    {
        StateConstant& state = *states[i];
        state.m_NameID = names[i];
        state.m_PathID = names[i] + 1;
        state.m_FullPathID = names[i] + 2;
        state.m_TagID = 7 * i;
        state.m_Speed = 1.0f + 0.5f * static_cast<float>(i);
        state.m_CycleOffset = 0.125f * static_cast<float>(i);
        state.m_Loop = i != 2;
        state.m_Mirror = i == 1;
        state.m_IKOnFeet = i == 0;
    }
    states[0]->m_SpeedParamID = kTestSpeed;

    // Idle: a 1D tree over two clips in motion set 0; layer 1's motion set uses a clip tree.
    std::vector<BlendTreeConstant*> idleTrees = FillPointerArray(arena, states[0]->m_BlendTreeConstantArray, 2);
    FillBlobArray(arena, states[0]->m_BlendTreeConstantIndexArray, {0, 1});
    {
        std::vector<BlendTreeNodeConstant*> nodes = FillPointerArray(arena, idleTrees[0]->m_NodeArray, 3);
        nodes[0]->m_BlendType = kBlendTreeSimple1D;
        nodes[0]->m_BlendEventID = kTestSpeed;
        FillBlobArray(arena, nodes[0]->m_ChildIndices, {1u, 2u});
        Blend1dDataConstant* data = NewInArena<Blend1dDataConstant>(arena);
        nodes[0]->m_Blend1dData.Set(data);
        FillBlobArray(arena, data->m_ChildThresholdArray, {0.0f, 1.0f});
        nodes[1]->m_ClipID = 0;
        nodes[1]->m_Duration = 1.25f;
        nodes[2]->m_ClipID = 1;
        nodes[2]->m_Duration = 0.75f;
        nodes[2]->m_Mirror = true;
        MakeClipTree(arena, *idleTrees[1], 3, 2.0f);
    }
    // Move: a 2D freeform tree over three clips; nothing in motion set 1.
    std::vector<BlendTreeConstant*> moveTrees = FillPointerArray(arena, states[1]->m_BlendTreeConstantArray, 1);
    FillBlobArray(arena, states[1]->m_BlendTreeConstantIndexArray, {0, -1});
    {
        std::vector<BlendTreeNodeConstant*> nodes = FillPointerArray(arena, moveTrees[0]->m_NodeArray, 4);
        nodes[0]->m_BlendType = kBlendTreeFreeformDirectional2D;
        nodes[0]->m_BlendEventID = kTestBlendX;
        nodes[0]->m_BlendEventYID = kTestBlendY;
        FillBlobArray(arena, nodes[0]->m_ChildIndices, {1u, 2u, 3u});
        Blend2dDataConstant* data = NewInArena<Blend2dDataConstant>(arena);
        nodes[0]->m_Blend2dData.Set(data);
        FillBlobArray(arena, data->m_ChildPositionArray, {Vector2f(0.0f, 1.0f), Vector2f(-1.0f, 0.0f), Vector2f(1.0f, 0.0f)});
        FillBlobArray(arena, data->m_ChildMagnitudeArray, {1.0f, 1.0f, 1.0f});
        FillBlobArray(arena, data->m_ChildPairVectorArray, {Vector2f(0.5f, 0.5f), Vector2f(-0.5f, 0.5f)});
        FillBlobArray(arena, data->m_ChildPairAvgMagInvArray, {0.7f, 0.8f});
        MotionNeighborList* lists = data->m_ChildNeighborListArray.Resize(arena, 3);
        FillBlobArray(arena, lists[0].m_NeighborArray, {1u, 2u});
        FillBlobArray(arena, lists[2].m_NeighborArray, {0u});
        for (uint32_t i = 1; i < 4; ++i)
            nodes[i]->m_ClipID = i - 1;
    }
    // Jump: one clip.
    MakeClipTree(arena, *FillPointerArray(arena, states[2]->m_BlendTreeConstantArray, 1)[0], 2, 0.5f);
    FillBlobArray(arena, states[2]->m_BlendTreeConstantIndexArray, {0, 0});

    // Idle -> Move when speed > 0.1; Move -> Idle when speed < 0.1 after exit time.
    TransitionConstant* toMove = FillPointerArray(arena, states[0]->m_TransitionConstantArray, 1)[0];
    toMove->m_DestinationState = 1;
    toMove->m_TransitionDuration = 0.25f;
    toMove->m_InterruptionSource = 3;
    AddCondition(arena, toMove->m_ConditionConstantArray, {ConditionConstant{3, kTestSpeed, 0.1f, 0.0f}});
    TransitionConstant* toIdle = FillPointerArray(arena, states[1]->m_TransitionConstantArray, 1)[0];
    toIdle->m_DestinationState = 0;
    toIdle->m_HasExitTime = true;
    toIdle->m_ExitTime = 0.8f;
    toIdle->m_HasFixedDuration = true;
    toIdle->m_CanTransitionToSelf = true;
    toIdle->m_OrderedInterruption = false;
    AddCondition(arena, toIdle->m_ConditionConstantArray,
                 {ConditionConstant{4, kTestSpeed, 0.1f, 0.0f}, ConditionConstant{1, kTestGrounded, 0.0f, 0.0f}});
    // Any state -> Jump on the trigger while mode != 3; Jump leaves through the exit selector.
    TransitionConstant* toJump = FillPointerArray(arena, machine->m_AnyStateTransitionConstantArray, 1)[0];
    toJump->m_DestinationState = 2;
    toJump->m_FullPathID = 0xABCD;
    toJump->m_ID = 11;
    toJump->m_UserID = 12;
    AddCondition(arena, toJump->m_ConditionConstantArray,
                 {ConditionConstant{1, kTestJump, 0.0f, 0.0f}, ConditionConstant{7, kTestMode, 3.0f, 0.0f}});
    TransitionConstant* jumpOut = FillPointerArray(arena, states[2]->m_TransitionConstantArray, 1)[0];
    jumpOut->m_DestinationState = kSelectorStateBase + 1;
    jumpOut->m_HasExitTime = true;

    std::vector<SelectorStateConstant*> selectors = FillPointerArray(arena, machine->m_SelectorStateConstantArray, 2);
    selectors[0]->m_IsEntry = true;
    selectors[0]->m_FullPathID = 0xE1;
    SelectorTransitionConstant* entry = FillPointerArray(arena, selectors[0]->m_TransitionConstantArray, 1)[0];
    entry->m_Destination = 0;
    selectors[1]->m_FullPathID = 0xE2;
    std::vector<SelectorTransitionConstant*> exits = FillPointerArray(arena, selectors[1]->m_TransitionConstantArray, 2);
    exits[0]->m_Destination = 1;
    AddCondition(arena, exits[0]->m_ConditionConstantArray, {ConditionConstant{6, kTestMode, 1.0f, 0.0f}});
    exits[1]->m_Destination = kNoDestination;

    std::vector<LayerConstant*> layers = FillPointerArray(arena, root->m_LayerArray, 2);
    layers[0]->m_Binding = 0xBA5E;
    layers[0]->m_DefaultWeight = 1.0f;
    layers[0]->m_BodyMask = HumanPoseMask{0xFFFFFFFF, 0xFFFFFFFF, 0x3};
    layers[1]->m_StateMachineMotionSetIndex = 1;
    layers[1]->m_Binding = 0x0FF5E7;
    layers[1]->m_LayerBlendingMode = 1;
    layers[1]->m_DefaultWeight = 0.5f;
    layers[1]->m_IKPass = false;
    layers[1]->m_SyncedLayerAffectsTiming = true;
    layers[1]->m_BodyMask = HumanPoseMask{0x0F, 0, 0};
    SkeletonMask* mask = NewInArena<SkeletonMask>(arena);
    layers[1]->m_SkeletonMask.Set(mask);
    FillBlobArray(arena, mask->m_Data, {SkeletonMaskElement{0x11, 1.0f}, SkeletonMaskElement{0x22, 0.5f}});
    return root;
}

// A controller of layers x states x transitions (each with one condition), a clip tree per state.
inline ControllerConstant* BuildLargeTestController(RuntimeAllocator& arena, uint32_t layerCount, uint32_t stateCount,
                                                    uint32_t transitionCount)
{
    ControllerConstant* root = NewInArena<ControllerConstant>(arena);
    ValueArrayConstant* values = NewInArena<ValueArrayConstant>(arena);
    root->m_Values.Set(values);
    FillBlobArray(arena, values->m_ValueArray, {ValueConstant{kTestSpeed, kValueTypeFloat, 0}});
    ValueArray* defaults = NewInArena<ValueArray>(arena);
    root->m_DefaultValues.Set(defaults);
    FillBlobArray(arena, defaults->m_FloatValues, {0.0f});
    std::vector<StateMachineConstant*> machines = FillPointerArray(arena, root->m_StateMachineArray, layerCount);
    std::vector<LayerConstant*> layers = FillPointerArray(arena, root->m_LayerArray, layerCount);
    for (uint32_t l = 0; l < layerCount; ++l)
    {
        layers[l]->m_StateMachineIndex = l;
        machines[l]->m_MotionSetCount = 1;
        std::vector<StateConstant*> states = FillPointerArray(arena, machines[l]->m_StateConstantArray, stateCount);
        for (uint32_t s = 0; s < stateCount; ++s)
        {
            states[s]->m_NameID = l * 1000 + s;
            FillBlobArray(arena, states[s]->m_BlendTreeConstantIndexArray, {0});
            MakeClipTree(arena, *FillPointerArray(arena, states[s]->m_BlendTreeConstantArray, 1)[0], 0, 1.0f);
            std::vector<TransitionConstant*> transitions =
                FillPointerArray(arena, states[s]->m_TransitionConstantArray, transitionCount);
            for (uint32_t t = 0; t < transitionCount; ++t)
            {
                transitions[t]->m_DestinationState = (s + t + 1) % stateCount;
                AddCondition(arena, transitions[t]->m_ConditionConstantArray,
                             {ConditionConstant{3, kTestSpeed, static_cast<float>(t), 0.0f}});
            }
        }
    }
    return root;
}

// An owner of a controller constant outside the object model, as the controller asset holds
// one: the recorded size and the constant, then the clip count the validation checks against.
struct ControllerConstantHolder
{
    BlobAllocator arena;
    ControllerConstant* constant = nullptr;
    uint32_t recordedSize = 0;
    uint32_t clipCount = 0;

    static const char* GetTypeString() { return "ControllerConstantHolder"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferControllerConstant(transfer, arena, constant, recordedSize, "Holder");
        transfer.Transfer(clipCount, "m_ClipCount");
        if constexpr (TransferFunction::IsReading())
            RefuseInvalidControllerConstant(arena, constant, clipCount, "Holder");
    }
};
