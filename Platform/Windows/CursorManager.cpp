/*
 * Chooses the mouse cursor and hands it to the host while the pointer is inside the window. A
 * texture becomes either an OS cursor, scaled to the system size, or a software entry that names
 * the texture for drawing. The setters store the choice as the current entry; ApplyCursor passes
 * it on, also on cursor messages, and the installed hooks let the player read the software texture
 * and hotspot. All of it shares one lazily created state, which CleanupCursors releases.
 */
#include "Platform/Windows/CursorManager.h"

#include "Platform/Host/CallTrace.h"
#include "Runtime/Player/Cursors.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2DImage.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace
{
// The cache owns the OS cursors of its entries, and defaultEntry owns its own unless systemDefault
// is set. The current entry is a copy that shares a handle with one of them and must not be
// destroyed itself.
struct CursorManager
{
    CursorEntry defaultEntry;
    CursorEntry current;
    bool systemDefault = false;
    std::map<uint32_t, CursorEntry> cache;
};

// Null until something calls Manager(). The read functions test for null and give empty answers,
// so asking never creates the state.
std::unique_ptr<CursorManager> s_Manager;

CursorManager& Manager()
{
    if (s_Manager == nullptr)
        s_Manager = std::make_unique<CursorManager>();
    return *s_Manager;
}

// Software entries carry a null cursor and pass through here without effect.
void Destroy(HCURSOR cursor)
{
    if (cursor != nullptr)
        host::GetCursorImages().DestroyCursor(cursor);
}

bool IsCursorInsideWindow()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->IsCursorInsideWindow();
}

bool SameHotspot(const CursorEntry& entry, float x, float y)
{
    return std::fabs(x - entry.hotspotX) <= 1e-6f && std::fabs(y - entry.hotspotY) <= 1e-6f;
}

void SetDefaultCursorFromSettings(const Object* object, float hotspotX, float hotspotY)
{
    // Looks the object up again by its ID. Anything missing or not derived from Texture becomes
    // null, which selects the arrow.
    Object* texture = object != nullptr ? Object::IDToPointer(object->GetInstanceID()) : nullptr;
    SetDefaultCursorTexture(texture != nullptr && texture->IsDerivedFrom(*TypeOf<Texture>())
                                ? static_cast<Texture*>(texture)
                                : nullptr,
                            hotspotX, hotspotY);
}
} // namespace

void SetDefaultCursorTexture(Texture* texture, float hotspotX, float hotspotY)
{
    CursorManager& manager = Manager();
    if (texture == nullptr)
    {
        manager.defaultEntry.cursor = host::GetCursorImages().LoadArrowCursor();
        manager.defaultEntry.softwareTexture = 0;
        manager.systemDefault = true;
    }
    else
    {
        manager.defaultEntry = CreateCursorEntry(texture, hotspotX, hotspotY, kCursorModeAuto);
        manager.systemDefault = false;
    }
    // Replaces a custom cursor too, but does not reach the host until the next ApplyCursor.
    manager.current = manager.defaultEntry;
}

void SetCustomCursor(Texture* texture, float hotspotX, float hotspotY, int mode)
{
    CursorManager& manager = Manager();
    if (texture == nullptr)
    {
        manager.current = manager.defaultEntry;
        ApplyCursor();
        return;
    }
    // The cache key is the texture ID, whereas a software entry stores the instance ID. The two
    // are not interchangeable.
    const uint32_t key = texture->GetTextureID().m_ID;
    auto found = manager.cache.find(key);
    if (found != manager.cache.end())
    {
        const CursorEntry& entry = found->second;
        // An entry made for the other mode does not serve: automatic mode needs an OS cursor, and
        // forced software needs a texture that still resolves.
        bool usable = true;
        if (mode == kCursorModeAuto)
            usable = entry.cursor != nullptr;
        else if (mode == kCursorModeForceSoftware)
            usable = static_cast<Object*>(PPtr<Object>::FromInstanceID(entry.softwareTexture)) != nullptr;
        if (usable && SameHotspot(entry, hotspotX, hotspotY))
        {
            manager.current = entry;
            ApplyCursor();
            return;
        }
        // The entry is a reference into the map, so its handle has to be released before the erase
        // ends its life.
        Destroy(entry.cursor);
        manager.cache.erase(found);
    }
    // Room is made before the insertion, so the cache never exceeds the limit. The victim is the
    // lowest texture ID, not the oldest entry.
    while (manager.cache.size() >= kMaxCachedCursors)
    {
        Destroy(manager.cache.begin()->second.cursor);
        manager.cache.erase(manager.cache.begin());
    }
    const CursorEntry entry = CreateCursorEntry(texture, hotspotX, hotspotY, mode);
    manager.cache[key] = entry;
    manager.current = entry;
    ApplyCursor();
}

// A software entry keeps the hotspot as given, in texture pixels. An OS entry has texture 0 and a
// hotspot scaled to the cursor's size.
CursorEntry CreateCursorEntry(Texture* texture, float hotspotX, float hotspotY, int mode)
{
    if (mode == kCursorModeForceSoftware)
        return CursorEntry{nullptr, texture != nullptr ? texture->GetInstanceID() : 0, hotspotX, hotspotY};
    host::CursorImages& host = host::GetCursorImages();
    const int cx = host.GetCursorWidth();
    const int cy = host.GetCursorHeight();
    Image image(cx, cy, kTexFormatRGBA32);
    // A texture without CPU pixels gives a fully transparent cursor rather than whatever the
    // new image held.
    image.ClearImage(ColorRGBA32(0, 0, 0, 0), kClearImageAll);
    float hx = 0.0f, hy = 0.0f;
    if (texture != nullptr)
    {
        ImageReference source;
        if (GetTexture2DImageReference(*texture, source))
            image.BlitImage(source, kImageBlitBilinear);
        const int w = texture->GetGLWidth();
        const int h = texture->GetGLHeight();
        // With a 64-pixel-wide texture and a 32-pixel cursor, a hotspot at 16 moves to 32 / 64 *
        // 16 = 8. A zero width would divide by zero, so it gives 0.
        hx = w != 0 ? float(cx) / float(w) * hotspotX : 0.0f;
        hy = h != 0 ? float(cy) / float(h) * hotspotY : 0.0f;
    }
    return CursorEntry{CreateIconFromPixels(image.GetImageData(), cx, cy, Vector2f(hx, hy)), 0, hx, hy};
}

// The clamp comes before the cast because converting an out-of-range float to int is undefined.
// 7.9 becomes 7, and NaN or infinity becomes 0.
HCURSOR CreateIconFromPixels(const uint8_t* pixels, int width, int height, Vector2f hotspot)
{
    // Truncated toward zero, as the icon record takes whole pixels.
    const auto whole = [](float v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1e6f, 1e6f)) : 0; };
    return host::GetCursorImages().CreateCursorFromPixels(pixels, width, height, whole(hotspot.x), whole(hotspot.y));
}

void ApplyCursor()
{
    if (!IsCursorInsideWindow())
        return;
    // A software entry has no OS cursor: the null cursor hides the pointer under the texture.
    host::GetCursorImages().SetCursor(Manager().current.cursor);
}

// Returns true for WM_SETCURSOR inside the window and false otherwise. A mouse move also applies
// the cursor, yet is still reported as unhandled.
bool HandleCursorMessage(UINT message, LPARAM lParam)
{
    (void)lParam; // the hit-test code is not looked at
    if (!IsCursorInsideWindow())
        return false;
    if (message == WM_SETCURSOR || message == WM_MOUSEMOVE)
        ApplyCursor();
    return message == WM_SETCURSOR;
}

Texture* GetSoftwareCursorTexture()
{
    if (s_Manager == nullptr)
        return nullptr;
    return PPtr<Texture>::FromInstanceID(s_Manager->current.softwareTexture);
}

// The unit depends on the current entry: texture pixels for a software cursor, scaled cursor
// pixels for an OS one.
Vector2f GetCursorHotspot()
{
    if (s_Manager == nullptr)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(s_Manager->current.hotspotX, s_Manager->current.hotspotY);
}

void CleanupCursors()
{
    host::TraceCall("CleanupCursors");
    if (s_Manager == nullptr)
        return;
    // The system arrow came from LoadArrowCursor and is not ours to destroy.
    if (!s_Manager->systemDefault)
        Destroy(s_Manager->defaultEntry.cursor);
    for (auto& [key, entry] : s_Manager->cache)
        Destroy(entry.cursor);
    // Goes last, since the loops above read the handles. A later setter starts again with empty
    // state.
    s_Manager.reset();
}

// The hooks may be installed before any cursor is set, as both getters accept a missing manager.
void InstallCursorHooks()
{
    GetDefaultCursorSink() = &SetDefaultCursorFromSettings;
    SoftwareCursorHooks& hooks = GetSoftwareCursorHooks();
    hooks.getSoftwareCursorTexture = &GetSoftwareCursorTexture;
    hooks.getSoftwareCursorHotspot = &GetCursorHotspot;
}

bool HasCursorManager()
{
    return s_Manager != nullptr;
}

// The copy does not own its handle, which dies when the entry is evicted, replaced or cleaned up.
CursorEntry GetCurrentCursorEntry()
{
    return s_Manager != nullptr ? s_Manager->current : CursorEntry();
}

CursorEntry GetDefaultCursorEntry()
{
    return s_Manager != nullptr ? s_Manager->defaultEntry : CursorEntry();
}

bool IsSystemDefaultCursor()
{
    return s_Manager != nullptr && s_Manager->systemDefault;
}

size_t GetCachedCursorCount()
{
    return s_Manager != nullptr ? s_Manager->cache.size() : 0;
}

// Leaves entry untouched when it returns false.
bool GetCachedCursorEntry(uint32_t textureId, CursorEntry& entry)
{
    if (s_Manager == nullptr)
        return false;
    auto found = s_Manager->cache.find(textureId);
    if (found == s_Manager->cache.end())
        return false;
    entry = found->second;
    return true;
}
