#pragma once
// Light probe proxy volumes: a component that samples the scene's light probes on a regular grid
// of at most 32 x 32 x 32 cells around the renderers it collects and keeps the first two SH bands
// of every cell in a 3D texture the shaders sample, so a large renderer gets probe lighting that
// varies across its surface. The manager lists the enabled volumes, refreshes their bounds, grid
// and textures once per frame before the cameras render and publishes one record per volume for
// the render loops. Main thread; only the per-cell sampling runs on worker jobs, each writing its
// own texels. The records are read by render jobs.
#include "Runtime/Rendering/RenderingClassIDs.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>
#include <limits>

class BaseRenderer;
class Renderer;
class Texture3D;
class Transform;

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

// A replacement of the probe interpolation the cells are sampled with (tests): the SH at a world
// position, starting the tetrahedral search at tetrahedron and leaving the one it ended in there.
// Null: the scene's light probes and ambient. Called from worker jobs.
using LightProbeProxyVolumeSampleFunc = void (*)(const Vector3f& position, int& tetrahedron, SphericalHarmonicsL2& out);
LightProbeProxyVolumeSampleFunc& GetLightProbeProxyVolumeSampler();

inline constexpr int kLightProbeProxyVolumeMaxResolution = 32;
inline constexpr int kLightProbeProxyVolumeCellsPerJob = 64;
inline constexpr const char* kLightProbeProxyVolumeTextureName = "LPPV_SHCoefficients";

class LightProbeProxyVolume : public Behaviour
{
public:
    static constexpr int32_t kPersistentID = RenderingClassPersistentID("LightProbeProxyVolume");
    enum BoundingBoxMode : int32_t { kAutomaticLocal = 0, kAutomaticWorld = 1, kCustom = 2 };
    enum ResolutionMode : int32_t { kResolutionAutomatic = 0, kResolutionCustom = 1 };
    enum RefreshMode : int32_t { kRefreshAutomatic = 0, kRefreshEveryFrame = 1, kRefreshViaScripting = 2 };
    enum ProbePositionMode : int32_t { kCellCorner = 0, kCellCenter = 1 };

    LightProbeProxyVolume(MemoryLabel label, ObjectCreationMode mode);
    ~LightProbeProxyVolume() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void CheckConsistency() override;
    void CleanupOnMainThread() override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass() {}
    static void CleanupClass() {}
    static TypeRecord s_TypeRecord;

    // 3D textures, format 6 or 20, and shader level 4.0.
    static bool IsFeatureSupported();
    // The power of two nearest to the integer part of (size x density + 0.5), the larger one on a
    // tie, at least 1; density clamped to [0.01, 1].
    static uint32_t ComputeAutomaticResolution(float size, float density);

    void InitializeCustomBounds();
    void UpdateBounds();
    void UpdateResolution();
    // Flips the current texture and fills the new one from the probes; the caller uploads it.
    void UpdateTexture();
    void FillRecord(LightProbeProxyVolumeRecord& record) const;
    // The volume bounds widened in cell-corner mode so the outer cell centres lie on its faces.
    AABB GetSamplingBounds() const;
    // The collected renderers: this object and its children depth first, active objects only,
    // light probe usage 2, non-empty bounds.
    void CollectRenderers(dynamic_array<Renderer*>& out) const;

    int32_t GetBoundingBoxMode() const { return m_BoundingBoxMode; }
    int32_t GetResolutionMode() const { return m_ResolutionMode; }
    int32_t GetRefreshMode() const { return m_RefreshMode; }
    int32_t GetProbePositionMode() const { return m_ProbePositionMode; }
    float GetProbeDensity() const { return m_ResolutionProbesPerUnit; }
    uint32_t GetResolutionX() const { return m_ResolutionX; }
    uint32_t GetResolutionY() const { return m_ResolutionY; }
    uint32_t GetResolutionZ() const { return m_ResolutionZ; }
    const Vector3f& GetBoundingBoxSize() const { return m_BoundingBoxSize; }
    const Vector3f& GetBoundingBoxOrigin() const { return m_BoundingBoxOrigin; }
    // Scripts' setters: store, and mark dirty only on a change; nothing is clamped.
    void SetBoundingBoxMode(int32_t value) { SetIfChanged(m_BoundingBoxMode, value); }
    void SetResolutionMode(int32_t value) { SetIfChanged(m_ResolutionMode, value); }
    void SetRefreshMode(int32_t value) { SetIfChanged(m_RefreshMode, value); }
    void SetProbePositionMode(int32_t value) { SetIfChanged(m_ProbePositionMode, value); }
    void SetProbeDensity(float value) { SetIfChanged(m_ResolutionProbesPerUnit, value); }
    void SetResolutionX(uint32_t value) { SetIfChanged(m_ResolutionX, value); }
    void SetResolutionY(uint32_t value) { SetIfChanged(m_ResolutionY, value); }
    void SetResolutionZ(uint32_t value) { SetIfChanged(m_ResolutionZ, value); }
    void SetBoundingBoxSize(const Vector3f& value) { SetIfChanged(m_BoundingBoxSize, value); }
    void SetBoundingBoxOrigin(const Vector3f& value) { SetIfChanged(m_BoundingBoxOrigin, value); }
    // The script's Update: the next manager update refills the texture.
    void RequestUpdate() { m_Dirty = true; }

    const AABB& GetBounds() const { return m_Bounds; }
    const AABB& GetWorldBounds() const { return m_WorldBounds; }
    const Matrix4x4f& GetVolumeToWorld() const { return m_VolumeToWorld; }
    uint32_t GetGridResolution(int axis) const { return m_GridResolution[axis]; }
    int16_t GetManagerIndex() const { return m_ManagerIndex; }
    void SetManagerIndex(int16_t index) { m_ManagerIndex = index; }
    bool IsDirty() const { return m_Dirty; }
    void SetDirty(bool dirty) { m_Dirty = dirty; }
    bool IsLocalSpace() const { return m_BoundingBoxMode != kAutomaticWorld; }
    int32_t GetCurrentTextureIndex() const { return m_CurrentTexture; }
    Texture3D* GetTexture(int index) const;
    PPtr<Texture3D>& TextureSlot(int index) { return m_Textures[index]; }

private:
    template <typename T>
    void SetIfChanged(T& field, const T& value)
    {
        if (!(field == value))
        {
            field = value;
            m_Dirty = true;
        }
    }
    Transform* GetTransformPtr() const;
    AABB ComputeAutomaticLocalBounds() const;

    int32_t m_BoundingBoxMode = kAutomaticLocal;
    int32_t m_ResolutionMode = kResolutionAutomatic;
    int32_t m_RefreshMode = kRefreshAutomatic;
    uint32_t m_ResolutionX = 2;
    uint32_t m_ResolutionY = 2;
    uint32_t m_ResolutionZ = 2;
    float m_ResolutionProbesPerUnit = 0.25f;
    Vector3f m_BoundingBoxSize{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::infinity()};
    Vector3f m_BoundingBoxOrigin{0.0f, 0.0f, 0.0f};
    int32_t m_ProbePositionMode = kCellCorner;
    AABB m_Bounds{Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)};
    AABB m_WorldBounds{Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)};
    Matrix4x4f m_VolumeToWorld;
    uint32_t m_GridResolution[3] = {1, 1, 1};
    int16_t m_ManagerIndex = -1;
    bool m_Dirty = true;
    PPtr<Texture3D> m_Textures[2];
    int32_t m_CurrentTexture = 0;
};

class LightProbeProxyVolumeManager
{
public:
    int GetVolumeCount() const { return static_cast<int>(m_Volumes.size()); }
    const dynamic_array<LightProbeProxyVolume*>& GetVolumes() const { return m_Volumes; }
    // The index of the volume on the renderer's game object, or on its override object; -1 when
    // neither has a listed one.
    int FindVolumeIndex(const BaseRenderer& renderer) const;
    const dynamic_array<LightProbeProxyVolumeRecord>& GetRecords() const { return m_Records; }
    bool AreUpdatesEnabled() const { return m_UpdatesEnabled; }

    void Add(LightProbeProxyVolume& volume);
    void Remove(LightProbeProxyVolume& volume);

    // Once per frame before the cameras render: updates only with light probes in the scene
    // (from the lightmap settings) and a device that supports the volumes.
    void Update();
    void Update(bool sceneHasLightProbes);
    // Makes both texture slots match the volume's grid resolution.
    static void EnsureTextures(LightProbeProxyVolume& volume);
    // Light probes changed: every volume in automatic refresh mode refills.
    static void OnLightProbesChanged();

private:
    dynamic_array<LightProbeProxyVolume*> m_Volumes{kMemRenderer};
    dynamic_array<LightProbeProxyVolumeRecord> m_Records{kMemRenderer};
    bool m_UpdatesEnabled = false;
};

// Created by the render-settings class initialisation; null before it and after its clean-up.
LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManagerPtr();
LightProbeProxyVolumeManager& GetLightProbeProxyVolumeManager();
void CreateLightProbeProxyVolumeManager();
void DestroyLightProbeProxyVolumeManager();
