#include "Runtime/Player/PlayerClassRegistration.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/AssetBundleUnloading.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Objects/TimeManager.h"

// Storage of the records; filled by registration.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag) TypeRecord Class::s_TypeRecord{};
#include "Runtime/Player/PlayerClasses.inc"
#undef ENGINE_CLASS

void RegisterPlayerClasses()
{
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                             \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Player/PlayerClasses.inc"
#undef ENGINE_CLASS
    // The bundle loader undoes a bundle it created through the player's unload.
    InstallAssetBundleUnloading();
}

// The lower libraries that name this library's classes by id keep their own constants (they may
// not include this list); a changed id here fails the build.
#include "Runtime/Player/PlayerClassIDs.h"
#include "Runtime/Objects/TimeManager.h"

static_assert(PlayerClassPersistentID("TimeManager") == kTimeManagerClassID, "a lower library names this class by a persistent id its list no longer gives");

