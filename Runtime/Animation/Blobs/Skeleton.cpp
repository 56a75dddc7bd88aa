/*
 * Checks skeletons and poses before their indices and arrays are used, stopping at the first fault
 * and describing it in reason, which stays untouched on success.
 */
#include "Runtime/Animation/Blobs/Skeleton.h"

#include "Runtime/Core/Utilities/Word.h"

bool ValidateSkeleton(const Skeleton& skeleton, const char* what, core::string& reason)
{
    // Must precede the loop, which dereferences m_Node. An empty skeleton passes with null
    // pointers.
    if (skeleton.m_Count != 0 && (skeleton.m_Node.IsNull() || skeleton.m_ID.IsNull()))
    {
        reason = Format("the nodes of %s are missing", what);
        return false;
    }
    if (skeleton.m_AxesCount != 0 && skeleton.m_AxesArray.IsNull())
    {
        reason = Format("the axes of %s are missing", what);
        return false;
    }
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        const Node& node = skeleton.m_Node[i];
        // Node 0 is the only root; every other parent comes before its child.
        const bool parentValid = i == 0 ? node.m_ParentId == -1 : node.m_ParentId >= 0 && uint32_t(node.m_ParentId) < i;
        if (!parentValid)
        {
            reason = Format("m_ParentId %d of node %u of %s is out of range", node.m_ParentId, i, what);
            return false;
        }
        // -1 means no axes. With an axes count of 2, indices 0 and 1 pass while 2 and -2 are
        // refused.
        if (node.m_AxesId != -1 && (node.m_AxesId < 0 || uint32_t(node.m_AxesId) >= skeleton.m_AxesCount))
        {
            reason = Format("m_AxesId %d of node %u of %s is out of range", node.m_AxesId, i, what);
            return false;
        }
    }
    return true;
}

bool ValidateSkeletonPose(const SkeletonPose& pose, const Skeleton* skeleton, const char* what, core::string& reason)
{
    // Without a skeleton only an empty pose passes; a skeleton of 3 nodes accepts 0 or 3
    // transforms, and 3 need a non-null array.
    const uint32_t expected = skeleton != nullptr ? skeleton->m_Count : 0;
    // An empty pose stands for none: a stored constant always holds a pose record.
    if ((pose.m_Count != 0 && pose.m_Count != expected) || (pose.m_Count != 0 && pose.m_X.IsNull()))
    {
        reason = Format("%s has %u transforms for %u nodes", what, pose.m_Count, expected);
        return false;
    }
    return true;
}
