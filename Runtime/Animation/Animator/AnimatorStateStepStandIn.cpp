// Stand-in for the state step and root motion until they land: the state job calls StateStep,
// which evaluates nothing yet; the main thread's root motion step does nothing.
#include "Runtime/Animation/Animator/Animator.h"

void Animator::StateStep(float)
{
}

void Animator::ApplyRootMotion()
{
}
