/*
 * Packs the options into a component record whose setup callback later pushes them into the live
 * Animator through its setters. No Animator is touched until that callback runs.
 */
#include "Tools/DataFolderBuilder/AnimatorBuilder.h"

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"

DataFolderComponent MakeBuilderAnimator(const BuilderAnimatorOptions& options)
{
    DataFolderComponent component;
    component.root = options.root;
    component.className = "Animator";
    // The options are captured by value because the callback outlives this call. The avatar and
    // controller inside are still raw pointers, so both objects must live until it has run.
    component.setup = [options](Component& made)
    {
        // The root is inactive while it is set up, so nothing binds here.
        Animator& animator = static_cast<Animator&>(made);
        animator.SetAvatar(options.avatar);
        animator.SetRuntimeAnimatorController(options.controller);
        animator.SetCullingMode(options.cullingMode);
        animator.SetUpdateMode(options.updateMode);
        animator.SetApplyRootMotion(options.applyRootMotion);
        animator.SetLinearVelocityBlending(options.linearVelocityBlending);
        animator.SetHasTransformHierarchy(options.hasTransformHierarchy);
        animator.SetAllowConstantClipSamplingOptimization(options.allowConstantClipSamplingOptimization);
        animator.SetEnabled(options.enabled);
    };
    return component;
}
