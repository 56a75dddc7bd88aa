// A controller constant as its owner stores it ("m_ControllerSize", the constant, then the clip
// count it is validated against), read into a fresh arena with the stream reader, the
// byte-swapping reader or the tolerant reader over a stored tree (in either byte order). The
// recorded size and every count and index come from the input. A constant that is kept has
// passed the validation pass: it is then walked the way the evaluation walks it (layers to
// state machines, transitions to their destinations, blend trees through their children to
// their clips, parameters to their value slots) and written back.
//
// The first input byte picks the reader: 0 native stream, 1 swapped stream, 2 tree blob and
// then little-endian data, 3 tree blob and then big-endian data.
#include "Fuzz/Common/BlobReadFuzzing.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Logging/LogAssert.h"

#include <vector>

namespace
{
volatile float g_Sink;

struct Walker
{
    const ControllerConstant& constant;
    uint32_t clipCount;
    float sum = 0.0f;

    void Node(const BlendTreeConstant& tree, uint32_t index, uint32_t depth)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[index];
        // Validated: no cycle, so the depth stays below the node count.
        if (depth > tree.m_NodeArray.size())
            __builtin_trap();
        if (node.m_ChildIndices.empty())
        {
            if (node.m_ClipID != 0xFFFFFFFF && node.m_ClipID >= clipCount)
                __builtin_trap();
            sum += node.m_Duration;
            return;
        }
        for (uint32_t i = 0; i < node.m_ChildIndices.size(); ++i)
        {
            if (node.m_BlendType == kBlendTreeSimple1D)
                sum += node.m_Blend1dData->m_ChildThresholdArray[i];
            else if (node.m_BlendType == kBlendTreeDirect)
                sum += static_cast<float>(node.m_BlendDirectData->m_ChildBlendEventIDArray[i]);
            else
                sum += node.m_Blend2dData->m_ChildPositionArray[i].x;
            Node(tree, node.m_ChildIndices[i], depth + 1);
        }
    }

    void Destination(const StateMachineConstant& machine, uint32_t destination)
    {
        if (destination == kNoDestination)
            return;
        if (destination < kSelectorStateBase)
            sum += machine.m_StateConstantArray[destination]->m_Speed;
        else
            sum += static_cast<float>(machine.m_SelectorStateConstantArray[destination - kSelectorStateBase]->m_FullPathID);
    }

    void Transitions(const StateMachineConstant& machine, const BlobArray<OffsetPtr<TransitionConstant>>& transitions)
    {
        for (const OffsetPtr<TransitionConstant>& transition : transitions)
        {
            for (const OffsetPtr<ConditionConstant>& condition : transition->m_ConditionConstantArray)
                sum += condition->m_EventThreshold;
            Destination(machine, transition->m_DestinationState);
        }
    }

    void Walk()
    {
        const ValueArray& defaults = *constant.m_DefaultValues;
        for (const ValueConstant& value : constant.m_Values->m_ValueArray)
        {
            if (value.m_Type == kValueTypeFloat)
                sum += defaults.m_FloatValues[value.m_Index];
            else if (value.m_Type == kValueTypeBool || value.m_Type == kValueTypeTrigger)
                sum += defaults.m_BoolValues[value.m_Index] ? 1.0f : 0.0f;
        }
        for (const OffsetPtr<LayerConstant>& layer : constant.m_LayerArray)
        {
            const StateMachineConstant& machine = *constant.m_StateMachineArray[layer->m_StateMachineIndex];
            if (const SkeletonMask* mask = layer->m_SkeletonMask.Get())
                for (const SkeletonMaskElement& element : mask->m_Data)
                    sum += element.m_Weight;
            if (!machine.m_StateConstantArray.empty())
                sum += machine.m_StateConstantArray[machine.m_DefaultState]->m_Speed;
            Transitions(machine, machine.m_AnyStateTransitionConstantArray);
            for (const OffsetPtr<SelectorStateConstant>& selector : machine.m_SelectorStateConstantArray)
                for (const OffsetPtr<SelectorTransitionConstant>& transition : selector->m_TransitionConstantArray)
                    Destination(machine, transition->m_Destination);
            for (const OffsetPtr<StateConstant>& state : machine.m_StateConstantArray)
            {
                Transitions(machine, state->m_TransitionConstantArray);
                for (int32_t index : state->m_BlendTreeConstantIndexArray)
                    if (index != -1)
                    {
                        const BlendTreeConstant& tree = *state->m_BlendTreeConstantArray[index];
                        if (!tree.m_NodeArray.empty())
                            Node(tree, 0, 0);
                    }
            }
        }
    }
};

void WalkAndWriteBack(ControllerConstantHolder& holder)
{
    Walker walker{*holder.constant, holder.clipCount};
    walker.Walk();
    g_Sink = walker.sum;
    dynamic_array<uint8_t> memory = WriteBlob(holder);
    g_Sink = static_cast<float>(memory.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    ControllerConstantHolder holder;
    FuzzReadBlobHolder(holder, mode, data + 1, data + size);
    if (holder.constant != nullptr)
        WalkAndWriteBack(holder);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    struct Seed
    {
        const char* name;
        int kind; // 0 empty, 1 one layer, 2 the two-layer controller with trees and selectors
    };
    for (const Seed& seed : {Seed{"empty", 0}, Seed{"one-layer", 1}, Seed{"two-layers", 2}})
    {
        for (uint8_t mode : {0, 1, 2, 3})
        {
            ControllerConstantHolder holder;
            if (seed.kind == 1)
                holder.constant = BuildLargeTestController(holder.arena, 1, 2, 1);
            else if (seed.kind == 2)
                holder.constant = BuildTestController(holder.arena);
            if (holder.constant != nullptr)
                holder.recordedSize = MeasuredBlobSize(*holder.constant);
            holder.clipCount = kTestControllerClipCount;
            static const char* const kModes[] = {"-stream", "-swapped", "-tree", "-tree-swapped"};
            TypeTree tree;
            GenerateBlobTypeTree<ControllerConstantHolder>(tree);
            WriteSeedFile(folder, std::string(seed.name) + kModes[mode], BlobHolderFuzzInput(mode, holder, tree));
        }
    }
}
