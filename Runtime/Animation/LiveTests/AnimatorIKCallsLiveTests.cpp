// The Animator's root motion, IK, look-at, target matching and bone calls as scripts make them: a
// child process writes a data folder with our builder (a controller over one clip), this process
// starts the engine the way the player does, loads the first scene and runs frames of the player
// loop; the Animators are a generic one, and humanoid ones over a code-built humanoid avatar
// whose skeleton nodes carry the path hashes of a five-transform chain, with and without the
// controller. The probes of a game assembly make the calls and answer what they returned or
// raised; the native side reads what the calls stored.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorTestSupport.h"
#include "Runtime/Animation/Bindings/AnimatorIKBindings.h"
#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluation.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/Human/HumanDescriptionMarshalling.h"
#include "Runtime/Animation/Human/HumanPose.h"
#include "Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveProbeCall.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineClassLists.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/ScriptingMarshalling.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// Builds Animators in code inside a running player engine, lets script probes call them, and
// checks both the returned text and the native avatar input, memory and pose behind it. The suite
// setup starts the engine once from the written folder, and NewAnimator then puts together the
// hierarchy, avatar and controller each test asks for and binds them. Each test owns its objects
// and its avatar and drops them in TearDown, while the controller loaded from the folder is
// shared. The last tests bring their own two-layer controller for the IK callback, and compare a
// managed human description with its native conversion.
constexpr const char* kIKProbes = "Assembly - AnimatorIK.dll";
constexpr int64_t kIKControllerAsset = 1; // after the clip, from kFirstAssetLocalIdentifier
constexpr int kChainLength = 5;           // N1 .. N5 under the animated root

std::string s_IKRoot;
std::string s_IKData;
core::string s_IKScriptingDataFolder;
// The engine's realtime in seconds, moved on only by IKFrame, so time does not depend on the speed
// of the machine.
double s_IKNow = 0.0;

core::string IKScriptingDataFolder()
{
    return s_IKScriptingDataFolder;
}

// Runs in the child process and returns 0, or 1 after printing the builder's error. It sets the
// scripting folder itself because the child does not share statics with the process that runs the
// tests.
int WriteIKFolder()
{
    EnsurePlayerClassesInitialized();
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler()));
    s_IKScriptingDataFolder = s_IKData.c_str();
    SetScriptingDataFolderFunction(&IKScriptingDataFolder);
    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {ANIMATOR_IK_ASSEMBLY_PATH};
    // The scene needs no Animator of its own, since the tests create theirs in code.
    description.gameObjects = {R"({"name": "Holder"})"};
    AnimationClip* idle = MakeBuilderClip("idle");
    // The order matters: the clip is asset 0 and the controller asset 1, and Controller() looks
    // the controller up by that position through kIKControllerAsset. An asset put in front of it
    // means changing the constant.
    description.assets = {idle, MakeBuilderAnimatorController("Locomotion", {idle->GetInstanceID()})};
    core::string error;
    if (!WriteDataFolder(s_IKData.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

// Registers the environment during static initialisation. It receives the two path strings defined
// above, which nothing else assigns, and the writer and the suite setup read the folder path from
// them.
const ::testing::Environment* const s_IKEnvironment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-animator-ik-XXXXXX"), &WriteIKFolder,
                                                s_IKRoot, s_IKData));

void IKFrame()
{
    s_IKNow += 0.1;
    PlayerLoop();
}

// Engine state is static and set up once. The arena, the avatar and the object list are members,
// so each test starts with empty ones.
class AnimatorIKCallsLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        // Screen and clock are replaced before the runtime starts, so startup needs no window and
        // reads s_IKNow for the time. The clock's second callback returns without waiting.
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        SetTimeManagerRealtime({[] { return s_IKNow; }, [](double) {}});
        InitializeRuntime();
        AddEngineClassLists();
        s_IKScriptingDataFolder = s_IKData.c_str();
        SetScriptingDataFolderFunction(&IKScriptingDataFolder);
        const core::string base = s_IKData.c_str();
        testing::internal::CaptureStdout();
        // Stops at the first step that fails. The scene is then loaded only if the engine is up,
        // and a null answer from StartFirstScene means success.
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0);
        if (s_Started)
            s_Started = StartFirstScene(false) == nullptr;
        if (s_Started)
            IKFrame();
        s_LoadConsole = testing::internal::GetCapturedStdout();
    }

    void SetUp() override { ASSERT_TRUE(s_Started) << s_LoadConsole; }
    // The order is game objects, then the avatar their Animators use, then one frame, so the
    // player loop runs once without them before the next test begins. The avatar is null in tests
    // that asked for no humanoid.
    void TearDown() override
    {
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, false);
        if (m_Avatar != nullptr)
            DestroyObjectChecked(m_Avatar, false);
        IKFrame();
    }

    static LiveProbeCall Probe(const char* method) { return LiveProbeCall(kIKProbes, "AnimatorIKProbe", method); }

    // An Animator on a new game object; humanoid: over the chain and the humanoid avatar, or,
    // without a transform hierarchy, over two exposed children.
    Animator* NewAnimator(const char* name, bool humanoid, bool controller, bool hierarchy = true)
    {
        GameObject* root = CreateGameObject(name, true, 0, "Transform", nullptr);
        // Recorded straight away, so TearDown removes the object even when adding the Animator
        // fails below.
        m_Objects.push_back(root);
        Transform* parent = static_cast<Transform*>(root->FindTransform());
        if (!hierarchy)
            for (const char* exposed : {"ExposedHips", "ExposedSpine"})
            {
                // Both nodes hang directly under the root, side by side, unlike the nested chain
                // of the other branch.
                GameObject* node = CreateGameObject(exposed, true, 0, "Transform", nullptr);
                static_cast<Transform*>(node->FindTransform())->SetParent(parent, Transform::kLocalPositionStays);
            }
        else if (humanoid)
            for (int i = 1; i <= kChainLength; ++i)
            {
                GameObject* node = CreateGameObject(("N" + std::to_string(i)).c_str(), true, 0, "Transform", nullptr);
                Transform* transform = static_cast<Transform*>(node->FindTransform());
                transform->SetParent(parent, Transform::kLocalPositionStays);
                // Each new node becomes the parent of the next, which gives N1/N2/N3/N4/N5. The
                // avatar's path hashes match only this nesting.
                parent = transform;
            }
        Animator* animator = AddTestAnimator(*root);
        if (animator == nullptr)
            return nullptr;
        // The hierarchy flag, the avatar and the controller are set first and Rebind comes last,
        // so the binding sees the finished setup. The transforms already exist by then, which the
        // lookup of bones needs.
        animator->SetHasTransformHierarchy(hierarchy);
        if (humanoid)
            animator->SetAvatar(HumanoidAvatar());
        if (controller)
            animator->SetRuntimeAnimatorController(Controller());
        animator->Rebind(false);
        return animator;
    }

    // The humanoid double: human bone 0 (hips) on avatar node 4, bone 1 on no node, bone 7 (spine)
    // and the left thumb's first phalanx (bone 24) on node 1; the right hand maps nothing. Node i
    // of the avatar skeleton carries the path hash of N1/../Ni, node 0 the root's 0; the exposed
    // children of an optimized hierarchy name nodes 4 and 1.
    Avatar* HumanoidAvatar()
    {
        // Built on first use and shared by the Animators of one test, for example "Boned" and
        // "Flat".
        if (m_Avatar != nullptr)
            return m_Avatar;
        // The constant is allocated in the fixture's arena, so its memory lasts for the whole
        // test, as long as the avatar is in use.
        AvatarConstant* constant = BuildTestHumanoidChainConstant(m_Arena);
        // Only the name hashes of nodes 4 and 1 are replaced. With the hips on node 4 and the
        // spine on node 1, an Animator without a hierarchy finds "ExposedHips" and "ExposedSpine"
        // by name, while the nested chain is still found by path.
        constant->m_SkeletonNameIDArray[4] = ComputeCRC32OfString("ExposedHips");
        constant->m_SkeletonNameIDArray[1] = ComputeCRC32OfString("ExposedSpine");
        m_Avatar = NewTestObject<Avatar>("HumanRig");
        m_Avatar->InstallConstant(*constant, {});
        return m_Avatar;
    }

    // Finds the folder's controller by file and local identifier: the first asset identifier plus
    // 1. The cast gives null if the object is absent or of another type.
    static RuntimeAnimatorController* Controller()
    {
        const InstanceID id = GetPersistentManager()->GetInstanceIDFromPathAndFileID(
            (s_IKData + "/sharedassets0.assets").c_str(), kFirstAssetLocalIdentifier + kIKControllerAsset);
        return dynamic_cast<RuntimeAnimatorController*>(InstanceIDToObject(id));
    }

    // Only for an Animator with a bound humanoid avatar, since neither the workspace nor the pose
    // pointer is checked here. The reference shows the live pose, not a copy.
    static HumanPose& Pose(const Animator& animator) { return *animator.GetAvatarSet().workspace->m_HumanPose; }

    static bool s_Started;
    static std::string s_LoadConsole;
    BlobAllocator m_Arena;
    Avatar* m_Avatar = nullptr;
    std::vector<GameObject*> m_Objects;
};
bool AnimatorIKCallsLive::s_Started = false;
std::string AnimatorIKCallsLive::s_LoadConsole;

// Every setter changed nothing: zeros, identities, null and false.
constexpr const char* kNeutral = "0,0,0 0,0,0,1000 0,0,0 0,0,0|0,0,0 0,0,0,1000 0|0,0,0 0,0,0,1000|"
                                 "0,0,0 0,0,0,1000 0 0 0,0,0 0|False 0,0,0 0,0,0,1000|";
// This and kNeutral enclose the part that differs between Animators: the bone found and two flags,
// such as "null False False" or "N4 True False". The 1000 in the rotations is the w of an identity
// quaternion in thousandths.
constexpr const char* kNeutralFeet = "|False 0 False 0 0,0,0 0 0|False False";

TEST_F(AnimatorIKCallsLive, HumanoidCallsOnGenericOrUnboundAnimatorsAnswerNeutralValuesWithoutRaising)
{
    // Three ways to lack what the humanoid calls need: neither avatar nor controller, a controller
    // without an avatar, and an avatar without a controller.
    Animator* bare = NewAnimator("Bare", false, false);
    Animator* generic = NewAnimator("Generic", false, true);
    Animator* unboundHuman = NewAnimator("UnboundHuman", true, false);
    ASSERT_TRUE(bare != nullptr && generic != nullptr && unboundHuman != nullptr);
    ASSERT_TRUE(generic->IsInitialized()) << "bound to the controller";
    ASSERT_FALSE(unboundHuman->IsInitialized()) << "no controller: no generic bindings";

    EXPECT_EQ(Probe("Neutral").Object(bare).RunText(), std::string(kNeutral) + "null False False" + kNeutralFeet);
    EXPECT_EQ(Probe("Neutral").Object(unboundHuman).RunText(), std::string(kNeutral) + "N4 True False" + kNeutralFeet)
        << "the bones (its own transform, the root node, among them) bind with the avatar; the rest needs the "
           "controller's bindings";
    // Bound to a controller, a generic Animator keeps its root and feet settings; the humanoid
    // calls still change nothing.
    const std::string genericText = Probe("Neutral").Object(generic).RunText();
    // Only the middle of the text is compared, because a bound generic Animator keeps the root
    // values in front of it and the feet settings behind it.
    EXPECT_NE(genericText.find("|0,0,0 0,0,0,1000|0,0,0 0,0,0,1000 0 0 0,0,0 0|False 0,0,0 0,0,0,1000|null False False|"),
              std::string::npos)
        << genericText;
    // -1 means that no target is set.
    EXPECT_EQ(generic->GetAvatarSet().input->m_TargetIndex, -1) << "SetTarget needs a human avatar";
    // FeetRead only reads, so these values are the ones the Neutral probe stored before: 0.25 and
    // 0.5 in thousandths.
    EXPECT_EQ(Probe("FeetRead").Object(generic).RunText(), "True 250 True 500") << "the avatar input's settings";
}

TEST_F(AnimatorIKCallsLive, GoalsHintsBodyAndLookAtOfAHumanoidReadBackAndAGoalAboveThreeIsIgnored)
{
    Animator* human = NewAnimator("Human", true, true);
    ASSERT_NE(human, nullptr);
    ASSERT_TRUE(human->IsInitialized() && human->IsHuman());
    std::string expected;
    // Values are in thousandths and depend on the goal, so a mix-up of two goals shows. Goal 2
    // expects "2000,2000,3000 0,600,0,800 3500 -250 4000,2000,6000 750;", that is weights of 3.5
    // and -0.25. Both lie outside 0 to 1 and must come back as they were set, without clamping.
    for (int goal = 0; goal < 4; ++goal)
        expected += std::to_string(goal * 1000) + ",2000,3000 0,600,0,800 " + std::to_string(1500 + 1000 * goal) +
                    " -250 4000," + std::to_string(goal * 1000) + ",6000 750;";
    // The zero entry belongs to the goal above three, where the writes are dropped and the reads
    // answer neutral values. After the bar come the body position and rotation.
    expected += "0,0,0 0,0,0,1000 0 0 0,0,0 0;|7000,8000,9000 0,0,600,800";
    EXPECT_EQ(Probe("Goals").Object(human).RunText(), expected)
        << "weights stored unchanged, rotations in the scripts' convention";

    const HumanPose& pose = Pose(*human);
    EXPECT_FLOAT_EQ(pose.m_LookAtWeight.x, 0.5f) << "clamp";
    EXPECT_FLOAT_EQ(pose.m_LookAtWeight.y, 0.5f) << "body";
    EXPECT_FLOAT_EQ(pose.m_LookAtWeight.z, 0.5f) << "head";
    EXPECT_FLOAT_EQ(pose.m_LookAtWeight.w, 0.5f) << "eyes";
    EXPECT_EQ(pose.m_LookAtPosition, float3(1, 2, 3));
    // The stored goal rotation is the script's one times the conjugate of the goal's offset.
    const float4 stored = pose.m_GoalArray[2].m_X.q;
    // Multiplying by the offset cancels the conjugate in the stored value, so the script's
    // rotation (0, 0.6, 0, 0.8) has to come back. The tolerance allows for the rounding of the two
    // products.
    const float4 back = QuatMul(stored, HumanGoalRotationOffset(2));
    EXPECT_NEAR(back.y, 0.6f, 1e-5f);
    EXPECT_NEAR(back.w, 0.8f, 1e-5f);
    // The script's rotation has no x or z part, so the size of these components proves that an
    // offset was applied. With an identity offset the check above would pass even without a
    // conversion.
    EXPECT_GT(std::fabs(stored.x) + std::fabs(stored.z), 0.1f) << "a hand's offset is no identity";

    // The spine's human node (2) takes the bone rotation; the ids out of range touch nothing.
    const SkeletonPose* humanPose = human->GetAvatarSet().output->m_HumanSkeletonPose;
    ASSERT_NE(humanPose, nullptr);
    // Compared exactly, because the bone rotation is stored as given. Nodes 0 and 1 must not hold
    // it, which would happen if an id out of range were written to a wrong slot.
    EXPECT_EQ(humanPose->m_X[2].q, float4(0.6f, 0, 0, 0.8f));
    EXPECT_NE(humanPose->m_X[0].q, float4(0.6f, 0, 0, 0.8f));
    EXPECT_NE(humanPose->m_X[1].q, float4(0.6f, 0, 0, 0.8f));

    EXPECT_EQ(Probe("Root").Object(human).RunText(), "1000,2000,3000 0,600,0,800 0,0,0 0");
    EXPECT_EQ(human->GetAvatarSet().memory->m_AvatarX.t, float3(1, 2, 3)) << "the next step starts from it";

    Probe("Feet").Object(human).Run();
    EXPECT_EQ(Probe("FeetRead").Object(human).RunText(), "True 250 True 500");
    EXPECT_TRUE(human->GetAvatarSet().input->m_StabilizeFeet);
    // The invalid target goes first, while the index is still -1, so an accepted 6 could not go
    // unnoticed. The valid target 4 then has to change both the index and the time.
    Probe("SetTarget").Object(human).Int(6).Float(0.5f).Run();
    EXPECT_EQ(human->GetAvatarSet().input->m_TargetIndex, -1) << "target 6 is ignored";
    Probe("SetTarget").Object(human).Int(4).Float(0.5f).Run();
    EXPECT_EQ(human->GetAvatarSet().input->m_TargetIndex, 4);
    EXPECT_FLOAT_EQ(human->GetAvatarSet().input->m_TargetTime, 0.5f);
    // A hand target turns the (identity) target rotation by that hand goal's offset.
    const float4 offset = HumanGoalRotationOffset(2);
    // Writes a float as the probes do, rounded to whole thousandths: 0.7071 becomes "707". Going
    // through an integer also means that a tiny negative value prints as "0" and not "-0".
    const auto thousandths = [](float v) { return std::to_string(std::lround(v * 1000.0f)); };
    EXPECT_EQ(Probe("TargetRotation").Object(human).RunText(), thousandths(offset.x) + "," + thousandths(offset.y) + "," +
                                                                  thousandths(offset.z) + "," + thousandths(offset.w));
    // Without this, an identity offset would let the comparison above pass even if the target
    // rotation were not turned.
    EXPECT_NE(offset, float4(0, 0, 0, 1));
}

TEST_F(AnimatorIKCallsLive, AMatchStartsOnceIgnoresANewMatchWhileItRunsAndEndsWhenInterrupted)
{
    Animator* human = NewAnimator("Matcher", true, true);
    Animator* generic = NewAnimator("GenericMatcher", false, true);
    ASSERT_TRUE(human != nullptr && generic != nullptr);
    ASSERT_NE(human->GetOwnControllerPlayable(), nullptr);
    // Refers to the Animator's live input, so the checks below see what the latest call stored.
    const AvatarInput& input = *human->GetAvatarSet().input;

    // The arguments are the body part, the three position weights, the rotation weight, and the
    // start and end of the window in normalised time.
    Probe("Match").Object(generic).Int(0).Float(1).Float(1).Float(1).Float(1).Float(0.2f).Float(0.8f).Run();
    EXPECT_FALSE(Probe("Matching").Object(generic).RunBool()) << "not a humanoid";
    Probe("Match").Object(human).Int(6).Float(1).Float(1).Float(1).Float(1).Float(0.2f).Float(0.8f).Run();
    EXPECT_FALSE(Probe("Matching").Object(human).RunBool()) << "no body part 6";

    // A zero position mask matches the rotation alone.
    Probe("Match").Object(human).Int(0).Float(0).Float(0).Float(0).Float(0.3f).Float(0.2f).Float(0.8f).Run();
    EXPECT_TRUE(Probe("Matching").Object(human).RunBool());
    EXPECT_EQ(human->GetMatchPositionWeight(), Vector3f(0, 0, 0));
    // The call passed 0.3, but with a position mask of zero the rotation is matched in full, so
    // the stored weight is 1.
    EXPECT_FLOAT_EQ(human->GetMatchRotationWeight(), 1.0f);
    EXPECT_FLOAT_EQ(human->GetMatchStartTime(), 0.2f) << "the window is still ahead in this loop";
    EXPECT_EQ(input.m_TargetIndex, 0);
    // The end of the window, 0.8, becomes the time at which the target is evaluated.
    EXPECT_FLOAT_EQ(input.m_TargetTime, 0.8f);

    // Part 5 and rotation weight 0.5 differ from the running match, so either of them showing up
    // below would mean that the second call got through.
    Probe("Match").Object(human).Int(5).Float(1).Float(1).Float(1).Float(0.5f).Float(0.4f).Float(0.6f).Run();
    EXPECT_EQ(input.m_TargetIndex, 0) << "ignored while a match runs";
    EXPECT_FLOAT_EQ(human->GetMatchRotationWeight(), 1.0f);

    // With true the match is only marked as complete: it still reports as running until a step
    // ends it, and no frame runs here. With false, below, it ends at once.
    Probe("Interrupt").Object(human).Bool(true).Run();
    EXPECT_TRUE(Probe("Matching").Object(human).RunBool()) << "completed at the next step";
    EXPECT_TRUE(human->IsMatchCompleteNow());
    Probe("Interrupt").Object(human).Bool(false).Run();
    EXPECT_FALSE(Probe("Matching").Object(human).RunBool());

    // The match is over, so a new one is accepted. Its position mask is not zero, and the rotation
    // weight 0.5 is therefore kept as passed, unlike the 0.3 above.
    Probe("Match").Object(human).Int(4).Float(1).Float(0).Float(0).Float(0.5f).Float(0.1f).Float(0.9f).Run();
    EXPECT_TRUE(Probe("Matching").Object(human).RunBool());
    EXPECT_EQ(human->GetMatchPositionWeight(), Vector3f(1, 0, 0));
    EXPECT_FLOAT_EQ(human->GetMatchRotationWeight(), 0.5f);
    EXPECT_EQ(input.m_TargetIndex, 4);
}

TEST_F(AnimatorIKCallsLive, HumanBonesMapThroughTheAvatarsTablesAndEveryOtherIndexIsNull)
{
    Animator* human = NewAnimator("Boned", true, false);
    Animator* generic = NewAnimator("Unboned", false, true);
    Animator* flat = NewAnimator("Flat", true, false, false);
    ASSERT_TRUE(human != nullptr && generic != nullptr && flat != nullptr);
    // "Flat" has no controller, so its avatar set is checked and not its full initialisation. The
    // bones depend on the avatar set alone.
    ASSERT_TRUE(flat->IsAvatarSetInitialized());
    // 0 hips, 1 unmapped, 7 spine, 24 left thumb, 39 right thumb (no right hand), 53 the last
    // bone, then 54 (the count), 55, -1, 1000 and the extremes.
    EXPECT_EQ(Probe("Bones").Object(human).RunText(), "N4 null N1 N1 null null null null null null null null |True Boned");
    EXPECT_EQ(Probe("Bones").Object(generic).RunText(),
              "null null null null null null null null null null null null |False Unboned");
    EXPECT_EQ(Probe("Bones").Object(flat).RunText(),
              "ExposedHips null ExposedSpine ExposedSpine null null null null null null null null |True Flat")
        << "without a transform hierarchy, the exposed transform of the bone's node";
}

TEST_F(AnimatorIKCallsLive, EveryCallOnADestroyedAnimatorRaisesAnEmptyNullReference)
{
    Animator* animator = NewAnimator("Doomed", true, true);
    ASSERT_NE(animator, nullptr);
    // The wrapper is fetched while the Animator exists. The managed object outlives the native
    // one, and the probe has to receive that same object, since the native pointer is no longer
    // usable after the next line.
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(animator);
    DestroyObjectChecked(animator, false);
    EXPECT_EQ(Probe("DestroyedSelf").Object(wrapper).RunText(), "54 System.NullReferenceException: ");
    EXPECT_TRUE(CheckScriptingStructLayout("NimboEngine", "MatchTargetWeightMask", sizeof(MatchTargetWeightMask)));
    // Four floats of 4 bytes: three position weights and one rotation weight.
    EXPECT_EQ(Probe("WeightMaskSize").RunInt(), 16);
}

// A humanoid whose controller flags both of its layers for an IK pass, with a script that
// handles "OnAnimatorIK" on its game object.
TEST_F(AnimatorIKCallsLive, OnAnimatorIKRunsForEachFlaggedLayerInOrderAndItsWeightsLastOnePass)
{
    // Collected in order of creation, clips first and the controller last, so that the end of the
    // test can destroy them in reverse.
    std::vector<Object*> assets;
    dynamic_array<InstanceID> clips(kMemDynamicArray);
    for (const char* name : {"idle", "walk", "run", "jump"})
    {
        AnimationClip* clip = MakeRangeClip(name, 0.0f, 1.0f, {}, false);
        assets.push_back(clip);
        clips.push_back(clip->GetInstanceID());
    }
    AnimatorController* controller = NewTestObject<AnimatorController>("TwoIKLayers");
    // The constant is built in the arena handed to the callback, which belongs to the controller's
    // own build step and not to the fixture. Both layers are flagged before the constant is
    // returned, and the clips are set before the controller awakes.
    controller->BuildConstant([](BlobAllocator& arena) {
        ControllerConstant* constant = BuildTestController(arena);
        constant->m_LayerArray[0]->m_IKPass = true;
        constant->m_LayerArray[1]->m_IKPass = true;
        return constant;
    });
    controller->SetAnimationClips(clips);
    controller->AwakeFromLoad(kDidLoadFromCode);
    assets.push_back(controller);

    // Created without a controller because NewAnimator can only assign the one from the folder.
    // The two-layer controller is set right after.
    Animator* human = NewAnimator("IKHuman", true, false);
    GameObject* victimHolder = CreateGameObject("IKVictim", true, 0, "Transform", "MeshFilter", nullptr);
    ASSERT_TRUE(human != nullptr && victimHolder != nullptr);
    m_Objects.push_back(victimHolder);
    human->SetRuntimeAnimatorController(controller);
    ASSERT_TRUE(human->IsInitialized());
    // Component 0 is the Transform and component 1 the MeshFilter. The script gets the MeshFilter
    // so that it can destroy it from inside its IK callback.
    LiveProbeCall(kIKProbes, "IKTracerProbe", "Attach").Object(human).Object(&victimHolder->GetComponentAtIndex(1)).Run();
    // Returns what the callbacks recorded since the last call. The second use below expects only
    // the passes of the second frame, so taking the text also empties the record.
    const auto take = [] { return LiveProbeCall(kIKProbes, "IKTracerProbe", "Take").RunText(); };

    IKFrame();
    // What a pass records after its layer index. The 0 is the goal weight found on entry and the
    // 750 the weight of 0.75 set there. If a weight lasted into the next pass, the second entry
    // would start with 750 instead of 0.
    const std::string pass = " True 0 750 0,600,0,800";
    EXPECT_EQ(take(), "0" + pass + " destroyed;1" + pass + ";")
        << "layer 0 then 1, the weight cleared by the solve between them; destroying is allowed";
    // Only the Transform is left, so the MeshFilter destroyed during the pass is really gone.
    EXPECT_EQ(victimHolder->GetComponentCount(), 1);
    IKFrame();
    EXPECT_EQ(take(), "0" + pass + ";1" + pass + ";");
    EXPECT_FALSE(human->IsInIKPass());
    EXPECT_EQ(human->GetGoalWeightPosition(2), 0.0f) << "cleared after the last pass";

    // The look-at weights: the clamp weight, then the weight times each part's, formed in double
    // precision.
    const float w = 0.1f, body = 0.3f, head = 0.7f, eyes = 0.9f, clamp = 0.45f;
    LiveProbeCall(kIKProbes, "IKTracerProbe", "LookAtWeight")
        .Object(human).Float(w).Float(body).Float(head).Float(eyes).Float(clamp).Run();
    const HumanPose& pose = Pose(*human);
    EXPECT_EQ(pose.m_LookAtWeight.x, clamp);
    EXPECT_EQ(pose.m_LookAtWeight.y, float(double(w) * double(body)));
    EXPECT_EQ(pose.m_LookAtWeight.z, float(double(w) * double(head)));
    EXPECT_EQ(pose.m_LookAtWeight.w, float(double(w) * double(eyes)));

    // The Animator goes first, then the controller, then the clips, so nothing is destroyed while
    // a later object in this list still refers to it. The game object that held the Animator is
    // left to TearDown.
    DestroyObjectChecked(human, false);
    for (auto it = assets.rbegin(); it != assets.rend(); ++it)
        DestroyObjectChecked(*it, false);
}

// The managed records at the runtime's own offsets (references of 8 bytes: a human bone is 64
// bytes here), as C#'s marshalling sees them too.
std::string RuntimeLayout(const char* className, const std::vector<const char*>& fields)
{
    // Builds the class name followed by "field=offset" pairs, in the form the script's Layout
    // probe uses. An unknown class or field gives "missing", which makes the comparison fail with
    // a readable text instead of using a null handle.
    ScriptingClassHandle klass = FindScriptingClass(kEngineAssemblyName, "NimboEngine", className);
    std::string text = className;
    for (const char* field : fields)
    {
        ScriptingFieldPtr found = klass != nullptr ? ScriptingClassGetFieldFromName(klass, field) : nullptr;
        // The runtime counts field offsets from the start of a boxed object, header included.
        // Taking the header away gives the offset inside the struct itself, so a first field comes
        // out as 0.
        text += std::string(" ") + field + "=" +
                (found != nullptr ? std::to_string(ScriptingFieldGetOffset(found) - GetScriptingObjectLayout().headerSize)
                                  : std::string("missing"));
    }
    return text;
}

TEST_F(AnimatorIKCallsLive, AScriptsHumanDescriptionConvertsFieldByFieldAtTheRuntimesOffsets)
{
    EXPECT_EQ(LiveProbeCall(kIKProbes, "HumanDescriptionProbe", "Layout").RunText(),
              RuntimeLayout("HumanDescription", {"human", "skeleton", "m_ArmTwist", "m_FeetSpacing", "m_HasTranslationDoF"}) +
                  "; " + RuntimeLayout("HumanBone", {"m_BoneName", "m_HumanName", "limit"}) + "; " +
                  RuntimeLayout("HumanLimit", {"m_Min", "m_Max", "m_Center", "m_AxisLength", "m_UseDefaultValues"}) +
                  "; " + RuntimeLayout("SkeletonBone", {"name", "parentName", "position", "rotation", "scale"}));
    EXPECT_TRUE(CheckScriptingStructLayout("NimboEngine", "HumanBone", 64));

    // Asks the script for a description with the given numbers of human and skeleton bones, then
    // converts it natively. The answer is a boxed struct, so the pointer has to skip the object
    // header to reach the fields. The lambda returns void and fills an out parameter because
    // ASSERT macros need a void function.
    const auto convert = [](int humans, int skeletons, HumanDescription& out) {
        ScriptingObjectPtr boxed = LiveProbeCall(kIKProbes, "HumanDescriptionProbe", "Description")
                                       .Int(humans)
                                       .Int(skeletons)
                                       .Run();
        ASSERT_NE(boxed, nullptr);
        ASSERT_TRUE(ConvertHumanDescription(reinterpret_cast<char*>(boxed) + GetScriptingObjectLayout().headerSize, out));
    };
    HumanDescription none;
    // With -1 for both counts the conversion still succeeds and leaves both lists empty.
    convert(-1, -1, none);
    EXPECT_TRUE(none.m_Human.empty());
    EXPECT_TRUE(none.m_Skeleton.empty());

    HumanDescription d;
    // The two counts differ, so lists that were swapped or read with the wrong length would show.
    convert(20, 30, d);
    ASSERT_EQ(d.m_Human.size(), 20u);
    ASSERT_EQ(d.m_Skeleton.size(), 30u);
    for (int i = 0; i < 20; ++i)
    {
        // The values depend on the index, so a wrong element stride shows from bone 1 on. Bone 3
        // expects limits from (-3, -6, -9) to (3, 6, 9), centre (1.5, 0.25, -0.5), length 0.3, and
        // counts as modified because 3 is odd. It is also the one bone whose human name must come
        // out empty.
        const HumanBone& bone = d.m_Human[size_t(i)];
        const float f = float(i);
        EXPECT_EQ(bone.m_BoneName, ("bone" + std::to_string(i)).c_str());
        EXPECT_EQ(bone.m_HumanName, i == 3 ? core::string() : core::string(("human" + std::to_string(i)).c_str()));
        EXPECT_EQ(bone.m_Limit.m_Min, Vector3f(-f, -2 * f, -3 * f));
        EXPECT_EQ(bone.m_Limit.m_Max, Vector3f(f, 2 * f, 3 * f));
        EXPECT_EQ(bone.m_Limit.m_Value, Vector3f(0.5f * f, 0.25f, -0.5f));
        EXPECT_EQ(bone.m_Limit.m_Length, 0.1f * f);
        EXPECT_EQ(bone.m_Limit.m_Modified, i % 2 != 0) << "modified unless the defaults are used";
    }
    for (int i = 0; i < 30; ++i)
    {
        const SkeletonBone& bone = d.m_Skeleton[size_t(i)];
        const float f = float(i);
        EXPECT_EQ(bone.m_Name, ("node" + std::to_string(i)).c_str());
        // The nodes form a chain: node 0 has an empty parent name, and node 5, for example, names
        // "node4".
        EXPECT_EQ(bone.m_ParentName, i == 0 ? core::string() : core::string(("node" + std::to_string(i - 1)).c_str()));
        EXPECT_EQ(bone.m_Position, Vector3f(f, f + 1, f + 2));
        EXPECT_EQ(bone.m_Rotation.x, 0.1f * f);
        EXPECT_EQ(bone.m_Rotation.w, 0.4f);
        EXPECT_EQ(bone.m_Scale, Vector3f(1, 2, f));
    }
    // The seven settings are expected as 0.1, 0.2 and so on up to 0.7 in this order, so two
    // exchanged fields cannot pass.
    const float settings[] = {d.m_ArmTwist, d.m_ForeArmTwist, d.m_UpperLegTwist, d.m_LegTwist,
                              d.m_ArmStretch, d.m_LegStretch, d.m_FeetSpacing};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(settings[i], 0.1f * float(i + 1));
    EXPECT_TRUE(d.m_HasTranslationDoF);
    // The conversion leaves the root motion bone name empty.
    EXPECT_TRUE(d.m_RootMotionBoneName.empty());
}
} // namespace
