/*
 * Expands the class list in MonoClasses.inc three times, giving its row macros a new meaning each
 * time: storage for the type records, the registration calls, and a compile-time table of rows.
 * The asserts at the end look a class up in that table and compare its id with the constants lower
 * libraries keep.
 */
#include "Runtime/Mono/MonoClassRegistration.h"

#include "Runtime/Mono/CGProgram.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/Scripting/TextAsset.h"

// Storage of the records; filled by registration.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag) TypeRecord Class::s_TypeRecord{};
// Expands to nothing, so a row of this kind is registered below but gets no storage here; a second
// definition of the same static member would fail to link.
#define ENGINE_CLASS_STORED_BELOW(Class, Base, Namespace, ID, Abstract, Flag)
#include "Runtime/Mono/MonoClasses.inc"
#undef ENGINE_CLASS_STORED_BELOW
#undef ENGINE_CLASS

void RegisterMonoClasses()
{
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                               \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
// Both kinds of row register the same way; they differ only in where their record is stored.
#define ENGINE_CLASS_STORED_BELOW ENGINE_CLASS
#include "Runtime/Mono/MonoClasses.inc"
#undef ENGINE_CLASS_STORED_BELOW
#undef ENGINE_CLASS
}

// The lower libraries that name this library's classes by id keep their own constants (they may
// not include this list); a changed id here fails the build.
#include "Runtime/Loading/LoadingReferencedClassIDs.h"
#include "Runtime/Objects/UnloadUnusedAssetsClassIDs.h"
#include "Runtime/Objects/EngineClassList.h"

#pragma push_macro("ENGINE_CLASS_STORED_BELOW")
#undef ENGINE_CLASS_STORED_BELOW
// The pushes keep the definitions that were in force before this table, and the pops bring them
// back.
#define ENGINE_CLASS_STORED_BELOW ENGINE_CLASS_ROW
#pragma push_macro("ENGINE_CLASS")
#undef ENGINE_CLASS
#define ENGINE_CLASS ENGINE_CLASS_ROW
inline constexpr EngineClassRow kMonoClassRowsReferencedBelow[] = {
#include "Runtime/Mono/MonoClasses.inc"
};
#undef ENGINE_CLASS
#pragma pop_macro("ENGINE_CLASS")
#undef ENGINE_CLASS_STORED_BELOW
#pragma pop_macro("ENGINE_CLASS_STORED_BELOW")
static_assert(EngineClassPersistentID(kMonoClassRowsReferencedBelow, "MonoScript") == LoadingReferencedClassIDs::kMonoScript, "a lower library names this class by a persistent id its list no longer gives");
static_assert(EngineClassPersistentID(kMonoClassRowsReferencedBelow, "MonoScript") == UnloadUnusedAssetsClassIDs::kMonoScript, "a lower library names this class by a persistent id its list no longer gives");
