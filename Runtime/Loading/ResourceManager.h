#pragma once
// The project-wide list of assets the game loads by path at run time (class 147, manager slot
// 12, read with the global managers): each lower-case resource path maps to the objects stored
// under it, and each such object may have a record of the objects it depends on. The script
// calls that load by path find their candidates here, load a candidate's dependencies first and
// keep the candidate that fits the asked type.
//
// Main thread, except that a load being created reads the container and the dependency records.
// Dependency walks visit each object once, so any stored graph (cycles, self-references, records
// of id 0) terminates.
#include "Runtime/Loading/LoadingClassIDs.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"

#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr int32_t kResourceManagerClassID = LoadingClassPersistentID("ResourceManager");

// The objects one resource depends on.
struct ResourceManagerDependency
{
    PPtr<Object> m_Object;
    dynamic_array<PPtr<Object>> m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

class ResourceManager : public GlobalGameManager
{
public:
    // Ascending path; equal paths keep the order they were stored in. Searched by view, so a
    // look-up needs no string of its own.
    using Container = std::multimap<core::string, PPtr<Object>, std::less<>>;
    using range = std::pair<Container::const_iterator, Container::const_iterator>;

    ResourceManager(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // The entries whose path equals the given one lowered (ASCII only), in container order.
    range GetPathRange(const core::string& path) const;
    // The entries of a path that is lower case already.
    range GetLoweredPathRange(std::string_view lowered) const;
    range GetAll() const { return {m_Container.begin(), m_Container.end()}; }

    // Loads what the object depends on, its scripts before everything else; not the object.
    void PreloadDependencies(InstanceID id);
    // Appends the id and then, depth first, every dependency not in out yet.
    void CollectDependencies(InstanceID id, dynamic_array<InstanceID>& out) const;

    // Sorts the records by object instance id, as every read does; for records built in code.
    void SortDependentAssets();

    Container m_Container;
    std::vector<ResourceManagerDependency> m_DependentAssets;

    static TypeRecord s_TypeRecord;

private:
    const ResourceManagerDependency* FindDependencies(InstanceID id) const;
    void PreloadDependenciesPass(InstanceID id, bool scriptsOnly, std::set<InstanceID>& visited);
};

// The manager of slot 12; null before the global managers are loaded.
ResourceManager* GetResourceManager();

// The class of the object's managed object: a behaviour's script class, else the class the
// scripting host registered for its native type (or its nearest base); null when none.
ScriptingClassPtr GetManagedClassOfObject(const Object& object);

// The script calls that load by path. The type is the managed class asked for; an object fits
// when its managed class is that class, derives from it or implements it. A game object that does
// not fit itself answers its first component that does. '\' in the path counts as '/'.
// The one path rule of the three calls: '\' becomes '/'; letter case is left to the look-up.
core::string NormalizeResourcePath(const core::string& path);
// The entries a script's path names: the path rule, then the look-up in lower case.
ResourceManager::range FindResourcePath(const ResourceManager& resources, const core::string& path);
// The first entry of the path that fits, after its dependencies are loaded; null when none does.
Object* LoadResource(const core::string& path, ScriptingClassPtr type);
// Every fitting entry whose path lies in the folder (ignoring ASCII case, at a '/' boundary; an
// empty path takes all), in container order.
void LoadAllResources(const core::string& path, ScriptingClassPtr type, std::vector<Object*>& out);
