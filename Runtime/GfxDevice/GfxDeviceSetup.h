#pragma once
// Stand-in of the device selection state the player's main routine touches: the device options
// are read, batch mode forces a renderer type, and the main device goes at shutdown. Main thread.
#include "Platform/Host/StandInCalls.h"

#include <string>

inline int& RequestedGfxRendererSlot()
{
    static int requested = -1; // -1: none forced
    return requested;
}

inline void ParseGfxDeviceOptions()
{
    host::StandInAnswer("ParseGfxDeviceOptions");
}

inline void SetRequestedGfxRenderer(int type)
{
    host::StandInAnswer("SetRequestedGfxRenderer", true, std::to_string(type));
    RequestedGfxRendererSlot() = type;
}

inline int GetRequestedGfxRenderer()
{
    return RequestedGfxRendererSlot();
}

inline void DestroyMainGfxDevice()
{
    host::StandInAnswer("DestroyMainGfxDevice");
}
