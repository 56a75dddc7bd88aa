/*
 * Keeps the results of the latest camera cull in one function-local static, which a cull replaces
 * and a render reads. CullCameraWithDefaults must therefore run for a camera before
 * RenderCameraWithDefaults does. The stereo path leaves the static alone: RenderStereo hands its
 * callback the results to render from.
 */
#include "Runtime/Rendering/CameraCulling.h"

#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/SceneCulling.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <memory>

namespace
{
std::unique_ptr<CullingResults>& LastResults()
{
    static std::unique_ptr<CullingResults> s_Results;
    return s_Results;
}

void RenderStereoEyeWithCameraRender(Camera& camera, CullingResults& results, ShaderStateContext& state,
                                     const CameraMatricesState* matrices, uint32_t flags, void*)
{
    camera.Render(results, state, matrices, flags);
}
} // namespace

void CullCameraWithDefaults(Camera& camera)
{
    // The previous camera's render is done once the next camera is culled.
    std::unique_ptr<CullingResults>& results = LastResults();
    // Frees the old results before the new ones are allocated, so two sets do not exist at once.
    results.reset();
    results = std::make_unique<CullingResults>();
    camera.CullWithDefaults(*results);
}

void RenderCameraWithDefaults(Camera& camera, int renderFlags)
{
    CullingResults* results = GetLastCameraCullingResults();
    ShaderStateContext* state = GetGlobalShaderState();
    // Without a cull or a global shader state the call draws nothing.
    if (results != nullptr && state != nullptr)
        camera.RenderWithDefaults(*results, *state, uint32_t(renderFlags));
}

void RenderCameraStereoWithDefaults(Camera& camera, int renderFlags)
{
    camera.RenderStereo(uint32_t(renderFlags), 0, &RenderStereoEyeWithCameraRender, nullptr);
}

CullingResults* GetLastCameraCullingResults()
{
    return LastResults().get();
}

void ReleaseCameraCullingResults()
{
    LastResults().reset();
}
