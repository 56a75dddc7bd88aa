// The MonoManager over the real runtime, read from a data folder our builder writes, the way the
// player reads it: the builder loads the runtime from the folder, the persistent manager reads
// the manager from "globalgamemanagers" and its awake loads the assemblies. One configuration per
// process (the engine assembly, a variant of it, or none).
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Loads one MonoManager from a data folder on disk, once per process, and checks what that load
// did and what the manager answers afterwards. The global environment performs the load and keeps
// its console output, log entries, reload count and the manager itself in these statics, and the
// tests read them. The tests of a process share that one manager and runtime, so a test that
// changes the assembly list puts it back, and the engine configuration's real reload is declared
// last. A preprocessor setting picks which group of tests is compiled: the full engine assembly, a
// variant lacking some entries, or no engine assembly.
std::string s_Root;
std::string s_Data;
MonoManager* s_Manager = nullptr;
std::string s_LoadOutput;
std::vector<LogCapture::Entry> s_LoadLogs;
// Counts from the registration in the environment's SetUp. A test may raise the event by hand too,
// so later tests compare with a saved count and not a fixed number.
int s_ReloadEvents = 0;
FileSystem* s_FileSystem = nullptr;

ScriptingFunctionTable& Rt()
{
    return GetScriptingFunctionTable();
}

// Passed on as a plain function pointer, which can't carry a path, so it reads the static at the
// time of the call.
core::string DataFolder()
{
    return s_Data.c_str();
}

// Marked maybe_unused, like the two helpers below, because the variant and missing configurations
// compile no caller of it.
[[maybe_unused]] int32_t ReadStaticInt(ScriptingClassHandle klass, const char* field)
{
    MonoClassField* f = Rt().mono_class_get_field_from_name(reinterpret_cast<MonoClass*>(klass), field);
    // Stays -1 when the class has no such field, so a missing counter can't be mistaken for one
    // that is still 0.
    int32_t value = -1;
    if (f != nullptr)
        Rt().mono_field_static_get_value(
            Rt().mono_class_vtable(Rt().mono_domain_get(), reinterpret_cast<MonoClass*>(klass)), f, &value);
    return value;
}
[[maybe_unused]] std::string ReadStaticString(ScriptingClassHandle klass, const char* field)
{
    MonoClassField* f = Rt().mono_class_get_field_from_name(reinterpret_cast<MonoClass*>(klass), field);
    ScriptingStringPtr value = nullptr;
    if (f != nullptr)
        Rt().mono_field_static_get_value(
            Rt().mono_class_vtable(Rt().mono_domain_get(), reinterpret_cast<MonoClass*>(klass)), f, &value);
    return ScriptingStringToUTF8(value).c_str();
}

// Counts overlapping matches too, because each search resumes one character after the last match
// began: "aa" in "aaa" is found at 0 and at 1, giving 2. The tests use it to tell "loaded once"
// from "loaded at all".
[[maybe_unused]] size_t Count(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

class ManagerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // An ASSERT inside the helper returns only from the helper. The wrapper makes this SetUp
        // return too, so nothing is loaded from a folder that wasn't written.
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(TemporaryPath("nimbo-monomanager-XXXXXX"),
                                                           SCRIPTS_ASSEMBLY_PATH, {}, &DataFolder, s_Root,
                                                           s_Data, s_FileSystem));
        // Must come before the object is loaded: the first reload happens during that load, and a
        // later listener would miss it.
        GetEngineEventCallbacks().didReloadAssemblies.Register([] { ++s_ReloadEvents; });

        // Both captures open before the lookup by path, so that what the load prints and logs is
        // kept for the tests, which run much later.
        LogCapture logs;
        testing::internal::CaptureStdout();
        const InstanceID id = GetPersistentManager()->GetInstanceIDFromPathAndFileID(
            (s_Data + "/globalgamemanagers").c_str(), kMonoManagerLocalIdentifier);
        // This is the step that loads: turning the ID into an object reads the manager from
        // "globalgamemanagers", and its awake loads the assemblies.
        Object* object = InstanceIDToObject(id);
        // Both captures are collected before the first check on the object. A failed load
        // therefore still gives stdout back and leaves its output for the tests to inspect.
        s_LoadOutput = testing::internal::GetCapturedStdout();
        s_LoadLogs = logs.Entries();
        ASSERT_NE(object, nullptr);
        // The cast below is unchecked, so the type is confirmed first.
        ASSERT_TRUE(object->IsDerivedFrom(*TypeOf<MonoManager>()));
        s_Manager = static_cast<MonoManager*>(object);
        ASSERT_EQ(GetMonoManager(), s_Manager);
    }

    // Runs even when SetUp stopped half way, hence the question whether a runtime was loaded at
    // all. The runtime is shut down before it is unloaded, and the folder goes last because the
    // runtime library and the assemblies were loaded from it.
    void TearDown() override
    {
        if (IsScriptingRuntimeLoaded())
        {
            ShutdownScriptingRuntime();
            UnloadScriptingRuntime();
        }
        SetScriptingDataFolderFunction(nullptr);
        fs::remove_all(s_Root);
    }
};
// The variable exists for its initializer, which registers the environment before main starts the
// tests. GoogleTest owns the object and deletes it.
const ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new ManagerEnvironment);

class MonoManagerLive : public ::testing::Test
{
protected:
    // A fatal failure in a fixture's SetUp skips the test body, so after a failed load each test
    // fails here and none goes through a null manager.
    void SetUp() override { ASSERT_NE(s_Manager, nullptr); }
};

#if MONO_MANAGER_CONFIG_ENGINE

TEST_F(MonoManagerLive, TheAwakeLoadsTheEngineThenTheGameAssembliesAndAnnouncesThemOnce)
{
    const std::string engine = "Loading " + s_Data + "/Managed/NimboEngine.dll into Nimbo Child Domain";
    const std::string scripts =
        "Loading " + s_Data + "/Managed/Assembly - Scripts.dll into Nimbo Child Domain";
    // The order of the load is read from the offsets of these lines in the captured output: begin,
    // engine, scripts, completed.
    const size_t begin = s_LoadOutput.find("Begin MonoManager ReloadAssembly\n");
    const size_t engineAt = s_LoadOutput.find(engine);
    const size_t scriptsAt = s_LoadOutput.find(scripts);
    const size_t end = s_LoadOutput.find("- Completed reload, in ");
    ASSERT_NE(begin, std::string::npos) << s_LoadOutput;
    ASSERT_NE(end, std::string::npos) << s_LoadOutput;
    // A line that is absent has the offset npos, the largest size_t, so it fails the comparison in
    // which it stands on the left. With no engine line, for example, engineAt < scriptsAt can't
    // hold.
    EXPECT_LT(begin, engineAt);
    EXPECT_LT(engineAt, scriptsAt);
    EXPECT_LT(scriptsAt, end);
    EXPECT_NE(scriptsAt, std::string::npos);
    // The text after << is evaluated only when the check fails, and then the list has an entry 0
    // to print.
    EXPECT_TRUE(s_LoadLogs.empty()) << s_LoadLogs[0].text;
    EXPECT_EQ(s_ReloadEvents, 1);

    ScriptingClassHandle initializer =
        GetScriptingClass("NimboEngine.dll", "NimboEngine", "ClassLibraryInitializer");
    EXPECT_EQ(ReadStaticInt(initializer, "s_InitCount"), 1);
    ScriptingClassHandle stackTrace =
        GetScriptingClass("NimboEngine.dll", "NimboEngine", "StackTraceUtility");
    EXPECT_EQ(ReadStaticString(stackTrace, "projectFolder"), s_Data + "/");

    EXPECT_EQ(s_Manager->GetAssemblyNames(),
              (std::vector<core::string>{"NimboEngine.dll", "", "Assembly - Scripts.dll"}));
    // The middle entry has no image but keeps its place, so the scripts assembly is at index 2 and
    // not 1. Indices follow the list of names, not the count of loaded images.
    EXPECT_NE(s_Manager->GetAssemblyImage(0), nullptr);
    EXPECT_EQ(s_Manager->GetAssemblyImage(1), nullptr);
    EXPECT_NE(s_Manager->GetAssemblyImage(2), nullptr);
    EXPECT_EQ(s_Manager->GetAssemblyIndex(s_Manager->GetAssemblyImage(2)), 2);
    // A null image answers -1, although slot 1 does hold a null image: "no image" must not be
    // matched to that slot.
    EXPECT_EQ(s_Manager->GetAssemblyIndex(nullptr), -1);
}

TEST_F(MonoManagerLive, TheAssemblyMaskSelectsListedFilesThatExist)
{
    // The manager is shared with the other tests, so the list is saved here and restored at the
    // end. The checks in between are EXPECTs, which don't return early and so can't skip the
    // restore.
    const std::vector<core::string> names = s_Manager->GetAssemblyNames();
    s_Manager->SetAssemblyNames({"NimboEngine.dll", "", "Assembly - Scripts.dll", "Absent.dll"});
    // One bit per listed name, in list order: these four names give 1, 0, 1, 0.
    dynamic_bitset mask = s_Manager->GetAvailableDllAssemblyMask();
    EXPECT_EQ(mask.size(), 4u);
    EXPECT_TRUE(mask.test(0));
    EXPECT_FALSE(mask.test(1));
    EXPECT_TRUE(mask.test(2));
    EXPECT_FALSE(mask.test(3));

    // Index 2 was set a moment ago and now names a file that doesn't exist, so its bit must be
    // clear: the mask is worked out from the current list.
    s_Manager->SetAssemblyNames({"NimboEngine.dll", "", "Absent.dll"});
    mask = s_Manager->GetAvailableDllAssemblyMask();
    EXPECT_TRUE(mask.test(0));
    EXPECT_FALSE(mask.test(2));

    s_Manager->SetAssemblyNames({"NimboEngine.dll"});
    mask = s_Manager->GetAvailableDllAssemblyMask();
    EXPECT_EQ(mask.size(), 1u);
    EXPECT_TRUE(mask.test(0));
    s_Manager->SetAssemblyNames(names);
}

TEST_F(MonoManagerLive, ClassesFromTheListedAssembliesCorlibAndLoadedOnes)
{
    // Corlib is not in the manager's list, yet its classes are found by assembly name.
    EXPECT_NE(s_Manager->GetScriptingClassFromAssembly("mscorlib.dll", "System", "Int32"), nullptr);
    EXPECT_NE(s_Manager->GetScriptingClassFromAssembly("Assembly - Scripts.dll", "", "Mover"), nullptr);
    // Listed, but index 1 has no image.
    EXPECT_EQ(s_Manager->GetScriptingClassFromAssembly("", "", "Mover"), nullptr);

    // Has to run before the load below. It shows that the class is unknown at first, and that this
    // miss is not remembered once the assembly is in the domain.
    EXPECT_EQ(s_Manager->GetScriptingClassFromAssembly("Foo.dll", "FooSpace", "Bar"), nullptr);
    testing::internal::CaptureStdout();
    // Foo is loaded into the domain without being added to the manager's list, so the lookups that
    // follow can't be answered from the list. The capture only keeps the load's output off the
    // console.
    ASSERT_NE(LoadAssemblyIntoDomain(nullptr, 0, FOO_ASSEMBLY_PATH), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_NE(s_Manager->GetScriptingClassFromAssembly("Foo.dll", "FooSpace", "Bar"), nullptr);
    EXPECT_EQ(s_Manager->GetScriptingClassFromAssembly("Foo", "FooSpace", "Bar"),
              s_Manager->GetScriptingClassFromAssembly("Foo.dll", "FooSpace", "Bar"));
    // Only the exact extension is stripped: "Foo.DLL" names another assembly.
    EXPECT_EQ(s_Manager->GetScriptingClassFromAssembly("Foo.DLL", "FooSpace", "Bar"), nullptr);
}

TEST_F(MonoManagerLive, ClassLookupByNameNestedAndRequired)
{
    ScriptingClassHandle outer = GetScriptingClass("Assembly - Scripts.dll", "", "Outer");
    // A slash separates a nested class from the class around it.
    ScriptingClassHandle inner = GetScriptingClass("Assembly - Scripts.dll", "", "Outer/Inner");
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(ScriptingClassGetNestingType(inner), outer);

    // One capture spans both halves of the test: the Get functions must leave it empty on a miss,
    // and the Require functions must then add one error each.
    LogCapture logs;
    struct Case
    {
        // The three ways to miss: the nested part, the outer part, and a plain name.
        const char* name;
    } misses[] = {{"Outer/Missing"}, {"Missing/Inner"}, {"Missing"}};
    for (const Case& c : misses)
        EXPECT_EQ(GetScriptingClass("Assembly - Scripts.dll", "", c.name), nullptr) << c.name;
    EXPECT_TRUE(GetScriptingMethod("NimboEngine.dll", "NimboEngine", "Camera", "NoSuchMethod").IsNull());
    EXPECT_EQ(logs.Count(), 0u);

    EXPECT_EQ(RequireScriptingClass("NimboEngine.dll", "NimboEngine", "Missing"), nullptr);
    EXPECT_TRUE(RequireScriptingMethod("NimboEngine.dll", "NimboEngine", "Camera", "Missing").IsNull());
    const std::vector<LogCapture::Entry> entries = logs.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].text, "Unable to find type [NimboEngine.dll]NimboEngine.Missing");
    EXPECT_EQ(entries[0].type, LogType_Error);
    EXPECT_EQ(entries[1].text, "Unable to find method Missing in [NimboEngine.dll]NimboEngine.Camera");

    // Inherited methods count.
    EXPECT_FALSE(GetScriptingMethod("Assembly - Scripts.dll", "", "Mover", "Update").IsNull());
    // Only a bare class name is given. The three hits lie in three different namespaces, so the
    // function tries several in turn.
    EXPECT_EQ(FindEngineClassByName("Sampler"),
              GetScriptingClass("NimboEngine.dll", "NimboEngine.Profiling", "Sampler"));
    EXPECT_EQ(FindEngineClassByName("Playable"),
              GetScriptingClass("NimboEngine.dll", "NimboEngine.Experimental.Director", "Playable"));
    EXPECT_EQ(FindEngineClassByName("GameObject"),
              GetScriptingClass("NimboEngine.dll", "NimboEngine", "GameObject"));
    EXPECT_EQ(FindEngineClassByName("CommandBuffer"), nullptr); // "NimboEngine.Rendering" is not searched
}

TEST_F(MonoManagerLive, CommonTableIsBuiltOnceAndCompleteOnTheEngineAssembly)
{
    // Taken before the table is fetched twice and compared afterwards: asking for the table must
    // not register another domain start callback.
    const uint32_t starts = GetScriptingDomainStartCallbacks().GetCount();
    const CommonScriptingClasses* table = GetCommonScriptingClasses();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(GetCommonScriptingClasses(), table);
    EXPECT_EQ(GetScriptingDomainStartCallbacks().GetCount(), starts);
    // Every required entry exists in our engine assembly.
#define COMMON_SCRIPTING_CLASS(member, required, ns, klass)                                                  \
    if (required)                                                                                            \
    {                                                                                                        \
        EXPECT_NE(table->member, nullptr) << klass;                                                          \
    }
// The .inc file lists the table's entries through these two macros, so an entry added there is
// checked here without a change to this test. Optional entries compile but are skipped at run
// time. Method handles are tested with IsNull, class handles against nullptr.
#define COMMON_SCRIPTING_METHOD(member, required, ns, klass, method)                                         \
    if (required)                                                                                            \
    {                                                                                                        \
        EXPECT_FALSE(table->member.IsNull()) << klass << "." << method;                                      \
    }
#include "Runtime/Objects/Scripting/CommonScriptingClasses.inc"
#undef COMMON_SCRIPTING_METHOD
#undef COMMON_SCRIPTING_CLASS
    // Optional entries, which the macros above pass over. This engine assembly has them, while the
    // variant configuration expects them to be missing without a log entry.
    EXPECT_NE(table->androidJNIHelper, nullptr);
    EXPECT_FALSE(table->diagnosticSwitchAppendDiagnosticSwitchToList.IsNull());
}

TEST_F(MonoManagerLive, CoreClassesAndNativeTypeTables)
{
    const ScriptingCoreClasses& core = s_Manager->GetCoreClasses();
    EXPECT_EQ(core.engineImage, s_Manager->GetAssemblyImage(0));
    EXPECT_NE(core.systemEnum, nullptr);
    EXPECT_NE(core.singleArray, nullptr);
    EXPECT_FALSE(core.iEnumeratorMoveNext.IsNull());
    EXPECT_FALSE(core.iDisposableDispose.IsNull());

    ScriptingClassHandle gameObject = FindEngineClassByName("GameObject");
    ScriptingClassHandle managedObject = FindEngineClassByName("Object");
    // The mapping is checked both ways, from type index to class and from class to native type,
    // and then in the runtime's own per-class user data, which must hold the same type pointer.
    EXPECT_EQ(s_Manager->GetClassForTypeIndex(TypeOf<GameObject>()->runtimeTypeIndex), gameObject);
    EXPECT_EQ(s_Manager->GetNativeTypeForClass(gameObject), TypeOf<GameObject>());
    EXPECT_EQ(Rt().mono_class_get_userdata(reinterpret_cast<MonoClass*>(gameObject)), TypeOf<GameObject>());
    // The tag manager has no managed class: the nearest wrapped base's (here Object's), no sorted entry.
    EXPECT_EQ(s_Manager->GetClassForTypeIndex(TypeOf<TagManager>()->runtimeTypeIndex), managedObject);
    // Several native types can lead to the managed Object class, but the way back gives Object's
    // own type and not, say, TagManager's.
    EXPECT_EQ(s_Manager->GetNativeTypeForClass(managedObject), TypeOf<Object>());
    EXPECT_EQ(GetScriptingClassForTypeIndex(TypeOf<GameObject>()->runtimeTypeIndex), gameObject);

    // These classes have no native object type of their own and map to pseudo type records
    // instead. A script class such as Mover maps to nothing.
    EXPECT_EQ(s_Manager->GetNativeTypeForClass(core.int32), GetPseudoTypeRecord(kPseudoTypeInt));
    EXPECT_EQ(s_Manager->GetNativeTypeForClass(core.boolean), GetPseudoTypeRecord(kPseudoTypeBool));
    EXPECT_EQ(s_Manager->GetNativeTypeForClass(FindEngineClassByName("Collision")),
              GetPseudoTypeRecord(kPseudoTypeCollision));
    EXPECT_EQ(s_Manager->GetNativeTypeForClass(GetScriptingClass("Assembly - Scripts.dll", "", "Mover")),
              nullptr);
    EXPECT_EQ(s_Manager->GetNativeTypeForClass(nullptr), nullptr);
}

TEST_F(MonoManagerLive, MethodCacheStoresMissesKeepsCollidingNamesApartAndEmptiesOnReload)
{
    ScriptingClassHandle colliding = GetScriptingClass("Assembly - Scripts.dll", "", "Colliding");
    ASSERT_NE(colliding, nullptr);
    // The precondition of the test: both names must have the same hash. If the hash function
    // changes, this stops the test, which would otherwise pass without testing a collision.
    ASSERT_EQ(HashScriptMethodName("M12565"), HashScriptMethodName("M64155"));
    // Earlier lookups may have left entries, and the exact size checked below needs an empty
    // start.
    ClearLazyScriptMethodCache();

    const ScriptingMethodHandle first = FindMethodCached(colliding, "M12565");
    const ScriptingMethodHandle second = FindMethodCached(colliding, "M64155");
    ASSERT_FALSE(first.IsNull());
    ASSERT_FALSE(second.IsNull());
    EXPECT_STREQ(ScriptingMethodGetName(first), "M12565");
    EXPECT_STREQ(ScriptingMethodGetName(second), "M64155");
    // Asked again after the colliding name was added, to show that the second entry did not
    // replace the first.
    EXPECT_EQ(FindMethodCached(colliding, "M12565"), first);

    EXPECT_TRUE(FindMethodCached(colliding, "Nothing").IsNull());
    const size_t entries = GetLazyScriptMethodCacheSize();
    // Two methods found and one miss make 3. Repeating the missed lookup must leave the size at 3,
    // which shows that the miss is answered from the cache.
    EXPECT_EQ(entries, 3u);
    EXPECT_TRUE(FindMethodCached(colliding, "Nothing").IsNull());
    EXPECT_EQ(GetLazyScriptMethodCacheSize(), entries);
    // Inherited instance methods are found; static ones are not.
    EXPECT_FALSE(FindMethodCached(colliding, "GetHashCode").IsNull());

    // Raises the event without reloading anything, which is enough to empty the cache. The
    // environment's listener hears it too, so s_ReloadEvents goes up by one.
    GetEngineEventCallbacks().didReloadAssemblies.Invoke();
    EXPECT_EQ(GetLazyScriptMethodCacheSize(), 0u);

    EXPECT_EQ(InstanceIDToScriptingObject(0, 0), nullptr);
    EXPECT_EQ(InstanceIDToScriptingObject(0, kInstantiateWithoutLoading), nullptr);
}

TEST_F(MonoManagerLive, AttributeQuestionsAboutAScriptClass)
{
    ScriptingClassHandle demanding = GetScriptingClass("Assembly - Scripts.dll", "", "Demanding");
    ScriptingClassHandle mover = GetScriptingClass("Assembly - Scripts.dll", "", "Mover");
    EXPECT_EQ(GetDefaultExecutionOrderFor(demanding), 7);
    EXPECT_EQ(GetDefaultExecutionOrderFor(mover), 0);
    // Answers the class that forbids duplicates, here the class asked about itself, or null when
    // there is none.
    EXPECT_EQ(GetParentTypeDisallowingMultipleInclusion(demanding), demanding);
    EXPECT_EQ(GetParentTypeDisallowingMultipleInclusion(mover), nullptr);
    dynamic_array<ScriptingClassPtr> required(kMemTempAlloc);
    ASSERT_TRUE(GetRequiredManagedTypes(demanding, required));
    ASSERT_EQ(required.size(), 1u);
    EXPECT_EQ(required[0], FindEngineClassByName("Transform"));
    EXPECT_FALSE(GetRequiredManagedTypes(mover, required));
}

TEST_F(MonoManagerLive, NativeLibraryFallbackRefusesNamesThatLeaveItsFolder)
{
    char* error = nullptr;
    testing::internal::CaptureStdout();
    // An absolute path is turned down without a word, even though an error pointer is passed. The
    // relative names below do print a message.
    EXPECT_EQ(DllMapFallbackLoad("/usr/lib/libc.so.6", 0, &error, nullptr), nullptr);
    const std::string absolute = testing::internal::GetCapturedStdout();
    EXPECT_EQ(absolute, "");

    const std::string folder = GetMonoNativeLibraryFolder().c_str();
    EXPECT_EQ(folder, s_Data + "/Mono");
    // Names that climb out, names with either kind of slash, and a plain name with no file all end
    // the same way: null, and one line that shows the name joined to the folder.
    for (const char* name : {"../../libevil.so", "sub/lib.so", "sub\\lib.so", "missing.so"})
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(DllMapFallbackLoad(name, 0, &error, nullptr), nullptr) << name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Fallback handler could not load library " + folder + "/" + name + "\n");
        // Without the error flag nothing is printed.
        testing::internal::CaptureStdout();
        EXPECT_EQ(DllMapFallbackLoad(name, 0, nullptr, nullptr), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    // The runtime library itself lies in the folder.
    void* module = DllMapFallbackLoad("mono.dll", 0, &error, nullptr);
    EXPECT_NE(module, nullptr);
    DllMapFallbackClose(module, nullptr);
}

TEST_F(MonoManagerLive, PlatformAssembliesAreThoseInASearchFolder)
{
    struct Case
    {
        std::string path;
        // The folder that directly holds the file decides. A path that goes through ".." back into
        // Managed still counts, a file deeper down in Managed/mono/4.5 does not, and neither does
        // a name without a folder.
        bool platform;
    } cases[] = {{s_Data + "/Managed/NimboEngine.dll", true},
                 {s_Data + "/Managed/../Managed/Foo.dll", true},
                 {s_Data + "/Mono/mono.dll", true},
                 {s_Data + "/Managed/mono/4.5/mscorlib.dll", false},
                 {"NoFolder.dll", false}};
    for (const Case& c : cases)
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(IsPlatformAssemblyCallback(c.path.c_str()) != 0, c.platform) << c.path;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  (c.platform ? "Platform assembly: " : "Non platform assembly: ") + c.path +
                      " (this message is harmless)\n");
    }
}

// Declared last: it reloads every assembly.
TEST_F(MonoManagerLive, SecondReloadLogsAndLoadsEverythingAgainAndAFileThatIsNoAssemblyFails)
{
    // The file really exists, so the failure comes from its content and not from a missing path.
    fs::path broken = fs::path(s_Data) / "Managed" / "Broken.dll";
    {
        std::FILE* file = std::fopen(broken.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("not an assembly", file);
        std::fclose(file);
    }
    const std::vector<core::string> names = s_Manager->GetAssemblyNames();
    std::vector<core::string> withBroken = names;
    // Added at the end, as index 3, so the indices of the other assemblies stay as they were.
    withBroken.push_back("Broken.dll");
    s_Manager->SetAssemblyNames(withBroken);
    // Puts at least one entry in the cache, since misses are stored too. Otherwise the size of 0
    // after the reload would prove nothing.
    FindMethodCached(FindEngineClassByName("Camera"), "Cached");
    ASSERT_NE(GetCommonScriptingClasses(), nullptr);
    const int events = s_ReloadEvents;

    LogCapture logs;
    testing::internal::CaptureStdout();
    // 1 is the answer when a game assembly fails to load; the missing configuration gets 2 when
    // the engine assembly does.
    EXPECT_EQ(s_Manager->ReloadAssembly(), 1);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(Count(output, "Loading " + s_Data + "/Managed/NimboEngine.dll into Nimbo Child Domain"), 1u)
        << output;
    EXPECT_EQ(Count(output, "Assembly - Scripts.dll into Nimbo Child Domain"), 1u);
    EXPECT_EQ(Count(output, "Failed loading assembly Managed/Broken.dll\n"), 1u);
    EXPECT_TRUE(logs.Contains("Reload Assembly may not be called multiple times in the player"));
    EXPECT_TRUE(logs.Contains("Loading script assembly \"Managed/Broken.dll\" failed!"));
    EXPECT_NE(s_Manager->GetAssemblyImage(2), nullptr);
    EXPECT_EQ(s_Manager->GetAssemblyImage(3), nullptr);
    // The broken assembly doesn't stop the reload: the others have their images and the event is
    // raised exactly once.
    EXPECT_EQ(s_ReloadEvents, events + 1);
    EXPECT_EQ(GetLazyScriptMethodCacheSize(), 0u);
    // The table was released at the teardown and built anew at the start.
    EXPECT_NE(GetCommonScriptingClasses(), nullptr);
    ScriptingClassHandle initializer =
        GetScriptingClass("NimboEngine.dll", "NimboEngine", "ClassLibraryInitializer");
    // 2 and not 1: the initializer ran once more, and its static counter kept its value over the
    // reload.
    EXPECT_EQ(ReadStaticInt(initializer, "s_InitCount"), 2);
    s_Manager->SetAssemblyNames(names);
}

#elif MONO_MANAGER_CONFIG_VARIANT

TEST_F(MonoManagerLive, MissingRequiredEntriesOfTheVariantAreLoggedAndOptionalOnesAreNot)
{
    std::vector<std::string> texts;
    for (const LogCapture::Entry& entry : s_LoadLogs)
        texts.push_back(entry.text);
    // Comparing the whole list also fixes the order and rules out further entries, so the optional
    // entries found null below are shown to have logged nothing.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Unable to find type [NimboEngine.dll]NimboEngine.AnimationCurve",
                         "Unable to find method FireOnPreCull in [NimboEngine.dll]NimboEngine.Camera"}));
    const CommonScriptingClasses* table = GetCommonScriptingClasses();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->animationCurve, nullptr);
    EXPECT_TRUE(table->cameraFireOnPreCull.IsNull());
    // A neighbour of the missing method is still found: one gap doesn't stop the rest of the table
    // from being filled.
    EXPECT_FALSE(table->cameraFireOnPreRender.IsNull());
    EXPECT_EQ(table->androidJNIHelper, nullptr);
    // The class is present while its method is not, so the two are looked up separately.
    EXPECT_NE(table->diagnosticSwitch, nullptr);
    EXPECT_TRUE(table->diagnosticSwitchAppendDiagnosticSwitchToList.IsNull());
}

#elif MONO_MANAGER_CONFIG_MISSING

TEST_F(MonoManagerLive, AMissingEngineAssemblyStopsTheReloadBeforeTheGameAssemblies)
{
    ASSERT_EQ(s_LoadLogs.size(), 1u);
    EXPECT_EQ(s_LoadLogs[0].text, "Loading script assembly \"Managed/NimboEngine.dll\" failed!");
    EXPECT_EQ(s_LoadLogs[0].type, LogType_Error);
    // The log shows only that the engine failed. The absence of this name in the output shows that
    // the game assembly was not even tried.
    EXPECT_EQ(s_LoadOutput.find("Assembly - Scripts.dll"), std::string::npos) << s_LoadOutput;
    EXPECT_EQ(s_LoadOutput.find("- Completed reload"), std::string::npos);
    EXPECT_EQ(s_Manager->GetAssemblyImage(0), nullptr);
    EXPECT_EQ(s_Manager->GetAssemblyImage(2), nullptr);
    // Without the engine image, the type tables and core classes stay empty, and lookups answer
    // null.
    EXPECT_EQ(s_Manager->GetSortedNativeTypeCount(), 0u);
    EXPECT_EQ(s_Manager->GetClassForTypeIndex(TypeOf<GameObject>()->runtimeTypeIndex), nullptr);
    EXPECT_EQ(s_Manager->GetCoreClasses().int32, nullptr);
    // The listener was registered before the load, so 0 means that a reload which stops early
    // announces nothing.
    EXPECT_EQ(s_ReloadEvents, 0);

    LogCapture logs;
    testing::internal::CaptureStdout();
    // Trying again in the same process fails in the same way, with 2 for the engine assembly and a
    // single log entry.
    EXPECT_EQ(s_Manager->ReloadAssembly(), 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(logs.Count(), 1u);
}

#endif
} // namespace
