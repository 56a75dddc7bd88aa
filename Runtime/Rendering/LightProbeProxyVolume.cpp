/*
 * Samples light probes on a grid around a volume's renderers, stores the results in a 3D texture
 * and builds one record per volume. The manager's Update drives this in a fixed order: bounds,
 * grid resolution, textures and texels when a refresh is due, then the record. Texels are computed
 * on parallel jobs that the calling thread waits for. A renderer finds its volume by an index into
 * the manager's list, and records are rebuilt in that same order.
 */
#include "Runtime/Rendering/LightProbeProxyVolume.h"

#include "Runtime/Core/Math/MultiplyMatrices4x4.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/ForwardLightsBlock.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/RenderNodeStateSetters.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Textures/TextureArrays.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr int kProxyVolumeHideFlags = 61;
constexpr float kMinimumRendererExtentSquared = 1.1920929e-7f;

LightProbeProxyVolumeManager* s_ProxyVolumeManager = nullptr;

uint32_t ClampResolution(uint32_t value)
{
    return std::clamp<uint32_t>(value, 1u, uint32_t(kLightProbeProxyVolumeMaxResolution));
}

Vector3f AbsVector(const Vector3f& v)
{
    return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z));
}

// The box of the 8 corners of box moved by matrix.
MinMaxAABB TransformedCorners(const AABB& box, const Matrix4x4f& matrix)
{
    MinMaxAABB out;
    const Vector3f minimum = box.GetMin();
    const Vector3f maximum = box.GetMax();
    // Each bit of corner picks the minimum or maximum on one axis: corner 5 (binary 101) is
    // maximum x, minimum y, maximum z. All eight are needed because a rotation can make any of
    // them the outermost point.
    for (int corner = 0; corner < 8; ++corner)
    {
        const Vector3f p((corner & 1) ? maximum.x : minimum.x, (corner & 2) ? maximum.y : minimum.y,
                         (corner & 4) ? maximum.z : minimum.z);
        out.Encapsulate(matrix.MultiplyPoint3(p));
    }
    return out;
}

// Yields at most one renderer per object, the first in component order that qualifies. The test
// uses the squared length of the half size, so the limit is a length of roughly 0.00035.
Renderer* FindCollectableRenderer(GameObject& object)
{
    for (int i = 0; i < object.GetComponentCount(); ++i)
    {
        Component& component = object.GetComponentAtIndex(i);
        if (!component.IsDerivedFrom(*TypeOf<Renderer>()))
            continue;
        auto& renderer = static_cast<Renderer&>(component);
        if (renderer.GetLightProbeUsage() != 2)
            continue;
        const Vector3f& extent = renderer.GetWorldAABB().m_Extent;
        if (extent.x * extent.x + extent.y * extent.y + extent.z * extent.z > kMinimumRendererExtentSquared)
            return &renderer;
    }
    return nullptr;
}

// Walks the hierarchy depth first, parent before children. An inactive object cuts off its whole
// subtree. With firstOnly the walk stops adding once out holds one renderer, so out must come in
// empty for that mode.
void CollectFrom(GameObject& object, dynamic_array<Renderer*>& out, bool firstOnly)
{
    if (!object.IsActive() || (firstOnly && !out.empty()))
        return;
    if (Renderer* renderer = FindCollectableRenderer(object))
        out.push_back(renderer);
    auto* transform = static_cast<Transform*>(object.QueryComponentByType(*TypeOf<Transform>()));
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
        if (GameObject* child = transform->GetChild(i).GetGameObjectPtr())
            CollectFrom(*child, out, firstOnly);
}

// One job item: up to 64 consecutive cells, their positions, and the tetrahedron the search
// starts from; each item writes only its own cells' texels.
struct ProxyVolumeSamplingJob
{
    dynamic_array<Vector3f> positions{kMemTempJobAlloc};
    float* texels = nullptr; // the texture's level 0
    uint32_t resolution[3] = {1, 1, 1};
    bool nativeLayout = true; // format 6: (c3, c1, c2, c0 - c6); else (c0 - c6, c3, c1, c2)
    int startTetrahedron = -1;
    LightProbeProxyVolumeSampleFunc sampler = nullptr; // overrides the environment's probes
    const LightingEnvironment* environment = nullptr;
};

// Splits the linear cell number back into x, y and z, then writes one texel for each of three
// channels. The channels lie side by side along the texture's width of 4 x resolution, and the
// last quarter is not written here. With a 4x4x4 grid, cell 21 is (1, 1, 1), so channel 2 goes to
// texel (1 * 4 + 1) * 16 + 1 + 8 = 89.
void WriteCellTexels(const ProxyVolumeSamplingJob& job, size_t cell, const SphericalHarmonicsL2& sh)
{
    const size_t x = cell % job.resolution[0];
    const size_t y = (cell / job.resolution[0]) % job.resolution[1];
    const size_t z = cell / (size_t(job.resolution[0]) * job.resolution[1]);
    const size_t width = size_t(job.resolution[0]) * 4;
    for (int channel = 0; channel < 3; ++channel)
    {
        const size_t texel = (z * job.resolution[1] + y) * width + x + size_t(channel) * job.resolution[0];
        float* out = job.texels + texel * 4;
        const float* c = sh.sh + channel * kSHCoefficientCount;
        // Both branches store the same four values, ordered for the texture's format. Coefficients
        // 4, 5, 7 and 8 are dropped, so the texture holds less than the full probe.
        if (job.nativeLayout)
        {
            out[0] = c[3], out[1] = c[1], out[2] = c[2], out[3] = c[0] - c[6];
        }
        else
        {
            out[0] = c[0] - c[6], out[1] = c[3], out[2] = c[1], out[3] = c[2];
        }
    }
}

struct ProxyVolumeSamplingBatch
{
    ProxyVolumeSamplingJob* items = nullptr;
};

void RunProxyVolumeSamplingItem(void* data, unsigned index)
{
    ProxyVolumeSamplingJob& job = static_cast<ProxyVolumeSamplingBatch*>(data)->items[index];
    int tetrahedron = job.startTetrahedron;
    // Positions were queued in linear cell order, so item 2 starts at cell 128 and its position i
    // belongs to cell 128 + i. That keeps the texels of different items apart without locks.
    const size_t firstCell = size_t(index) * kLightProbeProxyVolumeCellsPerJob;
    for (size_t i = 0; i < job.positions.size(); ++i)
    {
        SphericalHarmonicsL2 sh{};
        if (job.sampler != nullptr)
            job.sampler(job.positions[i], tetrahedron, sh);
        else if (job.environment != nullptr)
            GetInterpolatedProbeOrAmbient(*job.environment, job.positions[i], tetrahedron, sh);
        WriteCellTexels(job, firstCell + i, sh);
    }
}
} // namespace

// Returns a reference so that a caller can install or clear the override. UpdateTexture hands the
// function to parallel jobs, so it must cope with being called from several threads at once.
LightProbeProxyVolumeSampleFunc& GetLightProbeProxyVolumeSampler()
{
    static LightProbeProxyVolumeSampleFunc s_Sampler = nullptr;
    return s_Sampler;
}

TypeRecord LightProbeProxyVolume::s_TypeRecord{};

LightProbeProxyVolume::LightProbeProxyVolume(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_VolumeToWorld.SetIdentity();
}

LightProbeProxyVolume::~LightProbeProxyVolume() = default;

void LightProbeProxyVolume::Reset()
{
    Behaviour::Reset();
    const float infinity = std::numeric_limits<float>::infinity();
    m_BoundingBoxMode = kAutomaticLocal;
    m_ResolutionMode = kResolutionAutomatic;
    m_RefreshMode = kRefreshAutomatic;
    m_ResolutionX = m_ResolutionY = m_ResolutionZ = 2;
    m_ResolutionProbesPerUnit = 0.25f;
    // Infinity marks a custom box that has not been set yet; InitializeCustomBounds replaces it
    // with measured bounds once the mode is kCustom.
    m_BoundingBoxSize = Vector3f(infinity, infinity, infinity);
    m_BoundingBoxOrigin = Vector3f(0.0f, 0.0f, 0.0f);
    m_ProbePositionMode = kCellCorner;
    m_Dirty = true;
}

void LightProbeProxyVolume::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_ResolutionX = ClampResolution(m_ResolutionX);
    m_ResolutionY = ClampResolution(m_ResolutionY);
    m_ResolutionZ = ClampResolution(m_ResolutionZ);
    m_ResolutionProbesPerUnit = std::clamp(m_ResolutionProbesPerUnit, 0.01f, 1.0f);
    // std::clamp returns NaN unchanged because its comparisons are false, so the negated test is
    // what catches it.
    if (!(m_ResolutionProbesPerUnit >= 0.01f))
        m_ResolutionProbesPerUnit = 0.01f; // NaN
    InitializeCustomBounds();
}

void LightProbeProxyVolume::CleanupOnMainThread()
{
    for (PPtr<Texture3D>& slot : m_Textures)
    {
        if (Texture3D* texture = slot)
            DestroyObjectChecked(texture, true);
        slot = PPtr<Texture3D>();
    }
    Behaviour::CleanupOnMainThread();
}

void LightProbeProxyVolume::AddToManager()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManagerPtr())
        manager->Add(*this);
}

void LightProbeProxyVolume::RemoveFromManager()
{
    if (LightProbeProxyVolumeManager* manager = GetLightProbeProxyVolumeManagerPtr())
        manager->Remove(*this);
    m_ManagerIndex = -1;
}

bool LightProbeProxyVolume::IsFeatureSupported()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.supports3DTextures &&
           (caps.supportsTextureFormat[kTexFormatARGBFloat] || caps.supportsTextureFormat[kTexFormatRGBAFloat]) &&
           caps.shaderCaps >= 40;
}

// Rounds size times density to a whole number, then to the nearest power of two, with ties going
// up. At density 0.25 a size of 20 gives 5 and so 4, while a size of 10 gives 3, halfway between 2
// and 4, and so 4. The caller applies the upper limit.
uint32_t LightProbeProxyVolume::ComputeAutomaticResolution(float size, float density)
{
    density = std::clamp(density, 0.01f, 1.0f);
    const float scaled = size * density + 0.5f;
    if (!(scaled >= 2.0f))
        return 1;
    // Huge or infinite sizes are cut to 1e9 first, because converting a float beyond the integer
    // range is undefined.
    const uint32_t n = scaled >= 1e9f ? 1000000000u : uint32_t(scaled);
    uint32_t lower = 1;
    while (lower * 2 <= n)
        lower *= 2;
    const uint32_t upper = lower * 2;
    return (n - lower < upper - n) ? lower : upper;
}

Transform* LightProbeProxyVolume::GetTransformPtr() const
{
    GameObject* object = GetGameObjectPtr();
    return object != nullptr ? static_cast<Transform*>(object->QueryComponentByType(*TypeOf<Transform>())) : nullptr;
}

void LightProbeProxyVolume::CollectRenderers(dynamic_array<Renderer*>& out) const
{
    if (GameObject* object = GetGameObjectPtr())
        CollectFrom(*object, out, false);
}

// Each renderer's own box is carried into the volume's space through one combined matrix, which
// can fit tighter under rotation than converting world boxes. The fallback is a unit cube at the
// origin.
AABB LightProbeProxyVolume::ComputeAutomaticLocalBounds() const
{
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    CollectRenderers(renderers);
    const Transform* transform = GetTransformPtr();
    if (renderers.empty() || transform == nullptr)
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
    MinMaxAABB box;
    for (Renderer* renderer : renderers)
    {
        Matrix4x4f rendererToVolume;
        MultiplyMatrices4x4(worldToLocal, renderer->GetRendererData().worldMatrix, rendererToVolume);
        box.Encapsulate(TransformedCorners(renderer->GetRendererData().localAABB, rendererToVolume));
    }
    return ToAABB(box);
}

// Measures only while the size is still the infinite marker; after that the stored box stays as it
// is, even if the renderers change. A half size of (1, 2, 3) is stored as the full size (2, 4, 6).
void LightProbeProxyVolume::InitializeCustomBounds()
{
    const float infinity = std::numeric_limits<float>::infinity();
    if (m_BoundingBoxMode != kCustom || !(m_BoundingBoxSize == Vector3f(infinity, infinity, infinity)))
        return;
    const AABB automatic = ComputeAutomaticLocalBounds();
    m_BoundingBoxSize = automatic.m_Extent * 2.0f;
    m_BoundingBoxOrigin = automatic.m_Center;
}

// Sets m_Bounds, the matrix from its space to the world, and the world box. In kAutomaticWorld the
// bounds are already in world space, so the matrix is identity. UpdateResolution and UpdateTexture
// read these results, so this must run first.
void LightProbeProxyVolume::UpdateBounds()
{
    InitializeCustomBounds();
    const Transform* transform = GetTransformPtr();
    switch (m_BoundingBoxMode)
    {
    case kAutomaticWorld:
    {
        dynamic_array<Renderer*> renderers(kMemTempAlloc);
        CollectRenderers(renderers);
        if (renderers.empty())
        {
            const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
            m_Bounds = AABB(position, Vector3f(0.5f, 0.5f, 0.5f));
        }
        else
        {
            MinMaxAABB box;
            for (Renderer* renderer : renderers)
                box.Encapsulate(MinMaxAABB(renderer->GetWorldAABB()));
            m_Bounds = ToAABB(box);
        }
        m_VolumeToWorld.SetIdentity();
        break;
    }
    case kCustom:
        m_Bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), m_BoundingBoxSize * 0.5f);
        break;
    default:
        m_Bounds = ComputeAutomaticLocalBounds();
        break;
    }
    if (m_BoundingBoxMode != kAutomaticWorld)
    {
        if (transform != nullptr)
            m_VolumeToWorld = transform->GetLocalToWorldMatrix();
        else
            m_VolumeToWorld.SetIdentity();
        if (m_BoundingBoxMode == kCustom)
        {
            // The custom box is centred on zero, so its offset goes into the matrix. Multiplied on
            // the right, it applies before the transform and therefore turns and scales with the
            // object.
            Matrix4x4f origin, combined;
            origin.SetTranslate(m_BoundingBoxOrigin);
            MultiplyMatrices4x4(m_VolumeToWorld, origin, combined);
            m_VolumeToWorld = combined;
        }
    }
    // A changed world box, for example after the object moves, marks an automatic volume dirty; in
    // the other refresh modes movement leaves the flag alone.
    const AABB world = ToAABB(TransformedCorners(m_Bounds, m_VolumeToWorld));
    if (m_RefreshMode == kRefreshAutomatic &&
        !(world.m_Center == m_WorldBounds.m_Center && world.m_Extent == m_WorldBounds.m_Extent))
        m_Dirty = true;
    m_WorldBounds = world;
}

void LightProbeProxyVolume::UpdateResolution()
{
    Vector3f size = m_Bounds.m_Extent * 2.0f;
    if (IsLocalSpace())
        if (const Transform* transform = GetTransformPtr())
        {
            // The sign is dropped because a mirrored axis would give a negative size, which the
            // automatic resolution turns into 1. A half size of 5 with a scale of -2 becomes a
            // size of 20.
            const Vector3f scale = AbsVector(transform->GetLocalScale());
            size = Vector3f(size.x * scale.x, size.y * scale.y, size.z * scale.z);
        }
    const uint32_t custom[3] = {m_ResolutionX, m_ResolutionY, m_ResolutionZ};
    for (int axis = 0; axis < 3; ++axis)
    {
        const uint32_t value = m_ResolutionMode == kResolutionCustom
                                   ? std::max<uint32_t>(custom[axis], 1u)
                                   : ComputeAutomaticResolution(size[axis], m_ResolutionProbesPerUnit);
        if (m_RefreshMode == kRefreshAutomatic && value != m_GridResolution[axis])
            m_Dirty = true;
        m_GridResolution[axis] = std::min<uint32_t>(value, kLightProbeProxyVolumeMaxResolution);
    }
}

// Cells are sampled at their centres, so in corner mode the box grows until the outermost centres
// land on the faces of m_Bounds. With 4 cells and a half size of 3, the factor 4/3 gives 4: cells
// are 2 wide and their centres sit at -3, -1, 1 and 3. An axis with one cell is left alone, since
// n - 1 would be zero.
AABB LightProbeProxyVolume::GetSamplingBounds() const
{
    AABB bounds = m_Bounds;
    if (m_ProbePositionMode == kCellCorner)
        for (int axis = 0; axis < 3; ++axis)
        {
            const float n = float(m_GridResolution[axis]);
            if (m_GridResolution[axis] > 1)
                bounds.m_Extent[axis] *= n / (n - 1.0f);
        }
    return bounds;
}

Texture3D* LightProbeProxyVolume::GetTexture(int index) const
{
    return m_Textures[index & 1];
}

void LightProbeProxyVolume::UpdateTexture()
{
    // Switches slots before writing, so the texture filled last time keeps its texels meanwhile.
    // FillRecord later reads the same index and so publishes the new one.
    m_CurrentTexture = m_CurrentTexture == 0 ? 1 : 0;
    Texture3D* texture = GetTexture(m_CurrentTexture);
    const uint32_t X = m_GridResolution[0], Y = m_GridResolution[1], Z = m_GridResolution[2];
    // The jobs write straight into the image data by grid coordinates, so a size mismatch could
    // send them out of bounds. EnsureTextures must have matched the texture to the current grid
    // beforehand.
    if (texture == nullptr || texture->GetImageData() == nullptr || texture->GetDataWidth() != int(4 * X) ||
        texture->GetDataHeight() != int(Y) || texture->GetDepth() != int(Z))
        return;

    // The first collected renderer's cached tetrahedron starts every item's search.
    dynamic_array<Renderer*> first(kMemTempAlloc);
    if (GameObject* object = GetGameObjectPtr())
        CollectFrom(*object, first, true);
    const int startTetrahedron = first.empty() ? -1 : first[0]->GetRendererData().lightProbeTetIndex;

    // The probes and ambient of the render settings and lightmap settings, read by every item.
    LightingEnvironment environment;
    environment.Set();

    const AABB bounds = GetSamplingBounds();
    const Vector3f minimum = bounds.GetMin();
    const Vector3f size = bounds.m_Extent * 2.0f;
    const size_t cellCount = size_t(X) * Y * Z;
    const size_t itemCount = (cellCount + kLightProbeProxyVolumeCellsPerJob - 1) / kLightProbeProxyVolumeCellsPerJob;
    std::unique_ptr<ProxyVolumeSamplingJob[]> items(new ProxyVolumeSamplingJob[itemCount]);
    const bool nativeLayout = texture->GetTextureFormat() == kTexFormatARGBFloat;
    size_t cell = 0;
    for (uint32_t z = 0; z < Z; ++z)
        for (uint32_t y = 0; y < Y; ++y)
            for (uint32_t x = 0; x < X; ++x, ++cell)
            {
                // Half a cell is added to reach the cell's centre. The loops run x fastest, then
                // y, then z, which is the numbering WriteCellTexels undoes, so neither can change
                // alone.
                Vector3f position(minimum.x + size.x * (float(x) + 0.5f) / float(X),
                                  minimum.y + size.y * (float(y) + 0.5f) / float(Y),
                                  minimum.z + size.z * (float(z) + 0.5f) / float(Z));
                if (IsLocalSpace())
                    position = m_VolumeToWorld.MultiplyPoint3(position);
                items[cell / kLightProbeProxyVolumeCellsPerJob].positions.push_back(position);
            }
    for (size_t i = 0; i < itemCount; ++i)
    {
        ProxyVolumeSamplingJob& item = items[i];
        item.texels = reinterpret_cast<float*>(texture->GetImageData());
        item.resolution[0] = X, item.resolution[1] = Y, item.resolution[2] = Z;
        item.nativeLayout = nativeLayout;
        item.startTetrahedron = startTetrahedron;
        item.sampler = GetLightProbeProxyVolumeSampler();
        item.environment = &environment;
    }
    ProxyVolumeSamplingBatch batch{items.get()};
    JobGroupFence fence;
    // The items, the batch and the environment all belong to this call, so the fence must be
    // waited on before it returns. The wait also completes the texels before the caller applies
    // the texture.
    SubmitParallelJob(fence, &RunProxyVolumeSamplingItem, &batch, int(itemCount), nullptr);
    WaitForFence(fence);
}

void LightProbeProxyVolume::FillRecord(LightProbeProxyVolumeRecord& record) const
{
    record = LightProbeProxyVolumeRecord();
    record.worldToVolume.SetIdentity();
    const Texture3D* texture = GetTexture(m_CurrentTexture);
    if (texture == nullptr)
        return;
    record.textureID = int32_t(texture->GetTextureID().m_ID);
    record.texelWidth = texture->GetDataWidth() > 0 ? 1.0f / float(texture->GetDataWidth()) : 0.0f;
    // The enlarged sampling box, not m_Bounds, because the texture's cells were laid out across
    // that box.
    record.bounds = GetSamplingBounds();
    // A zero scale makes the matrix singular; identity then replaces whatever the failed inversion
    // left.
    if (!InvertMatrix4x4Full(m_VolumeToWorld, record.worldToVolume))
        record.worldToVolume.SetIdentity();
    record.localSpace = IsLocalSpace();
}

// Only the settings are transferred. The bounds, matrix, grid resolution and textures are derived
// during the manager's Update.
template <typename TransferFunction>
void LightProbeProxyVolume::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_BoundingBoxMode, "m_BoundingBoxMode");
    transfer.Transfer(m_ResolutionX, "m_ResolutionX");
    transfer.Transfer(m_ResolutionY, "m_ResolutionY");
    transfer.Transfer(m_ResolutionZ, "m_ResolutionZ");
    transfer.Transfer(m_ResolutionProbesPerUnit, "m_ResolutionProbesPerUnit");
    transfer.Transfer(m_BoundingBoxSize, "m_BoundingBoxSize");
    transfer.Transfer(m_BoundingBoxOrigin, "m_BoundingBoxOrigin");
    transfer.Transfer(m_ResolutionMode, "m_ResolutionMode");
    transfer.Transfer(m_ProbePositionMode, "m_ProbePositionMode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(LightProbeProxyVolume, "LightProbeProxyVolume")

// Manager

int LightProbeProxyVolumeManager::FindVolumeIndex(const BaseRenderer& renderer) const
{
    auto indexOn = [](GameObject* object) -> int {
        if (object == nullptr)
            return -1;
        auto* volume = static_cast<LightProbeProxyVolume*>(object->QueryComponentByType(*TypeOf<LightProbeProxyVolume>()));
        return volume != nullptr ? volume->GetManagerIndex() : -1;
    };
    // An override counts only if its object carries a listed volume; otherwise the search falls
    // back to the renderer's own object.
    if (GameObject* overrideObject = renderer.m_LightProbeVolumeOverride)
        if (const int index = indexOn(overrideObject); index >= 0)
            return index;
    Object* self = Object::IDToPointer(renderer.GetRendererInstanceID());
    if (self != nullptr && self->IsDerivedFrom(*TypeOf<Component>()))
        return indexOn(static_cast<Component*>(self)->GetGameObjectPtr());
    return -1;
}

void LightProbeProxyVolumeManager::Add(LightProbeProxyVolume& volume)
{
    for (LightProbeProxyVolume* listed : m_Volumes)
        if (listed == &volume)
            return;
    volume.SetManagerIndex(int16_t(m_Volumes.size()));
    m_Volumes.push_back(&volume);
}

void LightProbeProxyVolumeManager::Remove(LightProbeProxyVolume& volume)
{
    volume.SetManagerIndex(-1);
    for (size_t i = 0; i < m_Volumes.size(); ++i)
        if (m_Volumes[i] == &volume)
        {
            // The last volume fills the gap, so removing the first of three puts the third at
            // index 0. It must be told its new index, unless the removed volume was itself last
            // and slot i no longer exists.
            m_Volumes[i] = m_Volumes.back();
            m_Volumes.resize_uninitialized(m_Volumes.size() - 1);
            if (i < m_Volumes.size())
                m_Volumes[i]->SetManagerIndex(int16_t(i));
            return;
        }
}

void LightProbeProxyVolumeManager::Update()
{
    const LightmapSettings* settings = GetLightmapSettings();
    Update(settings != nullptr && settings->HasLightProbes());
}

// Bounds and records are rebuilt for each listed volume, but texels only when a refresh is due.
// While updates are disabled the dirty flag is kept, so a pending refresh happens once they are
// enabled again.
void LightProbeProxyVolumeManager::Update(bool sceneHasLightProbes)
{
    if (m_Volumes.empty())
        return;
    m_Records.resize_uninitialized(0);
    m_UpdatesEnabled = sceneHasLightProbes && LightProbeProxyVolume::IsFeatureSupported();
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        LightProbeProxyVolume& volume = *m_Volumes[i];
        volume.SetManagerIndex(int16_t(i));
        volume.UpdateBounds();
        volume.UpdateResolution();
        if (m_UpdatesEnabled &&
            (volume.GetRefreshMode() == LightProbeProxyVolume::kRefreshEveryFrame || volume.IsDirty()))
        {
            EnsureTextures(volume);
            volume.UpdateTexture();
            if (Texture3D* texture = volume.GetTexture(volume.GetCurrentTextureIndex()))
                texture->Apply(false);
            volume.SetDirty(false);
        }
        LightProbeProxyVolumeRecord record;
        volume.FillRecord(record);
        m_Records.push_back(record);
    }
}

// Brings both slots to the current grid size. A texture that already matches and still has its
// image data is kept; otherwise it is destroyed and made again.
void LightProbeProxyVolumeManager::EnsureTextures(LightProbeProxyVolume& volume)
{
    const int width = int(4 * volume.GetGridResolution(0));
    const int height = int(volume.GetGridResolution(1));
    const int depth = int(volume.GetGridResolution(2));
    const int32_t format = GetGraphicsCaps().supportsTextureFormat[kTexFormatARGBFloat] ? kTexFormatARGBFloat
                                                                                         : kTexFormatRGBAFloat;
    for (int slot = 0; slot < 2; ++slot)
    {
        PPtr<Texture3D>& reference = volume.TextureSlot(slot);
        Texture3D* texture = reference;
        if (texture != nullptr && (texture->GetDataWidth() != width || texture->GetDataHeight() != height ||
                                   texture->GetDepth() != depth || texture->GetImageData() == nullptr))
        {
            DestroyObjectChecked(texture, true);
            reference = PPtr<Texture3D>();
            texture = nullptr;
        }
        if (texture != nullptr)
            continue;
        texture = static_cast<Texture3D*>(
            Object::Produce(TypeOf<Texture3D>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        texture->Reset();
        texture->AwakeFromLoad(kDidLoadFromCode);
        texture->SetHideFlags(kProxyVolumeHideFlags);
        texture->SetName(kLightProbeProxyVolumeTextureName);
        // On failure the slot stays empty: UpdateTexture returns without writing to it, and a
        // record built from it keeps its defaults.
        if (!texture->Create(width, height, depth, format, false, Texture3DSizeRule::kAnySizeWhereSupported))
        {
            DestroyObjectChecked(texture, true);
            continue;
        }
        texture->SetFilterMode(1);
        texture->SetWrapMode(1);
        texture->ApplySettings();
        reference = PPtr<Texture3D>(texture);
    }
}

// Only marks the volumes; the sampling itself waits for the next Update. Volumes that refresh
// every frame need no mark.
void LightProbeProxyVolumeManager::OnLightProbesChanged()
{
    if (s_ProxyVolumeManager == nullptr)
        return;
    for (LightProbeProxyVolume* volume : s_ProxyVolumeManager->m_Volumes)
        if (volume->GetRefreshMode() == LightProbeProxyVolume::kRefreshAutomatic)
            volume->SetDirty(true);
}

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManagerPtr()
{
    return s_ProxyVolumeManager;
}

LightProbeProxyVolumeManager& GetLightProbeProxyVolumeManager()
{
    if (s_ProxyVolumeManager == nullptr)
        CreateLightProbeProxyVolumeManager();
    return *s_ProxyVolumeManager;
}

void CreateLightProbeProxyVolumeManager()
{
    if (s_ProxyVolumeManager != nullptr)
        return;
    s_ProxyVolumeManager = new LightProbeProxyVolumeManager();
    // The lambda captures nothing and looks up the global on each call, so it answers -1 if no
    // manager exists.
    GetLightProbeProxyVolumeNodeHooks().findVolumeIndex = [](const BaseRenderer& renderer) {
        return s_ProxyVolumeManager != nullptr ? GetNodeProxyVolumeIndex(*s_ProxyVolumeManager, renderer) : -1;
    };
    GetEngineEventCallbacks().lightProbesChanged.Register(&LightProbeProxyVolumeManager::OnLightProbesChanged);
}

void DestroyLightProbeProxyVolumeManager()
{
    if (s_ProxyVolumeManager == nullptr)
        return;
    // Both the event and the node hook lead back to the manager, so they are detached before the
    // delete.
    GetEngineEventCallbacks().lightProbesChanged.Unregister(&LightProbeProxyVolumeManager::OnLightProbesChanged);
    GetLightProbeProxyVolumeNodeHooks() = LightProbeProxyVolumeNodeHooks();
    delete s_ProxyVolumeManager;
    s_ProxyVolumeManager = nullptr;
}
