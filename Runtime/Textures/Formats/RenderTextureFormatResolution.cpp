/*
 * Keeps one process-wide query pointer that can be replaced at run time or cleared with null; the
 * release store pairs with the acquire load, and each resolve loads it once, so the null test and
 * the call see the same pointer.
 */
#include "Runtime/Textures/Formats/RenderTextureFormatResolution.h"

#include <atomic>

namespace
{
std::atomic<CurrentDeviceRTFormatQuery> g_Query{nullptr};
}

void SetCurrentDeviceRTFormatQuery(CurrentDeviceRTFormatQuery query)
{
    g_Query.store(query, std::memory_order_release);
}

RenderTextureFormat ResolveRenderTextureFormat(int format)
{
    if (format == kRTFormatDefault || format == kRTFormatDefaultHDR)
    {
        RenderTextureFormat answer = static_cast<RenderTextureFormat>(format);
        const CurrentDeviceRTFormatQuery query = g_Query.load(std::memory_order_acquire);
        if (query != nullptr && query(format, answer))
            return answer;
    }
    return static_cast<RenderTextureFormat>(format);
}
