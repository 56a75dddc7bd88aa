#pragma once
// Bundle objects and archive readers for tests: a live AssetBundle in the id map, filled with
// container entries, and a reader over a real container (written by the archive test writer to
// a temporary file) that knows its nodes.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/Archive/ArchiveStorageReader.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/LoadingTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

struct AssetBundleDeleter
{
    void operator()(AssetBundle* bundle) const
    {
        if (ArchiveStorageReader* reader = bundle->TakeArchiveStorageReader())
            reader->Release();
        DeleteObjectLocked(bundle);
    }
};
using AssetBundlePtr = std::unique_ptr<AssetBundle, AssetBundleDeleter>;

inline AssetBundlePtr MakeAssetBundle(const char* name = "bundle", const char* bundleName = "",
                                      bool streamedScenes = false)
{
    EnsureLoadingInitialized();
    AssetBundlePtr bundle(static_cast<AssetBundle*>(
        Object::Produce(TypeOf<AssetBundle>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked)));
    bundle->SetName(name);
    bundle->m_AssetBundleName.assign(bundleName, kMemString);
    bundle->m_IsStreamedSceneAssetBundle = streamedScenes;
    return bundle;
}

// Appends an entry whose asset's preload slice is the given ids, added to the preload table.
inline void AddAsset(AssetBundle& bundle, const char* path, InstanceID asset,
                     const std::vector<InstanceID>& preload = {})
{
    AssetInfo info;
    info.preloadIndex = static_cast<int32_t>(bundle.m_PreloadTable.size());
    info.preloadSize = static_cast<int32_t>(preload.size());
    info.asset = PPtr<Object>::FromInstanceID(asset);
    for (InstanceID id : preload)
        bundle.m_PreloadTable.push_back(PPtr<Object>::FromInstanceID(id));
    bundle.m_Container.emplace(path, info);
}

inline void SetDependencies(AssetBundle& bundle, const std::vector<const char*>& names)
{
    bundle.m_Dependencies.assign(names.size(), SharedConstString());
    for (size_t i = 0; i < names.size(); ++i)
        bundle.m_Dependencies[i].assign(names[i], kMemString);
}

// A reader whose container has one small serialized-file node per name, in order; its file is
// closed again and removed.
inline ArchiveStorageReader* MakeArchiveReader(const std::vector<std::string>& nodeNames)
{
    std::vector<archivetest::Node> nodes;
    for (const std::string& name : nodeNames)
        nodes.push_back({name, archivetest::PatternBytes(64, static_cast<uint32_t>(nodes.size()))});
    const archivetest::Bytes bytes = archivetest::BuildArchive(nodes);

    std::string path = TemporaryPath("nimbo-bundle-XXXXXX");
    const int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);

    // The reader's entry stays bound to the handler it was opened through: that file system
    // lives as long as the process.
    static FileSystem* s_ReaderFileSystem =
        NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
    FileSystem* previous = GetFileSystem();
    SetFileSystem(s_ReaderFileSystem);
    ArchiveStorageReader* reader = NIMBO_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    EXPECT_EQ(reader->InitializeFromPath(path.c_str(), 0), kArchiveReadOk);
    reader->CloseFile();
    SetFileSystem(previous);
    unlink(path.c_str());
    return reader;
}
