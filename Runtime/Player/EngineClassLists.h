#pragma once
// The class lists of the libraries above the object model, lowest library first: a new
// subsystem with classes of its own adds its list here, never to the object model's.
#include "Runtime/Loading/LoadingClassRegistration.h"
#include "Runtime/Objects/ClassRegistration.h"

inline void AddEngineClassLists()
{
    AddClassListRegistrar(&RegisterLoadingClasses);
}
