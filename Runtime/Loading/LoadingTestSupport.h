#pragma once
// The object model brought up with the loader's classes registered as well.
#include "Runtime/Loading/LoadingClassRegistration.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

inline void EnsureLoadingInitialized()
{
    AddClassListRegistrar(&RegisterLoadingClasses);
    EnsureObjectModelInitialized();
}
