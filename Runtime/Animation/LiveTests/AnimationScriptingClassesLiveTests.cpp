// The animation scripting classes over an engine assembly built without CustomAnimationPlayable:
// a data folder our builder writes, the manager's awake loading the assemblies, then the
// callbacks of a new domain. The missing required class is reported once per build of the table.
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
// State shared by the environment and the test. The environment fills it before the test runs, and
// the test itself reads only the manager, which stays null unless the load succeeded.
std::string s_ClassesRoot;
std::string s_ClassesData;
FileSystem* s_ClassesFileSystem = nullptr;
MonoManager* s_ClassesManager = nullptr;

// Passed as a plain function pointer, so it can capture nothing and reads the static path at each
// call.
core::string ClassesDataFolder()
{
    return s_ClassesData.c_str();
}

class ClassesEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // A fatal failure inside the helper only returns from the helper; the wrapper makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(
            TemporaryPath("nimbo-animation-classes-XXXXXX"), SCRIPT_CALLS_ASSEMBLY_PATH, {},
            &ClassesDataFolder, s_ClassesRoot, s_ClassesData, s_ClassesFileSystem));
        testing::internal::CaptureStdout();
        const InstanceID id = GetPersistentManager()->GetInstanceIDFromPathAndFileID(
            (s_ClassesData + "/globalgamemanagers").c_str(), kMonoManagerLocalIdentifier);
        // This lookup loads the manager, and its awake loads the assemblies, hence the stdout
        // capture around it. The capture ends before the null check because a failed ASSERT
        // returns at once and would leave stdout captured.
        Object* object = InstanceIDToObject(id);
        testing::internal::GetCapturedStdout();
        ASSERT_NE(object, nullptr);
        s_ClassesManager = static_cast<MonoManager*>(object);
    }
    void TearDown() override
    {
        // googletest calls TearDown even when SetUp failed fatally, so the runtime may never have
        // been loaded.
        if (IsScriptingRuntimeLoaded())
        {
            ShutdownScriptingRuntime();
            UnloadScriptingRuntime();
        }
        SetScriptingDataFolderFunction(nullptr);
        std::filesystem::remove_all(s_ClassesRoot);
    }
};
// Registered during static initialization, before the tests run; googletest owns and deletes the
// object.
const ::testing::Environment* const s_ClassesEnvironment = ::testing::AddGlobalTestEnvironment(new ClassesEnvironment);

TEST(AnimationScriptingClassesLive, AMissingRequiredClassIsReportedOncePerBuildAndTheTableFollowsANewDomain)
{
    ASSERT_NE(s_ClassesManager, nullptr);
    const char* const missing =
        "Unable to find type [NimboEngine.dll]NimboEngine.Experimental.Director.CustomAnimationPlayable";
    {
        LogCapture log;
        const AnimationScriptingClasses* classes = GetAnimationScriptingClasses();
        ASSERT_NE(classes, nullptr);
        EXPECT_EQ(classes->customAnimationPlayable, nullptr);
        EXPECT_NE(classes->humanBone, nullptr);
        EXPECT_NE(classes->animationClipPlayable, nullptr) << "the optional classes are found too";
        // A second call must reuse the table: another build would log the missing class again and
        // make the count below 2.
        GetAnimationScriptingClasses();
        EXPECT_EQ(log.CountContaining(missing), 1u);
        // With both counts at 1, the missing class is the only type reported.
        EXPECT_EQ(log.CountContaining("Unable to find type"), 1u);
    }
    // Taken as a baseline, so the check does not depend on how many builds came before.
    const int builds = GetAnimationScriptingClassesBuildCount();
    {
        LogCapture log;
        // The player loads its assemblies once; these are the callbacks its host runs around a
        // load of them.
        GetScriptingDomainTeardownCallbacks().Invoke();
        GetScriptingDomainStartCallbacks().Invoke();
        // Checked before the table is next requested, so the one extra build must come from the
        // callbacks.
        EXPECT_EQ(GetAnimationScriptingClassesBuildCount(), builds + 1);
        EXPECT_EQ(log.CountContaining(missing), 1u);
    }
    const AnimationScriptingClasses* rebuilt = GetAnimationScriptingClasses();
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_NE(rebuilt->animationEvent, nullptr);
    EXPECT_EQ(rebuilt->customAnimationPlayable, nullptr);
}
} // namespace
