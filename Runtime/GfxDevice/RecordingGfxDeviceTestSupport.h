#pragma once
// The null device with a record: every operation is logged with its slot, name and arguments in
// call order and then runs as on the null device. The renderer number and the capabilities are
// set per test (the capabilities are installed as the global record while the device lives and
// the previous record is put back afterwards), and any operation can be told to fail: it then
// answers its neutral value (false, null, 0) without running. Lets texture and shader tests see
// uploads, sampler parameters and renderer-specific branches without a GPU. One thread.
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace RecordingGfxDeviceDetail
{
template <typename T>
std::string FormatArgument(const T& value)
{
    using Plain = std::remove_cvref_t<T>;
    if constexpr (std::is_same_v<Plain, bool>)
        return value ? "true" : "false";
    else if constexpr (std::is_floating_point_v<Plain>)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
        return text;
    }
    else if constexpr (std::is_integral_v<Plain>)
        return std::to_string(value);
    else if constexpr (std::is_enum_v<Plain>)
        return std::to_string(static_cast<std::underlying_type_t<Plain>>(value));
    else if constexpr (std::is_same_v<Plain, TextureID> || std::is_same_v<Plain, ComputeBufferID>)
        return std::to_string(value.m_ID);
    else if constexpr (std::is_same_v<Plain, RectInt>)
        return "(" + std::to_string(value.x) + " " + std::to_string(value.y) + " " + std::to_string(value.width) +
               " " + std::to_string(value.height) + ")";
    else if constexpr (std::is_pointer_v<Plain>)
        return value == nullptr ? "null" : "ptr";
    else
        return "?";
}

template <typename... Args>
std::string FormatArguments(const Args&... args)
{
    std::string text;
    ((text += (text.empty() ? "" : ", ") + FormatArgument(args)), ...);
    return text;
}

template <typename T>
T Neutral()
{
    if constexpr (!std::is_void_v<T>)
        return T{};
}
} // namespace RecordingGfxDeviceDetail

class RecordingGfxDevice : public NullGfxDevice
{
public:
    struct Call
    {
        int slot;
        std::string name;
        std::string arguments; // comma-separated, "?" for records and references to them
    };

    explicit RecordingGfxDevice(GfxDeviceRenderer renderer = kGfxRendererNull,
                                const GraphicsCaps& caps = GraphicsCaps())
        : m_SavedCaps(GetGraphicsCaps())
    {
        m_Renderer = renderer;
        GetGraphicsCaps() = caps;
    }
    ~RecordingGfxDevice() override { GetGraphicsCaps() = m_SavedCaps; }

    const std::vector<Call>& Calls() const { return m_Calls; }
    void ClearCalls() { m_Calls.clear(); }
    // The calls of one operation, in order.
    std::vector<Call> CallsOf(const std::string& name) const
    {
        std::vector<Call> found;
        for (const Call& call : m_Calls)
            if (call.name == name)
                found.push_back(call);
        return found;
    }
    size_t CountOf(const std::string& name) const { return CallsOf(name).size(); }
    // The operation answers its neutral value instead of running until told otherwise.
    void FailOperation(const std::string& name, bool fail = true)
    {
        if (fail)
            m_Failing.insert(name);
        else
            m_Failing.erase(name);
    }

#define GFX_DEVICE_DESTRUCTOR(slot, kind, ...)
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, ...)                                       \
    ret name params override                                                                                 \
    {                                                                                                        \
        m_Calls.push_back({slot, #name, RecordingGfxDeviceDetail::FormatArguments args});                    \
        if constexpr (!std::is_reference_v<ret>)                                                             \
            if (m_Failing.count(#name) != 0)                                                                 \
                return RecordingGfxDeviceDetail::Neutral<ret>();                                             \
        return NullGfxDevice::name args;                                                                     \
    }
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION

    // Plays a real device: programs then come only through SetShadersThreadable.
    void SetThreadable(bool threadable) { m_Threadable = threadable; }
    // Recorded with slot -1; the arguments name the stages given ("vertex" -> "1" at index 1).
    // onSetShadersThreadable sees the pointers while they are valid.
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParams* const* params,
                              const uint8_t* const* paramBuffers) override
    {
        std::string stages;
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
            stages += programs[stage] != nullptr ? '1' : '0';
        m_Calls.push_back({-1, "SetShadersThreadable", stages});
        if (onSetShadersThreadable)
            onSetShadersThreadable(programs, params, paramBuffers);
    }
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
