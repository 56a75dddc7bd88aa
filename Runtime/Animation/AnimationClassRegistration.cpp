#include "Runtime/Animation/AnimationClassRegistration.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"

namespace
{
class AnimationModule final : public AnimationModuleInterface
{
public:
    void RegisterCustomBinding(int32_t classID, int32_t customType, CustomBindingHandler* handler) override
    {
        GetAnimationBindingRegistry().RegisterCustomBinding(classID, customType, handler);
    }
};
AnimationModule* s_Module = nullptr;
} // namespace

void CreateAnimationModuleInterface()
{
    if (s_Module == nullptr)
        s_Module = NIMBO_NEW(AnimationModule, kMemAnimation);
    SetAnimationInterface(s_Module);
}

void DestroyAnimationModuleInterface()
{
    if (GetAnimationInterface() == s_Module)
        SetAnimationInterface(nullptr);
    NIMBO_DELETE(s_Module, kMemAnimation);
    s_Module = nullptr;
}

// Lives beside the class list, which every executable with the animation classes links.
void RegisterModule_Animation()
{
    ModuleRegistry& registry = GetModuleRegistry();
    registry.initializeCallbacks.Register(&CreateAnimationModuleInterface);
    registry.cleanupCallbacks.Register(&DestroyAnimationModuleInterface);
}

void RegisterAnimationClasses()
{
    RegisterClassOfType<Motion>(&NamedObject::s_TypeRecord, "", 207, true, 0, "Motion");
    RegisterClassOfType<AnimationClip>(&Motion::s_TypeRecord, "", 74, false, 0, "AnimationClip");
    RegisterAvatarClass();
    RegisterClassOfType<Animation>(&Behaviour::s_TypeRecord, "", Animation::kClassID, false, 0, "Animation");
    // Until the animator's class initialization exists, the blob's former names are
    // registered with the animation classes.
    RegisterControllerConstantRenamedFields();
    RegisterAvatarConstantRenamedFields();
}
