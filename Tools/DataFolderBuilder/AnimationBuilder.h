#pragma once
// The legacy Animation component for data folders. The current form (version 3) is the live
// component written through its own Transfer, placed on a root of "level0" as a builder
// component; the stored form of any version, with field values the live component would not keep
// (culling types 2 and 3, the version-2 visibility flag, the former name of the physics flag), is
// written from a layout of its own, for the readers that must still take such files. Main thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstdint>
#include <vector>

class AnimationClip;

// What the component on a root of "level0" holds; the clips are assets of the description.
struct BuilderAnimationOptions
{
    int32_t root = 0;
    AnimationClip* defaultClip = nullptr;
    std::vector<AnimationClip*> clips;
    int32_t wrapMode = 0;
    bool playAutomatically = true;
    bool animatePhysics = false;
    int32_t cullingType = 0;
};
DataFolderComponent MakeBuilderAnimation(const BuilderAnimationOptions& options);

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
