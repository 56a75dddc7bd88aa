#pragma once
// From a canvas's elements to its draws: the per-draw records the transform job builds, their
// depth sort (which draws may share a batch without changing what overlaps what), the batch
// builder with its pooled property sheets, the vertex writers, and the chain of jobs that runs it
// all off the main thread into the canvas's own vertex and index buffers. The main thread only
// schedules; readers of the batches wait for the batch fence, users of the buffers make the device
// wait for the geometry fence.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/UI/CanvasBatching.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Material;

// The canvas vertex, also the layout of the canvas vertex buffer (one stream).
struct UIVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f tangent;
};
static_assert(sizeof(UIVertex) == 60, "the canvas vertex is 60 bytes");
// Position, normal, colour, two texture coordinates and tangent.
inline constexpr uint32_t kUIVertexChannelMask = 0x9F;
inline constexpr uint32_t kCanvasMaxBatchVertices = 65535;

struct CanvasRenderRecord
{
    int32_t materialID = 0;
    int32_t textureID = 0;
    int32_t alphaTextureID = 0;
    Vector4f textureParameters{0.0f, 0.0f, 0.0f, 0.0f};
    SharedMeshData* meshData = nullptr; // one reference held, or null
    SubMesh subMesh;
    int32_t recordIndex = 0;
    Matrix4x4f matrix;
    Vector4f overlapA{0.0f, 0.0f, 0.0f, 0.0f};
    Vector4f overlapB{0.0f, 0.0f, 0.0f, 0.0f};
    MinMaxAABB rootBounds;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    Rectf clipRect{0.0f, 0.0f, 0.0f, 0.0f};
    uint8_t alphaOnly = 0;
    uint8_t hasClip = 0;
    uint8_t nested = 0;
    uint8_t flat = 0;
    uint8_t cull = 0;
    uint8_t visible = 0;
};

struct CanvasSortKey
{
    int32_t recordIndex;
    int32_t depth;
    int32_t materialID;
    uint32_t textureID;
};

struct CanvasGeometryRecord
{
    SharedMeshData* meshData = nullptr; // the record's reference, dropped once written
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    Matrix4x4f matrix;
    ColorRGBAf colorMultiplier{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t baseVertex = 0;
    uint8_t valid = 0;
};

// The material ids of a run that are loaded, sorted; taken on the main thread, so that the jobs
// never take the object lock (a main thread destroying an object holds it while it waits for
// the jobs).
struct CanvasLoadedMaterials
{
    std::vector<int32_t> ids;
    bool Contains(int32_t id) const;
};
// Looked up on the main thread for every material the elements' draws name.
void FindLoadedCanvasMaterials(const CanvasElement* elements, size_t count, CanvasLoadedMaterials& out);

// Draw k of an element; answers whether it is visible. An invisible record has let its mesh
// reference go (the caller took one per record). Without the loaded set the object registry is
// asked (main thread).
bool BuildCanvasRenderRecord(const CanvasElement& element, int draw, bool notWorld, CanvasRenderRecord& out,
                             const CanvasLoadedMaterials* loaded = nullptr);

// Both clip rectangles equal within 0.000001 per component.
bool CompareClipRects(const Rectf& a, const Rectf& b);

// The depth of every record, in the records' order (hierarchy order, then draw order).
void ComputeCanvasRecordDepths(const CanvasRenderRecord* records, int count, int cellSize, int32_t* depths);
// Depth, then material id (signed), texture id (unsigned), record index. Records are moved.
void SortCanvasRecords(CanvasRenderRecord* records, int count, CanvasRenderRecord* sorted, int cellSize);

struct CanvasBatchTotals
{
    uint32_t vertices = 0;
    uint32_t indices = 0;
    // Records left out because no batch can hold them (over 65535 vertices of their own).
    int skipped = 0;
};

// Groups, batches (with their sheets), geometry records (one per sorted record) and the bounds.
// linear: the active colour space is linear. A record too large for any batch is skipped, its
// mesh reference dropped.
CanvasBatchTotals BuildCanvasBatches(CanvasBatchData& data, CanvasRenderRecord* sorted, int count,
                                     const ColorRGBAf& batchColor, bool linear, CanvasGeometryRecord* out);

// The two built-in UI materials, made on first use and kept for the run.
Material* GetDefaultCanvasMaterial();
Material* GetETC1SupportedCanvasMaterial();

// Writes vertexCount vertices of the mesh from firstVertex on; the four flag combinations are
// four specialised writers.
void WriteCanvasVertices(const SharedMeshData& mesh, uint32_t firstVertex, uint32_t vertexCount,
                         const Matrix4x4f& matrix, const ColorRGBAf& multiplier, bool linear, bool colorSwap,
                         UIVertex* out);
// Index of one mesh index in the canvas buffer: index + running - base - first, modulo 65536.
inline uint16_t RebaseCanvasIndex(uint16_t index, uint32_t runningVertex, uint32_t baseVertex, uint32_t firstVertex)
{
    return static_cast<uint16_t>(index + runningVertex - baseVertex - firstVertex);
}

// Makes sure the canvas owns buffers of at least the given counts, replacing one another holder
// still uses.
void EnsureCanvasBuffers(CanvasBatchData& data, int vertexCount, int indexCount);

struct CanvasGeometrySettings
{
    bool notWorld = true;
    float bucketSize = 0.0f;
    int32_t minCellSize = 1;
    // Named in the warning about records too large for a batch.
    const char* canvasName = "";
};

// Resets the batch data and starts the transform, sort, batch and geometry jobs.
void ScheduleCanvasGeometry(CanvasBatchData& data, size_t elementCount, const CanvasElement* elements, float alpha,
                            int32_t totalVertexCount, int32_t totalIndexCount, const CanvasGeometrySettings& settings);

// What the last ScheduleCanvasGeometry did, for tests and benchmarks.
struct CanvasGeometryRunInfo
{
    int transformBlocks = 0;
    bool scheduled = false;
    int calls = 0; // every call of the run, counted from the start
};
const CanvasGeometryRunInfo& GetLastCanvasGeometryRun();
