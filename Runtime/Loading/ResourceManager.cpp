/*
 * Loads objects by path at run time from two stored tables: lower-case paths with the objects
 * under them, and records of what an object depends on. A load turns the asked path into a look-up
 * key, walks the entries stored under it, preloads each candidate's dependencies and returns the
 * candidate, or one of its components, whose managed class fits. The folder call scans the whole
 * path table instead and collects what fits. The transfer fills both tables and sorts the records,
 * because the dependency walks find them by binary search.
 */
#include "Runtime/Loading/ResourceManager.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/TransferStdVector.h"

#include <algorithm>
#include <set>
#include <type_traits>

namespace
{
// One container entry as stored.
struct ResourcePair
{
    // Keys inside a multimap are const and cannot be read into, so entries pass through this
    // mutable pair in both directions.
    core::string first;
    PPtr<Object> second;

    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first", kMetaFlagAlignBytes);
        transfer.Transfer(second, "second");
    }
};
// The smallest stored entries: an empty path and a pointer; a pointer and an empty list.
constexpr size_t kMinResourcePairBytes = 4 + 4 + 8;
// Both minimums come to 16 bytes: 4 for the length of the string or list, and 4 + 8 for the
// pointer.
constexpr size_t kMinDependencyBytes = 4 + 8 + 4;

char ToLowerAscii(char c)
{
    // Bytes outside 'A' to 'Z', those of multi-byte characters included, come back unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The folder call's test: the path is a prefix of the key ignoring ASCII case, ending at a '/'
// of the key, at its end, or with a '/' of its own.
bool IsInFolder(const core::string& key, const core::string& folder)
{
    if (folder.empty())
        return true;
    if (key.size() < folder.size())
        return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (ToLowerAscii(key[i]) != ToLowerAscii(folder[i]))
            return false;
    // With the folder "ui", the keys "ui" and "ui/icon" are inside and "uikit" is not, since its
    // next character is 'k'. The size comparison comes first, so key[folder.size()] is read only
    // when the key is longer than the folder.
    return key.size() == folder.size() || key[folder.size()] == '/' || folder.back() == '/';
}

// The object itself, or its id resolved through the persistent manager; null when neither.
Object* ResolveResource(InstanceID id)
{
    // Id 0 is the null reference and never reaches the persistent manager.
    if (id == 0)
        return nullptr;
    if (Object* loaded = Object::IDToPointer(id))
        return loaded;
    return LoadPersistentObjectByInstanceID(id);
}

// Judged without loading a dependency that is not loaded yet.
bool IsMonoScript(InstanceID id)
{
    if (Object* loaded = Object::IDToPointer(id))
        return loaded->GetTypeRecord() == TypeOf<MonoScript>();
    PathTablePersistentManager* manager = GetPersistentManager();
    return manager != nullptr && manager->GetSerializedClassOfInstanceID(id) == TypeOf<MonoScript>();
}

// The object when its managed class fits, else a game object's first fitting component.
Object* FittingObject(Object& object, ScriptingClassPtr type)
{
    // The object itself goes before its components, so asking for the class of a game object
    // yields that object without a look at what it carries.
    if (ScriptingClassIsOrDerivesFrom(GetManagedClassOfObject(object), type))
        return &object;
    if (!object.IsDerivedFrom(*TypeOf<GameObject>()))
        return nullptr;
    const GameObject& go = static_cast<const GameObject&>(object);
    for (int i = 0; i < go.GetComponentCount(); ++i)
    {
        Component& component = go.GetComponentAtIndex(i);
        if (ScriptingClassIsOrDerivesFrom(GetManagedClassOfObject(component), type))
            return &component;
    }
    return nullptr;
}
} // namespace

ScriptingClassPtr GetManagedClassOfObject(const Object& object)
{
    if (object.IsDerivedFrom(*TypeOf<MonoBehaviour>()))
        if (ScriptingClassPtr klass = static_cast<const MonoBehaviour&>(object).GetScriptingClass())
            return klass;
    return GetScriptingClassForTypeIndex(object.GetRuntimeTypeIndex());
}

ResourceManager::ResourceManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

void ResourceManager::SortDependentAssets()
{
    // The sort is stable so that, of several records with the same object id, the first one stored
    // stays in front, which is the one FindDependencies returns.
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(),
                     [](const ResourceManagerDependency& a, const ResourceManagerDependency& b)
                     { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); });
}

template <typename TransferFunction>
void ResourceManager::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        // Remapping concerns object references only, so the pointers are visited in place and the
        // paths are passed over.
        for (auto& entry : m_Container)
            transfer.Transfer(entry.second, "second");
        for (ResourceManagerDependency& record : m_DependentAssets)
        {
            transfer.Transfer(record.m_Object, "m_Object");
            for (PPtr<Object>& dependency : record.m_Dependencies)
                transfer.Transfer(dependency, "data");
        }
    }
    else
    {
        std::vector<ResourcePair> pairs;
        if constexpr (TransferFunction::IsWriting())
            for (const auto& [path, object] : m_Container)
                pairs.push_back({path, object});
        const bool containerStored = TransferStdVector<kMinResourcePairBytes>(transfer, pairs, "m_Container", "map");
        // If the field was not in the data, the container keeps the entries it has instead of
        // being emptied.
        if constexpr (TransferFunction::IsReading())
            if (containerStored)
            {
                m_Container.clear();
                // A multimap inserts behind equal keys, so equal paths keep their stored order.
                for (ResourcePair& pair : pairs)
                    m_Container.emplace(std::move(pair.first), pair.second);
            }

        TransferStdVector<kMinDependencyBytes>(transfer, m_DependentAssets, "m_DependentAssets", "vector");
        // Stored order need not follow the instance ids, and FindDependencies gives wrong answers
        // on unsorted records.
        if constexpr (TransferFunction::IsReading())
            SortDependentAssets();
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(ResourceManager, "ResourceManager")

// Runs f with the path's look-up key: lower case (ASCII only), '\\' as '/' when asked. Short keys
// are made on the stack, as nearly every resource path is.
template <typename F>
ResourceManager::range WithLookupKey(const core::string& path, bool forwardSlashes, F f)
{
    // "UI\Icon" becomes "ui/icon" with forwardSlashes set and "ui\icon" without it.
    auto keyChar = [forwardSlashes](char c) { return forwardSlashes && c == '\\' ? '/' : ToLowerAscii(c); };
    char buffer[256];
    // A path of exactly 256 bytes still fits, because the view carries its length and no
    // terminator is written.
    if (path.size() <= sizeof(buffer))
    {
        std::transform(path.begin(), path.end(), buffer, keyChar);
        // The key exists only while f runs, so f may return iterators into the container but
        // nothing that points into the key.
        return f(std::string_view(buffer, path.size()));
    }
    core::string key(path.size(), '\0');
    std::transform(path.begin(), path.end(), key.begin(), keyChar);
    return f(std::string_view(key));
}

ResourceManager::range ResourceManager::GetPathRange(const core::string& path) const
{
    // Backslashes are kept here; FindResourcePath is the look-up that turns them into slashes.
    return WithLookupKey(path, false, [this](std::string_view key) { return GetLoweredPathRange(key); });
}

ResourceManager::range ResourceManager::GetLoweredPathRange(std::string_view lowered) const
{
    // One descent: a path has one entry or a few, so its end is found by stepping.
    const Container::const_iterator first = m_Container.lower_bound(lowered);
    // Without a match, both ends stay at the lower_bound position and the range is empty.
    Container::const_iterator last = first;
    while (last != m_Container.end() && std::string_view(last->first) == lowered)
        ++last;
    return {first, last};
}

// Needs m_DependentAssets sorted by instance id. The result points into that vector, so it holds
// only until the vector is changed or sorted again.
const ResourceManagerDependency* ResourceManager::FindDependencies(InstanceID id) const
{
    auto it = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), id,
                               [](const ResourceManagerDependency& record, InstanceID key)
                               { return record.m_Object.GetInstanceID() < key; });
    return it != m_DependentAssets.end() && it->m_Object.GetInstanceID() == id ? &*it : nullptr;
}

// With A depending on B and C, and B on D, the objects are resolved in the order B, D, C. A itself
// is walked but not resolved, unless some record in the walk names it as a dependency.
void ResourceManager::PreloadDependenciesPass(InstanceID id, bool scriptsOnly, std::set<InstanceID>& visited)
{
    // Each dependency is loaded and then walked before the next one, as a recursion would; the
    // frames live on the heap so a long stored chain cannot exhaust the native stack.
    struct Frame
    {
        const ResourceManagerDependency* record;
        size_t next;
    };
    std::vector<Frame> frames;
    const auto enter = [&](InstanceID current)
    {
        if (visited.count(current) != 0)
            return;
        // An id without a record has nothing to walk, so it is neither marked as visited nor given
        // a frame.
        const ResourceManagerDependency* record = FindDependencies(current);
        if (record == nullptr)
            return;
        visited.insert(current);
        frames.push_back({record, 0});
    };
    enter(id);
    while (!frames.empty())
    {
        Frame& frame = frames.back();
        if (frame.next == frame.record->m_Dependencies.size())
        {
            frames.pop_back();
            continue;
        }
        // The index moves on before enter() runs: pushing a frame may reallocate the vector, after
        // which this reference must not be used.
        const InstanceID dependency = frame.record->m_Dependencies[frame.next++].GetInstanceID();
        // The script pass skips loading other dependencies but still enters them below, so scripts
        // further down the graph are reached too.
        if (dependency != 0 && (!scriptsOnly || IsMonoScript(dependency)))
            ResolveResource(dependency);
        enter(dependency);
    }
}

void ResourceManager::PreloadDependencies(InstanceID id)
{
    std::set<InstanceID> visited;
    PreloadDependenciesPass(id, true, visited);
    // The first pass has marked the starting id, so without clearing the set the second pass would
    // end at once.
    visited.clear();
    PreloadDependenciesPass(id, false, visited);
}

// The out list doubles as the visited set: an id already in it is neither appended again nor
// walked, even when it was there before the call.
void ResourceManager::CollectDependencies(InstanceID id, dynamic_array<InstanceID>& out) const
{
    dynamic_array<InstanceID> pending(kMemTempAlloc);
    pending.push_back(id);
    while (!pending.empty())
    {
        const InstanceID current = pending.back();
        pending.pop_back();
        if (std::find(out.begin(), out.end(), current) != out.end())
            continue;
        out.push_back(current);
        // Pushed last to first because the list is a stack: for the dependencies B, C, C goes in
        // first and B is popped next.
        if (const ResourceManagerDependency* record = FindDependencies(current))
            for (size_t i = record->m_Dependencies.size(); i-- > 0;)
                pending.push_back(record->m_Dependencies[i].GetInstanceID());
    }
}

ResourceManager* GetResourceManager()
{
    Object* manager = GetManagerFromContext(kManagerResourceManager);
    // The type is checked before the cast, so a slot holding another kind of object reads as no
    // manager.
    return manager != nullptr && manager->IsDerivedFrom(*TypeOf<ResourceManager>())
               ? static_cast<ResourceManager*>(manager)
               : nullptr;
}

core::string NormalizeResourcePath(const core::string& path)
{
    core::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

ResourceManager::range FindResourcePath(const ResourceManager& resources, const core::string& path)
{
    // Slashes and case are converted in one go, so short paths need no normalized string of their
    // own.
    return WithLookupKey(path, true,
                         [&resources](std::string_view key) { return resources.GetLoweredPathRange(key); });
}

Object* LoadResource(const core::string& path, ScriptingClassPtr type)
{
    ResourceManager* resources = GetResourceManager();
    if (resources == nullptr)
        return nullptr;
    const ResourceManager::range entries = FindResourcePath(*resources, path);
    for (auto it = entries.first; it != entries.second; ++it)
    {
        const InstanceID id = it->second.GetInstanceID();
        if (id == 0)
            continue;
        // An entry that is neither loaded nor loadable is passed over here, before any work goes
        // into its dependencies.
        if (Object::IDToPointer(id) == nullptr)
        {
            PathTablePersistentManager* manager = GetPersistentManager();
            if (manager == nullptr || !manager->CanLoadObject(id))
                continue;
        }
        resources->PreloadDependencies(id);
        Object* object = ResolveResource(id);
        if (object == nullptr)
            continue;
        // Several objects may share one path, so a candidate of the wrong class does not end the
        // search; the next entry is tried.
        if (Object* fitting = FittingObject(*object, type))
            return fitting;
    }
    return nullptr;
}

void LoadAllResources(const core::string& path, ScriptingClassPtr type, std::vector<Object*>& out)
{
    ResourceManager* resources = GetResourceManager();
    if (resources == nullptr)
        return;
    // Letter case can stay as it is, because IsInFolder lowers both sides while comparing.
    const core::string folder = NormalizeResourcePath(path);
    const ResourceManager::range entries = resources->GetAll();
    // The cost grows with the whole table, not with the size of the folder.
    for (auto it = entries.first; it != entries.second; ++it)
    {
        if (!IsInFolder(it->first, folder))
            continue;
        const InstanceID id = it->second.GetInstanceID();
        Object* object = ResolveResource(id);
        if (object == nullptr)
            continue;
        resources->PreloadDependencies(id);
        // An entry adds at most one object: a game object with several fitting components
        // contributes just the first.
        if (Object* fitting = FittingObject(*object, type))
            out.push_back(fitting);
    }
}
