#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"

#include <cstdio>
#include <type_traits>

namespace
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
} // namespace

RecordingGfxDevice::RecordingGfxDevice() : RecordingGfxDevice(kGfxRendererNull, GraphicsCaps())
{
}

RecordingGfxDevice::RecordingGfxDevice(GfxDeviceRenderer renderer) : RecordingGfxDevice(renderer, GraphicsCaps())
{
}

RecordingGfxDevice::RecordingGfxDevice(GfxDeviceRenderer renderer, const GraphicsCaps& caps)
    : m_SavedCaps(GetGraphicsCaps())
{
    m_Renderer = renderer;
    GetGraphicsCaps() = caps;
}

RecordingGfxDevice::~RecordingGfxDevice()
{
    GetGraphicsCaps() = m_SavedCaps;
}

std::vector<RecordingGfxDevice::Call> RecordingGfxDevice::CallsOf(const std::string& name) const
{
    std::vector<Call> found;
    for (const Call& call : m_Calls)
        if (call.name == name)
            found.push_back(call);
    return found;
}

size_t RecordingGfxDevice::CountOf(const std::string& name) const
{
    return CallsOf(name).size();
}

void RecordingGfxDevice::FailOperation(const std::string& name, bool fail)
{
    if (fail)
        m_Failing.insert(name);
    else
        m_Failing.erase(name);
}

#define GFX_DEVICE_DESTRUCTOR(slot, kind, ...)
#define GFX_DEVICE_OPERATION(slot, kind, ret, name, params, args, ...)                                       \
    ret RecordingGfxDevice::name params                                                                      \
    {                                                                                                        \
        m_Calls.push_back({slot, #name, FormatArguments args});                                              \
        if constexpr (!std::is_reference_v<ret>)                                                             \
            if (m_Failing.count(#name) != 0)                                                                 \
                return Neutral<ret>();                                                                       \
        return NullGfxDevice::name args;                                                                     \
    }
#include "Runtime/GfxDevice/GfxDeviceOperations.inc"
#undef GFX_DEVICE_DESTRUCTOR
#undef GFX_DEVICE_OPERATION

void RecordingGfxDevice::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParams* const* params,
                                              const uint8_t* const* paramBuffers)
{
    std::string stages;
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
        stages += programs[stage] != nullptr ? '1' : '0';
    m_Calls.push_back({-1, "SetShadersThreadable", stages});
    if (onSetShadersThreadable)
        onSetShadersThreadable(programs, params, paramBuffers);
}
