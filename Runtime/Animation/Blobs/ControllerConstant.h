#pragma once
// The controller constant: the compiled, read-only description of an animator controller (its
// layers, state machines with states, transitions, conditions, selector states and blend trees,
// its masks and its parameters' table and default values), held as one blob owned by the
// controller asset. Every structure lists its fields in memory and serialized order and is
// transferred field by field through TransferBlob; StateConstant (version 3) and
// BlendTreeNodeConstant (version 2) convert older data in the tolerant read.
//
// Indices inside the blob are only trusted after ValidateControllerConstant has accepted it.
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/OwnedBlob.h"
#include "Runtime/Animation/Blobs/ValueArrayConstant.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Vector2.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Destinations below this are state indices; kSelectorStateBase + i is selector state i.
inline constexpr uint32_t kSelectorStateBase = 30000;
inline constexpr uint32_t kNoDestination = 0xFFFFFFFF;

namespace controller_constant_detail
{
template <typename TransferFunction>
inline constexpr bool kIsSafeRead = std::is_same_v<TransferFunction, SafeReadTransfer>;
}

struct ConditionConstant
{
    uint32_t m_ConditionMode = 1;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;
    static const char* GetTypeString() { return "ConditionConstant"; }
    static constexpr bool kStoredAsMemoryImage = true;
    static constexpr size_t kStoredBytesAtLeast = 16;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_ConditionMode, "m_ConditionMode");
        TransferBlob(transfer, m_EventID, "m_EventID");
        TransferBlob(transfer, m_EventThreshold, "m_EventThreshold");
        TransferBlob(transfer, m_ExitTime, "m_ExitTime");
    }
};

struct TransitionConstant
{
    BlobArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = 0;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;
    static const char* GetTypeString() { return "TransitionConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 44;
    // m_DestinationState .. m_ExitTime, seven 32-bit fields in their stored order.
    static constexpr size_t kWordRunBytes = 7 * 4;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_ConditionConstantArray, "m_ConditionConstantArray");
        if (!ReadBlobWordRun(transfer, &m_DestinationState, kWordRunBytes))
        {
            TransferBlob(transfer, m_DestinationState, "m_DestinationState");
            TransferBlob(transfer, m_FullPathID, "m_FullPathID");
            TransferBlob(transfer, m_ID, "m_ID");
            TransferBlob(transfer, m_UserID, "m_UserID");
            TransferBlob(transfer, m_TransitionDuration, "m_TransitionDuration");
            TransferBlob(transfer, m_TransitionOffset, "m_TransitionOffset");
            TransferBlob(transfer, m_ExitTime, "m_ExitTime");
        }
        // Two bools, align, m_InterruptionSource, two bools, align: 12 bytes from a boundary.
        uint8_t tail[12];
        if (ReadBlobAlignedBytes(transfer, tail, sizeof(tail)))
        {
            m_HasExitTime = tail[0] != 0;
            m_HasFixedDuration = tail[1] != 0;
            std::memcpy(&m_InterruptionSource, tail + 4, 4);
            m_OrderedInterruption = tail[8] != 0;
            m_CanTransitionToSelf = tail[9] != 0;
            return;
        }
        TransferBlob(transfer, m_HasExitTime, "m_HasExitTime");
        TransferBlob(transfer, m_HasFixedDuration, "m_HasFixedDuration");
        transfer.Align();
        TransferBlob(transfer, m_InterruptionSource, "m_InterruptionSource");
        TransferBlob(transfer, m_OrderedInterruption, "m_OrderedInterruption");
        TransferBlob(transfer, m_CanTransitionToSelf, "m_CanTransitionToSelf");
        transfer.Align();
    }
};

static_assert(std::is_standard_layout_v<TransitionConstant> &&
              offsetof(TransitionConstant, m_ExitTime) + 4 ==
                  offsetof(TransitionConstant, m_DestinationState) + TransitionConstant::kWordRunBytes,
              "the word run lies as it is stored");

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    BlobArray<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    static const char* GetTypeString() { return "SelectorTransitionConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 8;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_Destination, "m_Destination");
        TransferBlob(transfer, m_ConditionConstantArray, "m_ConditionConstantArray");
    }
};

struct SelectorStateConstant
{
    BlobArray<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = false;
    static const char* GetTypeString() { return "SelectorStateConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 12;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_TransitionConstantArray, "m_TransitionConstantArray");
        TransferBlob(transfer, m_FullPathID, "m_FullPathID");
        TransferBlob(transfer, m_IsEntry, "m_IsEntry");
        transfer.Align();
    }
};

struct Blend1dDataConstant
{
    BlobArray<float> m_ChildThresholdArray;
    static const char* GetTypeString() { return "Blend1dDataConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 4;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if (ReadBlobEmptyArrays<1>(transfer))
            m_ChildThresholdArray.Clear();
        else
            TransferBlob(transfer, m_ChildThresholdArray, "m_ChildThresholdArray");
    }
};

struct MotionNeighborList
{
    BlobArray<uint32_t> m_NeighborArray;
    static const char* GetTypeString() { return "MotionNeighborList"; }
    static constexpr size_t kStoredBytesAtLeast = 4;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_NeighborArray, "m_NeighborArray");
    }
};

struct Blend2dDataConstant
{
    BlobArray<Vector2f> m_ChildPositionArray;
    BlobArray<float> m_ChildMagnitudeArray;
    BlobArray<Vector2f> m_ChildPairVectorArray;
    BlobArray<float> m_ChildPairAvgMagInvArray;
    BlobArray<MotionNeighborList> m_ChildNeighborListArray;
    static const char* GetTypeString() { return "Blend2dDataConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 20;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The data of every node that is not a 2D blend: five empty arrays.
        if (ReadBlobEmptyArrays<5>(transfer))
        {
            m_ChildPositionArray.Clear();
            m_ChildMagnitudeArray.Clear();
            m_ChildPairVectorArray.Clear();
            m_ChildPairAvgMagInvArray.Clear();
            m_ChildNeighborListArray.Clear();
            return;
        }
        TransferBlob(transfer, m_ChildPositionArray, "m_ChildPositionArray");
        TransferBlob(transfer, m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
        TransferBlob(transfer, m_ChildPairVectorArray, "m_ChildPairVectorArray");
        TransferBlob(transfer, m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
        TransferBlob(transfer, m_ChildNeighborListArray, "m_ChildNeighborListArray");
    }
};

struct BlendDirectDataConstant
{
    BlobArray<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;
    static const char* GetTypeString() { return "BlendDirectDataConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 8;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray");
        TransferBlob(transfer, m_NormalizedBlendValues, "m_NormalizedBlendValues");
        transfer.Align();
    }
};

enum BlendTreeType : uint32_t
{
    kBlendTreeSimple1D = 0,
    kBlendTreeSimpleDirectional2D = 1,
    kBlendTreeFreeformDirectional2D = 2,
    kBlendTreeFreeformCartesian2D = 3,
    kBlendTreeDirect = 4,
};

struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = kBlendTreeSimple1D;
    uint32_t m_BlendEventID = 0xFFFFFFFF;
    uint32_t m_BlendEventYID = 0xFFFFFFFF;
    BlobArray<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID = 0xFFFFFFFF;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;

    static constexpr int kVersion = 2;
    static const char* GetTypeString() { return "BlendTreeNodeConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 64;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct BlendTreeConstant
{
    BlobArray<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;
    static const char* GetTypeString() { return "BlendTreeConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 4;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_NodeArray, "m_NodeArray");
    }
};

// Only in data of state version 2 or lower: read for the clip id conversion and dropped.
struct LeafInfoConstant
{
    BlobArray<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;
    static const char* GetTypeString() { return "LeafInfoConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 8;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_IDArray, "m_IDArray");
        TransferBlob(transfer, m_IndexOffset, "m_IndexOffset");
    }
};

struct StateConstant
{
    BlobArray<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    BlobArray<int32_t> m_BlendTreeConstantIndexArray;
    BlobArray<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;

    static constexpr int kVersion = 3;
    static const char* GetTypeString() { return "StateConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 52;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct StateMachineConstant
{
    BlobArray<OffsetPtr<StateConstant>> m_StateConstantArray;
    BlobArray<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    BlobArray<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;
    static const char* GetTypeString() { return "StateMachineConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 20;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_StateConstantArray, "m_StateConstantArray");
        TransferBlob(transfer, m_AnyStateTransitionConstantArray, "m_AnyStateTransitionConstantArray");
        TransferBlob(transfer, m_SelectorStateConstantArray, "m_SelectorStateConstantArray");
        TransferBlob(transfer, m_DefaultState, "m_DefaultState");
        TransferBlob(transfer, m_MotionSetCount, "m_MotionSetCount");
    }
};

// One bit per part of the human pose.
struct HumanPoseMask
{
    uint32_t word0 = 0;
    uint32_t word1 = 0;
    uint32_t word2 = 0;
    static const char* GetTypeString() { return "HumanPoseMask"; }
    static constexpr bool kStoredAsMemoryImage = true;
    static constexpr size_t kStoredBytesAtLeast = 12;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, word0, "word0");
        TransferBlob(transfer, word1, "word1");
        TransferBlob(transfer, word2, "word2");
    }
};

struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;
    static const char* GetTypeString() { return "SkeletonMaskElement"; }
    static constexpr bool kStoredAsMemoryImage = true;
    static constexpr size_t kStoredBytesAtLeast = 8;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_PathHash, "m_PathHash");
        TransferBlob(transfer, m_Weight, "m_Weight");
    }
};

struct SkeletonMask
{
    BlobArray<SkeletonMaskElement> m_Data;
    static const char* GetTypeString() { return "SkeletonMask"; }
    static constexpr size_t kStoredBytesAtLeast = 4;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_Data, "m_Data");
    }
};

struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    int32_t m_LayerBlendingMode = 0;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;
    static const char* GetTypeString() { return "LayerConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 40;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_StateMachineIndex, "m_StateMachineIndex");
        TransferBlob(transfer, m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
        TransferBlob(transfer, m_BodyMask, "m_BodyMask");
        TransferBlob(transfer, m_SkeletonMask, "m_SkeletonMask");
        TransferBlob(transfer, m_Binding, "m_Binding");
        TransferBlob(transfer, m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
        TransferBlob(transfer, m_DefaultWeight, "m_DefaultWeight");
        TransferBlob(transfer, m_IKPass, "m_IKPass");
        TransferBlob(transfer, m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
        transfer.Align();
    }
};

// The root of the blob. A new root is all zero: empty arrays, null m_Values and m_DefaultValues.
struct ControllerConstant
{
    BlobArray<OffsetPtr<LayerConstant>> m_LayerArray;
    BlobArray<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;
    static const char* GetTypeString() { return "ControllerConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 36;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template <typename TransferFunction>
void ControllerConstant::Transfer(TransferFunction& transfer)
{
    TransferBlob(transfer, m_LayerArray, "m_LayerArray");
    TransferBlob(transfer, m_StateMachineArray, "m_StateMachineArray");
    TransferBlob(transfer, m_Values, "m_Values");
    TransferBlob(transfer, m_DefaultValues, "m_DefaultValues");
}
DECLARE_BLOB_ROOT_TRANSFERS(ControllerConstant)

template <typename TransferFunction>
void BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    // m_BlendType .. m_BlendEventYID and m_ClipID .. m_CycleOffset: three 32-bit fields each.
    static_assert(std::is_standard_layout_v<BlendTreeNodeConstant> &&
                  offsetof(BlendTreeNodeConstant, m_BlendEventYID) ==
                      offsetof(BlendTreeNodeConstant, m_BlendType) + 8 &&
                  offsetof(BlendTreeNodeConstant, m_CycleOffset) ==
                      offsetof(BlendTreeNodeConstant, m_ClipID) + 8);
    if (!ReadBlobWordRun(transfer, &m_BlendType, 3 * 4))
    {
        TransferBlob(transfer, m_BlendType, "m_BlendType");
        TransferBlob(transfer, m_BlendEventID, "m_BlendEventID");
        TransferBlob(transfer, m_BlendEventYID, "m_BlendEventYID");
    }
    TransferBlob(transfer, m_ChildIndices, "m_ChildIndices");
    TransferBlob(transfer, m_Blend1dData, "m_Blend1dData");
    TransferBlob(transfer, m_Blend2dData, "m_Blend2dData");
    TransferBlob(transfer, m_BlendDirectData, "m_BlendDirectData");
    // The three fields, m_Mirror and its align: 16 bytes from a boundary.
    uint8_t tail[16];
    if (ReadBlobAlignedBytes(transfer, tail, sizeof(tail)))
    {
        std::memcpy(&m_ClipID, tail, 3 * 4);
        m_Mirror = tail[12] != 0;
    }
    else
    {
        TransferBlob(transfer, m_ClipID, "m_ClipID");
        TransferBlob(transfer, m_Duration, "m_Duration");
        TransferBlob(transfer, m_CycleOffset, "m_CycleOffset");
        TransferBlob(transfer, m_Mirror, "m_Mirror");
        transfer.Align();
    }
    if constexpr (controller_constant_detail::kIsSafeRead<TransferFunction>)
    {
        // Version 1 kept the thresholds of a 1D node on the node itself.
        if (transfer.IsFileVersionAtMost(1))
        {
            if (m_Blend1dData.IsNull())
                m_Blend1dData.Set(blob_transfer_detail::AllocateElements<Blend1dDataConstant>(transfer, 1, "m_Blend1dData"));
            if (Blend1dDataConstant* data = m_Blend1dData.Get())
                TransferBlob(transfer, data->m_ChildThresholdArray, "m_ChildThresholdArray");
        }
    }
}

// Old data names each leaf's clip by id; the leaf infos give its index.
void ConvertStateLeafInfoClipIDs(StateConstant& state, const BlobArray<LeafInfoConstant>& leafInfos);

template <typename TransferFunction>
void StateConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    TransferBlob(transfer, m_TransitionConstantArray, "m_TransitionConstantArray");
    TransferBlob(transfer, m_BlendTreeConstantIndexArray, "m_BlendTreeConstantIndexArray");
    TransferBlob(transfer, m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
    // m_NameID .. m_CycleOffset: nine 32-bit fields in their stored order.
    static_assert(std::is_standard_layout_v<StateConstant> &&
                  offsetof(StateConstant, m_CycleOffset) == offsetof(StateConstant, m_NameID) + 8 * 4);
    if (!ReadBlobWordRun(transfer, &m_NameID, 9 * 4))
    {
        TransferBlob(transfer, m_NameID, "m_NameID");
        TransferBlob(transfer, m_PathID, "m_PathID");
        TransferBlob(transfer, m_FullPathID, "m_FullPathID");
        TransferBlob(transfer, m_TagID, "m_TagID");
        TransferBlob(transfer, m_SpeedParamID, "m_SpeedParamID");
        TransferBlob(transfer, m_MirrorParamID, "m_MirrorParamID");
        TransferBlob(transfer, m_CycleOffsetParamID, "m_CycleOffsetParamID");
        TransferBlob(transfer, m_Speed, "m_Speed");
        TransferBlob(transfer, m_CycleOffset, "m_CycleOffset");
    }
    if constexpr (controller_constant_detail::kIsSafeRead<TransferFunction>)
    {
        // Before version 2 the stored offset meant something else.
        if (transfer.IsFileVersionAtMost(1))
            m_CycleOffset = 0.0f;
    }
    uint8_t flags[4];
    if (ReadBlobAlignedBytes(transfer, flags, sizeof(flags)))
    {
        m_IKOnFeet = flags[0] != 0;
        m_WriteDefaultValues = flags[1] != 0;
        m_Loop = flags[2] != 0;
        m_Mirror = flags[3] != 0;
    }
    else
    {
        TransferBlob(transfer, m_IKOnFeet, "m_IKOnFeet");
        TransferBlob(transfer, m_WriteDefaultValues, "m_WriteDefaultValues");
        TransferBlob(transfer, m_Loop, "m_Loop");
        TransferBlob(transfer, m_Mirror, "m_Mirror");
        transfer.Align();
    }
    if constexpr (controller_constant_detail::kIsSafeRead<TransferFunction>)
    {
        if (transfer.IsFileVersionAtMost(2))
        {
            // The leaf infos are read into a temporary array in the blob (its OffsetPtr must
            // lie in the arena too) and dropped after the conversion.
            auto* leafInfos =
                blob_transfer_detail::AllocateElements<BlobArray<LeafInfoConstant>>(transfer, 1, "m_LeafInfoArray");
            if (leafInfos != nullptr)
            {
                TransferBlob(transfer, *leafInfos, "m_LeafInfoArray");
                ConvertStateLeafInfoClipIDs(*this, *leafInfos);
            }
        }
    }
}

// Former field names of the blob for the tolerant reader: in "StateConstant" a stored "m_ID"
// is m_PathID, in "ControllerConstant" a stored "m_HumanLayerArray" is m_LayerArray.
void RegisterControllerConstantRenamedFields();

// Checks every index inside the constant against its table: layers' state machines and motion
// sets, default states, destinations, blend tree indices, child indices (which must form no
// cycle), the per-child data of blend nodes, leaf clip ids (against clipCount) and the value
// slots of the parameters; every pointer the evaluation follows must be set. True when all hold;
// otherwise false with reason naming the first fault.
bool ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount, core::string& reason);

// A state machine behaviour range {layer, start, count} of the controller against the constant's
// layers and the controller's behaviour index list.
bool ValidateStateMachineBehaviourRange(const ControllerConstant& constant, uint32_t layerIndex, uint32_t startIndex,
                                        uint32_t count, uint32_t behaviourIndexCount, core::string& reason);

// The owner's "m_ControllerSize" and "m_Controller" (the rules of TransferOwnedBlob).
template <typename TransferFunction>
void TransferControllerConstant(TransferFunction& transfer, BlobAllocator& arena, ControllerConstant*& constant,
                                uint32_t& recordedSize, const char* ownerName)
{
    static constexpr OwnedBlobNames kNames{"m_ControllerSize", "m_Controller", "controller constant"};
    TransferOwnedBlob(transfer, arena, constant, recordedSize, kNames, ownerName);
}

// After the owner's whole read: refuses (error, arena released, constant null) a constant whose
// indices do not all lie in their tables. True when the constant is kept (or there is none).
bool RefuseInvalidControllerConstant(BlobAllocator& arena, ControllerConstant*& constant, uint32_t clipCount,
                                     const char* ownerName);
