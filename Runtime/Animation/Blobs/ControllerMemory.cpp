/*
 * Builds and frees the records that go with a controller constant: the persistent memory, the
 * scratch workspace, the state requests, and a constant header put together from existing parts.
 * The creators size their arrays by the counts in the constant and leave an array null when its
 * count is zero. Every part is a block of its own, so a destroy function has to be given the
 * allocator used for creation. It frees the inner blocks first, because the pointers to them are
 * stored in the outer ones.
 */
#include "Runtime/Animation/Blobs/ControllerMemory.h"

#include "Runtime/Animation/Controller/StateMachineRecords.h"
#include "Runtime/Animation/Evaluation/ValueArray.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// The zero fill gives arrays a usable start without a loop: weights are 0 and pointer slots read
// as null, which the destroy functions rely on for slots that were never set.
void* AllocateZeroed(RuntimeAllocator& allocator, size_t bytes, size_t alignment)
{
    void* memory = allocator.Allocate(bytes, alignment);
    if (memory != nullptr)
        std::memset(memory, 0, bytes);
    return memory;
}

// Arrays with a count of zero are never allocated, so null is an ordinary value here.
void FreeIfSet(RuntimeAllocator& allocator, void* block)
{
    if (block != nullptr)
        allocator.Deallocate(block);
}

// Gives the same null for an index past the end and for an entry that points nowhere, so callers
// need one check.
const StateMachineConstant* StateMachineAt(const ControllerConstant& constant, uint32_t i)
{
    return i < constant.m_StateMachineArray.size() ? constant.m_StateMachineArray[i].Get() : nullptr;
}
} // namespace

ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, RuntimeAllocator& allocator)
{
    auto* memory = new (AllocateZeroed(allocator, sizeof(ControllerMemory), 4)) ControllerMemory();
    memory->m_LayerCount = constant.m_LayerArray.size();
    memory->m_StateMachineCount = constant.m_StateMachineArray.size();
    if (memory->m_StateMachineCount != 0)
        memory->m_StateMachineMemory.Set(static_cast<OffsetPtr<StateMachineMemory>*>(
            AllocateZeroed(allocator, sizeof(OffsetPtr<StateMachineMemory>) * memory->m_StateMachineCount, 4)));
    if (memory->m_LayerCount != 0)
        memory->m_LayerWeights.Set(static_cast<float*>(AllocateZeroed(allocator, sizeof(float) * memory->m_LayerCount, 4)));

    // Without a value table the record is built from this empty one, so m_Values is set in either
    // case. The defaults are copied afterwards, because the target array has to exist first.
    const ValueArrayConstant empty;
    ValueArray* values = CreateValueArray(constant.m_Values.IsNull() ? empty : *constant.m_Values, allocator);
    if (!constant.m_DefaultValues.IsNull())
        ValueArrayCopy(*constant.m_DefaultValues, *values);
    memory->m_Values.Set(values);

    // A missing layer keeps the weight 0 from the zero fill.
    for (uint32_t i = 0; i < memory->m_LayerCount; ++i)
        if (const LayerConstant* layer = constant.m_LayerArray[i].Get())
            memory->m_LayerWeights[i] = layer->m_DefaultWeight;
    // Slots of missing state machines stay null, so the indices still match those in the constant.
    for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
        if (const StateMachineConstant* stateMachine = StateMachineAt(constant, i))
            memory->m_StateMachineMemory[i].Set(CreateStateMachineMemory(*stateMachine, allocator));
    return memory;
}

void DestroyControllerMemory(ControllerMemory* memory, RuntimeAllocator& allocator)
{
    if (memory == nullptr)
        return;
    // The count can be set while the array is null, so both are tested before a slot is read.
    for (uint32_t i = 0; i < memory->m_StateMachineCount && !memory->m_StateMachineMemory.IsNull(); ++i)
    {
        StateMachineMemory* stateMachine = memory->m_StateMachineMemory[i].Get();
        if (stateMachine == nullptr)
            continue;
        // The weights are a separate block whose pointer is stored in the state machine's memory,
        // so they have to go before it.
        FreeIfSet(allocator, stateMachine->m_MotionSetAutoWeightArray.Get());
        allocator.Deallocate(stateMachine);
    }
    DestroyValueRecord(memory->m_Values.Get(), allocator);
    FreeIfSet(allocator, memory->m_LayerWeights.Get());
    FreeIfSet(allocator, memory->m_StateMachineMemory.Get());
    allocator.Deallocate(memory);
}

// Prepares scratch space for evaluation. Unlike the controller memory, it links its parts with
// plain pointers, hence the arrays of pointer size and alignment.
ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, RuntimeAllocator& allocator)
{
    auto* workspace = new (allocator.Allocate(sizeof(ControllerWorkspace), alignof(ControllerWorkspace))) ControllerWorkspace();
    const uint32_t count = constant.m_StateMachineArray.size();
    workspace->m_StateMachineCount = count;
    if (count != 0)
    {
        workspace->m_StateMachineWorkspace =
            static_cast<StateMachineWorkspace**>(AllocateZeroed(allocator, sizeof(void*) * count, alignof(void*)));
        workspace->m_StateMachineOutput =
            static_cast<StateMachineOutput**>(AllocateZeroed(allocator, sizeof(void*) * count, alignof(void*)));
    }
    // One weight buffer serves all state machines, so it takes the largest motion set count: for
    // counts of 2 and 5 it holds 5 floats, not 7.
    uint32_t largestMotionSets = 0;
    for (uint32_t i = 0; i < count; ++i)
        if (const StateMachineConstant* stateMachine = StateMachineAt(constant, i))
            largestMotionSets = std::max(largestMotionSets, stateMachine->m_MotionSetCount);
    if (largestMotionSets != 0)
        workspace->m_MotionSetWeights =
            static_cast<float*>(AllocateZeroed(allocator, sizeof(float) * largestMotionSets, 4));
    for (uint32_t i = 0; i < count; ++i)
    {
        const StateMachineConstant* stateMachine = StateMachineAt(constant, i);
        if (stateMachine == nullptr)
            continue;
        // The workspace is sized by the machine's largest blend tree.
        const uint32_t nodeCount = LargestBlendTreeNodeCount(*stateMachine);
        workspace->m_StateMachineOutput[i] = CreateStateMachineOutput(allocator);
        workspace->m_StateMachineWorkspace[i] = CreateStateMachineWorkspace(*stateMachine, nodeCount, allocator);
    }
    uint32_t flags = 0;
    // The comparison adds 1 for a bool or trigger and 0 for other types. A table of one float, two
    // bools and one trigger gives 3 flag bytes; a table with neither type leaves m_ValueFlags
    // null.
    if (!constant.m_Values.IsNull())
        for (const ValueConstant& value : constant.m_Values->m_ValueArray)
            flags += value.m_Type == kValueTypeBool || value.m_Type == kValueTypeTrigger;
    if (flags != 0)
        workspace->m_ValueFlags = static_cast<uint8_t*>(AllocateZeroed(allocator, flags, 1));
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, RuntimeAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    // The per-machine blocks are reached through the two pointer arrays, so those arrays are freed
    // after the loop. Both exist whenever the count isn't zero.
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        FreeIfSet(allocator, workspace->m_StateMachineOutput[i]);
        DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspace[i], allocator);
    }
    FreeIfSet(allocator, workspace->m_MotionSetWeights);
    FreeIfSet(allocator, workspace->m_ValueFlags);
    FreeIfSet(allocator, workspace->m_StateMachineWorkspace);
    FreeIfSet(allocator, workspace->m_StateMachineOutput);
    allocator.Deallocate(workspace);
}

ControllerRequests* CreateControllerRequests(const ControllerConstant& constant, RuntimeAllocator& allocator)
{
    auto* requests = new (allocator.Allocate(sizeof(ControllerRequests), alignof(ControllerRequests))) ControllerRequests();
    const uint32_t layers = constant.m_LayerArray.size();
    if (layers != 0)
    {
        requests->m_GotoStateRequests =
            static_cast<GotoStateRequest*>(allocator.Allocate(sizeof(GotoStateRequest) * layers, alignof(GotoStateRequest)));
        // This block isn't zeroed, so every request has to be constructed in place to get its
        // default values.
        for (uint32_t i = 0; i < layers; ++i)
            new (requests->m_GotoStateRequests + i) GotoStateRequest();
    }
    return requests;
}

void DestroyControllerRequests(ControllerRequests* requests, RuntimeAllocator& allocator)
{
    if (requests == nullptr)
        return;
    FreeIfSet(allocator, requests->m_GotoStateRequests);
    allocator.Deallocate(requests);
}

namespace
{
// Fills array with count pointers to existing objects, which are referenced and not copied. A null
// targets still gives count entries, all of them null; a count of zero leaves the array untouched
// and allocates nothing.
template <typename T>
void PointTo(BlobArray<OffsetPtr<T>>& array, uint32_t count, T* const* targets, RuntimeAllocator& allocator)
{
    if (count == 0)
        return;
    auto* entries = static_cast<OffsetPtr<T>*>(AllocateZeroed(allocator, sizeof(OffsetPtr<T>) * count, 4));
    for (uint32_t i = 0; i < count; ++i)
        new (entries + i) OffsetPtr<T>();
    for (uint32_t i = 0; i < count && targets != nullptr; ++i)
        entries[i].Set(targets[i]);
    array.count = count;
    array.data.Set(entries);
}
} // namespace

// Ties existing layers, state machines and value tables together under a new constant. The header
// owns just itself and its two pointer arrays; the parts passed in remain the caller's and have to
// live as long as the header is used.
ControllerConstant* CreateControllerConstantHeader(uint32_t layerCount, LayerConstant* const* layers,
                                                   uint32_t stateMachineCount, StateMachineConstant* const* stateMachines,
                                                   ValueArrayConstant* values, ValueArray* defaultValues,
                                                   RuntimeAllocator& allocator)
{
    auto* header = new (AllocateZeroed(allocator, sizeof(ControllerConstant), 4)) ControllerConstant();
    PointTo(header->m_LayerArray, layerCount, layers, allocator);
    PointTo(header->m_StateMachineArray, stateMachineCount, stateMachines, allocator);
    header->m_Values.Set(values);
    header->m_DefaultValues.Set(defaultValues);
    return header;
}

void DestroyControllerConstantHeader(ControllerConstant* header, RuntimeAllocator& allocator)
{
    if (header == nullptr)
        return;
    // Frees the arrays of pointers but not what they point to, nor the value tables, which the
    // header merely refers to.
    FreeIfSet(allocator, header->m_LayerArray.data.Get());
    FreeIfSet(allocator, header->m_StateMachineArray.data.Get());
    allocator.Deallocate(header);
}

// Fields other than the two indices keep the constructor's defaults. The layer is a block of its
// own that DestroyControllerConstantHeader doesn't free, so the caller has to release it.
LayerConstant* CreateLayerConstant(uint32_t stateMachineIndex, uint32_t motionSetIndex, RuntimeAllocator& allocator)
{
    auto* layer = new (allocator.Allocate(sizeof(LayerConstant), 4)) LayerConstant();
    layer->m_StateMachineIndex = stateMachineIndex;
    layer->m_StateMachineMotionSetIndex = motionSetIndex;
    return layer;
}
