/*
 * Lists the transforms from the search root down in pre-order, scores them in turn and keeps the
 * best. With a transform hierarchy the score comes from a recursive walk that matches path hashes
 * level by level; without one, from comparing name hashes with the direct children. An unfinished
 * CRC register is handed from level to level, so a path grows by one name without hashing its
 * beginning again.
 */
#include "Runtime/Animation/Blobs/AvatarRootSearch.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
constexpr uint32_t kPathCrcStart = 0xFFFFFFFFu;

void CollectRootCandidates(Transform& transform, dynamic_array<Transform*>& candidates)
{
    candidates.push_back(&transform);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectRootCandidates(transform.GetChild(i), candidates);
}

// The skeleton nodes below node parent found at their paths below transform. Children searched
// from the one after the last match, so a hierarchy in node order matches at the first probe.
// Parents come before their nodes in a skeleton, so the walk goes down the node table and ends.
int CountSkeletonMatches(const Skeleton& skeleton, const Transform& transform, uint32_t parent, uint32_t crcRegister)
{
    int sum = 0;
    int found = 0;
    const int childCount = transform.GetChildrenCount();
    if (childCount == 0)
        return 0;
    for (uint32_t node = parent; node < skeleton.m_Count; ++node)
    {
        if (skeleton.m_Node[node].m_ParentId != int32_t(parent))
            continue;
        const uint32_t id = skeleton.m_ID[node];
        for (int j = 0; j < childCount; ++j)
        {
            // The probe starts at the number of matches so far and wraps around. With nodes Spine,
            // LeftLeg, RightLeg and children RightLeg, Spine, LeftLeg, the last search starts at
            // child 2 and finds RightLeg at (2 + 1) % 3 = 0.
            const Transform& child = transform.GetChild((found + j) % childCount);
            const uint32_t childRegister = AppendPathCrc(crcRegister, child.GetName());
            if (~childRegister == id)
            {
                // The walk goes on only below a match, so a node that is not found takes its whole
                // subtree out of the score.
                sum += 1 + CountSkeletonMatches(skeleton, child, node, childRegister);
                ++found;
                break;
            }
        }
    }
    return sum;
}

int CountNamedChildren(const BlobArray<uint32_t>& nameIds, const Transform& transform)
{
    int count = 0;
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        const uint32_t name = ComputeCRC32OfString(transform.GetChild(i).GetName());
        for (uint32_t id : nameIds)
            count += id == name ? 1 : 0;
    }
    return count;
}
} // namespace

uint32_t AppendPathCrc(uint32_t crcRegister, const char* name)
{
    if (crcRegister != kPathCrcStart)
        crcRegister = AppendCRC32OfString(crcRegister, "/");
    return AppendCRC32OfString(crcRegister, name);
}

Transform* SearchSkeletonRoot(const Skeleton& skeleton, const BlobArray<uint32_t>& nameIds, Transform& searchRoot,
                              bool hasTransformHierarchy, size_t* scored)
{
    dynamic_array<Transform*> candidates(kMemTempAlloc);
    candidates.reserve(2 * size_t(skeleton.m_Count));
    CollectRootCandidates(searchRoot, candidates);

    Transform* best = nullptr;
    int bestScore = 0;
    const size_t count = candidates.size();
    size_t i = 0;
    for (; i < count; ++i)
    {
        // Node 0 stands for the candidate itself, so the candidate's own name is not compared.
        const int score = hasTransformHierarchy ? CountSkeletonMatches(skeleton, *candidates[i], 0, kPathCrcStart)
                                                : CountNamedChildren(nameIds, *candidates[i]);
        // A score of 0 never passes, which leaves best null when nothing matches.
        if (score > bestScore)
        {
            bestScore = score;
            best = candidates[i];
        }
        // A transform scores through those below it, which follow it in the list. With 4
        // candidates and a score of 2 at i = 1, two are left and the next has at most one below
        // it, so the search stops.
        if (size_t(bestScore) >= count - i - 1)
            break;
    }
    if (scored != nullptr)
        *scored = i < count ? i + 1 : count;
    return best;
}
