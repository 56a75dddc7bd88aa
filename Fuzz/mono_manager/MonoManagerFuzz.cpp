// The scripting manager's stored form as "globalgamemanagers" holds it: the script set, the
// assembly names and the version-1 custom assemblies, read through the persistent manager (which
// also runs the manager's awake and so its assembly reload) from a file of our own writer. Each
// input is a new file of a fresh persistent manager. No runtime is bound here: the reload ends at
// the missing engine assembly, so what is exercised is our reader and the reload's bookkeeping,
// not the runtime's image loader.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/PersistentFileFuzzing.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace
{
std::string s_Folder;

void InitializeOnce()
{
    if (!s_Folder.empty())
        return;
    InitializeObjectModelForFuzzing();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
    CreateAsyncReadManager();
    s_Folder = MakeScratchFolderForFuzzing("mono-manager");
    // Assembly names resolve below the data folder, as in the player.
    SetCurrentDirectoryPath(s_Folder.c_str());
}

void WriteManagers(const std::string& folder, const char* name, const std::vector<core::string>& names, int scripts)
{
    MonoManager* manager = static_cast<MonoManager*>(
        Object::Produce(TypeOf<MonoManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    manager->SetAssemblyNames(names);
    std::vector<MonoScript*> made;
    for (int i = 0; i < scripts; ++i)
    {
        made.push_back(static_cast<MonoScript*>(
            Object::Produce(TypeOf<MonoScript>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked)));
        manager->RegisterScript(*made.back());
    }
    SerializedFileBuilder file;
    file.AddObject(kMonoManagerLocalIdentifier, *manager);
    for (size_t i = 0; i < made.size(); ++i)
        file.AddObject(100 + static_cast<int64_t>(i), *made[i]);
    const std::vector<uint8_t> bytes = file.Build();
    WriteSeedFile(folder, name, bytes);
    for (MonoScript* script : made)
        DestroyObjectChecked(script, true);
    DestroyObjectChecked(manager, true);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeOnce();
    FuzzLoadFileThroughPersistentManager(s_Folder + "/globalgamemanagers", data, size);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    WriteManagers(folder, "engine-and-game", {"NimboEngine.dll", "", "Assembly - Scripts.dll"}, 2);
    WriteManagers(folder, "engine-only", {"NimboEngine.dll"}, 0);
    WriteManagers(folder, "empty", {}, 0);
    WriteManagers(folder, "climbing-names", {"NimboEngine.dll", "", "../../outside.dll", "sub/dir.dll"}, 1);
}
