// Script and text assets as "globalgamemanagers.assets" holds them: the text bytes and path of a
// text asset, the three names, order and hash of a script and the oldest assembly identifier,
// read through the persistent manager (which also runs each script's awake and so its record
// rebuild) from a file of our own writer. Each input is a new file of a fresh persistent manager.
// No runtime is bound: a script resolves no class and gets the missing-class record.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/PersistentFileFuzzing.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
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

// Build settings of a version too old to play end the player; here the input is only refused.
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
    s_Folder = MakeScratchFolderForFuzzing("script-assets");
    SetCurrentDirectoryPath(s_Folder.c_str());
}

template <typename T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

// The layout our builder gives the global managers' assets: the PreloadData at 1, scripts after
// it, here with a text asset as well.
void WriteAssets(const std::string& folder, const char* name, const std::vector<std::pair<const char*, const char*>>& scripts,
                 const core::string& text)
{
    PreloadData* preload = Produce<PreloadData>();
    SerializedFileBuilder file;
    file.AddObject(kPreloadDataLocalIdentifier, *preload);
    std::vector<Object*> made{preload};
    int64_t next = kFirstMonoScriptLocalIdentifier;
    for (const auto& script : scripts)
    {
        MonoScript* object = Produce<MonoScript>();
        object->Init("", script.first, script.second, "Assembly - Scripts.dll", false);
        object->SetExecutionOrder(static_cast<int32_t>(next) * 10);
        file.AddObject(next++, *object);
        made.push_back(object);
    }
    if (!text.empty())
    {
        TextAsset* asset = Produce<TextAsset>();
        asset->SetName("Notes");
        asset->SetScript(text, true);
        asset->SetPathName("Assets/Notes.txt");
        file.AddObject(next++, *asset);
        made.push_back(asset);
    }
    WriteSeedFile(folder, name, file.Build());
    for (Object* object : made)
        DestroyObjectChecked(object, true);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeOnce();
    FuzzLoadFileThroughPersistentManager(s_Folder + "/globalgamemanagers.assets", data, size);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    WriteAssets(folder, "two-scripts", {{"Player", "Game"}, {"Enemy", ""}}, "");
    WriteAssets(folder, "scripts-and-text", {{"Player", "Game"}}, core::string("line one\nline two\0\xff", 19));
    WriteAssets(folder, "preload-only", {}, "");
}
