/*
 * Fans one startup call out to eighteen registration functions, one per table of script-callable
 * rendering functions. It passes nothing, keeps no state and gets no result back, so a table that
 * is left out goes unreported here. A new table needs both its header included above and its call
 * added to the list.
 */
#include "Runtime/Rendering/Bindings/RenderingBindingsRegistration.h"

#include "Runtime/Rendering/Bindings/CameraBindings.h"
#include "Runtime/Rendering/Bindings/CullingGroupBindings.h"
#include "Runtime/Rendering/Bindings/DynamicGIBindings.h"
#include "Runtime/Rendering/Bindings/GraphicsBindings.h"
#include "Runtime/Rendering/Bindings/GraphicsSettingsBindings.h"
#include "Runtime/Rendering/Bindings/LensFlareBindings.h"
#include "Runtime/Rendering/Bindings/LightBindings.h"
#include "Runtime/Rendering/Bindings/LightProbeProxyVolumeBindings.h"
#include "Runtime/Rendering/Bindings/LightProbesBindings.h"
#include "Runtime/Rendering/Bindings/LightmapSettingsBindings.h"
#include "Runtime/Rendering/Bindings/OcclusionBindings.h"
#include "Runtime/Rendering/Bindings/ProjectorBindings.h"
#include "Runtime/Rendering/Bindings/ReflectionProbeBindings.h"
#include "Runtime/Rendering/Bindings/RenderSettingsBindings.h"
#include "Runtime/Rendering/Bindings/RendererBindings.h"
#include "Runtime/Rendering/Bindings/SkyboxBindings.h"

void RegisterRenderingBindingsInternalCalls()
{
    RegisterGraphicsInternalCalls();
    RegisterCameraInternalCalls();
    RegisterCullingGroupInternalCalls();
    RegisterLightInternalCalls();
    RegisterProjectorInternalCalls();
    RegisterReflectionProbeInternalCalls();
    RegisterRendererInternalCalls();
    RegisterRenderSettingsInternalCalls();
    RegisterDynamicGIInternalCalls();
    // No header above carries this name, so the declaration arrives through one of the others;
    // check for that before dropping an include that looks unused.
    RegisterGIDebugVisualisationInternalCalls();
    RegisterSkyboxInternalCalls();
    RegisterOcclusionInternalCalls();
    RegisterGraphicsSettingsInternalCalls();
    RegisterLensFlareInternalCalls();
    RegisterLightmapSettingsInternalCalls();
    RegisterLightProbesInternalCalls();
    // Declared the same way, through a header named after something else.
    RegisterLightProbeGroupInternalCalls();
    RegisterLightProbeProxyVolumeInternalCalls();
}
