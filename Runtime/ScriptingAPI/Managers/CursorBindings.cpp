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

#define CURSOR_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.Cursor", CursorBindings, name)
DEFINE_SCRIPTING_INTERNAL_CALLS(Cursor,
    CURSOR_CALL(INTERNAL_CALL_SetCursor),
    CURSOR_CALL(get_visible),
    CURSOR_CALL(set_visible),
    CURSOR_CALL(get_lockState),
    CURSOR_CALL(set_lockState))
#undef CURSOR_CALL
