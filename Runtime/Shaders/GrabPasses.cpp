/*
 * Copies the current render output into temporary textures held in one process-wide pool, which
 * has a single slot for the latest unnamed grab and a list keyed by name id for the rest.
 * ApplyGrabPass acquires, copies and publishes in one step. GrabTextureMap splits the work:
 * Prepare acquires and publishes without copying, and ApplyEntry issues the copy when the pass
 * runs. Both paths go through AcquireGrabTexture, so they see the same pooled textures. Map
 * entries hold bare pointers into that pool, so a map must not be applied once ReleaseGrabTextures
 * has run.
 */
#include "Runtime/Shaders/GrabPasses.h"

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/CurrentCameraHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Textures/RenderTexture.h"


namespace
{
struct NamedGrabTexture
{
    int32_t nameId;
    // Null when the last attempt got no texture; the slot then stays and the next acquire tries
    // again.
    RenderTexture* texture;
};

struct GrabTexturePool
{
    RenderTexture* unnamed = nullptr;
    dynamic_array<NamedGrabTexture> named{kMemRenderer};
};

GrabTexturePool& Pool()
{
    static GrabTexturePool pool;
    return pool;
}

// Accepts null, since callers pass empty slots and named entries whose allocation failed.
void ReleaseTemp(RenderTexture* texture)
{
    TempBufferManager* manager = GetTempBufferManager();
    if (texture != nullptr && manager != nullptr)
        manager->ReleaseTempBuffer(texture);
}

// The current target's region: an active render texture whole, else the camera's viewport.
RectInt GrabRegion(const Camera& camera)
{
    if (const RenderTexture* active = RenderTexture::GetActive())
        return RectInt{0, 0, active->GetWidth(), active->GetHeight()};
    return GetCameraPixelRect(camera);
}

RenderTexture* NewGrabTexture(const Camera& camera, const RectInt& region)
{
    TempBufferManager* manager = GetTempBufferManager();
    if (manager == nullptr)
        return nullptr;
    TempBufferDesc desc;
    desc.width = region.width;
    desc.height = region.height;
    desc.depthFormat = kDepthFormatNone;
    desc.colorFormat = GetCameraHDR(camera) ? kRTFormatDefaultHDR : kRTFormatDefault;
    desc.antiAliasing = 1;
    RenderTexture* texture = manager->GetTempBuffer(desc);
    if (texture != nullptr)
        texture->SetName("GrabPass Temp");
    return texture;
}

// Wraps an id that is already known, so no string has to be looked up again.
FastPropertyName NameOf(int32_t id)
{
    FastPropertyName name;
    name.index = id;
    return name;
}
} // namespace

int32_t GetGrabTextureNameId(const ShaderPass& pass)
{
    if (pass.GetGrabTextureName() != -1)
        return pass.GetGrabTextureName();
    static const int32_t s_GrabTexture = [] {
        FastPropertyName name;
        name.Init("_GrabTexture");
        return name.index;
    }();
    return s_GrabTexture;
}

RenderTexture* AcquireGrabTexture(const Camera& camera, int32_t nameId, bool unnamed, bool copyNow,
                                  bool& alreadyCopied)
{
    alreadyCopied = false;
    GrabTexturePool& pool = Pool();
    const RectInt region = GrabRegion(camera);
    RenderTexture* texture = nullptr;
    if (unnamed)
    {
        // Giving the old texture back before asking for a new one lets the manager reuse it, so
        // repeated unnamed grabs hold one buffer and not two.
        ReleaseTemp(pool.unnamed);
        pool.unnamed = nullptr;
        texture = NewGrabTexture(camera, region);
        pool.unnamed = texture;
    }
    else
    {
        NamedGrabTexture* slot = nullptr;
        // Ids are unique in the list, because an entry is added only when this search finds none.
        for (NamedGrabTexture& named : pool.named)
            if (named.nameId == nameId)
                slot = &named;
        if (slot != nullptr && slot->texture != nullptr)
        {
            alreadyCopied = true;
            return slot->texture;
        }
        texture = NewGrabTexture(camera, region);
        if (slot != nullptr)
            slot->texture = texture;
        else
            pool.named.push_back(NamedGrabTexture{nameId, texture});
    }
    if (texture == nullptr)
        return nullptr;
    // The surfaces have to exist before GrabPixels writes to them and before Prepare reads their
    // handles.
    texture->Create();
    texture->CorrectVerticalTexelSize(false);
    if (copyNow)
        texture->GrabPixels(region.x, region.y, region.width, region.height);
    texture->SetFilterMode(1);
    return texture;
}

void ApplyGrabPass(const ShaderPass& pass, ShaderStateContext& context)
{
    const Camera* camera = GetCurrentCameraSlot();
    if (camera == nullptr)
        return;
    const int32_t nameId = GetGrabTextureNameId(pass);
    bool alreadyCopied = false;
    // For a named pass that finds its texture in the pool this copies nothing, and the pooled
    // texture is simply bound again.
    RenderTexture* texture = AcquireGrabTexture(*camera, nameId, pass.GetGrabTextureName() == -1, true, alreadyCopied);
    if (texture != nullptr)
        SetTextureWithScaleOffset(context.properties, NameOf(nameId), texture, 1.0f, 1.0f, 0.0f, 0.0f);
}

void ReleaseGrabTextures()
{
    GrabTexturePool& pool = Pool();
    ReleaseTemp(pool.unnamed);
    pool.unnamed = nullptr;
    for (const NamedGrabTexture& named : pool.named)
        ReleaseTemp(named.texture);
    // Dropping the slots as well as the textures is what makes the next camera's named grabs copy
    // again.
    pool.named.clear_dealloc();
}

void ResetGrabTextures()
{
    GrabTexturePool& pool = Pool();
    pool.unnamed = nullptr;
    pool.named.clear_dealloc();
}

struct GrabTextureMap::Entry
{
    explicit Entry(MemoryLabel label) : sheet(label) {}
    ShaderPropertySheet sheet;
    RenderTexture* texture = nullptr;
    RenderSurfaceHandle surface;
    RectInt region{};
    uint32_t flags = 0; // bit 0 unnamed, bit 1 already copied
};

GrabTextureMap::GrabTextureMap(MemoryLabel label) : m_Label(label) {}

// Defaulted here, where Entry is complete, because destroying the unique_ptr values needs the full
// type.
GrabTextureMap::~GrabTextureMap() = default;

bool GrabTextureMap::Prepare(const ShaderPass& pass, const Camera& camera)
{
    const int32_t nameId = GetGrabTextureNameId(pass);
    // Has to come before the acquire: a second unnamed pass would otherwise give back the texture
    // that the existing entry still points to.
    if (m_Entries.count(nameId) != 0)
        return true;
    const bool unnamed = pass.GetGrabTextureName() == -1;
    bool alreadyCopied = false;
    RenderTexture* texture = AcquireGrabTexture(camera, nameId, unnamed, false, alreadyCopied);
    if (texture == nullptr)
        return false;
    const RenderSurfaceHandle surface =
        texture->GetAntiAliasing() > 1 ? texture->GetResolvedColorSurface() : texture->GetColorSurface();
    // The texture is not lost on this return; the pool keeps it until ReleaseGrabTextures.
    if (!surface.IsValid())
        return false;
    auto entry = std::make_unique<Entry>(m_Label);
    entry->texture = texture;
    entry->surface = surface;
    // The rectangle copied is the camera's render target rectangle, which need not equal the
    // region the texture was sized from, so it is clipped to the texture.
    const RectInt rounded = GetCameraRenderTargetRect(camera);
    int x = rounded.x, y = rounded.y, width = rounded.width, height = rounded.height;
    texture->ClipRegion(x, y, width, height);
    entry->region = RectInt{x, y, width, height};
    SetTextureWithScaleOffset(entry->sheet, NameOf(nameId), texture, 1.0f, 1.0f, 0.0f, 0.0f);
    entry->flags = (unnamed ? 1u : 0u) | (alreadyCopied ? 2u : 0u);
    m_Entries.emplace(nameId, std::move(entry));
    if (ShaderStateContext* global = GetGlobalShaderState())
        SetTextureWithScaleOffset(global->properties, NameOf(nameId), texture, 1.0f, 1.0f, 0.0f, 0.0f);
    return true;
}

void GrabTextureMap::ApplyEntry(const ShaderPass& pass, ShaderStateContext& context)
{
    auto found = m_Entries.find(GetGrabTextureNameId(pass));
    if (found == m_Entries.end())
        return;
    Entry& entry = *found->second;
    // A fresh named entry has flags 0: it copies once, becomes 2 and is skipped from then on. An
    // unnamed entry goes from 1 to 3 and still copies at each apply because bit 0 is tested first.
    if ((entry.flags & 1u) != 0 || (entry.flags & 2u) == 0)
    {
        if (GfxDevice* device = GetCurrentGfxDevice())
            device->GrabIntoRenderTexture(entry.surface, RenderSurfaceHandle(), entry.region.x, entry.region.y,
                                          entry.region.width, entry.region.height);
        entry.flags |= 2u;
    }
    SetTextureWithScaleOffset(context.properties, NameOf(found->first), entry.texture, 1.0f, 1.0f, 0.0f, 0.0f);
}
