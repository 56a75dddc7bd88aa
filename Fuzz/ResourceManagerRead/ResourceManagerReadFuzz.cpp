// The resource manager as "globalgamemanagers" stores it, read with the stream readers (either
// byte order) or the tolerant reader over a stored tree, then asked what resource loads ask:
// every path's entries, all entries, and the dependencies of each entry, whose graph may hold
// cycles, self-references and records of id 0. The first input byte picks the reader: 0 native
// stream, 1 swapped stream, else a stored tree blob followed by the data.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Loading/ResourceManager.h"

#include <vector>

namespace
{
ResourceManager* NewManager()
{
    return static_cast<ResourceManager*>(
        Object::Produce(TypeOf<ResourceManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

void Query(const ResourceManager& manager)
{
    dynamic_array<InstanceID> collected(kMemTempAlloc);
    size_t entries = 0;
    for (auto [it, end] = manager.GetAll(); it != end; ++it, ++entries)
    {
        manager.GetPathRange(it->first);
        collected.clear();
        manager.CollectDependencies(it->second.GetInstanceID(), collected);
    }
    for (const ResourceManagerDependency& record : manager.m_DependentAssets)
    {
        collected.clear();
        manager.CollectDependencies(record.m_Object.GetInstanceID(), collected);
    }
    manager.GetPathRange("Textures/Wall");
    manager.GetPathRange("");
}

ResourceManager* SeedManager()
{
    ResourceManager* manager = NewManager();
    manager->m_Container.emplace("textures/wall", PPtr<Object>::FromInstanceID(2));
    manager->m_Container.emplace("textures/wall", PPtr<Object>::FromInstanceID(4));
    manager->m_Container.emplace("prefabs/hero", PPtr<Object>::FromInstanceID(6));
    const auto depends = [&](InstanceID object, std::initializer_list<InstanceID> dependencies)
    {
        ResourceManagerDependency& record = manager->m_DependentAssets.emplace_back();
        record.m_Object = PPtr<Object>::FromInstanceID(object);
        for (InstanceID dependency : dependencies)
            record.m_Dependencies.push_back(PPtr<Object>::FromInstanceID(dependency));
    };
    depends(2, {8, 0, 10});
    depends(8, {8, 10});
    depends(10, {2});
    depends(0, {6});
    return manager;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    ResourceManager* manager = NewManager();
    FuzzReadObject(*manager, mode, cursor, end);
    Query(*manager);
    DeleteObjectLocked(manager);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    ResourceManager* manager = SeedManager();
    WriteObjectFuzzSeeds(folder, "resources", *manager, sizeof(ResourceManager));
    DeleteObjectLocked(manager);
}
