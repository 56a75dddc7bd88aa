#pragma once
// The LOD group manager: one compact entry per enabled LODGroup and, per camera that culls, the
// visible LOD mask and cross-fade value of every entry. Culling asks each LOD system once per
// camera pass (GetLODDataForCamera) and reads the returned arrays on its jobs until the pass is
// done; a scene node's renderer fade follows from its own LOD mask and its group's (CalculateLODFade).
// One global manager serves the LODGroup components; the terrain's tree renderer embeds managers
// of its own. Main thread only; the per-camera walk touches only the fixed-size entries.
#include "Runtime/Core/Allocator/MemoryLabels.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/BaseObject.h"

#include <cstdint>

class Camera;
class LODGroup;

constexpr int kMaximumLODLevels = 8;

// Fade parameter bit patterns besides a positive cross-fade width.
constexpr uint32_t kLODFadePercentage = 0x80000000u;
constexpr uint32_t kLODFadeAnimated = 0x80000001u;
constexpr uint32_t kLODFadeAnimatedFromFiner = 0x80000003u;

// The camera values the LOD selection reads; filled by culling from the camera.
struct LODParameters
{
    int32_t isOrthographic = 0;
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    float fieldOfView = 0.0f; // degrees
    float orthoSize = 0.0f;
    int cameraPixelHeight = 0;
};

// One LOD system's state for a camera: the active LOD mask and fade of each entry. All zero for
// a LOD-system slot without a system.
struct LODDataArray
{
    const uint8_t* masks = nullptr;
    const float* fades = nullptr;
    int count = 0;
};

struct LODGroupEntry
{
    Vector3f worldReferencePoint;
    float worldSize;
    float maxDistance;
    uint32_t lodCount;
    float lodDistances[kMaximumLODLevels];
    uint32_t lodFadeParams[kMaximumLODLevels];
    LODGroup* owner;
    uint32_t forcedLODMask;
};

struct CameraLODData
{
    explicit CameraLODData(MemoryLabel label) : lodMasks(label), lodFades(label) {}
    InstanceID camera = 0;
    double lastUpdateTime = 0.0;
    dynamic_array<uint8_t> lodMasks;
    dynamic_array<float> lodFades;
};

class LODGroupManager
{
public:
    explicit LODGroupManager(MemoryLabel label);
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    int GetLODSystemIndex() const { return m_LODSystemIndex; }

    // Returns the new entry's index (at least 1).
    int AddLODGroup(LODGroup& group, const Vector3f& worldPoint, float worldSize);
    void UpdateLODGroup(int index, LODGroup& group, const Vector3f& worldPoint, float worldSize);
    // The last entry moves into index; its owner is told its new index.
    void RemoveLODGroup(int index);
    void ReserveLODGroups(size_t count);
    void ClearLODGroups();

    int GetLODGroupCount() const { return int(m_Entries.size()); }
    LODGroupEntry& GetEntry(int index) { return m_Entries[size_t(index)]; }
    const LODGroupEntry& GetEntry(int index) const { return m_Entries[size_t(index)]; }
    void SetWorldReferencePoint(int index, const Vector3f& point) { m_Entries[size_t(index)].worldReferencePoint = point; }
    void SetForcedLODMask(int index, uint32_t mask) { m_Entries[size_t(index)].forcedLODMask = mask; }

    // The camera's masks and fades, recomputed when its last computation is more than 1 ms of
    // real time old. The arrays stay valid until the camera's data is removed or an entry is
    // added or removed. The second form takes the real time (seconds) from the caller.
    LODDataArray GetLODDataForCamera(const LODParameters& parameters, InstanceID camera, float deltaTime);
    LODDataArray GetLODDataForCamera(const LODParameters& parameters, InstanceID camera, float deltaTime,
                                     double realtimeNow);
    // Drops the camera states older than crossFadeAnimationDuration, never that of keepCamera
    // (the camera being culled, whose arrays its culling still reads).
    void RemoveStaleCameraData(InstanceID keepCamera);
    void RemoveStaleCameraData(InstanceID keepCamera, double realtimeNow);
    void RemoveCameraData(InstanceID camera);
    int GetCameraDataCount() const { return int(m_CameraData.size()); }

    // The selection over every entry but 0, into the given arrays (one element per entry).
    void CalculateLODMasks(const LODParameters& parameters, float deltaTime, uint8_t* masks, float* fades) const;

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    uint32_t GetMaximumLOD() const { return m_MaximumLODLevel; }
    void SetMaximumLOD(int level) { m_MaximumLODLevel = level > 0 ? uint32_t(level) : 0u; }
    float GetCrossFadeAnimationDuration() const { return m_CrossFadeAnimationDuration; }
    void SetCrossFadeAnimationDuration(float seconds) { m_CrossFadeAnimationDuration = seconds; }

private:
    CameraLODData* FindCameraData(InstanceID camera) const;

    int m_LODSystemIndex;
    MemoryLabel m_Label;
    dynamic_array<LODGroupEntry> m_Entries;
    float m_LODBias = 1.0f;
    uint32_t m_MaximumLODLevel = 0;
    float m_CrossFadeAnimationDuration = 0.5f;
    dynamic_array<CameraLODData*> m_CameraData;
};

// The global manager (label "Renderer"), made by a runtime static before any scene loads and
// freed by its cleanup; null outside that span.
LODGroupManager* GetLODGroupManager();
void CreateLODGroupManager();
void DestroyLODGroupManager();

// The LOD systems of a culling pass, one slot per LOD system index: slot 0 is the global
// manager. The terrain module's tree managers follow it through the terrain interface.
void GetLODSystemsForCamera(Camera* camera, dynamic_array<LODGroupManager*>& systems);

// The fade of a renderer with LOD mask rendererMask in a group showing groupMask at groupFade.
float CalculateLODFade(uint32_t rendererMask, uint8_t groupMask, float groupFade);
