// Script playables in the real runtime, started the way the player starts it (a data folder our
// builder writes, the manager's awake loading the assemblies), played through real frames of the
// player loop: the callback look-up, "PrepareFrame" and "ProcessFrame" once a frame with the
// graph's frame data, and a thrown exception logged while the frame goes on.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Director/DirectorTestSupport.h"
#include "Runtime/Director/PlayableScriptingRuntime.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Every class look-up and invocation in these tests goes to this one assembly, with an empty
// namespace.
constexpr const char* kScripts = "Assembly - Director.dll";
std::string s_Root;
std::string s_Data;
FileSystem* s_FileSystem = nullptr;
MonoManager* s_Manager = nullptr;

// Handed to the data folder set-up as a plain function, so the path it answers has to sit in a
// static rather than in the environment object.
core::string DataFolder()
{
    return s_Data.c_str();
}

// Loads the managed runtime once for the whole program; the tests share it through s_Manager,
// which stays null when SetUp stops early.
class ManagerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(TemporaryPath("nimbo-director-XXXXXX"),
                                                           DIRECTOR_ASSEMBLY_PATH, {}, &DataFolder, s_Root,
                                                           s_Data, s_FileSystem));
        // Loading the manager object is what brings up the assemblies. Standard output is captured
        // meanwhile, and the capture ends before the assertion below, so a failed load does not
        // leave it redirected.
        testing::internal::CaptureStdout();
        const InstanceID id = GetPersistentManager()->GetInstanceIDFromPathAndFileID(
            (s_Data + "/globalgamemanagers").c_str(), kMonoManagerLocalIdentifier);
        Object* object = InstanceIDToObject(id);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(object, nullptr);
        s_Manager = static_cast<MonoManager*>(object);
        // Comes after the load because the playables' class look-ups need a running managed
        // runtime.
        InstallPlayableScriptingRuntime();
    }
    void TearDown() override
    {
        // Play mode ends while the managed runtime is still loaded, since destroying a playable
        // may call managed code and frees its GC handle.
        GetDirectorManager().ExitPlayMode();
        // SetUp may have failed before the runtime was loaded; googletest calls TearDown even
        // then.
        if (IsScriptingRuntimeLoaded())
        {
            ShutdownScriptingRuntime();
            UnloadScriptingRuntime();
        }
        SetScriptingDataFolderFunction(nullptr);
        fs::remove_all(s_Root);
    }
};
// The initializer registers the environment before main runs, and googletest takes ownership of
// the object. The variable itself is not read.
const ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new ManagerEnvironment);

// Calls a parameterless method with no object set, so the counters it reads belong to the script
// class and not to one instance.
int CallInt(const char* method)
{
    ScriptingInvocation invocation(kScripts, "", "CountingScriptPlayable", method);
    return invocation.InvokeReturningInt();
}

class DirectorLive : public DirectorFrameTest
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test runs without the
        // loaded manager.
        ASSERT_NE(s_Manager, nullptr);
        DirectorFrameTest::SetUp();
    }
    static ScriptingObjectPtr New(const char* name)
    {
        ScriptingClassHandle klass = GetScriptingClass(kScripts, "", name);
        // ASSERT_NE cannot be used in a function that returns a value, so a missing class is
        // recorded here and answered as null.
        EXPECT_NE(klass, nullptr) << name;
        return klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    }
};

TEST_F(DirectorLive, AScriptPlayableIsPreparedAndProcessedOnceAFrame)
{
    Playable* root = new Playable(New("CountingScriptPlayable"), kPlayableKindGeneric);
    // An index above 0 names a cached callback entry; -1, expected of the quiet class below, means
    // the look-up found none.
    ASSERT_GT(root->GetCallbackIndex(), 0);
    EXPECT_FALSE(root->IsScriptFree());
    Playable* quiet = new Playable(New("QuietScriptPlayable"), kPlayableKindGeneric);
    EXPECT_EQ(quiet->GetCallbackIndex(), -1);
    EXPECT_TRUE(quiet->IsScriptFree());
    // Output 0 of quiet feeds root, and -1 appends a new input with weight 1, so the walks reach
    // both playables.
    Playable::ConnectPlayables(quiet, root, 0, -1);

    TestPlayer player;
    // A managed string serves as the player's object, so the script can tell by its type that
    // ProcessFrame was handed this very argument.
    ScriptingObjectPtr playerObject = reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewUTF8("player"));
    player.Play(root->GetHandle().node, root->GetHandle().version, playerObject);
    // Play alone already runs one prepare walk, before any frame. It does not process, which is
    // why the two counters stay one apart below.
    EXPECT_EQ(CallInt("Prepared"), 1) << "the binding walk";
    EXPECT_EQ(GetDirectorManager().GetMainThreadList(2).size(), 1u);

    for (int frame = 0; frame < 3; ++frame)
        Frame();
    // One call from Play plus three frames gives 4, while Processed counts the three frames only.
    EXPECT_EQ(CallInt("Prepared"), 4);
    EXPECT_EQ(CallInt("Processed"), 3);
    EXPECT_EQ(CallInt("LastFrame"), 3);
    EXPECT_EQ(CallInt("LastTimeInMilliseconds"), 60);
    ScriptingInvocation isText(kScripts, "", "CountingScriptPlayable", "LastPlayerIsText");
    EXPECT_TRUE(isText.InvokeReturningBool()) << "ProcessFrame receives the player's managed object";

    ScriptingInvocation setThrow(kScripts, "", "CountingScriptPlayable", "SetThrow");
    setThrow.AddBoolean(true);
    setThrow.Invoke();
    {
        // The capture lives just for the throwing frame, so the message must come from that frame.
        LogCapture log;
        Frame();
        EXPECT_TRUE(log.Contains("prepare failed on purpose"));
    }
    // The script counts the call before it throws, so the count still rises from 4 to 5.
    EXPECT_EQ(CallInt("Prepared"), 5);
    EXPECT_EQ(CallInt("Processed"), 4) << "the frame went on";
    GetDirectorManager().DestroyPlayable(root);
}
} // namespace
