#include "Runtime/ScriptingAPI/Managers/CursorBindings.h"

#include "Platform/Windows/CursorManager.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Textures/Texture.h"

namespace CursorBindings
{
bool get_visible()
{
    const ScreenManager* screen = GetScreenManager();
    return screen == nullptr || screen->GetShowCursor();
}

void set_visible(bool value)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetShowCursor(value);
}

int32_t get_lockState()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetLockCursor() : 0;
}

void set_lockState(int32_t value)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetLockCursor(value);
}

void INTERNAL_CALL_SetCursor(ScriptingObjectPtr texture, const Vector2f* hotspot, int32_t cursorMode)
{
    SetCustomCursor(ScriptingObjectToNative<Texture>(texture), hotspot->x, hotspot->y, cursorMode);
}
} // namespace CursorBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(Cursor,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Cursor", CursorBindings,
                                                             INTERNAL_CALL_SetCursor, get_visible,
                                                             set_visible, get_lockState, set_lockState))
