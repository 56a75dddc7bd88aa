#pragma once
// Least form of a terrain's heightmap until terrain lands: the 16-bit samples ("m_Heights"; sample
// (x, z) is element z + x × resolution, values 0..32766 spanning "m_Scale".y), "m_Resolution"
// samples a side, "m_Scale" (x and z one sample step, y the full height), and the kit height field
// made from them on demand through the physics module. Sample rows run along x and columns along
// z, as the kit's height-field geometry lays them. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Physics/Kit/PxKit.h"
#include "Runtime/Physics/Kit/PxKitMeshes.h"

#include <cstdint>

// The full height of a sample: a stored 32766 is "m_Scale".y.
inline constexpr float kHeightmapFullHeight = 32766.0f;
// The largest resolution a heightmap takes (2^8 × 16 + 1).
inline constexpr int32_t kHeightmapMaxResolution = 4097;

class Heightmap
{
public:
    Heightmap() = default;
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;
    ~Heightmap() { ReleaseHeightField(); }

    dynamic_array<int16_t> m_Heights;
    int32_t m_Resolution = 0;
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};

    // The terrain's size: (resolution − 1) sample steps along x and z, the full height along y.
    Vector3f GetSize() const
    {
        const float steps = m_Resolution > 1 ? static_cast<float>(m_Resolution - 1) : 0.0f;
        return Vector3f(m_Scale.x * steps, m_Scale.y, m_Scale.z * steps);
    }

    // The kit height field, made on first ask; null without the physics module, and (with one
    // error per ask) for a resolution outside 2..4097 or fewer samples than resolution².
    PxHeightField* GetHeightField()
    {
        if (m_HeightField != nullptr)
            return m_HeightField;
        IPhysics* physics = GetPhysicsModule();
        if (physics == nullptr)
            return nullptr;
        if (m_Resolution < 2 || m_Resolution > kHeightmapMaxResolution)
        {
            ErrorString("Heightmap: resolution out of range; no height field is made.");
            return nullptr;
        }
        const size_t count = static_cast<size_t>(m_Resolution) * static_cast<size_t>(m_Resolution);
        if (m_Heights.size() < count)
        {
            ErrorString("Heightmap: fewer heights than resolution squared; no height field is made.");
            return nullptr;
        }
        dynamic_array<PxHeightFieldSample> samples(count, kMemTempAlloc);
        for (size_t i = 0; i < count; ++i)
            samples[i].height = m_Heights[i];
        PxHeightFieldDesc desc;
        desc.nbRows = static_cast<PxU32>(m_Resolution);
        desc.nbColumns = static_cast<PxU32>(m_Resolution);
        desc.samples.data = samples.data();
        desc.samples.stride = sizeof(PxHeightFieldSample);
        m_HeightField = physics->CreateHeightField(desc);
        return m_HeightField;
    }

    void ReleaseHeightField()
    {
        if (m_HeightField == nullptr)
            return;
        if (IPhysics* physics = GetPhysicsModule())
            physics->ReleaseKitObject(m_HeightField);
        m_HeightField = nullptr;
    }

private:
    PxHeightField* m_HeightField = nullptr;
};
