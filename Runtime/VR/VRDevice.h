#pragma once
// The active VR device as the graphics device layer reaches it, until the VR module lands: the
// module publishes its device through the module slot (SetVRDevice) and GetVRDevice answers
// null while none is loaded. Rendering-thread events reach the device on the thread that
// executes graphics commands.
#include "Runtime/Objects/ModuleInterfaceSlots.h"

class VRDevice
{
public:
    virtual ~VRDevice() = default;
    // A plug-in event forwarded by the graphics device, in command order.
    virtual void* OnGfxThreadEvent(int eventType, void* data) = 0;
};
