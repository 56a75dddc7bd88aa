/*
 * Hands out pooled render textures by moving entries between a free list and a map of taken ones,
 * both holding instance ids and keys instead of texture pointers. A request is first reduced to a
 * key with concrete format and size, then matched against the free list, and only a miss creates a
 * texture. Release stamps the entry with the current frame, and collection compares that stamp
 * with its own counter to expire it. The single manager is created and destroyed through the
 * runtime-static registration.
 */
#include "Runtime/GfxDevice/TempBufferManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/CurrentCameraHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <cstdio>
#include <cstdlib>

namespace
{
TempBufferManager* s_Manager = nullptr;

void CreateManager(void*)
{
    s_Manager = NIMBO_NEW(TempBufferManager, kMemGfxDevice);
}

void DestroyManager(void*)
{
    NIMBO_DELETE(s_Manager, kMemGfxDevice);
    s_Manager = nullptr;
}

// The comma expression yields true after the call, so initializing this constant is what registers
// the pair.
const bool s_ManagerRegistered = (RegisterRuntimeStatic(&CreateManager, &DestroyManager, 0, nullptr), true);

bool IsPowerOfTwo(int value)
{
    // Subtracting 1 flips the lowest set bit and those below it: 8 & 7 is 0, while 6 & 5 leaves 4.
    // Zero would pass the bit test, hence the check for a positive value.
    return value > 0 && (value & (value - 1)) == 0;
}

// Looking the id up on every use means a texture destroyed elsewhere comes back as null, not as a
// stale pointer.
RenderTexture* LiveTexture(InstanceID id)
{
    const TempBufferTextureHooks& hooks = GetTempBufferTextureHooks();
    return hooks.find != nullptr ? hooks.find(id) : nullptr;
}

InstanceID TextureInstanceID(const RenderTexture& texture)
{
    const TempBufferTextureHooks& hooks = GetTempBufferTextureHooks();
    return hooks.instanceID != nullptr ? hooks.instanceID(texture) : InstanceID();
}

void DestroyTexture(RenderTexture& texture)
{
    const TempBufferTextureHooks& hooks = GetTempBufferTextureHooks();
    if (hooks.destroy != nullptr)
        hooks.destroy(texture);
}

// A size of 0 takes the camera's, a negative one divides it.
int32_t RelativeSize(int32_t requested, int32_t cameraSize)
{
    // With a camera 1920 wide, -2 gives 960; the integer division drops any remainder.
    return requested == 0 ? cameraSize : cameraSize / std::abs(requested);
}
} // namespace

TempBufferTextureHooks& GetTempBufferTextureHooks()
{
    static TempBufferTextureHooks hooks;
    return hooks;
}

TempBufferManager* GetTempBufferManager()
{
    return s_Manager;
}

RenderTexture* TempBufferManager::GetTempBuffer(const TempBufferDesc& desc)
{
    GfxDevice* device = GetCurrentGfxDevice();
    TempBufferKey key;
    key.colorFormat = desc.colorFormat;
    // Placeholders are replaced before the key is compared, so a default request and one naming
    // the same format outright can share a texture.
    if (device != nullptr && desc.colorFormat == kRTFormatDefault)
        key.colorFormat = device->GetDefaultRTFormat();
    else if (device != nullptr && desc.colorFormat == kRTFormatDefaultHDR)
        key.colorFormat = device->GetDefaultHDRRTFormat();
    const bool cube = (desc.flags & kTempBufferCube) != 0;
    key.dimension = cube ? kTexDimCube : kTexDim2D;
    // Tests the resolved format, so naming the device's HDR format explicitly also turns sRGB off.
    const bool defaultHDR = device != nullptr && key.colorFormat == device->GetDefaultHDRRTFormat();
    key.srgb = GetActiveColorSpace() == 1 && desc.readWrite != 1 && !defaultHDR;
    key.depthFormat = desc.depthFormat;
    key.vrUsage = desc.vrUsage;
    key.antiAliasing = desc.antiAliasing;
    key.fromScript = (desc.flags & kTempBufferFromScript) != 0;

    key.width = desc.width;
    key.height = desc.height;
    if (desc.width < 1 || desc.height < 1)
    {
        const Camera* camera = GetCurrentCameraSlot();
        // A cube needs explicit sizes; only 2D requests can follow the camera.
        if (cube || camera == nullptr)
            return nullptr;
        const RectInt pixels = GetCameraPixelRect(*camera);
        key.width = RelativeSize(desc.width, pixels.width);
        key.height = RelativeSize(desc.height, pixels.height);
    }
    else if (cube && (!IsPowerOfTwo(desc.width) || desc.width != desc.height))
        return nullptr;

    if (desc.antiAliasing != 1 && desc.antiAliasing != 2 && desc.antiAliasing != 4 && desc.antiAliasing != 8)
        return nullptr;

    const TempBufferTextureHooks& hooks = GetTempBufferTextureHooks();
    const bool createOnFirstUse = (desc.flags & kTempBufferCreateOnFirstUse) != 0;
    for (auto it = m_Free.begin(); it != m_Free.end(); ++it)
    {
        RenderTexture* texture = LiveTexture(it->texture);
        // Entries whose texture is gone are passed over here and stay listed until a collection or
        // ReleaseAll drops them.
        if (texture == nullptr || !(it->key == key))
            continue;
        // The key is copied into the map before the erase, which invalidates the iterator.
        m_Taken[it->texture] = it->key;
        m_Free.erase(it);
        if (hooks.reuse != nullptr)
            hooks.reuse(*texture, createOnFirstUse);
        return texture;
    }

    if (hooks.create == nullptr)
        return nullptr;
    ++m_NameCounter;
    char name[64];
    std::snprintf(name, sizeof(name), "TempBuffer %d %ix%i", m_NameCounter, key.width, key.height);
    RenderTexture* texture = hooks.create(key, createOnFirstUse, name);
    if (texture == nullptr)
        return nullptr;
    // Keeping the key lets the release file the texture again without reading its description
    // back.
    m_Taken[TextureInstanceID(*texture)] = key;
    return texture;
}

void TempBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const InstanceID id = TextureInstanceID(*texture);
    const auto found = m_Taken.find(id);
    // A second release of the same texture also ends here, so it cannot enter the free list twice
    // and be handed to two callers.
    if (found == m_Taken.end())
    {
        ReportLogMessage("Attempting to release RenderTexture that were not gotten as a temp buffer", 0, __FILE__,
                         __LINE__, kLogModeError, id, 0, 0);
        return;
    }
    m_Free.push_back(FreeEntry{m_Frame, id, found->second});
    m_Taken.erase(found);
}

void TempBufferManager::CollectTempBuffers(int32_t maxAge)
{
    ++m_Frame;
    for (auto it = m_Free.begin(); it != m_Free.end();)
    {
        const int32_t age = m_Frame - it->frame;
        // With maxAge 2, a texture released at frame 10 survives the collections that reach 11 and
        // 12 and goes at 13. A stamp ahead of the counter gives a negative age and counts as
        // expired.
        if (age <= maxAge && age >= 0)
        {
            ++it;
            continue;
        }
        if (RenderTexture* texture = LiveTexture(it->texture))
            DestroyTexture(*texture);
        it = m_Free.erase(it);
    }
}

void TempBufferManager::ReleaseAll()
{
    for (const FreeEntry& entry : m_Free)
        if (RenderTexture* texture = LiveTexture(entry.texture))
            DestroyTexture(*texture);
    // Textures still handed out are destroyed as well, so pointers obtained earlier must be
    // neither used nor released afterwards.
    for (const auto& [id, key] : m_Taken)
        if (RenderTexture* texture = LiveTexture(id))
            DestroyTexture(*texture);
    m_Free.clear();
    m_Taken.clear();
}
