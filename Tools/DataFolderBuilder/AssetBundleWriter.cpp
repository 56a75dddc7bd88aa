/*
 * Turns live objects into asset bundles, on disk or as bytes in memory. The bundle object and its
 * assets are first serialized into one in-memory file, which is then written as the single node of
 * an LZ4 container. The manifest writer fills a temporary manifest object and sends it down the
 * same path as an ordinary one-asset bundle. The in-memory variant writes to a temporary file and
 * reads it back. Objects produced here are destroyed here, while assets passed in stay with the
 * caller.
 */
#include "Tools/DataFolderBuilder/AssetBundleWriter.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/Archive/ArchiveStorageHeader.h"
#include "Runtime/Loading/Archive/ArchiveStorageWriter.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/DataFolderBuilder/CacheEntryFile.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstdio>
#include <unistd.h>

namespace
{
constexpr int64_t kBundleLocalIdentifier = 1;
constexpr int64_t kFirstBundleAssetLocalIdentifier = 2;
constexpr uint32_t kBundleBlockSize = 131072;

template <typename T>
T* Produce()
{
    // The cast holds because the object is produced from T's own type. No Reset or AwakeFromLoad
    // follows, so callers set the fields they need themselves.
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

// Returns false in both cases, so a caller can report and fail in one return statement.
bool Report(core::string* error, const core::string& message)
{
    if (error != nullptr)
        *error = message;
    else
        ErrorString(message);
    return false;
}

// The serialized file in a container of its own at path.
bool WriteContainer(const core::string& path, const core::string& nodeName, const std::vector<uint8_t>& file,
                    core::string* error)
{
    // Stops before the writer opens path, so a file already there is left as it was.
    if (file.empty())
        return Report(error, Format("The serialized file of bundle '%s' could not be written.", path.c_str()));
    ArchiveStorageWriter writer;
    // The chain stops at the first step that fails. The order matters: the block is begun before
    // its data is added, and the node then spans that data from offset 0 to its full size.
    const bool ok = writer.Open(path, true) && writer.BeginBlock(kCompressionLz4, 1, kBundleBlockSize) &&
                    writer.AddData(file.data(), static_cast<uint32_t>(file.size())) &&
                    writer.AddNode(nodeName, kNodeFlagSerializedFile, 0, file.size()) && writer.Finish(nullptr);
    if (!ok)
    {
        // Clears both the target and the .tmp file beside it, so a failed write leaves no partial
        // container to be loaded later.
        std::remove(path.c_str());
        std::remove((path + ".tmp").c_str());
        return Report(error, Format("Could not write the bundle '%s'.", path.c_str()));
    }
    return true;
}

std::vector<uint8_t> BundleFile(const DataFolderAssetBundle& description)
{
    AssetBundle* bundle = Produce<AssetBundle>();
    bundle->SetName(description.name.c_str());
    bundle->m_AssetBundleName.assign(description.name.c_str(), kMemString);
    bundle->m_IsStreamedSceneAssetBundle = !description.scenePaths.empty();
    bundle->m_Dependencies.assign(description.dependencies.size(), SharedConstString());
    for (size_t i = 0; i < description.dependencies.size(); ++i)
        bundle->m_Dependencies[i].assign(description.dependencies[i].c_str(), kMemString);
    // Scene entries get a default AssetInfo, because no object in this file stands behind them.
    for (const core::string& scene : description.scenePaths)
        bundle->m_Container.emplace(scene, AssetInfo());

    SerializedFileBuilder file;
    file.AddObject(kBundleLocalIdentifier, *bundle);
    int64_t identifier = kFirstBundleAssetLocalIdentifier;
    // For the assets A, null, B, A gets local id 2 and preload index 0, and B gets id 3 and index
    // 1. The null takes neither an id nor a table entry, so both sequences run without gaps.
    for (const auto& [path, asset] : description.assets)
    {
        if (asset == nullptr)
            continue;
        AssetInfo info;
        // Must be read before the push_back below: the current size is the position this asset's
        // entry is about to take.
        info.preloadIndex = static_cast<int32_t>(bundle->m_PreloadTable.size());
        info.preloadSize = 1;
        info.asset = PPtr<Object>(asset);
        bundle->m_PreloadTable.push_back(PPtr<Object>(asset));
        bundle->m_Container.emplace(path, info);
        file.AddObject(identifier++, *asset);
    }
    std::vector<uint8_t> bytes = file.Build();
    // The bundle object has to live until Build has returned the bytes. The assets are not
    // destroyed, as they belong to the caller.
    DestroyObjectChecked(bundle, true);
    return bytes;
}
} // namespace

core::string AssetBundleNodeName(const DataFolderAssetBundle& bundle)
{
    return "CAB-" + bundle.name;
}

bool WriteAssetBundle(const core::string& path, const DataFolderAssetBundle& bundle, core::string* error)
{
    return WriteContainer(path, AssetBundleNodeName(bundle), BundleFile(bundle), error);
}

bool WriteAssetBundleManifest(const core::string& path, const core::string& name,
                              const std::vector<DataFolderAssetBundle>& bundles, core::string* error)
{
    AssetBundleManifest* manifest = Produce<AssetBundleManifest>();
    manifest->SetName("AssetBundleManifest");
    for (size_t i = 0; i < bundles.size(); ++i)
    {
        const int32_t index = static_cast<int32_t>(i);
        manifest->NameAt(index).assign(bundles[i].name.c_str(), kMemString);
        AssetBundleInfo& info = manifest->InfoAt(index);
        info.AssetBundleHash = bundles[i].hash;
        // Dependencies are stored as positions in bundles, not as names. With bundles a, b, c
        // where c depends on a and b, entry 2 gets 0 and 1. A name that matches no bundle in the
        // list adds nothing.
        for (const core::string& dependency : bundles[i].dependencies)
            for (size_t j = 0; j < bundles.size(); ++j)
                if (bundles[j].name == dependency)
                    info.AssetBundleDependencies.push_back(static_cast<int32_t>(j));
    }
    DataFolderAssetBundle description;
    description.name = name;
    description.assets = {{"assetbundlemanifest", manifest}};
    const bool written = WriteAssetBundle(path, description, error);
    // Runs whether or not the write succeeded, so the manifest does not outlive this call.
    DestroyObjectChecked(manifest, true);
    return written;
}

std::vector<uint8_t> BuildAssetBundleBytes(const DataFolderAssetBundle& bundle)
{
    std::string pattern = TemporaryPath("nimbo-bundle-bytes-XXXXXX");
    // mkstemp creates the file and overwrites the six X characters in place, so the string must be
    // writable, and pattern is the real path from here on.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return {};
    close(fd);
    std::vector<uint8_t> bytes;
    std::string written; // read whole, not a character at a time through a stream iterator
    // No error pointer is passed, so a failed write is logged. If either step fails, bytes stays
    // empty and the temporary file is still removed below.
    if (WriteAssetBundle(pattern.c_str(), bundle) && ReadCacheInputFile(pattern, written))
        bytes.assign(written.begin(), written.end());
    std::remove(pattern.c_str());
    return bytes;
}
