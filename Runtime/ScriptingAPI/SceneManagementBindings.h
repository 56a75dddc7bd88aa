#pragma once
// The internal calls of the managed "NimboEngine.SceneManagement" classes: one scene's queries by
// handle (Scene), the scene list, look-ups, loading, creating, unloading, merging and moving roots
// (SceneManager), and the build settings' paths (SceneUtility). A managed Scene is its int handle;
// 0 names no scene. Refusals raise into managed code. Main thread only.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstddef>
#include <cstdint>

namespace SceneBindings
{
bool IsValidInternal(int32_t handle);
ScriptingStringPtr GetPathInternal(int32_t handle);
ScriptingStringPtr GetNameInternal(int32_t handle);
void SetNameInternal(int32_t handle, ICallString name);
bool GetIsLoadedInternal(int32_t handle);
int32_t GetLoadingStateInternal(int32_t handle);
bool GetIsDirtyInternal(int32_t handle);
int32_t GetBuildIndexInternal(int32_t handle);
int32_t GetRootCountInternal(int32_t handle);
void GetRootGameObjectsInternal(int32_t handle, ScriptingObjectPtr resultRootList);
} // namespace SceneBindings

namespace SceneManagerBindings
{
int32_t get_sceneCount();
int32_t get_sceneCountInBuildSettings();
void INTERNAL_CALL_GetActiveScene(int32_t* value);
bool INTERNAL_CALL_SetActiveScene(const int32_t* scene);
void INTERNAL_CALL_GetSceneByPath(ICallString scenePath, int32_t* value);
void INTERNAL_CALL_GetSceneByName(ICallString name, int32_t* value);
void INTERNAL_CALL_GetSceneByBuildIndex(int32_t buildIndex, int32_t* value);
void INTERNAL_CALL_GetSceneAt(int32_t index, int32_t* value);
ScriptingObjectPtr LoadSceneAsyncNameIndexInternal(ICallString sceneName, int32_t sceneBuildIndex, bool isAdditive,
                                                   bool mustCompleteNextFrame);
void INTERNAL_CALL_CreateScene(ICallString sceneName, int32_t* value);
ScriptingObjectPtr UnloadSceneNameIndexInternal(ICallString sceneName, int32_t sceneBuildIndex, bool immediately,
                                                bool* outSuccess);
void INTERNAL_CALL_MergeScenes(const int32_t* sourceScene, const int32_t* destinationScene);
void INTERNAL_CALL_MoveGameObjectToScene(ScriptingObjectPtr go, const int32_t* scene);
} // namespace SceneManagerBindings

namespace SceneUtilityBindings
{
ScriptingStringPtr GetScenePathByBuildIndex(int32_t buildIndex);
int32_t GetBuildIndexByScenePath(ICallString scenePath);
} // namespace SceneUtilityBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(SceneManagement);
