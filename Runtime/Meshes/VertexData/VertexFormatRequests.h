#pragma once
// Vertex format presets: shared vertex formats that engine code asks for before the entry point.
// A static initializer registers a preset record (channel mask, format pointer still null) into
// one list of at most 20 (RegisterVertexFormatPreset); graphics start-up fills every record with
// the shared vertex format of its channels laid out in one stream (InitializeVertexFormatPresets).
// The meshes library installs that fill (GetVertexFormatRuntime); with none installed the records
// stay null. A 21st registration is refused with an error and its record stays null. Main thread
// only.
#include "Runtime/Core/Logging/LogAssert.h"

#include <cstdint>

class VertexFormat; // the meshes subsystem's shared format

struct VertexFormatRequest
{
    uint32_t channelMask;
    const VertexFormat* format;
};

// What the fill asks of the meshes subsystem: `LayoutChannelsInOneStream` of the mask, then
// `VertexFormatCache::GetVertexFormat` of that layout.
struct VertexFormatRuntime
{
    const VertexFormat* (*oneStreamFormat)(uint32_t channelMask);
};

inline VertexFormatRuntime& GetVertexFormatRuntime()
{
    static constinit VertexFormatRuntime runtime{};
    return runtime;
}

class VertexFormatRequestList
{
public:
    static constexpr int kMaxRequests = 20;

    constexpr VertexFormatRequestList() = default;

    bool Add(VertexFormatRequest& request)
    {
        if (m_Count >= kMaxRequests)
        {
            ReportLogMessage("Too many vertex format requests before start-up (20); the request is ignored",
                             0, __FILE__, __LINE__, kLogModeError, 0, 0, 0);
            return false;
        }
        m_Requests[m_Count++] = &request;
        return true;
    }

    void Fill()
    {
        const VertexFormatRuntime& runtime = GetVertexFormatRuntime();
        if (runtime.oneStreamFormat == nullptr)
            return;
        for (int i = 0; i < m_Count; ++i)
            m_Requests[i]->format = runtime.oneStreamFormat(m_Requests[i]->channelMask);
    }

    int GetCount() const { return m_Count; }
    VertexFormatRequest* GetRequest(int i) const { return m_Requests[i]; }

private:
    VertexFormatRequest* m_Requests[kMaxRequests]{};
    int m_Count = 0;
};

inline constinit VertexFormatRequestList g_VertexFormatRequests;

// For static initializers: `VertexFormatRequest s_Quad = {13, nullptr};` and then
// `AddVertexFormatRequest(s_Quad)` from the file's initializer.
inline bool AddVertexFormatRequest(VertexFormatRequest& request)
{
    return g_VertexFormatRequests.Add(request);
}
inline void FillVertexFormatRequests()
{
    g_VertexFormatRequests.Fill();
}

// The preset names the meshes code uses: a preset is a request record.
using VertexFormatPreset = VertexFormatRequest;
// Stores the mask, clears the pointer and appends the record; false for a 21st.
inline bool RegisterVertexFormatPreset(VertexFormatPreset& preset, uint32_t channelMask)
{
    preset.channelMask = channelMask;
    preset.format = nullptr;
    return g_VertexFormatRequests.Add(preset);
}
// At graphics start-up, after static initialization registered the presets.
inline void InitializeVertexFormatPresets()
{
    g_VertexFormatRequests.Fill();
}
