#pragma once
// What the fuzz targets of a whole serialized file share: the input written to a file of the
// target's folder, loaded by a fresh persistent manager as the player loads it, and everything
// it made destroyed again, so each input starts from nothing.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

inline void FuzzLoadFileThroughPersistentManager(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    PathTablePersistentManager* manager = NIMBO_NEW(PathTablePersistentManager, kMemManager);
    PersistentManager* previous = SetPersistentManager(manager);
    manager->LoadFileCompletely(path.c_str());
    std::set<Object*> loaded;
    manager->GetLoadedObjectsOfFile(path.c_str(), loaded);
    for (Object* object : loaded)
        DeleteObjectLocked(object);
    SetPersistentManager(previous);
    NIMBO_DELETE(manager, kMemManager);
    std::remove(path.c_str());
}
