#pragma once
// The object that stands for one loaded asset bundle (class 142): its container of asset paths
// with each asset's slice of the preload table, the main asset, the bundle's name, the bundles it
// depends on, and whether it holds streamed scenes. Two lookups are rebuilt from the container
// after every transfer: file names without extension, and asset instance ids. At run time it also
// owns the archive reader of its container and the folder of a converted container.
//
// Created, changed and unloaded on the main thread; the loading thread reads the container, the
// preload table and the lookups once it has checked, under the object lock, that the bundle is
// still alive. A registered bundle's container does not change.
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Containers/SharedConstString.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class ArchiveStorageReader;

inline constexpr int kAssetBundleVersion = 3;

// One asset of the container: its preload slice [preloadIndex, preloadIndex + preloadSize) of
// the bundle's preload table, and the asset itself.
struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

class AssetBundle : public NamedObject
{
public:
    // Byte-wise ascending keys; equal keys keep their insertion order.
    using AssetMap = std::multimap<core::string, AssetInfo>;
    using range = std::pair<AssetMap::const_iterator, AssetMap::const_iterator>;

    AssetBundle(MemoryLabel label, ObjectCreationMode mode);
    ~AssetBundle() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode) override {}

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    void RebuildLookups();

    // By container path, by file name without extension, or by file name ignoring case; "\" is
    // taken as "/" and the path is lowered, so only lower-case container paths are found.
    range FindAssetsByName(const core::string& name) const;
    range GetContainerRange() const { return {m_Container.begin(), m_Container.end()}; }

    // Appends the ids of the table entries [index, index + count); entries outside the table
    // are left out.
    void AppendPreloadRange(int32_t index, dynamic_array<InstanceID>& out, int32_t count) const;
    // False when no container entry has the asset; else appends its preload slice.
    bool GetPreloadObjects(InstanceID asset, dynamic_array<InstanceID>& out) const;
    // 0 (nothing appended) for a bundle without main asset; else appends its slice and
    // answers its id.
    InstanceID AppendMainAssetPreloadData(dynamic_array<InstanceID>& out) const;

    // What scripts ask of a bundle.
    std::vector<core::string> GetAllAssetNames() const;
    std::vector<core::string> GetAllScenePaths() const;
    bool Contains(const core::string& name) const;
    // The main asset, loaded with its preload objects when it is not loaded yet; null for none.
    Object* GetMainAsset();

    // The asset index's entry of an asset, or null.
    const AssetInfo* FindAssetInfo(InstanceID asset) const;

    // Ownership of the reader moves to the bundle with the reference the caller held; the
    // unload releases it.
    ArchiveStorageReader* GetArchiveStorageReader() const { return m_Reader; }
    void SetArchiveStorageReader(ArchiveStorageReader* reader) { m_Reader = reader; }
    ArchiveStorageReader* TakeArchiveStorageReader()
    {
        ArchiveStorageReader* reader = m_Reader;
        m_Reader = nullptr;
        return reader;
    }
    const core::string& GetTargetFolder() const { return m_TargetFolder; }
    bool IsTargetFolderInCache() const { return m_TargetFolderInCache; }
    void SetTargetFolder(const core::string& folder, bool inCache)
    {
        m_TargetFolder = folder;
        m_TargetFolderInCache = inCache;
    }

    uint32_t m_RuntimeCompatibility = 1;
    AssetInfo m_MainAsset;
    dynamic_array<PPtr<Object>> m_PreloadTable;
    AssetMap m_Container;
    SharedConstString m_AssetBundleName;
    std::vector<SharedConstString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;

    static TypeRecord s_TypeRecord;

private:
    using AssetIndex = HashMap<InstanceID, const AssetInfo*>;

    template <typename TransferFunction>
    void TransferContainer(TransferFunction& transfer);
    void ReadVersion1(class SafeReadTransfer& transfer);
    void ResetAssetIndex();

    AssetMap m_NameIndex;
    AssetIndex m_AssetIndex;
    ArchiveStorageReader* m_Reader = nullptr;
    core::string m_TargetFolder;
    bool m_TargetFolderInCache = false;
};

// The file name of a path (after the last "/") without its extension (from its last ".").
core::string GetAssetBaseName(const core::string& path);
