#pragma once
// The mouse cursor images of the player: the default cursor of the player settings and the
// cursors scripts set, as OS cursors made from the texture's CPU pixels at the system cursor size,
// or as software cursors the player loop draws. OS cursors are cached by the texture's device
// texture id (at most 500, the smallest id goes first) and live in the default entry or the cache
// until replaced, evicted or cleaned up; the current entry is a copy and owns nothing. The manager
// is made by the first cursor call and freed by CleanupCursors. Nothing here logs. Main thread
// only.
#include "Platform/Host/HostCursors.h"
#include "Platform/Host/HostTypes.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/BaseObject.h"

class Texture;

struct CursorEntry
{
    HCURSOR cursor = nullptr;       // null for a software cursor
    InstanceID softwareTexture = 0; // 0 for an OS cursor
    float hotspotX = 0.0f;          // pixels from the top left of the cursor image
    float hotspotY = 0.0f;
};

enum CursorMode : int
{
    kCursorModeAuto = 0,
    kCursorModeForceSoftware = 1,
};

inline constexpr size_t kMaxCachedCursors = 500;

// The player settings' default cursor; null takes the system arrow. Becomes current at the next
// ApplyCursor.
void SetDefaultCursorTexture(Texture* texture, float hotspotX, float hotspotY);
// The body of the script call that sets the cursor.
void SetCustomCursor(Texture* texture, float hotspotX, float hotspotY, int mode);
void ApplyCursor();
// True makes the window procedure return 1 at once.
bool HandleCursorMessage(UINT message, LPARAM lParam);
// The software cursor the player loop draws, or null.
Texture* GetSoftwareCursorTexture();
Vector2f GetCursorHotspot();
void CleanupCursors();

CursorEntry CreateCursorEntry(Texture* texture, float hotspotX, float hotspotY, int mode);
HCURSOR CreateIconFromPixels(const uint8_t* pixels, int width, int height, Vector2f hotspot);

// Installs the player settings' default-cursor hook and the software cursor's hooks.
void InstallCursorHooks();

// Test seams: the manager's state as it stands (a made manager is not made by asking).
bool HasCursorManager();
CursorEntry GetCurrentCursorEntry();
CursorEntry GetDefaultCursorEntry();
bool IsSystemDefaultCursor();
size_t GetCachedCursorCount();
bool GetCachedCursorEntry(uint32_t textureId, CursorEntry& entry);
