#pragma once
// The player's share of scene loading: the unload step that clears the previous scenes, the
// engine-wide reset after a scene load, the reset of the input axes and the loading of the
// build's preloaded native plug-ins. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Loading/PostSceneLoadCleanup.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <set>
#include <vector>

// The hide-flag bit (bit 15 of the flag word) that keeps an object through the unload step.
inline constexpr uint32_t kHideFlagProtectedFromSceneUnload = 1u << (15 - Object::kHideFlagsShift);

struct PlayerInputHooks
{
    void (*resetInputAxes)() = nullptr;
};
inline PlayerInputHooks& GetPlayerInputHooks()
{
    static PlayerInputHooks hooks{};
    return hooks;
}

// Without the input manager there are no axes to reset beyond what a test installs.
inline void ResetInputAxes()
{
    if (GetPlayerInputHooks().resetInputAxes != nullptr)
        GetPlayerInputHooks().resetInputAxes();
}

// Destroys every root game object that is neither persistent nor protected, with its hierarchy,
// then reports the loaded scenes unloaded.
inline void UnloadSceneObjects()
{
    const uint64_t start = GetTimeSinceStartupTicks();
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<GameObject>(), gameObjects);
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    for (Object* object : gameObjects)
        if (!object->IsPersistent() && (object->GetHideFlags() & kHideFlagProtectedFromSceneUnload) == 0)
            ids.push_back(object->GetInstanceID());
    // By id: destroying one hierarchy may already have taken another object of the list.
    for (InstanceID id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            continue;
        const Transform* transform =
            static_cast<const Transform*>(static_cast<GameObject*>(object)->FindTransform());
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObjectChecked(object, true);
    }
    // Whatever hung below a kept parent goes as well.
    for (InstanceID id : ids)
        if (Object* object = Object::IDToPointer(id))
            DestroyObjectChecked(object, true);
    if (SceneManager* manager = GetSceneManager())
        manager->UnloadAllLoadedScenes();
    GetEngineEventCallbacks().didUnloadScene.Invoke();
    PrintToConsole("UnloadTime: %f ms\n",
                   static_cast<double>(TicksToNanoseconds(GetTimeSinceStartupTicks() - start)) * 1e-9 * 1000.0);
}

// What the reset after a scene load needs of the subsystems above scene loading; engine graphics
// start-up installs them. A null entry does nothing.
struct SceneLoadResetHooks
{
    void (*collectTemporaryRenderTextures)() = nullptr;
    void (*invalidateDeviceState)() = nullptr;
    void (*collectManagedGarbage)() = nullptr;
    void (*renderManagerPreRender)() = nullptr;
    // QualitySettings::ApplySettings without a previous level and without the expensive changes.
    void (*applyQualitySettings)() = nullptr;
};
inline SceneLoadResetHooks& GetSceneLoadResetHooks()
{
    static SceneLoadResetHooks hooks{};
    return hooks;
}

// The engine-wide reset once a loaded scene was integrated.
inline void ResetEngineAfterSceneLoad()
{
    const SceneLoadResetHooks& hooks = GetSceneLoadResetHooks();
    GetEngineEventCallbacks().resetAfterSceneLoad.Invoke();
    if (hooks.collectTemporaryRenderTextures != nullptr)
        hooks.collectTemporaryRenderTextures();
    if (hooks.invalidateDeviceState != nullptr)
        hooks.invalidateDeviceState();
    PostSceneLoadCleanup();
    if (hooks.collectManagedGarbage != nullptr)
        hooks.collectManagedGarbage();
    if (hooks.renderManagerPreRender != nullptr)
        hooks.renderManagerPreRender();
    // The physics manager re-reads its settings for the new scene.
    if (Object* physics = GetManagerFromContext(kManagerPhysicsManager))
        physics->AwakeFromLoad(kDefaultAwakeFromLoad);
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->Update(16);
    if (hooks.applyQualitySettings != nullptr)
        hooks.applyQualitySettings();
}
