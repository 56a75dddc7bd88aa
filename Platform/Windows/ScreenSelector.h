#pragma once
// Stand-in of the start-up screen selector: it is never shown and the user never quits from it.
#include "Platform/Host/StandInCalls.h"

inline bool ShowScreenSelector()
{
    return host::StandInAnswer("ShowScreenSelector");
}
