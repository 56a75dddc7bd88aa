#include "Runtime/Mono/MonoClassRegistration.h"

#include "Runtime/Mono/CGProgram.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/Scripting/TextAsset.h"

// Storage of the records; filled by registration.
#define MONO_CLASS(Class, Base, Namespace, ID, Abstract, Flag) TypeRecord Class::s_TypeRecord{};
#define MONO_CLASS_STORED_BELOW(Class, Base, Namespace, ID, Abstract, Flag)
#include "Runtime/Mono/MonoClasses.inc"
#undef MONO_CLASS_STORED_BELOW
#undef MONO_CLASS

void RegisterMonoClasses()
{
#define MONO_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                               \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#define MONO_CLASS_STORED_BELOW MONO_CLASS
#include "Runtime/Mono/MonoClasses.inc"
#undef MONO_CLASS_STORED_BELOW
#undef MONO_CLASS
}
