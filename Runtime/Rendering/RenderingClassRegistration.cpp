#include "Runtime/Rendering/RenderingClassRegistration.h"

#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/GraphicsSettings.h"
#include "Runtime/Rendering/Halo.h"
#include "Runtime/Rendering/LensFlare.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/OcclusionComponents.h"
#include "Runtime/Rendering/LightProbeGroup.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/LightProbeProxyVolume.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Rendering/ReflectionProbe.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/ScreenSpaceShadows.h"
#include "Runtime/Rendering/VisibleLights.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Rendering/Skybox.h"

void RegisterRenderingClasses()
{
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                          \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Rendering/RenderingClasses.inc"
#undef ENGINE_CLASS
    // The line and trail renderers build their geometry for the camera that culled them.
    GetLineRendererServices().cameraValues = [](Camera& camera, Matrix4x4f& worldToClip, uint32_t& cullingMask) {
        worldToClip = camera.GetWorldToClipMatrix();
        cullingMask = camera.GetCullingMask();
    };
    // Sprite renderers stand below the graphics settings: a reset one gets its default material
    // through this hook.
    GetSpritesDefaultMaterialHook() = []() -> PPtr<Material> {
        const GraphicsSettings* settings = GetGraphicsSettings();
        return settings != nullptr ? settings->GetDefaultSpriteMaterial(0) : PPtr<Material>();
    };
    // A camera's sky clear takes its object's Skybox material, else the scene's.
    GetCameraRenderHooks().skyboxMaterial = &FindCameraSkyboxMaterial;
    // Every camera draws the halos; flares only with an enabled flare layer on its object.
    GetCameraRenderHooks().renderHalosAndFlares = &RenderCameraHalosAndFlares;
    // A forward camera renders the depth texture the screen-space shadow collection reads.
    GetCameraRenderHooks().screenSpaceShadows = &TierUsesScreenSpaceShadows;
    GetCameraRenderHooks().hasShadowedDirectionalLight = [](const CullingResults& results) {
        for (const VisibleLight& light : results.visibleLights.lights)
            if (light.type == kLightDirectional && light.light != nullptr && light.light->shadows.m_Type != 0)
                return true;
        return false;
    };
    GetCameraRenderHooks().shaderHasLitPass = [](const Shader& shader) {
        int index = 0;
        for (int mode : {kPassVertex, kPassForwardBase, kPassForwardAdd, kPassLightPrePassBase, kPassLightPrePassFinal})
            if (FindPassWithLightMode(shader.GetRuntimeShader(), mode, index) != nullptr)
                return true;
        return false;
    };
}
