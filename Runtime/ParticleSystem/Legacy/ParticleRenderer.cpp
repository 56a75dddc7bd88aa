/*
 * Draws the particles of the emitter found on the same game object, one quad per particle.
 * UpdateSceneRegistration turns the emitter's particle count into the renderable flag, and
 * UpdateTransformInfo turns its bounds into local and world boxes. AddAsRenderNode copies
 * particles, tiles and camera values into a node payload; DrawCallback reads that payload to fill
 * vertices, and ReleaseNodeData frees the particle copy afterwards. The tile table is derived from
 * the sheet's cell counts, so the count setters and loading rebuild it.
 */
#include "Runtime/ParticleSystem/Legacy/ParticleRenderer.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticleComponents.h"
#include "Runtime/ParticleSystem/Legacy/ParticleEmitter.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

TypeRecord ParticleRenderer::s_TypeRecord{};

namespace
{
// DrawCallback looks up its vertex format with this mask, so it has to describe the same data that
// GenerateGeometry writes into LegacyParticleVertex.
constexpr uint32_t kLegacyParticleChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) |
                                             (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// Reached through the hook set in InitializeClass, so emitter code can request a registration pass
// without naming this class. An object without a particle renderer is left alone.
void QueueRenderer(GameObject& owner)
{
    if (auto* renderer = static_cast<ParticleRenderer*>(owner.QueryComponentByType(*TypeOf<ParticleRenderer>())))
        renderer->SetSceneUpdatePending(true);
}

// Answers null for a missing owner as well as for an owner without a transform; callers then treat
// particle space and world space as the same.
const Transform* OwnerTransform(const GameObject* owner)
{
    return owner != nullptr ? static_cast<const Transform*>(owner->FindTransform()) : nullptr;
}
} // namespace

ParticleRenderer::ParticleRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererLegacyParticle, label, mode), m_UVTiles(kMemParticles)
{
    // Renderable once UpdateSceneRegistration sees particles.
    SetRenderable(false);
}

void ParticleRenderer::Reset()
{
    // The values below repeat the member initialisers in the header, so a changed default has to
    // be changed in both places.
    Renderer::Reset();
    m_StretchParticles = kLegacyParticleBillboard;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_UVAnimation = UVAnimation();
    m_CameraVelocityScale = 0.0f;
}

void ParticleRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // Written so that a NaN lands on the bound too.
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
    // Both counts are held at one or more, so a stored 0 or -3 becomes 1. Only the counts are
    // repaired here; the table follows when GenerateUVTiles next runs.
    if (!(m_UVAnimation.xTile > 1))
        m_UVAnimation.xTile = 1;
    if (!(m_UVAnimation.yTile > 1))
        m_UVAnimation.yTile = 1;
    if (!(m_UVAnimation.cycles > 0.0f))
        m_UVAnimation.cycles = 0.0f;
}

void ParticleRenderer::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Renderer::AwakeFromLoad(mode);
    // The table is not part of the stored form, so it is rebuilt from the loaded counts: 4 x 2
    // gives 8 rects. A table set earlier through SetUVTiles is lost here.
    GenerateUVTiles();
}

template <typename TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    Renderer::Transfer(transfer);
    transfer.SetVersion(kClassVersion);
    // The strings name the values in the stored form, so they have to stay as they are even if a
    // member is renamed.
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_StretchParticles, "m_StretchParticles");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    // Only SafeReadTransfer is asked for the file's version; the if constexpr keeps that call from
    // being compiled for the other transfer types.
    bool firstLayout = false;
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        firstLayout = transfer.IsFileVersionAtMost(1);
    // Version 1 stored a single count. It goes into xTile, while yTile and cycles keep what the
    // object already held: a stored 6 read into a fresh object gives 6 x 1.
    if (firstLayout)
        transfer.Transfer(m_UVAnimation.xTile, "m_AnimatedTextureCount");
    else
        transfer.Transfer(m_UVAnimation, "UV Animation");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(ParticleRenderer, "ParticleRenderer")

void ParticleRenderer::InitializeClass()
{
    // The hook table is shared with the emitter code, so this is done once for the class and not
    // once per renderer.
    GetLegacyParticleComponentHooks().queueRenderer = &QueueRenderer;
}

void ParticleRenderer::CleanupClass()
{
    GetLegacyParticleComponentHooks().queueRenderer = nullptr;
}

// ---- Sprite sheet

void ParticleRenderer::GenerateUVTiles()
{
    // Makes one rect per cell. After a refusal the table is empty, which AddAsRenderNode passes on
    // as a tile count of 0 with no tiles.
    if (!GenerateLegacyParticleUVTiles(m_UVAnimation.xTile, m_UVAnimation.yTile, m_UVTiles))
        ReportLogMessage(Format("Particle renderer '%s': a sprite sheet of %d x %d cells is more than %d cells; the "
                                "whole texture is drawn",
                                GetRendererName(), m_UVAnimation.xTile, m_UVAnimation.yTile,
                                int(kMaxLegacyParticleTiles)),
                         0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
}

void ParticleRenderer::SetUVTiles(const Rectf* rects, int count)
{
    // The old table goes before the new one is copied, so rects must not point into m_UVTiles.
    // Null or a count of 0 or less just leaves the table empty. The x and y counts are not
    // touched.
    m_UVTiles.clear();
    if (rects == nullptr || count <= 0)
        return;
    m_UVTiles.assign(rects, rects + count);
}

void ParticleRenderer::SetXTile(int value)
{
    // Clamped before the comparison, so passing 0 to a renderer already at 1 changes nothing. The
    // early return matters because regenerating would throw away a table set through SetUVTiles.
    value = std::max(value, 1);
    if (value == m_UVAnimation.xTile)
        return;
    m_UVAnimation.xTile = value;
    GenerateUVTiles();
}

void ParticleRenderer::SetYTile(int value)
{
    // Each setter rebuilds on its own: going from 1 x 1 to 4 x 2 builds 4 rects and then 8. An
    // intermediate product above the limit logs the error even if the final one fits.
    value = std::max(value, 1);
    if (value == m_UVAnimation.yTile)
        return;
    m_UVAnimation.yTile = value;
    GenerateUVTiles();
}

void ParticleRenderer::SetUVAnimationCycles(float value)
{
    // The comparison is false for NaN, so NaN ends at 0 just as a negative value does.
    value = value > 0.0f ? value : 0.0f;
    if (value != m_UVAnimation.cycles)
        m_UVAnimation.cycles = value;
}

// ---- Scene registration and bounds

ParticleEmitter* ParticleRenderer::FindEmitter() const
{
    // Looked up on each call, with no cached pointer that could outlive the emitter. The query
    // names the base type, and a derived emitter such as the ellipsoid one is found by it.
    GameObject* owner = GetGameObjectPtr();
    return owner != nullptr ? static_cast<ParticleEmitter*>(owner->QueryComponentByType(*TypeOf<ParticleEmitter>()))
                            : nullptr;
}

void ParticleRenderer::UpdateSceneRegistration()
{
    if (ParticleEmitter* emitter = FindEmitter())
    {
        const bool hasParticles = emitter->GetParticleCount() > 0;
        // Has to be set before the base call at the end, which decides scene membership from it.
        SetRenderable(hasParticles);
        // The particles may have moved since the last pass, so the boxes are marked stale here and
        // rebuilt in UpdateTransformInfo.
        if (hasParticles)
            SetBoundsDirty();
    }
    // The base operation below adds it to the scene or takes it out; no second pass is needed.
    SetSceneUpdatePending(false);
    Renderer::UpdateSceneRegistration();
}

void ParticleRenderer::AddStretchTailsToBounds(const LegacyParticle* particles, int count, float lengthScale,
                                               float velocityScale, PrivateParticleInfo& bounds)
{
    for (int i = 0; i < count; ++i)
    {
        const LegacyParticle& p = particles[i];
        const float speed2 = SqrMagnitude(p.velocity);
        // Avoids dividing by zero for a particle at rest, and skips a NaN speed too. The limit
        // applies to the squared speed, so it is a speed of about 0.003.
        if (!(speed2 > 0.00001f))
            continue;
        // Multiplied by the velocity this gives a tail of lengthScale * size + velocityScale *
        // speed. With scales 2 and 0.1, size 0.5 and speed 4, k is 0.25 + 0.1 = 0.35 and the tail
        // is 1.4 long.
        const float k = lengthScale * p.size / std::sqrt(speed2) + velocityScale;
        bounds.Encapsulate(p.position - p.velocity * k);
    }
}

void ParticleRenderer::UpdateTransformInfo()
{
    const Transform* transform = OwnerTransform(GetGameObjectPtr());
    if (m_TransformDirty && transform != nullptr)
    {
        m_RendererData.transformType = static_cast<uint32_t>(transform->GetTransformType());
        m_RendererData.worldMatrix = transform->CalculateLocalToWorldMatrix();
    }
    if (!m_BoundsDirty)
        return;
    const AABB zero(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    ParticleEmitter* emitter = FindEmitter();
    // Without particles the emitter's bounds describe nothing, so both boxes collapse to the
    // origin.
    if (emitter == nullptr || emitter->GetParticleCount() == 0)
    {
        m_RendererData.localAABB = zero;
        m_RendererData.worldAABB = zero;
        return;
    }
    // A copy on purpose: the tails below widen only this one. Growing the emitter's own bounds
    // would carry old tails into later frames.
    PrivateParticleInfo info = emitter->GetPrivateInfo();
    if (m_StretchParticles == kLegacyParticleStretched)
        AddStretchTailsToBounds(emitter->GetParticles().data(), emitter->GetParticleCount(), m_LengthScale,
                                m_VelocityScale, info);
    // Half the diagonal of a square of the largest particle's size, which covers a quad turned to
    // any angle around its centre. Size 2 gives a margin of about 1.41 on each side.
    const float c = info.maxParticleSize * 0.70710677f;
    const AABB box((info.boundsMax + info.boundsMin) * 0.5f,
                   (info.boundsMax - info.boundsMin) * 0.5f + Vector3f(c, c, c));
    Matrix4x4f rigid;
    // The emitter's bounds are in the space it simulates in, so one box is taken as it is and the
    // other is derived from it. The matrix holds position and rotation but no scale, matching
    // particleToWorld in AddAsRenderNode.
    if (emitter->GetUseWorldSpace())
    {
        m_RendererData.worldAABB = box;
        if (transform != nullptr)
            TransformAABB(box, rigid.SetTRInverse(transform->GetPosition(), transform->GetRotation()),
                          m_RendererData.localAABB);
        else
            m_RendererData.localAABB = box;
    }
    else
    {
        m_RendererData.localAABB = box;
        if (transform != nullptr)
            TransformAABB(box, rigid.SetTR(transform->GetPosition(), transform->GetRotation()),
                          m_RendererData.worldAABB);
        else
            m_RendererData.worldAABB = box;
    }
}

// ---- Render nodes

void SetLegacyParticleSizeLimit(bool orthographic, float farPlaneWidth, float farClip, float maxParticleSize,
                                LegacyParticleRenderData& data)
{
    // An orthographic view is equally wide at each depth, so the limit is a constant.
    if (orthographic)
    {
        data.sizeScaleA = 0.0f;
        data.sizeScaleB = farPlaneWidth * maxParticleSize;
    }
    else
    {
        // Camera-space depth is negative in front of the camera, so the minus sign makes the limit
        // positive. Width 80, far 100 and a share of 0.25 give -0.2, and depth -10 then allows a
        // size of 2. A far distance of 0 gives 0 and avoids the division.
        data.sizeScaleA = farClip != 0.0f ? -(farPlaneWidth * maxParticleSize) / farClip : 0.0f;
        data.sizeScaleB = 0.0f;
    }
}

int ParticleRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request)
{
    ParticleEmitter* emitter = FindEmitter();
    if (emitter == nullptr || emitter->GetParticleCount() == 0)
        return -1;
    NodeLinearAllocator& allocator = request.allocator != nullptr ? *request.allocator : queue.GetMainAllocator();
    auto* data = allocator.Allocate<LegacyParticleRenderData>();
    const int count = emitter->GetParticleCount();
    // The particle copy comes from the job heap and must be freed by ReleaseNodeData; the payload
    // and the tiles come from the node allocator and are not freed there.
    auto* particles = static_cast<LegacyParticle*>(
        NIMBO_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(LegacyParticle) * size_t(count), alignof(LegacyParticle)));
    const int tileCount = int(m_UVTiles.size());
    Rectf* tiles = tileCount > 0 ? allocator.Allocate<Rectf>(size_t(tileCount)) : nullptr;
    // Checked before FlattenToRenderNode, so a failed allocation leaves no half-filled node in the
    // queue. Only the heap copy has to be given back.
    if (data == nullptr || particles == nullptr || (tileCount > 0 && tiles == nullptr))
    {
        if (particles != nullptr)
            NIMBO_FREE(kMemTempJobAlloc, particles);
        return -1;
    }
    const int index = FlattenToRenderNode(queue, request);
    // The allocator hands out raw memory. With no current camera, the size limit and camera
    // velocity keep the values this construction gives them.
    new (data) LegacyParticleRenderData();
    std::memcpy(static_cast<void*>(particles), emitter->GetParticles().data(), sizeof(LegacyParticle) * size_t(count));
    if (tileCount > 0)
        std::memcpy(static_cast<void*>(tiles), m_UVTiles.data(), sizeof(Rectf) * size_t(tileCount));

    const Transform* transform = OwnerTransform(GetGameObjectPtr());
    if (transform != nullptr)
        data->particleToWorld.SetTR(transform->GetPosition(), transform->GetRotation());
    else
        data->particleToWorld.SetIdentity();
    data->worldToCamera.SetIdentity();
    data->cameraRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    if (Camera* camera = GetRenderManager().GetCurrentCameraPtr())
    {
        data->worldToCamera = camera->GetWorldToCameraMatrix();
        data->cameraVelocity = camera->GetVelocity();
        if (const Transform* cameraTransform = OwnerTransform(camera->GetGameObjectPtr()))
            data->cameraRotation = cameraTransform->GetRotation();
        SetLegacyParticleSizeLimit(camera->GetOrthographic(), camera->GetFarPlaneWorldWidth(), camera->GetFar(),
                                   m_MaxParticleSize, *data);
    }
    data->useWorldSpace = emitter->GetUseWorldSpace();
    // A local-space emitter's particles move in the transform's axes: so must the camera.
    if (!data->useWorldSpace && transform != nullptr)
    {
        Matrix3x3f toLocal;
        // For a unit rotation the conjugate is the inverse. With the transform turned 180 degrees
        // about y, a camera velocity of (1, 0, 0) becomes (-1, 0, 0). Position plays no part,
        // since a velocity is a direction.
        QuaternionToMatrix3x3(Conjugate(transform->GetRotation()), toLocal);
        data->cameraVelocity = toLocal.MultiplyVector3(data->cameraVelocity);
    }
    data->cameraVelocityScale = m_CameraVelocityScale;
    data->velocityScale = m_VelocityScale;
    data->lengthScale = m_LengthScale;
    data->stretchMode = m_StretchParticles;
    // Uses the size of the actual table, so a table from SetUVTiles counts too. The product is
    // truncated: 1.5 cycles of 2 tiles are 3 frames, 1.3 cycles of 3 tiles are also 3, and no
    // table gives 0.
    data->totalFrames = int(m_UVAnimation.cycles * float(tileCount));
    data->particleCount = count;
    data->particles = particles;
    data->tileCount = tileCount;
    data->tiles = tiles;

    RenderNode& node = queue.GetNode(index);
    // From here the node holds the only pointer to the particle copy, so the cleanup callback must
    // be set along with it.
    node.payload = data;
    node.drawCallback = &DrawCallback;
    node.cleanupCallback = &ReleaseNodeData;
    node.batchedDrawCallback = nullptr;
    return index;
}

void ParticleRenderer::ReleaseNodeData(RenderNodeQueue& queue, int nodeIndex)
{
    auto* data = static_cast<LegacyParticleRenderData*>(queue.GetNode(nodeIndex).payload);
    if (data == nullptr || data->particles == nullptr)
        return;
    NIMBO_FREE(kMemTempJobAlloc, data->particles);
    // Clearing the pointer makes a second call return early, and the zero count makes DrawCallback
    // skip the node.
    data->particles = nullptr;
    data->particleCount = 0;
}

int ParticleRenderer::GenerateGeometry(const LegacyParticleRenderData& data, bool swapRedBlue, LegacyParticleVertex* out)
{
    // Writes without a bound of its own, so out needs room for four vertices for each particle in
    // the node.
    return GenerateLegacyParticleGeometry(data, data.particles, data.particleCount, data.tiles, data.tileCount,
                                          swapRedBlue, out);
}

void ParticleRenderer::DrawCallback(RenderNodeQueue& queue, int nodeIndex, const uint32_t* channels, int)
{
    const RenderNode& node = queue.GetNode(nodeIndex);
    const auto* data = static_cast<const LegacyParticleRenderData*>(node.payload);
    GfxDevice* device = GetCurrentGfxDevice();
    if (data == nullptr || data->particleCount <= 0 || device == nullptr)
        return;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    // Room for the worst case, in which no particle is skipped; the real number is known only
    // after the vertices are written.
    const uint32_t maxVertices = 4u * uint32_t(data->particleCount);
    DynamicGeometryChunk chunk;
    if (!buffer->GetChunk(sizeof(LegacyParticleVertex), maxVertices, 0, kPrimitiveQuads, chunk) ||
        chunk.vertexData == nullptr)
        return;
    const int written = GenerateGeometry(*data, GetGraphicsCaps().vertexColorsBGRA,
                                         static_cast<LegacyParticleVertex*>(chunk.vertexData));
    // Skipped particles (mode 3 at rest) leave their room unwritten: release only what was written.
    buffer->ReleaseChunk(chunk, 4u * uint32_t(written), 0);
    // Tested only after ReleaseChunk, so the chunk is handed back even when nothing was written.
    if (written == 0)
        return;
    // The node's particleToWorld is already handed to GenerateGeometry, so the device must not
    // apply a second transform.
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetWorldMatrixAndType(identity, 0);
    if (ShaderPropertySheet* properties = GetNodeCustomProperties(node))
        device->SetShaderPrograms(properties);
    const VertexFormat* format = GetOneStreamVertexFormat(kLegacyParticleChannels);
    const uint32_t wanted = channels != nullptr ? *channels : 0;
    // One explicit range: where the device has no quads the buffer draws them as six indices each,
    // and a whole-chunk draw through the threaded client would carry no index count.
    DrawBuffersRange range;
    range.firstVertex = 0;
    // Counted from the particles written, not from the node's total: 3 written give 12 vertices
    // and 18 indices.
    range.vertexCount = 4u * uint32_t(written);
    range.firstIndexByte = 0;
    range.indexCount = 6u * uint32_t(written);
    buffer->DrawChunk(chunk, wanted, format != nullptr ? format->GetAvailableChannels() : 0,
                      format != nullptr ? format->GetVertexDeclaration(wanted, nullptr) : nullptr, &range, 1);
}
