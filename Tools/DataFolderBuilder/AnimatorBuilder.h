#pragma once
// The Animator for data folders: the live component written through its own Transfer (version
// 3, its eight settings), placed on a root of "level0" as a builder component. Its avatar and
// controller are assets of the description. Main thread.
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstdint>

class Avatar;
class RuntimeAnimatorController;

struct BuilderAnimatorOptions
{
    int32_t root = 0;
    Avatar* avatar = nullptr;
    RuntimeAnimatorController* controller = nullptr;
    int32_t cullingMode = 0;
    int32_t updateMode = 0;
    bool applyRootMotion = false;
    bool linearVelocityBlending = false;
    bool hasTransformHierarchy = true;
    bool allowConstantClipSamplingOptimization = true;
    bool enabled = true;
};
DataFolderComponent MakeBuilderAnimator(const BuilderAnimatorOptions& options);
