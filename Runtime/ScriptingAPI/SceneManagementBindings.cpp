/*
 * Lets scripts query, load, create, unload, merge and populate scenes. A script holds a scene as
 * an integer handle, which is looked up afresh on each call; 0 stands for no scene. Queries on a
 * Scene answer an unknown handle with a neutral value, whereas SceneManager commands raise an
 * exception for it. A raise leaves the function without running destructors, so checks come first
 * and native strings are confined to inner blocks where one might follow. Asynchronous loads and
 * unloads return a managed object that owns the native operation's reference.
 */
#include "Runtime/ScriptingAPI/SceneManagementBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Objects/AsyncOperation.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Mono/ManagedList.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/SceneRoots.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"

#include <cstdio>
#include <iterator>
#include <vector>

namespace
{
// Physics, animation-event and validation callbacks are running.
constexpr uint32_t kRestrictedDuringCallbacks = 1u << 1;

// Gives null for handle 0, for a handle the manager does not know and when there is no manager. A
// non-null result therefore proves that the manager exists, which the callers rely on.
Scene* SceneOf(int32_t handle)
{
    SceneManager* manager = GetSceneManager();
    return handle != 0 && manager != nullptr ? manager->GetSceneByHandle(handle) : nullptr;
}

// Inverse of SceneOf: a null scene becomes 0, which SceneOf maps back to null.
int32_t HandleOf(const Scene* scene)
{
    return scene != nullptr ? scene->GetHandle() : 0;
}

// Missing settings count as an empty build list, so every build index is then out of range for
// INTERNAL_CALL_GetSceneByBuildIndex.
int32_t BuildSceneCount()
{
    const SceneBuildSettings* settings = GetSceneBuildSettings();
    return settings != nullptr ? settings->GetSceneCount() : 0;
}

// The managed AsyncOperation, made without its constructor, takes over the caller's reference.
ScriptingObjectPtr WrapOperation(AsyncOperation* operation)
{
    // An operation that was never started becomes a null result, not an exception.
    if (operation == nullptr)
        return nullptr;
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    ScriptingObjectPtr managed =
        classes != nullptr && classes->asyncOperation != nullptr ? ScriptingObjectNew(classes->asyncOperation) : nullptr;
    if (managed == nullptr || !SetScriptNativePointer(managed, operation))
    {
        // No managed object took the reference over, so it is dropped here; the operation itself
        // is not cancelled by this function.
        operation->Release();
        return nullptr;
    }
    return managed;
}
} // namespace

namespace SceneBindings
{
// Valid means only that the handle resolves to a scene; its loading state is not considered.
bool IsValidInternal(int32_t handle)
{
    return SceneOf(handle) != nullptr;
}
ScriptingStringPtr GetPathInternal(int32_t handle)
{
    const Scene* scene = SceneOf(handle);
    // An unknown handle gives a null string, which a script can tell apart from the empty path of
    // a scene that was never saved.
    return scene != nullptr ? ScriptingStringNew(scene->GetPath().c_str()) : nullptr;
}
ScriptingStringPtr GetNameInternal(int32_t handle)
{
    const Scene* scene = SceneOf(handle);
    return scene != nullptr ? ScriptingStringNew(scene->GetName().c_str()) : nullptr;
}
void SetNameInternal(int32_t handle, ICallString name)
{
    Scene* scene = SceneOf(handle);
    if (scene == nullptr)
        return;
    // A scene with a path takes its name from the file, so only one without a path can be renamed.
    // An unknown handle was ignored above without an error.
    if (!scene->GetPath().empty())
        RaiseInvalidOperationException(
            "Setting a name on a saved scene is not allowed (the filename is used as name). Scene: '%s'",
            scene->GetPath().c_str());
    // Converted only after the last raise, so the temporary string is always destroyed.
    scene->SetName(name.ToUTF8());
}
bool GetIsLoadedInternal(int32_t handle)
{
    const Scene* scene = SceneOf(handle);
    return scene != nullptr && scene->GetLoadingState() == kLoaded;
}
int32_t GetLoadingStateInternal(int32_t handle)
{
    const Scene* scene = SceneOf(handle);
    // An unknown handle reads as not loaded; scripts need IsValidInternal to tell the two apart.
    return scene != nullptr ? scene->GetLoadingState() : kNotLoaded;
}
// Constant for every handle, known or not; the scene is not even looked up.
bool GetIsDirtyInternal(int32_t)
{
    return false;
}
int32_t GetBuildIndexInternal(int32_t handle)
{
    const Scene* scene = SceneOf(handle);
    // -1 is outside the range of build indices, so it cannot be mistaken for the first scene,
    // whose index is 0.
    return scene != nullptr ? scene->GetBuildIndex() : -1;
}
int32_t GetRootCountInternal(int32_t handle)
{
    const Scene* scene = SceneOf(handle);
    return scene != nullptr ? scene->GetRootCount() : 0;
}
// Fills a list the script has already sized, normally from GetRootCountInternal. An unknown handle
// leaves the list as it was.
void GetRootGameObjectsInternal(int32_t handle, ScriptingObjectPtr resultRootList)
{
    const Scene* scene = SceneOf(handle);
    if (scene == nullptr)
        return;
    ManagedList list(resultRootList);
    if (!list.IsValid())
        RaiseNullReferenceException();
    // The caller sizes the list from the root count; a shorter array is refused before any write.
    const size_t room = list.GetArray() != nullptr ? GetScriptingArrayLength(list.GetArray()) : 0;
    const size_t count = static_cast<size_t>(scene->GetRootCount());
    // Only a list that is too short is refused: room for 4 with 5 roots raises, room for 8 passes.
    if (room < count)
        RaiseArgumentException("The list holds room for %zu root game objects but the scene has %zu", room, count);
    // Built after the last explicit raise, as its storage would not be freed by one.
    std::vector<ScriptingObjectPtr> roots;
    roots.reserve(count);
    const SceneRootNode& head = scene->GetRootsHead();
    // The roots form a ring whose head is a sentinel without a root of its own, so the walk starts
    // at head.next and stops on returning to the head. Nodes without an owner or game object are
    // skipped, so fewer wrappers than count may result.
    for (const SceneRootNode* node = head.next; node != nullptr && node != &head; node = node->next)
        if (GameObject* go = node->owner != nullptr ? node->owner->GetGameObjectPtr() : nullptr)
            roots.push_back(ScriptingWrapperFor(go));
    // Uses the number actually collected, not the root count.
    FillPresizedManagedListWithObjects(resultRootList, roots.data(), roots.size());
}
} // namespace SceneBindings

namespace SceneManagerBindings
{
int32_t get_sceneCount()
{
    SceneManager* manager = GetSceneManager();
    return manager != nullptr ? manager->GetSceneCount() : 0;
}
int32_t get_sceneCountInBuildSettings()
{
    return BuildSceneCount();
}
void INTERNAL_CALL_GetActiveScene(int32_t* value)
{
    SceneManager* manager = GetSceneManager();
    *value = HandleOf(manager != nullptr ? manager->GetActiveScene() : nullptr);
}
bool INTERNAL_CALL_SetActiveScene(const int32_t* handle)
{
    Scene* scene = SceneOf(*handle);
    if (scene == nullptr)
        RaiseArgumentException("SceneManager.SetActiveScene failed; invalid scene");
    // Only kNotLoaded is refused. A scene in any other state, even if not yet kLoaded, goes on to
    // SetActiveScene, whose result is returned.
    if (scene->GetLoadingState() == kNotLoaded)
        RaiseArgumentException(
            "SceneManager.SetActiveScene failed; scene '%s' is not loaded and therefore cannot be set active",
            scene->GetName().c_str());
    // No null test is needed: SceneOf could not have found the scene without a manager.
    return GetSceneManager()->SetActiveScene(scene);
}
void INTERNAL_CALL_GetSceneByPath(ICallString scenePath, int32_t* value)
{
    SceneManager* manager = GetSceneManager();
    *value = HandleOf(manager != nullptr ? manager->GetSceneByPath(scenePath.ToUTF8()) : nullptr);
}
// A name that matches nothing gives handle 0 and no exception, as the lookup by path does.
void INTERNAL_CALL_GetSceneByName(ICallString name, int32_t* value)
{
    SceneManager* manager = GetSceneManager();
    *value = HandleOf(manager != nullptr ? manager->GetSceneByName(name.ToUTF8()) : nullptr);
}
void INTERNAL_CALL_GetSceneByBuildIndex(int32_t buildIndex, int32_t* value)
{
    // With three scenes in the build settings 0, 1 and 2 are accepted; -1 and 3 raise. An accepted
    // index whose scene the manager does not find still gives handle 0.
    if (buildIndex < 0 || buildIndex >= BuildSceneCount())
        RaiseArgumentException("GetSceneByBuildIndex: Invalid build index: %d\nTo add a scene to the build settings "
                               "use the menu File->Build Settings...",
                               buildIndex);
    SceneManager* manager = GetSceneManager();
    *value = HandleOf(manager != nullptr ? manager->GetSceneByBuildIndex(buildIndex) : nullptr);
}
void INTERNAL_CALL_GetSceneAt(int32_t index, int32_t* value)
{
    SceneManager* manager = GetSceneManager();
    // The limit is the manager's own scene count, not the build settings. With no manager, every
    // index is out of range.
    if (manager == nullptr || index < 0 || index >= manager->GetSceneCount())
        RaiseIndexOutOfRangeException("Scene index \"%d\" is out of range.", index);
    *value = HandleOf(manager->GetSceneAt(index));
}
ScriptingObjectPtr LoadSceneAsyncNameIndexInternal(ICallString sceneName, int32_t sceneBuildIndex, bool isAdditive,
                                                   bool mustCompleteNextFrame)
{
    SceneManager* manager = GetSceneManager();
    if (manager == nullptr)
        return nullptr;
    // Declared outside the block so that it outlives the name, whose UTF-8 copy is gone before any
    // managed object is created.
    LoadSceneOperation* operation;
    {
        const core::string name = sceneName.ToUTF8();
        // Name and build index are both passed on; which of them counts is settled in the manager.
        operation = manager->LoadSceneAsync(name, sceneBuildIndex, isAdditive, mustCompleteNextFrame);
    }
    return WrapOperation(operation);
}
void INTERNAL_CALL_CreateScene(ICallString sceneName, int32_t* value)
{
    // Null and empty names raise different exception types, so they are tested separately.
    if (sceneName.string == nullptr)
        RaiseArgumentNullException("The input scene name cannot be null");
    if (sceneName.GetLength() == 0)
        RaiseArgumentException("The input scene name cannot be empty");
    SceneManager* manager = GetSceneManager();
    Scene* scene = nullptr;
    // The raise unwinds without destructors: the name's copy ends before it.
    char taken[kScriptingExceptionMessageSize] = {};
    {
        const core::string name = sceneName.ToUTF8();
        // Names must be unique among the manager's scenes. A clash is only noted in the buffer
        // here, cut off if the name is too long, and raised once the block has ended.
        if (manager != nullptr && manager->GetSceneByName(name) != nullptr)
            std::snprintf(taken, sizeof(taken), "Scene with name \"%s\" already exists", name.c_str());
        else if (manager != nullptr)
        {
            scene = manager->CreateScene();
            scene->SetName(name);
        }
    }
    // A non-empty buffer doubles as the failure flag. The message is passed through "%s" because
    // the scene name inside it may contain percent signs. Without a manager there is no message
    // and the script gets handle 0.
    if (taken[0] != '\0')
        RaiseArgumentException("%s", taken);
    *value = HandleOf(scene);
}
ScriptingObjectPtr UnloadSceneNameIndexInternal(ICallString sceneName, int32_t sceneBuildIndex, bool immediately,
                                                bool* outSuccess)
{
    *outSuccess = false;
    // Applies to immediate unloads only; an asynchronous one may be requested from within these
    // callbacks.
    if (immediately && (GetRestrictedOperations() & kRestrictedDuringCallbacks) != 0)
        RaiseInvalidOperationException(
            "Scene cannot be unloaded synchronous during physics callbacks, use UnloadSceneAsync(...)");
    SceneManager* manager = GetSceneManager();
    Scene* scene = nullptr;
    if (manager != nullptr)
    {
        // -1 selects the lookup by name. Any other value, other negatives included, is treated as
        // a build index and the name is ignored.
        if (sceneBuildIndex == -1)
            scene = manager->GetSceneToUnloadByName(sceneName.ToUTF8());
        else
            scene = manager->GetSceneByBuildIndex(sceneBuildIndex);
    }
    // Also covers a missing manager, since scene is still null then; past this point manager can
    // be used without a test.
    if (scene == nullptr)
        RaiseArgumentException("Scene to unload is invalid");
    if (immediately)
    {
        *outSuccess = manager->UnloadScene(scene);
        // An immediate unload has no operation to return, so its outcome travels through
        // outSuccess alone.
        return nullptr;
    }
    // For this path outSuccess says that an unload was started, not that it has finished.
    UnloadSceneOperation* operation = manager->UnloadSceneAsync(scene);
    *outSuccess = operation != nullptr;
    return WrapOperation(operation);
}
void INTERNAL_CALL_MergeScenes(const int32_t* sourceScene, const int32_t* destinationScene)
{
    Scene* destination = SceneOf(*destinationScene);
    if (destination == nullptr)
        RaiseArgumentException("DestinationScene is invalid");
    // Stricter than setting the active scene: both scenes must be fully loaded. The destination is
    // examined first, so when both are bad its error is the one raised.
    if (destination->GetLoadingState() != kLoaded)
        RaiseArgumentException("Destination scene is not loaded");
    Scene* source = SceneOf(*sourceScene);
    if (source == nullptr)
        RaiseArgumentException("Source scene is invalid");
    if (source->GetLoadingState() != kLoaded)
        RaiseArgumentException("Source scene is not loaded");
    // Merging a scene into itself passes the checks above and then does nothing.
    if (source != destination)
        GetSceneManager()->MergeScenes(source, destination);
}
void INTERNAL_CALL_MoveGameObjectToScene(ScriptingObjectPtr go, const int32_t* handle)
{
    Scene* scene = SceneOf(*handle);
    if (scene == nullptr)
        RaiseArgumentException("Destination scene is not valid");
    // As with the active scene, only kNotLoaded is refused, so objects can be moved into a scene
    // that is still in another state.
    if (scene->GetLoadingState() == kNotLoaded)
        RaiseArgumentException("Destination scene is not loaded");
    GameObject* gameObject = ScriptingObjectToNative<GameObject>(go);
    if (gameObject == nullptr)
        RaiseNullReferenceException();
    Transform* transform = static_cast<Transform*>(gameObject->QueryComponentByType(*TypeOf<Transform>()));
    // Only a root can change scene this way; an object with a parent has to be detached first. An
    // object without a Transform gets the same error.
    if (transform == nullptr || transform->GetParent() != nullptr)
        RaiseArgumentException("Gameobject is not a root in a scene");
    // Removal comes before insertion so that the transform is never listed as a root of two
    // scenes. All checks are done by now, so a refused call leaves it where it was.
    RemoveRootFromScene(*transform);
    scene->AddRootTransform(*transform);
}
} // namespace SceneManagerBindings

namespace SceneUtilityBindings
{
ScriptingStringPtr GetScenePathByBuildIndex(int32_t buildIndex)
{
    SceneManager* manager = GetSceneManager();
    SceneFileNames names;
    // Looks up by index, with an empty name. An index that is not found gives an empty string, not
    // null.
    if (manager != nullptr && manager->GetSceneFileNames(core::string(), buildIndex, names))
        return ScriptingStringNew(names.scenePath.c_str());
    return ScriptingStringNew("");
}
int32_t GetBuildIndexByScenePath(ICallString scenePath)
{
    SceneManager* manager = GetSceneManager();
    SceneFileNames names;
    // Same lookup from the other side: the path is given and the index is -1. An unknown path
    // returns -1.
    if (manager != nullptr && manager->GetSceneFileNames(scenePath.ToUTF8(), -1, names))
        return names.buildIndex;
    return -1;
}
} // namespace SceneUtilityBindings

// Registers three managed classes in one table, each drawing its functions from its own namespace
// above.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    SceneManagement,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.SceneManagement.Scene", SceneBindings, IsValidInternal,
                                 GetPathInternal, GetNameInternal, SetNameInternal, GetIsLoadedInternal,
                                 GetLoadingStateInternal, GetIsDirtyInternal, GetBuildIndexInternal,
                                 GetRootCountInternal, GetRootGameObjectsInternal),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.SceneManagement.SceneManager", SceneManagerBindings,
                                 get_sceneCount, get_sceneCountInBuildSettings, INTERNAL_CALL_GetActiveScene,
                                 INTERNAL_CALL_SetActiveScene, INTERNAL_CALL_GetSceneByPath,
                                 INTERNAL_CALL_GetSceneByName, INTERNAL_CALL_GetSceneByBuildIndex,
                                 INTERNAL_CALL_GetSceneAt, LoadSceneAsyncNameIndexInternal,
                                 INTERNAL_CALL_CreateScene, UnloadSceneNameIndexInternal,
                                 INTERNAL_CALL_MergeScenes, INTERNAL_CALL_MoveGameObjectToScene),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.SceneManagement.SceneUtility", SceneUtilityBindings,
                                 GetScenePathByBuildIndex, GetBuildIndexByScenePath))
