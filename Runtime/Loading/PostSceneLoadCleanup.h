#pragma once
// Stand-in of the clean-up step that scene loading runs on the main thread once a loaded scene is
// integrated: here only its core part, forgetting which messages were logged once. Main thread only.
#include "Runtime/Core/Logging/LogAssert.h"

inline void PostSceneLoadCleanup()
{
    ClearLoggedOnceMessages();
}
