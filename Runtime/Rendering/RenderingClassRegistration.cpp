#include "Runtime/Rendering/RenderingClassRegistration.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Light.h"

void RegisterRenderingClasses()
{
#define RENDERING_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                          \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Rendering/RenderingClasses.inc"
#undef RENDERING_CLASS
}
