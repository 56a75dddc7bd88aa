#pragma once
// The object model brought up with every class list the player links (the loader's and the
// player's own), as player initialization registers them.
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/EngineClassLists.h"

inline void EnsurePlayerClassesInitialized()
{
    AddEngineClassLists();
    EnsureObjectModelInitialized();
}
