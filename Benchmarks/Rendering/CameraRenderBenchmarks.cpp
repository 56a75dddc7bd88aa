// The per-camera cost of a frame's camera pass on the null device with an empty scene: 1, 4 and 16
// enabled cameras culled and rendered by the render manager's walk (cull, render setup, the
// render-loop entry, the clear, the post-render steps), beside the same pass with the cameras'
// walk skipped (the render manager's pass over no listed camera). The "perCamera" counter is the
// walked pass's time per camera; the difference to the skipped pass is the cameras' own cost.
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
const bool s_CameraBenchmarkClasses = (AddClassListRegistrar(&RegisterTextureClasses),
                                       AddClassListRegistrar(&RegisterShaderClasses),
                                       AddClassListRegistrar(&RegisterRenderingClasses), true);

class ValidNullDevice final : public NullGfxDevice
{
public:
    bool IsValidState() override { return true; }
};

// The frame's world: a screen, the null device, the global shader state and N cameras.
class CameraFrame
{
public:
    explicit CameraFrame(int cameras)
    {
        (void)s_CameraBenchmarkClasses;
        EnsureObjectModelInitialized();
        if (GetGlobalShaderState() == nullptr)
            CreateGlobalShaderState();
        SetCurrentGfxDeviceForThread(&m_Device);
        for (int i = 0; i < cameras; ++i)
        {
            GameObject* object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
            Camera& camera = *FindCameraOfGameObject(object);
            camera.SetDepth(float(i));
            camera.SetClearFlags(Camera::kSolidColor);
            m_Objects.push_back(object);
        }
    }
    ~CameraFrame()
    {
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        ReleaseCameraCullingResults();
        SetCurrentGfxDeviceForThread(nullptr);
    }
    // Walked or skipped: a skipped frame's cameras are not listed with the manager.
    void SetListed(bool listed)
    {
        for (GameObject* object : m_Objects)
            FindCameraOfGameObject(object)->SetEnabled(listed);
    }

private:
    ScopedCameraTestScreen m_Screen{640, 480};
    ValidNullDevice m_Device;
    std::vector<GameObject*> m_Objects;
};

void RunCameraFrames(benchmark::State& state, bool walk)
{
    const int cameras = int(state.range(0));
    CameraFrame frame(cameras);
    frame.SetListed(walk);
    for (auto _ : state)
    {
        GetRenderManager().RenderOffscreenCameras();
        GetRenderManager().RenderCameras(0, nullptr);
    }
    state.counters["perCamera"] =
        benchmark::Counter(double(state.iterations()) * cameras, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CameraPassWalked(benchmark::State& state)
{
    RunCameraFrames(state, true);
}
void BM_CameraPassSkipped(benchmark::State& state)
{
    RunCameraFrames(state, false);
}
} // namespace

BENCHMARK(BM_CameraPassWalked)->Arg(1)->Arg(4)->Arg(16);
BENCHMARK(BM_CameraPassSkipped)->Arg(1)->Arg(4)->Arg(16);
