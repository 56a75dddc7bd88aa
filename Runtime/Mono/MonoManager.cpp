/*
 * Loads the engine and game assemblies into the scripting runtime and keeps the lookups that rest
 * on them: images by assembly index, native types by managed class, known scripts and shared
 * script caches. Waking the manager runs the reload in two steps, the engine assembly first and
 * then the game assemblies whose files exist, after which the type tables are built. An image has
 * the same index as its name in the assembly list, and a null image means that assembly is not
 * loaded. The functions at the end are callbacks through which the runtime finds native libraries
 * and tells platform assemblies from others.
 */
#include "Runtime/Objects/Scripting/MonoManager.h"

#include "Platform/Host/HostPaths.h"
#include "Platform/Host/ModuleLoader.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoScriptCache.h"
#include "Runtime/Serialization/TransferStdVector.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
// Written with the data; Transfer upgrades files of version 1 or lower.
constexpr int kMonoManagerVersion = 2;
constexpr const char* kManagedFolder = "Managed";
constexpr const char* kMonoManagerSourceFile = "Runtime/Mono/MonoManager";

// Set when a manager is constructed and empty before that; DllMapFallbackLoad looks for libraries
// in it.
core::string s_NativeLibraryFolder;

ScriptingFunctionTable& Rt()
{
    return GetScriptingFunctionTable();
}
// Tests a table entry as well as the loaded flag, because callers go straight through the function
// pointers afterwards.
bool RuntimeBound()
{
    return IsScriptingRuntimeLoaded() && Rt().mono_domain_get != nullptr;
}

// The runtime's native-library folder: the data folder's "Mono", or its "x86" when present.
core::string MonoNativeLibraryFolder()
{
    const core::string mono = JoinPath(GetScriptingDataFolder(), "Mono");
    const core::string x86 = JoinPath(mono, "x86");
    return DirectoryExists(x86) ? x86 : mono;
}

// Looks the manager up on each call, so a pointer to this function that outlives the manager
// yields null instead of reaching a destroyed object.
ScriptingImagePtr ManagerImage(int index)
{
    const MonoManager* manager = GetMonoManager();
    return manager ? manager->GetAssemblyImage(index) : nullptr;
}
ScriptingClassPtr ManagerClassLookup(const char* assembly, const char* ns, const char* name)
{
    const MonoManager* manager = GetMonoManager();
    return manager ? manager->GetScriptingClassFromAssembly(assembly, ns, name) : nullptr;
}

const char* FindPluginThroughManager(const char* pluginName)
{
    // The runtime keeps the text only for the call.
    static core::string s_Path;
    // The static string keeps the returned pointer valid after the function returns; the next call
    // overwrites its text.
    s_Path = FindPluginCallback(pluginName);
    return s_Path.c_str();
}

mono_bool PlatformAssemblyThroughManager(const char* imageName)
{
    return IsPlatformAssemblyCallback(imageName) != 0;
}

void LogReloadError(const core::string& message, const MonoManager* manager)
{
    ReportLogMessage(message, 0, kMonoManagerSourceFile, 0, 1, manager ? manager->GetInstanceID() : 0, 0, 0);
}

bool AnyLiveObjectOf(const TypeRecord* type)
{
    if (type == nullptr)
        return false;
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*type, found);
    return !found.empty();
}

ScriptingClassPtr ManagedObjectClass()
{
    return GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "Object");
}
// The managed Object class itself counts as derived. A null on either side gives false, so without
// an engine image no native type is matched to a class.
bool DerivesFromManagedObject(ScriptingClassPtr klass, ScriptingClassPtr managedObject)
{
    return klass != nullptr && managedObject != nullptr &&
           (klass == managedObject || ScriptingClassIsSubclassOfNoInterfaces(klass, managedObject));
}
} // namespace

MonoManager* GetMonoManager()
{
    return static_cast<MonoManager*>(GetManagerFromContext(kManagerMonoManager));
}

const core::string& GetMonoNativeLibraryFolder()
{
    return s_NativeLibraryFolder;
}

MonoManager::MonoManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // The hooks installed below find the manager through this slot, so it is filled before they
    // are set.
    GetManagerContext().SetManager(kManagerMonoManager, this);
    MonoManagerRuntime& runtime = GetMonoManagerRuntime();
    runtime.exists = true;
    runtime.getAssemblyImage = &ManagerImage;
    runtime.getScriptingClassFromAssembly = &ManagerClassLookup;

    s_NativeLibraryFolder = MonoNativeLibraryFolder();
    // A manager made while no runtime is bound (a tool that only writes data) has nothing to tell it.
    if (RuntimeBound())
    {
        Rt().mono_set_find_plugin_callback(&FindPluginThroughManager);
        Rt().mono_dl_fallback_register(&DllMapFallbackLoad, &DllMapFallbackSymbol, &DllMapFallbackClose, nullptr);
        // Read for the component queries by managed type.
        (void)Rt().mono_class_get_userdata_offset();
    }
}

MonoManager::~MonoManager()
{
    // Emptied first, so that a release reaching the registry finds nothing left to drop.
    std::map<ScriptingClassPtr, MonoScriptCache*> caches;
    caches.swap(m_ScriptCaches);
    for (auto& entry : caches)
        entry.second->Release();
    // The slot is cleared only while it still holds this manager, so a successor that has taken it
    // keeps it. The hooks go whenever the slot ends up empty, which also covers a manager that
    // CleanupOnMainThread took out earlier.
    if (GetManagerFromContext(kManagerMonoManager) == this)
        GetManagerContext().SetManager(kManagerMonoManager, nullptr);
    if (GetManagerFromContext(kManagerMonoManager) == nullptr)
        GetMonoManagerRuntime() = MonoManagerRuntime{};
}

void MonoManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    // A player whose assemblies failed goes on without them.
    (void)ReloadAssembly();
}

// Takes the manager out of its context slot ahead of destruction, so lookups through
// GetMonoManager stop finding it.
void MonoManager::CleanupOnMainThread()
{
    SetScriptingStackTraceCallback(nullptr);
    GetManagerContext().ClearSlotOf(this);
}

// Returns 2 when the engine assembly failed to load, 1 when that worked but a later assembly
// failed, and 0 on success. After a 2 the second step does not run, so no type tables are built.
int MonoManager::ReloadAssembly()
{
    MonoReloadState state;
    if (BeginReloadAssembly(state) == 2)
        return 2;
    return EndReloadAssembly(state, GetAvailableDllAssemblyMask()) ? 1 : 0;
}

// First step: drops everything that refers to managed classes, then loads the engine assembly
// alone. Returns 2 on failure and 0 otherwise.
int MonoManager::BeginReloadAssembly(MonoReloadState& state)
{
    PrintToConsole("Begin MonoManager ReloadAssembly\n");
    // The loader binds scripts on its own thread, so pending loads must end before the classes and
    // images they use are cleared.
    GetPreloadManager().WaitForAll();
    state.startTicks = GetTimeSinceStartupTicks();

    const bool anyImage =
        std::any_of(m_AssemblyImages.begin(), m_AssemblyImages.end(), [](ScriptingImagePtr i) { return i != nullptr; });
    // Only reported; the reload carries on.
    if (anyImage)
        LogReloadError("Reload Assembly may not be called multiple times in the player", this);

    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<MonoBehaviour>(), found);
    for (Object* behaviour : found)
        state.behaviours.push_back(behaviour->GetInstanceID());
    // The cached managed objects go before the class tables and images, so no native object keeps
    // one across the reload.
    found.clear();
    Object::FindObjectsOfType(*TypeOf<Object>(), found);
    for (Object* object : found)
        if (object->GetCachedScriptingObject() != nullptr)
            object->SetCachedScriptingObject(nullptr);

    ClearScriptingClassTables(m_CoreClasses);
    std::fill(m_AssemblyImages.begin(), m_AssemblyImages.end(), nullptr);

    if (RuntimeBound())
    {
        // Verification and the sandbox are off in the player; the runtime here has neither.
        Rt().mono_security_set_core_clr_platform_callback(&PlatformAssemblyThroughManager);
        Rt().mono_security_set_mode(0);
        Rt().mono_verifier_set_mode(0);
        Rt().mono_nimbo_socket_security_enabled_set(0);
    }

    // Two bits with one set: LoadAssemblies loads the engine assembly, sets the other image of the
    // pair to null and does not visit index 2 or above.
    dynamic_bitset engineOnly(2);
    engineOnly.set(kEngineAssemblyIndex);
    const bool failed = LoadAssemblies(engineOnly);
    if (RuntimeBound())
        Rt().mono_gc_collect(Rt().mono_gc_max_generation());

    // Without the engine assembly the type tables and core classes are emptied too, so later
    // lookups find null rather than classes from an earlier load.
    if (failed)
    {
        for (size_t i = 0; i < 2 && i < m_AssemblyImages.size(); ++i)
            m_AssemblyImages[i] = nullptr;
        ClearNativeTypeTables();
        m_CoreClasses = ScriptingCoreClasses{};
        return 2;
    }
    return 0;
}

// Must run before BuildNativeTypeTables, which reads the boolean, int32 and single classes set up
// here.
void MonoManager::OnAssembliesLoaded()
{
    SetupScriptingCoreClasses(m_CoreClasses);
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    if (classes != nullptr && !classes->stackTraceUtilitySetProjectFolder.IsNull())
    {
        // Managed code gets the folder with a trailing slash, so "/demo/game" is passed as
        // "/demo/game/"; an unknown folder stays an empty string and does not turn into the root.
        core::string folder = GetCurrentDirectoryPath();
        if (!folder.empty())
            folder += "/";
        void* arguments[] = {ScriptingStringNew(folder.c_str())};
        ScriptingExceptionPtr exception = nullptr;
        ScriptingRuntimeInvoke(classes->stackTraceUtilitySetProjectFolder, nullptr, arguments, &exception);
        LogScriptingException(exception);
    }
}

// Second step: loads what the mask names, then fills the core classes, then the type tables, and
// only then tells listeners, who can therefore use all of them. A failed assembly does not stop
// these steps; it only makes the result true.
bool MonoManager::EndReloadAssembly(MonoReloadState& state, dynamic_bitset mask)
{
    const bool failed = LoadAssemblies(std::move(mask));
    OnAssembliesLoaded();
    BuildNativeTypeTables();
    if (AnyLiveObjectOf(TypeOf<MonoBehaviour>()) || AnyLiveObjectOf(TypeOf<MonoScript>()))
        LogReloadError("Instances of MonoBehaviour or MonoScript found during assembly reload.", this);
    GetEngineEventCallbacks().didReloadAssemblies.Invoke();
    // Ticks divided by ticks per second: 5,000,000 ticks at a frequency of 10,000,000 print as
    // 0.500 seconds.
    const double seconds =
        static_cast<double>(GetTimeSinceStartupTicks() - state.startTicks) / static_cast<double>(GetTicksFrequency());
    PrintToConsole("- Completed reload, in %6.3f seconds\n", seconds);
    return failed;
}

// One bit per assembly name. A game assembly whose file does not exist gets a clear bit, so it
// ends with a null image and no error, whereas a file that exists but cannot be loaded counts as a
// failure.
dynamic_bitset MonoManager::GetAvailableDllAssemblyMask() const
{
    dynamic_bitset mask(m_AssemblyNames.size());
    mask.set(kEngineAssemblyIndex);
    for (size_t i = kFirstGameAssemblyIndex; i < m_AssemblyNames.size(); ++i)
        mask.set(i, FileExists(JoinPath(kManagedFolder, m_AssemblyNames[i])));
    return mask;
}

// Returns true when at least one requested assembly failed; the loop goes on past a failure so
// that the others still load. An empty name list counts as success.
bool MonoManager::LoadAssemblies(dynamic_bitset mask)
{
    if (m_AssemblyNames.empty())
        return false;
    bool failed = false;
    bool runInitializer = false;
    for (size_t i = 0; i < mask.size() && i < m_AssemblyNames.size(); ++i)
    {
        // A clear bit also drops an image held from before, but does not grow the list for an
        // index it has not reached.
        if (!mask.test(i))
        {
            if (i < m_AssemblyImages.size())
                m_AssemblyImages[i] = nullptr;
            continue;
        }
        if (m_AssemblyImages.size() < i + 1)
            m_AssemblyImages.resize(i + 1, nullptr);
        if (i < kFirstGameAssemblyIndex)
        {
            // The second step comes through here again with the engine bit set. The image from the
            // first step is kept, and the class library initializer does not run twice.
            if (m_AssemblyImages[i] != nullptr)
                continue;
            runInitializer = true;
        }
        // Cleared first, so a failed load leaves null and not an older image.
        m_AssemblyImages[i] = nullptr;
        const core::string path = JoinPath(kManagedFolder, m_AssemblyNames[i]);
        ScriptingAssemblyPtr assembly = LoadAssemblyIntoDomain(nullptr, 0, path);
        if (assembly != nullptr)
            m_AssemblyImages[i] = reinterpret_cast<ScriptingImagePtr>(
                Rt().mono_assembly_get_image(reinterpret_cast<MonoAssembly*>(assembly)));
        if (m_AssemblyImages[i] == nullptr)
        {
            failed = true;
            LogReloadError("Loading script assembly \"" + path + "\" failed!", this);
        }
    }
    // Runs after the loop, because the method is looked up in an assembly the loop has just
    // loaded. An exception from it is logged and does not count as a load failure.
    if (runInitializer)
    {
        const ScriptingMethodHandle init =
            GetScriptingMethod(kEngineAssemblyName, kEngineNamespace, "ClassLibraryInitializer", "Init");
        if (!init.IsNull())
        {
            ScriptingExceptionPtr exception = nullptr;
            ScriptingRuntimeInvoke(init, nullptr, nullptr, &exception);
            LogScriptingException(exception);
        }
    }
    return failed;
}

// Loads from the given bytes, or from the file at path when bytes is null. In both cases the
// runtime knows the image by the resolved path. Returns null when no runtime is bound, the file
// cannot be read, or the runtime refuses the image or the assembly.
ScriptingAssemblyPtr LoadAssemblyIntoDomain(const void* bytes, size_t size, const core::string& path)
{
    if (!RuntimeBound())
        return nullptr;
    const core::string resolved = ResolvePath(path);
    core::string contents;
    if (bytes == nullptr)
    {
        if (!ReadTextFile(contents, path))
            return nullptr;
        bytes = contents.data();
        size = contents.size();
    }
    int status = 0;
    // The 1 asks the runtime to copy the data, which lets contents be freed on return.
    MonoImage* image = Rt().mono_image_open_from_data_with_name(
        static_cast<char*>(const_cast<void*>(bytes)), static_cast<uint32_t>(size), 1, &status, 0, resolved.c_str());
    if (status != 0 || image == nullptr)
    {
        PrintToConsole("Failed loading assembly %s\n", path.c_str());
        return nullptr;
    }
    PrintToConsole("Loading %s into Nimbo Child Domain\n", resolved.c_str());
    MonoAssembly* assembly = Rt().mono_assembly_load_from_full(image, resolved.c_str(), &status, 0);
    // Gives back the reference taken by opening the image; a loaded assembly holds its own. It is
    // done before the status check so that a failed assembly load releases it too.
    Rt().mono_image_close(image);
    if (status != 0 || assembly == nullptr)
    {
        PrintToConsole("Failed loading assembly '%s'\n", path.c_str());
        return nullptr;
    }
    return reinterpret_cast<ScriptingAssemblyPtr>(assembly);
}

// Looks for the image in three places: the runtime's core library, this manager's own list, and
// then whatever else the runtime has already loaded. A null argument or an assembly that is not
// found gives null.
ScriptingClassPtr MonoManager::GetScriptingClassFromAssembly(const char* assembly, const char* classNamespace,
                                                             const char* className) const
{
    if (!RuntimeBound() || assembly == nullptr || classNamespace == nullptr || className == nullptr)
        return nullptr;
    MonoImage* image = nullptr;
    if (std::strcmp(assembly, "mscorlib.dll") == 0)
        image = Rt().mono_get_corlib();
    else
    {
        auto it = std::find(m_AssemblyNames.begin(), m_AssemblyNames.end(), assembly);
        if (it != m_AssemblyNames.end())
        {
            const size_t index = static_cast<size_t>(it - m_AssemblyNames.begin());
            image = index < m_AssemblyImages.size() ? reinterpret_cast<MonoImage*>(m_AssemblyImages[index]) : nullptr;
            // A listed assembly without an image ends the search here; the runtime's other
            // assemblies are not tried under the same name.
            if (image == nullptr)
                return nullptr;
        }
        else
        {
            // The runtime names assemblies without the extension, so "Foo.dll" is looked up as
            // "Foo". A name that is just ".dll" has only four characters and is left as it is.
            core::string name = assembly;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
                name.resize(name.size() - 4);
            alignas(16) unsigned char storage[kMonoAssemblyNameStorageSize];
            MonoAssemblyName* parsed = reinterpret_cast<MonoAssemblyName*>(storage);
            if (!Rt().mono_assembly_name_parse(name.c_str(), parsed))
                return nullptr;
            // Finds only an assembly that is already loaded; this lookup does not load one.
            MonoAssembly* loaded = Rt().mono_assembly_loaded(parsed);
            if (loaded == nullptr)
                return nullptr;
            image = Rt().mono_assembly_get_image(loaded);
        }
    }
    if (image == nullptr)
        return nullptr;
    return reinterpret_cast<ScriptingClassPtr>(Rt().mono_class_from_name(image, classNamespace, className));
}

// Returns -1 for an unknown image. Null has to be excluded because assemblies that are not loaded
// have null entries, and the search would otherwise return the index of the first of them.
int MonoManager::GetAssemblyIndex(ScriptingImagePtr image) const
{
    auto it = std::find(m_AssemblyImages.begin(), m_AssemblyImages.end(), image);
    return image != nullptr && it != m_AssemblyImages.end() ? static_cast<int>(it - m_AssemblyImages.begin()) : -1;
}

// Keeps m_Scripts sorted by instance id without duplicates: with ids 4 and 9 present, 7 goes
// between them and a second 9 changes nothing.
void MonoManager::RegisterScript(const MonoScript& script)
{
    const PPtr<MonoScript> pointer = PPtr<MonoScript>::FromInstanceID(script.GetInstanceID());
    auto it = std::lower_bound(m_Scripts.begin(), m_Scripts.end(), pointer,
                               [](const PPtr<MonoScript>& a, const PPtr<MonoScript>& b)
                               { return a.GetInstanceID() < b.GetInstanceID(); });
    if (it == m_Scripts.end() || it->GetInstanceID() != pointer.GetInstanceID())
        m_Scripts.insert(it, pointer);
}

// Entries that resolve to no object are skipped. When several scripts share the name, the one with
// the lowest instance id is returned, since the list is sorted by it.
MonoScript* MonoManager::FindScriptByClassName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const PPtr<MonoScript>& pointer : m_Scripts)
        if (MonoScript* script = pointer)
            if (script->GetClassName() == name)
                return script;
    return nullptr;
}

// Compares class pointers, so a script not bound to a class is passed over; a null class is turned
// away first because it would match such a script.
MonoScript* MonoManager::FindScriptByClass(ScriptingClassPtr klass) const
{
    if (klass == nullptr)
        return nullptr;
    for (const PPtr<MonoScript>& pointer : m_Scripts)
        if (MonoScript* script = pointer)
            if (script->GetScriptingClass() == klass)
                return script;
    return nullptr;
}

MonoScriptCache* MonoManager::FindScriptCache(ScriptingClassPtr klass) const
{
    auto it = m_ScriptCaches.find(klass);
    return it != m_ScriptCaches.end() ? it->second : nullptr;
}

// The first cache registered for a class stays, and a later one is ignored. No reference is added
// here, yet the registry releases one when it drops the entry, so the count must already include
// the registry's share.
void MonoManager::RegisterScriptCache(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    MonoScriptCache*& entry = m_ScriptCaches[cache->registryClass];
    if (entry == nullptr)
        entry = cache;
}

void MonoManager::DropScriptCacheIfUnused(ScriptingClassPtr klass)
{
    auto it = m_ScriptCaches.find(klass);
    // A count of 1 is the registry's own reference; at 2 or more something else still uses the
    // cache and it stays registered.
    if (it == m_ScriptCaches.end() || it->second->refCount.load() > 1)
        return;
    MonoScriptCache* cache = it->second;
    // Erased before the release, so that a release reaching the registry again does not find the
    // entry.
    m_ScriptCaches.erase(it);
    cache->Release();
}

void MonoManager::ClearNativeTypeTables()
{
    m_ClassTable.clear();
    m_SortedTypes.clear();
}

// Builds both directions of the type mapping. m_ClassTable goes from a native type's runtime index
// to a managed class, falling back to a base's class; m_SortedTypes goes from a managed class to
// the native type of that name and holds no fallbacks. If B has no managed class and its base A
// has one, B maps to A's class, but that class maps back to A alone.
void MonoManager::BuildNativeTypeTables()
{
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    FindAllDerivedClasses(*TypeOf<Object>(), types, false);
    m_ClassTable.clear();
    m_ClassTable.resize_initialized(GetRuntimeTypeTable().count, nullptr);
    m_SortedTypes.clear();

    const ScriptingClassPtr managedObject = ManagedObjectClass();
    for (const TypeRecord* type : types)
    {
        ScriptingClassPtr own = FindEngineClassByName(type->className);
        ScriptingClassPtr klass = nullptr;
        if (DerivesFromManagedObject(own, managedObject))
        {
            klass = own;
            m_SortedTypes.emplace_back(klass, type);
            // The class also carries its native record as user data, so the type can be read from
            // the class without a search.
            ScriptingClassSetUserData(klass, const_cast<TypeRecord*>(type));
        }
        else if (type != TypeOf<Object>())
        {
            // The nearest native base with a managed class of its own; the native Object's
            // managed "Object" ends the walk.
            for (const TypeRecord* base = type->baseType; base != nullptr && klass == nullptr; base = base->baseType)
            {
                ScriptingClassPtr candidate = FindEngineClassByName(base->className);
                if (DerivesFromManagedObject(candidate, managedObject))
                    klass = candidate;
                if (base == TypeOf<Object>())
                    break;
            }
        }
        // A type with no managed class on the way up is stored as null.
        if (type->runtimeTypeIndex < m_ClassTable.size())
            m_ClassTable[type->runtimeTypeIndex] = klass;
    }

    auto addPseudo = [this](ScriptingClassPtr klass, PseudoType pseudo)
    {
        // Classes the engine assembly does not have are left out, which also keeps null out of the
        // sorted list.
        if (klass != nullptr)
            m_SortedTypes.emplace_back(klass, GetPseudoTypeRecord(pseudo));
    };
    addPseudo(FindEngineClassByName("Collision"), kPseudoTypeCollision);
    addPseudo(FindEngineClassByName("Collision2D"), kPseudoTypeCollision2D);
    addPseudo(m_CoreClasses.boolean, kPseudoTypeBool);
    addPseudo(m_CoreClasses.int32, kPseudoTypeInt);
    addPseudo(m_CoreClasses.single, kPseudoTypeFloat);

    // GetNativeTypeForClass needs this order for its binary search. The sort is stable and the
    // erase keeps the first of equal classes, so a real native type, added earlier, wins over a
    // pseudo type.
    std::stable_sort(m_SortedTypes.begin(), m_SortedTypes.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_SortedTypes.erase(std::unique(m_SortedTypes.begin(), m_SortedTypes.end(),
                                    [](const auto& a, const auto& b) { return a.first == b.first; }),
                        m_SortedTypes.end());
}

// Matches the exact class and does not walk its bases: a script class derived from a listed class
// gives null, as does a null class.
const TypeRecord* MonoManager::GetNativeTypeForClass(ScriptingClassPtr klass) const
{
    auto it = std::lower_bound(m_SortedTypes.begin(), m_SortedTypes.end(), klass,
                               [](const auto& entry, ScriptingClassPtr k) { return entry.first < k; });
    return it != m_SortedTypes.end() && it->first == klass ? it->second : nullptr;
}

template <typename TransferFunction>
void MonoManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kMonoManagerVersion);
    // Remapping concerns object references only, so the assembly names take no part in it.
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        for (PPtr<MonoScript>& script : m_Scripts)
            transfer.Transfer(script, "data");
    }
    else
    {
        TransferStdVector<12>(transfer, m_Scripts, "m_Scripts", "set");
        TransferStdVector<4>(transfer, m_AssemblyNames, "m_AssemblyNames", "vector");
    }
    // RegisterScript's binary search relies on the order established here.
    if constexpr (TransferFunction::IsReading())
    {
        // A set: sorted by instance id, without duplicates.
        std::sort(m_Scripts.begin(), m_Scripts.end(), [](const PPtr<MonoScript>& a, const PPtr<MonoScript>& b)
                  { return a.GetInstanceID() < b.GetInstanceID(); });
        m_Scripts.erase(std::unique(m_Scripts.begin(), m_Scripts.end()), m_Scripts.end());
    }
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        // Older files keep extra libraries in a list of their own. The first two names are reset,
        // and custom names not yet listed are appended in sorted order, leaving existing indices
        // unchanged. With "Game.dll" at index 2, the custom names "B.dll", "A.dll" and "Game.dll"
        // add "A.dll" at 3 and "B.dll" at 4.
        if (transfer.IsFileVersionAtMost(1))
        {
            if (m_AssemblyNames.size() > 1)
            {
                m_AssemblyNames[0] = kEngineAssemblyName;
                m_AssemblyNames[1] = "";
            }
            std::vector<core::string> custom;
            TransferStdVector<4>(transfer, custom, "m_CustomDlls", "set");
            std::sort(custom.begin(), custom.end());
            custom.erase(std::unique(custom.begin(), custom.end()), custom.end());
            for (const core::string& name : custom)
                if (std::find(m_AssemblyNames.begin(), m_AssemblyNames.end(), name) == m_AssemblyNames.end())
                    m_AssemblyNames.push_back(name);
        }
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(MonoManager, "MonoManager")

// Native libraries of managed programs and platform assemblies.

namespace
{
// Atomic, so it can be replaced on one thread while another looks up a plugin.
std::atomic<FindPluginFunction> s_FindPluginFunction{nullptr};
}

void SetFindPluginFunction(FindPluginFunction function)
{
    s_FindPluginFunction.store(function);
}

core::string FindPluginCallback(const char* pluginName)
{
    const core::string name = pluginName != nullptr ? pluginName : "";
    // Loaded once into a local, so the pointer tested is the pointer called even if it is replaced
    // in between. Without an installed function the platform's plugin path is used.
    if (const FindPluginFunction find = s_FindPluginFunction.load())
        return find(name);
    return GetPluginPath(name);
}

// The runtime passes an error out-pointer when it wants failures reported.
void* DllMapFallbackLoad(const char* name, int, char** error, void*)
{
    // Only relative names are handled; null tells the runtime that this handler has no library for
    // the name.
    if (name == nullptr || IsAbsolutePath(name))
        return nullptr;
    const core::string joined = JoinPath(s_NativeLibraryFolder, name);
    // A name that could leave the native-library folder is never joined to it.
    const bool leaves = std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr ||
                        std::strstr(name, "..") != nullptr;
    // The test for ".." looks at the whole text, so a plain name such as "a..b" is refused as
    // well. A refused name is reported like a failed load.
    void* module = leaves ? nullptr : GetModuleLoader().LoadModule(joined.c_str());
    if (module == nullptr && error != nullptr)
        PrintToConsole("Fallback handler could not load library %s\n", joined.c_str());
    return module;
}

// A null module or name counts as a symbol that was not found. The error pointer is only tested
// here, and nothing is written through it.
void* DllMapFallbackSymbol(void* module, const char* name, char** error, void*)
{
    void* symbol = module != nullptr && name != nullptr ? GetModuleLoader().GetModuleSymbol(module, name) : nullptr;
    if (symbol == nullptr && error != nullptr)
        PrintToConsole("Fallback handler could not load symbol %s\n", name ? name : "");
    return symbol;
}

void* DllMapFallbackClose(void* module, void*)
{
    if (module != nullptr)
        GetModuleLoader().FreeModule(module);
    return nullptr;
}

// An assembly counts as platform when its folder equals one of the scripting search folders. For
// "C:\Game\Managed\A.dll" the folder compared is the canonical form of "C:/Game/Managed". A bare
// file name has no folder and so is not a platform assembly.
int IsPlatformAssemblyCallback(const char* imageName)
{
    core::string path = imageName != nullptr ? imageName : "";
    // Done first, because the folder is cut at the last forward slash.
    ConvertBackslashesToSlashes(path);
    const size_t slash = path.rfind('/');
    const core::string folder = slash != core::string::npos ? path.substr(0, slash) : core::string();
    // The comparison below is of exact text, so the folder is made canonical to remove differences
    // in spelling.
    const core::string absolute = folder.empty() ? core::string() : GetCanonicalPath(folder);
    bool platform = false;
    if (!absolute.empty())
        for (const core::string& searchFolder : GetScriptingAbsoluteSearchFolders())
            platform = platform || searchFolder == absolute;
    PrintToConsole(platform ? "Platform assembly: %s (this message is harmless)\n"
                            : "Non platform assembly: %s (this message is harmless)\n",
                   imageName != nullptr ? imageName : "");
    return platform ? 1 : 0;
}
