#include "Runtime/Animation/AnimationClassRegistration.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Bindings/AnimationBindings.h"
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"

// Lives beside the class list, which every executable with the animation classes links.
void RegisterModule_Animation()
{
    ModuleRegistry& registry = GetModuleRegistry();
    registry.internalCallCallbacks.Register(&RegisterICalls_Animation);
    registry.initializeCallbacks.Register(&CreateAnimationModuleInterface);
    registry.cleanupCallbacks.Register(&DestroyAnimationModuleInterface);
}

void RegisterAnimationClasses()
{
    RegisterClassOfType<Animation>(&Behaviour::s_TypeRecord, "", Animation::kClassID, false, 0, "Animation");
    RegisterClassOfType<AnimationClip>(&Motion::s_TypeRecord, "", 74, false, 0, "AnimationClip");
    RegisterClassOfType<RuntimeAnimatorController>(&NamedObject::s_TypeRecord, "", RuntimeAnimatorController::kClassID,
                                                   true, 0, "RuntimeAnimatorController");
    RegisterClassOfType<AnimatorController>(&RuntimeAnimatorController::s_TypeRecord, "", AnimatorController::kClassID,
                                            false, 0, "AnimatorController");
    RegisterClassOfType<Animator>(&DirectorPlayer::s_TypeRecord, "", Animator::kClassID, false, 0, "Animator");
    RegisterAvatarClass();
    RegisterClassOfType<Motion>(&NamedObject::s_TypeRecord, "", 207, true, 0, "Motion");
    RegisterClassOfType<AnimatorOverrideController>(&RuntimeAnimatorController::s_TypeRecord, "",
                                                    AnimatorOverrideController::kClassID, false, 0,
                                                    "AnimatorOverrideController");
}
