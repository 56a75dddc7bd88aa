#pragma once
// The scripting host's global manager (slot 5): the list of script assemblies, their loaded
// images, the set of all MonoScript objects, the core-type table and the tables between native
// types and managed classes. Its read from "globalgamemanagers" loads the assemblies
// (AwakeFromLoad runs ReloadAssembly). Main thread only.
//
// The lower libraries include this header without linking the scripting host: they reach the
// scripts through the free functions below, which go through the host table of ScriptingClass.h
// (null without a host), and the runtime layer reaches the images through MonoManagerRuntime.
// Only the scripting host itself calls the manager's own members.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

struct MonoScriptCache;
struct ScriptingImage; // a loaded assembly image of the runtime
using ScriptingImagePtr = ScriptingImage*;
struct ScriptingAssembly; // a loaded assembly of the runtime
using ScriptingAssemblyPtr = ScriptingAssembly*;

// What the runtime layer asks of the manager: whether it is there, its images (the engine
// assembly's first) and its class lookup by assembly. The manager installs it while it lives; a
// test may install its own.
struct MonoManagerRuntime
{
    bool exists = false;
    ScriptingImagePtr (*getAssemblyImage)(int index) = nullptr;
    ScriptingClassPtr (*getScriptingClassFromAssembly)(const char* assembly, const char* classNamespace,
                                                       const char* className) = nullptr;
};

inline MonoManagerRuntime& GetMonoManagerRuntime()
{
    static MonoManagerRuntime runtime{};
    return runtime;
}

inline bool ScriptingManagerExists()
{
    return GetMonoManagerRuntime().exists;
}
// The image of the loaded assembly at that index (0 is the engine assembly), or null.
inline ScriptingImagePtr GetScriptingAssemblyImage(int index)
{
    const MonoManagerRuntime& runtime = GetMonoManagerRuntime();
    return runtime.exists && runtime.getAssemblyImage ? runtime.getAssemblyImage(index) : nullptr;
}
inline ScriptingClassPtr GetScriptingClassFromManagerAssembly(const char* assembly, const char* classNamespace,
                                                              const char* className)
{
    const MonoManagerRuntime& runtime = GetMonoManagerRuntime();
    return runtime.exists && runtime.getScriptingClassFromAssembly
               ? runtime.getScriptingClassFromAssembly(assembly, classNamespace, className)
               : nullptr;
}

// The script the host knows for a class, or null.
inline MonoScript* GetScriptForClass(ScriptingClassPtr klass)
{
    const ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
    return klass && runtime.scriptForClass ? runtime.scriptForClass(klass) : nullptr;
}
inline MonoScript* FindScriptForClassName(const char* name)
{
    const ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
    return name && runtime.scriptForClassName ? runtime.scriptForClassName(name) : nullptr;
}
inline ScriptingClassPtr GetScriptingClassOfScript(const MonoScript* script)
{
    return script != nullptr ? script->GetScriptingClass() : nullptr;
}
inline ScriptingClassPtr GetScriptingClassForTypeIndex(uint32_t runtimeTypeIndex)
{
    const ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
    return runtime.classForTypeIndex ? runtime.classForTypeIndex(runtimeTypeIndex) : nullptr;
}
// A new script made at run time for a class that no loaded script names (MonoScript::
// CreateFromClass); null when the class is none, the object cannot be made or no host is there.
inline MonoScript* CreateScriptForClass(ScriptingClassPtr klass)
{
    const ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
    return klass && runtime.createScriptForClass ? runtime.createScriptForClass(klass) : nullptr;
}

// The core managed types, zeroed by ClearScriptingClassTables and filled by
// SetupScriptingCoreClasses (ScriptingClassLookup.h). Each position is one pointer-sized word; a
// method handle takes two (pointer and instance flag).
struct ScriptingCoreClasses
{
    ScriptingImagePtr engineImage;
    ScriptingClassPtr systemEnum;
    ScriptingClassPtr iEnumerator;
    ScriptingClassPtr systemObject;
    ScriptingClassPtr intPtr;
    ScriptingClassPtr uInt16;
    ScriptingClassPtr uInt32;
    ScriptingClassPtr uInt64;
    ScriptingClassPtr int16;
    ScriptingClassPtr int32;
    ScriptingClassPtr int64;
    ScriptingClassPtr boolean;
    ScriptingClassPtr multicastDelegate;
    ScriptingClassPtr hashtable;
    ScriptingClassPtr arrayList;
    ScriptingClassPtr dateTime;
    ScriptingClassPtr iDictionary;
    ScriptingClassPtr iList;
    ScriptingClassPtr sByte;
    ScriptingClassPtr byte;
    ScriptingClassPtr charType;
    ScriptingClassPtr string;
    ScriptingClassPtr single;
    ScriptingClassPtr singleArray;
    ScriptingClassPtr doubleType;
    ScriptingMethodHandle iEnumeratorMoveNext;
    ScriptingMethodHandle iEnumeratorGetCurrent;
    ScriptingMethodHandle iDisposableDispose;
};

// The assembly mask: bit i selects assembly index i.
struct dynamic_bitset
{
    std::vector<uint32_t> words;
    size_t bitCount = 0;

    explicit dynamic_bitset(size_t bits = 0) : words((bits + 31) / 32, 0u), bitCount(bits) {}
    size_t size() const { return bitCount; }
    bool test(size_t i) const { return i < bitCount && (words[i / 32] >> (i % 32) & 1u) != 0; }
    void set(size_t i, bool value = true)
    {
        if (i >= bitCount)
            return;
        if (value)
            words[i / 32] |= 1u << (i % 32);
        else
            words[i / 32] &= ~(1u << (i % 32));
    }
};

// What a reload carries from its beginning to its end.
struct MonoReloadState
{
    std::vector<InstanceID> behaviours;
    uint64_t startTicks = 0;
};

class MonoManager : public GlobalGameManager
{
public:
    // Index 0 is the engine assembly, index 1 is never loaded by the player, 2 and up are the game's.
    static constexpr int kEngineAssemblyIndex = 0;
    static constexpr int kFirstGameAssemblyIndex = 2;

    MonoManager(MemoryLabel label, ObjectCreationMode mode);
    ~MonoManager() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CleanupOnMainThread() override;

    // 2 when the engine assembly failed to load, 1 when some game assembly failed, else 0.
    int ReloadAssembly();
    int BeginReloadAssembly(MonoReloadState& state);
    // True when some assembly failed.
    bool EndReloadAssembly(MonoReloadState& state, dynamic_bitset mask);
    dynamic_bitset GetAvailableDllAssemblyMask() const;
    // True when some selected assembly failed.
    bool LoadAssemblies(dynamic_bitset mask);

    ScriptingClassPtr GetScriptingClassFromAssembly(const char* assembly, const char* classNamespace,
                                                    const char* className) const;
    // -1 when absent.
    int GetAssemblyIndex(ScriptingImagePtr image) const;
    ScriptingImagePtr GetAssemblyImage(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_AssemblyImages.size() ? m_AssemblyImages[index] : nullptr;
    }
    int GetAssemblyCount() const { return static_cast<int>(m_AssemblyNames.size()); }

    void RegisterScript(const MonoScript& script);
    MonoScript* FindScriptByClassName(const char* name) const;
    MonoScript* FindScriptByClass(ScriptingClassPtr klass) const;

    // The registry of script records, one per class; it holds a reference on each.
    MonoScriptCache* FindScriptCache(ScriptingClassPtr klass) const;
    // Keeps the record under its class unless that class already has one.
    void RegisterScriptCache(MonoScriptCache* cache);
    // Takes out (and releases) the class's record when only the registry still holds it.
    void DropScriptCacheIfUnused(ScriptingClassPtr klass);
    size_t GetScriptCacheCount() const { return m_ScriptCaches.size(); }

    // Native-type tables.
    void BuildNativeTypeTables();
    const TypeRecord* GetNativeTypeForClass(ScriptingClassPtr klass) const;
    ScriptingClassPtr GetClassForTypeIndex(uint32_t runtimeTypeIndex) const
    {
        return runtimeTypeIndex < m_ClassTable.size() ? m_ClassTable[runtimeTypeIndex] : nullptr;
    }
    size_t GetSortedNativeTypeCount() const { return m_SortedTypes.size(); }
    void ClearNativeTypeTables();

    ScriptingCoreClasses& GetCoreClasses() { return m_CoreClasses; }
    const ScriptingCoreClasses& GetCoreClasses() const { return m_CoreClasses; }

    const std::vector<core::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    void SetAssemblyNames(const std::vector<core::string>& names) { m_AssemblyNames = names; }
    const std::vector<PPtr<MonoScript>>& GetScripts() const { return m_Scripts; }

    // Version 2: "m_Scripts" (a set of PPtr<MonoScript>), "m_AssemblyNames" (a vector of string).
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static TypeRecord s_TypeRecord;

private:
    void OnAssembliesLoaded();

    std::vector<PPtr<MonoScript>> m_Scripts; // sorted by instance id, no duplicates
    ScriptingCoreClasses m_CoreClasses{};
    dynamic_array<ScriptingClassPtr> m_ClassTable{kMemScriptManager};
    std::vector<std::pair<ScriptingClassPtr, const TypeRecord*>> m_SortedTypes;
    std::vector<ScriptingImagePtr> m_AssemblyImages;
    std::vector<core::string> m_AssemblyNames;
    std::map<ScriptingClassPtr, MonoScriptCache*> m_ScriptCaches;
    bool m_Prototype = false;
};

// The manager in slot 5, or null.
MonoManager* GetMonoManager();
inline MonoManager* GetMonoManagerPtr()
{
    return GetMonoManager();
}

// Loads an assembly into the domain from bytes, or from the file when bytes is null; null
// when it cannot be read or loaded.
ScriptingAssemblyPtr LoadAssemblyIntoDomain(const void* bytes, size_t size, const core::string& path);

// The runtime's callbacks for native libraries of managed programs and platform assemblies.
core::string FindPluginCallback(const char* pluginName);
// The player's plug-in lookup (it also loads the plug-in); without one, the "Plugins" search.
using FindPluginFunction = core::string (*)(const core::string& pluginName);
void SetFindPluginFunction(FindPluginFunction function);
void* DllMapFallbackLoad(const char* name, int flags, char** error, void* userData);
void* DllMapFallbackSymbol(void* module, const char* name, char** error, void* userData);
void* DllMapFallbackClose(void* module, void* userData);
int IsPlatformAssemblyCallback(const char* imageName);
// The native-library folder the constructor recorded ("" before).
const core::string& GetMonoNativeLibraryFolder();
