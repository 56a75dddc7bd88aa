#pragma once
// The native side of the internal calls of the managed Resources and Application classes that
// reach the preload manager: each returns the native operation that the managed request will wrap
// (the caller owns one reference to it). The scripting API does not register these names yet;
// the loading tests call them directly. Main thread only.
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/ResourceManager.h"

// "NimboEngine.Resources::LoadAsync"
inline LoadObjectsOperation* Resources_LoadAsync(const core::string& path)
{
    return CreateResourcesLoadOperation(NormalizeResourcePath(path));
}

// "NimboEngine.Resources::UnloadUnusedAssets"
inline UnloadUnusedAssetsOperation* Resources_UnloadUnusedAssets()
{
    UnloadUnusedAssetsOperation* operation = new UnloadUnusedAssetsOperation(1);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

// "NimboEngine.Application::get_backgroundLoadingPriority"
inline int Application_Get_BackgroundLoadingPriority()
{
    return GetPreloadManager().GetThreadPriority();
}
// "NimboEngine.Application::set_backgroundLoadingPriority"
inline void Application_Set_BackgroundLoadingPriority(int priority)
{
    GetPreloadManager().SetThreadPriority(priority);
}
// "NimboEngine.Application::get_isLoadingLevel"
inline bool Application_Get_IsLoadingLevel()
{
    return GetPreloadManager().IsLoadingOrQueued();
}
