#pragma once
// GpuProgram: the base of every device's compiled programs, one program per shader stage. A
// device derives its program classes from it, sets the stage and marks a program it failed to
// build as not supported; the program is applied by the device that made it, on the thread
// that executes that device's commands, and destroyed through GfxDevice::DestroyGpuProgram.
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GpuProgram
{
public:
    GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;
    virtual ~GpuProgram() = default;

    virtual bool IsSupported() const { return !m_NotSupported; }
    // Binds the program with the values of a parameter buffer written for params.
    virtual void ApplyGpuProgram(const GpuProgramParams& params, const uint8_t* buffer) = 0;

    int GetStage() const { return m_Stage; }

protected:
    int32_t m_Stage = -1; // a ShaderType once a device class sets it
    bool m_NotSupported = false;
    uint8_t m_Reserved = 0;
    int32_t m_DeviceWord = 1;                                 // device use
    int32_t m_Bindings[8] = {-1, -1, -1, -1, -1, -1, -1, -1}; // device use
};
