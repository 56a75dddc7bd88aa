/*
 * Runs the static script methods recorded in the manager around a scene's awake. The constructor
 * registers two free callbacks with the scene-loading events; each callback filters on the load
 * mode, looks up the current manager and hands it two of its own index lists, the Nimbo list
 * first. RunRuntimeInitializeMethods follows an index to a method record, from there to a class
 * record and on to the assembly and namespace names, then invokes what those names resolve to. The
 * callbacks keep no pointer to an instance, so the manager must sit in its context slot when an
 * event fires.
 */
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Serialization/TransferStdVector.h"

#include <cstdint>
#include <type_traits>

namespace
{
constexpr int kRuntimeInitializeOnLoadVersion = 1;

// A lookup that answers null instead of reading outside the vector. With four items, index 3 gives
// the last one, while -1 and 4 give null. The pointer refers to the vector's own storage, so it
// holds only until the vector changes.
template <typename T>
const T* At(const std::vector<T>& items, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < items.size() ? &items[static_cast<size_t>(index)] : nullptr;
}

RuntimeInitializeOnLoadManager* GetManager()
{
    Object* manager = GetManagerFromContext(kManagerRuntimeInitializeOnLoadManager);
    // The context hands out a plain Object, so the exact type record is compared before the
    // downcast; an empty slot or an object of another type counts as no manager.
    return manager != nullptr && manager->GetTypeRecord() == &RuntimeInitializeOnLoadManager::s_TypeRecord
               ? static_cast<RuntimeInitializeOnLoadManager*>(manager)
               : nullptr;
}

bool RunsForLoadMode(void* loadMode)
{
    // The event passes the mode as a number stored in a pointer, so it is converted back and never
    // dereferenced.
    const intptr_t mode = reinterpret_cast<intptr_t>(loadMode);
    return mode == 2 || mode == 4;
}
} // namespace

template <typename TransferFunction>
void RuntimeInitializeOnLoadManager::ClassInfo::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the stored layout, so moving one changes the format.
    transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
    transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex", kMetaFlagAlignBytes);
    transfer.Transfer(m_ClassName, "m_ClassName", kMetaFlagAlignBytes);
    transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
    transfer.Transfer(m_MethodIndex, "m_MethodIndex", kMetaFlagAlignBytes);
    transfer.Transfer(m_IsNimboClass, "m_IsNimboClass", kMetaFlagAlignBytes);
}

template <typename TransferFunction>
void RuntimeInitializeOnLoadManager::ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    transfer.Transfer(m_MethodName, "m_MethodName", kMetaFlagAlignBytes);
    transfer.Transfer(m_OrderNumber, "m_OrderNumber", kMetaFlagAlignBytes);
}

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    // One registration serves every instance: the callbacks ask for the manager of the slot.
    RegisterRuntimeInitializeOnLoadCallbacks();
}

template <typename TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kRuntimeInitializeOnLoadVersion);
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return; // no references
    else
    {
        // Counts read from a stream are bounded by the bytes present: a string takes at least its
        // 4-byte length, a class record 24 bytes and a method record 12.
        TransferStdVector<4>(transfer, m_AssemblyNames, "m_AssemblyNames", "vector");
        TransferStdVector<4>(transfer, m_NamespaceNames, "m_NamespaceNames", "vector");
        // Four ints, the length of the class name and the bool padded to four bytes make 6 * 4 =
        // 24.
        TransferStdVector<24>(transfer, m_ClassInfos, "m_ClassInfos", "vector");
        // Two ints and the length of the method name make 3 * 4 = 12.
        TransferStdVector<12>(transfer, m_ClassMethodInfos, "m_ClassMethodInfos", "vector");
        TransferStdVector<4>(transfer, m_BeforeNimboMethodExecutionOrders, "m_BeforeNimboMethodExecutionOrders",
                             "vector");
        TransferStdVector<4>(transfer, m_AfterNimboMethodExecutionOrders, "m_AfterNimboMethodExecutionOrders",
                             "vector");
        TransferStdVector<4>(transfer, m_BeforeMethodExecutionOrders, "m_BeforeMethodExecutionOrders", "vector");
        TransferStdVector<4>(transfer, m_AfterMethodExecutionOrders, "m_AfterMethodExecutionOrders", "vector");
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(RuntimeInitializeOnLoadManager, "RuntimeInitializeOnLoadManager")

void RuntimeInitializeOnLoadManager::RunRuntimeInitializeMethods(const std::vector<int32_t>& indices) const
{
    // A method may load more data; the list it came from is not walked in place.
    const std::vector<int32_t> order = indices;
    for (const int32_t index : order)
    {
        const ClassMethodInfo* method = At(m_ClassMethodInfos, index);
        // Each lookup depends on the one before it, so one bad index leaves everything after it
        // null and the single test below catches them all.
        const ClassInfo* klass = method != nullptr ? At(m_ClassInfos, method->m_ClassIndex) : nullptr;
        const core::string* assembly = klass != nullptr ? At(m_AssemblyNames, klass->m_AssemblyNameIndex) : nullptr;
        const core::string* classNamespace =
            klass != nullptr ? At(m_NamespaceNames, klass->m_NamespaceIndex) : nullptr;
        if (assembly == nullptr || classNamespace == nullptr)
            continue;
        ScriptingInvocation invocation(assembly->c_str(), classNamespace->c_str(), klass->m_ClassName.c_str(),
                                       method->m_MethodName.c_str());
        // The names are well formed here but may match no method in the loaded assemblies; the
        // entry is then passed over and the rest still run.
        if (invocation.method.IsNull())
            continue;
        invocation.logException = true;
        invocation.Invoke();
    }
}

void OnBeforeSceneObjectsAwake(void*, void*, void* loadMode)
{
    if (!RunsForLoadMode(loadMode))
        return;
    if (const RuntimeInitializeOnLoadManager* manager = GetManager())
    {
        // Both lists are run to their end in turn, so every Nimbo method comes before the first of
        // the others.
        manager->RunRuntimeInitializeMethods(manager->m_BeforeNimboMethodExecutionOrders);
        manager->RunRuntimeInitializeMethods(manager->m_BeforeMethodExecutionOrders);
    }
}

void OnAfterSceneObjectsAwake(void*, void*, void* loadMode)
{
    if (!RunsForLoadMode(loadMode))
        return;
    if (const RuntimeInitializeOnLoadManager* manager = GetManager())
    {
        manager->RunRuntimeInitializeMethods(manager->m_AfterNimboMethodExecutionOrders);
        manager->RunRuntimeInitializeMethods(manager->m_AfterMethodExecutionOrders);
    }
}

void RegisterRuntimeInitializeOnLoadCallbacks()
{
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    // Each constructed manager comes through here, so the test keeps a second instance from adding
    // the same callback again.
    if (!events.sceneLoadedBeforeAwake.IsRegistered(&OnBeforeSceneObjectsAwake))
        events.sceneLoadedBeforeAwake.Register(&OnBeforeSceneObjectsAwake);
    if (!events.sceneLoadedAfterAwake.IsRegistered(&OnAfterSceneObjectsAwake))
        events.sceneLoadedAfterAwake.Register(&OnAfterSceneObjectsAwake);
}

// Takes both callbacks off for all managers at once, since they share the one registration; a
// manager constructed afterwards puts them back.
void UnregisterRuntimeInitializeOnLoadCallbacks()
{
    EngineEventCallbacks& events = GetEngineEventCallbacks();
    events.sceneLoadedBeforeAwake.Unregister(&OnBeforeSceneObjectsAwake);
    events.sceneLoadedAfterAwake.Unregister(&OnAfterSceneObjectsAwake);
}
