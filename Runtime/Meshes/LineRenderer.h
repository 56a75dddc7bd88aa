#pragma once
// The line renderer: a polyline from scripts or scene data drawn as a ribbon. It owns no mesh:
// after a camera's culling its type's will-render callback schedules one dynamic geometry job per
// visible line whose cached geometry is stale (ScheduleGeometryJobs), all of one camera's lines
// into one chunk, and waits for them, so the geometry is complete before the render nodes are
// built; each node then only names its vertices in that chunk. The trail renderer shares the
// cache record, the scheduling scheme and the parameter operations declared here.
//
// Threads: the component, its parameters and positions are changed on the main thread only, and
// every write first makes the shared record unique; the geometry jobs read the records through
// references of their own.
#include "Runtime/Meshes/MeshClassIDs.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/LineParameters.h"
#include "Runtime/Meshes/Renderer.h"

#include <cstdint>

class Camera;
class RenderNodeQueue;

// What the last scheduled geometry of a line or trail was built for; copied into each node.
struct LineGeometryCache
{
    // The chunk the last job wrote; {0, 0, -1, 0} before the first.
    DynamicGeometryChunk geometryFence;
    uint32_t vertexOffset = 0;
    Matrix4x4f worldToCamera;
    Matrix4x4f worldToClip;
    uint32_t cullingMask = 0;

    LineGeometryCache();
};

// What the line and trail renderers read of layers above them. The rendering library installs
// the camera values, the player the game time; unset, a camera reads as the identity with mask 0
// and the time as 0.
struct LineRendererServices
{
    void (*cameraValues)(Camera& camera, Matrix4x4f& worldToClip, uint32_t& cullingMask) = nullptr;
    double (*gameTime)() = nullptr;
};
LineRendererServices& GetLineRendererServices();

// A line's shared, copy-on-write point list; its array carries the renderer's label.
class LinePositions : public SharedObject
{
public:
    explicit LinePositions(MemoryLabel label) : SharedObject(label), positions(label) {}
    LinePositions(const LinePositions& other)
        : SharedObject(other.GetMemoryLabel()), positions(other.positions)
    {
    }

    dynamic_array<Vector3f> positions;

protected:
    ~LinePositions() override = default;
};

// The holder itself when nobody else holds it; otherwise a copy with the same label after
// dropping this holder's reference. The caller stores the result back.
LinePositions* MakeLinePositionsUnique(LinePositions* positions);

// The script-facing width and colour operations, shared by lines and trails. The setters take
// the renderer's already-unique parameters.
float GetLineStartWidth(const LineParameters& parameters);
float GetLineEndWidth(const LineParameters& parameters);
// With a multiplier of 0 the multiplier becomes 1 and the other keys 0 first, so no key turns
// infinite and every other width reads as before.
void SetLineStartWidth(LineParameters& parameters, float width);
void SetLineEndWidth(LineParameters& parameters, float width);
ColorRGBAf GetLineStartColor(const LineParameters& parameters);
ColorRGBAf GetLineEndColor(const LineParameters& parameters);
void SetLineStartColor(LineParameters& parameters, const ColorRGBAf& color);
void SetLineEndColor(LineParameters& parameters, const ColorRGBAf& color);

inline constexpr uint32_t kLineBatchKey = 0x60001;
inline constexpr uint32_t kTrailBatchKey = 0x50001;

class LineRenderer : public Renderer
{
public:
    static constexpr int32_t kPersistentTypeID = MeshClassPersistentID("LineRenderer");

    LineRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~LineRenderer() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    void UpdateSceneRegistration() override;
    void UpdateTransformInfo() override;
    int AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override;

    // Script-facing operations.
    int GetPositionCount() const { return int(m_Positions->positions.size()); }
    void SetVertexCount(int count);
    void SetPosition(int index, const Vector3f& position);
    Vector3f GetPosition(int index) const;
    // Copies min(count, length) positions from the start; the count never changes.
    void SetPositions(const Vector3f* positions, int length);
    int GetPositions(Vector3f* positions, int length) const;
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool worldSpace);

    const LineParameters& GetParameters() const { return *m_Parameters; }
    // Made unique and stored back first.
    LineParameters& GetParametersWritable();
    const LinePositions& GetPositionsHolder() const { return *m_Positions; }
    const LineGeometryCache& GetGeometryCache() const { return m_GeometryCache; }
    // The vertices the current positions and parameters give.
    size_t GetVertexCount() const;

    // The type-6 will-render callback: one camera's visible lines (or one line).
    static void ScheduleGeometryJobs(BaseRenderer* const* renderers, int count, Camera* camera,
                                     const Matrix4x4f& worldToCamera);

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();
    static TypeRecord s_TypeRecord;

private:
    bool m_UseWorldSpace = true;
    LineParameters* m_Parameters;
    LinePositions* m_Positions;
    LineGeometryCache m_GeometryCache;
};

// Registers LineRenderer and TrailRenderer (RegisterMeshRendererClasses calls it).
void RegisterLineRendererClasses();

// ---- Shared by the line and trail renderers

// One camera's values the geometry is built for.
struct LineCameraState
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    Matrix4x4f worldToClip;
    uint32_t cullingMask;
};
LineCameraState ReadLineCameraState(Camera* camera, const Matrix4x4f& worldToCamera);
// Whether the cached geometry can be drawn again for this camera.
bool IsLineGeometryReusable(const LineGeometryCache& cache, const LineCameraState& camera);
// The build and output matrices of a line or trail (alignment 0 faces the camera).
void CalculateLineMatrices(const LineParameters& parameters, const LineCameraState& camera,
                           const Matrix4x4f& localToWorld, Matrix4x4f& build, Matrix4x4f& output);
// Appends a node for a line or trail whose renderer has something to draw: the flattened
// renderer, then its cache and vertex count as the node's payload, the line draw callbacks and
// the batch key; no node (-1) past kMaxLineVertexCount (MeshRenderer.h).
int AddLineRenderNode(Renderer& renderer, RenderNodeQueue& queue, const RenderNodeAddRequest& request,
                      const LineGeometryCache& cache, size_t vertexCount, uint32_t batchKey);
// The animation binding of the width multiplier (class 120 kind 29, class 96 kind 30), registered
// when the animation module is present; freed by ReleaseLineWidthBinding.
void RegisterLineWidthBinding(int classID, int kind);
void ReleaseLineWidthBinding(int classID);
void ReleaseLineWidthBindings();
