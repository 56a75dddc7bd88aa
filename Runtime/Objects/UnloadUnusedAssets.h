#pragma once
// Mark-and-sweep over every loaded object: what scene content, the global managers, loaded
// asset bundles, managed script objects and engine modules can still reach is kept, the rest
// is deleted in one batch. Scene game objects and transforms, asset bundles and objects whose
// hide flags include 32 are never deleted. A run never loads: marking only touches ids that
// were loaded when it started.
//
// Main thread only. A run is the main-thread step of the unload operation that the preload
// manager integrates; the scripting call queues one.
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/RemapTransfer.h"

#include <atomic>
#include <cstdint>

class Component;

// Hide flag that keeps an object loaded whatever references it.
inline constexpr uint32_t kHideFlagDontUnloadUnusedAsset = 32;
// Transfer flags of the marking transfer.
inline constexpr uint32_t kUnloadMarkingTransferFlags = 0x2002000;

// Performance-counter ticks in milliseconds, as every duration of a run is reported.
float TicksToMilliseconds(uint64_t ticks);

class UnloadUnusedAssets
{
public:
    // Info word of a table entry.
    static constexpr uint32_t kClassIDMask = 0x1fffffff;
    static constexpr uint32_t kMarkedBit = 1u << 29;
    static constexpr uint32_t kPersistentBit = 1u << 30;
    static constexpr uint32_t kDontUnloadBit = 1u << 31;

    struct Entry
    {
        Object* object;
        uint32_t info;
    };

    class MarkingFunctor;

    // The state of one run.
    struct State
    {
        State();
        dynamic_array<Entry> table;
        dynamic_array<int32_t> rootStack;
        std::atomic<int32_t> pending{0};
        HashMap<InstanceID, int32_t> mapping;
    };

    // Marks id's entry: a zero id, an id not in the mapping or a marked entry does nothing;
    // otherwise the entry is marked and, when its class may hold references, its index is
    // pushed on the functor's stack.
    static void MarkReference(InstanceID id, MarkingFunctor& state);
};

// Given an instance id, marks it and answers the same id. Handed to remapping transfers, to
// the unload-time marking callbacks (as the event argument) and to the game object and
// component markers.
class UnloadUnusedAssets::MarkingFunctor final : public IdRemapFunctor
{
public:
    explicit MarkingFunctor(State& state) : m_State(state), m_Stack(kMemDynamicArray) {}

    InstanceID RemapInstanceID(InstanceID id, uint32_t) override
    {
        UnloadUnusedAssets::MarkReference(id, *this);
        return id;
    }
    void operator()(InstanceID id) { UnloadUnusedAssets::MarkReference(id, *this); }
    void operator()(const Object* object)
    {
        UnloadUnusedAssets::MarkReference(GetInstanceIDSafe(object), *this);
    }

    State& GetState() { return m_State; }
    dynamic_array<int32_t>& GetStack() { return m_Stack; }

private:
    State& m_State;
    dynamic_array<int32_t> m_Stack;
};

// Runs the whole collection and prints what it did.
void UnloadUnusedAssets();
