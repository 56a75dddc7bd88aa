#pragma once
// Animator controllers for data folders: a live controller (registered under a new instance id,
// written through its own Transfer) whose constant has a float parameter "Speed" and a trigger
// "Jump", one layer "Base Layer" and two states: "Idle" playing clip 0, and "Move", a 1D blend
// tree over "Speed" of clips 0 and 1 at thresholds 0 and 1 (clip 1 is clip 0 when only one is
// given); "Idle" goes to "Move" when "Speed" is above 0.1 over 0.25 of a state (unless the caller
// gives another condition and length). The names are in
// the controller's name table; "Idle" has one behaviour slot (the given behaviour, 0 for an
// empty slot). Main thread.
#include "Runtime/Objects/BaseObject.h"

#include <vector>

class AnimatorController;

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
