#pragma once
// The object model brought up with the loader's classes registered as well.
#include "Runtime/Loading/LoadingClassRegistration.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

// Listed at static initialization: whichever test of the executable starts the object model
// first, the loader's classes are among those it registers.
inline const bool s_LoadingClassesListed = AddClassListRegistrar(&RegisterLoadingClasses);

inline void EnsureLoadingInitialized()
{
    EnsureObjectModelInitialized();
}
