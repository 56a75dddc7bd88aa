// The per-class method records over the real runtime, started the way the player starts it: a
// data folder our builder writes (engine assembly and a game assembly of script classes, one per
// slot rule), the manager read from "globalgamemanagers" and its awake loading the assemblies.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LogRecordObserver.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/Scripting/MonoScriptCache.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace script_cache_live
{
namespace
{
namespace fs = std::filesystem;

// Full file name with its extension, used both for the script entries written to the data folder
// and for class lookups. A script made from a class reports its assembly without ".dll".
constexpr const char* kScripts = "Assembly - ScriptCache.dll";
// Both paths are filled by the folder helper in SetUp: s_Data is what DataFolder answers, s_Root
// is the tree that TearDown deletes.
std::string s_Root;
std::string s_Data;
// Stays null when the environment's start stops early, so the fixture checks it before each test.
MonoManager* s_Manager = nullptr;
FileSystem* s_FileSystem = nullptr;
int s_CheckerCalls = 0;

// Handed over as a function pointer, so it reads s_Data at the time of the call and may be passed
// on before the folder has been written.
core::string DataFolder()
{
    return s_Data.c_str();
}

// Stands for the animator's checker of its state messages: accepts parameterless methods.
ScriptingMethodHandle AcceptParameterless(ScriptingMethodHandle method, ScriptingClassHandle, Object*)
{
    // Counted before the decision, so a refused method counts as well.
    ++s_CheckerCalls;
    // Returning the method itself accepts it and an empty handle refuses it: OnStateEnter() with 0
    // parameters comes back unchanged, one with 1 parameter leaves the slot empty.
    return ScriptingMethodGetParamCount(method) == 0 ? method : ScriptingMethodHandle{};
}

// One runtime and one manager serve all tests of the file. Records held by the two loaded scripts
// outlive a single test, so a test that changes one has to restore it.
class ManagerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // As a module's class initialization does, before any record is built.
        RegisterScriptMessage(22, "OnStateEnter", &AcceptParameterless);
        // A fatal assertion inside the helper only leaves the helper; this wrapper makes SetUp
        // return too, before anything relies on the folder. The two scripts listed here are the
        // ones a later test expects to find loaded.
        ASSERT_NO_FATAL_FAILURE(
            WriteAndOpenLiveDataFolder(TemporaryPath("nimbo-script-cache-XXXXXX"), SCRIPT_CACHE_ASSEMBLY_PATH,
                                       {{"PlainStart", "", kScripts}, {"Ordered", "", kScripts}}, &DataFolder,
                                       s_Root, s_Data, s_FileSystem));
        // The output of loading the manager is captured and dropped. The capture ends before the
        // next assertion, because an early return would leave it open and googletest allows one
        // stdout capture at a time.
        testing::internal::CaptureStdout();
        // As the player opens them: by their names in the data folder.
        const InstanceID id = GetPersistentManager()->GetInstanceIDFromPathAndFileID(
            "globalgamemanagers", kMonoManagerLocalIdentifier);
        Object* object = InstanceIDToObject(id);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(object, nullptr);
        // The cast checks nothing by itself; the comparison with the global manager that follows
        // confirms that the object read is the manager in use.
        s_Manager = static_cast<MonoManager*>(object);
        ASSERT_EQ(GetMonoManager(), s_Manager);
        // The rest of the global managers' start: their assets, the scripts among them.
        core::string loadError;
        // Has to follow the manager's awake: the scripts among these assets find their classes in
        // the assemblies it loaded.
        ASSERT_TRUE(
            LoadGameManagersAndPreloadData(loadError, "globalgamemanagers", "globalgamemanagers.assets", 0))
            << loadError.c_str();
        CreateManagedAttributeManager();
    }

    void TearDown() override
    {
        // The start is undone in reverse: first the attribute manager, then the runtime, and last
        // the folder the assemblies came from.
        DestroyManagedAttributeManager();
        // SetUp can stop at an assertion before the runtime is up, and then there is nothing to
        // shut down.
        if (IsScriptingRuntimeLoaded())
        {
            ShutdownScriptingRuntime();
            UnloadScriptingRuntime();
        }
        SetScriptingDataFolderFunction(nullptr);
        fs::remove_all(s_Root);
    }
};
// The initializer runs before main, which puts the environment in place before any test starts.
// The variable exists only to make that call happen.
const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(__FILE__, new ManagerEnvironment);

// The callback is a plain function pointer and can carry no state, so the names land in this
// file-level list. Tests clear it before they install the callback.
std::vector<std::string> s_RPCNames;
void CollectRPCName(const char* name)
{
    s_RPCNames.emplace_back(name);
}

// Builds records with a game object as their context; every record a test makes is released by
// the fixture.
class ScriptCacheLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(s_Manager, nullptr);
        m_Context = static_cast<GameObject*>(
            Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        ASSERT_NE(m_Context, nullptr);
        // The baseline includes the records held by the loaded scripts, so TearDown measures only
        // what the test itself left behind.
        m_Registered = s_Manager->GetScriptCacheCount();
    }
    void TearDown() override
    {
        // The list has one entry for each Held call, duplicates included, so every Retain is
        // matched by exactly one Release. A class held twice is released twice.
        for (MonoScriptCache* cache : m_Held)
            cache->Release();
        // Only meaningful after the releases above, since a record leaves the registry when its
        // last holder lets go.
        EXPECT_EQ(s_Manager->GetScriptCacheCount(), m_Registered);
        DeleteObjectImmediate(m_Context);
    }

    // Uses EXPECT because googletest's ASSERT macros need a function returning void. A name that
    // is not found is reported and null is still returned, which Held turns into a record of the
    // missing-class type.
    static ScriptingClassHandle Class(const char* name)
    {
        ScriptingClassHandle klass = GetScriptingClass(kScripts, "", name);
        EXPECT_NE(klass, nullptr) << name;
        return klass;
    }
    // The record stays valid until TearDown, so tests can keep references to it without releasing
    // anything. An order of 0 asks for no change; another value is written into the record, even
    // one that already exists.
    MonoScriptCache* Held(ScriptingClassHandle klass, int32_t order = 0)
    {
        MonoScriptCache* cache = GetOrCreateMonoScriptCache(klass, m_Context, order);
        // GetOrCreateMonoScriptCache does not count its caller as a holder. After two calls with
        // one Retain each the count is 3, the third being the registry's own.
        cache->Retain();
        m_Held.push_back(cache);
        return cache;
    }
    MonoScriptCache* Held(const char* name) { return Held(Class(name)); }
    // Names the class that declares the method, not the one the record was built for, so an
    // inherited method shows its base: "BaseUpdater.LateUpdate/0" for DerivedUpdater. An empty
    // slot gives "".
    static std::string Slot(const MonoScriptCache& cache, int slot)
    {
        ScriptingMethodHandle method = cache.GetMethod(slot);
        if (method.IsNull())
            return "";
        return std::string(ScriptingClassGetName(ScriptingMethodGetClass(method))) + "." +
               ScriptingMethodGetName(method) + "/" + std::to_string(ScriptingMethodGetParamCount(method));
    }
    // Engine messages follow the script messages in the same table, offset by their message ID.
    // With ID 5 the slot would be kScriptMessageFirstEngineMessage + 5.
    static int CollisionSlot()
    {
        return kScriptMessageFirstEngineMessage + GetMessageHandler().GetMessageID("OnCollisionEnter");
    }

    GameObject* m_Context = nullptr;
    std::vector<MonoScriptCache*> m_Held;
    size_t m_Registered = 0;
};

TEST_F(ScriptCacheLive, SlotsTakeTheMostDerivedInstanceMethod)
{
    const MonoScriptCache& derived = *Held("DerivedUpdater");
    EXPECT_EQ(derived.scriptType, kScriptTypeMonoBehaviourDerived);
    // The table has full length whatever the class implements: one slot for each script message
    // and each engine message, with empty handles where no method fits.
    EXPECT_EQ(derived.methods.size(),
              static_cast<size_t>(kScriptMessageCount + GetMessageHandler().GetMessageCount()));
    EXPECT_EQ(Slot(derived, kScriptMessageUpdate), "DerivedUpdater.Update/0");
    // LateUpdate exists only in the base and is inherited into the slot, while Update above is
    // taken from the derived class.
    EXPECT_EQ(Slot(derived, kScriptMessageLateUpdate), "BaseUpdater.LateUpdate/0");

    const MonoScriptCache& statics = *Held("StaticUpdate");
    // A method that does not qualify empties only its own slot; FixedUpdate of the same class is
    // still taken.
    EXPECT_EQ(Slot(statics, kScriptMessageUpdate), "");
    EXPECT_EQ(Slot(statics, kScriptMessageFixedUpdate), "StaticUpdate.FixedUpdate/0");

    // The object model's per-frame question reads the same slots (Update 0, LateUpdate 1,
    // FixedUpdate 2).
    EXPECT_TRUE(ScriptingClassHasMethod(Class("DerivedUpdater"), kScriptMethodUpdate));
    EXPECT_TRUE(ScriptingClassHasMethod(Class("DerivedUpdater"), kScriptMethodLateUpdate));
    EXPECT_FALSE(ScriptingClassHasMethod(Class("DerivedUpdater"), kScriptMethodFixedUpdate));
    EXPECT_FALSE(ScriptingClassHasMethod(Class("StaticUpdate"), kScriptMethodUpdate));
    EXPECT_TRUE(ScriptingClassHasMethod(Class("StaticUpdate"), kScriptMethodFixedUpdate));
    // A class nobody holds is answered by a record that does not stay.
    const size_t registered = s_Manager->GetScriptCacheCount();
    EXPECT_TRUE(ScriptingClassHasMethod(Class("BaseUpdater"), kScriptMethodUpdate));
    EXPECT_EQ(s_Manager->GetScriptCacheCount(), registered);
}

// The coroutine slot takes Start with either return type, the plain slot only a Start that is no
// coroutine. CoroutineStart therefore fills one slot and PlainStart both. A Start with a parameter
// fills neither.
TEST_F(ScriptCacheLive, StartFillsItsSlotsByItsReturnType)
{
    LogCapture log;
    const MonoScriptCache& coroutine = *Held("CoroutineStart");
    EXPECT_EQ(Slot(coroutine, kScriptMessageStart), "");
    EXPECT_EQ(Slot(coroutine, kScriptMessageCoroutineStart), "CoroutineStart.Start/0");
    const MonoScriptCache& plain = *Held("PlainStart");
    EXPECT_EQ(Slot(plain, kScriptMessageStart), "PlainStart.Start/0");
    EXPECT_EQ(Slot(plain, kScriptMessageCoroutineStart), "PlainStart.Start/0");
    EXPECT_EQ(log.Count(), 0u);

    LogRecordObserver records;
    const MonoScriptCache& parameter = *Held("StartWithParameter");
    EXPECT_EQ(Slot(parameter, kScriptMessageStart), "");
    EXPECT_EQ(Slot(parameter, kScriptMessageCoroutineStart), "");
    // Must be fatal, since the checks below index the first record.
    ASSERT_EQ(records.Get().size(), 1u);
    EXPECT_EQ(records.Get()[0].message,
              "Script error (StartWithParameter): Start() can not take parameters.");
    EXPECT_EQ(records.Get()[0].mode, 0x804);
    EXPECT_EQ(records.Get()[0].file, "Runtime/Mono/MonoScriptCache");
    // The context object given to GetOrCreateMonoScriptCache is the one the message is attributed
    // to.
    EXPECT_EQ(records.Get()[0].instanceID, m_Context->GetInstanceID());
}

TEST_F(ScriptCacheLive, CoroutinesAndExactParameterRulesRefuseWithTheirMessages)
{
    // A refused method leaves its slot empty and logs exactly one message, an accepted one logs
    // nothing. Texts are compared in full, so the differing spacing after "Script error" matters.
    // OnSerializeNetworkView is accepted with one parameter or two and refused with a third.
    struct Case
    {
        const char* klass;
        int slot;
        const char* method;  // "" when refused
        const char* message; // "" when nothing is logged
    } cases[] = {
        {"CoroutineUpdate", kScriptMessageUpdate, "",
         "Script error (CoroutineUpdate): Update() can not be a coroutine."},
        {"StreamOnly", kScriptMessageOnSerializeNetworkView, "StreamOnly.OnSerializeNetworkView/1", ""},
        {"StreamAndInfo", kScriptMessageOnSerializeNetworkView, "StreamAndInfo.OnSerializeNetworkView/2", ""},
        {"StreamAndTwoMore", kScriptMessageOnSerializeNetworkView, "",
         "Script error (StreamAndTwoMore): OnSerializeNetworkView.\nThe function must have exactly 2 "
         "parameters.\n"
         "The function will be ignored."},
        {"IntRenderImage", kScriptMessageOnRenderImage, "",
         "Script error(IntRenderImage): OnRenderImage.\nThe function parameters have to be of type: "
         "RenderTexture and "
         "RenderTexture.\nThe function will be ignored."},
        {"TextureRenderImage", kScriptMessageOnRenderImage, "TextureRenderImage.OnRenderImage/2", ""},
        {"AudioFilter", kScriptMessageOnAudioFilterRead, "AudioFilter.OnAudioFilterRead/2", ""},
    };
    for (const Case& c : cases)
    {
        // Created before the record, because the messages are logged while it is built. A fresh
        // observer in each round keeps one class's messages out of the next count.
        LogRecordObserver records;
        const MonoScriptCache& cache = *Held(c.klass);
        EXPECT_EQ(Slot(cache, c.slot), c.method) << c.klass;
        if (c.message[0] == '\0')
        {
            // The streamed text is evaluated only when the check fails, that is when the list has
            // an entry, so indexing it is fine here.
            EXPECT_TRUE(records.Get().empty()) << c.klass << ": " << records.Get()[0].message;
            continue;
        }
        ASSERT_EQ(records.Get().size(), 1u) << c.klass;
        EXPECT_EQ(records.Get()[0].message, c.message);
        EXPECT_EQ(records.Get()[0].mode, 0x804);
    }
}

TEST_F(ScriptCacheLive, EngineMessagesTakeNoneOrOneFittingParameter)
{
    // Unlike the script slots' messages, these do not name the class. The parameter count is
    // judged before the type: two parameters give the "0 or 1" text, a single unfitting one the
    // type text.
    struct Case
    {
        const char* klass;
        bool accepted;
        const char* message;
    } cases[] = {
        {"CollisionWithout", true, ""},
        {"CollisionAsObject", true, ""},
        {"CollisionTyped", true, ""},
        {"CollisionAndInt", false,
         "Script error: OnCollisionEnter\nThe message must have 0 or 1 parameters.\nThe message will be "
         "ignored."},
        {"CollisionAsInt", false,
         "Script error: OnCollisionEnter\nThis message parameter has to be of type: Collision\nThe message "
         "will be "
         "ignored."},
    };
    for (const Case& c : cases)
    {
        LogRecordObserver records;
        const MonoScriptCache& cache = *Held(c.klass);
        EXPECT_EQ(!Slot(cache, CollisionSlot()).empty(), c.accepted) << c.klass;
        if (c.accepted)
        {
            EXPECT_TRUE(records.Get().empty()) << c.klass;
            continue;
        }
        ASSERT_EQ(records.Get().size(), 1u) << c.klass;
        EXPECT_EQ(records.Get()[0].message, c.message);
        EXPECT_EQ(records.Get()[0].mode, 0x804);
    }

    // Messages for native receivers only get no method.
    const MonoScriptCache& native = *Held("NativeOnlyMessages");
    // GetMessageID counts within the engine messages, so the same offset as in CollisionSlot has
    // to be added.
    for (const char* name : {"OnLayersChanged", "OnTransformChanged"})
        EXPECT_EQ(Slot(native, kScriptMessageFirstEngineMessage + GetMessageHandler().GetMessageID(name)), "")
            << name;

    // Starts after the record above was built, so it counts only what LevelListener logs.
    LogRecordObserver records;
    // Deprecated does not mean refused: the slot is filled with the one-parameter method and one
    // message is logged, with mode 0x200 where the refusals carry 0x804.
    const MonoScriptCache& level = *Held("LevelListener");
    EXPECT_EQ(
        Slot(level, kScriptMessageFirstEngineMessage + GetMessageHandler().GetMessageID("OnLevelWasLoaded")),
        "LevelListener.OnLevelWasLoaded/1");
    ASSERT_EQ(records.Get().size(), 1u);
    EXPECT_EQ(records.Get()[0].message, "OnLevelWasLoaded was found on LevelListener\nThis message has been "
                                        "deprecated and will be removed in a "
                                        "later version of Nimbo.\nAdd a delegate to SceneManager.sceneLoaded "
                                        "instead to get notifications after "
                                        "scene loading has completed");
    EXPECT_EQ(records.Get()[0].mode, 0x200);
}

TEST_F(ScriptCacheLive, ARegisteredMessageSlotTakesItsCheckersAnswer)
{
    // The counter runs on across tests, so it is reset just before the record is built.
    s_CheckerCalls = 0;
    const MonoScriptCache& cache = *Held("StateListener");
    EXPECT_EQ(s_CheckerCalls, 1);
    // 22 is the slot number given at registration in SetUp; the two have to stay in step.
    EXPECT_EQ(Slot(cache, 22), "StateListener.OnStateEnter/0");
    EXPECT_STREQ(GetScriptMessageName(22), "OnStateEnter");
}

TEST_F(ScriptCacheLive, ClassesThatCannotBeScriptsGetNoSlots)
{
    s_RPCNames.clear();
    SetRPCNameCallback(&CollectRPCName);
    // The backtick and number belong to the runtime's name for a generic type with one type
    // parameter. The null row shows that even a missing class gets a record that can be held.
    struct Case
    {
        ScriptingClassHandle klass;
        int32_t type;
    } cases[] = {
        {Class("AbstractScript"), kScriptTypeClassIsAbstract},
        {Class("GenericScript`1"), kScriptTypeClassIsGeneric},
        {Class("PlainClass"), kScriptTypeClassNotDerived},
        {nullptr, kScriptTypeClassMissing},
    };
    for (const Case& c : cases)
    {
        const MonoScriptCache& cache = *Held(c.klass);
        EXPECT_EQ(cache.scriptType, c.type);
        // The table has no entries at all here, unlike that of a usable class, which has full
        // length even where slots are empty.
        EXPECT_TRUE(cache.methods.empty());
    }
    // Checked before Settings is held, so it covers just the four unusable classes: none of them
    // had a remote method reported.
    EXPECT_TRUE(s_RPCNames.empty());
    EXPECT_EQ(Held("Settings")->scriptType, kScriptTypeScriptableObjectDerived);
    // Without this, records built by later tests would go on adding names to the list.
    SetRPCNameCallback(nullptr);

    EXPECT_EQ(GetScriptTypeErrorMessage(kScriptTypeClassIsGeneric, "G"),
              "The class named 'G' is generic. Generic MonoBehaviours are not supported!");
    // The text for a missing class leaves out the name it was given, while an empty name in the
    // abstract case below is shown as 'Unknown'.
    EXPECT_EQ(GetScriptTypeErrorMessage(kScriptTypeClassMissing, "G"),
              "The referenced script on this Behaviour is missing!");
    EXPECT_EQ(GetScriptTypeErrorMessage(kScriptTypeClassIsAbstract, ""),
              "The class named 'Unknown' is abstract. The script class can't be abstract!");
    EXPECT_EQ(GetScriptTypeErrorMessage(kScriptTypeClassNotDerived, "P"),
              "The class named 'P' is not derived from MonoBehaviour or ScriptableObject!");
    // Both usable types have no error, which is told by an empty string.
    EXPECT_EQ(GetScriptTypeErrorMessage(kScriptTypeMonoBehaviourDerived, "P"), "");
    EXPECT_EQ(GetScriptTypeErrorMessage(kScriptTypeScriptableObjectDerived, "P"), "");
}

TEST_F(ScriptCacheLive, HoldersShareOneRecordThatTheLastReleaseFrees)
{
    ScriptingClassHandle klass = Class("Unordered");
    // Retains and releases by hand instead of through Held, because the moment of each release is
    // what is tested.
    MonoScriptCache* first = GetOrCreateMonoScriptCache(klass, m_Context, 0);
    first->Retain();
    MonoScriptCache* second = GetOrCreateMonoScriptCache(klass, m_Context, 0);
    second->Retain();
    EXPECT_EQ(first, second);
    EXPECT_EQ(s_Manager->FindScriptCache(klass), first);
    EXPECT_EQ(first->refCount.load(), 3); // two holders and the registry
    second->Release();
    EXPECT_EQ(s_Manager->FindScriptCache(klass), first);
    // The count goes from 3 to 2 with the first release and to 1 with this one. Only the
    // registry's reference is then left, and the record is dropped; the pointers must not be used
    // after this.
    first->Release();
    EXPECT_EQ(s_Manager->FindScriptCache(klass), nullptr);
    EXPECT_EQ(s_Manager->GetScriptCacheCount(), m_Registered);
}

TEST_F(ScriptCacheLive, ExecutionOrderComesFromTheAttributeAndANonZeroRequest)
{
    MonoScriptCache* ordered = Held("Ordered");
    EXPECT_EQ(ordered->executionOrder, 42);
    EXPECT_EQ(Held("Unordered")->executionOrder, 0);
    // A request of 0 returns the same record and leaves its 42 alone. The request for 100 below
    // also returns the same record but overwrites the order for all its holders.
    EXPECT_EQ(Held(Class("Ordered"), 0), ordered);
    EXPECT_EQ(ordered->executionOrder, 42);
    EXPECT_EQ(Held(Class("Ordered"), 100), ordered);
    EXPECT_EQ(ordered->executionOrder, 100);
    // The loaded script shares this record with later tests: hand it back as it was loaded.
    Held(Class("Ordered"), 42);

    EXPECT_TRUE(Held("MachineState")->isStateMachineBehaviour);
    EXPECT_FALSE(Held("MachineState")->sharedBetweenAnimators);
    EXPECT_TRUE(Held("SharedMachineState")->sharedBetweenAnimators);
    EXPECT_FALSE(Held("Unordered")->isStateMachineBehaviour);
}

TEST_F(ScriptCacheLive, RemoteMethodsAreReportedOnceWhenTheRecordIsBuilt)
{
    s_RPCNames.clear();
    SetRPCNameCallback(&CollectRPCName);
    Held("RemoteDerived");
    // The first hold keeps the record alive, so this call finds it and reports nothing. A second
    // build would put each name in the list twice.
    Held("RemoteDerived");
    SetRPCNameCallback(nullptr);
    // Sorted so that the test does not depend on the order in which the methods of base and
    // derived class are reported.
    std::sort(s_RPCNames.begin(), s_RPCNames.end());
    EXPECT_EQ(s_RPCNames, (std::vector<std::string>{"BaseRemote", "DerivedRemote"}));
}

// Scripts as the player has them: written by our builder into "globalgamemanagers.assets", listed
// in the manager's "m_Scripts", loaded with the global managers' assets.
TEST_F(ScriptCacheLive, ScriptsOfTheGlobalAssetsLoadWithTheirRecords)
{
    // Scripts other tests made for classes stay listed (by a pointer that no longer resolves).
    size_t loaded = 0;
    // The conditional covers the whole && expression, so an unresolved pointer counts 0 and is
    // never asked whether it is persistent. Scripts made at run time are not persistent and count
    // 0 too.
    for (const PPtr<MonoScript>& pointer : s_Manager->GetScripts())
        loaded += static_cast<MonoScript*>(pointer) != nullptr && pointer->IsPersistent() ? 1 : 0;
    ASSERT_EQ(loaded, 2u);
    for (const char* name : {"PlainStart", "Ordered"})
    {
        MonoScript* script = s_Manager->FindScriptByClassName(name);
        ASSERT_NE(script, nullptr) << name;
        EXPECT_TRUE(script->IsPersistent());
        EXPECT_STREQ(script->GetName(), name);
        EXPECT_EQ(script->GetAssemblyName(), kScripts);
        EXPECT_EQ(script->GetScriptClass(), Class(name));
        EXPECT_EQ(script->GetScriptType(), kScriptTypeMonoBehaviourDerived);
        // The record found through the class and the one held by the script have to be the same
        // object.
        EXPECT_EQ(s_Manager->FindScriptCache(Class(name)), script->GetScriptCache());
        EXPECT_EQ(s_Manager->FindScriptByClass(Class(name)), script);
    }
    // The assembly does contain this class, but the lookup goes through the listed scripts and
    // none names it. A test that makes a script for Settings has to destroy it again.
    EXPECT_EQ(s_Manager->FindScriptByClassName("Settings"), nullptr);
    EXPECT_EQ(s_Manager->FindScriptByClassName("Ordered")->GetScriptCache()->executionOrder, 42);
}

TEST_F(ScriptCacheLive, AScriptMadeForAClassSharesTheRecordOfTheLoadedOne)
{
    MonoScript* loaded = s_Manager->FindScriptByClassName("PlainStart");
    ASSERT_NE(loaded, nullptr);
    const size_t listed = s_Manager->GetScripts().size();
    MonoScript* made = CreateScriptForClass(Class("PlainStart"));
    ASSERT_NE(made, nullptr);
    // An object made at run time rather than read from a file has a negative instance ID.
    EXPECT_LT(made->GetInstanceID(), 0);
    EXPECT_EQ(made->GetScriptCache(), loaded->GetScriptCache());
    // Named by its image, which the class lookup resolves among the loaded assemblies.
    EXPECT_EQ(made->GetAssemblyName(), "Assembly - ScriptCache");
    // The new script is listed although the class already had one; only the record is shared.
    EXPECT_EQ(s_Manager->GetScripts().size(), listed + 1);

    // A class no script named yet gets its own record, kept while the script lives.
    MonoScript* fresh = CreateScriptForClass(Class("Settings"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->GetScriptType(), kScriptTypeScriptableObjectDerived);
    EXPECT_EQ(s_Manager->FindScriptByClass(Class("Settings")), fresh);
    EXPECT_EQ(s_Manager->FindScriptCache(Class("Settings")), fresh->GetScriptCache());
    // Destroying a script gives up its hold on the record. The loaded script still holds the
    // PlainStart record, while the Settings record had no other holder and goes.
    DestroyObjectChecked(made, true);
    DestroyObjectChecked(fresh, true);
    EXPECT_EQ(s_Manager->FindScriptCache(Class("Settings")), nullptr);
    EXPECT_NE(s_Manager->FindScriptCache(Class("PlainStart")), nullptr);
    // No script is made for a null class, whereas the record lookup does give a record for one.
    EXPECT_EQ(CreateScriptForClass(nullptr), nullptr);
}

TEST_F(ScriptCacheLive, AwakeningRebuildsTheRecordUnlessTheModeSaysNot)
{
    MonoScript* script = s_Manager->FindScriptByClassName("Ordered");
    ASSERT_NE(script, nullptr);
    // Sets the order on the script only. The record still says 42 after an awake with mode 3 and
    // takes the 77 when kDidLoadFromCode rebuilds it.
    script->SetExecutionOrder(77);
    script->AwakeFromLoad(static_cast<AwakeFromLoadMode>(3));
    EXPECT_EQ(script->GetScriptCache()->executionOrder, 42);
    script->AwakeFromLoad(kDidLoadFromCode);
    EXPECT_EQ(script->GetScriptCache()->executionOrder, 77);
    // With 0 nothing is requested, and the rebuilt record starts again from the attribute's 42
    // instead of keeping 77.
    script->SetExecutionOrder(0);
    script->AwakeFromLoad(kDidLoadFromCode); // the record of later tests: the attribute's order
    EXPECT_EQ(script->GetScriptCache()->executionOrder, 42);
}

TEST_F(ScriptCacheLive, TextTheRuntimeRefusesKeepsOnlyItsLowBytes)
{
    TextAsset* text = static_cast<TextAsset*>(
        Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ASSERT_NE(text, nullptr);
    // The literal is split because a hex escape takes in every hex digit after it, and b and c are
    // such digits. The seven bytes are not valid UTF-8: 0xff and 0xfe never occur in it, and the
    // final 0xc3 lacks its second byte.
    const core::string invalid("a\xff\xfe"
                               "b\x7f"
                               "c\xc3",
                               7);
    // SetScript stores the bytes unchanged, valid or not; the filtering belongs to SetScriptText.
    EXPECT_TRUE(text->SetScript(invalid, true));
    EXPECT_EQ(text->GetScript(), invalid);
    text->SetScriptText(invalid);
    // 0xff, 0xfe and 0xc3 are dropped, and so is 0x7f although it is ASCII, which leaves "abc".
    EXPECT_EQ(text->GetScript(), "abc");
    // Valid text passes whole, including the two-byte character 0xc3 0xa9, so bytes are filtered
    // only once the text as a whole has been refused.
    text->SetScriptText("plain \xc3\xa9 text");
    EXPECT_EQ(text->GetScript(), "plain \xc3\xa9 text");
    DestroyObjectChecked(text, true);
}
} // namespace
} // namespace script_cache_live
