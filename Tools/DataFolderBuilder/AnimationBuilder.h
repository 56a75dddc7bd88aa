#pragma once
// The legacy Animation component's stored form of any version, with field values the live component
// would not keep (culling types 2 and 3, the version-2 visibility flag, the former name of the
// physics flag), written from a layout of its own for the readers that must still take such files
// (the current form is described as text, {"class": "Animation", ...}). Main thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstdint>
#include <vector>

class AnimationClip;

// A stored Animation of a given transfer version, without clips and game object.
struct BuilderAnimationForm
{
    int version = 3;
    bool enabled = true;
    int32_t wrapMode = 0;
    // Version 2 only: the flag that became culling type 1.
    bool animateOnlyIfVisible = false;
    bool playAutomatically = true;
    bool animatePhysics = false;
    // The physics flag under its former name "m_PlayFixedFrameRate".
    bool formerPhysicsName = false;
    // Version 3 only, stored as given.
    int32_t cullingType = 0;
};
void WriteBuilderAnimationForm(const BuilderAnimationForm& form, TypeTree& tree, dynamic_array<uint8_t>& bytes);
// A serialized file whose one object (local identifier 1) is the form, with or without type trees.
std::vector<uint8_t> BuildAnimationFormFile(const BuilderAnimationForm& form, bool typeTrees);
