/*
 * Turns a blend tree and the current parameter values into a packed list of weighted clips and one
 * blended duration, and manages the memory this needs. The evaluation walks the node array once,
 * passing each node's weight down to its children through the workspace, so a parent must come
 * before its children. An inner node reads its parameters and has the function for its blend type
 * fill a shared array of child weights, which the next inner node overwrites. Inputs, outputs,
 * workspaces and runtime trees must go back to the allocator they came from.
 */
#include "Runtime/Animation/Controller/BlendTree.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Evaluation/ValueArray.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
// Also marks an inner node when it stands in m_ClipID: such a node has children to blend and no
// clip of its own.
constexpr uint32_t kNoParameter = 0xFFFFFFFF;

// The float parameter of this id; false when the constant has no float of that id.
bool ReadFloatParameter(const BlendTreeInput& input, uint32_t id, float& value)
{
    // On every failure the value is left untouched, so callers set it to 0 before the call.
    if (id == kNoParameter || input.m_Values == nullptr)
        return false;
    const int index = FindValueIndex(input.m_ValuesConstant, id);
    if (index < 0)
        return false;
    const ValueConstant& entry = input.m_ValuesConstant->m_ValueArray[index];
    // m_Index counts within the array of the entry's own type. Without the type check the index of
    // an integer or a bool would pick an unrelated float.
    if (entry.m_Type != kValueTypeFloat || entry.m_Index >= input.m_Values->m_FloatValues.size())
        return false;
    value = input.m_Values->m_FloatValues[entry.m_Index];
    return true;
}

float Dot2(Vector2f a, Vector2f b)
{
    return a.x * b.x + a.y * b.y;
}

float Length2(Vector2f a)
{
    return std::sqrt(Dot2(a, a));
}

// Exact comparison: a very short vector is not the origin and still has a direction.
bool IsOrigin(Vector2f a)
{
    return a.x == 0.0f && a.y == 0.0f;
}

void Fill(float* weights, uint32_t m, float value)
{
    for (uint32_t i = 0; i < m; ++i)
        weights[i] = value;
}

// Divides by the sum; a sum that is not positive gives every child 1/m.
void NormaliseOrSpread(float* weights, uint32_t m)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < m; ++i)
        sum += weights[i];
    // A plain division would give infinities or NaN here. With 4 children each gets 0.25 instead.
    if (sum <= 0.0f)
        Fill(weights, m, 1.0f / static_cast<float>(m));
    else
        for (uint32_t i = 0; i < m; ++i)
            weights[i] /= sum;
}

// A clip that cannot be found has length 0, so it adds nothing to the tree's duration.
float ClipLength(const AnimationSet* set, uint32_t clipID)
{
    if (set == nullptr || clipID >= set->m_ClipCount || set->m_ClipConstant[clipID].m_Clip == nullptr)
        return 0.0f;
    const ClipMuscleConstant* muscle = set->m_ClipConstant[clipID].m_Clip->GetMuscleClip();
    return muscle != nullptr ? muscle->m_StopTime - muscle->m_StartTime : 0.0f;
}

// Frees the array's storage only, not what its elements point to, and leaves the array's fields as
// they were. It is meant for arrays whose owner is about to be freed.
template <typename T>
void FreeArray(BlobArray<T>& array, RuntimeAllocator& allocator)
{
    if (!array.data.IsNull())
        allocator.Deallocate(array.data.Get());
}
} // namespace

// Linear blend between the two thresholds around v, which must be in ascending order. With
// thresholds 0, 1 and 3 and v at 1.5, the first child gets 0, the second (1.5 - 3) / (1 - 3) =
// 0.75 and the third (1.5 - 1) / (3 - 1) = 0.25.
void ComputeBlend1dWeights(const Blend1dDataConstant& data, float v, float* weights, uint32_t m)
{
    const BlobArray<float>& t = data.m_ChildThresholdArray;
    if (m == 0 || t.size() < m)
    {
        Fill(weights, m, 0.0f);
        return;
    }
    // Clamping to the outer thresholds gives the end child the whole weight for values beyond it,
    // instead of extrapolating.
    if (v < t[0])
        v = t[0];
    if (v > t[m - 1])
        v = t[m - 1];
    for (uint32_t i = 0; i < m; ++i)
    {
        if (v < t[i])
        {
            if (i == 0)
                weights[i] = 1.0f;
            else if (t[i - 1] <= v)
                weights[i] = t[i] == t[i - 1] ? 1.0f : (v - t[i - 1]) / (t[i] - t[i - 1]);
            else
                weights[i] = 0.0f;
        }
        else if (i == m - 1)
            weights[i] = 1.0f;
        else if (v <= t[i + 1])
            weights[i] = t[i] == t[i + 1] ? 1.0f : (v - t[i + 1]) / (t[i] - t[i + 1]);
        else
            weights[i] = 0.0f;
    }
}

// Picks the child nearest in direction on each side of the blend point and splits the weight
// between these two and the centre. With children at (0,0), (0,1) and (1,0) and the point (0.25,
// 0.5), left is (0,1) with 0.5, right is (1,0) with 0.25, and the centre keeps 0.25.
void ComputeBlend2dSimpleDirectionalWeights(const Blend2dDataConstant& data, Vector2f b, float* weights, uint32_t m)
{
    const BlobArray<Vector2f>& p = data.m_ChildPositionArray;
    if (weights == nullptr)
        return;
    Fill(weights, m, 0.0f);
    if (m == 0 || p.size() < m)
        return;
    if (m == 1)
    {
        weights[0] = 1.0f;
        return;
    }
    // The origin has no direction to compare with. The first child placed there takes everything;
    // without one all children share equally.
    if (IsOrigin(b))
    {
        for (uint32_t i = 0; i < m; ++i)
        {
            if (IsOrigin(p[i]))
            {
                weights[i] = 1.0f;
                return;
            }
        }
        Fill(weights, m, 1.0f / static_cast<float>(m));
        return;
    }
    int centre = -1, left = -1, right = -1;
    // The start values lie below any dot product as long as the blend point is shorter than
    // 100000.
    float maxLeft = -100000.0f, maxRight = -100000.0f;
    for (uint32_t i = 0; i < m; ++i)
    {
        if (IsOrigin(p[i]))
        {
            if (centre >= 0)
            {
                // A second child at the origin leaves the centre ambiguous, and all weights are
                // returned as 0.
                Fill(weights, m, 0.0f);
                return;
            }
            centre = static_cast<int>(i);
            continue;
        }
        const float length = Length2(p[i]);
        // Unit length makes the dot product rank children by angle alone, so a distant child has
        // no advantage over a near one.
        const Vector2f d(p[i].x / length, p[i].y / length);
        const float dot = Dot2(d, b);
        const float cross = d.x * b.y - d.y * b.x;
        // The sign of the cross product gives the side. A child exactly in line with the blend
        // point has 0 and counts as left.
        if (cross <= 0.0f)
        {
            if (dot > maxLeft)
            {
                maxLeft = dot;
                left = static_cast<int>(i);
            }
        }
        else if (dot > maxRight)
        {
            maxRight = dot;
            right = static_cast<int>(i);
        }
    }
    // Stays 1 when one side has no child, so the whole weight then goes to the centre or is
    // spread.
    float centreWeight = 1.0f;
    if (left >= 0 && right >= 0)
    {
        const Vector2f a = p[right], bb = p[left];
        // Solves b = wR * a + wL * bb by Cramer's rule; what the two weights leave of 1 belongs to
        // the centre.
        const float det = a.x * bb.y - a.y * bb.x;
        float wR = (bb.y * b.x - bb.x * b.y) / det;
        float wL = (a.x * b.y - a.y * b.x) / det;
        centreWeight = 1.0f - wR - wL;
        if (centreWeight >= 0.0f)
        {
            // The two weights add up to less than 0 here, so the point lies on the far side of the
            // centre from both children and the centre takes all.
            if (centreWeight > 1.0f)
            {
                wR = wL = 0.0f;
                centreWeight = 1.0f;
            }
            weights[right] = wR;
            weights[left] = wL;
        }
        else
        {
            // The point lies beyond the line between the two children. Scaling brings them back to
            // a sum of 1: weights of 1 and 2 become 1/3 and 2/3.
            weights[right] = wR / (wR + wL);
            weights[left] = wL / (wR + wL);
            centreWeight = 0.0f;
        }
    }
    // Without a centre child its share is spread over all children, on top of what left and right
    // already have. In the example above without (0,0), the 0.25 adds 0.125 to each: 0.625 and
    // 0.375.
    if (centre >= 0)
        weights[centre] = centreWeight;
    else
        for (uint32_t i = 0; i < m; ++i)
            weights[i] += centreWeight / static_cast<float>(m);
}

// Gives each child the smallest influence that its neighbours leave it, then normalises. The
// caller supplies e with room for m vectors; the pair tables hold m * m entries, with the pair of
// child i and neighbour j at m * j + i.
void ComputeBlend2dFreeformCartesianWeights(const Blend2dDataConstant& data, Vector2f b, float* weights, uint32_t m,
                                            Vector2f* e)
{
    const BlobArray<Vector2f>& p = data.m_ChildPositionArray;
    const size_t pairs = size_t(m) * m;
    if (m == 0 || p.size() < m || data.m_ChildPairVectorArray.size() < pairs ||
        data.m_ChildPairAvgMagInvArray.size() < pairs || data.m_ChildNeighborListArray.size() < m)
    {
        Fill(weights, m, 0.0f);
        return;
    }
    for (uint32_t i = 0; i < m; ++i)
        e[i] = Vector2f(b.x - p[i].x, b.y - p[i].y);
    for (uint32_t i = 0; i < m; ++i)
    {
        float w = 1.0f;
        for (uint32_t j : data.m_ChildNeighborListArray[i].m_NeighborArray)
        {
            if (j == i || j >= m)
                continue;
            // At child i itself e[i] is zero and h is 1. It falls as the blend point moves along
            // the pair vector.
            const float h = 1.0f - Dot2(e[i], data.m_ChildPairVectorArray[m * j + i]) * data.m_ChildPairAvgMagInvArray[m * j + i];
            // Below 0 the child has no influence at all, and since the smallest value counts, the
            // other neighbours cannot change that.
            if (h < 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = std::min(w, h);
        }
        weights[i] = w;
    }
    // A blend point outside every band sums to 0: spread it, as the directional rule does,
    // rather than dividing by zero.
    NormaliseOrSpread(weights, m);
}

// Works like the cartesian rule, but measures differences as an angle and a length, so a child
// keeps its influence along its own direction. It needs the same room in e.
void ComputeBlend2dFreeformDirectionalWeights(const Blend2dDataConstant& data, Vector2f b, float* weights, uint32_t m,
                                              Vector2f* e)
{
    const BlobArray<Vector2f>& p = data.m_ChildPositionArray;
    const BlobArray<float>& r = data.m_ChildMagnitudeArray;
    const size_t pairs = size_t(m) * m;
    if (m == 0 || p.size() < m || r.size() < m || data.m_ChildPairVectorArray.size() < pairs ||
        data.m_ChildPairAvgMagInvArray.size() < pairs || data.m_ChildNeighborListArray.size() < m)
    {
        Fill(weights, m, 0.0f);
        return;
    }
    const float bLength = Length2(b);
    const bool atOrigin = IsOrigin(b);
    for (uint32_t i = 0; i < m; ++i)
    {
        // Neither the origin nor a child placed there has an angle, so the difference is in length
        // only. This also avoids dividing by a zero length below.
        if (atOrigin || IsOrigin(p[i]))
            e[i] = Vector2f(0.0f, bLength - r[i]);
        else
        {
            float cosine = Dot2(p[i], b) / (Length2(p[i]) * bLength);
            // Rounding can push the quotient slightly past 1, for which acos returns NaN.
            cosine = std::max(-1.0f, std::min(1.0f, cosine));
            float angle = std::acos(cosine);
            // acos gives 0 to pi without a side; the cross product supplies the sign.
            if (b.y * p[i].x - b.x * p[i].y < 0.0f)
                angle = -angle;
            e[i] = Vector2f(angle, bLength - r[i]);
        }
    }
    for (uint32_t i = 0; i < m; ++i)
    {
        // The factor is 1/pi, so the weight starts at 1 in the child's own direction, is 0.5 at a
        // quarter turn and reaches 0 on the opposite side.
        float w = 1.0f - std::fabs(e[i].x) * 0.31830987f;
        for (uint32_t j : data.m_ChildNeighborListArray[i].m_NeighborArray)
        {
            if (j == i || j >= m)
                continue;
            const Vector2f pair = data.m_ChildPairVectorArray[m * j + i];
            const float s = data.m_ChildPairAvgMagInvArray[m * j + i];
            float a = pair.x;
            float angle = e[i].x;
            // The stored pair angle means nothing when one of the two children sits at the origin,
            // so the blend point's own angle takes its place. When the pair has no angle between
            // them, or the blend point has none, the angle is set equal to a, so direction does
            // not decide.
            if (IsOrigin(p[i]))
                a = e[j].x;
            else if (IsOrigin(p[j]))
                a = e[i].x;
            else if (a == 0.0f || atOrigin)
                angle = a;
            // The divisor is worked out here and not taken from the table, because a may have been
            // replaced above.
            const float h = 1.0f - (s * e[i].y * pair.y + angle * a) / (a * a + pair.y * pair.y);
            if (h <= 0.0f)
            {
                w = 0.0f;
                break;
            }
            w = std::min(w, h);
        }
        weights[i] = w;
    }
    NormaliseOrSpread(weights, m);
}

void ComputeBlendDirectWeights(const BlendDirectDataConstant& data, const BlendTreeInput& input, float* weights, uint32_t m)
{
    float sum = 0.0f;
    for (uint32_t i = 0; i < m; ++i)
    {
        float value = 0.0f;
        // A child without a readable parameter weighs 0 and stays out of the sum.
        if (i >= data.m_ChildBlendEventIDArray.size() || !ReadFloatParameter(input, data.m_ChildBlendEventIDArray[i], value))
        {
            weights[i] = 0.0f;
            continue;
        }
        weights[i] = std::max(value, 0.0f);
        sum += value;
    }
    // Normalising only ever reduces: values 1 and 3 become 0.25 and 0.75, while 0.2 and 0.3 stay
    // as they are.
    if (data.m_NormalizedBlendValues && sum > 1.0f)
        for (uint32_t i = 0; i < m; ++i)
            weights[i] /= sum;
}

// Fills the output from scratch, so it can be reused from frame to frame. At most m_Capacity
// leaves are written, packed at the front.
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
                       BlendTreeWorkspace& workspace, const AnimationSet* animationSet)
{
    // Clears what an earlier evaluation left behind; an entry that is not filled below keeps clip
    // -1.
    for (uint32_t k = 0; k < output.m_Capacity; ++k)
        output.m_Leaves[k].m_ClipID = -1;
    output.m_Duration = 0.0f;
    const uint32_t nodeCount = std::min(tree.m_NodeArray.size(), workspace.m_NodeCount);
    if (nodeCount != 0)
        workspace.m_NodeWeights[0] = 1.0f;
    float weightSum = 0.0f;
    uint32_t k = 0;
    int32_t slot = 0;
    float* c = workspace.m_ChildWeights;
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        const BlendTreeNodeConstant& node = *tree.m_NodeArray[n];
        const float nodeWeight = workspace.m_NodeWeights[n];
        if (node.m_ClipID == kNoParameter)
        {
            // The child weights and the vector scratch have room for m_NodeCount entries, so the
            // number of children is limited to that.
            const uint32_t m = std::min(node.m_ChildIndices.size(), workspace.m_NodeCount);
            if (m == 0)
                continue;
            float x = 0.0f, y = 0.0f;
            const bool hasX = ReadFloatParameter(input, node.m_BlendEventID, x);
            const bool hasY = ReadFloatParameter(input, node.m_BlendEventYID, y);
            const Blend2dDataConstant* data2d = node.m_Blend2dData.Get();
            switch (node.m_BlendType)
            {
            case kBlendTreeSimple1D:
                if (hasX && !node.m_Blend1dData.IsNull())
                    ComputeBlend1dWeights(*node.m_Blend1dData, x, c, m);
                else
                    Fill(c, m, 0.0f); // a missing parameter weighs nothing, not the last node's weights
                break;
            case kBlendTreeSimpleDirectional2D:
            case kBlendTreeFreeformDirectional2D:
            case kBlendTreeFreeformCartesian2D:
                if (!hasX || !hasY || data2d == nullptr)
                    Fill(c, m, 0.0f);
                else if (node.m_BlendType == kBlendTreeSimpleDirectional2D)
                    ComputeBlend2dSimpleDirectionalWeights(*data2d, Vector2f(x, y), c, m);
                else if (node.m_BlendType == kBlendTreeFreeformDirectional2D)
                    ComputeBlend2dFreeformDirectionalWeights(*data2d, Vector2f(x, y), c, m, workspace.m_VectorScratch);
                else
                    ComputeBlend2dFreeformCartesianWeights(*data2d, Vector2f(x, y), c, m, workspace.m_VectorScratch);
                break;
            case kBlendTreeDirect:
                if (!node.m_BlendDirectData.IsNull())
                    ComputeBlendDirectWeights(*node.m_BlendDirectData, input, c, m);
                else
                    Fill(c, m, 0.0f);
                break;
            default: Fill(c, m, 0.0f); break;
            }
            // Weights multiply along the path: a child weight of 0.25 under a node of 0.5 gives
            // 0.125. The value is assigned, not added, so a node is expected to have one parent.
            for (uint32_t i = 0; i < m; ++i)
                if (node.m_ChildIndices[i] < nodeCount)
                    workspace.m_NodeWeights[node.m_ChildIndices[i]] = c[i] * nodeWeight;
            continue;
        }
        if (nodeWeight > 0.0f && k < output.m_Capacity)
        {
            BlendTreeLeaf& leaf = output.m_Leaves[k++];
            leaf.m_Weight = nodeWeight;
            leaf.m_ClipID = static_cast<int32_t>(node.m_ClipID);
            // A node duration of 2 plays the clip at half speed; 0 gives normal speed and no
            // division by zero.
            leaf.m_TimeScale = node.m_Duration != 0.0f ? 1.0f / node.m_Duration : 1.0f;
            leaf.m_Mirror = node.m_Mirror;
            leaf.m_CycleOffset = node.m_CycleOffset;
            leaf.m_ClipSlot = slot;
            // The absolute value lets a negative node duration count by its size, so it cannot
            // shorten the blended duration.
            output.m_Duration += std::fabs(ClipLength(animationSet, node.m_ClipID) * node.m_Duration) * nodeWeight;
            weightSum += nodeWeight;
        }
        // Counts leaves that weigh nothing as well, so the slot of a clip depends on its place in
        // the tree and not on the current weights.
        ++slot;
    }
    // A tree without active leaves gets duration 1 and not 0. Below a full sum the duration is
    // averaged over the weight present: 0.6 collected at a sum of 0.5 becomes 1.2.
    if (weightSum == 0.0f)
        output.m_Duration = 1.0f;
    else if (weightSum < 1.0f)
        output.m_Duration /= weightSum;
}

BlendTreeInput* CreateBlendTreeInput(RuntimeAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(BlendTreeInput), alignof(BlendTreeInput))) BlendTreeInput();
}

void DestroyBlendTreeInput(BlendTreeInput* input, RuntimeAllocator& allocator)
{
    if (input != nullptr)
        allocator.Deallocate(input);
}

BlendTreeOutput* CreateBlendTreeOutput(uint32_t leafCapacity, RuntimeAllocator& allocator)
{
    auto* output = new (allocator.Allocate(sizeof(BlendTreeOutput), alignof(BlendTreeOutput))) BlendTreeOutput();
    if (leafCapacity != 0)
    {
        output->m_Leaves = static_cast<BlendTreeLeaf*>(allocator.Allocate(sizeof(BlendTreeLeaf) * leafCapacity, 4));
        // The allocated memory is raw, so each leaf has to be constructed in place.
        for (uint32_t i = 0; i < leafCapacity; ++i)
            new (output->m_Leaves + i) BlendTreeLeaf();
    }
    output->m_Capacity = leafCapacity;
    return output;
}

void DestroyBlendTreeOutput(BlendTreeOutput* output, RuntimeAllocator& allocator)
{
    if (output == nullptr)
        return;
    // The leaves go first, because the pointer to them is stored in the output.
    if (output->m_Leaves != nullptr)
        allocator.Deallocate(output->m_Leaves);
    allocator.Deallocate(output);
}

BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, RuntimeAllocator& allocator)
{
    auto* workspace = new (allocator.Allocate(sizeof(BlendTreeWorkspace), alignof(BlendTreeWorkspace))) BlendTreeWorkspace();
    workspace->m_NodeCount = nodeCount;
    if (nodeCount == 0)
        return workspace;
    // Zeroed so that a node which no parent has reached reads a weight of 0 and is passed over as
    // a leaf.
    const auto zeroed = [&](size_t bytes) {
        void* memory = allocator.Allocate(bytes, 4);
        std::memset(memory, 0, bytes);
        return memory;
    };
    workspace->m_NodeWeights = static_cast<float*>(zeroed(sizeof(float) * nodeCount));
    workspace->m_ChildWeights = static_cast<float*>(zeroed(sizeof(float) * nodeCount));
    workspace->m_NeighbourScratch = static_cast<uint32_t*>(zeroed(sizeof(uint32_t) * nodeCount));
    workspace->m_VectorScratch = static_cast<Vector2f*>(zeroed(sizeof(Vector2f) * nodeCount));
    return workspace;
}

void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, RuntimeAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (void* array : {static_cast<void*>(workspace->m_NodeWeights), static_cast<void*>(workspace->m_ChildWeights),
                        static_cast<void*>(workspace->m_NeighbourScratch), static_cast<void*>(workspace->m_VectorScratch)})
        if (array != nullptr)
            allocator.Deallocate(array);
    allocator.Deallocate(workspace);
}

// Builds a tree of one leaf, which evaluates to this clip with weight 1 at normal speed. Its parts
// are separate allocations, as DestroyRuntimeBlendTree expects.
BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipID, RuntimeAllocator& allocator)
{
    auto* tree = new (allocator.Allocate(sizeof(BlendTreeConstant), 4)) BlendTreeConstant();
    auto* node = new (allocator.Allocate(sizeof(BlendTreeNodeConstant), 4)) BlendTreeNodeConstant();
    node->m_ClipID = clipID;
    node->m_Duration = 1.0f;
    auto* nodes = new (allocator.Allocate(sizeof(OffsetPtr<BlendTreeNodeConstant>), 4)) OffsetPtr<BlendTreeNodeConstant>();
    nodes->Set(node);
    tree->m_NodeArray.count = 1;
    tree->m_NodeArray.data.Set(nodes);
    return tree;
}

// Frees a tree from the inside out, part by part. Each part must be an allocation of its own from
// this allocator, so a tree that lies within a larger block must not be passed here.
void DestroyRuntimeBlendTree(BlendTreeConstant* tree, RuntimeAllocator& allocator)
{
    if (tree == nullptr)
        return;
    for (const OffsetPtr<BlendTreeNodeConstant>& entry : tree->m_NodeArray)
    {
        BlendTreeNodeConstant* node = entry.Get();
        if (node == nullptr)
            continue;
        FreeArray(node->m_ChildIndices, allocator);
        if (Blend1dDataConstant* data = node->m_Blend1dData.Get())
        {
            FreeArray(data->m_ChildThresholdArray, allocator);
            allocator.Deallocate(data);
        }
        if (Blend2dDataConstant* data = node->m_Blend2dData.Get())
        {
            FreeArray(data->m_ChildPositionArray, allocator);
            FreeArray(data->m_ChildMagnitudeArray, allocator);
            FreeArray(data->m_ChildPairVectorArray, allocator);
            FreeArray(data->m_ChildPairAvgMagInvArray, allocator);
            // The lists live inside the array freed next, so their storage has to go first.
            for (MotionNeighborList& list : data->m_ChildNeighborListArray)
                FreeArray(list.m_NeighborArray, allocator);
            FreeArray(data->m_ChildNeighborListArray, allocator);
            allocator.Deallocate(data);
        }
        if (BlendDirectDataConstant* data = node->m_BlendDirectData.Get())
        {
            FreeArray(data->m_ChildBlendEventIDArray, allocator);
            allocator.Deallocate(data);
        }
        allocator.Deallocate(node);
    }
    FreeArray(tree->m_NodeArray, allocator);
    allocator.Deallocate(tree);
}
