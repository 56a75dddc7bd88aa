// The Resources script calls over the real runtime, started the way the player starts it: a data
// folder our builder writes, the manager read from "globalgamemanagers" and its awake loading
// the assemblies and binding the internal calls; the resource manager read with the global
// managers and the built-in resources from the remapped built-in file.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/TextAsset.h"
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/ResourceStandInsTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The global environment writes a data folder, starts the scripting runtime on it and loads the
// managers once for the whole executable. Tests then call methods of the Probe script class
// through the fixture's helpers and compare instance IDs, since a wrapper and a file entry can
// both be turned into one. An exception inside a probe does not come back with the result: Raised
// fetches it afterwards and clears it. A test that expects a null result therefore also asks
// Raised, to tell a refusal from a load that found nothing.
constexpr const char* kProbe = "Assembly - Probe.dll";
std::string s_Root;
std::string s_Data;
// Names the written resource file and is also the key with which IDOf looks up its objects, so
// both uses need the same spelling.
core::string s_ResourceFile;
FileSystem* s_FileSystem = nullptr;
// Stays null when SetUp stops early, which TearDown checks.
BuiltinResourceManager* s_Builtins = nullptr;

core::string DataFolder()
{
    return s_Data.c_str();
}

class ResourcesEnvironment : public ::testing::Environment
{
public:
    // Each ASSERT leaves SetUp at once, because the later steps need the earlier ones. GoogleTest
    // still calls TearDown then, so that method must cope with a setup that is only partly done.
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        s_FileSystem = NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile));
        SetFileSystem(s_FileSystem);
        std::string pattern = TemporaryPath("nimbo-resourceslive-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        // mkdtemp replaces the X characters inside pattern itself, so the real folder name can
        // only be copied after the call.
        s_Root = pattern;
        s_Data = s_Root + "/Game_Data";
        SetScriptingDataFolderFunction(&DataFolder);

        DataFolderDescription description;
        description.scripting.enabled = true;
        description.scripting.runtimeLibrary = MONO_SHIM_PATH;
        description.scripting.corlib = MONO_CORLIB_PATH;
        description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
        description.scripting.gameAssemblies = {PROBE_ASSEMBLY_PATH};
        // Found by name through the folder's ScriptMapper (ShaderLiveTests.cpp).
        description.shaders.push_back(ShaderBuilder::BuildGLShader("Live/Found", "#version 330\n"));
        // Declares a colour and a texture for the material script calls (MaterialLiveTests.cpp).
        ShaderBuilder::BuiltShader lit = ShaderBuilder::BuildGLShader("Live/Lit", "#version 330\n");
        // The properties have to be filled in before the push_back below, which copies the shader
        // into the description.
        lit.parsedForm.m_PropInfo.m_Props = {
            ShaderBuilder::MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1),
            ShaderBuilder::MakeTextureProperty("_MainTex", "Albedo", "white", 2)};
        description.shaders.push_back(lit);
        // The writer's console output is captured and dropped. The capture ends before the result
        // is asserted, so a failure does not leave it running.
        testing::internal::CaptureStdout();
        core::string error;
        const bool written = WriteDataFolder(s_Data.c_str(), description, &error);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(written) << error.c_str();
        // Writing the folder has to leave the runtime loaded in this process, as everything after
        // this point relies on it.
        ASSERT_TRUE(IsScriptingRuntimeLoaded());

        s_ResourceFile = (s_Data + "/resources.assets").c_str();
        ASSERT_TRUE(WriteResourceTestFile(s_ResourceFile, error)) << error.c_str();
        // WriteDataFolder made the data folder, but the built-in file goes into a subfolder that
        // may not exist yet.
        ASSERT_TRUE(CreateDirectoryWithParents((s_Data + "/Resources").c_str()));
        ASSERT_TRUE(WriteBuiltinResourceTestFile((s_Data + "/Resources/nimbo default resources").c_str(), error))
            << error.c_str();

        SetCurrentDirectoryPath(s_Data.c_str());
        CreateAsyncReadManager();
        CreatePersistentManager(s_Data.c_str());
        testing::internal::CaptureStdout();
        // Asking for the object by its file and local identifier is what reads the manager from
        // disk. Its awake loads the assemblies and binds the internal calls, so script classes are
        // usable only from here on.
        Object* manager = InstanceIDToObject(GetPersistentManager()->GetInstanceIDFromPathAndFileID(
            (s_Data + "/globalgamemanagers").c_str(), kMonoManagerLocalIdentifier));
        testing::internal::GetCapturedStdout();
        ASSERT_NE(manager, nullptr);
        // The global accessor must give the very object that was read, not a second manager.
        ASSERT_EQ(GetMonoManager(), manager);

        GetManagerContext().InitializeTypes();
        // The last argument is a bit mask in which only the bit of the resource manager is set.
        // The manager is then checked for, as the tests cannot load by path without it.
        ASSERT_TRUE(LoadGameManagersAndPreloadData(error, s_ResourceFile.c_str(),
                                                   (s_Data + "/globalgamemanagers.assets").c_str(),
                                                   1 << kManagerResourceManager))
            << error.c_str();
        ASSERT_NE(GetResourceManager(), nullptr);

        CreateBuiltinResourceManager();
        s_Builtins = GetBuiltinResourceManager();
        ASSERT_NE(s_Builtins, nullptr);
        s_Builtins->RegisterBuiltinResources();
    }

    // Takes things down in dependency order: the built-in resources while their manager still
    // exists, the preload manager next, then the scripting runtime, and the folder at the very
    // end.
    void TearDown() override
    {
        if (s_Builtins != nullptr)
            s_Builtins->UnloadAll();
        DestroyBuiltinResourceManager();
        // The loading thread a request started must be gone before the runtime shuts down.
        StopPreloadManager();
        DestroyPreloadManager();
        // The runtime is missing when SetUp failed before or while writing the folder.
        if (IsScriptingRuntimeLoaded())
        {
            ShutdownScriptingRuntime();
            UnloadScriptingRuntime();
        }
        SetScriptingDataFolderFunction(nullptr);
        fs::remove_all(s_Root);
    }
};
// Registered during static initialisation. GoogleTest takes ownership of the environment, so
// nothing here deletes it.
const ::testing::Environment* const s_Environment = ::testing::AddGlobalTestEnvironment(new ResourcesEnvironment);

class ResourcesLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetResourceManager(), nullptr);
        // Throws away an exception that an earlier test may have left behind, so that the first
        // check in a test sees only its own calls.
        Raised();
    }

    // All names are looked up in the engine assembly under "NimboEngine", the marker interface
    // included. An unknown name fails the test with that name in the message.
    static ScriptingTypePtr Type(const char* name)
    {
        ScriptingClassHandle klass = GetScriptingClass(kEngineAssemblyName, "NimboEngine", name);
        EXPECT_NE(klass, nullptr) << name;
        return ScriptingClassGetSystemType(klass);
    }
    // Turns an object's number inside the resource file into the instance ID it has in this
    // process. The expected values are built this way because instance IDs are not fixed.
    static InstanceID IDOf(int64_t localIdentifier)
    {
        return GetPersistentManager()->SerializedObjectKeyToInstanceID(s_ResourceFile, localIdentifier);
    }
    // A null wrapper gives 0, which the load cases without a match rely on.
    static InstanceID IDOfWrapper(ScriptingObjectPtr wrapper) { return ScriptingObjectToInstanceID(wrapper); }

    // What the last probe call raised ("Class: message"), then forgotten.
    static std::string Raised()
    {
        // The probe hands out the stored text and resets it, so a second call without a new
        // exception gives the empty string.
        ScriptingInvocation take(kProbe, "", "Probe", "TakeRaised");
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(take.Invoke())).c_str();
    }
    // A null type is passed on as a null argument, which lets a test check how the script call
    // refuses it. The result is null both for a refusal and for a missing asset.
    static ScriptingObjectPtr Load(const char* path, ScriptingTypePtr type)
    {
        ScriptingInvocation call(kProbe, "", "Probe", "Load");
        call.AddString(path);
        call.AddObject(reinterpret_cast<ScriptingObjectPtr>(type));
        return call.Invoke();
    }
    static std::vector<InstanceID> LoadAll(const char* path, ScriptingTypePtr type)
    {
        ScriptingInvocation call(kProbe, "", "Probe", "LoadAll");
        // A null path needs its own way in, since AddString takes characters while AddStringObject
        // can pass a null string reference.
        if (path != nullptr)
            call.AddString(path);
        else
            call.AddStringObject(nullptr);
        call.AddObject(reinterpret_cast<ScriptingObjectPtr>(type));
        ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
        std::vector<InstanceID> ids;
        // The order of the script array is kept, and the comparisons depend on it. A refused call
        // gives an empty vector just like a search without a match, so only Raised tells them
        // apart.
        for (size_t i = 0; i < GetScriptingArrayLength(array); ++i)
            ids.push_back(IDOfWrapper(ScriptingArrayGetRef(array, i)));
        return ids;
    }
    // The type comes before the path here, the reverse of Load.
    static ScriptingObjectPtr Builtin(ScriptingTypePtr type, const char* path)
    {
        ScriptingInvocation call(kProbe, "", "Probe", "GetBuiltinResource");
        call.AddObject(reinterpret_cast<ScriptingObjectPtr>(type));
        call.AddString(path);
        return call.Invoke();
    }
};

TEST_F(ResourcesLive, LoadPicksTheEntryWhoseManagedClassFitsInterfacesIncluded)
{
    struct Case
    {
        const char* path;
        const char* type;
        int64_t expected; // 0: null
    };
    // One path can hold several assets, and the type decides between them: "textures/wall" gives
    // the sprite for Sprite and for the interface, but the texture for Object, which both would
    // fit. Case and the direction of slashes in the asked path make no difference. "Upper/Case"
    // finds nothing.
    const Case cases[] = {
        {"Textures/Wall", "Sprite", kWallSprite},
        {"textures\\wall", "Texture", kWallTexture},
        {"textures/wall", "Object", kWallTexture},
        {"textures/wall", "IProbeMarker", kWallSprite},
        {"textures/wall", "Font", 0},
        {"prefabs/hero", "Transform", kHeroTransform},
        {"Upper/Case", "Object", 0},
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        EXPECT_EQ(IDOfWrapper(Load(c.path, Type(c.type))), c.expected != 0 ? IDOf(c.expected) : 0)
            << c.path << " as " << c.type;
        // Checked inside the loop so that an exception is charged to its own case and does not
        // carry over to the next.
        EXPECT_EQ(Raised(), "");
    }
    EXPECT_EQ(log.Count(), 0u);

    // A null type is an error and not a wildcard: it raises, while the misses above stay silent.
    EXPECT_EQ(Load("textures/wall", nullptr), nullptr);
    EXPECT_EQ(Raised(), "System.NullReferenceException: (null)");
}

TEST_F(ResourcesLive, LoadAllTakesAFolderAndRefusesANullPath)
{
    // Both textures of the folder are listed, floor before wall.
    EXPECT_EQ(LoadAll("textures", Type("Texture")), (std::vector<InstanceID>{IDOf(kFloorTexture), IDOf(kWallTexture)}));
    // A folder has to match as a whole name, so "tex" does not take in "textures".
    EXPECT_EQ(LoadAll("tex", Type("Object")), std::vector<InstanceID>{});
    EXPECT_EQ(LoadAll("", Type("Sprite")), std::vector<InstanceID>{IDOf(kWallSprite)});
    EXPECT_EQ(Raised(), "");
    // The two refusals differ: a null path raises an ArgumentException with its own message, a
    // null type a NullReferenceException.
    EXPECT_EQ(LoadAll(nullptr, Type("Object")), std::vector<InstanceID>{});
    EXPECT_EQ(Raised(), "System.ArgumentException: Input path is null.");
    EXPECT_EQ(LoadAll("textures", nullptr), std::vector<InstanceID>{});
    EXPECT_EQ(Raised(), "System.NullReferenceException: (null)");
}

TEST_F(ResourcesLive, BuiltinResourcesFitTheirTypeWithoutInterfaces)
{
    LogCapture log;
    ScriptingObjectPtr texture = Builtin(Type("Texture2D"), "Arial.ttf");
    ASSERT_NE(texture, nullptr);
    // The key is made of class and name together, so Texture2D and Font can both have an
    // "Arial.ttf". The ID shows that the texture was the one returned.
    EXPECT_EQ(IDOfWrapper(texture), s_Builtins->FindInstanceID(*TypeOf<Texture2D>(), "Arial.ttf"));
    EXPECT_NE(Builtin(Type("Font"), "Arial.ttf"), nullptr);
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(log.Count(), 0u);

    // The base class is another key, and an interface is no native class at all.
    EXPECT_EQ(Builtin(Type("Texture"), "Arial.ttf"), nullptr);
    EXPECT_EQ(Builtin(Type("IProbeMarker"), "NimboSplash-cube.png"), nullptr);
    // The count is for Arial.ttf alone, so it belongs to the call with the base class Texture.
    EXPECT_EQ(log.CountContaining("The resource Arial.ttf could not be loaded from the resource file!"), 1u);
    EXPECT_EQ(Raised(), "");

    EXPECT_EQ(Builtin(Type("Texture2D"), ""), nullptr);
    EXPECT_EQ(Raised(), "System.ArgumentException: Invalid path");
    EXPECT_EQ(Builtin(nullptr, "Arial.ttf"), nullptr);
    EXPECT_EQ(Raised(), "System.NullReferenceException: (null)");
}

// ---- bundles and the manifest

template <typename T>
T* Produce()
{
    // The object is made in memory without any file behind it, and the test that asked for it
    // deletes it.
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

TEST_F(ResourcesLive, AStreamedSceneBundleRefusesAssetLoadsAndAGoneBundleIsNull)
{
    AssetBundle* scenes = Produce<AssetBundle>();
    // The flag alone makes the bundle count as one of streamed scenes, with no scene file needed.
    scenes->m_IsStreamedSceneAssetBundle = true;
    for (const char* probe : {"LoadAsset", "LoadAssetWithSubAssets"})
    {
        ScriptingInvocation call(kProbe, "", "Probe", probe);
        call.AddObject(ScriptingWrapperFor(scenes));
        call.AddString("hero");
        call.AddObject(reinterpret_cast<ScriptingObjectPtr>(Type("Object")));
        EXPECT_EQ(call.Invoke(), nullptr);
        EXPECT_EQ(Raised(), "System.InvalidOperationException: This method cannot be used on a streamed scene "
                            "AssetBundle.")
            << probe;
    }
    // Taken before the deletion, since afterwards there is no native object to ask. The wrapper
    // lives on and points to nothing.
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(scenes);
    DeleteObjectImmediate(scenes);
    ScriptingInvocation gone(kProbe, "", "Probe", "LoadAsset");
    gone.AddObject(wrapper);
    gone.AddString("hero");
    gone.AddObject(reinterpret_cast<ScriptingObjectPtr>(Type("Object")));
    EXPECT_EQ(gone.Invoke(), nullptr);
    // rfind with position 0 matches only at the start, so this compares the exception class and
    // leaves the message open.
    EXPECT_EQ(Raised().rfind("System.NullReferenceException", 0), 0u);
}

TEST_F(ResourcesLive, TheManifestAnswersThroughItsScriptCalls)
{
    AssetBundleManifest* manifest = Produce<AssetBundleManifest>();
    // Names and infos are separate tables joined by the index, so both entries must get the same
    // one. Only the first and last byte of the hash are set. For index 1 they are 0x11 and 0x21.
    const auto add = [&](int32_t index, const char* name, std::initializer_list<int32_t> dependencies)
    {
        SharedConstString stored;
        stored.assign(name, kMemString);
        manifest->m_AssetBundleNames.emplace_back(index, stored);
        AssetBundleInfo info;
        info.AssetBundleHash.bytes[0] = static_cast<uint8_t>(0x10 + index);
        info.AssetBundleHash.bytes[15] = static_cast<uint8_t>(0x20 + index);
        for (int32_t dependency : dependencies)
            info.AssetBundleDependencies.push_back(dependency);
        manifest->m_AssetBundleInfos.emplace_back(index, std::move(info));
    };
    // The dependencies form a ring: a needs textures/hd, that needs c, and c needs a again.
    add(0, "a", {1});
    add(1, "textures/hd", {2});
    add(2, "c", {0});
    manifest->m_AssetBundlesWithVariant.push_back(2);
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(manifest);
    ASSERT_NE(wrapper, nullptr);

    // The number selects the question: 0 for all bundles, 1 for those with a variant, 2 for direct
    // and 3 for all dependencies of the named bundle.
    const auto names = [&](int query, const char* name) -> std::string
    {
        ScriptingInvocation call(kProbe, "", "Probe", "Names");
        call.AddObject(wrapper);
        call.AddInt(query);
        call.AddString(name);
        return ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(call.Invoke())).c_str();
    };
    // The answer is sorted by name and not by index, as c has index 2 but comes before
    // textures/hd.
    EXPECT_EQ(names(0, ""), "a,c,textures/hd");
    EXPECT_EQ(names(1, ""), "c");
    EXPECT_EQ(names(2, "A"), "textures/hd");
    // Following the ring from a reaches textures/hd and then c. The way back to a ends the walk,
    // and a is not listed as its own dependency.
    EXPECT_EQ(names(3, "a"), "c,textures/hd");
    EXPECT_EQ(names(3, "missing"), "");
    EXPECT_EQ(Raised(), "");

    LogCapture log;
    const auto hashEnds = [&](const char* name)
    {
        ScriptingInvocation call(kProbe, "", "Probe", "HashEnds");
        call.AddObject(wrapper);
        call.AddString(name);
        return call.InvokeReturningInt();
    };
    // The two set bytes of index 1 side by side: 0x11 and 0x21 give 0x1121, so both ends of the
    // hash arrive in place. The name is found despite its capitals and backslash.
    EXPECT_EQ(hashEnds("Textures\\HD"), 0x1121);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(hashEnds("missing"), 0);
    EXPECT_EQ(log.CountContaining("AssetBundle with name \"missing\" doesn't exist in the AssetBundleManifest."), 1u);
    DeleteObjectImmediate(manifest);
}
TEST_F(ResourcesLive, LoadAsyncIsDoneAtOnceWithoutEntriesAndElseCompletesThroughThePreloadQueue)
{
    auto loadAsync = [](const char* path) {
        ScriptingInvocation call(kProbe, "", "Probe", "LoadAsync");
        call.AddString(path);
        call.AddObject(reinterpret_cast<ScriptingObjectPtr>(Type("Texture")));
        return call.Invoke();
    };
    auto text = [](const char* method, ScriptingObjectPtr request) {
        ScriptingInvocation call(kProbe, "", "Probe", method);
        call.AddObject(request);
        return std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(call.Invoke())).c_str());
    };
    auto asset = [](ScriptingObjectPtr request) {
        ScriptingInvocation call(kProbe, "", "Probe", "RequestAsset");
        call.AddObject(request);
        return IDOfWrapper(call.Invoke());
    };

    ScriptingObjectPtr missing = loadAsync("missing");
    ASSERT_NE(missing, nullptr);
    // The native operation behind the script request. It exists even when nothing was found, so
    // the script can wait on it as usual.
    PreloadManagerOperation* none = GetScriptNativePointer<PreloadManagerOperation>(missing);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->IsDone());
    // A path without entries never enters the queue, which is why it is done without a wait.
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    EXPECT_EQ(asset(missing), 0);

    ScriptingObjectPtr wall = loadAsync("Textures\\Wall");
    PreloadManagerOperation* operation = GetScriptNativePointer<PreloadManagerOperation>(wall);
    ASSERT_NE(operation, nullptr);
    // Blocks until the queue is empty, so the check that follows does not depend on the loading
    // thread's speed.
    GetPreloadManager().WaitForAll();
    EXPECT_TRUE(operation->IsDone());
    // The request keeps the path as it was written, although the lookup treats the backslash and
    // capitals as equal to "textures/wall".
    EXPECT_EQ(text("RequestPath", wall), "Textures\\Wall");
    EXPECT_EQ(asset(wall), IDOf(kWallTexture));
}

TEST_F(ResourcesLive, TextAssetsFindAllAndTheUnloadCalls)
{
    TextAsset* asset = Make<TextAsset>("notes");
    // The explicit length of 5 is needed because the text contains a zero character, at which a
    // plain C string would end after "ab".
    asset->SetScript(core::string("ab\0cd", 5), true);
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(asset);
    ASSERT_NE(wrapper, nullptr);
    {
        ScriptingInvocation call(kProbe, "", "Probe", "TextOf");
        call.AddObject(wrapper);
        // The script's text ends at the zero character, while the byte array below keeps all 5
        // bytes.
        EXPECT_EQ(std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(call.Invoke())).c_str()), "ab");
    }
    {
        ScriptingInvocation call(kProbe, "", "Probe", "BytesOf");
        call.AddObject(wrapper);
        ScriptingArrayPtr bytes = reinterpret_cast<ScriptingArrayPtr>(call.Invoke());
        // Has to be an ASSERT, as memcmp would read past the end of a shorter array.
        ASSERT_EQ(GetScriptingArrayLength(bytes), 5u);
        EXPECT_EQ(std::memcmp(ScriptingArrayElementAddress(bytes, 0, 1), "ab\0cd", 5), 0);
    }

    auto found = [&] {
        ScriptingInvocation call(kProbe, "", "Probe", "Found");
        call.AddObject(wrapper);
        return std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(call.Invoke())).c_str());
    };
    asset->SetHideFlags(4);
    EXPECT_EQ(found(), "1 0");

    LogCapture log;
    ScriptingInvocation unloadNull(kProbe, "", "Probe", "UnloadAsset");
    unloadNull.AddObject(nullptr);
    unloadNull.Invoke();
    // Unloading null is accepted without an exception or a message, unlike the game object below,
    // which logs an error.
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(log.Count(), 0u);
    GameObject* go = CreateGameObject("Scene thing", true, 0, "Transform", nullptr);
    ScriptingInvocation unloadGameObject(kProbe, "", "Probe", "UnloadAsset");
    unloadGameObject.AddObject(ScriptingWrapperFor(go));
    unloadGameObject.Invoke();
    EXPECT_EQ(Raised(), "");
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    EXPECT_NE(log.Entries()[0].text.find("UnloadAsset can only be used on assets;"), std::string::npos)
        << log.Entries()[0].text;
    // The refused call must leave the game object alive, so it can still be found by its ID and is
    // destroyed by the test.
    EXPECT_NE(Object::IDToPointer(go->GetInstanceID()), nullptr);
    DestroyObjectChecked(go, true);
    DeleteObjectImmediate(asset);

    ScriptingInvocation unloadUnused(kProbe, "", "Probe", "UnloadUnusedAssets");
    ScriptingObjectPtr operation = unloadUnused.Invoke();
    ASSERT_NE(operation, nullptr);
    // The script gets the plain async operation class and no derived request, as there is no asset
    // to hand out.
    EXPECT_EQ(ScriptingObjectGetClass(operation), GetCommonScriptingClasses()->asyncOperation);
    PreloadManagerOperation* unload = GetScriptNativePointer<PreloadManagerOperation>(operation);
    ASSERT_NE(unload, nullptr);
    GetPreloadManager().WaitForAll();
    EXPECT_TRUE(unload->IsDone());
    EXPECT_FLOAT_EQ(unload->GetProgress(), 1.0f);
}
namespace
{
// Atomic because Mono runs finalizers on a thread of its own while the test reads the count.
std::atomic<int> s_DestroyedOperations{0};

// Counts its own end. The protected destructor keeps outside code from deleting it directly, so it
// goes when its last reference is given back.
class CountedOperation final : public AsyncOperation
{
public:
    bool IsDone() const override { return true; }

protected:
    ~CountedOperation() override { ++s_DestroyedOperations; }
};

// Managed operations each holding the one reference of a native one, none left on this frame.
__attribute__((noinline)) void MakeUnreachableOperations(int count)
{
    for (int i = 0; i < count; ++i)
    {
        ScriptingObjectPtr managed = ScriptingObjectNew(GetCommonScriptingClasses()->asyncOperation);
        // The cast makes the stored pointer one to AsyncOperation and not to the derived class. A
        // failed ASSERT leaves only this helper, and the count in the test then falls short.
        ASSERT_TRUE(SetScriptNativePointer(managed, static_cast<AsyncOperation*>(new CountedOperation)));
    }
}
} // namespace

TEST_F(ResourcesLive, AManagedOperationGivesItsReferenceBackWhenFinalized)
{
    // Reset first, since the counter is shared by the whole process and the check expects only the
    // 100 made here.
    s_DestroyedOperations = 0;
    MakeUnreachableOperations(100);
    ScriptingInvocation collect(kProbe, "", "Probe", "CollectGarbage");
    collect.Invoke();
    // The collector scans the stack conservatively: a stale copy may keep one or two alive.
    EXPECT_GE(s_DestroyedOperations.load(), 95);
}

// Records the procedural-material wait the loads by path make after their walk.
class WaitRecorder : public SubstanceSystem
{
public:
    void Update(bool) override {}
    void WaitForCompletion() override { ++waits; }
    int waits = 0;
};

TEST_F(ResourcesLive, LoadsByPathWaitForProceduralMaterialsAfterTheWalkFoundOrNot)
{
    // The recorder lives on the stack while a global pointer refers to it. Up to the reset at the
    // end only EXPECT is used, because an ASSERT would return early and leave the pointer behind.
    WaitRecorder recorder;
    SetSubstanceSystem(&recorder);
    EXPECT_NE(Load("textures/wall", Type("Texture")), nullptr);
    EXPECT_EQ(recorder.waits, 1);
    EXPECT_EQ(Load("missing", Type("Texture")), nullptr);
    // The missing path waits as well, so the wait does not depend on whether anything was found.
    EXPECT_EQ(recorder.waits, 2);
    // Two objects come back but the count rises by only one: the wait belongs to the call and not
    // to the object.
    EXPECT_EQ(LoadAll("textures", Type("Texture")).size(), 2u);
    EXPECT_EQ(recorder.waits, 3);
    // Refused arguments never reach the walk.
    Load("textures/wall", nullptr);
    EXPECT_EQ(Raised(), "System.NullReferenceException: (null)");
    EXPECT_EQ(recorder.waits, 3);
    SetSubstanceSystem(nullptr);
}
} // namespace
