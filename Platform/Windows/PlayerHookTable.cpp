#include "Platform/Windows/PlayerHookTable.h"

#include "Platform/Windows/Clipboard.h"
#include "Platform/Windows/CursorManager.h"
#include "Platform/Windows/DisplayInfo.h"
#include "Platform/Windows/InputWindows.h"
#include "Platform/Windows/PlayerFolderServices.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/PresentationHooks.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Director/Playable.h"
#include "Runtime/Director/PlayableScriptingRuntime.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/CurrentCameraHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/AsyncUploadManager.h"
#include "Runtime/Loading/PlayerFolders.h"
#include "Runtime/Loading/PlayerSceneLoading.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/RenderNodePreparation.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Mono/MonoBehaviourModules.h"
#include "Runtime/Objects/MeshCollisionCache.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/SceneRoots.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/ClipboardHooks.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/FrameRendering.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/KeyNames.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/Screenshot.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterialHooks.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/LightProbeProxyVolume.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/RenderNodes/RendererSceneHooks.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Rendering/ShadowCullData.h"
#include "Runtime/Shaders/Bindings/LastSetPassRecord.h"
#include "Runtime/Serialization/FileCacheReader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/AsyncUpload.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

#include <string_view>

namespace
{
// A struct's current slots: through its reference, or through its pointer (all null while the
// pointer is).
template <typename Hooks>
Hooks HookStructNow(const Hooks& hooks)
{
    return hooks;
}
template <typename Hooks>
Hooks HookStructNow(const Hooks* hooks)
{
    return hooks != nullptr ? *hooks : Hooks{};
}

// The number of members of an aggregate: the longest brace list of convertible-to-anything
// values it accepts.
struct AnyMember
{
    template <typename T>
    operator T() const;
};
template <typename T, typename... Members>
constexpr size_t CountMembers()
{
    if constexpr (requires { T{Members{}..., AnyMember{}}; })
        return CountMembers<T, Members..., AnyMember>();
    else
        return sizeof...(Members);
}

constexpr std::string_view kRowStructs[] = {
#define PLAYER_HOOKS(Struct, read)
#define PLAYER_HOOK_SLOT(Struct, slot, installer, owner, need) #Struct,
#define PLAYER_HOOK_VALUE(Struct, field, owner) #Struct,
#include "Platform/Windows/PlayerHooks.inc"
#undef PLAYER_HOOKS
#undef PLAYER_HOOK_SLOT
#undef PLAYER_HOOK_VALUE
};

constexpr size_t RowsOf(std::string_view hookStruct)
{
    size_t rows = 0;
    for (std::string_view row : kRowStructs)
        rows += row == hookStruct ? 1 : 0;
    return rows;
}

// Each struct's reader, and the check that the table lists every member of it.
#define PLAYER_HOOKS(Struct, read)                                                                                    \
    Struct Read##Struct() { return HookStructNow(read); }                                                            \
    static_assert(CountMembers<Struct>() == RowsOf(#Struct), #Struct ": every member needs a row in PlayerHooks.inc");
#define PLAYER_HOOK_SLOT(Struct, slot, installer, owner, need)                                                        \
    [[maybe_unused]] constexpr auto kInstaller_##Struct##_##slot = &installer;
#define PLAYER_HOOK_VALUE(Struct, field, owner) static_assert(sizeof(Struct::field) > 0);
#include "Platform/Windows/PlayerHooks.inc"
#undef PLAYER_HOOKS
#undef PLAYER_HOOK_SLOT
#undef PLAYER_HOOK_VALUE

const PlayerHookSlot kPlayerHookSlots[] = {
#define PLAYER_HOOKS(Struct, read)
#define PLAYER_HOOK_SLOT(Struct, slot, installer, owner, need)                                                        \
    {#Struct, #slot, #installer, owner, PlayerHookNeed::need, [] { return Read##Struct().slot != nullptr; }},
#define PLAYER_HOOK_VALUE(Struct, field, owner)
#include "Platform/Windows/PlayerHooks.inc"
#undef PLAYER_HOOKS
#undef PLAYER_HOOK_SLOT
#undef PLAYER_HOOK_VALUE
};
} // namespace

const PlayerHookSlot* GetPlayerHookSlots(size_t& count)
{
    count = sizeof(kPlayerHookSlots) / sizeof(kPlayerHookSlots[0]);
    return kPlayerHookSlots;
}

std::vector<std::string> FindUnsetRequiredPlayerHooks()
{
    std::vector<std::string> unset;
    for (const PlayerHookSlot& row : kPlayerHookSlots)
        if (row.need == PlayerHookNeed::Required && !row.isSet())
            unset.push_back(std::string(row.hookStruct) + "::" + row.slot + " (" + row.installer + ", " + row.owner + ")");
    return unset;
}
