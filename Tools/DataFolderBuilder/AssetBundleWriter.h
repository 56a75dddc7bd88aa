#pragma once
// Writes asset bundles as the player loads them: one "NimboFS" container (LZ4 blocks, block info
// at the start, so the loader reads it in place) holding one serialized file. That file's
// AssetBundle object (local id 1) lists each asset under its container path with a preload slice
// of its own; the assets follow from local id 2 on, in the given order, each through its class
// Transfer. Needs the object model initialized; main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/Hash128.h"

#include <cstdint>
#include <utility>
#include <vector>

class Object;

struct DataFolderAssetBundle
{
    // The bundle's name: its file name in "StreamingAssets" and its manifest entry.
    core::string name;
    // Container paths as the editor stores them (lower case) with live assets the caller keeps.
    std::vector<std::pair<core::string, Object*>> assets;
    // A streamed-scene bundle lists scene paths in its container and holds no assets.
    std::vector<core::string> scenePaths;
    // Names of the bundles it depends on, and its content hash, as the manifest records them.
    std::vector<core::string> dependencies;
    Hash128 hash;
};

// The container's serialized-file node: "CAB-" followed by the bundle's name; bundles loaded
// together need distinct names.
core::string AssetBundleNodeName(const DataFolderAssetBundle& bundle);
// False on the first failure, with its message stored in error when given, else logged.
bool WriteAssetBundle(const core::string& path, const DataFolderAssetBundle& bundle, core::string* error = nullptr);
// The manifest bundle of a bundle build: its AssetBundleManifest, named and stored under
// "assetbundlemanifest", lists the bundles by index, with their hashes and dependencies.
bool WriteAssetBundleManifest(const core::string& path, const core::string& name,
                              const std::vector<DataFolderAssetBundle>& bundles, core::string* error = nullptr);
// A container's bytes as written, or empty on failure (logged); for loads from memory.
std::vector<uint8_t> BuildAssetBundleBytes(const DataFolderAssetBundle& bundle);
