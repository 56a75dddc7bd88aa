// A bundle handed to LoadFromMemory by a script: the bytes are converted into a memory folder,
// opened, mounted under "archive:/", their serialized files registered and checked and the bundle
// object made; whatever loaded is unloaded again, so each input starts from nothing.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/Scripting/TextAsset.h"
#include "Runtime/ScriptingAPI/AssetBundleBindings.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// Loads each input as a bundle, lists its asset names if that succeeds, and unloads it. The
// process-wide services behind this are set up on the first input and kept for later ones, with
// the scratch folder's path doubling as the mark that setup has run. Seed writing is a separate
// path: it builds small serialized files from live objects, wraps them in several container
// layouts, and adds bundles from the data-folder builder.
std::string s_Folder;

void InitializeOnce()
{
    if (!s_Folder.empty())
        return;
    InitializeObjectModelForFuzzing();
    // A file system or persistent manager that is already installed is kept, not replaced.
    if (GetFileSystem() == nullptr)
        SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
    CreateAsyncReadManager();
    // The path must be set before the persistent manager is created from it, and once it is
    // non-empty later calls return at the top.
    s_Folder = MakeScratchFolderForFuzzing("bundle-load");
    if (GetPersistentManager() == nullptr)
        CreatePersistentManager(s_Folder.c_str());
}

// The object is produced registered, and the caller must delete it; this file does so with
// DeleteObjectLocked. The cast is unchecked but matches, because the type record comes from the
// same T.
template <typename T>
T* Make()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

// A bundle file as our writers make it: the bundle, a script and its main asset.
std::vector<uint8_t> SeedFile(bool withBundle, bool typeTrees)
{
    AssetBundle* bundle = Make<AssetBundle>();
    MonoScript* script = Make<MonoScript>();
    PreloadData* hero = Make<PreloadData>();
    hero->SetName("hero");
    bundle->m_AssetBundleName.assign("seed", kMemString);
    bundle->m_PreloadTable.push_back(PPtr<Object>(hero));
    // The slice starts at preload entry 0 and is 1 long, so it covers just the hero pushed above.
    // The container and the main asset share this record.
    const AssetInfo info{0, 1, PPtr<Object>(hero)};
    bundle->m_Container.emplace("assets/hero.prefab", info);
    bundle->m_MainAsset = info;
    SerializedFileBuilder file;
    file.SetTypeTrees(typeTrees);
    // Without the bundle, id 1 is simply absent; the script and hero keep ids 2 and 3.
    if (withBundle)
        file.AddObject(1, *bundle);
    file.AddObject(2, *script);
    file.AddObject(3, *hero);
    std::vector<uint8_t> bytes = file.Build();
    // The objects go only after Build has produced the bytes. The bundle is deleted even when it
    // was not added to the file, since it is made either way.
    DeleteObjectLocked(bundle);
    DeleteObjectLocked(script);
    DeleteObjectLocked(hero);
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeOnce();
    // The loader takes a 32-bit size. Without this check the cast below would wrap, and
    // 0x100000001 bytes would be passed as 1.
    if (size > 0xFFFFFFFFu)
        return 0;
    // A null result means nothing was loaded, so there is nothing to query or unload.
    if (AssetBundle* bundle = AssetBundle_LoadFromMemory(data, static_cast<uint32_t>(size), 0))
    {
        AssetBundle_GetAllAssetNames(bundle);
        AssetBundle_Unload(bundle, true);
    }
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    const std::vector<uint8_t> file = SeedFile(true, true);
    archivetest::Options lzma;
    lzma.blockType = kCompressionLzma;
    lzma.streamed = true;
    archivetest::Options small;
    // Small blocks split the same file into more pieces than the default layout does.
    small.blockSize = 512;
    WriteSeedFile(folder, "lz4", archivetest::BuildArchive({{"CAB-seed", file}}));
    WriteSeedFile(folder, "lz4-small-blocks", archivetest::BuildArchive({{"CAB-seed", file}}, small));
    WriteSeedFile(folder, "lzma-streamed", archivetest::BuildArchive({{"CAB-seed", file}}, lzma));
    WriteSeedFile(folder, "legacy-web", archivetest::BuildLegacyWeb({{"CAB-seed", file}}, false));
    WriteSeedFile(folder, "no-type-trees", archivetest::BuildArchive({{"CAB-seed", SeedFile(true, false)}}));
    WriteSeedFile(folder, "no-bundle-object", archivetest::BuildArchive({{"BuildPlayer-x.sharedAssets", SeedFile(false, true)}}));
    // The same serialized bytes, but with node flags given as 0 instead of the default.
    WriteSeedFile(folder, "no-serialized-file", archivetest::BuildArchive({{"data", file, 0}}));
    WriteSeedFile(folder, "two-files",
                  archivetest::BuildArchive({{"CAB-seed", file}, {"CAB-seed.resS", archivetest::PatternBytes(300, 1), 0},
                                             {"CAB-other", SeedFile(false, true)}}));

    // The data-folder builder's own bundles, whole and cut short at every part of the layout: in
    // the header, in the block info, in the block and just before the end.
    if (GetFileSystem() == nullptr)
        SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
    // The text asset must outlive the first BuildAssetBundleBytes call, which reads it through the
    // asset list; the scenes bundle lists only a path.
    TextAsset* text = Make<TextAsset>();
    text->SetName("readme");
    text->SetScriptText("A seed's text.");
    DataFolderAssetBundle written;
    written.name = "seed.bundle";
    written.assets = {{"assets/seed/readme.txt", text}};
    const std::vector<uint8_t> built = BuildAssetBundleBytes(written);
    DataFolderAssetBundle scenes;
    scenes.name = "scenes.bundle";
    scenes.scenePaths = {"assets/scenes/seed.nimbo"};
    const std::vector<uint8_t> streamedScenes = BuildAssetBundleBytes(scenes);
    DeleteObjectLocked(text);
    WriteSeedFile(folder, "builder", built);
    WriteSeedFile(folder, "builder-streamed-scenes", streamedScenes);
    // For a 1000-byte bundle the cuts are 20, 46, 60, 500, 984 and 999. For one under 16 bytes,
    // the subtraction of 16 wraps to a huge size_t, which the check below skips along with any
    // fixed cut past the end.
    for (const size_t cut : {size_t(20), size_t(46), size_t(60), built.size() / 2, built.size() - 16, built.size() - 1})
        if (cut < built.size())
            WriteSeedFile(folder, "builder-truncated-" + std::to_string(cut),
                          std::vector<uint8_t>(built.begin(), built.begin() + static_cast<std::ptrdiff_t>(cut)));
}
