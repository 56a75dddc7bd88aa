// The resource manager as "globalgamemanagers" stores it, read with the stream readers (either
// byte order) or the tolerant reader over a stored tree, then asked what resource loads ask:
// every path's entries, all entries, and the dependencies of each entry, whose graph may hold
// cycles, self-references and records of id 0. The first input byte picks the reader: 0 native
// stream, 1 swapped stream, else a stored tree blob followed by the data.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <vector>

namespace
{
ResourceManager* NewManager()
{
    return static_cast<ResourceManager*>(
        Object::Produce(TypeOf<ResourceManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

template <typename Reader>
void StreamRead(ResourceManager& manager, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader source(bytes);
    Reader transfer(0);
    transfer.SetupRead(source, 0, bytes.size());
    manager.VirtualTransfer(transfer);
    transfer.EndRead();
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
    if (mode == 0 || mode == 1)
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        bytes.assign(cursor, end);
        if (mode == 0)
            StreamRead<StreamReadTransfer>(*manager, bytes);
        else
            StreamRead<SwappedStreamReadTransfer>(*manager, bytes);
    }
    else
    {
        TypeTree tree;
        if (tree.ReadBlob(cursor, end, false) && tree.GetNodeCount() != 0)
        {
            dynamic_array<uint8_t> bytes(kMemSerialization);
            bytes.assign(cursor, end);
            MemoryCacheReader source(bytes);
            SafeReadTransfer transfer;
            transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemSerialization).InitRead(source, 0, bytes.size());
            manager->VirtualTransfer(transfer);
            transfer.GetCachedReader().End();
        }
    }
    Query(*manager);
    DeleteObjectLocked(manager);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    ResourceManager* manager = SeedManager();
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    manager->VirtualTransfer(writer);
    writer.CompleteWriting();

    std::vector<uint8_t> stream{0};
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    WriteSeedFile(folder, "resources-stream", stream);

    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, manager, sizeof(ResourceManager));
    manager->VirtualTransfer(generate);
    ByteBuilder safe;
    safe.U8(2);
    WriteTypeTreeBlob(safe, tree);
    safe.Raw(bytes.data(), bytes.size());
    WriteSeedFile(folder, "resources-tree", safe.bytes);
    DeleteObjectLocked(manager);
}
