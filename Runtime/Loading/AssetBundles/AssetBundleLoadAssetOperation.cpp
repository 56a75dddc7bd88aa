#include "Runtime/Loading/AssetBundles/AssetBundleLoadAssetOperation.h"

#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManager.h"

void LoadAssetPreloadData(AssetBundle& bundle, const AssetInfo& info, bool scriptsOnly)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    bundle.AppendPreloadRange(info.preloadIndex, ids, info.preloadSize);
    GetAssetBundleManager().SortPreloadObjects(&bundle, bundle.m_Dependencies, scriptsOnly, ids);
    for (InstanceID id : ids)
        if (id != 0 && Object::IDToPointer(id) == nullptr)
            LoadPersistentObjectByInstanceID(id);
}

AssetBundleAssetLoadOperation::AssetBundleAssetLoadOperation()
    : m_IDsToLoad(kMemDynamicArray), m_IDsAlreadyLoaded(kMemDynamicArray)
{
    GetAssetBundleManager().AddLoadAssetOperation(this);
}

AssetBundleAssetLoadOperation::~AssetBundleAssetLoadOperation()
{
    GetAssetBundleManager().RemoveLoadAssetOperation(this);
}
