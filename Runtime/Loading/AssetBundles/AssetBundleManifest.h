#pragma once
// The main asset of the extra bundle a bundle build makes (class 290): every bundle of the build
// by index, its name, its content hash, the bundles it depends on directly, and which bundles
// have variants. Scripts load it like any asset and ask it which bundles to fetch and in which
// order. The player only reads manifests; they come from downloaded bundles, so every walk over
// the stored indices terminates and every lookup of a missing index answers a default entry.
//
// The name and info tables are kept in ascending index order; a manifest stored out of order is
// sorted when read. Queries of a missing index add a default entry, as the tables are looked up
// in place. Main thread only.
#include "Runtime/Loading/LoadingClassIDs.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Loading/AssetBundles/AssetBundleNames.h"
#include "Runtime/Objects/NamedObject.h"

#include <cstdint>
#include <utility>
#include <vector>

inline constexpr int32_t kAssetBundleManifestClassID = LoadingClassPersistentID("AssetBundleManifest");

struct AssetBundleInfo
{
    Hash128 AssetBundleHash;
    // Indices of the direct dependencies, in stored order.
    dynamic_array<int32_t> AssetBundleDependencies;

    static const char* GetTypeString() { return "AssetBundleInfo"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class AssetBundleManifest : public NamedObject
{
public:
    using Infos = std::vector<std::pair<int32_t, AssetBundleInfo>>;

    AssetBundleManifest(MemoryLabel label, ObjectCreationMode mode);
    ~AssetBundleManifest() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // The index of a name (lowered, '\' as '/'), or -1.
    int GetAssetBundleIndex(const core::string& name) const;
    // The zero hash, with a warning, for a name the manifest does not list.
    Hash128 GetAssetBundleHash(const core::string& name);
    // Each sorted byte-wise.
    void GetAllAssetBundles(std::vector<core::string>& out) const;
    void GetAllAssetBundlesWithVariant(std::vector<core::string>& out);
    void GetDirectDependencies(const core::string& name, std::vector<core::string>& out);
    void GetAllDependencies(const core::string& name, std::vector<core::string>& out);

    // The entry of an index, inserted as a default (zero hash and no dependencies; empty name)
    // at its sorted place when missing.
    AssetBundleInfo& InfoAt(int32_t index);
    SharedConstString& NameAt(int32_t index);

    Infos m_AssetBundleInfos;
    AssetBundleNames m_AssetBundleNames;
    dynamic_array<int32_t> m_AssetBundlesWithVariant;

    static TypeRecord s_TypeRecord;

private:
    void SortTablesByIndex();
};
