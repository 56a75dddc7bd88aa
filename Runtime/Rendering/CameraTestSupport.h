#pragma once
// A screen of a fixed size for camera tests (a camera without a target measures against the
// screen), installed for the life of a ScopedCameraTestScreen, a camera made as a run-time
// object outside the registry, for tests that only need its rectangles and matrices, and this
// library's current-camera hooks for tests of the libraries below it.
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/GfxDevice/CurrentCameraHooks.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderManager.h"

class CameraTestScreen : public ScreenManager
{
public:
    CameraTestScreen(int width, int height) : m_Width(width), m_Height(height) {}
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    bool IsStereoscopic() const override { return m_Stereoscopic; }
    void SetSize(int width, int height)
    {
        m_Width = width;
        m_Height = height;
    }
    void SetStereoscopic(bool stereoscopic) { m_Stereoscopic = stereoscopic; }

private:
    int m_Width;
    int m_Height;
    bool m_Stereoscopic = false;
};

class ScopedCameraTestScreen
{
public:
    ScopedCameraTestScreen(int width, int height) : m_Screen(width, height)
    {
        m_Previous = SetScreenManagerForTests(&m_Screen);
    }
    ~ScopedCameraTestScreen() { SetScreenManagerForTests(m_Previous); }
    ScopedCameraTestScreen(const ScopedCameraTestScreen&) = delete;
    ScopedCameraTestScreen& operator=(const ScopedCameraTestScreen&) = delete;
    CameraTestScreen& Get() { return m_Screen; }

private:
    CameraTestScreen m_Screen;
    ScreenManager* m_Previous = nullptr;
};

// Not registered and on no game object: rectangles, matrices and plain fields only.
class TestCamera : public Camera
{
public:
    TestCamera() : Camera(kMemBaseObject, ObjectCreationMode::RegisterLater) {}
};

// The hooks the render manager's creation installs, for the life of the scope (the previous ones
// come back after): tests below this library make a camera current without that start-up.
class ScopedCurrentCameraHooks
{
public:
    ScopedCurrentCameraHooks() : m_Previous(GetCurrentCameraHooks()) { InstallCurrentCameraHooks(); }
    ~ScopedCurrentCameraHooks() { GetCurrentCameraHooks() = m_Previous; }
    ScopedCurrentCameraHooks(const ScopedCurrentCameraHooks&) = delete;
    ScopedCurrentCameraHooks& operator=(const ScopedCurrentCameraHooks&) = delete;

private:
    CurrentCameraHooks m_Previous;
};
