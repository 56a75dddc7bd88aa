/*
 * Supplies a mesh's skinning data in the forms its users need: bone weights cut down to one or two
 * bones, vertex buffers holding them, and a box per bone. Each result is built on first request
 * and cached. The reduced weights sit in the shared payload, while the buffers, the highest bone
 * index and the bone boxes belong to the mesh. Buffers are filled from the reduced weights, and
 * the bone boxes are computed only after the bone indices have been checked against the bind
 * poses.
 */
#include "Runtime/Meshes/MeshSkin.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <algorithm>
#include <cstring>

namespace
{
// Copies the bytes instead of casting the pointer, so the position needs no particular alignment
// within its stride.
Vector3f ReadPosition(const uint8_t* positions, uint32_t stride, uint32_t vertex)
{
    Vector3f p;
    std::memcpy(&p, positions + size_t(stride) * vertex, sizeof(p));
    return p;
}

// Short scratch arrays live on the stack, longer ones in a temporary block.
constexpr size_t kStackScratchBytes = 1999;
} // namespace

// Returns a pointer into the payload's arrays, so it is valid only while those arrays stay
// unchanged. The record type depends on the argument: BoneInfluence for 4, BoneInfluence2 for 2, a
// bare int32_t index for 1, and null for other values or a mesh without weights.
const void* Mesh::GetBoneWeights(int bonesPerVertex)
{
    SharedMeshData& data = *m_SharedMeshData;
    if (data.m_BoneWeights.empty())
        return nullptr;
    const size_t count = data.m_BoneWeights.size();
    switch (bonesPerVertex)
    {
        case 4: return data.m_BoneWeights.data();
        case 1:
            // An empty array means not built yet. That is unambiguous because the source weights
            // are known to be non-empty here.
            if (data.m_BoneWeights1.empty())
            {
                // Left uninitialised because the loop writes every element. The weight is dropped:
                // a single bone has full influence.
                data.m_BoneWeights1.resize_uninitialized(count);
                for (size_t i = 0; i < count; ++i)
                    data.m_BoneWeights1[i] = data.m_BoneWeights[i].boneIndex[0];
            }
            return data.m_BoneWeights1.data();
        case 2:
            if (data.m_BoneWeights2.empty())
            {
                data.m_BoneWeights2.resize_uninitialized(count);
                for (size_t i = 0; i < count; ++i)
                {
                    const BoneInfluence& in = data.m_BoneWeights[i];
                    BoneInfluence2& out = data.m_BoneWeights2[i];
                    // The two kept weights are rescaled to sum to one. For example 0.5 and 0.25
                    // sum to 0.75 and become about 0.667 and 0.333.
                    const float sum = in.weight[0] + in.weight[1];
                    out.boneIndex[0] = in.boneIndex[0];
                    out.boneIndex[1] = in.boneIndex[1];
                    if (sum == 0.0f)
                    {
                        // No share to renormalise: the vertex follows its first bone.
                        out.weight[0] = 1.0f;
                        out.weight[1] = 0.0f;
                        continue;
                    }
                    const float r = 1.0f / sum;
                    out.weight[0] = in.weight[0] * r;
                    out.weight[1] = in.weight[1] * r;
                }
            }
            return data.m_BoneWeights2.data();
        default: return nullptr;
    }
}

GfxBuffer* Mesh::GetSkinWeightsBuffer(int bonesPerVertex)
{
    // Maps 1, 2 and 4 bones to slots 0, 1 and 2; other counts have no buffer.
    const int slot = bonesPerVertex == 1 ? 0 : bonesPerVertex == 2 ? 1 : bonesPerVertex == 4 ? 2 : -1;
    if (slot < 0)
        return nullptr;
    // A filled slot is returned as it is, so changed weights reach the buffer only once the slot
    // has been reset to null.
    if (m_SkinWeightsBuffers[slot] != nullptr)
        return m_SkinWeightsBuffers[slot];
    const void* weights = GetBoneWeights(bonesPerVertex);
    GfxDevice* device = GetCurrentOrMainGfxDevice();
    // Nothing is stored on failure, so a later call tries again once weights and a device exist.
    if (weights == nullptr || device == nullptr)
        return nullptr;
    // The same records the CPU kernels read: weights, then indices (the index alone for one bone).
    const size_t recordSize = bonesPerVertex == 1 ? sizeof(int32_t) : bonesPerVertex == 2 ? sizeof(BoneInfluence2)
                                                                                           : sizeof(BoneInfluence);
    GfxBuffer* buffer = device->CreateVertexBuffer();
    // The record size must match the type GetBoneWeights returned for the same count, or the
    // upload would read the wrong number of bytes.
    device->UpdateBuffer(buffer, 0, 0, recordSize * m_SharedMeshData->m_BoneWeights.size(), weights, 0);
    m_SkinWeightsBuffers[slot] = buffer;
    return buffer;
}

void Mesh::ReleaseDerivedBoneWeights()
{
    // The derived weights live in the payload, which others may hold: only a private one drops them.
    if (m_SharedMeshData->GetRefCount() != 1)
        return;
    // Swapping with an empty temporary frees the storage as well as the contents, and the
    // emptiness makes the next GetBoneWeights call rebuild the array.
    dynamic_array<BoneInfluence2>(m_SharedMeshData->m_BoneWeights2.get_memory_label()).swap(m_SharedMeshData->m_BoneWeights2);
    dynamic_array<int32_t>(m_SharedMeshData->m_BoneWeights1.get_memory_label()).swap(m_SharedMeshData->m_BoneWeights1);
}

// Scans the weights once and keeps the result in m_MaxBoneIndex: -1 means not scanned, -2 means a
// negative index was found, and anything else is the highest index. With a highest index of 7, a
// bone count of 8 passes and 7 fails.
bool Mesh::CheckBoneIndicesInRange(int boneCount)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex != -1)
        return m_MaxBoneIndex < boneCount;
    // Stays -2 when a negative index turns up, so that every later call fails fast.
    m_MaxBoneIndex = -2;
    int32_t largest = 0;
    // Covers all four slots of each vertex, including those whose weight is zero.
    for (const BoneInfluence& influence : m_SharedMeshData->m_BoneWeights)
        for (int32_t index : influence.boneIndex)
        {
            if (index < 0)
                return false;
            largest = std::max(largest, index);
        }
    m_MaxBoneIndex = largest;
    return largest < boneCount;
}

const dynamic_array<MinMaxAABB>& Mesh::GetBonesBounds()
{
    const dynamic_array<Matrix4x4f>& bindPoses = m_SharedMeshData->m_BindPose;
    const int boneCount = int(bindPoses.size());
    // A matching size marks the cache as valid; a mesh with no bones therefore returns its empty
    // array at once.
    if (m_CachedBonesAABB.size() == size_t(boneCount))
        return m_CachedBonesAABB;
    if (!CheckBoneIndicesInRange(boneCount))
    {
        LogMeshError("Bone influences index is not within the number of bones.");
        // Emptied so that the size does not match the bone count: the next call checks again, and
        // callers get no boxes.
        dynamic_array<MinMaxAABB>(m_CachedBonesAABB.get_memory_label()).swap(m_CachedBonesAABB);
        return m_CachedBonesAABB;
    }
    m_CachedBonesAABB.resize_initialized(size_t(boneCount), MinMaxAABB());
    // Without weights there is nothing to put in the boxes: they stay empty.
    const Cursor positions = GetPositionStream();
    const dynamic_array<BoneInfluence>& weights = m_SharedMeshData->m_BoneWeights;
    if (weights.empty() || positions.pointer == nullptr)
        return m_CachedBonesAABB;
    // The smaller of the two counts keeps the loops inside both the position and the weight
    // arrays.
    const uint32_t vertexCount = uint32_t(std::min<size_t>(GetVertexCount(), weights.size()));
    ComputeBonesBounds(bindPoses.data(), boneCount, positions.pointer, positions.stride, weights.data(), vertexCount,
                       m_Shapes->data.vertices.data(), m_Shapes->data.vertices.size(), m_CachedBonesAABB.data());
    return m_CachedBonesAABB;
}

// Widens the caller's boxes, one per bone, by each influenced vertex in that bone's bind space.
// The boxes are not reset here, so they must start out empty for a fresh result.
void ComputeBonesBounds(const Matrix4x4f* bindPoses, int boneCount, const uint8_t* positions, uint32_t positionStride,
                        const BoneInfluence* weights, uint32_t vertexCount, const BlendShapeVertex* blendVertices,
                        size_t blendVertexCount, MinMaxAABB* boxes)
{
    if (weights == nullptr || positions == nullptr || bindPoses == nullptr || boneCount <= 0)
        return;
    // A slot counts only with a positive weight and a bone inside the array, which also guards the
    // indexing of boxes and bindPoses below.
    auto influenced = [&](const BoneInfluence& influence, int slot) {
        const int32_t bone = influence.boneIndex[slot];
        return influence.weight[slot] > 0.0f && bone >= 0 && bone < boneCount;
    };
    if (blendVertices == nullptr || blendVertexCount == 0)
    {
        for (uint32_t i = 0; i < vertexCount; ++i)
        {
            const Vector3f p = ReadPosition(positions, positionStride, i);
            for (int j = 0; j < 4; ++j)
                if (influenced(weights[i], j))
                {
                    const int32_t bone = weights[i].boneIndex[j];
                    boxes[bone].Encapsulate(bindPoses[bone].MultiplyPoint3(p));
                }
        }
        return;
    }

    // Each vertex's box over all frames: every target position of the vertex widens it.
    const size_t bytes = size_t(vertexCount) * sizeof(Vector3f);
    // With 12-byte vectors, 1999 / 12 gives room for 166 vertices. 167 would need 2004 bytes and
    // go to the temporary block, so the byte test and the array size agree.
    Vector3f stackMin[kStackScratchBytes / sizeof(Vector3f)];
    Vector3f stackMax[kStackScratchBytes / sizeof(Vector3f)];
    const bool onStack = bytes <= kStackScratchBytes;
    Vector3f* minimum = onStack ? stackMin : static_cast<Vector3f*>(NIMBO_MALLOC(kMemTempAlloc, bytes));
    Vector3f* maximum = onStack ? stackMax : static_cast<Vector3f*>(NIMBO_MALLOC(kMemTempAlloc, bytes));
    // Both ends start at the base position, so a vertex without blend targets contributes just
    // that point.
    for (uint32_t i = 0; i < vertexCount; ++i)
        minimum[i] = maximum[i] = ReadPosition(positions, positionStride, i);
    for (size_t k = 0; k < blendVertexCount; ++k)
    {
        const BlendShapeVertex& target = blendVertices[k];
        // Targets for vertices beyond the range handled here are skipped, as they have no scratch
        // entry.
        if (target.index >= vertexCount)
            continue;
        // The target holds an offset from the base position: base (1, 0, 0) with offset (0, 2, 0)
        // stretches the box from (1, 0, 0) to (1, 2, 0).
        const Vector3f p = ReadPosition(positions, positionStride, target.index) + target.vertex;
        Vector3f& lo = minimum[target.index];
        Vector3f& hi = maximum[target.index];
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    for (uint32_t i = 0; i < vertexCount; ++i)
        for (int j = 0; j < 4; ++j)
            if (influenced(weights[i], j))
            {
                const int32_t bone = weights[i].boneIndex[j];
                boxes[bone].Encapsulate(bindPoses[bone].MultiplyPoint3(minimum[i]));
                boxes[bone].Encapsulate(bindPoses[bone].MultiplyPoint3(maximum[i]));
            }
    // Tests the same flag that chose the storage, so stack arrays are not passed to the allocator.
    if (!onStack)
    {
        NIMBO_FREE(kMemTempAlloc, minimum);
        NIMBO_FREE(kMemTempAlloc, maximum);
    }
}
