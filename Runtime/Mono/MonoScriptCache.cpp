/*
 * Builds and shares records of managed script classes, each holding the kind of the class, its
 * execution order and the method that answers each message. GetOrCreateMonoScriptCache returns the
 * manager's record or builds one: it classifies the class, then fills a method table from the
 * class and its bases, logging refusals against the context object. A caller must Retain the
 * record, which also registers it with the manager, and later Release it. The message table and
 * the RPC callback are file-wide state read during a build, so changing them does not alter
 * records that exist already.
 */
#include "Runtime/Objects/Scripting/MonoScriptCache.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ScriptFieldSerialization.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoManager.h"

#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace
{
constexpr const char* kScriptCacheSourceFile = "Runtime/Mono/MonoScriptCache";
constexpr int32_t kModeScriptError = 0x804;
constexpr int32_t kModeScriptWarning = 0x200;
constexpr int32_t kFirstPseudoTypeID = 100000;
constexpr int32_t kPseudoTypeMonoObjectID = 100003;

ScriptingMethodHandle CheckOnRenderImage(ScriptingMethodHandle, ScriptingClassHandle, Object*);
ScriptingMethodHandle CheckOnSerializeNetworkView(ScriptingMethodHandle, ScriptingClassHandle, Object*);
ScriptingMethodHandle CheckOnNetworkInstantiate(ScriptingMethodHandle, ScriptingClassHandle, Object*);
ScriptingMethodHandle CheckOnAudioFilterRead(ScriptingMethodHandle, ScriptingClassHandle, Object*);

struct ScriptMessageEntry
{
    const char* name;
    ScriptMessageChecker checker;
};
// The position in this table is the slot number in MonoScriptCache::methods, so the order has to
// agree with the kScriptMessage constants. An entry with a checker leaves the parameters to it; an
// entry with nullptr accepts only a method without parameters. Start and Main stand here twice,
// for a plain slot and a coroutine slot.
ScriptMessageEntry s_ScriptMessages[kScriptMessageCount] = {
    {"Update", nullptr},
    {"LateUpdate", nullptr},
    {"FixedUpdate", nullptr},
    {"Awake", nullptr},
    {"__internalAwake", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderObject", nullptr},
    {"OnEnable", nullptr},
    {"OnDisable", nullptr},
    {"OnDisableINTERNAL", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderImage", &CheckOnRenderImage},
    {"OnDrawGizmos", nullptr},
    {"OnGUI", nullptr},
    {"OnValidate", nullptr},
    {"OnSerializeNetworkView", &CheckOnSerializeNetworkView},
    {"OnNetworkInstantiate", &CheckOnNetworkInstantiate},
    {"OnDestroy", nullptr},
    {"OnAudioFilterRead", &CheckOnAudioFilterRead},
    {"OnDidApplyAnimationProperties", nullptr},
};

RPCNameCallback s_RPCNameCallback = nullptr;

int32_t ContextID(const Object* context)
{
    return context != nullptr ? context->GetInstanceID() : 0;
}

void LogScriptCache(const core::string& message, int32_t mode, const Object* context)
{
    const MonoManager* manager = GetMonoManager();
    ReportLogMessage(message, 0, kScriptCacheSourceFile, 0, mode, ContextID(context),
                     manager != nullptr ? manager->GetInstanceID() : 0, 0);
}

const CommonScriptingClasses* Common()
{
    return GetMonoManager() != nullptr ? GetCommonScriptingClasses() : nullptr;
}
ScriptingClassHandle CommonClass(ScriptingClassHandle CommonScriptingClasses::*member)
{
    const CommonScriptingClasses* classes = Common();
    return classes != nullptr ? classes->*member : nullptr;
}
const ScriptingCoreClasses* Core()
{
    const MonoManager* manager = GetMonoManager();
    return manager != nullptr ? &manager->GetCoreClasses() : nullptr;
}

bool IsOrDerivesFromNoInterfaces(ScriptingClassHandle klass, ScriptingClassHandle base)
{
    return klass != nullptr && base != nullptr && (klass == base || ScriptingClassIsSubclassOfNoInterfaces(klass, base));
}

ScriptingClassHandle ParameterClass(ScriptingMethodHandle method, int index)
{
    ScriptingRuntimeTypePtr type = ScriptingMethodGetParamType(method, index);
    return type != nullptr ? ScriptingClassFromType(type) : nullptr;
}

// Expected class T fits a declared parameter class: T is it or derives from it (interfaces
// included), or the parameter is System.Object.
bool ParameterAccepts(ScriptingClassHandle declared, ScriptingClassHandle expected)
{
    // This test comes before the null check on expected, so a System.Object parameter passes even
    // when the expected class is not known. Otherwise the declared class may be the expected one
    // or something it derives from, but not something more derived.
    const ScriptingCoreClasses* core = Core();
    if (declared != nullptr && core != nullptr && declared == core->systemObject)
        return true;
    return expected != nullptr && declared != nullptr && ScriptingClassIsOrDerivesFrom(expected, declared);
}

bool ReturnsEnumerator(ScriptingMethodHandle method)
{
    const ScriptingCoreClasses* core = Core();
    return core != nullptr && ScriptingMethodReturnsEnumerator(method, core->iEnumerator);
}

ScriptingMethodHandle CheckOnRenderImage(ScriptingMethodHandle method, ScriptingClassHandle klass, Object* context)
{
    ScriptingClassHandle renderTexture = CommonClass(&CommonScriptingClasses::renderTexture);
    return CheckMethodParameters(method, klass, renderTexture, renderTexture, context) ? method
                                                                                        : ScriptingMethodHandle{};
}
ScriptingMethodHandle CheckOnSerializeNetworkView(ScriptingMethodHandle method, ScriptingClassHandle klass,
                                                  Object* context)
{
    ScriptingClassHandle bitStream = CommonClass(&CommonScriptingClasses::bitStream);
    // The second parameter is optional. Any count other than 1 goes to the two-parameter check, so
    // a method with 0 or 3 parameters is refused with the message that it must have exactly 2.
    const bool passed = ScriptingMethodGetParamCount(method) == 1
                            ? CheckMethodParameters(method, klass, bitStream, context)
                            : CheckMethodParameters(method, klass, bitStream,
                                                    CommonClass(&CommonScriptingClasses::networkMessageInfo), context);
    return passed ? method : ScriptingMethodHandle{};
}
ScriptingMethodHandle CheckOnNetworkInstantiate(ScriptingMethodHandle method, ScriptingClassHandle klass,
                                                Object* context)
{
    return CheckMethodParameters(method, klass, CommonClass(&CommonScriptingClasses::networkMessageInfo), context)
               ? method
               : ScriptingMethodHandle{};
}
ScriptingMethodHandle CheckOnAudioFilterRead(ScriptingMethodHandle method, ScriptingClassHandle klass, Object* context)
{
    const ScriptingCoreClasses* core = Core();
    return CheckMethodParameters(method, klass, core ? core->singleArray : nullptr, core ? core->int32 : nullptr,
                                 context)
               ? method
               : ScriptingMethodHandle{};
}

core::string EngineMessageRejection(const char* message, const char* reason)
{
    return core::string("Script error: ") + message + "\n" + reason + "\n" + "The message will be ignored.";
}

// Decides whether a script method can receive an engine message. A method without parameters
// passes whatever the message carries; a single parameter has to fit the message's managed class
// name or its type, or be System.Object; more than one is refused. Each refusal is logged with its
// reason, and the caller then leaves the slot empty.
bool CheckEngineMessageMethod(ScriptingMethodHandle method, const MessageIdentifier& message, Object* context)
{
    const int count = ScriptingMethodGetParamCount(method);
    if (count == 0)
        return true;
    if (count > 1)
    {
        LogScriptCache(EngineMessageRejection(message.name, "The message must have 0 or 1 parameters."),
                       kModeScriptError, context);
        return false;
    }
    const TypeRecord* type = message.parameterType;
    const char* managedName = message.scriptParameterClassName;
    if (type == nullptr && managedName == nullptr)
    {
        LogScriptCache(EngineMessageRejection(message.name, "The message may not have any parameters."),
                       kModeScriptError, context);
        return false;
    }
    ScriptingClassHandle declared = ParameterClass(method, 0);
    const ScriptingCoreClasses* core = Core();
    if (declared != nullptr)
    {
        if (managedName != nullptr && GetScriptingClass(kEngineAssemblyName, kEngineNamespace, managedName) == declared)
            return true;
        if (core != nullptr && declared == core->systemObject)
            return true;
        // The native type of the declared class may be a base of the type the message carries, so
        // a method can ask for something more general than it is sent. The reverse fails. Type IDs
        // from 100000 up skip this and are compared through the manager's class mapping below.
        if (type != nullptr && type->persistentTypeID < kFirstPseudoTypeID)
        {
            const TypeRecord* native = ScriptingClassToNativeType(declared);
            if (native != nullptr && type->IsDerivedFrom(*native))
                return true;
        }
        if (type != nullptr && type->persistentTypeID >= kFirstPseudoTypeID)
        {
            const MonoManager* manager = GetMonoManager();
            if (manager != nullptr && manager->GetNativeTypeForClass(declared) == type)
                return true;
        }
    }
    // Type 100003 passes with any single parameter, even one whose class could not be determined,
    // which is why this test stands outside the block above.
    if (type != nullptr && type->persistentTypeID == kPseudoTypeMonoObjectID)
        return true;
    const char* expected = type != nullptr ? type->className : managedName != nullptr ? managedName : "";
    LogScriptCache(EngineMessageRejection(message.name, (core::string("This message parameter has to be of type: ") +
                                                          expected)
                                                             .c_str()),
                   kModeScriptError, context);
    return false;
}

// The map's keys are borrowed name pointers. Comparing their text lets equal names from different
// classes meet in one entry, which comparing addresses would not ensure.
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// The class and its bases up to and including the engine's managed Object.
template <typename Visit>
void ForClassAndBases(ScriptingClassHandle klass, Visit visit)
{
    // The engine's Object is visited too, and then the walk ends. If that class is null, the walk
    // goes on to the root of the hierarchy.
    ScriptingClassHandle engineObject = CommonClass(&CommonScriptingClasses::engineObject);
    for (ScriptingClassHandle c = klass; c != nullptr; c = ScriptingClassGetParent(c))
    {
        visit(c);
        if (c == engineObject)
            break;
    }
}

void BuildMethodCache(MonoScriptCache& cache, ScriptingClassHandle klass, Object* context)
{
    const MessageHandler& handler = GetMessageHandler();
    const int engineMessages = handler.GetMessageCount();
    // One slot for each fixed message and one for each message the handler knows at this moment,
    // all null at first. A method that is missing or refused below leaves its slot null.
    cache.methods.resize_initialized(kScriptMessageCount + static_cast<size_t>(engineMessages), ScriptingMethodHandle{});

    dynamic_array<ScriptingMethodHandle> collected(kMemTempAlloc);
    ForClassAndBases(klass, [&](ScriptingClassHandle c) { ScriptingClassGetMethods(c, collected); });

    // Walked from the last: the most derived class wins, and within a class its first method.
    std::map<const char*, ScriptingMethodHandle, CStringLess> byName;
    // If a class and its base both have Update, the methods of the class were collected first and
    // so are written last here, replacing the base's entry. Static methods are left out and cannot
    // hide an inherited instance method of the same name. Overloads share one entry too, so only
    // one of them is looked at.
    for (size_t i = collected.size(); i-- > 0;)
        if (collected[i].isInstance)
            byName[ScriptingMethodGetName(collected[i])] = collected[i];
    auto find = [&](const char* name)
    {
        auto it = name != nullptr ? byName.find(name) : byName.end();
        return it != byName.end() ? it->second : ScriptingMethodHandle{};
    };

    const char* className = ScriptingClassGetName(klass);
    // Start and Main are looked at by two slots each; their refusal is said once.
    std::set<core::string> logged;
    auto refuse = [&](const core::string& message)
    {
        if (logged.insert(message).second)
            LogScriptCache(message, kModeScriptError, context);
    };
    for (int slot = 0; slot < kScriptMessageCount; ++slot)
    {
        const ScriptMessageEntry& entry = s_ScriptMessages[slot];
        if (entry.name == nullptr)
            continue;
        ScriptingMethodHandle method = find(entry.name);
        if (method.IsNull())
            continue;
        // A checker stands in for the tests below: it can allow parameters, and for a refusal it
        // returns a null handle, which is stored as it is.
        if (entry.checker != nullptr)
        {
            cache.methods[slot] = entry.checker(method, klass, context);
            continue;
        }
        if (ScriptingMethodGetParamCount(method) > 0)
        {
            refuse(core::string("Script error (") + className + "): " + entry.name + "() can not take parameters.");
            continue;
        }
        // A Start that returns an enumerator goes into the coroutine slot alone, and its plain
        // slot stays empty without a message. A Start that returns anything else skips this block
        // and fills both slots. Main is treated the same way. For the other names without a
        // checker, such as Update, an enumerator is refused.
        if (ReturnsEnumerator(method))
        {
            if (slot == kScriptMessageCoroutineStart || slot == kScriptMessageCoroutineMain)
                cache.methods[slot] = method;
            else if (slot != kScriptMessageStart && slot != kScriptMessageMain)
                refuse(core::string("Script error (") + className + "): " + entry.name + "() can not be a coroutine.");
            continue;
        }
        cache.methods[slot] = method;
    }

    for (int id = 0; id < engineMessages; ++id)
    {
        const MessageIdentifier* message = handler.GetMessageIdentifier(id);
        if (message == nullptr || (message->options & MessageIdentifier::kScriptMessage) == 0)
            continue;
        ScriptingMethodHandle method = find(message->name);
        if (method.IsNull())
            continue;
        // The warning does not shut the method out: it is still checked and stored like the other
        // messages.
        if (std::strcmp(message->name, "OnLevelWasLoaded") == 0)
            LogScriptCache(Format("%s was found on %s\n%s", message->name, className,
                                  "This message has been deprecated and will be removed in a later version of "
                                  "Nimbo.\nAdd a delegate to SceneManager.sceneLoaded instead to get notifications "
                                  "after scene loading has completed"),
                           kModeScriptWarning, context);
        if (CheckEngineMessageMethod(method, *message, context))
            cache.methods[kScriptMessageFirstEngineMessage + id] = method;
    }
}

// Runs while a record is built, so a callback set later hears nothing about classes that already
// have one. A name can be reported more than once, as when a class and its base both mark a method
// of that name.
void ReportRPCMethods(ScriptingClassHandle klass)
{
    ScriptingClassHandle rpc = CommonClass(&CommonScriptingClasses::rPC);
    if (s_RPCNameCallback == nullptr || rpc == nullptr)
        return;
    ForClassAndBases(klass,
                     [&](ScriptingClassHandle c)
                     {
                         dynamic_array<ScriptingMethodHandle> methods(kMemTempAlloc);
                         ScriptingClassGetMethods(c, methods);
                         for (const ScriptingMethodHandle& method : methods)
                             if (method.isInstance && ScriptingMethodHasAttribute(method, rpc))
                                 s_RPCNameCallback(ScriptingMethodGetName(method));
                     });
}

// The first test that holds decides. An abstract class that derives from MonoBehaviour is reported
// as abstract, and so is one that is both abstract and generic. The two derived results are
// therefore left for classes that are neither abstract nor generic.
int32_t Classify(ScriptingClassHandle klass)
{
    if (klass == nullptr)
        return kScriptTypeClassMissing;
    if (ScriptingClassIsAbstract(klass))
        return kScriptTypeClassIsAbstract;
    if (ScriptingClassIsGeneric(klass) || ScriptingClassIsInflated(klass))
        return kScriptTypeClassIsGeneric;
    if (IsOrDerivesFromNoInterfaces(klass, CommonClass(&CommonScriptingClasses::monoBehaviour)))
        return kScriptTypeMonoBehaviourDerived;
    if (IsOrDerivesFromNoInterfaces(klass, CommonClass(&CommonScriptingClasses::scriptableObject)))
        return kScriptTypeScriptableObjectDerived;
    return kScriptTypeClassNotDerived;
}

// The object model's per-frame question, answered from the class's record.
bool HostClassHasMethod(ScriptingClassPtr klass, ScriptingMethodKind kind)
{
    // Indexed by ScriptingMethodKind, so the entries have to stay in that enum's order, which
    // differs from the order of the message table.
    static constexpr int kSlots[kScriptMethodKindCount] = {kScriptMessageUpdate, kScriptMessageFixedUpdate,
                                                           kScriptMessageLateUpdate};
    MonoManager* manager = GetMonoManager();
    if (manager == nullptr || kind < 0 || kind >= kScriptMethodKindCount)
        return false;
    if (MonoScriptCache* cache = manager->FindScriptCache(klass))
        return !cache->GetMethod(kSlots[kind]).IsNull();
    // A class no script or behaviour holds yet: a record that lives for the question.
    MonoScriptCache* cache = GetOrCreateMonoScriptCache(klass, nullptr, 0);
    // Even this short use needs its own reference, because Release takes one away. The answer is
    // read before Release, which may delete the record.
    cache->Retain();
    const bool has = !cache->GetMethod(kSlots[kind]).IsNull();
    cache->Release();
    return has;
}
} // namespace

void MonoScriptCache::Retain()
{
    // Relaxed order is enough for adding a reference; the ordering that matters is in Release. The
    // manager is told on each call, not only on the first.
    refCount.fetch_add(1, std::memory_order_relaxed);
    if (MonoManager* manager = GetMonoManager())
        manager->RegisterScriptCache(this);
}

void MonoScriptCache::Release()
{
    // fetch_sub returns the old count, so 1 means that this was the last reference. acq_rel makes
    // what other threads did with the record before their own Release visible here before it is
    // deleted. With an old count of 2, one reference is left, and the manager is asked to drop the
    // class's record if it is unused.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        DestroySerializationCommandCache(serializationCommands.load(std::memory_order_acquire));
        NIMBO_DELETE(this, kMemScriptManager);
        return;
    }
    if (MonoManager* manager = GetMonoManager())
        manager->DropScriptCacheIfUnused(registryClass);
}

void RegisterScriptMessage(int index, const char* name, ScriptMessageChecker checker)
{
    if (index < 0 || index >= kScriptMessageCount)
        return;
    // Only the pointer is stored, so the name has to outlive its use in the table. A null name
    // switches the slot off, because BuildMethodCache skips such entries.
    s_ScriptMessages[index] = {name, checker};
}

const char* GetScriptMessageName(int index)
{
    return index >= 0 && index < kScriptMessageCount ? s_ScriptMessages[index].name : nullptr;
}

MonoScriptCache* CreateMonoScriptCache(ScriptingClassHandle klass, Object* context, int32_t executionOrder)
{
    MonoScriptCache* cache = NIMBO_NEW(MonoScriptCache, kMemScriptManager);
    cache->klass = klass;
    cache->registryClass = klass;
    cache->executionOrder = executionOrder;
    cache->scriptType = Classify(klass);
    // For a class that cannot serve as a script, the record ends here with no method table, no RPC
    // names reported and the caller's execution order unchanged. It is still returned, so that its
    // scriptType can tell the reason.
    if (!IsValidScriptType(cache->scriptType))
        return cache;
    BuildMethodCache(*cache, klass, context);
    ReportRPCMethods(klass);
    // 0 stands for no order given, and the default for the class is used instead. A caller
    // therefore cannot ask for 0 in place of a different default.
    if (cache->executionOrder == 0)
        cache->executionOrder = GetDefaultExecutionOrderFor(klass);
    cache->isStateMachineBehaviour =
        IsOrDerivesFromNoInterfaces(klass, CommonClass(&CommonScriptingClasses::stateMachineBehaviour));
    ScriptingClassHandle shared = CommonClass(&CommonScriptingClasses::sharedBetweenAnimatorsAttribute);
    cache->sharedBetweenAnimators = shared != nullptr && ScriptingClassHasAttribute(klass, shared);
    return cache;
}

MonoScriptCache* GetOrCreateMonoScriptCache(ScriptingClassHandle klass, Object* context, int32_t executionOrder)
{
    if (MonoManager* manager = GetMonoManager())
        if (MonoScriptCache* cache = manager->FindScriptCache(klass))
        {
            // The record is shared, so a non-zero order changes it for all its holders. With a
            // record at -5, a caller passing 0 leaves it at -5, and one passing 10 makes it 10.
            if (executionOrder != 0)
                cache->executionOrder = executionOrder;
            return cache;
        }
    // The new record is not registered here; the caller's Retain does that.
    return CreateMonoScriptCache(klass, context, executionOrder);
}

ScriptingMethodHandle FindMethodBelowClass(const char* name, ScriptingClassHandle klass, ScriptingClassHandle stopClass)
{
    if (name == nullptr)
        return ScriptingMethodHandle{};
    // stopClass itself is not searched, unlike the last class in ForClassAndBases. With a null
    // stopClass the walk can reach the root. The class nearest to klass wins, and within a class
    // its first method of that name.
    for (ScriptingClassHandle c = klass; c != nullptr && c != stopClass; c = ScriptingClassGetParent(c))
    {
        dynamic_array<ScriptingMethodHandle> methods(kMemTempAlloc);
        ScriptingClassGetMethods(c, methods);
        for (const ScriptingMethodHandle& method : methods)
            if (method.isInstance && std::strcmp(ScriptingMethodGetName(method), name) == 0)
                return method;
    }
    return ScriptingMethodHandle{};
}

bool MethodHasExactParameters(ScriptingMethodHandle method, const ScriptingClassHandle* expected, int count)
{
    if (method.IsNull() || ScriptingMethodGetParamCount(method) != count)
        return false;
    // Stricter than CheckMethodParameters: the classes have to be identical, so a parameter
    // declared as a base class fails. A null expected class also fails, so that it cannot match a
    // parameter whose class is unknown. Nothing is logged.
    for (int i = 0; i < count; ++i)
        if (expected[i] == nullptr || ParameterClass(method, i) != expected[i])
            return false;
    return true;
}

// The message checkers come through here by way of the overloads below. The count is compared
// first, so the loop reads only parameters the method has; expected must hold count entries. The
// first parameter that does not fit logs one error and ends the check.
bool CheckMethodParameters(ScriptingMethodHandle method, ScriptingClassHandle klass,
                           const ScriptingClassHandle* expected, int count, Object* context)
{
    const char* className = ScriptingClassGetName(klass);
    const char* methodName = ScriptingMethodGetName(method);
    if (ScriptingMethodGetParamCount(method) != count)
    {
        LogScriptCache(Format("%sThe function must have exactly %i parameters.\n%s",
                              Format("Script error (%s): %s.\n", className, methodName).c_str(), count,
                              "The function will be ignored."),
                       kModeScriptError, context);
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        if (ParameterAccepts(ParameterClass(method, i), expected[i]))
            continue;
        // The message names all the expected classes, not just the one that failed: for two
        // classes A and B it says "A and B".
        core::string names;
        for (int j = 0; j < count; ++j)
        {
            if (j > 0)
                names += " and ";
            names += ScriptingClassGetName(expected[j]);
        }
        LogScriptCache(Format("Script error(%s): %s.\n", className, methodName) +
                           "The function parameters have to be of type: " + names + "." + "\n" +
                           "The function will be ignored.",
                       kModeScriptError, context);
        return false;
    }
    return true;
}

bool CheckMethodParameters(ScriptingMethodHandle method, ScriptingClassHandle klass, ScriptingClassHandle a,
                           Object* context)
{
    const ScriptingClassHandle expected[] = {a};
    return CheckMethodParameters(method, klass, expected, 1, context);
}
bool CheckMethodParameters(ScriptingMethodHandle method, ScriptingClassHandle klass, ScriptingClassHandle a,
                           ScriptingClassHandle b, Object* context)
{
    const ScriptingClassHandle expected[] = {a, b};
    return CheckMethodParameters(method, klass, expected, 2, context);
}
bool CheckMethodParameters(ScriptingMethodHandle method, ScriptingClassHandle klass, ScriptingClassHandle a,
                           ScriptingClassHandle b, ScriptingClassHandle c, Object* context)
{
    const ScriptingClassHandle expected[] = {a, b, c};
    return CheckMethodParameters(method, klass, expected, 3, context);
}
bool CheckMethodParameters(ScriptingMethodHandle method, ScriptingClassHandle klass, ScriptingClassHandle a,
                           ScriptingClassHandle b, ScriptingClassHandle c, ScriptingClassHandle d, Object* context)
{
    const ScriptingClassHandle expected[] = {a, b, c, d};
    return CheckMethodParameters(method, klass, expected, 4, context);
}

core::string GetScriptTypeErrorMessage(int32_t scriptType, const char* className)
{
    const char* name = className != nullptr && className[0] != '\0' ? className : "Unknown";
    switch (scriptType)
    {
    case kScriptTypeClassMissing:
        return "The referenced script on this Behaviour is missing!";
    case kScriptTypeClassIsGeneric:
        return Format("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
    case kScriptTypeClassIsAbstract:
        return Format("The class named '%s' is abstract. The script class can't be abstract!", name);
    case kScriptTypeClassNotDerived:
        return Format("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
    // The valid script types end up here, as does any unknown value, so an empty text means that
    // there is nothing to report.
    default:
        return "";
    }
}

void SetRPCNameCallback(RPCNameCallback callback)
{
    s_RPCNameCallback = callback;
}

// Lets the object model ask about Update, FixedUpdate and LateUpdate through a function pointer.
// UninstallScriptCacheQueries sets that pointer to null, after which these records are no longer
// consulted.
void InstallScriptCacheQueries()
{
    GetScriptingHostRuntime().classHasMethod = &HostClassHasMethod;
}

void UninstallScriptCacheQueries()
{
    GetScriptingHostRuntime().classHasMethod = nullptr;
}
