// A serialized file from the data folder, loaded through the persistent manager whole, as a
// scene load reads its level file: the header, metadata, type trees, object table, references
// and every object's data through its class. Each input is a new file of a fresh manager.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/PersistentFileFuzzing.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/FileSystem.h"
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

// Build settings too old to play end the player on purpose; here the load just goes on.
void KeepRunning(int)
{
}

void InitializeOnce()
{
    if (!s_Folder.empty())
        return;
    InitializeObjectModelForFuzzing();
    SetBuildSettingsExitFunction(&KeepRunning);
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
    CreateAsyncReadManager();
    s_Folder = MakeScratchFolderForFuzzing("serialized-file");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeOnce();
    FuzzLoadFileThroughPersistentManager(s_Folder + "/level0", data, size);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    DataFolderDescription description;
    description.scenes = {"Assets/Main.nimbo", "Assets/Levels/Second.nimbo"};
    description.rootName = "Seed Root";
    if (!WriteDataFolder(folder.c_str(), description))
        std::exit(1);
}
