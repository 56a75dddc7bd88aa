#include "Runtime/Animation/AnimationClassRegistration.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Objects/ClassRegistration.h"

void RegisterAnimationClasses()
{
    RegisterClassOfType<Motion>(&NamedObject::s_TypeRecord, "", 207, true, 0, "Motion");
    RegisterClassOfType<AnimationClip>(&Motion::s_TypeRecord, "", 74, false, 0, "AnimationClip");
    RegisterClassOfType<Animation>(&Behaviour::s_TypeRecord, "", Animation::kClassID, false, 0, "Animation");
    // Until the animator's class initialization exists, the blob's former names are
    // registered with the animation classes.
    RegisterControllerConstantRenamedFields();
    RegisterAvatarConstantRenamedFields();
}
