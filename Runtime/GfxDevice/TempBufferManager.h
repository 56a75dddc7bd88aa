#pragma once
// The pool of short-lived render textures that render loops, image effects and scripts ask for
// many times per frame. A request by description answers a free texture of exactly that
// description when one exists, else a new one; a released texture goes back to the pool, and
// the per-frame collection destroys textures nobody asked for during a number of frames.
//
// The textures themselves belong to the texture code above this library: it installs the hooks
// below when its render-texture class initializes and clears them when the class cleans up.
// Without them no texture can be made, every request answers null and pooled ids find nothing.
// Main thread only.
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <cstdint>
#include <list>
#include <map>

class RenderTexture;

enum TempBufferFlags : uint32_t
{
    kTempBufferCube = 1 << 0,
    kTempBufferCreateOnFirstUse = 1 << 1, // not part of the pool key
    kTempBufferFromScript = 1 << 2,
};

struct TempBufferDesc
{
    // 0: the current camera's size; negative: the camera's size divided by the absolute value.
    int32_t width = 0;
    int32_t height = 0;
    DepthBufferFormat depthFormat = kDepthFormatNone;
    RenderTextureFormat colorFormat = kRTFormatDefault;
    uint32_t flags = 0;
    int32_t readWrite = 0; // 0 default, 1 linear, 2 sRGB
    int32_t vrUsage = 0;
    int32_t antiAliasing = 1;
};

// What must be equal for a pooled texture to be handed out again.
struct TempBufferKey
{
    int32_t width = 0;
    int32_t height = 0;
    DepthBufferFormat depthFormat = kDepthFormatNone;
    RenderTextureFormat colorFormat = kRTFormatRGBA8;
    TextureDimension dimension = kTexDim2D;
    bool srgb = false;
    int32_t vrUsage = 0;
    int32_t antiAliasing = 1;
    bool fromScript = false;

    bool operator==(const TempBufferKey&) const = default;
};

struct TempBufferTextureHooks
{
    // A new texture with a new instance id, named, described by the key, awake, and created on
    // the device unless createOnFirstUse is set. Null when none can be made.
    RenderTexture* (*create)(const TempBufferKey& key, bool createOnFirstUse, const char* name) = nullptr;
    // A pooled texture handed out again: sampler settings reset and applied, the first-use flag
    // stored (and the contents discarded when it is set), marked in use.
    void (*reuse)(RenderTexture& texture, bool createOnFirstUse) = nullptr;
    // The live render texture of an instance id; null for a missing object or one of another class.
    RenderTexture* (*find)(InstanceID id) = nullptr;
    InstanceID (*instanceID)(const RenderTexture& texture) = nullptr;
    // Destroys the texture at once.
    void (*destroy)(RenderTexture& texture) = nullptr;
};
TempBufferTextureHooks& GetTempBufferTextureHooks();

class TempBufferManager
{
public:
    TempBufferManager() = default;
    TempBufferManager(const TempBufferManager&) = delete;
    TempBufferManager& operator=(const TempBufferManager&) = delete;
    // The textures are the object model's: its own teardown destroys those still alive.
    ~TempBufferManager() = default;

    // Null for an invalid anti-aliasing, a cube map that is not square and a power of two, a
    // camera-relative size while no camera renders, or a texture that cannot be made.
    RenderTexture* GetTempBuffer(const TempBufferDesc& desc);
    void ReleaseTempBuffer(RenderTexture* texture);
    // Advances the frame and destroys the free textures released more than maxAge frames ago.
    void CollectTempBuffers(int32_t maxAge);
    void ReleaseAll();

    size_t GetFreeCount() const { return m_Free.size(); }
    size_t GetTakenCount() const { return m_Taken.size(); }
    int32_t GetFrame() const { return m_Frame; }

private:
    struct FreeEntry
    {
        int32_t frame;
        InstanceID texture;
        TempBufferKey key;
    };

    std::list<FreeEntry> m_Free;
    std::map<InstanceID, TempBufferKey> m_Taken;
    int32_t m_Frame = 0;
    int32_t m_NameCounter = 0;
};

// The process-wide pool; null before start-up and after shutdown.
TempBufferManager* GetTempBufferManager();
