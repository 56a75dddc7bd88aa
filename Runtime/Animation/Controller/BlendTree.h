#pragma once
// Blend tree evaluation: the weight of the root is handed down the flat node array (parents
// before children) by each inner node's blend rule, and every clip leaf that ends with a
// positive weight yields one leaf record; the motion's duration is the weighted clip lengths.
// The walk allocates nothing: the output and the workspace are made once for the largest tree.
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Animation/Controller/AnimationSet.h"

struct ValueArray;

struct BlendTreeInput
{
    const ValueArrayConstant* m_ValuesConstant = nullptr;
    const ValueArray* m_Values = nullptr;
};

struct BlendTreeLeaf
{
    float m_Weight = 0.0f;
    int32_t m_ClipID = 0; // -1 ends the list
    float m_TimeScale = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    int32_t m_ClipSlot = 0; // ordinal among all clip leaves, whatever their weight
};

struct BlendTreeOutput
{
    BlendTreeLeaf* m_Leaves = nullptr;
    uint32_t m_Capacity = 0;
    float m_Duration = 0.0f;
};

struct BlendTreeWorkspace
{
    uint32_t m_NodeCount = 0;
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    uint32_t* m_NeighbourScratch = nullptr;
    Vector2f* m_VectorScratch = nullptr;
};

void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const AnimationSet* animationSet);

BlendTreeInput* CreateBlendTreeInput(RuntimeAllocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, RuntimeAllocator& allocator);
BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, RuntimeAllocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, RuntimeAllocator& allocator);
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, RuntimeAllocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, RuntimeAllocator& allocator);

BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipID, RuntimeAllocator& allocator);
// Frees every node of a tree built at run time (child indices, blend data and their arrays,
// each neighbour list) and the tree.
void DestroyRuntimeBlendTree(BlendTreeConstant* tree, RuntimeAllocator& allocator);

// The weight rules, for a node's m children; weights has room for m.
void ComputeBlend1dWeights(const Blend1dDataConstant& data, float value, float* weights, uint32_t m);
void ComputeBlend2dSimpleDirectionalWeights(const Blend2dDataConstant& data, Vector2f point, float* weights, uint32_t m);
void ComputeBlend2dFreeformCartesianWeights(const Blend2dDataConstant& data, Vector2f point, float* weights, uint32_t m,
                                            Vector2f* scratch);
void ComputeBlend2dFreeformDirectionalWeights(const Blend2dDataConstant& data, Vector2f point, float* weights, uint32_t m,
                                              Vector2f* scratch);
void ComputeBlendDirectWeights(const BlendDirectDataConstant& data, const BlendTreeInput& input, float* weights,
                               uint32_t m);
