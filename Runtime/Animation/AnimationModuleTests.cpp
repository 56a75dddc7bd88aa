// The module's interface and skinning callback over the animator, its registration, the
// manager's player-loop hook and the network-state interface.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/Bindings/AnimationBindings.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Objects/TimeManager.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// The player's classes (the director's and the time manager's among them) before the animation test classes.
struct PlayerClasses
{
    PlayerClasses() { EnsurePlayerClassesInitialized(); }
};

class AnimationModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager exists by now because the fixture's members, constructed before SetUp,
        // initialize the classes.
        ASSERT_NE(GetAnimationManagerPtr(), nullptr);
        m_Actor = CreateGameObject("Actor", true, 0, "Transform", "Animator", nullptr);
        m_Animator = static_cast<Animator*>(m_Actor->QueryComponentByType(Animator::s_TypeRecord));
        ASSERT_NE(m_Animator, nullptr);
        m_Avatar = NewTestObject<Avatar>("Rig");
        // The constant is built in m_Arena, a fixture member, so its memory outlasts the avatar
        // that TearDown destroys.
        m_Avatar->InstallConstant(*BuildTestGenericConstant(m_Arena), {});
        m_Animator->SetAvatar(m_Avatar);
        // Puts the animator in optimized mode; with a transform hierarchy the bone check refuses
        // at once.
        m_Animator->SetHasTransformHierarchy(false);
        CreateAnimationModuleInterface();
    }
    void TearDown() override
    {
        // The interface goes first, then the actor, and the avatar last because the actor's
        // animator refers to it.
        DestroyAnimationModuleInterface();
        DestroyObjectChecked(m_Actor, true);
        DestroyObjectChecked(m_Avatar, true);
    }

    // Members are constructed in declaration order, so the player's classes are initialized before
    // the seams are set up.
    PlayerClasses m_PlayerClasses;
    LegacyAnimationSeams m_Seams;
    BlobAllocator m_Arena;
    GameObject* m_Actor = nullptr;
    Animator* m_Animator = nullptr;
    Avatar* m_Avatar = nullptr;
};

TEST_F(AnimationModuleTest, CheckAvatarBonesFindsEveryNodeOrStopsAtTheFirstMissingOne)
{
    AnimationModuleInterface& module = *GetAnimationInterface();
    // The generic avatar's nodes carry the ids 200 to 204.
    const uint32_t present[] = {204, 200, 202};
    // The skeleton has five nodes, 0 to 4, so a 7 that remains marks an entry the check never
    // wrote.
    uint16_t indices[3] = {7, 7, 7};
    EXPECT_TRUE(module.CheckAvatarBones(*m_Animator, present, 3, indices));
    // Ids start at 200 in node order, so 204 gives 4, 200 gives 0 and 202 gives 2, in the order
    // asked.
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 3), (std::vector<uint16_t>{4, 0, 2}));
    // With no bones the loop body never runs, so the null arrays are not read.
    EXPECT_TRUE(module.CheckAvatarBones(*m_Animator, nullptr, 0, nullptr));

    LogCapture log;
    const uint32_t missing[] = {201, 999, 203};
    uint16_t partial[3] = {7, 7, 7};
    EXPECT_FALSE(module.CheckAvatarBones(*m_Animator, missing, 3, partial));
    // 201 is found at 1, 999 is missing and becomes 0xFFFF, and the check stops there: 203, which
    // would give 3, keeps its 7.
    EXPECT_EQ(std::vector<uint16_t>(partial, partial + 3), (std::vector<uint16_t>{1, 0xFFFF, 7}));
    EXPECT_EQ(log.CountContaining(
                  "The input bones do not match the skeleton of the Avatar(Rig).\nPlease check if the "
                  "Avatar is generated in optimized mode, or if the Avatar is valid for the attached "
                  "SkinnedMeshRenderer."),
              1u);

    // Real bone transforms, or no avatar: refused without a message.
    log.Clear();
    m_Animator->SetHasTransformHierarchy(true);
    EXPECT_FALSE(module.CheckAvatarBones(*m_Animator, present, 3, indices));
    // Optimized mode is restored first, so that the next refusals can only come from the missing
    // avatar.
    m_Animator->SetHasTransformHierarchy(false);
    m_Animator->SetAvatar(nullptr);
    EXPECT_FALSE(module.CheckAvatarBones(*m_Animator, present, 3, indices));
    // The skeleton is looked up before the loop, so even zero bones answer false without an
    // avatar.
    EXPECT_FALSE(module.CheckAvatarBones(*m_Animator, nullptr, 0, nullptr));
    EXPECT_TRUE(log.Entries().empty());

    EXPECT_EQ(module.GetAnimatorJobFence(*m_Animator), &m_Animator->GetJobFence());
}

Matrix4x4f TR(const Vector3f& t, const Quaternionf& q)
{
    Matrix4x4f m;
    m.SetTR(t, q);
    return m;
}

void ExpectNear(const Matrix4x4f& a, const Matrix4x4f& b)
{
    // Compares all sixteen entries with an absolute tolerance and prints the index of one that
    // differs.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
}

// The callback frees the job and drops one reference of bindPoses, so each job runs exactly once
// and is not deleted by the test. The label must be the one the callback frees with. The bones and
// out arrays must outlive the run. Node 1 is the root in every job built here.
OptimizedSkinningJob* NewJob(Animator& animator, const uint16_t* bones, int count, SharedMeshData* bindPoses,
                             bool globalSpace, Matrix4x4f* out)
{
    OptimizedSkinningJob* job = NIMBO_NEW(OptimizedSkinningJob, kMemTempJobAlloc);
    job->animator = &animator;
    job->boneSkeletonIndices = bones;
    job->rootNodeIndex = 1;
    job->boneCount = count;
    job->bindPoses = bindPoses;
    job->globalSpace = globalSpace;
    job->outputMatrices = out;
    return job;
}

TEST_F(AnimationModuleTest, SkinningOnAWorkerGivesRootRelativeOrGlobalMatricesAndReleasesTheBindPoses)
{
    EXPECT_EQ(OptimizedSkinningCallbackSlot(), &SkinFromOptimizedAnimator);
    // A turn of 45 degrees about Y: 0.3826834 and 0.9238795 are the sine and cosine of 22.5
    // degrees. Node 1 below uses the same rotation, so the inverse root cancels that node exactly.
    const Quaternionf rootRotation = Normalize(Quaternionf(0.0f, 0.3826834f, 0.0f, 0.9238795f));
    Matrix4x4f pose[3] = {TR({1, 2, 3}, Quaternionf::identity()), TR({4, 0, 0}, rootRotation),
                          TR({0, 5, 1}, Normalize(Quaternionf(0.2f, 0.0f, 0.1f, 1.0f)))};
    pose[2].Get(3, 0) = 0.5f; // a stray bottom row of the evaluated pose is not passed on
    m_Animator->SetEvaluatedPose(pose, 3, rootRotation);

    SharedMeshData* bindPoses = NIMBO_NEW(SharedMeshData, kMemVertexData, kMemVertexData);
    bindPoses->m_BindPose.push_back(TR({0, -1, 0}, Quaternionf::identity()));
    bindPoses->m_BindPose.push_back(TR({2, 0, 0}, Normalize(Quaternionf(0.0f, 0.0f, 0.5f, 1.0f))));
    // Raises the count to two: the local job drops one, and the other keeps the matrices readable
    // for the expected values below.
    bindPoses->AddRef(); // the renderer's own reference
    // Bone 0 uses node 2 and bone 1 uses node 0, so mixing up bone and node positions would show
    // in the results.
    const uint16_t bones[2] = {2, 0};
    Matrix4x4f local[2];
    Matrix4x4f global[2];
    std::thread worker(
        [&]
        {
            SkinFromOptimizedAnimator(NewJob(*m_Animator, bones, 2, bindPoses, false, local));
            // The global job carries no bind poses, so it leaves the reference count alone.
            SkinFromOptimizedAnimator(NewJob(*m_Animator, bones, 2, nullptr, true, global));
        });
    // Joining before the checks makes the worker's writes to both arrays visible here.
    worker.join();
    // Two references less the one the local job released.
    EXPECT_EQ(bindPoses->GetRefCount(), 1);

    Matrix4x4f inverseRoot;
    inverseRoot.SetTRInverse({4, 0, 0}, rootRotation);
    for (int i = 0; i < 2; ++i)
    {
        Matrix4x4f node = pose[bones[i]];
        // Clears the 0.5 planted in node 2, which neither output may contain; for node 0 the entry
        // is already zero.
        node.Get(3, 0) = 0.0f;
        // Builds inverse root times node times bind pose, the order the callback multiplies in.
        // The global result is the node alone.
        Matrix4x4f expected = inverseRoot;
        expected *= node;
        expected *= bindPoses->m_BindPose[size_t(i)];
        ExpectNear(local[i], expected);
        ExpectNear(global[i], node);
    }
    // Drops the last reference, which frees the data.
    bindPoses->Release(kMemVertexData);
}

// No pose is set on the animator here, so the callback takes its error branch.
TEST_F(AnimationModuleTest, SkinningWithoutAPoseLogsOncePerJobAndWritesIdentities)
{
    LogCapture log;
    const uint16_t bones[2] = {0, 1};
    Matrix4x4f out[2];
    // Both outputs start as translations, so an identity afterwards proves that the callback wrote
    // it.
    out[0].SetTranslate({1, 1, 1});
    out[1].SetTranslate({2, 2, 2});
    SharedMeshData* bindPoses = NIMBO_NEW(SharedMeshData, kMemVertexData, kMemVertexData);
    SkinFromOptimizedAnimator(NewJob(*m_Animator, bones, 2, bindPoses, false, out)); // frees the bind poses
    // The error is reported before the loop over the bones, so two bones still give one message.
    EXPECT_EQ(log.CountContaining("no animated pose. thread failure."), 1u);
    EXPECT_TRUE(out[0].IsIdentity(0.0f));
    EXPECT_TRUE(out[1].IsIdentity(0.0f));
}

TEST_F(AnimationModuleTest, TheRenderersRecordRunsTheSameCallback)
{
    Matrix4x4f pose[2] = {TR({1, 0, 0}, Quaternionf::identity()), TR({0, 3, 0}, Quaternionf::identity())};
    m_Animator->SetEvaluatedPose(pose, 2, Quaternionf::identity());
    const uint16_t bones[1] = {1};
    Matrix4x4f out[1];
    // The callback deletes the record, so the test does not.
    AnimatorSkinJobRecord* record = NIMBO_NEW(AnimatorSkinJobRecord, kMemTempJobAlloc);
    record->animator = m_Animator;
    record->boneIndices = bones;
    record->count = 1;
    // Selects global output, where the root index is not read and no bind pose is applied, so the
    // result is the node's own matrix.
    record->mode = 1;
    record->output = out;
    GetAnimationInterface()->GetSkinMatrixJob()(record);
    // The single bone names node 1, so the first output is the second pose matrix, a translation
    // by 3 along Y.
    ExpectNear(out[0], pose[1]);
}

TEST(AnimationModuleRegistration, ClassesCallbacksAndInterfaceSlots)
{
    EnsureAnimationTestClasses();
    // Pairs each persistent type id with the class name it must resolve to.
    const std::pair<int32_t, const char*> classes[] = {{111, "Animation"},
                                                       {74, "AnimationClip"},
                                                       {93, "RuntimeAnimatorController"},
                                                       {91, "AnimatorController"},
                                                       {95, "Animator"},
                                                       {90, "Avatar"},
                                                       {207, "Motion"}};
    for (const auto& [id, name] : classes)
    {
        const TypeRecord* type = FindTypeByPersistentID(id);
        ASSERT_NE(type, nullptr) << name;
        EXPECT_STREQ(type->className, name);
    }

    ModuleRegistry& registry = GetModuleRegistry();
    // Must come before the checks below, which look for the module's callbacks in the registry.
    InitializeModuleRegistry();
    EXPECT_TRUE(registry.internalCallCallbacks.IsRegistered(&RegisterICalls_Animation));
    EXPECT_TRUE(registry.initializeCallbacks.IsRegistered(&CreateAnimationModuleInterface));
    EXPECT_TRUE(registry.cleanupCallbacks.IsRegistered(&DestroyAnimationModuleInterface));

    // The table ends at an entry with a null name. The total of 59 has to be updated whenever an
    // entry is added or removed.
    size_t calls = 0;
    while (kLegacyAnimationInternalCalls[calls].name != nullptr)
        ++calls;
    EXPECT_EQ(calls, 35u + 24u);

    // Registering the create callback does not run it, so the slot is still empty here.
    EXPECT_EQ(GetAnimationInterface(), nullptr);
    CreateAnimationModuleInterface();
    EXPECT_NE(GetAnimationInterface(), nullptr);
    DestroyAnimationModuleInterface();
    EXPECT_EQ(GetAnimationInterface(), nullptr);
    // Destroying also takes the skinning callback out of its slot.
    EXPECT_EQ(OptimizedSkinningCallbackSlot(), nullptr);
}

// ---- The manager's hook and the network-state interface

class AnimationManagerHookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(GetAnimationManagerPtr(), nullptr);
        // The tests set the clocks and the fixed-step phase on a time manager of their own; the
        // one in the context is kept aside and put back in TearDown.
        m_Time = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        ASSERT_NE(m_Time, nullptr);
        m_SavedTime = GetManagerContext().managers[kManagerTimeManager];
        GetManagerContext().SetManager(kManagerTimeManager, m_Time);
        // A copy, because Step changes the playing flag in the live flags.
        m_SavedFlags = GetPlayerLoopFlags();
        for (const char* name : {"Frame", "Physics"})
        {
            m_GameObjects.push_back(CreateGameObject(name, true, 0, "Transform", "Animation", nullptr));
            m_Animations.push_back(
                static_cast<Animation*>(m_GameObjects.back()->QueryComponentByType(Animation::s_TypeRecord)));
            AnimationClip* clip = MakeRangeClip("loop", 0.0f, 1.0f);
            // A looping clip does not run out, so a component played once can be sampled in step
            // after step.
            clip->m_WrapMode = kWrapLoop;
            m_Clips.push_back(clip);
            m_Animations.back()->GetClips().push_back(PPtr<AnimationClip>(clip));
        }
        // Moves the second component to the fixed-step list, so index 0 is the frame's component
        // and index 1 the physics one.
        m_Animations[1]->SetAnimatePhysics(true);
        // Records the components in the order they are sampled.
        CountedSampling::action = [this](Animation& animation) { m_Sampled.push_back(&animation); };
    }
    void TearDown() override
    {
        // The action captures this fixture, so it must not remain set once the fixture is gone.
        CountedSampling::action = nullptr;
        GetPlayerLoopFlags() = m_SavedFlags;
        // The saved manager returns to the context before m_Time is destroyed, so the context
        // never points to a dead object. The game objects go before the clips they refer to.
        GetManagerContext().SetManager(kManagerTimeManager, m_SavedTime);
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectChecked(gameObject, true);
        for (AnimationClip* clip : m_Clips)
            DestroyObjectChecked(clip, true);
        DestroyObjectChecked(m_Time, true);
    }
    // Runs one hook as the player loop would. The phase on the time manager and the slot are
    // chosen together because both slots hold the same function, and the phase alone picks the
    // list.
    void Step(bool fixed, bool playing)
    {
        m_Time->SetClocksForTests(1.0, 1.0, fixed, 1);
        GetPlayerLoopFlags().worldPlaying = playing;
        // Leaves only this step's samples for the check that follows.
        m_Sampled.clear();
        GetPlayerLoopHooks()[fixed ? 37 : 55]();
    }

    PlayerClasses m_PlayerClasses;
    LegacyAnimationSeams m_Seams;
    TimeManager* m_Time = nullptr;
    Object* m_SavedTime = nullptr;
    PlayerLoopFlags m_SavedFlags;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Animation*> m_Animations;
    std::vector<AnimationClip*> m_Clips;
    std::vector<Animation*> m_Sampled;
};

TEST_F(AnimationManagerHookTest, EachSlotUpdatesItsOwnListOnlyWhileTheWorldPlays)
{
    // One function serves both slots, so the differences below come from the time manager's phase.
    ASSERT_EQ(GetPlayerLoopHooks()[37], GetPlayerLoopHooks()[55]);
    ASSERT_NE(GetPlayerLoopHooks()[37], nullptr);
    for (Animation* animation : m_Animations)
        ASSERT_TRUE(animation->Play("loop", Animation::kPlayStopSameLayer));

    Step(false, true);
    EXPECT_EQ(m_Sampled, (std::vector<Animation*>{m_Animations[0]}));
    // Two fixed steps in one frame update the physics component twice, the frame's one never.
    Step(true, true);
    EXPECT_EQ(m_Sampled, (std::vector<Animation*>{m_Animations[1]}));
    Step(true, true);
    EXPECT_EQ(m_Sampled, (std::vector<Animation*>{m_Animations[1]}));
    // With the world not playing the hook returns before Update, in either phase.
    Step(false, false);
    EXPECT_TRUE(m_Sampled.empty());
    Step(true, false);
    EXPECT_TRUE(m_Sampled.empty());
}

TEST_F(AnimationManagerHookTest, AComponentRemovedBeforeItsTurnIsNotUpdatedAndTheOrderIsKept)
{
    // Brings both components into the frame's list, the first ahead of the second.
    m_Animations[1]->SetAnimatePhysics(false);
    for (Animation* animation : m_Animations)
        ASSERT_TRUE(animation->Play("loop", Animation::kPlayStopSameLayer));
    Animation* second = m_Animations[1];
    // The first component disables the second from inside the pass. The manager then leaves its
    // walk over the recorded order and puts the second in the pending list, from which it is
    // unlinked before its turn comes.
    CountedSampling::action = [this, second](Animation& animation)
    {
        m_Sampled.push_back(&animation);
        if (&animation == m_Animations[0])
            second->SetEnabled(false);
    };
    Step(false, true);
    EXPECT_EQ(m_Sampled, (std::vector<Animation*>{m_Animations[0]}));
    CountedSampling::action = [this](Animation& animation) { m_Sampled.push_back(&animation); };
    // Joining again appends to the end of the list, which is again the place after the first
    // component.
    second->SetEnabled(true);
    Step(false, true);
    EXPECT_EQ(m_Sampled, (std::vector<Animation*>{m_Animations[0], second}));
    // Nothing joined or left since the last step, so this pass walks the order recorded then and
    // must give the same sequence.
    Step(false, true);
    EXPECT_EQ(m_Sampled, (std::vector<Animation*>{m_Animations[0], second}));
}

TEST_F(AnimationManagerHookTest, NetworkStatesReadAndWriteWithTheCountClampedToTheStates)
{
    AnimationNetworkStateInterface* network = GetAnimationNetworkStateInterface();
    ASSERT_NE(network, nullptr);
    Animation& animation = *m_Animations[0];
    AnimationClip* second = MakeRangeClip("wave", 0.0f, 2.0f);
    m_Clips.push_back(second);
    animation.GetClips().push_back(PPtr<AnimationClip>(second));
    // The clip just added counts as a state, next to the one SetUp supplied.
    ASSERT_EQ(network->GetStateCount(animation), 2);
    // Lies beyond the clip's end at 1, so the record shows whether the time is wrapped.
    animation.GetState("loop")->SetTime(2.5f);
    animation.GetState("loop")->SetEnabled(true);
    animation.GetState("loop")->SetWeightDirect(1.0f);

    // A peer's count far beyond the states reads and writes only the states there are.
    const int count = network->GetStateCount(animation) + 100;
    // Room for exactly two records while the count passed is 102: without the clamp, reading the
    // states would write past the end of this vector.
    std::vector<AnimationNetworkState> records(size_t(network->GetStateCount(animation)));
    network->ReadStates(animation, records.data(), count);
    EXPECT_TRUE(records[0].enabled);
    EXPECT_EQ(records[0].weight, 1.0f);
    EXPECT_EQ(records[0].time, 2.5f); // unwrapped
    EXPECT_FALSE(records[1].enabled);

    records[1] = {true, 0.5f, 0.25f};
    // Record 0 goes back just as it was read; only the second state changes.
    network->WriteStates(animation, records.data(), count);
    AnimationState& wave = *animation.GetState("wave");
    EXPECT_TRUE(wave.GetEnabled());
    // 0.5 and 0.25 are exact in binary, so they can be compared without a tolerance even after the
    // time goes from float to double.
    EXPECT_EQ(wave.GetWeight(), 0.5f);
    // A weight written directly starts no fade.
    EXPECT_FALSE(wave.HasFlag(AnimationState::kStateFading));
    EXPECT_EQ(wave.GetTime(), 0.25);
}
} // namespace
