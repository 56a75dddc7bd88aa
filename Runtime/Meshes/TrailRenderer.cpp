/*
 * Records the object's world position over time in a ring of timed points and draws the line
 * through them, ending at the object itself. UpdateSceneRegistration runs UpdateTrail, which drops
 * expired points at the tail and adds one at the head once the object has moved far enough. For
 * drawing, PrepareTrailJob snapshots the state and TrailGeometryJob builds the vertices from it.
 * Parameters and points are reference-counted records shared with those jobs, so code that changes
 * them first makes them unique to the renderer.
 */
#include "Runtime/Meshes/TrailRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/LineGeometry.h"
#include "Runtime/Meshes/LineRendererJobs.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObjectDelayed.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

TypeRecord TrailRenderer::s_TypeRecord;

// The result replaces the pointer passed in and may be a different record. Clear and AddPoint call
// this before they write, so points that a geometry job still refers to do not change under it.
TrailPoints* MakeTrailPointsUnique(TrailPoints* points)
{
    return MakeSharedRecordUnique(points);
}

namespace
{
constexpr size_t kStackBytes = 2000;

// The five packed colours of a version-1 trail.
struct DeprecatedColors
{
    ColorRGBA32 colors[5];

    static constexpr const char* GetTypeString() { return "DeprecatedColors"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static constexpr const char* kNames[5] = {"m_Color0", "m_Color1", "m_Color2", "m_Color3", "m_Color4"};
        for (int i = 0; i < 5; ++i)
            transfer.Transfer(colors[i], kNames[i]);
    }
};

// Recognises a box to which nothing has been added, with its minimum at plus infinity or its
// maximum at minus infinity. Its centre would come from infinity minus infinity, which is NaN, so
// UpdateTransformInfo asks here first.
bool IsEmptyBounds(const MinMaxAABB& bounds)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    return (bounds.m_Min.x == inf && bounds.m_Min.y == inf && bounds.m_Min.z == inf) ||
           (bounds.m_Max.x == -inf && bounds.m_Max.y == -inf && bounds.m_Max.z == -inf);
}
} // namespace

TrailRenderer::TrailRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTrail, label, mode)
{
    m_Parameters = NIMBO_NEW(LineParameters, label, label);
    m_Points = NIMBO_NEW(TrailPoints, label, label);
    SetReflectionProbeUsage(0);
    SetLightProbeUsage(0);
}

TrailRenderer::~TrailRenderer()
{
    // Gives up the renderer's own references only. A job that is still pending took its own and
    // keeps the records alive until it releases them.
    m_Parameters->Release();
    m_Points->Release();
}

void TrailRenderer::Reset()
{
    Renderer::Reset();
    m_Time = 5.0f;
    // Makes the next UpdateTrail look at the current position even if the transform does not
    // change again.
    m_Moved = 1;
    m_MinVertexDistance = 0.1f;
    GetParametersWritable().Reset();
    Clear();
}

void TrailRenderer::Clear()
{
    m_Points = MakeTrailPointsUnique(m_Points);
    // Leaves the ring with size 0, equal to the point count, so the next AddPoint takes its
    // growing branch and does not compute a remainder by zero.
    m_Points->points.clear_dealloc();
    m_HeadIndex = m_TailIndex = 0;
    m_PointCount = 0;
    m_Bounds = MinMaxAABB();
}

void TrailRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    GetParametersWritable().Validate();
}

LineParameters& TrailRenderer::GetParametersWritable()
{
    // The record can be replaced here, so a reference obtained earlier may no longer be the one
    // the renderer uses.
    m_Parameters = MakeLineParametersUnique(m_Parameters);
    return *m_Parameters;
}

template <typename TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        transfer.SetVersion(kStoredVersion);
        // Reading fills the record in place, so it must not be shared with a job at that point.
        m_Parameters = MakeLineParametersUnique(m_Parameters);
        transfer.Transfer(m_Time, "m_Time");
        transfer.Transfer(*m_Parameters, "m_Parameters");
        transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
        transfer.Transfer(m_Autodestruct, "m_Autodestruct");
        if constexpr (TransferFunction::IsReading())
            if (!m_Autodestruct)
                m_HadTwoPoints = 0;
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            // Runs after the regular fields, so the width and colours converted from the old
            // layout replace what the transfer above left in the parameters.
            if (transfer.IsFileVersion(1))
            {
                // A field the record lacks keeps the current look's value: width 1, white.
                float startWidth = 1.0f, endWidth = 1.0f;
                DeprecatedColors colors;
                for (ColorRGBA32& c : colors.colors)
                    c = ColorRGBA32(255, 255, 255, 255);
                transfer.Transfer(startWidth, "m_StartWidth");
                transfer.Transfer(endWidth, "m_EndWidth");
                transfer.Transfer(colors, "m_Colors");
                LineParameters& parameters = *m_Parameters;
                // The larger width becomes the multiplier and the curve holds fractions of it: 4
                // and 2 give a multiplier of 4 with keys 1 and 0.5. At 1 or below the multiplier
                // stays 1, so 0.5 and 0.25 are kept as they are and two zero widths do not divide
                // by zero.
                const float larger = std::max(startWidth, endWidth);
                const float m = larger > 1.0f ? larger : 1.0f;
                parameters.widthMultiplier = m;
                const Keyframe keys[2] = {Keyframe(0.0f, startWidth / m), Keyframe(1.0f, endWidth / m)};
                parameters.widthCurve.Assign(keys, keys + 2);
                Gradient::ColorKey colourKeys[5];
                Gradient::AlphaKey alphaKeys[5];
                // The five colours are spread evenly over the trail, at 0, 0.25, 0.5, 0.75 and 1.
                for (int i = 0; i < 5; ++i)
                {
                    const ColorRGBA32 c = colors.colors[i];
                    colourKeys[i] = {ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f),
                                     i * 0.25f};
                    alphaKeys[i] = {c.a / 255.0f, i * 0.25f};
                }
                parameters.colorGradient.SetColorKeys(colourKeys, 5);
                parameters.colorGradient.SetAlphaKeys(alphaKeys, 5);
            }
        }
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(TrailRenderer, "TrailRenderer")

void TrailRenderer::OnTransformChanged()
{
    SetTransformDirty();
    m_Moved = 1;
}

void TrailRenderer::UpdateSceneRegistration()
{
    Renderer::UpdateSceneRegistration();
    UpdateTrail();
}

// Appends a point at the head. The live points run from the tail index over m_PointCount slots,
// wrapping at the ring's size; when they fill it, the ring is unrolled and grows by one slot.
void TrailRenderer::AddPoint(const Vector3f& position, float now)
{
    m_Points = MakeTrailPointsUnique(m_Points);
    dynamic_array<TrailPoint>& ring = m_Points->points;
    // This is the number of slots in use as a ring, not the allocated storage, which
    // ring.capacity() gives below.
    const uint32_t capacity = uint32_t(ring.size());
    if (uint32_t(m_PointCount) == capacity)
    {
        // Full: the points in order from the tail, the ring one larger, the points back at 0.
        const size_t bytes = sizeof(TrailPoint) * size_t(m_PointCount);
        TrailPoint stackPoints[kStackBytes / sizeof(TrailPoint)];
        TrailPoint* ordered = bytes + 3 < kStackBytes
                                  ? stackPoints
                                  : static_cast<TrailPoint*>(NIMBO_MALLOC(kMemTempAlloc, bytes));
        // With 4 slots and the tail at 2, slots 2, 3, 0 and 1 are copied to 0 to 3. The ring then
        // has 5 slots, the tail is 0 and the new point goes to slot 4. The copy is needed because
        // a larger size would change where the wrapped indices lead.
        for (int i = 0; i < m_PointCount; ++i)
            ordered[i] = ring[(m_TailIndex + uint32_t(i)) % capacity];
        // Storage doubles although the size grows by one, so a growing step reallocates only when
        // the storage is used up.
        if (ring.capacity() < size_t(capacity) + 1)
            ring.reserve(std::max<size_t>(ring.capacity() * 2, 1));
        ring.resize_uninitialized(size_t(capacity) + 1);
        if (m_PointCount > 0)
            std::memcpy(ring.data(), ordered, bytes);
        if (ordered != stackPoints)
            NIMBO_FREE(kMemTempAlloc, ordered);
        m_TailIndex = 0;
        m_HeadIndex = uint32_t(m_PointCount);
    }
    else
        m_HeadIndex = (m_HeadIndex + 1) % capacity;
    ++m_PointCount;
    ring[m_HeadIndex] = TrailPoint{position, now};
}

void TrailRenderer::UpdateTrail()
{
    const LineRendererServices& services = GetLineRendererServices();
    const float now = services.gameTime != nullptr ? float(services.gameTime()) : 0.0f;
    // Meant for the expiry loop: AddPoint may replace m_Points, so the code after it reads the
    // member again.
    const dynamic_array<TrailPoint>* ring = &m_Points->points;
    // Points are in order of time from the tail, so the loop can stop at the first one still
    // alive. With a lifetime of 5, a point recorded at 10 is kept at 15 and dropped after that.
    // Only the indices change, so the shared record needs no copy.
    while (m_PointCount > 0 && double(now) > double((*ring)[m_TailIndex].time) + double(m_Time))
    {
        // When the last point expires, the tail ends up one slot past the head. That is the slot
        // AddPoint moves the head to next, so the indices agree again without a reset.
        m_TailIndex = (m_TailIndex + 1) % uint32_t(ring->size());
        --m_PointCount;
    }
    if (m_Moved != 0)
    {
        // The cached matrix follows the transform's latest move.
        if (m_TransformDirty)
            GetWorldAABB();
        const Matrix4x4f& matrix = m_RendererData.worldMatrix;
        const Vector3f p(matrix[12], matrix[13], matrix[14]);
        bool add = m_PointCount == 0;
        if (!add)
        {
            // Measured from the newest recorded point, with squares to avoid a root. A move of
            // exactly the minimum distance is not recorded.
            const Vector3f d = p - m_Points->points[m_HeadIndex].position;
            add = d.x * d.x + d.y * d.y + d.z * d.z > m_MinVertexDistance * m_MinVertexDistance;
        }
        if (add)
            AddPoint(p, now);
        // The head is valid here because an empty trail has just been given a point. The box only
        // grows at this place; points that expire are not taken out of it.
        m_Bounds.Encapsulate(m_Points->points[m_HeadIndex].position);
        SetBoundsDirty();
    }
    if (m_PointCount < 2)
    {
        // A new trail also has fewer than two points, so m_HadTwoPoints is required to tell one
        // that has run out from one that has not started.
        if (m_Autodestruct && m_HadTwoPoints != 0 && IsApplicationPlaying() && m_GameObject != nullptr)
            DestroyObjectDelayed(m_GameObject, -100.0f);
    }
    else
        m_HadTwoPoints = 1;
    // Points age even while the object rests, so another update is requested each time instead of
    // waiting for a move.
    SetSceneUpdatePending(true);
    m_Moved = 0;
}

void TrailRenderer::UpdateTransformInfo()
{
    if (m_GameObject != nullptr && m_GameObject->FindTransform() != nullptr)
    {
        const Transform& transform = *static_cast<const Transform*>(m_GameObject->FindTransform());
        m_RendererData.transformType = static_cast<uint32_t>(transform.GetTransformType());
        m_RendererData.worldMatrix = transform.CalculateLocalToWorldMatrix();
    }
    // The bounds are gathered in world space, so the local box is derived from the world box
    // through the inverse matrix. An empty trail gets a zero-sized box at the origin.
    if (IsEmptyBounds(m_Bounds))
        m_RendererData.worldAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    else
        m_RendererData.worldAABB = AABB(m_Bounds.GetCenter(), m_Bounds.GetExtent());
    Matrix4x4f worldToLocal;
    InvertMatrix4x4Affine(m_RendererData.worldMatrix, worldToLocal);
    TransformAABBSlow(m_RendererData.worldAABB, worldToLocal, m_RendererData.localAABB);
}

size_t TrailRenderer::GetVertexCount() const
{
    // The extra point is the object's current position. PrepareTrailJob adds the same one to its
    // point count, and the two must agree because the vertex room is sized from this result.
    return GetLineVertexCount(m_PointCount + 1, m_Parameters->numCornerVertices, m_Parameters->numCapVertices);
}

int TrailRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    if (m_PointCount == 0)
        return -1;
    return AddLineRenderNode(*this, queue, request, m_GeometryCache, GetVertexCount(), kTrailBatchKey);
}

// ---- Geometry jobs

namespace
{
// What a job needs, copied so that it does not read the renderer while that moves on. The two
// pointers carry references, taken in PrepareTrailJob and dropped at the end of TrailGeometryJob.
struct TrailJobInput
{
    Matrix4x4f build;
    Matrix4x4f output;
    LineParameters* parameters;
    TrailPoints* points;
    Vector3f currentPosition;
    uint32_t tail;
    int pointCount; // the recorded points + the current position
};

LineGeometryCache& TrailCacheOf(BaseRenderer& renderer)
{
    return static_cast<TrailRenderer&>(renderer).GetGeometryCacheWritable();
}

bool PrepareTrailJob(BaseRenderer& base, const LineCameraState& camera, void* inputRoom,
                     uint32_t& vertexCount)
{
    TrailRenderer& renderer = static_cast<TrailRenderer&>(base);
    // Both refusals come before AddRef, so a false result leaves no reference behind. Refusing an
    // empty trail also guarantees the job a ring with at least one slot.
    const size_t vertices = renderer.GetVertexCount();
    if (renderer.GetPointCount() == 0 || vertices > kMaxLineVertexCount)
        return false;
    auto* input = new (inputRoom) TrailJobInput();
    input->parameters = const_cast<LineParameters*>(&renderer.GetParameters());
    input->points = const_cast<TrailPoints*>(&renderer.GetPointsHolder());
    input->parameters->AddRef();
    input->points->AddRef();
    input->pointCount = renderer.GetPointCount() + 1;
    input->tail = renderer.GetTailIndex();
    const Matrix4x4f& localToWorld = renderer.GetRendererData().worldMatrix;
    input->currentPosition = Vector3f(localToWorld[12], localToWorld[13], localToWorld[14]);
    // Recorded points are in world space: the build matrix never includes the transform.
    CalculateLineMatrices(*input->parameters, camera, localToWorld, input->build, input->output);
    vertexCount = uint32_t(vertices);
    return true;
}

void TrailGeometryJob(void* data, unsigned index)
{
    auto* header = static_cast<DynamicGeometryJobHeader*>(data);
    auto* block = static_cast<LineJobBlock*>(header->userData);
    // The inputs lie one after another at a stride of inputSize, which kTrailJobType sets to the
    // size of TrailJobInput.
    auto* input = reinterpret_cast<TrailJobInput*>(block->inputs + block->inputSize * index);
    const DynamicGeometryJobEntry& entry = header->entries[index];
    // Without vertex memory there is nothing to build, but the references below must still be
    // released.
    if (entry.vertexData != nullptr)
    {
        const int n = input->pointCount;
        const size_t bytes = sizeof(Vector3f) * size_t(n);
        Vector3f stackPoints[kStackBytes / sizeof(Vector3f)];
        Vector3f* points = bytes + 3 < kStackBytes
                               ? stackPoints
                               : static_cast<Vector3f*>(NIMBO_MALLOC(kMemTempAlloc, bytes));
        // Entry 0 is the object, then the newest recorded point down to the oldest.
        const dynamic_array<TrailPoint>& ring = input->points->points;
        const size_t capacity = ring.size();
        // With 3 slots, the tail at 2 and n = 4, slot 2 is the oldest and goes to entry 3, slot 0
        // to entry 2, and slot 1, the newest, to entry 1.
        points[0] = input->currentPosition;
        for (int i = 0; i < n - 1; ++i)
            points[n - 1 - i] = ring[(input->tail + size_t(i)) % capacity].position;
        LineVertex* cursor = static_cast<LineVertex*>(entry.vertexData);
        BuildLineGeometry(cursor, *input->parameters, input->build, input->output, points, n);
        if (points != stackPoints)
            NIMBO_FREE(kMemTempAlloc, points);
    }
    input->points->Release();
    input->parameters->Release();
}

const LineJobType kTrailJobType = {sizeof(TrailJobInput), &TrailCacheOf, &PrepareTrailJob, &TrailGeometryJob};

void OnTrailTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<TrailRenderer*>(receiver)->OnTransformChanged();
}
} // namespace

void TrailRenderer::ScheduleGeometryJobs(BaseRenderer* const* renderers, int count, Camera* camera,
                                         const Matrix4x4f& worldToCamera)
{
    ScheduleLineGeometryJobs(renderers, count, camera, worldToCamera, kTrailJobType);
}

// ---- Class

void TrailRenderer::InitializeClass()
{
    // A transform change arrives here and only marks the trail as moved; the point itself is
    // recorded by the next UpdateTrail, so several moves between two updates add one point at
    // most.
    GetMessageHandler().RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnTrailTransformChanged,
                                                kOnTransformChanged.parameterType);
    GetEngineEventCallbacks().willRender[kRendererTrail].Register(&TrailRenderer::ScheduleGeometryJobs);
}

void TrailRenderer::PostInitializeClass()
{
    RegisterLineWidthBinding(kPersistentTypeID, 30);
}

void TrailRenderer::CleanupClass()
{
    // Takes the same slot and function as the registration in InitializeClass; the two have to be
    // changed together.
    GetEngineEventCallbacks().willRender[kRendererTrail].Unregister(&TrailRenderer::ScheduleGeometryJobs);
    ReleaseLineWidthBinding(kPersistentTypeID);
}
