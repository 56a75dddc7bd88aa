// A controller constant as its owner stores it ("m_ControllerSize", the constant, then the clip
// count it is validated against), read into a fresh arena with the stream reader, the
// byte-swapping reader or the tolerant reader over a stored tree (in either byte order). The
// recorded size and every count and index come from the input. A constant that is kept has
// passed the validation pass: it is then walked the way the evaluation walks it (layers to
// state machines, transitions to their destinations, blend trees through their children to
// their clips, parameters to their value slots), the controller playable's memory is made from
// it and released, and it is written back.
//
// The first input byte picks the reader: 0 native stream, 1 swapped stream, 2 tree blob and
// then little-endian data, 3 tree blob and then big-endian data. With bit 2 set the input is a
// whole AnimatorController asset (its name table, clip list and behaviour tables too) read with
// the reader of the low two bits, then awoken, queried and walked as the controller playable
// would, and cleaned up.
#include "Fuzz/Common/BlobReadFuzzing.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Blobs/ControllerMemory.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"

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

// The controller playable's memory, workspace and requests, sized by the constant's counts (a
// motion set count once sized a 268 MB block that was written through as null).
void CreateAndDestroyPlayableMemory(const ControllerConstant& constant)
{
    LabelAllocator allocator(kMemAnimation);
    ControllerMemory* memory = CreateControllerMemory(constant, allocator);
    ControllerWorkspace* workspace = CreateControllerWorkspace(constant, allocator);
    ControllerRequests* requests = CreateControllerRequests(constant, allocator);
    g_Sink = static_cast<float>(memory->m_StateMachineCount + workspace->m_StateMachineCount);
    DestroyControllerRequests(requests, allocator);
    DestroyControllerWorkspace(workspace, allocator);
    DestroyControllerMemory(memory, allocator);
}

void WalkAndWriteBack(ControllerConstantHolder& holder)
{
    Walker walker{*holder.constant, holder.clipCount};
    walker.Walk();
    g_Sink = walker.sum;
    CreateAndDestroyPlayableMemory(*holder.constant);
    dynamic_array<uint8_t> memory = WriteBlob(holder);
    g_Sink = static_cast<float>(memory.size());
}

// Clips the seeds' references name by instance id.
const std::vector<InstanceID>& ControllerFuzzClips()
{
    static const std::vector<InstanceID> clips = []
    {
        std::vector<InstanceID> made;
        BuilderClipOptions options;
        options.muscleClip = false;
        for (const char* name : {"idle", "walk"})
            made.push_back(MakeBuilderClip(name, options)->GetInstanceID());
        return made;
    }();
    return clips;
}

void QueryController(AnimatorController& controller)
{
    controller.AwakeFromLoad(kDefaultAwakeFromLoad);
    uint32_t sum = controller.GetControllerSize();
    const ControllerConstant* constant = controller.GetControllerConstant(true);
    const uint32_t clipCount = static_cast<uint32_t>(controller.GetAnimationClips().size());
    if (constant != nullptr)
    {
        // Kept only when valid against the clip list: walked as the evaluation walks it.
        Walker walker{*constant, clipCount};
        walker.Walk();
        g_Sink = walker.sum;
        for (const OffsetPtr<StateMachineConstant>& machine : constant->m_StateMachineArray)
            for (const OffsetPtr<StateConstant>& state : machine->m_StateConstantArray)
                sum += static_cast<uint32_t>(controller.LookupName(state->m_NameID).size());
    }
    const StateMachineBehaviourTable& table = controller.GetBehaviourTable();
    const dynamic_array<PPtr<MonoBehaviour>>& behaviours = controller.GetBehaviourList();
    const uint32_t indexCount = static_cast<uint32_t>(table.m_StateMachineBehaviourIndices.size());
    for (const StateBehaviourRange& range : table.m_StateMachineBehaviourRanges)
    {
        core::string reason;
        if (constant == nullptr || range.first.m_LayerIndex < 0 ||
            !ValidateStateMachineBehaviourRange(*constant, static_cast<uint32_t>(range.first.m_LayerIndex),
                                                range.second.m_StartIndex, range.second.m_Count, indexCount, reason))
            continue;
        for (uint32_t k = 0; k < range.second.m_Count; ++k)
        {
            const uint32_t index = table.m_StateMachineBehaviourIndices[range.second.m_StartIndex + k];
            if (index < behaviours.size())
                sum += static_cast<uint32_t>(behaviours[index].GetInstanceID());
        }
    }
    sum += controller.IsMultiThreaded();
    sum += controller.GetAnimationSetBindings() != nullptr;
    g_Sink = static_cast<float>(sum);
    controller.CleanupOnMainThread();
}

void FuzzWholeController(uint8_t mode, const uint8_t* cursor, const uint8_t* end)
{
    InitializeObjectModelForFuzzing();
    ControllerFuzzClips();
    auto* controller = static_cast<AnimatorController*>(Object::Produce(
        &AnimatorController::s_TypeRecord, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    FuzzReadObjectEitherOrder(*controller, mode & 3, cursor, end);
    QueryController(*controller);
    DestroyObjectChecked(controller, true);
}

// "<name>-controller-stream" and "-controller-tree": the whole asset, mode bytes 4 and 6.
void WriteControllerSeeds(const std::string& folder, const std::string& name, AnimatorController& controller)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    controller.VirtualTransfer(writer);
    writer.CompleteWriting();
    std::vector<uint8_t> stream{4};
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    WriteSeedFile(folder, name + "-controller-stream", stream);
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &controller, static_cast<int>(sizeof(AnimatorController)));
    controller.VirtualTransfer(generate);
    ByteBuilder safe;
    safe.U8(6);
    WriteTypeTreeBlob(safe, tree);
    safe.Raw(bytes.data(), bytes.size());
    WriteSeedFile(folder, name + "-controller-tree", safe.bytes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    if (mode & 4)
    {
        FuzzWholeController(mode, data + 1, data + size);
        return 0;
    }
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
    InitializeObjectModelForFuzzing();
    auto* fresh = static_cast<AnimatorController*>(Object::Produce(
        &AnimatorController::s_TypeRecord, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    fresh->SetName("Empty");
    WriteControllerSeeds(folder, "empty", *fresh);
    DestroyObjectChecked(fresh, true);
    AnimatorController* built = MakeBuilderAnimatorController("Locomotion", ControllerFuzzClips());
    WriteControllerSeeds(folder, "builder", *built);
    DestroyObjectChecked(built, true);
}
