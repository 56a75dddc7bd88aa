#pragma once
// The project-wide manager that describes the built game: the scenes in build order (a scene's
// build index is its position), the level file of each, native plug-ins to load at start-up, VR
// devices and graphics APIs to try, rendering switches, the engine version the data was built
// with, and the class and script hashes bundles are checked against. Lives in manager slot 10,
// read with the global managers. Main thread only.
#include "Runtime/Loading/LoadingClassIDs.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Objects/GameManager.h"

#include <cstdint>
#include <utility>
#include <vector>

inline constexpr int32_t kBuildSettingsClassID = LoadingClassPersistentID("BuildSettings");

class BuildSettings : public GlobalGameManager
{
public:
    BuildSettings(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // Build index of a scene path ("Assets/Levels/Menu.nimbo"), a path without "Assets/" and
    // extension ("Levels/Menu") or a bare scene name ("menu"); letter case ignored. -1 when none.
    int32_t FindBuildIndex(const core::string& nameOrPath) const;
    // "" for an index outside the level names.
    core::string GetLevelName(int32_t index) const;
    static core::string NormalizeScenePath(const core::string& path);
    // All zero bytes when there is none.
    Hash128 GetRuntimeClassHash(const TypeRecord* type) const;
    Hash128 GetScriptHash(const Hash128& key) const;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    std::vector<core::string> scenes;
    std::vector<core::string> preloadedPlugins;
    std::vector<core::string> enabledVRDevices;
    bool hasShadows = true;
    bool hasSoftShadows = true;
    bool hasLocalLightShadows = true;
    bool enableDynamicBatching = true;
    bool isDebugBuild = true;
    bool usesOnMouseEvents = true;
    bool hasClusterRendering = false;
    core::string m_Version = "1.6.0";
    core::string m_AuthToken;
    // Sorted by type record, then by hash.
    std::vector<std::pair<const TypeRecord*, Hash128>> runtimeClassHashes;
    // In stored (ascending key) order.
    std::vector<std::pair<Hash128, Hash128>> scriptHashes;
    std::vector<int32_t> m_GraphicsAPIs;

    // Not stored: "level%d" per scene, rebuilt by AwakeFromLoad.
    std::vector<core::string> m_LevelNames;

    static TypeRecord s_TypeRecord;
};

// The manager of slot 10; null before the global managers are loaded.
BuildSettings* GetBuildSettings();

// Data older than this cannot be played.
inline constexpr const char* kOldestPlayableBuildVersion = "5.0.0a1";

// Ending the process after data that cannot be played goes through this seam so tests can watch
// it; the default is the C runtime's exit. Answers the previous function.
using ProcessExitFunction = void (*)(int exitCode);
ProcessExitFunction SetBuildSettingsExitFunction(ProcessExitFunction function);

// Loads the named native plug-ins, in order, once the first global managers are loaded. The
// player installs the loader; until then the names are ignored. Answers the previous one.
using PreloadedPluginLoader = void (*)(const std::vector<core::string>& names);
PreloadedPluginLoader SetPreloadedPluginLoader(PreloadedPluginLoader loader);
