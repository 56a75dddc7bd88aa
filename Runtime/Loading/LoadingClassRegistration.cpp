/*
 * Compiles the loader's class list into type records and registers them. The list is included with
 * two different bodies for the same macro: the first defines each class's static record, the
 * second makes one registration call per class inside RegisterLoadingClasses. Adding a class to
 * the list therefore extends both, and its header must be included here.
 */
#include "Runtime/Loading/LoadingClassRegistration.h"

#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/LevelGameManagers.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/NamedObject.h"

// Storage of the records; filled by registration.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag) TypeRecord Class::s_TypeRecord{};
#include "Runtime/Loading/LoadingClasses.inc"
#undef ENGINE_CLASS

void RegisterLoadingClasses()
{
// Each class is linked to its parent by the address of the parent's record, so Base has to be a
// class with its own s_TypeRecord. The name passed is the class's spelling in the list.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                            \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Loading/LoadingClasses.inc"
#undef ENGINE_CLASS
}

// The lower libraries that name this library's classes by id keep their own constants (they may
// not include this list); a changed id here fails the build.
#include "Runtime/Objects/UnloadUnusedAssetsClassIDs.h"
#include "Runtime/Loading/LoadingClassIDs.h"
#include "Runtime/Objects/DestroyObject.h"

// Two lower headers each keep their own AssetBundle constant, so the id is checked against both.
static_assert(LoadingClassPersistentID("AssetBundle") == kAssetBundleClassID, "a lower library names this class by a persistent id its list no longer gives");
static_assert(LoadingClassPersistentID("AssetBundle") == UnloadUnusedAssetsClassIDs::kAssetBundle, "a lower library names this class by a persistent id its list no longer gives");
static_assert(LoadingClassPersistentID("ResourceManager") == UnloadUnusedAssetsClassIDs::kResourceManager, "a lower library names this class by a persistent id its list no longer gives");
static_assert(LoadingClassPersistentID("PreloadData") == UnloadUnusedAssetsClassIDs::kPreloadData, "a lower library names this class by a persistent id its list no longer gives");
