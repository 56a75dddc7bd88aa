#include "Runtime/Animation/AnimationClassRegistration.h"

#include "Runtime/Animation/Motion.h"
#include "Runtime/Objects/ClassRegistration.h"

void RegisterAnimationClasses()
{
    RegisterClassOfType<Motion>(&NamedObject::s_TypeRecord, "", 207, true, 0, "Motion");
}
