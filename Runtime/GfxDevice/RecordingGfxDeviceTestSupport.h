#pragma once
// The null device with a record: every operation is logged with its slot, name and arguments in
// call order and then runs as on the null device. The renderer number and the capabilities are
// set per test (the capabilities are installed as the global record while the device lives and
// the previous record is put back afterwards), and any operation can be told to fail: it then
// answers its neutral value (false, null, 0) without running. Lets texture and shader tests see
// uploads, sampler parameters and renderer-specific branches without a GPU. One thread.
//
// Its operations are compiled once, into GfxDeviceTestSupport (RecordingGfxDeviceTestSupport.cpp),
// which each test, benchmark or fuzz program that draws into it links: inline here, the 224
// operations and their argument formatting would be compiled again in every unit including this.
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

class RecordingGfxDevice : public NullGfxDevice
{
public:
    struct Call
    {
        int slot;
        std::string name;
        std::string arguments; // comma-separated, "?" for records and references to them
    };

    RecordingGfxDevice();
    explicit RecordingGfxDevice(GfxDeviceRenderer renderer);
    RecordingGfxDevice(GfxDeviceRenderer renderer, const GraphicsCaps& caps);
    ~RecordingGfxDevice() override;

    const std::vector<Call>& Calls() const { return m_Calls; }
    void ClearCalls() { m_Calls.clear(); }
    // The calls of one operation, in order.
    std::vector<Call> CallsOf(const std::string& name) const;
    size_t CountOf(const std::string& name) const;
    // The operation answers its neutral value instead of running until told otherwise.
    void FailOperation(const std::string& name, bool fail = true);

#define GFX_DEVICE_DESTRUCTOR(slot, kind, ...)
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, ...) ret name params override;
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION

    // Plays a real device: programs then come only through SetShadersThreadable.
    void SetThreadable(bool threadable) { m_Threadable = threadable; }
    // Recorded with slot -1; the arguments name the stages given ("vertex" -> "1" at index 1).
    // onSetShadersThreadable sees the pointers while they are valid.
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParams* const* params,
                              const uint8_t* const* paramBuffers) override;
    std::function<void(GpuProgram* const*, const GpuProgramParams* const*, const uint8_t* const*)>
        onSetShadersThreadable;

private:
    GraphicsCaps m_SavedCaps;
    std::vector<Call> m_Calls;
    std::set<std::string> m_Failing;
};

// Makes a recording device the calling thread's current device for a scope.
class ScopedCurrentGfxDevice
{
public:
    explicit ScopedCurrentGfxDevice(GfxDevice& device) : m_Previous(GetCurrentGfxDevice())
    {
        SetCurrentGfxDeviceForThread(&device);
    }
    ~ScopedCurrentGfxDevice() { SetCurrentGfxDeviceForThread(m_Previous); }
    ScopedCurrentGfxDevice(const ScopedCurrentGfxDevice&) = delete;
    ScopedCurrentGfxDevice& operator=(const ScopedCurrentGfxDevice&) = delete;

private:
    GfxDevice* m_Previous;
};
