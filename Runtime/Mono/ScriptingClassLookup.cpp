#include "Runtime/Mono/ScriptingClassLookup.h"

#include "Runtime/Core/Containers/HashFunctions.h"
#include "Runtime/Core/Containers/HashMap.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoScript.h"

#include <cstring>

namespace
{
ScriptingFunctionTable& RtScriptingClassLookup()
{
    return GetScriptingFunctionTable();
}
MonoClass* McScriptingClassLookup(ScriptingClassHandle klass)
{
    return reinterpret_cast<MonoClass*>(klass);
}
ScriptingClassHandle ScScriptingClassLookup(MonoClass* klass)
{
    return reinterpret_cast<ScriptingClassHandle>(klass);
}

constexpr uint32_t kMethodNameSeed = 0xd00dd00du;
constexpr uint32_t kMethodKeySeed = 438422212u;

struct MethodCacheKey
{
    ScriptingClassHandle klass;
    uint32_t nameHash;

    bool operator==(const MethodCacheKey& other) const
    {
        return klass == other.klass && nameHash == other.nameHash;
    }
};
struct MethodCacheKeyHasher
{
    size_t operator()(const MethodCacheKey& key) const
    {
        struct
        {
            ScriptingClassHandle klass;
            uint32_t hash;
        } packed{};
        std::memset(&packed, 0, sizeof(packed));
        packed.klass = key.klass;
        packed.hash = key.nameHash;
        return MurmurHash2A(&packed, sizeof(packed), kMethodKeySeed);
    }
};

// One bucket per {class, hash}. The name is kept with its entry and compared on a hit: two names
// of one class whose hashes collide must not share a method, or SendMessage would call the wrong
// one; they chain behind the first.
struct MethodCacheEntry
{
    core::string name;
    ScriptingMethodHandle method;
    MethodCacheEntry* next = nullptr;
};

using LazyScriptMethodCache = HashMap<MethodCacheKey, MethodCacheEntry*, MethodCacheKeyHasher>;

LazyScriptMethodCache* s_MethodCache = nullptr;
size_t s_MethodCacheEntries = 0;

LazyScriptMethodCache& MethodCache()
{
    if (s_MethodCache == nullptr)
    {
        s_MethodCache = NIMBO_NEW(LazyScriptMethodCache, kMemScriptManager, 0, kMemScriptManager);
        s_MethodCache->set_empty_key({nullptr, 0});
        s_MethodCache->set_deleted_key({nullptr, 1});
    }
    return *s_MethodCache;
}

void FreeMethodCacheEntries()
{
    if (s_MethodCache == nullptr)
        return;
    for (auto& bucket : *s_MethodCache)
        for (MethodCacheEntry* entry = bucket.second; entry != nullptr;)
        {
            MethodCacheEntry* next = entry->next;
            NIMBO_DELETE(entry, kMemScriptManager);
            entry = next;
        }
    s_MethodCacheEntries = 0;
}

void OnAssembliesReloaded()
{
    ClearLazyScriptMethodCache();
}

const char* const kEngineClassNamespaces[] = {"NimboEngine",        "NimboEngine.Audio",     "NimboEngine.Experimental.Director",
                                              "NimboEngine.AI",     "NimboEngine.Profiling", "NimboEngine.VR"};

// Host-table entries.
ScriptingClassPtr CommonClassLookup(const char* assembly, const char* ns, const char* name, bool required)
{
    return required ? RequireScriptingClass(assembly, ns, name) : GetScriptingClass(assembly, ns, name);
}
ScriptingMethodHandle CommonMethodLookup(const char* assembly, const char* ns, const char* klass, const char* method,
                                         bool required)
{
    return required ? RequireScriptingMethod(assembly, ns, klass, method)
                    : GetScriptingMethod(assembly, ns, klass, method);
}
MonoScript* HostScriptForClass(ScriptingClassPtr klass)
{
    const MonoManager* manager = GetMonoManager();
    return manager ? manager->FindScriptByClass(klass) : nullptr;
}
MonoScript* HostScriptForClassName(const char* name)
{
    const MonoManager* manager = GetMonoManager();
    return manager ? manager->FindScriptByClassName(name) : nullptr;
}
ScriptingClassPtr HostClassForTypeIndex(uint32_t index)
{
    const MonoManager* manager = GetMonoManager();
    return manager ? manager->GetClassForTypeIndex(index) : nullptr;
}
ScriptingClassPtr HostMonoBehaviourClass()
{
    const CommonScriptingClasses* classes = GetMonoManager() ? GetCommonScriptingClasses() : nullptr;
    return classes ? classes->monoBehaviour : nullptr;
}
MonoScript* HostCreateScriptForClass(ScriptingClassPtr klass)
{
    return MonoScript::CreateFromClass(klass);
}
bool HostRequiredManagedTypes(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out)
{
    ScriptingArrayPtr types = GetRequiredComponents(klass);
    if (types == nullptr)
        return false;
    const size_t count = ScriptingArrayLength(types);
    for (size_t i = 0; i < count; ++i)
        out.push_back(ScriptingTypeToClass(reinterpret_cast<ScriptingTypePtr>(ScriptingArrayGetRef(types, i))));
    return true;
}

} // namespace

ScriptingClassHandle GetScriptingClass(const char* assembly, const char* classNamespace, const char* className)
{
    const MonoManager* manager = GetMonoManager();
    if (manager == nullptr || className == nullptr)
        return nullptr;
    const char* slash = std::strchr(className, '/');
    if (slash == nullptr)
        return manager->GetScriptingClassFromAssembly(assembly, classNamespace, className);

    const core::string outer(className, static_cast<size_t>(slash - className));
    ScriptingClassHandle klass = manager->GetScriptingClassFromAssembly(assembly, classNamespace, outer.c_str());
    const char* part = slash + 1;
    while (klass != nullptr)
    {
        const char* end = std::strchr(part, '/');
        const size_t length = end ? static_cast<size_t>(end - part) : std::strlen(part);
        ScriptingClassHandle found = nullptr;
        void* iterator = nullptr;
        while (MonoClass* nested = RtScriptingClassLookup().mono_class_get_nested_types(McScriptingClassLookup(klass), &iterator))
        {
            const char* name = RtScriptingClassLookup().mono_class_get_name(nested);
            if (std::strlen(name) == length && std::memcmp(name, part, length) == 0)
            {
                found = ScScriptingClassLookup(nested);
                break;
            }
        }
        klass = found;
        if (end == nullptr)
            break;
        part = end + 1;
    }
    return klass;
}

ScriptingClassHandle RequireScriptingClass(const char* assembly, const char* classNamespace, const char* className)
{
    ScriptingClassHandle klass = GetScriptingClass(assembly, classNamespace, className);
    if (klass == nullptr)
        ReportLogMessage(Format("Unable to find type [%s]%s.%s", assembly, classNamespace, className), 0, __FILE__,
                         __LINE__, 1, 0, 0, 0);
    return klass;
}

ScriptingMethodHandle GetScriptingMethod(const char* assembly, const char* classNamespace, const char* className,
                                         const char* methodName)
{
    ScriptingClassHandle klass = GetScriptingClass(assembly, classNamespace, className);
    return klass != nullptr ? ScriptingFindMethod(klass, methodName, -1, 0) : ScriptingMethodHandle{};
}

ScriptingMethodHandle RequireScriptingMethod(const char* assembly, const char* classNamespace, const char* className,
                                             const char* methodName)
{
    ScriptingMethodHandle method = GetScriptingMethod(assembly, classNamespace, className, methodName);
    if (method.IsNull())
        ReportLogMessage(Format("Unable to find method %s in [%s]%s.%s", methodName, assembly, classNamespace, className),
                         0, __FILE__, __LINE__, 1, 0, 0, 0);
    return method;
}

ScriptingClassHandle FindEngineClassByName(const char* name)
{
    for (const char* ns : kEngineClassNamespaces)
        if (ScriptingClassHandle klass = GetScriptingClass(kEngineAssemblyName, ns, name))
            return klass;
    return nullptr;
}

void SetupScriptingCoreClasses(ScriptingCoreClasses& table)
{
    GetScriptingDomainStartCallbacks().Invoke();
    // A manager read while no runtime is bound (a tool, a fuzzer) keeps an empty table.
    if (RtScriptingClassLookup().mono_get_enum_class == nullptr)
        return;
    ScriptingClassHandle engineObject = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "Object");
    table.engineImage = engineObject ? ScriptingClassGetImage(engineObject) : nullptr;

    const char* corlib = "mscorlib.dll";
    table.systemEnum = ScScriptingClassLookup(RtScriptingClassLookup().mono_get_enum_class());
    table.iEnumerator = RequireScriptingClass(corlib, "System.Collections", "IEnumerator");
    table.systemObject = RequireScriptingClass(corlib, "System", "Object");
    table.intPtr = RequireScriptingClass(corlib, "System", "IntPtr");
    table.uInt16 = RequireScriptingClass(corlib, "System", "UInt16");
    table.uInt32 = RequireScriptingClass(corlib, "System", "UInt32");
    table.uInt64 = RequireScriptingClass(corlib, "System", "UInt64");
    table.int16 = RequireScriptingClass(corlib, "System", "Int16");
    table.int32 = RequireScriptingClass(corlib, "System", "Int32");
    table.int64 = RequireScriptingClass(corlib, "System", "Int64");
    table.boolean = RequireScriptingClass(corlib, "System", "Boolean");
    table.multicastDelegate = RequireScriptingClass(corlib, "System", "MulticastDelegate");
    table.hashtable = RequireScriptingClass(corlib, "System.Collections", "Hashtable");
    table.arrayList = RequireScriptingClass(corlib, "System.Collections", "ArrayList");
    table.dateTime = RequireScriptingClass(corlib, "System", "DateTime");
    table.iDictionary = RequireScriptingClass(corlib, "System.Collections", "IDictionary");
    table.iList = RequireScriptingClass(corlib, "System.Collections", "IList");
    table.sByte = RequireScriptingClass(corlib, "System", "SByte");
    table.byte = RequireScriptingClass(corlib, "System", "Byte");
    table.charType = RequireScriptingClass(corlib, "System", "Char");
    table.string = RequireScriptingClass(corlib, "System", "String");
    table.single = RequireScriptingClass(corlib, "System", "Single");
    table.singleArray = table.single ? ScriptingArrayClassGet(table.single, 1) : nullptr;
    table.doubleType = RequireScriptingClass(corlib, "System", "Double");
    table.iEnumeratorMoveNext = RequireScriptingMethod(corlib, "System.Collections", "IEnumerator", "MoveNext");
    table.iEnumeratorGetCurrent = RequireScriptingMethod(corlib, "System.Collections", "IEnumerator", "get_Current");
    table.iDisposableDispose = RequireScriptingMethod(corlib, "System", "IDisposable", "Dispose");
}

void ClearScriptingClassTables(ScriptingCoreClasses& table)
{
    GetScriptingDomainTeardownCallbacks().Invoke();
    table = ScriptingCoreClasses{};
}

uint32_t HashScriptMethodName(const char* name)
{
    return MurmurHash2A(name, static_cast<int>(std::strlen(name)), kMethodNameSeed);
}

ScriptingMethodHandle FindMethodCached(ScriptingClassHandle klass, const char* name)
{
    if (name == nullptr)
        return {};
    LazyScriptMethodCache& cache = MethodCache();
    const MethodCacheKey key{klass, HashScriptMethodName(name)};
    auto it = cache.find(key);
    MethodCacheEntry* first = it != cache.end() ? it->second : nullptr;
    for (MethodCacheEntry* entry = first; entry != nullptr; entry = entry->next)
        if (entry->name == name)
            return entry->method;

    MethodCacheEntry* entry = NIMBO_NEW(MethodCacheEntry, kMemScriptManager);
    entry->name = name;
    entry->method = ScriptingFindMethod(klass, name, -1, kScriptingFindInstanceOnly);
    ++s_MethodCacheEntries;
    if (first != nullptr)
    {
        // A colliding name joins the chain of its bucket.
        entry->next = first->next;
        first->next = entry;
        return entry->method;
    }
    cache.resize_delta(1);
    cache.insert({key, entry});
    return entry->method;
}

size_t GetLazyScriptMethodCacheSize()
{
    return s_MethodCacheEntries;
}

void ClearLazyScriptMethodCache()
{
    if (s_MethodCache == nullptr)
        return;
    FreeMethodCacheEntries();
    NIMBO_DELETE(s_MethodCache, kMemScriptManager);
    s_MethodCache = nullptr;
}

ScriptingObjectPtr InstanceIDToScriptingObject(InstanceID instanceID, uint32_t transferFlags)
{
    if (instanceID == 0)
        return nullptr;
    if ((transferFlags & kInstantiateWithoutLoading) == 0)
        return ScriptingWrapperFor(InstanceIDToObject(instanceID));
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        object = InstanceIDToObjectThreadSafe(instanceID, true);
    return ScriptingWrapperFor(object);
}

namespace
{
// The question's method, or the null handle when the class or the common table is missing.
ScriptingMethodHandle AttributeHelperMethod(ScriptingMethodHandle CommonScriptingClasses::*method,
                                            ScriptingClassHandle klass)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    return classes != nullptr && klass != nullptr ? classes->*method : ScriptingMethodHandle{};
}

ScriptingObjectPtr AskAttributeHelper(ScriptingMethodHandle CommonScriptingClasses::*question, ScriptingClassHandle klass)
{
    ScriptingInvocation invocation(AttributeHelperMethod(question, klass));
    if (invocation.method.IsNull())
        return nullptr;
    invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(ScriptingClassGetSystemType(klass)));
    return invocation.Invoke();
}
} // namespace

ScriptingClassHandle GetParentTypeDisallowingMultipleInclusion(ScriptingClassHandle klass)
{
    ScriptingObjectPtr type =
        AskAttributeHelper(&CommonScriptingClasses::attributeHelperEngineGetParentTypeDisallowingMultipleInclusion, klass);
    return type ? ScriptingTypeToClass(reinterpret_cast<ScriptingTypePtr>(type)) : nullptr;
}

ScriptingArrayPtr GetRequiredComponents(ScriptingClassHandle klass)
{
    return reinterpret_cast<ScriptingArrayPtr>(
        AskAttributeHelper(&CommonScriptingClasses::attributeHelperEngineGetRequiredComponents, klass));
}

int GetDefaultExecutionOrderFor(ScriptingClassHandle klass)
{
    ScriptingInvocation invocation(
        AttributeHelperMethod(&CommonScriptingClasses::attributeHelperEngineGetDefaultExecutionOrderFor, klass));
    if (invocation.method.IsNull())
        return 0;
    invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(ScriptingClassGetSystemType(klass)));
    return invocation.InvokeReturningInt();
}

void InstallScriptingClassLookups()
{
    GetCommonScriptingClassLookups() = {&CommonClassLookup, &CommonMethodLookup};
    ScriptingHostRuntime& host = GetScriptingHostRuntime();
    host.scriptForClass = &HostScriptForClass;
    host.scriptForClassName = &HostScriptForClassName;
    host.classForTypeIndex = &HostClassForTypeIndex;
    host.monoBehaviourClass = &HostMonoBehaviourClass;
    host.createScriptForClass = &HostCreateScriptForClass;
    host.oneInstanceRestrictingClass = &GetParentTypeDisallowingMultipleInclusion;
    host.requiredManagedTypes = &HostRequiredManagedTypes;
    CallbackArray<>& reloaded = GetEngineEventCallbacks().didReloadAssemblies;
    if (!reloaded.IsRegistered(&OnAssembliesReloaded))
        reloaded.Register(&OnAssembliesReloaded);
}

void UninstallScriptingClassLookups()
{
    GetCommonScriptingClassLookups() = {};
    ScriptingHostRuntime& host = GetScriptingHostRuntime();
    host.scriptForClass = nullptr;
    host.scriptForClassName = nullptr;
    host.classForTypeIndex = nullptr;
    host.monoBehaviourClass = nullptr;
    host.createScriptForClass = nullptr;
    host.oneInstanceRestrictingClass = nullptr;
    host.requiredManagedTypes = nullptr;
    GetEngineEventCallbacks().didReloadAssemblies.Unregister(&OnAssembliesReloaded);
    ClearLazyScriptMethodCache();
}
