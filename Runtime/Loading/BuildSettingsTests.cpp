/*
 * Exercises BuildSettings from its defaults through storage to its lookups. Objects come from
 * MakeBuildSettings, are written to bytes and read back both by the plain stream reader and by the
 * tolerant reader, which works against a generated type tree. Version checks report through the
 * replaceable exit function, which ExitWatch swaps for a recorder, so that a rejected version
 * shows up as a value to compare. The manager slot, the exit function and the plug-in loader are
 * process-wide, so a test that changes one puts it back before its objects go away.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/LoadingTestSupport.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Settings come from Object::Produce in the RegisterLocked mode, so the smart pointer has to hand
// them to DeleteObjectLocked instead of using plain delete.
struct BuildSettingsDeleter
{
    void operator()(Object* object) const { DeleteObjectLocked(object); }
};
using BuildSettingsPtr = std::unique_ptr<BuildSettings, BuildSettingsDeleter>;

// Each call gives a separate object that is not put in the manager slot; a test that needs
// GetBuildSettings to find it must call SetManager itself.
BuildSettingsPtr MakeBuildSettings()
{
    EnsureLoadingInitialized();
    return BuildSettingsPtr(static_cast<BuildSettings*>(
        Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked)));
}

// Kept at file scope because the exit seam takes a plain function pointer, which cannot carry
// captured state.
std::vector<int> s_Exits;
void RecordExit(int code)
{
    // Returns to the caller, unlike the C runtime's exit, so a read that rejects its version
    // carries on to its end and the test can inspect what happened.
    s_Exits.push_back(code);
}

// Watches the process exit for one test.
struct ExitWatch
{
    ExitWatch()
    {
        // Cleared before the recorder is installed, so codes from an earlier watch cannot be
        // counted in this one.
        s_Exits.clear();
        m_Previous = SetBuildSettingsExitFunction(&RecordExit);
    }
    // Puts back whatever was installed before. The watch must therefore outlive the reads it
    // observes, which is why tests declare it first.
    ~ExitWatch() { SetBuildSettingsExitFunction(m_Previous); }
    ProcessExitFunction m_Previous;
};

// Sets only the first and the sixteenth byte. That is enough to make hashes that differ in the
// first 64-bit word, or, as with (0, 1), only in the second.
Hash128 BuildSettingsHashOf(uint8_t first, uint8_t last = 0)
{
    Hash128 hash;
    hash.bytes[0] = first;
    hash.bytes[15] = last;
    return hash;
}

// Reads bytes through the tolerant reader against the tree the class generates.
void SafeReadBuildSettings(BuildSettings& written, const dynamic_array<uint8_t>& bytes, BuildSettings& read)
{
    // The tree is generated from the class that also wrote the bytes, so stored and expected
    // layouts agree and the tolerant reader has nothing to convert here. The test with a shorter
    // layout builds its own tree instead.
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &written, sizeof(written));
    written.VirtualTransfer(generate);
    MemoryCacheReader source(bytes);
    SafeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemSerialization).InitRead(source, 0, bytes.size());
    read.VirtualTransfer(transfer);
    transfer.GetCachedReader().End();
}

TEST(BuildSettings, IsTheGlobalManagerOfClass141WithItsDefaults)
{
    BuildSettingsPtr settings = MakeBuildSettings();
    const TypeRecord* type = TypeOf<BuildSettings>();
    EXPECT_EQ(type->persistentTypeID, 141);
    EXPECT_STREQ(type->className, "BuildSettings");
    EXPECT_EQ(type->baseType, TypeOf<GlobalGameManager>());
    EXPECT_EQ(settings->m_Version, "1.6.0");
    EXPECT_TRUE(settings->enableDynamicBatching && settings->hasShadows && settings->hasSoftShadows &&
                settings->hasLocalLightShadows && settings->isDebugBuild && settings->usesOnMouseEvents);
    EXPECT_FALSE(settings->hasClusterRendering);
    EXPECT_TRUE(settings->scenes.empty() && settings->m_AuthToken.empty() &&
                settings->runtimeClassHashes.empty());

    // Producing a manager does not install it. This also relies on other tests leaving the slot
    // empty.
    EXPECT_EQ(GetBuildSettings(), nullptr);
    GetManagerContext().SetManager(kManagerBuildSettings, settings.get());
    EXPECT_EQ(GetBuildSettings(), settings.get());
    // Emptied while the object is still alive, because the smart pointer deletes it at the end of
    // the test and the slot would keep the old address.
    GetManagerContext().SetManager(kManagerBuildSettings, nullptr);
}

TEST(BuildSettings, TheTypeTreeCarriesVersion2AndTheFieldsInStoredOrder)
{
    BuildSettingsPtr settings = MakeBuildSettings();
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, settings.get(), sizeof(BuildSettings));
    settings->VirtualTransfer(generate);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
        names.push_back(child.Name());
    // Order matters as much as the names, since the stream reader finds fields by position alone.
    // m_LevelNames is absent because it is rebuilt after loading.
    EXPECT_EQ(names, (std::vector<std::string>{"scenes", "preloadedPlugins", "enabledVRDevices", "hasShadows",
                                               "hasSoftShadows", "hasLocalLightShadows",
                                               "enableDynamicBatching", "isDebugBuild", "usesOnMouseEvents",
                                               "hasClusterRendering", "m_Version", "m_AuthToken",
                                               "runtimeClassHashes", "scriptHashes", "m_GraphicsAPIs"}));
    // The class of a class hash is stored as a 4-byte "Type*".
    TypeTreeIterator pair = tree.Root().Children();
    // Runs off the end to an empty iterator when the field is missing, which the assertion below
    // turns into a failure before anything is dereferenced.
    while (pair && std::string(pair.Name()) != "runtimeClassHashes")
        pair = pair.Next();
    ASSERT_TRUE(pair);
    EXPECT_STREQ(pair.Type(), "map");
    // Steps from the map to its array, from the array's first child, the size, to its sibling, the
    // pair element, and then to the first member of that pair.
    TypeTreeIterator first = pair.Children().Children().Next().Children();
    EXPECT_STREQ(first.Type(), "Type*");
    EXPECT_EQ(first.GetNode().m_ByteSize, 4);
}

TEST(BuildSettings, StreamAndSafeReadsKeepEveryFieldAndSortTheClassHashes)
{
    ExitWatch exits;
    BuildSettingsPtr written = MakeBuildSettings();
    written->scenes = {"Assets/Menu.nimbo", "Assets/Levels/One.nimbo"};
    written->preloadedPlugins = {"native"};
    written->enabledVRDevices = {"None", "Split"};
    // These two flags are set to the opposite of their defaults, so a reader that skipped them
    // would be noticed.
    written->hasSoftShadows = false;
    written->hasClusterRendering = true;
    // The default "1.6.0" is older than the oldest playable "5.0.0a1", so leaving it in place
    // would make both reads call the exit function.
    written->m_Version = "5.5.0f3";
    written->m_AuthToken = "token";
    // Out of order, with a class no build of this player registers.
    written->runtimeClassHashes = {{TypeOf<GameObject>(), BuildSettingsHashOf(2)},
                                   {GetUnregisteredTypeRecord(9999), BuildSettingsHashOf(3)},
                                   {TypeOf<Transform>(), BuildSettingsHashOf(1)}};
    // Stored in ascending key order: by the first 64-bit word, then the second.
    written->scriptHashes = {{BuildSettingsHashOf(0, 1), BuildSettingsHashOf(9)}, {BuildSettingsHashOf(1), BuildSettingsHashOf(7)}, {BuildSettingsHashOf(2), BuildSettingsHashOf(8)}};
    written->m_GraphicsAPIs = {2, 17};
    const dynamic_array<uint8_t> bytes = WriteObject(*written);

    // Shared by both readers, so that they are held to the same result from the same bytes.
    auto check = [&](BuildSettings& read)
    {
        EXPECT_EQ(read.scenes, written->scenes);
        EXPECT_EQ(read.preloadedPlugins, written->preloadedPlugins);
        EXPECT_EQ(read.enabledVRDevices, written->enabledVRDevices);
        EXPECT_FALSE(read.hasSoftShadows);
        EXPECT_TRUE(read.hasShadows && read.hasClusterRendering);
        EXPECT_EQ(read.m_Version, "5.5.0f3");
        EXPECT_EQ(read.m_AuthToken, "token");
        // A failed assertion leaves only this lambda, not the whole test, but it does keep the
        // loop below from indexing past a short list.
        ASSERT_EQ(read.runtimeClassHashes.size(), 3u);
        // The order is that of record addresses, which can differ from run to run, so the test
        // checks that neighbours ascend instead of expecting a fixed sequence. std::less is used
        // because it orders unrelated pointers consistently.
        for (size_t i = 1; i < 3; ++i)
            EXPECT_TRUE(std::less<const TypeRecord*>()(read.runtimeClassHashes[i - 1].first,
                                                       read.runtimeClassHashes[i].first));
        EXPECT_EQ(read.GetRuntimeClassHash(TypeOf<Transform>()), BuildSettingsHashOf(1));
        EXPECT_EQ(read.GetRuntimeClassHash(TypeOf<GameObject>()), BuildSettingsHashOf(2));
        EXPECT_EQ(read.GetRuntimeClassHash(GetUnregisteredTypeRecord(9999)), BuildSettingsHashOf(3));
        // A class without an entry answers the all-zero hash, not an error.
        EXPECT_EQ(read.GetRuntimeClassHash(TypeOf<BuildSettings>()), Hash128());
        EXPECT_EQ(read.GetScriptHash(BuildSettingsHashOf(2)), BuildSettingsHashOf(8));
        // This key differs from zero only in its last byte, so finding it shows that the second
        // 64-bit word takes part in the comparison. The key 5 below lies beyond the largest stored
        // key, 2, and must give the zero hash.
        EXPECT_EQ(read.GetScriptHash(BuildSettingsHashOf(0, 1)), BuildSettingsHashOf(9));
        EXPECT_EQ(read.GetScriptHash(BuildSettingsHashOf(5)), Hash128());
        EXPECT_EQ(read.m_GraphicsAPIs, (std::vector<int32_t>{2, 17}));
    };
    BuildSettingsPtr streamed = MakeBuildSettings();
    // The bytes carry no field names, so consuming exactly the whole buffer shows that no field
    // was skipped or read with the wrong size.
    EXPECT_EQ(ReadObject<StreamReadTransfer>(bytes, *streamed), bytes.size());
    check(*streamed);
    BuildSettingsPtr safe = MakeBuildSettings();
    SafeReadBuildSettings(*written, bytes, *safe);
    check(*safe);
    EXPECT_TRUE(s_Exits.empty());
}

// A stored layout that ends after the version texts.
struct BuildSettingsWithoutHashes
{
    std::vector<core::string> scenes;
    core::string m_Version = "5.5.0f3";

    static const char* GetTypeString() { return "BuildSettings"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        // Spells out the nodes of a string vector by hand: the field, its "Array" child and one
        // "data" element. That describes the layout without needing any scene.
        transfer.BeginTransfer("scenes", "vector", nullptr, kNoTransferMetaFlags);
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        core::string element;
        transfer.Transfer(element, "data", kMetaFlagAlignBytes);
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
        transfer.Transfer(m_Version, "m_Version", kMetaFlagAlignBytes);
    }
};

TEST(BuildSettings, ASafeReadKeepsTheHashesAndGraphicsAPIsThatAreNotStored)
{
    ExitWatch exits;
    BuildSettingsWithoutHashes old;
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &old, sizeof(old));
    generate.Transfer(old, "Base");
    // No scenes: the stored array is a count of 0, then the version text.
    std::vector<uint8_t> bytes;
    // The buffer comes to 16 bytes: 4 for the scene count, 4 for the text length 7, 7 characters,
    // and one zero that pads the text to a multiple of four.
    Put<int32_t>(bytes, 0);
    Put<int32_t>(bytes, 7);
    Put(bytes, "5.5.0f3", 7);
    bytes.push_back(0);
    const dynamic_array<uint8_t> memory = ToMemory(bytes);

    BuildSettingsPtr read = MakeBuildSettings();
    // The object starts out filled. A field that is stored, even as an empty array, must replace
    // the old value, while the hashes and graphics APIs missing from the tree must keep theirs.
    read->scenes = {"Assets/Stale.nimbo"};
    read->runtimeClassHashes = {{TypeOf<Transform>(), BuildSettingsHashOf(4)}};
    read->scriptHashes = {{BuildSettingsHashOf(1), BuildSettingsHashOf(2)}};
    read->m_GraphicsAPIs = {17};
    MemoryCacheReader source(memory);
    SafeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, memory.size(), 0, kMemSerialization).InitRead(source, 0, memory.size());
    read->VirtualTransfer(transfer);
    transfer.GetCachedReader().End();

    EXPECT_TRUE(read->scenes.empty());
    EXPECT_EQ(read->m_Version, "5.5.0f3");
    EXPECT_EQ(read->GetRuntimeClassHash(TypeOf<Transform>()), BuildSettingsHashOf(4));
    EXPECT_EQ(read->GetScriptHash(BuildSettingsHashOf(1)), BuildSettingsHashOf(2));
    EXPECT_EQ(read->m_GraphicsAPIs, (std::vector<int32_t>{17}));
    EXPECT_TRUE(s_Exits.empty());
}

TEST(BuildSettings, DataOlderThanTheOldestPlayableVersionEndsTheProcessWithCode1)
{
    struct Case
    {
        const char* version;
        bool exits;
    };
    // The middle case is the limit itself: "5.0.0a1" still counts as playable, and only something
    // older is refused.
    for (const Case& c : {Case{"4.6.1f1", true}, Case{"5.0.0a1", false}, Case{"5.5.0f3", false}})
    {
        SCOPED_TRACE(c.version);
        ExitWatch exits;
        LogCapture log;
        BuildSettingsPtr written = MakeBuildSettings();
        written->m_Version = c.version;
        const dynamic_array<uint8_t> bytes = WriteObject(*written);
        BuildSettingsPtr streamed = MakeBuildSettings();
        ReadObject<StreamReadTransfer>(bytes, *streamed);
        BuildSettingsPtr safe = MakeBuildSettings();
        SafeReadBuildSettings(*written, bytes, *safe);
        if (c.exits)
        {
            // One exit for each of the two reads. Writing the object and generating its tree with
            // the old version add none.
            EXPECT_EQ(s_Exits, (std::vector<int>{1, 1}));
            EXPECT_EQ(log.CountContaining("Incompatible build settings."), 2u);
        }
        else
        {
            EXPECT_TRUE(s_Exits.empty());
            EXPECT_FALSE(log.Contains("Incompatible build settings."));
        }
    }
}

TEST(BuildSettings, ScenesResolveByPathByPathWithoutAssetsAndByName)
{
    BuildSettingsPtr settings = MakeBuildSettings();
    // Two scenes share the name "Menu", so the bare name is ambiguous and must resolve to the
    // lower build index, 0; the longer "Levels/Menu" picks out 1.
    settings->scenes = {"Assets/Menu.nimbo", "Assets/Levels/Menu.nimbo", "Other/Scenes/Level1.nimbo"};
    struct Case
    {
        const char* text;
        int32_t index;
    };
    // Only complete forms match. "Assets/Levels/Menu" fails because it keeps the folder but drops
    // the extension, "Levels/Menu.nimbo" because it does the reverse, and "Scenes/Level1" because
    // it is only the tail of a path.
    for (const Case& c :
         {Case{"menu", 0}, Case{"Levels/Menu", 1}, Case{"Assets/Levels/Menu", -1},
          Case{"assets/levels/MENU.nimbo", 1}, Case{"Other/Scenes/Level1", 2}, Case{"level1", 2},
          Case{"Scenes/Level1", -1}, Case{"Men", -1}, Case{"", -1}, Case{"Levels/Menu.nimbo", -1}})
        EXPECT_EQ(settings->FindBuildIndex(c.text), c.index) << c.text;
}

TEST(BuildSettings, NormalizeScenePathAddsTheFolderAndTheExtensionOnlyWhenMissing)
{
    EXPECT_EQ(BuildSettings::NormalizeScenePath("Levels/Menu"), "Assets/Levels/Menu.nimbo");
    // Folder and extension are recognised in any letter case and left as written, so nothing is
    // added twice.
    EXPECT_EQ(BuildSettings::NormalizeScenePath("assets/Menu.NIMBO"), "assets/Menu.NIMBO");
    EXPECT_EQ(BuildSettings::NormalizeScenePath("Menu.nimbo"), "Assets/Menu.nimbo");
    EXPECT_EQ(BuildSettings::NormalizeScenePath("Assets/Menu"), "Assets/Menu.nimbo");
}

TEST(BuildSettings, AwakeFromLoadNamesOneLevelFilePerScene)
{
    BuildSettingsPtr settings = MakeBuildSettings();
    settings->scenes = {"Assets/A.nimbo", "Assets/B.nimbo", "Assets/C.nimbo"};
    // Five old names against three scenes: the list has to be replaced, not appended to or
    // overwritten in part. Afterwards the valid indices are 0 to 2, and both 3 and -1 give the
    // empty text.
    settings->m_LevelNames = {"stale", "stale", "stale", "stale", "stale"};
    settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(settings->m_LevelNames, (std::vector<core::string>{"level0", "level1", "level2"}));
    EXPECT_EQ(settings->GetLevelName(2), "level2");
    EXPECT_EQ(settings->GetLevelName(3), "");
    EXPECT_EQ(settings->GetLevelName(-1), "");
}

std::vector<core::string> s_PluginsLoaded;
TEST(BuildSettings, TheStartUpEventLoadsThePreloadedPluginsOfTheSlotsManager)
{
    BuildSettingsPtr settings = MakeBuildSettings();
    // A second manager outside the slot; if each object subscribed to the event by itself, the
    // plug-ins would be loaded more than once.
    BuildSettingsPtr another = MakeBuildSettings();
    settings->preloadedPlugins = {"first", "second"};
    GetManagerContext().SetManager(kManagerBuildSettings, settings.get());
    s_PluginsLoaded.clear();
    // The lambda captures nothing, so it converts to the loader's function pointer. It appends
    // instead of assigning, so that a second call would leave four names and fail the comparison.
    PreloadedPluginLoader previous = SetPreloadedPluginLoader(
        [](const std::vector<core::string>& names)
        { s_PluginsLoaded.insert(s_PluginsLoaded.end(), names.begin(), names.end()); });
    GetEngineEventCallbacks().initializedEngineNoGraphics.Invoke();
    SetPreloadedPluginLoader(previous);
    GetManagerContext().SetManager(kManagerBuildSettings, nullptr);
    // Once, however many managers were made.
    EXPECT_EQ(s_PluginsLoaded, (std::vector<core::string>{"first", "second"}));
}
} // namespace
