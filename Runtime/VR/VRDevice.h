#pragma once
// Least form of the VR device interface until the VR subsystem lands: the one request the
// quality settings make. The active device sits in the module slot GetVRDevice (null: none).
#include "Runtime/Objects/ModuleInterfaceSlots.h"

class VRDevice
{
public:
    virtual ~VRDevice() = default;
    // Recreates the device's output window (after a multisampling or vertical-sync change).
    virtual void RequestWindowRecreate() = 0;
};
