/*
 * Supports tests that load a scene from a folder and step it through a frame. The frame runner
 * swaps the shared hook tables for fresh ones, runs the loop once and puts them back, while the
 * scene fixture switches the working directory around a load. Loading comes first, because it
 * records the directory that the unload later restores.
 */
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"

#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Rendering/RenderManager.h"

ShaderBuilder::BuiltShader BuildPlainRoadShader()
{
    const core::string glsl =
        "#version 330\n#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main(){gl_Position=in_POSITION0;}\n"
        "#endif\n#ifdef FRAGMENT\nout vec4 o;\nvoid main(){o=vec4(1.0);}\n#endif\n";
    return ShaderBuilder::BuildGLShader("Test/Plain", glsl, {ShaderBuilder::kOpenGLCorePlatform, 4});
}

void RunCameraCullFrame(void (*render)(Camera&, int), GfxDevice* device)
{
    // These are copies: the getters hand out the live tables, which are overwritten just below.
    const PlayerLoopHookTable savedHooks = GetPlayerLoopHooks();
    const PlayerLoopServices savedServices = GetPlayerLoopServices();
    const RenderManagerHooks savedRenderHooks = GetRenderManagerHooks();
    GetPlayerLoopHooks() = PlayerLoopHookTable();
    GetPlayerLoopServices() = PlayerLoopServices();
    GetRenderManagerHooks() = RenderManagerHooks();
    RegisterPlayerLoopHooks();
    InstallRenderManagerPlayerLoopServices();
    InstallRenderManagerPreRender();
    GetRenderManagerOverridesForTests().render = render;
    if (device != nullptr)
        SetCurrentGfxDeviceForThread(device);
    PlayerLoop();
    if (device != nullptr)
        SetCurrentGfxDeviceForThread(nullptr);
    GetRenderManagerHooks() = savedRenderHooks;
    // The overrides return to their defaults, not to a saved value, so one set before the call
    // does not outlast it.
    GetRenderManagerOverridesForTests() = RenderManagerTestOverrides();
    GetPlayerLoopServices() = savedServices;
    GetPlayerLoopHooks() = savedHooks;
}

void DeletePersistentObjectsOf(std::initializer_list<const TypeRecord*> types)
{
    for (const TypeRecord* type : types)
    {
        dynamic_array<Object*> objects(kMemTempAlloc);
        // Matches are gathered before any is deleted, so the deletions do not disturb the search.
        Object::FindObjectsOfType(*type, objects);
        for (Object* object : objects)
            if (object->IsPersistent())
                DeleteObjectLocked(object);
    }
}

Scene* SceneRoadFolder::LoadFirstScene()
{
    m_PreviousDirectory = GetCurrentDirectoryPath();
    // Must precede the load, whose paths are relative to this folder.
    SetCurrentDirectoryPath(m_Folder);
    return GetSceneManager()->LoadSceneByFilesBlocking("Assets/Main.nimbo", "level0", "sharedassets0.assets",
                                                       0, kLoadSceneFirstScene);
}

void UnloadEveryScene()
{
    if (SceneManager* scenes = GetSceneManager())
        while (scenes->GetSceneCount() != 0)
        {
            // Removal shrinks the list, so index 0 is the next scene each time.
            Scene* scene = scenes->GetSceneAt(0);
            scenes->UnloadSceneInternal(scene);
            scenes->RemoveScene(scene);
        }
    StopPreloadManager();
    DestroyPreloadManager();
}

void SceneRoadFolder::UnloadScenes()
{
    // Empty when LoadFirstScene has not run; the working directory is then left alone.
    if (!m_PreviousDirectory.empty())
        SetCurrentDirectoryPath(m_PreviousDirectory);
    UnloadEveryScene();
}
