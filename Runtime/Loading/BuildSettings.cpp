#include "Runtime/Loading/BuildSettings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/VersionUtilities.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/TransferStdVector.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <type_traits>

namespace
{
constexpr int kBuildSettingsVersion = 2;

void ExitWithCode(int exitCode)
{
    std::exit(exitCode);
}
ProcessExitFunction s_Exit = &ExitWithCode;
PreloadedPluginLoader s_PluginLoader = nullptr;

void OnGlobalManagersLoaded()
{
    BuildSettings* settings = GetBuildSettings();
    if (settings != nullptr && s_PluginLoader != nullptr)
        s_PluginLoader(settings->preloadedPlugins);
}

// A class hash as stored: the class as its persistent id ("Type*", -1 for none) and the hash.
struct ClassHashPair
{
    int32_t first = -1;
    Hash128 second;

    static const char* GetTypeString() { return "pair"; }

    // Stored as "Type*" the id is read as its 4 bytes. Stored as another integer, the conversion
    // yields a type record: it gets a pointer-sized home, never the 4-byte id field.
    void ReadStoredClassID(SafeReadTransfer& transfer)
    {
        SafeReadTransfer::ConversionFunction conversion = nullptr;
        const int result = transfer.BeginTransfer("first", "Type*", &conversion, false);
        if (result == SafeReadTransfer::kFieldAbsent)
            return;
        if (result > 0)
            transfer.ReadUInt32AtNode(first);
        else if (conversion != nullptr)
        {
            const TypeRecord* type = nullptr;
            if (conversion(&type, transfer))
                first = type != nullptr ? type->persistentTypeID : -1;
        }
        transfer.EndTransfer();
    }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
        {
            transfer.BeginTransfer("first", "Type*", &first, kNoTransferMetaFlags);
            TypeTree& tree = transfer.GetTypeTree();
            tree.GetNode(tree.GetNodeCount() - 1).m_ByteSize = 4;
            transfer.EndTransfer();
        }
        else if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
            ReadStoredClassID(transfer);
        else
            transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

struct ScriptHashPair
{
    Hash128 first;
    Hash128 second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

bool HashLess(const Hash128& a, const Hash128& b)
{
    return std::memcmp(a.bytes, b.bytes, 16) < 0;
}

// Script keys order by their first 64-bit word, then by their second.
bool ScriptKeyLess(const Hash128& a, const Hash128& b)
{
    uint64_t wa[2], wb[2];
    std::memcpy(wa, a.bytes, 16);
    std::memcpy(wb, b.bytes, 16);
    return wa[0] != wb[0] ? wa[0] < wb[0] : wa[1] < wb[1];
}

bool EqualsNoCase(const core::string& a, const core::string& b)
{
    return a.size() == b.size() && StrICmp(a.c_str(), b.c_str()) == 0;
}
} // namespace

BuildSettings::BuildSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // One registration serves every instance: the callback asks for the manager of the slot.
    EngineEventCallback& event = GetEngineEventCallbacks().initializedEngineNoGraphics;
    if (!event.IsRegistered(&OnGlobalManagersLoaded))
        event.Register(&OnGlobalManagersLoaded);
}

namespace
{
// The scene manager's view of the build's scene list: whatever manager sits in slot 10 now.
class BuildSettingsSceneList final : public SceneBuildSettings
{
public:
    int32_t FindBuildIndex(const core::string& nameOrPath) const override
    {
        const BuildSettings* settings = GetBuildSettings();
        return settings != nullptr ? settings->FindBuildIndex(nameOrPath) : -1;
    }
    int32_t GetSceneCount() const override
    {
        const BuildSettings* settings = GetBuildSettings();
        return settings != nullptr ? static_cast<int32_t>(settings->scenes.size()) : 0;
    }
    core::string GetScenePath(int32_t index) const override
    {
        const BuildSettings* settings = GetBuildSettings();
        if (settings == nullptr || index < 0 || static_cast<size_t>(index) >= settings->scenes.size())
            return core::string();
        return settings->scenes[index];
    }
    core::string GetLevelName(int32_t index) const override
    {
        const BuildSettings* settings = GetBuildSettings();
        return settings != nullptr ? settings->GetLevelName(index) : core::string();
    }
};
const BuildSettingsSceneList s_SceneList;
} // namespace

void BuildSettings::AwakeFromLoad(AwakeFromLoadMode)
{
    m_LevelNames.resize(scenes.size());
    for (size_t i = 0; i < scenes.size(); ++i)
        m_LevelNames[i] = Format("level%d", static_cast<int>(i));
    // Scenes resolve through the loaded build settings from now on (tests may have put their own).
    if (GetSceneBuildSettings() == nullptr)
        SetSceneBuildSettings(&s_SceneList);
}

template <typename TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kBuildSettingsVersion);
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return; // no references
    else
    {
        TransferStdVector<4>(transfer, scenes, "scenes", "vector");
        TransferStdVector<4>(transfer, preloadedPlugins, "preloadedPlugins", "vector");
        TransferStdVector<4>(transfer, enabledVRDevices, "enabledVRDevices", "vector");
        transfer.Transfer(hasShadows, "hasShadows");
        transfer.Transfer(hasSoftShadows, "hasSoftShadows");
        transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
        transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
        transfer.Transfer(isDebugBuild, "isDebugBuild");
        transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
        transfer.Transfer(hasClusterRendering, "hasClusterRendering");
        if constexpr (!std::is_same_v<TransferFunction, SafeReadTransfer>)
            transfer.Align(); // the tolerant reader finds each field by name
        transfer.Transfer(m_Version, "m_Version", kMetaFlagAlignBytes);
        transfer.Transfer(m_AuthToken, "m_AuthToken", kMetaFlagAlignBytes);

        if constexpr (TransferFunction::IsReading())
        {
            if (ParseVersion(m_Version) < ParseVersion(kOldestPlayableBuildVersion))
            {
                ErrorString("Incompatible build settings.");
                s_Exit(1);
            }
        }

        std::vector<ClassHashPair> classHashes;
        if constexpr (TransferFunction::IsWriting() || std::is_same_v<TransferFunction, TypeTreeTransfer>)
            for (const auto& [type, hash] : runtimeClassHashes)
                classHashes.push_back({type != nullptr ? type->persistentTypeID : -1, hash});
        const bool classHashesStored =
            TransferStdVector<20>(transfer, classHashes, "runtimeClassHashes", "map");
        if constexpr (TransferFunction::IsReading())
            if (classHashesStored)
            {
                runtimeClassHashes.clear();
                for (const ClassHashPair& pair : classHashes)
                {
                    const TypeRecord* type = pair.first == -1 ? nullptr : FindTypeByPersistentID(pair.first);
                    if (type == nullptr && pair.first != -1)
                        type = GetUnregisteredTypeRecord(pair.first);
                    runtimeClassHashes.emplace_back(type, pair.second);
                }
                std::sort(runtimeClassHashes.begin(), runtimeClassHashes.end(),
                          [](const auto& a, const auto& b)
                          {
                              if (a.first != b.first)
                                  return std::less<const TypeRecord*>()(a.first, b.first);
                              return HashLess(a.second, b.second);
                          });
            }

        std::vector<ScriptHashPair> scriptPairs;
        if constexpr (TransferFunction::IsWriting())
            for (const auto& [key, value] : scriptHashes)
                scriptPairs.push_back({key, value});
        const bool scriptHashesStored = TransferStdVector<32>(transfer, scriptPairs, "scriptHashes", "map");
        if constexpr (TransferFunction::IsReading())
            if (scriptHashesStored)
            {
                scriptHashes.clear();
                for (const ScriptHashPair& pair : scriptPairs)
                    scriptHashes.emplace_back(pair.first, pair.second);
            }

        TransferStdVector<4>(transfer, m_GraphicsAPIs, "m_GraphicsAPIs", "vector");
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(BuildSettings, "BuildSettings")

int32_t BuildSettings::FindBuildIndex(const core::string& nameOrPath) const
{
    const int32_t count = static_cast<int32_t>(scenes.size());
    if (nameOrPath.find('/') != core::string::npos)
    {
        for (int32_t i = 0; i < count; ++i)
            if (EqualsNoCase(scenes[i], nameOrPath))
                return i;
        for (int32_t i = 0; i < count; ++i)
        {
            core::string path = StripFileExtension(scenes[i]);
            if (StartsWithNoCase(path.c_str(), "Assets/"))
                path = path.substr(path.find('/') + 1);
            if (EqualsNoCase(path, nameOrPath))
                return i;
        }
        return -1;
    }
    for (int32_t i = 0; i < count; ++i)
        if (EqualsNoCase(StripFileExtension(GetFileNamePart(scenes[i])), nameOrPath))
            return i;
    return -1;
}

core::string BuildSettings::GetLevelName(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_LevelNames.size())
        return core::string();
    return m_LevelNames[index];
}

core::string BuildSettings::NormalizeScenePath(const core::string& path)
{
    core::string result = path;
    if (!StartsWithNoCase(result.c_str(), "Assets/"))
        result = "Assets/" + result;
    static constexpr char kExtension[] = ".nimbo";
    if (!EndsWithNoCase(result.c_str(), result.size(), kExtension, sizeof(kExtension) - 1))
        result += kExtension;
    return result;
}

Hash128 BuildSettings::GetRuntimeClassHash(const TypeRecord* type) const
{
    auto it = std::lower_bound(runtimeClassHashes.begin(), runtimeClassHashes.end(), type,
                               [](const auto& entry, const TypeRecord* key)
                               { return std::less<const TypeRecord*>()(entry.first, key); });
    return it != runtimeClassHashes.end() && it->first == type ? it->second : Hash128();
}

Hash128 BuildSettings::GetScriptHash(const Hash128& key) const
{
    auto it =
        std::lower_bound(scriptHashes.begin(), scriptHashes.end(), key,
                         [](const auto& entry, const Hash128& k) { return ScriptKeyLess(entry.first, k); });
    return it != scriptHashes.end() && it->first == key ? it->second : Hash128();
}

BuildSettings* GetBuildSettings()
{
    Object* manager = GetManagerFromContext(kManagerBuildSettings);
    return manager != nullptr && manager->IsDerivedFrom(*TypeOf<BuildSettings>())
               ? static_cast<BuildSettings*>(manager)
               : nullptr;
}

ProcessExitFunction SetBuildSettingsExitFunction(ProcessExitFunction function)
{
    ProcessExitFunction previous = s_Exit;
    s_Exit = function != nullptr ? function : &ExitWithCode;
    return previous;
}

PreloadedPluginLoader SetPreloadedPluginLoader(PreloadedPluginLoader loader)
{
    PreloadedPluginLoader previous = s_PluginLoader;
    s_PluginLoader = loader;
    return previous;
}
