// Until the avatar root search lands in the blobs library: no candidate is ever chosen, so the
// Animator binds from its own transform.
#include "Runtime/Animation/Animator/AnimatorSkeletonRoot.h"

Transform* SearchSkeletonRoot(const Skeleton&, const uint32_t*, Transform&, bool)
{
    return nullptr;
}
