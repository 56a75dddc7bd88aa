#include "Runtime/Shaders/ShaderClassRegistration.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

void RegisterShaderClasses()
{
#define SHADER_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                             \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Shaders/ShaderClasses.inc"
#undef SHADER_CLASS
}
