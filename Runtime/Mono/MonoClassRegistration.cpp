#include "Runtime/Mono/MonoClassRegistration.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/ClassRegistration.h"

// Storage of the records; filled by registration.
#define MONO_CLASS(Class, Base, Namespace, ID, Abstract, Flag) TypeRecord Class::s_TypeRecord{};
#include "Runtime/Mono/MonoClasses.inc"
#undef MONO_CLASS

void RegisterMonoClasses()
{
#define MONO_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                               \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Mono/MonoClasses.inc"
#undef MONO_CLASS
}
