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
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                             \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Animation/AnimationClasses.inc"
#undef ENGINE_CLASS
}

// The lower libraries that name this library's classes by id keep their own constants (they may
// not include this list); a changed id here fails the build.
#include "Runtime/Loading/LoadingReferencedClassIDs.h"
#include "Runtime/Animation/AnimationClassIDs.h"

static_assert(AnimationClassPersistentID("AnimationClip") == LoadingReferencedClassIDs::kAnimationClip, "a lower library names this class by a persistent id its list no longer gives");

