#pragma once
// Unloading a loaded asset bundle: the bundle leaves the registry, the objects of its serialized
// files are destroyed (or kept alive without their file), the bundle object is destroyed, its
// files closed, its container unmounted and released, and the folder of a converted container
// handed back. Main thread only.
#include "Runtime/Core/Containers/String.h"

class AssetBundle;

void UnloadAssetBundleFiles(AssetBundle* bundle, bool unloadAllLoadedObjects);
// Destroys every loaded object of the file under the object lock, then makes the persistent
// manager forget the file's ids.
void DestroyObjectsOfSerializedFile(const core::string& path);
// Lets the bundle loader undo a bundle it created; player class registration installs it.
void InstallAssetBundleUnloading();
