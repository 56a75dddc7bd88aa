// The manifest of a downloaded bundle build, read with the stream readers (either byte order) or
// the tolerant reader over a stored tree, then asked every query scripts ask: hashes, names,
// variants and the direct and full dependencies of every name and of names it does not list,
// over index graphs that may hold cycles, self-references and indices that point nowhere. The
// first input byte picks the reader: 0 native stream, 1 swapped stream, else a stored tree blob
// followed by the data.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManifest.h"

#include <vector>

namespace
{
AssetBundleManifest* NewManifest()
{
    return static_cast<AssetBundleManifest*>(
        Object::Produce(TypeOf<AssetBundleManifest>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

void Query(AssetBundleManifest& manifest)
{
    std::vector<core::string> out;
    std::vector<core::string> names;
    manifest.GetAllAssetBundles(names);
    names.push_back("Missing\\Name");
    // Queries may add default entries; the walk is over a copy of the names.
    for (const core::string& name : names)
    {
        manifest.GetAssetBundleHash(name);
        manifest.GetDirectDependencies(name, out);
        manifest.GetAllDependencies(name, out);
    }
    manifest.GetAllAssetBundlesWithVariant(out);
}

AssetBundleManifest* SeedManifest()
{
    AssetBundleManifest* manifest = NewManifest();
    manifest->SetName("AssetBundleManifest");
    const auto add = [&](int32_t index, const char* name, std::initializer_list<int32_t> dependencies)
    {
        SharedConstString stored;
        stored.assign(name, kMemString);
        manifest->m_AssetBundleNames.emplace_back(index, stored);
        AssetBundleInfo info;
        info.AssetBundleHash.bytes[0] = static_cast<uint8_t>(index);
        for (int32_t dependency : dependencies)
            info.AssetBundleDependencies.push_back(dependency);
        manifest->m_AssetBundleInfos.emplace_back(index, std::move(info));
    };
    add(2, "c", {0, 2});
    add(0, "a", {1});
    add(1, "textures/hd", {2, 9});
    manifest->m_AssetBundlesWithVariant.push_back(1);
    manifest->m_AssetBundlesWithVariant.push_back(7);
    return manifest;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    AssetBundleManifest* manifest = NewManifest();
    FuzzReadObject(*manifest, mode, cursor, end);
    Query(*manifest);
    DeleteObjectLocked(manifest);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    AssetBundleManifest* manifest = SeedManifest();
    WriteObjectFuzzSeeds(folder, "manifest", *manifest, sizeof(AssetBundleManifest));
    DeleteObjectLocked(manifest);
}
