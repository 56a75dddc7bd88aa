// Resources by path and the built-in resources, from files our builder writes into a data folder
// and the persistent manager loads: the resource manager arrives with the global managers, the
// built-in resource file through the start-up path remap.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/ResourceManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/ScriptingHostTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ScriptingAPI/LoadingBindings.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/DataFolderBuilder/ResourceStandInsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// Gives the tests a temporary data folder, scripting classes to ask for resources by, and a
// current device that watches mesh uploads. A test calls WriteAndLoadResources before it looks
// anything up. The files objects are loaded from are listed in m_Loaded, from which TearDown finds
// what to destroy.
class ResourcesRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override
    {
        SetUpLocalDisk(TemporaryPath("nimbo-resourcesroad-XXXXXX"));
        m_Managed = std::make_unique<FakeScriptingHost>();
        FakeScriptingHost& host = *m_Managed;
        // Base classes are made first because each derived one takes its parent. The chain
        // Texture2D, Texture, Object mirrors the engine types, so the tests can ask for a texture
        // by any of the three.
        objectClass = host.MakeEngineClass(TypeOf<Object>(), nullptr);
        textureClass = host.MakeEngineClass(TypeOf<Texture>(), objectClass);
        texture2DClass = host.MakeEngineClass(TypeOf<Texture2D>(), textureClass);
        spriteClass = host.MakeEngineClass(TypeOf<Sprite>(), objectClass);
        fontClass = host.MakeEngineClass(TypeOf<Font>(), objectClass);
        gameObjectClass = host.MakeEngineClass(TypeOf<GameObject>(), objectClass);
        componentClass = host.MakeEngineClass(TypeOf<Component>(), objectClass);
        transformClass = host.MakeEngineClass(TypeOf<Transform>(), componentClass);
        // The log is shared by the whole process; uploads left from an earlier test would spoil
        // the count of one that the dependency test expects.
        s_Awakened.clear();
        m_Current = std::make_unique<ScopedCurrentGfxDevice>(m_Watcher);
    }
    void TearDown() override
    {
        // The slot is emptied first, since the resource manager was itself loaded from the
        // resource file and is destroyed with the other loaded objects below.
        GetManagerContext().SetManager(kManagerResourceManager, nullptr);
        // Preloading stops before the objects are destroyed, so that no load is still bringing new
        // ones in.
        StopPreloadManager();
        DestroyPreloadManager();
        // Everything the tests loaded from the folder goes before its files close.
        DestroyObjectsLoadedFrom(m_Loaded);
        m_Managed.reset();
        TearDownLocalDisk();
    }

    // A local identifier means something only together with its file, so this needs m_ResourceFile
    // to be set. It maps the pair to an instance id without loading the object, which lets tests
    // check that something is not loaded yet.
    InstanceID IDOf(int64_t localIdentifier) const
    {
        return GetPersistentManager()->SerializedObjectKeyToInstanceID(m_ResourceFile, localIdentifier);
    }

    // Writes the data folder and a resource file whose manager maps the paths of the tests, then
    // loads that manager as start-up loads the global managers.
    void WriteAndLoadResources()
    {
        // A failed ASSERT leaves just this helper, so the tests call it inside
        // ASSERT_NO_FATAL_FAILURE to stop as well.
        core::string error;
        ASSERT_TRUE(WriteDataFolder(m_Folder, DataFolderDescription(), &error)) << error;

        m_ResourceFile = m_Folder + "/resources.assets";
        ASSERT_TRUE(WriteResourceTestFile(m_ResourceFile, error)) << error;
        // Listed before the load, so TearDown cleans up after this file even if the load fails
        // halfway.
        m_Loaded.push_back(m_ResourceFile);

        // As engine initialization does before the global managers are read.
        GetManagerContext().InitializeTypes();
        // The mask holds the resource manager's bit alone, as that is the one manager the resource
        // file contains.
        ASSERT_TRUE(LoadGameManagersAndPreloadData(error, m_ResourceFile.c_str(),
                                                   (m_Folder + "/globalgamemanagers.assets").c_str(),
                                                   1 << kManagerResourceManager))
            << error;
        m_Loaded.push_back(m_Folder + "/globalgamemanagers.assets");
        ASSERT_NE(GetResourceManager(), nullptr);
        // Tells MeshAwakeWatcher which script to look for when a mesh uploads.
        s_ScriptOfLoadedMesh = IDOf(kWallScript);
    }

    // Declared before m_Current because members are destroyed in reverse order: the scope that
    // makes the watcher current ends before the watcher does.
    MeshAwakeWatcher m_Watcher;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Current;
    std::unique_ptr<FakeScriptingHost> m_Managed;
    ScriptingClass* objectClass = nullptr;
    ScriptingClass* textureClass = nullptr;
    ScriptingClass* texture2DClass = nullptr;
    ScriptingClass* spriteClass = nullptr;
    ScriptingClass* fontClass = nullptr;
    ScriptingClass* gameObjectClass = nullptr;
    ScriptingClass* componentClass = nullptr;
    ScriptingClass* transformClass = nullptr;
    core::string m_ResourceFile;
    std::vector<core::string> m_Loaded;
};

TEST_F(ResourcesRoadTest, APathFindsItsLowerCaseEntriesAndTheEntryThatFitsTheType)
{
    ASSERT_NO_FATAL_FAILURE(WriteAndLoadResources());
    ResourceManager& resources = *GetResourceManager();
    // Equal paths keep their stored order through the read.
    std::vector<InstanceID> wall;
    for (auto [it, end] = resources.GetPathRange("Textures/Wall"); it != end; ++it)
        wall.push_back(it->second.GetInstanceID());
    // Ordering by identifier would put the sprite (2) before the texture (3); the stored order has
    // the texture first.
    EXPECT_EQ(wall, (std::vector<InstanceID>{IDOf(kWallTexture), IDOf(kWallSprite)}));

    struct Case
    {
        const char* path;
        ScriptingClass* type;
        int64_t expected; // 0: null
    };
    // The path is lowered and its backslashes become slashes, then the first stored entry that
    // fits the type wins: at "textures/wall" objectClass gives the texture, while spriteClass
    // passes over it to the sprite. A component type is found on the game object at the path.
    // "Upper/Case" is out of reach in either spelling, because a lowered path never equals a key
    // stored with capitals. "textures" is a folder and not an entry.
    const Case cases[] = {
        {"Textures/Wall", spriteClass, kWallSprite},
        {"textures\\wall", textureClass, kWallTexture},
        {"textures/wall", texture2DClass, kWallTexture},
        {"textures/wall", objectClass, kWallTexture},
        {"textures/wall", fontClass, 0},
        {"prefabs/hero", transformClass, kHeroTransform},
        {"prefabs/hero", gameObjectClass, kHero},
        {"Upper/Case", objectClass, 0},
        {"upper/case", objectClass, 0},
        {"textures", objectClass, 0},
        {"", objectClass, 0},
    };
    LogCapture log;
    for (const Case& c : cases)
    {
        Object* found = LoadResource(c.path, c.type);
        // GetInstanceIDSafe turns null into 0, so misses and hits compare the same way.
        EXPECT_EQ(GetInstanceIDSafe(found), c.expected != 0 ? IDOf(c.expected) : 0) << c.path;
    }
    // A path or type that finds nothing gives null without a message.
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(ResourcesRoadTest, AFolderTakesTheEntriesBelowItInContainerOrder)
{
    ASSERT_NO_FATAL_FAILURE(WriteAndLoadResources());
    // Reduces the found objects to their ids in the order delivered, so the comparisons below
    // check order as well as content.
    const auto loadAll = [&](const char* path, ScriptingClass* type)
    {
        std::vector<Object*> found;
        LoadAllResources(path, type, found);
        std::vector<InstanceID> ids;
        for (Object* object : found)
            ids.push_back(object->GetInstanceID());
        return ids;
    };
    // A folder has to match up to a slash: "tex" begins "textures/wall" but names no folder, and
    // "textures" below does not take in "texturesextra".
    EXPECT_EQ(loadAll("tex", objectClass), std::vector<InstanceID>{});
    // Keys decide the order, not identifiers: "textures/floor" (4) comes before "textures/wall"
    // (3).
    EXPECT_EQ(loadAll("textures", textureClass), (std::vector<InstanceID>{IDOf(kFloorTexture), IDOf(kWallTexture)}));
    // A trailing separator changes nothing about the folder. With the wider type the sprite joins
    // in, behind the texture that shares its path.
    EXPECT_EQ(loadAll("Textures\\", objectClass),
              (std::vector<InstanceID>{IDOf(kFloorTexture), IDOf(kWallTexture), IDOf(kWallSprite)}));
    // The path of an entry itself also counts, not just a folder above it.
    EXPECT_EQ(loadAll("textures/wall", spriteClass), std::vector<InstanceID>{IDOf(kWallSprite)});
    // Every entry of the type; keys sort byte-wise, capitals first.
    EXPECT_EQ(loadAll("", textureClass), (std::vector<InstanceID>{IDOf(kCapitalTexture), IDOf(kFloorTexture),
                                                                  IDOf(kWallTexture), IDOf(kExtraTexture)}));
    // The entry is a game object; asking for a Transform yields the component on it.
    EXPECT_EQ(loadAll("prefabs", transformClass), std::vector<InstanceID>{IDOf(kHeroTransform)});
}

TEST_F(ResourcesRoadTest, DependenciesLoadScriptsFirstOncePerObjectWithoutTheResourceItself)
{
    ASSERT_NO_FATAL_FAILURE(WriteAndLoadResources());
    ResourceManager& resources = *GetResourceManager();
    // Sorted by object id after the read, whatever the stored order.
    ASSERT_EQ(resources.m_DependentAssets.size(), 4u);
    EXPECT_TRUE(std::is_sorted(resources.m_DependentAssets.begin(), resources.m_DependentAssets.end(),
                               [](const ResourceManagerDependency& a, const ResourceManagerDependency& b)
                               { return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID(); }));

    const InstanceID texture = IDOf(kWallTexture);
    dynamic_array<InstanceID> collected;
    // The walk goes depth first and skips ids it already has. The texture's record lists mesh,
    // null, script: the mesh is taken, then its own record adds the script, whose mesh is already
    // there; back at the texture, null adds 0 and the script is skipped. That gives texture, mesh,
    // script, 0, with the script ahead of the null.
    resources.CollectDependencies(texture, collected);
    EXPECT_EQ(std::vector<InstanceID>(collected.begin(), collected.end()),
              (std::vector<InstanceID>{texture, IDOf(kWallMesh), IDOf(kWallScript), 0}));

    // The script's class is judged from the file, so the mesh, listed first, loads after it.
    ASSERT_EQ(Object::IDToPointer(IDOf(kWallScript)), nullptr);
    // Nothing may be loaded yet, or the checks after the preload would pass without it having done
    // anything.
    ASSERT_EQ(Object::IDToPointer(IDOf(kWallMesh)), nullptr);
    ASSERT_EQ(Object::IDToPointer(texture), nullptr);
    // Shared by the whole process, so a value left by an earlier mesh upload has to be cleared.
    s_ScriptWasLoadedBeforeMesh = false;
    resources.PreloadDependencies(texture);
    EXPECT_NE(Object::IDToPointer(IDOf(kWallScript)), nullptr);
    EXPECT_NE(Object::IDToPointer(IDOf(kWallMesh)), nullptr);
    EXPECT_TRUE(s_ScriptWasLoadedBeforeMesh);
    // The resource heads the collected list but is left out of the preload; loading it is up to
    // the caller.
    EXPECT_EQ(Object::IDToPointer(texture), nullptr);
    // The mesh lists itself and a script that lists it back, and is still awakened just once.
    EXPECT_EQ(std::count(s_Awakened.begin(), s_Awakened.end(), "mesh upload"), 1);
    EXPECT_NE(static_cast<Mesh*>(Object::IDToPointer(IDOf(kWallMesh)))->GetMeshIndex(), 0u) << "awakened";

    // Loading the resource by path hands it out with everything it needs.
    EXPECT_EQ(GetInstanceIDSafe(LoadResource("textures/wall", textureClass)), texture);
}

TEST_F(ResourcesRoadTest, AnAsynchronousLoadQueuesTheCandidatesWithTheirDependencies)
{
    ASSERT_NO_FATAL_FAILURE(WriteAndLoadResources());
    // A path without entries still gives an operation, done from the start and with nothing
    // queued. The caller releases it like any other.
    LoadObjectsOperation* none = Resources_LoadAsync("textures/none");
    EXPECT_TRUE(none->IsDone());
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    none->Release();

    LoadObjectsOperation* wall = Resources_LoadAsync("Textures\\Wall");
    const dynamic_array<InstanceID>& ids = wall->GetInstanceIDs();
    // Both entries of the path are queued in stored order. The texture brings its mesh, script and
    // null along, as in the depth-first walk above; the sprite has no dependency record and adds
    // only itself.
    EXPECT_EQ(std::vector<InstanceID>(ids.begin(), ids.end()),
              (std::vector<InstanceID>{IDOf(kWallTexture), IDOf(kWallMesh), IDOf(kWallScript), 0, IDOf(kWallSprite)}));
    // Blocks until the queue is worked off; the loaded objects can be checked only after this.
    GetPreloadManager().WaitForAll();
    EXPECT_TRUE(wall->IsDone());
    EXPECT_NE(Object::IDToPointer(IDOf(kWallSprite)), nullptr);
    EXPECT_NE(Object::IDToPointer(IDOf(kWallTexture)), nullptr);
    wall->Release();
}

// ---- built-in resources

class BuiltinResourcesRoadTest : public ResourcesRoadTest
{
protected:
    void SetUp() override
    {
        // The base makes the local disk and m_Folder, which the paths below are built from.
        ResourcesRoadTest::SetUp();
        // Written where the start-up remap of "Library/nimbo default resources" points.
        ASSERT_TRUE(CreateDirectoryWithParents(m_Folder + "/Resources"));
        m_BuiltinFile = m_Folder + "/Resources/nimbo default resources";
        core::string error;
        ASSERT_TRUE(WriteBuiltinResourceTestFile(m_BuiltinFile, error)) << error;
        m_Loaded.push_back(m_BuiltinFile);
    }
    void TearDown() override
    {
        // The built-in objects are unloaded while the persistent manager and the files are still
        // up; the base then clears what remains.
        m_Builtins.UnloadAll();
        ResourcesRoadTest::TearDown();
    }

    core::string m_BuiltinFile;
    // The fixture's own manager, apart from the process-wide one. It starts unregistered in each
    // test, and just the cube lookup installs it for a moment.
    BuiltinResourceManager m_Builtins;
};

TEST_F(BuiltinResourcesRoadTest, BeforeRegistrationOnlyTheSoftTextureIsLookedUp)
{
    LogCapture log;
    // Without the table these names are turned down silently, although the file holds both
    // objects.
    EXPECT_EQ(m_Builtins.GetResource(*TypeOf<Texture2D>(), "Arial.ttf"), nullptr);
    EXPECT_EQ(m_Builtins.GetResource(*TypeOf<Mesh>(), "Cube.fbx"), nullptr);
    EXPECT_EQ(log.Count(), 0u);
    // The soft texture is really tried, which shows in the message its failure logs.
    EXPECT_EQ(m_Builtins.GetResource(*TypeOf<Texture2D>(), "Soft.psd"), nullptr);
    EXPECT_EQ(log.CountContaining("The resource Soft.psd could not be loaded from the resource file!"), 1u);
}

TEST_F(BuiltinResourcesRoadTest, TheTableHoldsEveryEntrySortedByNameThenClass)
{
    m_Builtins.RegisterBuiltinResources();
    EXPECT_TRUE(m_Builtins.IsRegistered());
    EXPECT_EQ(m_Builtins.GetResourceFilePath(), "Library/nimbo default resources");
    const std::vector<BuiltinResourceManager::Resource>& table = m_Builtins.GetResources();
    ASSERT_EQ(table.size(), 56u);
    for (size_t i = 1; i < table.size(); ++i)
    {
        const int order = std::strcmp(table[i - 1].name, table[i].name);
        // The order is strict: names ascend, and equal names ascend by class id, so no pair of
        // name and class can occur twice.
        EXPECT_TRUE(order < 0 || (order == 0 && table[i - 1].type->persistentTypeID < table[i].type->persistentTypeID))
            << table[i].name;
    }
    // The key is matched as it is spelled, with its odd spacing.
    const auto hover = std::find_if(table.begin(), table.end(), [](const BuiltinResourceManager::Resource& r)
                                    { return std::strcmp(r.name, "GameSkin/slidert humb hover.png") == 0; });
    ASSERT_NE(hover, table.end());
    EXPECT_EQ(hover->localIdentifier, 11012);
    EXPECT_EQ(hover->type, TypeOf<Texture2D>());
    // The three classes of the font's name, next to each other by class id.
    const auto arial = std::find_if(table.begin(), table.end(), [](const BuiltinResourceManager::Resource& r)
                                    { return std::strcmp(r.name, "Arial.ttf") == 0; });
    // The search stops at the first of the three, so indexes 0 to 2 walk its neighbours. Their
    // identifiers run 10100, 10103, 10102 because the class id sorts them, as material, texture
    // and font.
    ASSERT_NE(arial, table.end());
    EXPECT_EQ(arial[0].localIdentifier, 10100);
    EXPECT_EQ(arial[1].localIdentifier, 10103);
    EXPECT_EQ(arial[2].localIdentifier, 10102);
    // Classes whose subsystems are absent still have their keys.
    const auto shader = std::find_if(table.begin(), table.end(), [](const BuiltinResourceManager::Resource& r)
                                     { return std::strcmp(r.name, "Internal-ErrorShader.shader") == 0; });
    ASSERT_NE(shader, table.end());
    EXPECT_EQ(shader->type->persistentTypeID, 48);
}

TEST_F(BuiltinResourcesRoadTest, AClassAndANameGiveTheirResourceLoadedOnDemand)
{
    m_Builtins.RegisterBuiltinResources();
    const InstanceID textureID = m_Builtins.FindInstanceID(*TypeOf<Texture2D>(), "Arial.ttf");
    ASSERT_NE(textureID, 0);
    EXPECT_EQ(Object::IDToPointer(textureID), nullptr) << "looking up loads nothing";

    LogCapture log;
    Object* texture = m_Builtins.GetResource(*TypeOf<Texture2D>(), "Arial.ttf");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetName(), std::string("Arial texture"));
    // The id handed out before the load is the one the loaded object has, and looking it up again
    // afterwards gives it once more.
    EXPECT_EQ(texture->GetInstanceID(), textureID);
    EXPECT_EQ(m_Builtins.FindInstanceID(*TypeOf<Texture2D>(), "Arial.ttf"), textureID);
    Object* font = m_Builtins.GetResource(*TypeOf<Font>(), "Arial.ttf");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetName(), std::string("Arial"));
    // Checked before the misses below, so that the messages counted later come from them alone.
    EXPECT_EQ(log.Count(), 0u);

    // The base class is another key; names keep their case; a listed resource missing from the
    // file is reported the same way.
    EXPECT_EQ(m_Builtins.GetResource(*TypeOf<Texture>(), "Arial.ttf"), nullptr);
    EXPECT_EQ(m_Builtins.GetResource(*TypeOf<Font>(), "arial.ttf"), nullptr);
    // Quad is in the table, but WriteBuiltinResourceTestFile stores no such mesh.
    EXPECT_EQ(m_Builtins.GetResource(*TypeOf<Mesh>(), "Quad.fbx"), nullptr);
    EXPECT_EQ(log.CountContaining("The resource Arial.ttf could not be loaded from the resource file!"), 1u);
    EXPECT_EQ(log.CountContaining("The resource arial.ttf could not be loaded from the resource file!"), 1u);
    EXPECT_EQ(log.CountContaining("The resource Quad.fbx could not be loaded from the resource file!"), 1u);

    // The primitives' way in reaches the installed manager.
    BuiltinResourceManager* previous = SetBuiltinResourceManager(&m_Builtins);
    Object* cube = GetBuiltinResource(*TypeOf<Mesh>(), "Cube.fbx");
    // The previous manager returns before the assertion, which would otherwise leave the test with
    // the fixture's manager still installed after its destruction.
    SetBuiltinResourceManager(previous);
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->GetName(), std::string("Cube"));

    // The id is read now because the unload destroys the cube and leaves the pointer dangling.
    const InstanceID cubeID = cube->GetInstanceID();
    // Unloading destroys the loaded objects and empties the table too, so a name found before now
    // gives 0.
    m_Builtins.UnloadAll();
    EXPECT_EQ(Object::IDToPointer(textureID), nullptr);
    EXPECT_EQ(Object::IDToPointer(cubeID), nullptr);
    EXPECT_TRUE(m_Builtins.GetResources().empty());
    EXPECT_EQ(m_Builtins.FindInstanceID(*TypeOf<Font>(), "Arial.ttf"), 0);
}

TEST(BuiltinResourceManager, TheRuntimeStaticsMakeAndDestroyTheOneManager)
{
    // The runtime statics run once per process, with whichever test comes first: run them here so
    // the one manager exists whatever ran before.
    EnsurePlayerClassesInitialized();
    BuiltinResourceManager* made = GetBuiltinResourceManager();
    ASSERT_NE(made, nullptr);
    // Creating while a manager exists keeps that one, so its pointer does not change.
    CreateBuiltinResourceManager();
    EXPECT_EQ(GetBuiltinResourceManager(), made);
    DestroyBuiltinResourceManager();
    EXPECT_EQ(GetBuiltinResourceManager(), nullptr);
    // Made anew, as the runtime statics leave it for the tests after this one.
    CreateBuiltinResourceManager();
    ASSERT_NE(GetBuiltinResourceManager(), nullptr);
    // A new manager has an empty table until RegisterBuiltinResources is called on it.
    EXPECT_FALSE(GetBuiltinResourceManager()->IsRegistered());
}
} // namespace
