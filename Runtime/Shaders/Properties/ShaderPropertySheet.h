#pragma once
// The typed shader property sheet as the device layer sees it until the shaders subsystem lands:
// a shared, reference-counted block of shader property values. The device only passes sheets
// on, so nothing here adds or reads a property. References may be taken and dropped from any
// thread; the contents belong to one thread at a time.
#include "Runtime/Meshes/SharedObject.h"

class ShaderPropertySheet : public SharedObject
{
public:
    explicit ShaderPropertySheet(MemoryLabel label) : SharedObject(label) {}

    int GetPropertyCount() const { return 0; }
    bool IsEmpty() const { return GetPropertyCount() == 0; }
};
