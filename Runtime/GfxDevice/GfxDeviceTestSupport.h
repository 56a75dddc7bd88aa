#pragma once
// Test devices made from the operation list itself:
// - DeviceOnlyTestDevice implements exactly the "device" operations, each answering its neutral
//   value, so every other operation runs on the base;
// - RecordingTestDevice overrides every operation, records its slot in call order (nested calls
//   included) and then runs the base (the neutral value for "device" operations).
#include "Runtime/GfxDevice/GfxDevice.h"

#include <type_traits>
#include <vector>

namespace GfxDeviceTestDetail
{
template <typename T>
T Neutral()
{
    if constexpr (!std::is_void_v<T>)
        return T{};
}

template <typename... Args>
void Ignore(const Args&...)
{
}
} // namespace GfxDeviceTestDetail

class DeviceOnlyTestDevice : public GfxDevice
{
public:
#define GFX_DEVICE_DESTRUCTOR(slot, kind, ...)
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, ...)                                       \
    GFX_DEVICE_IF_DEVICE(                                                                                    \
        kind, ret name params override {                                                                     \
            GfxDeviceTestDetail::Ignore args;                                                                \
            return GfxDeviceTestDetail::Neutral<ret>();                                                      \
        })
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION
};

class RecordingTestDevice : public GfxDevice
{
public:
    std::vector<int> calls;

    void ClearCalls() { calls.clear(); }

#define GFX_DEVICE_DESTRUCTOR(slot, kind, ...)
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, ...)                                       \
    ret name params override                                                                                 \
    {                                                                                                        \
        calls.push_back(slot);                                                                               \
        GFX_DEVICE_IF_DEVICE(kind, GfxDeviceTestDetail::Ignore args;                                         \
                             return GfxDeviceTestDetail::Neutral<ret>();)                                    \
        GFX_DEVICE_IF_BASE(kind, return GfxDevice::name args;)                                               \
        GFX_DEVICE_IF_IGNORED(kind, return GfxDevice::name args;)                                            \
    }
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION
};
