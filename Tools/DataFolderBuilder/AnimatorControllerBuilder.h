#pragma once
// Animator controllers for data folders: a live controller (registered under a new instance id,
// written through its own Transfer) whose constant has a float parameter "Speed" and a trigger
// "Jump", one layer "Base Layer" and two states: "Idle" playing clip 0, and "Move", a 1D blend
// tree over "Speed" of clips 0 and 1 at thresholds 0 and 1 (clip 1 is clip 0 when only one is
// given); "Idle" goes to "Move" when "Speed" is above 0.1 over 0.25 of a state (unless the caller
// gives another condition and length). The names are in
// the controller's name table; "Idle" has one behaviour slot (the given behaviour, 0 for an
// empty slot). Main thread.
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Objects/BaseObject.h"

#include <initializer_list>
#include <new>
#include <vector>

class AnimatorController;

// Records of a constant being built in its controller's arena, and their arrays.
template <typename T>
T* NewControllerRecord(RuntimeAllocator& arena)
{
    return new (arena.Allocate(sizeof(T), alignof(T) < 4 ? 4 : alignof(T))) T();
}

template <typename T>
void FillControllerArray(RuntimeAllocator& arena, BlobArray<T>& array, std::initializer_list<T> values)
{
    T* elements = array.Resize(arena, static_cast<uint32_t>(values.size()));
    for (const T& value : values)
        *elements++ = value;
}

template <typename T>
T* AddControllerRecord(RuntimeAllocator& arena, BlobArray<OffsetPtr<T>>& array)
{
    T* record = NewControllerRecord<T>(arena);
    array.Resize(arena, 1)[0].Set(record);
    return record;
}

// The ids the built constant uses (the CRC-32 of their names).
struct BuilderControllerIds
{
    uint32_t speed, jump, layer, idle, move, idlePath, movePath;
};
const BuilderControllerIds& GetBuilderControllerIds();

// The condition and length of the "Idle" to "Move" transition.
struct BuilderIdleToMove
{
    float speedAbove = 0.1f;
    float duration = 0.25f;
    // A second layer "Synced" over the same state machine (its second motion set, the same blend
    // trees), weight 1.
    bool syncedLayer = false;
};

// clips: at least one. The caller deletes the controller once written.
AnimatorController* MakeBuilderAnimatorController(const char* name, const std::vector<InstanceID>& clips,
                                                  InstanceID behaviour = 0, const BuilderIdleToMove& toMove = {});
