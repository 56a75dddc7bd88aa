#include "Runtime/Rendering/LensFlare.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Meshes/VertexData/VertexFormatRequests.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/RaycastInterface.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Halo.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

TypeRecord Flare::s_TypeRecord{};
TypeRecord LensFlare::s_TypeRecord{};
TypeRecord FlareLayer::s_TypeRecord{};

namespace
{
FlareManager* s_FlareManager = nullptr;
Material* s_FlareMaterial = nullptr;

constexpr uint32_t kFlareChannelMask = 0x0d;
VertexFormatPreset s_FlareVertexFormat;
const bool s_FlareVertexFormatRegistered = RegisterVertexFormatPreset(s_FlareVertexFormat, kFlareChannelMask);

const VertexFormat* FlareVertexFormat()
{
    if (s_FlareVertexFormat.format == nullptr)
    {
        const VertexFormatRuntime& runtime = GetVertexFormatRuntime();
        if (runtime.oneStreamFormat != nullptr)
            s_FlareVertexFormat.format = runtime.oneStreamFormat(kFlareChannelMask);
    }
    return s_FlareVertexFormat.format;
}

void OnLensFlareTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<LensFlare*>(receiver)->OnTransformChanged();
}

// ---- Visibility

struct FlareVisibilityItem
{
    float* fade;
    Vector3f viewport;
    Vector3f position;
    uint32_t ignoreLayers;
    float fadeSpeed;
    bool directional;
};

struct FlareVisibilityBatch
{
    FlareVisibilityItem items[kFlaresPerVisibilityJob];
    int count;
    float farClip;
    Vector3f cameraPosition;
    float deltaTime;
};

void FlareVisibilityJob(void* data, unsigned index)
{
    FlareVisibilityBatch& batch = static_cast<FlareVisibilityBatch*>(data)[index];
    // Read-only queries: the main thread waits for these jobs and changes no collider meanwhile.
    RaycastInterface* physics = GetRaycastInterface();
    for (int i = 0; i < batch.count; ++i)
    {
        FlareVisibilityItem& item = batch.items[i];
        const float in = item.fadeSpeed * batch.deltaTime;
        const float out = in * 0.5f;
        const Vector3f& vp = item.viewport;
        bool onScreen = vp.x > 0.0f && vp.x < 1.0f && vp.y > 0.0f && vp.y < 1.0f;
        if (!item.directional)
            onScreen = onScreen && vp.z < batch.farClip;
        float target = 0.0f;
        if (onScreen)
        {
            target = 1.0f;
            if (physics != nullptr)
            {
                Component* hit = nullptr;
                const uint32_t mask = ~item.ignoreLayers;
                if (item.directional)
                {
                    const Ray ray(batch.cameraPosition, -item.position);
                    if (physics->Raycast(ray, 10000.0f, mask, 0, hit))
                        target = 0.0f;
                }
                else
                {
                    const Vector3f toSource = item.position - batch.cameraPosition;
                    const float distance = Magnitude(toSource);
                    if (distance > 0.0f &&
                        physics->Raycast(Ray(batch.cameraPosition, toSource / distance), distance, mask, 0, hit))
                        target = 0.0f;
                }
            }
        }
        float& fade = *item.fade;
        if (target > fade)
            fade = std::min(fade + in, 1.0f);
        else if (target < fade)
            fade = std::max(fade - out, 0.0f);
    }
}

// ---- Geometry

struct FlareJobMemory
{
    DynamicGeometryJobHeader header;
    DynamicGeometryJobEntry* entries;
    FlareJobRecord* records;
};

void FreeFlareJobMemory(void* data)
{
    NIMBO_FREE(kMemTempJobAlloc, static_cast<DynamicGeometryJobHeader*>(data)->userData);
}

ColorRGBA32 FlareVertexColor(const ColorRGBAf& c, int colorSpace, bool swap)
{
    ColorRGBA32 bytes(NormalizedToByte(c.r), NormalizedToByte(c.g), NormalizedToByte(c.b), NormalizedToByte(c.a));
    if (colorSpace == 1)
    {
        bytes.r = NormalizedToByte(GammaToLinearSpace(bytes.r / 255.0f));
        bytes.g = NormalizedToByte(GammaToLinearSpace(bytes.g / 255.0f));
        bytes.b = NormalizedToByte(GammaToLinearSpace(bytes.b / 255.0f));
    }
    if (swap)
        std::swap(bytes.r, bytes.b);
    return bytes;
}

void PutFlareVertex(uint8_t*& out, const Vector3f& position, ColorRGBA32 color, float u, float v)
{
    std::memcpy(out, &position, 12);
    std::memcpy(out + 12, &color, 4);
    std::memcpy(out + 16, &u, 4);
    std::memcpy(out + 20, &v, 4);
    out += kFlareVertexStride;
}

void FlareGeometryJob(void* data, unsigned index)
{
    auto* header = static_cast<DynamicGeometryJobHeader*>(data);
    const auto* memory = static_cast<const FlareJobMemory*>(header->userData);
    const DynamicGeometryJobEntry& entry = header->entries[index];
    if (entry.vertexData == nullptr || entry.indexData == nullptr)
        return;
    WriteFlareGeometry(memory->records[index], static_cast<uint8_t*>(entry.vertexData), entry.indexData);
}

const Flare* ResolveFlare(InstanceID id)
{
    return id != 0 ? static_cast<Flare*>(PPtr<Flare>::FromInstanceID(id)) : nullptr;
}
} // namespace

void WriteFlareGeometry(const FlareJobRecord& r, uint8_t* vertices, uint16_t* indices)
{
    Vector3f view;
    if (r.directional)
        view = r.worldToCamera.MultiplyVector3(-r.position * r.nearDistance);
    else
        view = r.worldToCamera.MultiplyPoint3(r.position);
    Vector2f d(view.x, view.y);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    d = length > 1e-05f ? Vector2f(d.x / length, d.y / length) : Vector2f(1.0f, 0.0f);
    float intensity = r.intensity;
    if (r.useFog)
    {
        const float fog = r.fogDensity * view.z;
        intensity *= std::exp(-(fog * fog));
    }
    const float gamma = LinearToGammaSpace(intensity);
    const Vector3f cameraPosition(r.cameraToWorld[12], r.cameraToWorld[13], r.cameraToWorld[14]);
    const uint32_t imageCount = GetFlareLayoutImageCount(r.layout);
    // The elements in runs of up to 16: first every centre and its billboard axes, one chain of
    // square roots and divisions per element with nothing in between, so that neighbouring
    // elements' chains overlap; then the vertices.
    constexpr int kRun = 16;
    for (int first = 0; first < r.elementCount; first += kRun)
    {
        const int count = std::min(kRun, r.elementCount - first);
        Vector3f centres[kRun], rights[kRun], ups[kRun];
        for (int i = 0; i < count; ++i)
        {
            const float position = r.elements[first + i].m_Position;
            const Vector3f centre(view.x * (1.0f - position), view.y * (1.0f - position), view.z);
            const Vector3f p = r.cameraToWorld.MultiplyPoint3(centre);
            Vector3f axes[3] = {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
            if (!LookRotationToAxes(cameraPosition - p, Vector3f(0.0f, 1.0f, 0.0f), axes))
                LookRotationToAxes(cameraPosition - p, Vector3f(1.0f, 0.0f, 0.0f), axes);
            centres[i] = p, rights[i] = axes[0], ups[i] = axes[1];
        }
        for (int i = 0; i < count; ++i)
        {
            const int e = first + i;
            const FlareElement& element = r.elements[e];
            const uint32_t base = r.firstVertex + uint32_t(e) * 4;
            uint8_t* out = vertices + size_t(e) * 4 * kFlareVertexStride;
            // Stored one by one: a quad built on the stack and copied out waits on its narrow stores.
            uint16_t* quad = indices + size_t(e) * 6;
            quad[0] = uint16_t(base), quad[1] = uint16_t(base + 1), quad[2] = uint16_t(base + 2);
            quad[3] = uint16_t(base), quad[4] = uint16_t(base + 2), quad[5] = uint16_t(base + 3);
            if (element.m_ImageIndex >= imageCount)
            {
                // An image the layout does not hold: a collapsed quad, nothing drawn.
                for (int v = 0; v < 4; ++v)
                    PutFlareVertex(out, cameraPosition, ColorRGBA32(0, 0, 0, 0), 0.0f, 0.0f);
                continue;
            }
            Vector2f uvMin, uvMax;
            GetFlareElementUVRect(element.m_ImageIndex, r.halfTexel, r.layout, uvMin, uvMax);
            const float t0 = 1.0f - uvMin.y;
            const float t1 = 1.0f - uvMax.y;
            const float s = element.m_Size * view.z * (element.m_Zoom ? 0.01f * intensity : 0.01f);
            const float a = element.m_Rotate ? d.x * 1.4f * s : s;
            const float b = element.m_Rotate ? d.y * 1.4f * s : s;
            ColorRGBAf c = element.m_Color;
            if (element.m_UseLightColor)
            {
                c = ColorRGBAf(c.r * r.color.r, c.g * r.color.g, c.b * r.color.b, c.a * r.color.a);
                if (element.m_Fade)
                    c = ColorRGBAf(c.r * gamma, c.g * gamma, c.b * gamma, c.a * gamma);
            }
            else
                c = ColorRGBAf(c.r * gamma, c.g * gamma, c.b * gamma, c.a * gamma);
            const ColorRGBA32 color = FlareVertexColor(c, r.colorSpace, r.swapRedBlue);
            const Vector3f& p = centres[i];
            const Vector3f& right = rights[i];
            const Vector3f& up = ups[i];
            PutFlareVertex(out, p - right * a - up * b, color, uvMin.x, t0);
            PutFlareVertex(out, p + right * b - up * a, color, uvMax.x, t0);
            PutFlareVertex(out, p + right * a + up * b, color, uvMax.x, t1);
            PutFlareVertex(out, p - right * b + up * a, color, uvMin.x, t1);
        }
    }
}

// ---- Flare asset

Flare::Flare(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

template <typename TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture");
    // The remapping pass visits only the texture reference.
    if constexpr (!std::is_same_v<TransferFunction, RemapTransfer>)
    {
        transfer.Transfer(m_TextureLayout, "m_TextureLayout");
        TransferStdVector<32>(transfer, m_Elements, "m_Elements", "vector");
        transfer.Transfer(m_UseFog, "m_UseFog", kMetaFlagAlignBytes);
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Flare, "Flare")

void Flare::Reset()
{
    NamedObject::Reset();
    FlareElement element;
    element.m_ImageIndex = 0;
    element.m_Position = 0.0f;
    element.m_Size = 0.5f;
    element.m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    element.m_UseLightColor = true;
    element.m_Rotate = false;
    element.m_Zoom = true;
    element.m_Fade = true;
    m_Elements.assign(1, element);
    m_TextureLayout = 0;
    m_UseFog = true;
}

uint32_t GetFlareLayoutImageCount(int layout)
{
    if (layout == 0)
        return 5;
    if (layout == 1)
        return 11;
    if (layout < 0)
        return 0;
    const uint32_t n = uint32_t(layout - 1);
    return n > 0xFFFFu ? 0xFFFFFFFFu : n * n;
}

void GetFlareElementUVRect(uint32_t k, const Vector2f& h, int layout, Vector2f& min, Vector2f& max)
{
    if (layout == 0)
    {
        if (k == 0)
        {
            min = Vector2f(h.x, h.y);
            max = Vector2f(1.0f - h.x, 0.5f - h.y);
            return;
        }
        const float c = (k % 2 == 1) ? 0.0f : 1.0f;
        const float r = float((k - 1) / 2);
        min = Vector2f(0.5f * c + h.x, 0.5f + 0.25f * r + h.y);
        max = Vector2f(0.5f * (c + 1.0f) - h.x, 0.5f + 0.25f * (r + 1.0f) - h.y);
        return;
    }
    if (layout == 1)
    {
        if (k == 0)
        {
            min = Vector2f(0.0f, 0.0f);
            max = Vector2f(1.0f - h.x, 0.5f - h.y);
            return;
        }
        if (k == 1 || k == 2)
        {
            min = Vector2f(0.0f, k == 1 ? 0.5f : 0.75f);
            max = Vector2f(0.5f - h.x, (k == 1 ? 0.75f : 1.0f) - h.y);
            return;
        }
        const float c = (k % 2 == 1) ? 0.0f : 1.0f;
        const float r = float((k - 3) / 2);
        min = Vector2f(0.5f + 0.25f * c + h.x, 0.5f + 0.125f * r + h.y);
        max = Vector2f(0.5f + 0.25f * (c + 1.0f) - h.x, 0.5f + 0.125f * (r + 1.0f) - h.y);
        return;
    }
    const uint32_t n = layout > 1 ? uint32_t(layout - 1) : 1u;
    const float column = float(k % n);
    const float row = float(k / n);
    min = Vector2f(column / float(n) + h.x, row / float(n) + h.y);
    max = Vector2f((column + 1.0f) / float(n) - h.x, (row + 1.0f) / float(n) - h.y);
}

// ---- Manager

FlareManager& GetFlareManager()
{
    if (s_FlareManager == nullptr)
        s_FlareManager = new FlareManager();
    return *s_FlareManager;
}

void CleanupFlareManager()
{
    delete s_FlareManager;
    s_FlareManager = nullptr;
}

int FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if (!m_Entries[i].used)
        {
            m_Entries[i].used = true;
            for (auto& [camera, fades] : m_Fades)
                fades[i] = 0.0f;
            return int(i);
        }
    m_Entries.emplace_back();
    for (auto& [camera, fades] : m_Fades)
        fades.push_back(0.0f);
    return int(m_Entries.size() - 1);
}

void FlareManager::DeleteFlare(int index)
{
    if (index >= 0 && size_t(index) < m_Entries.size())
        m_Entries[size_t(index)].used = false;
}

void FlareManager::UpdateFlare(int index, InstanceID flare, const Vector3f& position, bool directional,
                               float brightness, const ColorRGBAf& color, float fadeSpeed, uint32_t layerMask,
                               uint32_t ignoreLayers)
{
    if (index < 0 || size_t(index) >= m_Entries.size())
        return;
    FlareEntry& entry = m_Entries[size_t(index)];
    entry.flare = flare;
    entry.position = position;
    entry.directional = directional;
    entry.brightness = brightness;
    entry.color = color;
    entry.fadeSpeed = fadeSpeed;
    entry.layerMask = layerMask;
    entry.ignoreLayers = ignoreLayers;
}

void FlareManager::AddCamera(Camera& camera)
{
    m_Fades[&camera].assign(m_Entries.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_Fades.erase(&camera);
}

const std::vector<float>* FlareManager::GetFades(const Camera& camera) const
{
    const auto it = m_Fades.find(&camera);
    return it != m_Fades.end() ? &it->second : nullptr;
}

int FlareManager::UpdateVisibility(Camera& camera)
{
    const auto it = m_Fades.find(&camera);
    if (it == m_Fades.end())
        return 0;
    std::vector<float>& fades = it->second;
    fades.resize(m_Entries.size(), 0.0f);
    const TimeManager* time = GetTimeManager();
    const float dt = time != nullptr ? time->GetDeltaTime() : 1.0f;
    const Vector3f cameraPosition = camera.GetPosition();
    std::vector<FlareVisibilityBatch> batches;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        const FlareEntry& entry = m_Entries[i];
        if (!entry.used)
            continue;
        if (batches.empty() || batches.back().count == kFlaresPerVisibilityJob)
        {
            FlareVisibilityBatch& batch = batches.emplace_back();
            batch.count = 0;
            batch.farClip = camera.GetFar();
            batch.cameraPosition = cameraPosition;
            batch.deltaTime = dt;
        }
        const Vector3f point = entry.directional ? cameraPosition + entry.position : entry.position;
        batches.back().items[batches.back().count++] =
            FlareVisibilityItem{&fades[i], camera.WorldToViewportPoint(point), entry.position, entry.ignoreLayers,
                                entry.fadeSpeed, entry.directional};
    }
    if (batches.empty())
        return 0;
    JobGroupFence fence;
    SubmitParallelJob(fence, &FlareVisibilityJob, batches.data(), int(batches.size()), nullptr);
    WaitForFence(fence);
    return int(batches.size());
}

void FlareManager::RenderFlares(const Matrix4x4f& worldToCamera)
{
    m_LastDrawCalls = 0;
    const GraphicsSettings* settings = GetGraphicsSettings();
    GfxDevice* device = GetCurrentGfxDevice();
    if (settings == nullptr || device == nullptr)
        return;
    settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare).EnsureMaterial(&s_FlareMaterial, 1);
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (s_FlareMaterial == nullptr || s_FlareMaterial->GetShader() == nullptr || camera == nullptr)
        return;
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4Full(worldToCamera, cameraToWorld);
    const RenderSettings* render = GetRenderSettings();
    const float fogDensity = render != nullptr && render->GetUseFog() ? render->GetFogDensity() : 0.0f;
    const float nearDistance = 2.0f * camera->GetNear();

    UpdateVisibility(*camera);
    if (m_Entries.empty())
        return;
    const std::vector<float>* fades = GetFades(*camera);
    if (fades == nullptr)
        return;

    struct Drawable
    {
        size_t entry;
        const Flare* flare;
        Texture* texture;
    };
    std::vector<Drawable> drawables;
    size_t elementTotal = 0;
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (!m_Entries[i].used || !((*fades)[i] > 0.0f))
            continue;
        const Flare* flare = ResolveFlare(m_Entries[i].flare);
        Texture* texture = flare != nullptr ? static_cast<Texture*>(flare->m_FlareTexture) : nullptr;
        if (texture == nullptr)
            continue;
        drawables.push_back({i, flare, texture});
        elementTotal += flare->m_Elements.size();
    }
    if (drawables.empty())
        return;

    // One allocation: header, job entries, records, then the copied elements.
    const size_t n = drawables.size();
    const size_t entriesOffset = (sizeof(FlareJobMemory) + 15) & ~size_t(15);
    const size_t recordsOffset = (entriesOffset + sizeof(DynamicGeometryJobEntry) * n + 15) & ~size_t(15);
    const size_t elementsOffset = (recordsOffset + sizeof(FlareJobRecord) * n + 15) & ~size_t(15);
    auto* bytes = static_cast<uint8_t*>(
        NIMBO_MALLOC_ALIGNED(kMemTempJobAlloc, elementsOffset + sizeof(FlareElement) * elementTotal, 16));
    auto* memory = new (bytes) FlareJobMemory();
    memory->entries = reinterpret_cast<DynamicGeometryJobEntry*>(bytes + entriesOffset);
    memory->records = reinterpret_cast<FlareJobRecord*>(bytes + recordsOffset);
    auto* elements = reinterpret_cast<FlareElement*>(bytes + elementsOffset);
    memory->header.entries = memory->entries;
    memory->header.userData = memory;
    const int colorSpace = GetActiveColorSpace();
    const bool swap = GetGraphicsCaps().vertexColorsBGRA;
    uint32_t firstVertex = 0;
    for (size_t j = 0; j < n; ++j)
    {
        const Drawable& drawable = drawables[j];
        const FlareEntry& entry = m_Entries[drawable.entry];
        const std::vector<FlareElement>& source = drawable.flare->m_Elements;
        std::copy(source.begin(), source.end(), elements);
        const Vector2f texel = drawable.texture->GetTexelSize();
        new (&memory->records[j]) FlareJobRecord{worldToCamera,
                                                 cameraToWorld,
                                                 (*fades)[drawable.entry] * entry.brightness,
                                                 entry.color,
                                                 drawable.flare->m_TextureLayout,
                                                 fogDensity,
                                                 nearDistance,
                                                 entry.directional,
                                                 drawable.flare->m_UseFog,
                                                 entry.position,
                                                 Vector2f(0.5f * texel.x, 0.5f * texel.y),
                                                 int(source.size()),
                                                 elements,
                                                 firstVertex,
                                                 colorSpace,
                                                 swap};
        const uint32_t count = uint32_t(source.size());
        memory->entries[j] = DynamicGeometryJobEntry{nullptr, nullptr, count * 4, count * 6, kFlareVertexStride};
        elements += source.size();
        firstVertex += count * 4;
    }
    memory->header.fence = device->GetGeometryJobFencePool().Allocate();
    const uint32_t fence = memory->header.fence;
    DynamicGeometryChunk chunk;
    device->ScheduleDynamicGeometryJobs(&FlareGeometryJob, &FreeFlareJobMemory, &memory->header, int(n),
                                        kPrimitiveTriangles, chunk);
    device->WaitOnGeometryJobFence(fence);
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer == nullptr || chunk.vertexData == nullptr || chunk.indexData == nullptr)
        return;

    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    device->SetWorldMatrix(identity);
    const int subShader = s_FlareMaterial->GetShader()->GetActiveSubShaderIndex();
    ShaderStateContext* global = GetGlobalShaderState();
    const VertexFormat* format = FlareVertexFormat();
    const Texture* previous = nullptr;
    uint32_t pass = kFlareChannelMask;
    uint32_t runStart = 0;
    uint32_t runEnd = 0;
    const auto drawRun = [&]() {
        if (runEnd == runStart)
            return;
        DrawBuffersRange range{};
        range.topology = kPrimitiveTriangles;
        range.firstVertex = runStart;
        range.vertexCount = runEnd - runStart;
        range.firstIndexByte = runStart / 4 * 6 * 2;
        range.indexCount = (runEnd - runStart) / 4 * 6;
        buffer->DrawChunk(chunk, pass, kFlareChannelMask,
                          format != nullptr ? format->GetVertexDeclaration(pass, nullptr) : nullptr, &range, 1);
        ++m_LastDrawCalls;
        runStart = runEnd;
    };
    for (const Drawable& drawable : drawables)
    {
        if (drawable.texture != previous)
        {
            drawRun();
            SetGlobalTexture(PropertyToID("_FlareTexture"), drawable.texture);
            if (global != nullptr)
                if (const uint32_t* channels = s_FlareMaterial->SetPass(0, *global, subShader, true))
                    pass = *channels;
            previous = drawable.texture;
        }
        runEnd += uint32_t(drawable.flare->m_Elements.size()) * 4;
    }
    drawRun();
    device->SetWorldMatrix(savedWorld);
}

// ---- LensFlare component

LensFlare::LensFlare(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template <typename TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
    transfer.Transfer(m_Directional, "m_Directional", kMetaFlagAlignBytes);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(LensFlare, "LensFlare")

void LensFlare::Reset()
{
    Behaviour::Reset();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    m_IgnoreLayers = BitField(6);
    m_Directional = false;
}

void LensFlare::InitializeClass()
{
    RegisterMessageCallbacks(GetMessageHandler());
}

void LensFlare::RegisterMessageCallbacks(MessageHandler& handler)
{
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnLensFlareTransformChanged,
                                    kOnTransformChanged.parameterType);
}

void LensFlare::AddToManager()
{
    m_Handle = GetFlareManager().AddFlare();
    SyncToManager();
}

void LensFlare::RemoveFromManager()
{
    if (m_Handle != -1)
        GetFlareManager().DeleteFlare(m_Handle);
    m_Handle = -1;
}

void LensFlare::SyncToManager()
{
    if (m_Handle == -1 || m_GameObject == nullptr)
        return;
    const auto* transform = static_cast<Transform*>(m_GameObject->QueryComponentByType(*TypeOf<Transform>()));
    Vector3f position(0.0f, 0.0f, 0.0f);
    if (transform != nullptr)
        position = m_Directional ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : transform->GetPosition();
    GetFlareManager().UpdateFlare(m_Handle, m_Flare.GetInstanceID(), position, m_Directional, m_Brightness, m_Color,
                                  m_FadeSpeed, 1u << (m_GameObject->GetLayer() & 31), m_IgnoreLayers.m_Bits);
}

void LensFlare::OnTransformChanged()
{
    SyncIfRegistered();
}

void LensFlare::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    if ((mode & 1) == 0)
        SyncIfRegistered();
}

// ---- FlareLayer

FlareLayer::FlareLayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(FlareLayer, "FlareLayer")

void FlareLayer::AddToManager()
{
    if (m_GameObject == nullptr)
        return;
    if (auto* camera = static_cast<Camera*>(m_GameObject->QueryComponentByType(Camera::s_TypeRecord)))
        GetFlareManager().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    if (m_GameObject == nullptr || s_FlareManager == nullptr)
        return;
    if (auto* camera = static_cast<Camera*>(m_GameObject->QueryComponentByType(Camera::s_TypeRecord)))
        s_FlareManager->RemoveCamera(*camera);
}

void RenderCameraHalosAndFlares(Camera& camera, CullingResults& results, ShaderStateContext& state,
                                const Matrix4x4f& worldToCamera)
{
    if (HaloManager* halos = GetHaloManager())
        halos->RenderHalos(results, state, worldToCamera);
    GameObject* object = camera.GetGameObjectPtr();
    auto* layer = object != nullptr ? static_cast<FlareLayer*>(object->QueryComponentByType(FlareLayer::s_TypeRecord))
                                    : nullptr;
    if (layer != nullptr && layer->GetEnabled())
        GetFlareManager().RenderFlares(worldToCamera);
}
