#include "Runtime/Mono/MonoClassRegistration.h"

#include "Runtime/Mono/CGProgram.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/Scripting/TextAsset.h"

// Storage of the records; filled by registration.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag) TypeRecord Class::s_TypeRecord{};
#define ENGINE_CLASS_STORED_BELOW(Class, Base, Namespace, ID, Abstract, Flag)
#include "Runtime/Mono/MonoClasses.inc"
#undef ENGINE_CLASS_STORED_BELOW
#undef ENGINE_CLASS

void RegisterMonoClasses()
{
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                               \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#define ENGINE_CLASS_STORED_BELOW ENGINE_CLASS
#include "Runtime/Mono/MonoClasses.inc"
#undef ENGINE_CLASS_STORED_BELOW
#undef ENGINE_CLASS
}
