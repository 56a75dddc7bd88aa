#include "Runtime/ScriptingAPI/ScriptingAPIRegistration.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/ScriptingAPI/ApplicationBindings.h"
#include "Runtime/ScriptingAPI/AssetBundleRequestBindings.h"
#include "Runtime/ScriptingAPI/CachingBindings.h"
#include "Runtime/ScriptingAPI/CameraBindings.h"
#include "Runtime/ScriptingAPI/CommandBufferBindings.h"
#include "Runtime/ScriptingAPI/ComponentBindings.h"
#include "Runtime/ScriptingAPI/ComputeBufferBindings.h"
#include "Runtime/ScriptingAPI/ComputeShaderBindings.h"
#include "Runtime/ScriptingAPI/CoroutineBindings.h"
#include "Runtime/ScriptingAPI/CullingGroupBindings.h"
#include "Runtime/ScriptingAPI/GameObjectAPIBindings.h"
#include "Runtime/ScriptingAPI/GeometryUtilityBindings.h"
#include "Runtime/ScriptingAPI/GradientBindings.h"
#include "Runtime/ScriptingAPI/GraphicsBindings.h"
#include "Runtime/ScriptingAPI/LastSetPassRecord.h"
#include "Runtime/ScriptingAPI/LightBindings.h"
#include "Runtime/ScriptingAPI/ProjectorBindings.h"
#include "Runtime/ScriptingAPI/LightProbeProxyVolumeBindings.h"
#include "Runtime/ScriptingAPI/DynamicGIBindings.h"
#include "Runtime/ScriptingAPI/PlayerConnectionBindings.h"
#include "Runtime/ScriptingAPI/ProceduralMaterialBindings.h"
#include "Runtime/ScriptingAPI/ProfilerBindings.h"
#include "Runtime/ScriptingAPI/WindZoneBindings.h"
#include "Runtime/ScriptingAPI/ReflectionProbeBindings.h"
#include "Runtime/ScriptingAPI/LightmapSettingsBindings.h"
#include "Runtime/ScriptingAPI/RenderSettingsBindings.h"
#include "Runtime/ScriptingAPI/MaterialBindings.h"
#include "Runtime/ScriptingAPI/MaterialPropertyBlockBindings.h"
#include "Runtime/ScriptingAPI/MonoBehaviourBindings.h"
#include "Runtime/ScriptingAPI/NativeRecordBindings.h"
#include "Runtime/ScriptingAPI/ObjectBindings.h"
#include "Runtime/ScriptingAPI/ObjectServicesBindings.h"
#include "Runtime/ScriptingAPI/RendererBindings.h"
#include "Runtime/ScriptingAPI/ResourcesBindings.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"
#include "Runtime/ScriptingAPI/ShaderBindings.h"
#include "Runtime/ScriptingAPI/ShaderGlobalBindings.h"
#include "Runtime/ScriptingAPI/ShaderVariantCollectionBindings.h"
#include "Runtime/ScriptingAPI/SparseTextureBindings.h"
#include "Runtime/ScriptingAPI/Texture2DBindings.h"
#include "Runtime/ScriptingAPI/MeshBindings.h"
#include "Runtime/ScriptingAPI/LineRendererBindings.h"
#include "Runtime/ScriptingAPI/LODGroupBindings.h"
#include "Runtime/ScriptingAPI/MeshRendererBindings.h"
#include "Runtime/ScriptingAPI/SkinnedMeshRendererBindings.h"
#include "Runtime/ScriptingAPI/StaticBatchingUtilityBindings.h"
#include "Runtime/ScriptingAPI/BillboardBindings.h"
#include "Runtime/ScriptingAPI/GraphicsSettingsBindings.h"
#include "Runtime/ScriptingAPI/SkyboxBindings.h"
#include "Runtime/ScriptingAPI/OcclusionBindings.h"
#include "Runtime/ScriptingAPI/LensFlareBindings.h"
#include "Runtime/ScriptingAPI/SpriteBindings.h"
#include "Runtime/ScriptingAPI/TextureArraysBindings.h"
#include "Runtime/ScriptingAPI/TextureCopiesBindings.h"
#include "Runtime/ScriptingAPI/WWWBindings.h"
#include "Runtime/ScriptingAPI/MathBindings.h"
#include "Runtime/ScriptingAPI/AnimationCurveBindings.h"
#include "Runtime/ScriptingAPI/RandomBindings.h"
#include "Runtime/ScriptingAPI/LayerMaskBindings.h"
#include "Runtime/ScriptingAPI/SceneManagementBindings.h"
#include "Runtime/ScriptingAPI/RenderTextureBindings.h"
#include "Runtime/ScriptingAPI/ColorUtilityBindings.h"
#include "Runtime/ScriptingAPI/CrashReportBindings.h"
#include "Runtime/ScriptingAPI/DebugBindings.h"
#include "Runtime/ScriptingAPI/DirectorBindings.h"
#include "Runtime/ScriptingAPI/GizmosBindings.h"
#include "Runtime/ScriptingAPI/SphericalHarmonicsL2Bindings.h"
#include "Runtime/ScriptingAPI/GUIElementBindings.h"
#include "Runtime/ScriptingAPI/LightProbesBindings.h"

#include <cstring>
#include <initializer_list>

namespace
{
ComputeBuffer* GetScriptNativeBuffer(ScriptingObjectPtr self)
{
    return GetScriptNativePointer<ComputeBuffer>(self);
}

bool SetScriptNativeBuffer(ScriptingObjectPtr self, ComputeBuffer* buffer)
{
    return SetScriptNativePointer(self, buffer);
}
} // namespace

void RegisterScriptingAPIInternalCalls()
{
    ComputeBufferScriptingRuntime& computeBuffers = GetComputeBufferScriptingRuntime();
    computeBuffers.getNativeBuffer = &GetScriptNativeBuffer;
    computeBuffers.setNativeBuffer = &SetScriptNativeBuffer;
    InstallWWWCoroutineWait();
    InstallLastSetPassRecordHook();
    // The bindings files of the core scripting API, in their fixed order.
    RegisterResourcesInternalCalls();
    RegisterAssetBundleRequestInternalCalls();
    RegisterComputeBufferInternalCalls();
    RegisterMonoBehaviourInternalCalls();
    RegisterShaderGlobalInternalCalls();
    RegisterMaterialPropertyBlockInternalCalls();
    RegisterCoroutineInternalCalls();
    RegisterApplicationInternalCalls();
    RegisterTexture2DInternalCalls();
    RegisterObjectServicesInternalCalls();
    RegisterNativeRecordInternalCalls();
    RegisterShaderInternalCalls();
    RegisterTextureArraysInternalCalls();
    RegisterTextureCopiesInternalCalls();
    RegisterSparseTextureInternalCalls();
    RegisterComputeShaderInternalCalls();
    RegisterGraphicsInternalCalls();
    RegisterMaterialInternalCalls();
    RegisterCommandBufferInternalCalls();
    RegisterShaderVariantCollectionInternalCalls();
    RegisterGeometryUtilityInternalCalls();
    RegisterGameObjectAPIInternalCalls();
    RegisterComponentInternalCalls();
    RegisterObjectInternalCalls();
    RegisterCameraInternalCalls();
    RegisterCullingGroupInternalCalls();
    RegisterLightInternalCalls();
    RegisterProjectorInternalCalls();
    RegisterReflectionProbeInternalCalls();
    RegisterMathInternalCalls();
    RegisterAnimationCurveInternalCalls();
    RegisterRandomInternalCalls();
    RegisterLayerMaskInternalCalls();
    RegisterRendererInternalCalls();
    RegisterSceneManagementInternalCalls();
    RegisterMeshInternalCalls();
    RegisterStaticBatchingUtilityInternalCalls();
    RegisterMeshRendererInternalCalls();
    RegisterLineRendererInternalCalls();
    RegisterSkinnedMeshRendererInternalCalls();
    RegisterLODGroupInternalCalls();
    RegisterSpriteInternalCalls();
    RegisterBillboardInternalCalls();
    RegisterRenderTextureInternalCalls();
    RegisterCachingInternalCalls();
    RegisterGradientInternalCalls();
    RegisterDebugInternalCalls();
    RegisterGizmosInternalCalls();
    RegisterColorUtilityInternalCalls();
    RegisterCrashReportInternalCalls();
    RegisterRenderSettingsInternalCalls();
    RegisterDynamicGIInternalCalls();
    RegisterGIDebugVisualisationInternalCalls();
    RegisterSkyboxInternalCalls();
    RegisterOcclusionInternalCalls();
    RegisterGraphicsSettingsInternalCalls();
    RegisterLensFlareInternalCalls();
    RegisterDirectorInternalCalls();
    RegisterSphericalHarmonicsL2InternalCalls();
    RegisterWWWInternalCalls();
    RegisterGUIElementInternalCalls();
    RegisterLightmapSettingsInternalCalls();
    RegisterLightProbesInternalCalls();
    RegisterLightProbeGroupInternalCalls();
    RegisterLightProbeProxyVolumeInternalCalls();
    RegisterPlayerConnectionInternalCalls();
    RegisterRuntimeUndoInternalCalls();
    RegisterWindZoneInternalCalls();
    RegisterProfilerInternalCalls();
    RegisterProceduralMaterialInternalCalls();
}
