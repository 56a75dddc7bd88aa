/*
 * Keeps the list of halos and turns it into one triangle strip per render. A component takes a
 * handle when it joins the manager and rewrites its entry through WriteEntry; rendering filters
 * the entries by depth and layer, copies the survivors into job blocks, waits for the jobs to
 * expand them into vertices and then draws the chunk. The shared material comes from the light
 * halo slot of the graphics settings and is remembered as pointer plus instance ID, so a destroyed
 * one is recognised without reading it. The manager has to exist before a component is added, or
 * the component keeps handle 0 and has no entry.
 */
#include "Runtime/Rendering/Halo.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Meshes/VertexData/VertexFormatRequests.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

TypeRecord Halo::s_TypeRecord{};
TypeRecord HaloLayer::s_TypeRecord{};

namespace
{
HaloManager* s_HaloManager = nullptr;
// Valid only while the ID below still resolves to this pointer; test that before reading through
// it.
Material* s_HaloMaterial = nullptr;
InstanceID s_HaloMaterialID = 0;

// Position, colour and one texture coordinate in one stream.
constexpr uint32_t kHaloChannelMask = 0x0d;
VertexFormatPreset s_HaloVertexFormat;
const bool s_HaloVertexFormatRegistered = RegisterVertexFormatPreset(s_HaloVertexFormat, kHaloChannelMask);

// Falls back to asking the runtime when the registered preset has no format yet, and keeps the
// answer. The result is null while the runtime offers no one-stream function; the draw then goes
// without a vertex declaration.
const VertexFormat* HaloVertexFormat()
{
    if (s_HaloVertexFormat.format == nullptr)
    {
        const VertexFormatRuntime& runtime = GetVertexFormatRuntime();
        if (runtime.oneStreamFormat != nullptr)
            s_HaloVertexFormat.format = runtime.oneStreamFormat(kHaloChannelMask);
    }
    return s_HaloVertexFormat.format;
}

// The downcast holds because the callback is registered under Halo's own type record.
void OnHaloTransformChanged(Object* receiver, int, MessageData&)
{
    static_cast<Halo*>(receiver)->OnTransformChanged();
}

// One render's job memory, in one allocation: header, job records, blocks.
struct HaloJobMemory
{
    DynamicGeometryJobHeader header;
    DynamicGeometryJobEntry* records;
    HaloBlock* blocks;
};

// One index selects both the record and the block, which works because RenderHalos closes block
// number i into record number i. A record without vertex memory is skipped.
void HaloGeometryJob(void* data, unsigned index)
{
    auto* header = static_cast<DynamicGeometryJobHeader*>(data);
    const auto* memory = static_cast<const HaloJobMemory*>(header->userData);
    const DynamicGeometryJobEntry& record = header->entries[index];
    auto* out = static_cast<uint8_t*>(record.vertexData);
    if (out == nullptr)
        return;
    const HaloBlock& block = memory->blocks[index];
    const int colorSpace = GetActiveColorSpace();
    const bool swap = GetGraphicsCaps().vertexColorsBGRA;
    // Halos are packed back to back at 21 * 24 = 504 bytes, so halo 2 of a block starts at byte
    // 1008.
    for (int i = 0; i < block.count; ++i)
        WriteHaloVertices(block.halos[i], block.depths[i], block.cameraPosition, colorSpace, swap,
                          out + size_t(i) * kHaloVertexCount * kHaloVertexStride);
}

// userData is the start of the whole allocation, which also contains this header, the records and
// the blocks. Nothing in them may be read after this call.
void FreeHaloJobMemory(void* data)
{
    auto* header = static_cast<DynamicGeometryJobHeader*>(data);
    NIMBO_FREE(kMemTempJobAlloc, header->userData);
}

// The linear-space byte of every gamma byte (GammaToLinearSpace of byte / 255, made a byte again),
// worked out once: a halo's colour needs three of them and the power function is slow.
const uint8_t* GammaToLinearBytes()
{
    // Initialization of a function-local static is thread-safe in C++, so several geometry jobs
    // may arrive here first at the same time.
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> bytes{};
        for (int i = 0; i < 256; ++i)
            bytes[size_t(i)] = NormalizedToByte(GammaToLinearSpace(float(i) / 255.0f));
        return bytes;
    }();
    return table.data();
}

#if !defined(__SSE2__)
// Writes 12 bytes of position, 4 of colour and 8 of texture coordinates, 24 in all, and moves the
// caller's pointer on to the next vertex.
void PutHaloVertex(uint8_t*& out, const Vector3f& position, uint32_t color, float u, float v)
{
    std::memcpy(out, &position, 12);
    std::memcpy(out + 12, &color, 4);
    std::memcpy(out + 16, &u, 4);
    std::memcpy(out + 20, &v, 4);
    out += kHaloVertexStride;
}
#endif
} // namespace

void WriteHaloVertices(const HaloEntry& halo, float depth, const Vector3f& cameraPosition, int colorSpace,
                       bool swapRedBlue, uint8_t* out)
{
    const float s = halo.size;
    ColorRGBA32 c = halo.color;
    // Nearer than twice its size a halo fades out, to nothing at its size.
    if (depth > -2.0f * s)
    {
        // Depth is negative in front of the camera. With size 2 and depth -3 this is floor(382.5 -
        // 255 + 0.5) = 128, about half. The range is 0 to 255 as long as depth is not above -size,
        // which RenderHalos ensures.
        const int f = int(std::floor((-depth * 255.0f / s - 255.0f) + 0.5f));
        // Using f + 1 with a shift by 8 makes both ends exact: f = 255 keeps the byte and f = 0
        // gives 0. With f = 128, a byte of 200 becomes 200 * 129 >> 8 = 100.
        c.r = uint8_t((int(c.r) * (f + 1)) >> 8);
        c.g = uint8_t((int(c.g) * (f + 1)) >> 8);
        c.b = uint8_t((int(c.b) * (f + 1)) >> 8);
        c.a = uint8_t((int(c.a) * (f + 1)) >> 8);
    }
    // A byte through / 255 and back is the same byte, so only the linear space changes the colour.
    if (colorSpace == 1)
    {
        // The fade has already been applied to the gamma bytes, so swapping these two steps would
        // change the result. Alpha is not converted.
        const uint8_t* linear = GammaToLinearBytes();
        c.r = linear[c.r], c.g = linear[c.g], c.b = linear[c.b];
    }
    if (swapRedBlue)
        std::swap(c.r, c.b);
    const uint32_t color = c.GetUInt32();

    const Vector3f& p = halo.position;
    const Vector3f forward = cameraPosition - p;
    Vector3f axes[3] = {Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    // With the camera straight above or below the halo, y cannot serve as the up direction, so x
    // is tried instead. The array starts as the world axes in case neither call sets it.
    if (!LookRotationToAxes(forward, Vector3f(0.0f, 1.0f, 0.0f), axes))
        LookRotationToAxes(forward, Vector3f(1.0f, 0.0f, 0.0f), axes);
    const Vector3f r = axes[0] * s;
    const Vector3f u = axes[1] * s;
    // The centre is shifted along the facing axis by a third of the size, so the strip forms a
    // shallow cone and not a flat square.
    const Vector3f k = p - axes[2] * (s * 0.333f);
    // The strip: K, K, then each ring point followed by K, then K once more.
#if defined(__SSE2__)
    // Every ring point is followed by K, so the strip is written in vertex pairs of 48 bytes, three
    // 16-byte stores each, front to back; the pair's second half (K) is the same for all of them.
    // Lane 3 of the position vectors is 0, so adding and subtracting them leaves it 0 for the colour.
    const __m128 vp = _mm_set_ps(0.0f, p.z, p.y, p.x);
    const __m128 vr = _mm_set_ps(0.0f, r.z, r.y, r.x);
    const __m128 vu = _mm_set_ps(0.0f, u.z, u.y, u.x);
    const __m128 colorLane = _mm_castsi128_ps(_mm_set_epi32(int(color), 0, 0, 0));
    const __m128 pMinusR = _mm_sub_ps(vp, vr);
    const __m128 pPlusR = _mm_add_ps(vp, vr);
    // Corners and edge midpoints of a square with half-width s, with the first point repeated to
    // close it. Nine points give eight visible triangles; those containing K twice have no area,
    // and the doubled K at both ends joins neighbouring halos without a visible triangle.
    const __m128 ring[9] = {pMinusR,
                            _mm_sub_ps(pMinusR, vu),
                            _mm_sub_ps(vp, vu),
                            _mm_sub_ps(pPlusR, vu),
                            pPlusR,
                            _mm_add_ps(pPlusR, vu),
                            _mm_add_ps(vp, vu),
                            _mm_add_ps(pMinusR, vu),
                            pMinusR};
    // Texture coordinates in lanes 0 and 1.
    static const float kRingUV[9][4] = {{0, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f},
                                        {1, 1},    {0.5f, 1}, {0, 1}, {0, 0.5f}};
    // First 16 bytes of a K vertex: position, then colour in lane 3. The OR merges the bits
    // unchanged because each side is zero where the other has data.
    const __m128 kHead = _mm_or_ps(_mm_set_ps(0.0f, k.z, k.y, k.x), colorLane);
    // Last 16 bytes of a pair: K's z, its colour and its texture coordinates of 0.5, 0.5.
    const __m128 kTail =
        _mm_or_ps(_mm_set_ps(0.5f, 0.5f, 0.0f, k.z), _mm_castsi128_ps(_mm_set_epi32(0, 0, int(color), 0)));
    const __m128 centreUV = _mm_set_ps(0.0f, 0.0f, 0.5f, 0.5f);
    auto* to = reinterpret_cast<float*>(out);
    _mm_storeu_ps(to, kHead);
    // The middle store straddles two vertices: the first one's texture coordinates in the low
    // half, K's x and y in the high half.
    _mm_storeu_ps(to + 4, _mm_movelh_ps(centreUV, kHead));
    _mm_storeu_ps(to + 8, kTail);
    to += 12;
    for (int i = 0; i < 9; ++i, to += 12)
    {
        _mm_storeu_ps(to, _mm_or_ps(ring[i], colorLane));
        _mm_storeu_ps(to + 4, _mm_movelh_ps(_mm_loadu_ps(kRingUV[i]), kHead));
        _mm_storeu_ps(to + 8, kTail);
    }
    _mm_storeu_ps(to, kHead);
    // Stores just 8 bytes. The total is 48 + 9 * 48 + 24 = 504, and a full 16-byte store would run
    // 8 bytes into whatever follows this halo, possibly vertices written by another job.
    _mm_storel_pi(reinterpret_cast<__m64*>(to + 4), centreUV);
#else
    // Points, texture coordinates and vertex order must stay the same as in the SSE2 branch, so a
    // change to one has to be made in both.
    const Vector3f ring[9] = {p - r, p - r - u, p - u, p + r - u, p + r, p + r + u, p + u, p - r + u, p - r};
    static const float kRingUV[9][2] = {{0, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f},
                                        {1, 1},    {0.5f, 1}, {0, 1}, {0, 0.5f}};
    PutHaloVertex(out, k, color, 0.5f, 0.5f);
    PutHaloVertex(out, k, color, 0.5f, 0.5f);
    for (int i = 0; i < 9; ++i)
    {
        PutHaloVertex(out, ring[i], color, kRingUV[i][0], kRingUV[i][1]);
        PutHaloVertex(out, k, color, 0.5f, 0.5f);
    }
    PutHaloVertex(out, k, color, 0.5f, 0.5f);
#endif
}

// ---- Manager

void CreateHaloManager()
{
    // A repeated call keeps the existing manager and its entries.
    if (s_HaloManager == nullptr)
        s_HaloManager = new HaloManager();
}

void DestroyHaloManager()
{
    delete s_HaloManager;
    s_HaloManager = nullptr;
    // Only what still lives: at shutdown the object may already be gone with the others.
    if (s_HaloMaterial != nullptr && Object::IDToPointer(s_HaloMaterialID) == s_HaloMaterial)
        DestroyObjectChecked(s_HaloMaterial, true);
    // Cleared whether or not the material was destroyed here, so a manager created later starts
    // without a stale pointer.
    s_HaloMaterial = nullptr;
    s_HaloMaterialID = 0;
}

HaloManager* GetHaloManager()
{
    return s_HaloManager;
}

Material* GetHaloMaterial()
{
    // Null once the material is destroyed (a script can find the hidden object).
    return s_HaloMaterial != nullptr && Object::IDToPointer(s_HaloMaterialID) == s_HaloMaterial
               ? s_HaloMaterial
               : nullptr;
}

int HaloManager::AddHalo()
{
    // Entries are appended and erased in order, so the last handle is the largest and adding 1
    // makes it unique among living entries. A number can return: after removing 3 from 1, 2, 3 the
    // next handle is 3 again, so an owner must forget its handle on removal. 0 is never given out.
    const int handle = m_Entries.empty() ? 1 : m_Entries.back().handle + 1;
    // Placeholder values that last until the first UpdateHalo.
    m_Entries.push_back(HaloEntry{Vector3f(0.0f, 0.0f, 0.0f), ColorRGBA32(0, 0, 0, 255), 1.0f, handle, 1u});
    return handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size, uint32_t layerMask)
{
    for (HaloEntry& entry : m_Entries)
        if (entry.handle == handle)
        {
            entry.position = position;
            entry.color = color;
            entry.size = size;
            entry.layerMask = layerMask;
            return;
        }
}

void HaloManager::RemoveHalo(int handle)
{
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
        if (it->handle == handle)
        {
            // Erasing in place keeps the handles ascending, which AddHalo relies on; moving the
            // last entry into the gap would break that.
            m_Entries.erase(it);
            return;
        }
}

void HaloManager::RenderHalos(const CullingResults& results, ShaderStateContext& context,
                              const Matrix4x4f& worldToCamera)
{
    if (m_Entries.empty() || results.replacementShader != nullptr)
        return;
    const GraphicsSettings* settings = GetGraphicsSettings();
    GfxDevice* device = GetCurrentGfxDevice();
    if (settings == nullptr || device == nullptr)
        return;
    // Run on each render so that a changed shader or a destroyed material is picked up before the
    // pointer is used.
    settings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo)
        .EnsureMaterial(&s_HaloMaterial, &s_HaloMaterialID, 1);
    if (s_HaloMaterial == nullptr || s_HaloMaterial->GetShader() == nullptr)
        return;
    const int subShader = s_HaloMaterial->GetShader()->GetActiveSubShaderIndex();

    const size_t n = m_Entries.size();
    // Sized for the case that no halo is culled: 130 entries need (130 + 63) / 64 = 3 blocks. Both
    // offsets below are rounded up to a multiple of 16 to match the alignment of the allocation.
    const size_t blockCount = (n + kHalosPerJob - 1) / kHalosPerJob;
    const size_t recordsOffset = (sizeof(HaloJobMemory) + 15) & ~size_t(15);
    const size_t blocksOffset = (recordsOffset + sizeof(DynamicGeometryJobEntry) * n + 15) & ~size_t(15);
    auto* bytes = static_cast<uint8_t*>(
        NIMBO_MALLOC_ALIGNED(kMemTempJobAlloc, blocksOffset + sizeof(HaloBlock) * blockCount, 16));
    // Only the leading structure is constructed. Records and blocks are raw memory, so a block's
    // count must be set before it is used.
    auto* memory = new (bytes) HaloJobMemory();
    memory->records = reinterpret_cast<DynamicGeometryJobEntry*>(bytes + recordsOffset);
    memory->blocks = reinterpret_cast<HaloBlock*>(bytes + blocksOffset);
    memory->header.entries = memory->records;
    memory->header.userData = memory;

    Camera* camera = GetRenderManager().GetCurrentCamera();
    const uint32_t cullingMask = camera != nullptr ? camera->GetCullingMask() : ~0u;
    Vector3f cameraPosition(0.0f, 0.0f, 0.0f);
    // Without a current camera the position is the translation of the inverted view matrix, or the
    // origin if that cannot be inverted; the layer mask above then lets every layer through.
    if (camera != nullptr)
        cameraPosition = camera->GetPosition();
    else if (Matrix4x4f cameraToWorld; InvertMatrix4x4Full(worldToCamera, cameraToWorld))
        cameraPosition = Vector3f(cameraToWorld[12], cameraToWorld[13], cameraToWorld[14]);
    memory->header.fence = device->GetGeometryJobFencePool().Allocate();

    int jobs = 0;
    HaloBlock* block = &memory->blocks[0];
    block->count = 0;
    block->cameraPosition = cameraPosition;
    // Turns a filled block into the job record of the same index, 64 halos making 1344 vertices,
    // and moves jobs on to the next block.
    const auto closeBlock = [&](HaloBlock& full) {
        memory->records[jobs] = DynamicGeometryJobEntry{nullptr, nullptr, uint32_t(full.count * kHaloVertexCount), 0,
                                                        kHaloVertexStride};
        ++jobs;
    };
    const float* m = worldToCamera.GetPtr();
    for (const HaloEntry& entry : m_Entries)
    {
        const Vector3f& p = entry.position;
        // The third row of the column-major view matrix, giving the view-space z, which is
        // negative in front of the camera.
        const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        // Drops halos behind the camera or nearer than their own size, where the fade has reached
        // nothing. At size 5, z = -4 is skipped and z = -6 is kept.
        if (z > -entry.size || (entry.layerMask & cullingMask) == 0)
            continue;
        block->halos[block->count] = entry;
        block->depths[block->count] = z;
        if (++block->count == kHalosPerJob)
        {
            closeBlock(*block);
            block = &memory->blocks[jobs];
            // When the last block fills up, block points one past the array and must not be
            // touched. With 128 visible halos jobs becomes 2, equal to blockCount; the test after
            // the loop checks the same bound before it reads count.
            if (size_t(jobs) < blockCount)
            {
                block->count = 0;
                block->cameraPosition = cameraPosition;
            }
        }
    }
    if (size_t(jobs) < blockCount && block->count > 0)
        closeBlock(*block);
    if (jobs == 0)
    {
        // No job was scheduled, so the free callback will not run and the memory has to be
        // released here.
        device->WaitOnGeometryJobFence(memory->header.fence);
        NIMBO_FREE(kMemTempJobAlloc, bytes);
        return;
    }
    DynamicGeometryChunk chunk;
    // Copied out first, because the free callback may release the header once the jobs are
    // scheduled.
    const uint32_t fence = memory->header.fence;
    device->ScheduleDynamicGeometryJobs(&HaloGeometryJob, &FreeHaloJobMemory, &memory->header, jobs,
                                        kPrimitiveTriangleStrip, chunk);
    // The jobs must have finished writing their vertices before the chunk is drawn.
    device->WaitOnGeometryJobFence(fence);

    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    // The vertices are already in world space, so an object's world matrix left on the device
    // would move them. The saved one is put back at the end, even when nothing is drawn.
    device->SetWorldMatrix(identity);
    const uint32_t* channels = s_HaloMaterial->SetPass(0, context, subShader, true);
    // Uses the channels the pass reports, or the full halo layout when it reports none.
    const uint32_t pass = channels != nullptr ? *channels : kHaloChannelMask;
    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    if (buffer != nullptr && chunk.vertexData != nullptr)
    {
        // The chunk holds exactly the vertices of the records: one strip of all halos.
        const VertexFormat* format = HaloVertexFormat();
        buffer->DrawChunk(chunk, pass, kHaloChannelMask,
                          format != nullptr ? format->GetVertexDeclaration(pass, nullptr) : nullptr, nullptr, 0);
    }
    device->SetWorldMatrix(savedWorld);
}

// ---- Halo component

Halo::Halo(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

template <typename TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    // The base fields come first; this order is the stored order, so moving a line changes the
    // format.
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Size, "m_Size");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Halo, "Halo")

void Halo::Reset()
{
    Behaviour::Reset();
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0f;
}

void Halo::InitializeClass()
{
    RegisterMessageCallbacks(GetMessageHandler());
}

void Halo::RegisterMessageCallbacks(MessageHandler& handler)
{
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChanged, &OnHaloTransformChanged,
                                    kOnTransformChanged.parameterType);
}

// Copies the component's present state into its entry. Does nothing without a manager, a handle or
// a game object, so calling it before the halo is added is harmless.
void Halo::WriteEntry()
{
    HaloManager* manager = GetHaloManager();
    if (manager == nullptr || m_Handle == 0 || m_GameObject == nullptr)
        return;
    const auto* transform = static_cast<Transform*>(m_GameObject->QueryComponentByType(*TypeOf<Transform>()));
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    // The mask keeps the shift between 0 and 31; layer 5 gives 0x20, which is tested against the
    // camera's culling mask.
    manager->UpdateHalo(m_Handle, position, m_Color, m_Size, 1u << (m_GameObject->GetLayer() & 31));
}

void Halo::AddToManager()
{
    HaloManager* manager = GetHaloManager();
    if (manager == nullptr)
        return;
    m_Handle = manager->AddHalo();
    // Must follow the handle assignment, because WriteEntry returns early while the handle is 0.
    WriteEntry();
}

void Halo::RemoveFromManager()
{
    if (HaloManager* manager = GetHaloManager(); manager != nullptr && m_Handle != 0)
        manager->RemoveHalo(m_Handle);
    // Cleared even when the manager is already gone. A kept number could later belong to another
    // halo's entry, and a second removal would then delete that one.
    m_Handle = 0;
}

void Halo::OnTransformChanged()
{
    WriteEntry();
}

void Halo::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    // Changes just a halo that already holds a handle; one not yet added gets its values written
    // by AddToManager.
    if ((mode & 1) == 0)
        WriteEntry();
}

// ---- Halo layer

HaloLayer::HaloLayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// HaloLayer's Transfer passes on the Behaviour fields alone, so its stored form has no fields of
// its own.
IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(HaloLayer, "HaloLayer")
