#pragma once
// The trail renderer: a ribbon behind a moving object. Each scene-registration update (once per
// frame through the pending-renderer list) drops points older than the lifetime and, after the
// transform moved far enough, records the world position with the game time in a ring; the
// ribbon runs from the current position through the recorded points, newest first. Rendering
// follows the line renderer: a type-5 will-render callback schedules the geometry jobs after a
// camera's culling. Points are never serialized. Main thread, apart from the jobs, which read
// their own references to the points and parameters.
#include "Runtime/Meshes/MeshClassIDs.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Meshes/LineRenderer.h"

#include <cstdint>

struct TrailPoint
{
    Vector3f position; // world space
    float time;
};

// The shared, copy-on-write ring; the array's size is the ring's capacity.
class TrailPoints : public SharedObject
{
public:
    explicit TrailPoints(MemoryLabel label) : SharedObject(label), points(label) {}
    TrailPoints(const TrailPoints& other) : SharedObject(other.GetMemoryLabel()), points(other.points) {}

    dynamic_array<TrailPoint> points;

protected:
    ~TrailPoints() override = default;
};

TrailPoints* MakeTrailPointsUnique(TrailPoints* points);

class TrailRenderer : public Renderer
{
public:
    static constexpr int32_t kPersistentTypeID = MeshClassPersistentID("TrailRenderer");
    static constexpr int kStoredVersion = 2;

    TrailRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void CheckConsistency() override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    void UpdateSceneRegistration() override;
    void UpdateTransformInfo() override;
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;
    void OnTransformChanged();

    // Empties the ring and the bounds.
    void Clear();
    float GetTime() const { return m_Time; }
    void SetTime(float time) { m_Time = time; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool autodestruct) { m_Autodestruct = autodestruct; }

    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetParametersWritable();
    const TrailPoints& GetPointsHolder() const { return *m_Points; }
    int GetPointCount() const { return m_PointCount; }
    uint32_t GetHeadIndex() const { return m_HeadIndex; }
    uint32_t GetTailIndex() const { return m_TailIndex; }
    const MinMaxAABB& GetBounds() const { return m_Bounds; }
    bool HadTwoPoints() const { return m_HadTwoPoints != 0; }
    bool HasMoved() const { return m_Moved != 0; }
    const LineGeometryCache& GetGeometryCache() const { return m_GeometryCache; }
    LineGeometryCache& GetGeometryCacheWritable() { return m_GeometryCache; }
    // The vertices of the ribbon through the current position and the recorded points.
    size_t GetVertexCount() const;

    static void ScheduleGeometryJobs(BaseRenderer* const* renderers, int count, Camera* camera,
                                     const Matrix4x4f& worldToCamera);

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

private:
    void UpdateTrail();
    void AddPoint(const Vector3f& position, float now);

    uint8_t m_Moved = 0;
    uint8_t m_HadTwoPoints = 0;
    TrailPoints* m_Points;
    uint32_t m_HeadIndex = 0;
    uint32_t m_TailIndex = 0;
    int32_t m_PointCount = 0;
    MinMaxAABB m_Bounds;
    LineParameters* m_Parameters;
    float m_Time = 0.0f;
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;
    LineGeometryCache m_GeometryCache;
};
