#pragma once
// Stand-in of the light probe proxy volumes as the render loops see them, until the volumes are
// built: the per-volume record the loops bind and a manager that lists no volume, so every node
// keeps index -1 and the default record. Header-only. The manager is used on the main thread;
// its records are read by render jobs.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"

#include <cstdint>
#include <limits>

class BaseRenderer;

struct LightProbeProxyVolumeRecord
{
    int32_t textureID = 0; // 0: an empty record
    float texelWidth = 0.0f;
    AABB bounds{};
    Matrix4x4f worldToVolume;
    bool localSpace = false;
};

// The record a render job starts from: the default 3D texture (none yet), texel width 1, an
// unbounded box around the origin, identity world-to-volume, local space.
inline LightProbeProxyVolumeRecord GetDefaultLightProbeProxyVolumeRecord()
{
    LightProbeProxyVolumeRecord record;
    const float infinity = std::numeric_limits<float>::infinity();
    record.texelWidth = 1.0f;
    record.bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(infinity, infinity, infinity));
    record.worldToVolume.SetIdentity();
    record.localSpace = true;
    return record;
}

class LightProbeProxyVolumeManager
{
public:
    int GetVolumeCount() const { return 0; }
    // The index of the volume on the renderer's game object or its override object; none yet.
    int FindVolumeIndex(const BaseRenderer&) const { return -1; }
    const dynamic_array<LightProbeProxyVolumeRecord>& GetRecords() const { return m_Records; }

    // Per frame before rendering: no records yet; updates only with light probes in the scene
    // and a device that supports the volumes.
    void BeginFrame(bool sceneHasLightProbes, bool volumesSupported)
    {
        m_Records.resize_uninitialized(0);
        m_UpdatesEnabled = sceneHasLightProbes && volumesSupported;
    }
    bool AreUpdatesEnabled() const { return m_UpdatesEnabled; }

private:
    dynamic_array<LightProbeProxyVolumeRecord> m_Records{kMemTempJobAlloc};
    bool m_UpdatesEnabled = false;
};
