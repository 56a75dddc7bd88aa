#pragma once
// Animator override controllers for data folders: a live one (registered under a new instance
// id, written through its own Transfer as a description asset), and a stored form of an older
// layout (the pair's two references in the other order, under a name of their own), for the
// tolerant readers that must still take it. Main thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstdint>
#include <utility>
#include <vector>

class AnimatorController;
class AnimatorOverrideController;

// A live controller whose clips are the given ones, in order; the caller deletes it once written.
AnimatorController* MakeBuilderController(const char* name, const std::vector<InstanceID>& clips);
// A live override controller of controller (0: none) with the {original, override} pairs.
AnimatorOverrideController*
MakeBuilderOverrideController(const char* name, InstanceID controller,
                              const std::vector<std::pair<InstanceID, InstanceID>>& pairs);

// The stored form with the pairs' references swapped in the element ("m_OverrideClip" first), as
// an older layout; file ids and path ids as given.
struct BuilderOverrideForm
{
    core::string name;
    int32_t controllerFileID = 0;
    int64_t controllerPathID = 0;
    std::vector<std::pair<int64_t, int64_t>> pairPathIDs;
};
void WriteBuilderOverrideOlderForm(const BuilderOverrideForm& form, TypeTree& tree,
                                   dynamic_array<uint8_t>& bytes);
