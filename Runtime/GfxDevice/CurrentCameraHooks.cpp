/*
 * Keeps one hook table, with null hooks until they are installed, and one current-camera pointer
 * without owning the camera.
 */
#include "Runtime/GfxDevice/CurrentCameraHooks.h"

namespace
{
Camera* s_CurrentCamera = nullptr;
}

CurrentCameraHooks& GetCurrentCameraHooks()
{
    static CurrentCameraHooks hooks;
    return hooks;
}

Camera* GetCurrentCameraSlot()
{
    return s_CurrentCamera;
}

void SetCurrentCameraSlot(Camera* camera)
{
    s_CurrentCamera = camera;
}
