// One clip sampled through the Animator, directly and through the clip sampling that scripts use:
// which clips it takes, the generic values it writes, and the humanoid poses.
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorTestSupport.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/LegacyAnimationTestSupport.h"
#include "Runtime/Animation/LegacyAnimationBinding.h"
#include "Runtime/Animation/MuscleClipTestSupport.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineClassLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A clip whose muscle data moves "Child" from (0, 0, 0) to (1, 2, 3) over a second (two dense
// frames), or, without curves, a muscle clip that drives nothing.
AnimationClip* NewSampledMuscleClip(const char* name, bool withCurve)
{
    AnimationClip* clip = NewTestObject<AnimationClip>(name);
    clip->SetLegacy(false);
    // The new data is built in the clip's own allocator, so the old muscle clip is released before
    // space is reserved there.
    clip->ReleaseMuscleClip();
    ClipBlockAllocator& a = clip->GetClipAllocator();
    a.Reserve(4096);
    ClipMuscleConstant* muscle = new (a.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    Clip* curves = new (a.Allocate(sizeof(Clip), 4)) Clip();
    a.SetOffset(muscle->m_Clip, curves);
    ValueArrayConstant* binding = new (a.Allocate(sizeof(ValueArrayConstant), 4)) ValueArrayConstant();
    a.SetOffset(curves->m_Binding, binding);
    // Without curves the muscle clip still exists, only empty. Sample therefore handles it instead
    // of falling back to the default pose.
    if (withCurve)
    {
        curves->m_DenseClip.m_FrameCount = 2;
        curves->m_DenseClip.m_CurveCount = 3;
        curves->m_DenseClip.m_SampleRate = 1.0f;
        // Frame after frame, three curves each: (0, 0, 0), then (1, 2, 3). At one frame per
        // second, time 0.5 lies halfway and gives (0.5, 1, 1.5).
        FillBlob<float>(a, curves->m_DenseClip.m_SampleArray, {0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f});
        // One value per dense curve, so the number of entries has to agree with m_CurveCount.
        FillBlob<ValueConstant>(a, binding->m_ValueArray, {{1, 1, 0}, {2, 1, 1}, {3, 1, 2}});
        GenericBinding position;
        // Bindings hold the hash of the path, not its text. This single position binding covers
        // all three curves.
        position.path = ComputeCRC32OfString("Child");
        position.attribute = kBindTransformPosition;
        position.classID = 4;
        clip->m_ClipBindingConstant.genericBindings.push_back(position);
    }
    muscle->m_StartTime = 0.0f;
    muscle->m_StopTime = 1.0f;
    clip->SetMuscleClip(muscle, uint32_t(a.GetUsedSize()) + 256);
    // Comes last, when both the muscle data and the bindings are in place.
    clip->NotifyModified();
    return clip;
}

class AnimatorSamplingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Class registration precedes the first object made below.
        AddEngineClassLists();
        EnsureAnimationTestClasses();
        // Without the hook, AnimationClip::SampleAnimation would not reach the Animator, and the
        // scripted half of the muscle clip test would fail.
        Animator::InstallClipSamplingHook();
        m_Controller = NewTestObject<AnimatorController>("Sampled");
        // The constant is built before the controller awakes, so it wakes with its data present.
        m_Controller->BuildConstant([](BlobAllocator& arena) { return BuildTestController(arena); });
        m_Controller->AwakeFromLoad(kDidLoadFromCode);
        m_Objects.push_back(m_Controller);
    }
    void TearDown() override
    {
        // Runs from newest to oldest, so game objects and clips go before the controller they may
        // refer to.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObjectChecked(*it, true);
    }

    // A root with "Child", or a humanoid one over the chain N1..N5 the humanoid double names.
    Animator* NewSampledAnimator(bool humanoid, bool withController = true)
    {
        GameObject* root = CreateGameObject("Sampled", true, 0, "Transform", nullptr);
        // Registered before anything can fail, so TearDown also destroys the object when null is
        // returned below.
        m_Objects.push_back(root);
        // Each call replaces m_Chain, so it describes the Animator made last.
        m_Chain = AddTestAnimatorChain(*root, humanoid);
        Animator* animator = AddTestAnimator(*root);
        if (animator == nullptr)
            return nullptr;
        if (humanoid)
            animator->SetAvatar(HumanoidAvatar());
        if (withController)
            animator->SetRuntimeAnimatorController(m_Controller);
        return animator;
    }

    Avatar* HumanoidAvatar()
    {
        // Made on first use and then shared, so it enters m_Objects only once and is destroyed
        // only once.
        if (m_Avatar != nullptr)
            return m_Avatar;
        m_Avatar = NewTestHumanoidChainAvatar(m_Arena, "SampledRig");
        m_Objects.insert(m_Objects.begin(), m_Avatar); // destroyed last
        return m_Avatar;
    }

    // Hands the clip to TearDown and returns it, so a test can create and register it in one
    // expression.
    AnimationClip* Keep(AnimationClip* clip)
    {
        m_Objects.push_back(clip);
        return clip;
    }

    // Every chain transform moved away, then the local poses after a sample.
    std::vector<Vector3f> PoseAfterSample(Animator& animator, AnimationClip& clip, const Vector3f& junk, bool& handled)
    {
        // The sign of junk.x also picks the rotation, so x values of 9 and -4 differ in both
        // position and turn. (0, 0.6, 0, 0.8) has unit length, as 0.36 + 0.64 = 1.
        const float turn = junk.x > 0.0f ? 0.6f : -0.6f;
        for (Transform* t : m_Chain)
        {
            t->SetLocalPosition(junk);
            t->SetLocalRotation(Quaternionf(0.0f, turn, 0.0f, 0.8f));
        }
        handled = animator.Sample(clip, 0.5f);
        // The avatar's nodes below N4 are on no bone's path: only N1 to N4 are posed.
        std::vector<Vector3f> pose;
        // Two entries per node, position and then the rotation's x, y and z: eight in all, with
        // index 0 the position of the first chain node.
        for (Transform* t : {m_Chain[0], m_Chain[1], m_Chain[2], m_Chain[3]})
        {
            pose.push_back(t->GetLocalPosition());
            const Quaternionf q = t->GetLocalRotation();
            pose.push_back(Vector3f(q.x, q.y, q.z));
        }
        return pose;
    }

    AnimatorController* m_Controller = nullptr;
    Avatar* m_Avatar = nullptr;
    // A fixture member, so it is still alive when TearDown destroys the avatar built with it.
    BlobAllocator m_Arena;
    // The order is the lifetime order: the front is destroyed last.
    std::vector<Object*> m_Objects;
    std::vector<Transform*> m_Chain;
};

void ExpectSamePose(const std::vector<Vector3f>& a, const std::vector<Vector3f>& b)
{
    // A fatal assertion leaves only this helper, which is enough to keep the loop from indexing
    // past the shorter vector.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        // Names the failing entry: an even index is a node's position, the odd one after it the
        // same node's rotation.
        SCOPED_TRACE(i);
        EXPECT_NEAR(a[i].x, b[i].x, 1e-4f);
        EXPECT_NEAR(a[i].y, b[i].y, 1e-4f);
        EXPECT_NEAR(a[i].z, b[i].z, 1e-4f);
    }
}

TEST_F(AnimatorSamplingTest, ALegacyClipOrAnAnimatorWithoutControllerIsLeftToTheClipsOwnSampling)
{
    AnimationClip* legacy = Keep(MakeRangeClip("legacy", 0.0f, 1.0f));
    AnimationClip* muscle = Keep(NewSampledMuscleClip("muscle", true));
    Animator* withController = NewSampledAnimator(false);
    ASSERT_NE(withController, nullptr);
    EXPECT_FALSE(withController->Sample(*legacy, 0.5f));
    // This second Animator takes over m_Chain, so the position checked at the end belongs to the
    // hierarchy without a controller.
    Animator* without = NewSampledAnimator(false, false);
    ASSERT_NE(without, nullptr);
    EXPECT_FALSE(without->Sample(*muscle, 0.5f));
    // The position the chain was created with. Had the muscle clip been sampled, it would read
    // (0.5, 1, 1.5).
    EXPECT_EQ(m_Chain[0]->GetLocalPosition(), Vector3f(0.25f, 0.0f, 0.0f)) << "nothing written";
}

TEST_F(AnimatorSamplingTest, AMuscleClipIsSampledAndWrittenToTheHierarchyAlsoThroughClipSampling)
{
    AnimationClip* clip = Keep(NewSampledMuscleClip("move", true));
    Animator* animator = NewSampledAnimator(false);
    ASSERT_NE(animator, nullptr);
    const Animator* bound = animator;
    ASSERT_TRUE(bound->IsInitialized());
    // Kept to compare by address: the sample must neither replace nor rebuild the Animator's
    // bindings.
    const AnimatorGenericBindings* before = animator->GetGenericBindings();

    EXPECT_TRUE(animator->Sample(*clip, 0.5f));
    const Vector3f p = m_Chain[0]->GetLocalPosition();
    // Half of the way from (0, 0, 0) to (1, 2, 3).
    EXPECT_NEAR(p.x, 0.5f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);
    EXPECT_NEAR(p.z, 1.5f, 1e-5f);
    EXPECT_EQ(animator->GetGenericBindings(), before) << "the Animator's own bindings stay";

    // The clip sampling of scripts asks the Animator first and stops there.
    AnimationClip::SampleAnimation(animator->GetGameObject(), *clip, 0.25f, 0);
    const Vector3f q = m_Chain[0]->GetLocalPosition();
    // A quarter of the way. The time differs from the first sample, so values left over from that
    // one could not pass.
    EXPECT_NEAR(q.x, 0.25f, 1e-5f);
    EXPECT_NEAR(q.y, 0.5f, 1e-5f);
    EXPECT_NEAR(q.z, 0.75f, 1e-5f);
}

TEST_F(AnimatorSamplingTest, AHumanoidStandsInItsDefaultPoseForAClipWithoutMuscleDataAndTakesAMuscleClipsPose)
{
    Animator* animator = NewSampledAnimator(true);
    ASSERT_NE(animator, nullptr);
    // Only a humanoid gets the default pose, so the comparisons below would mean nothing without
    // this.
    ASSERT_TRUE(animator->IsHuman());
    // This clip must not be legacy: Sample turns legacy clips away before touching any bone, and
    // the junk pose would remain.
    AnimationClip* curvesOnly = Keep(MakeRangeClip("curves", 0.0f, 1.0f, {}, false));
    AnimationClip* muscle = Keep(NewSampledMuscleClip("still", false));

    // Starts as true, so the false expected next has to come from Sample.
    bool handled = true;
    const std::vector<Vector3f> first = PoseAfterSample(*animator, *curvesOnly, Vector3f(9, 9, 9), handled);
    EXPECT_FALSE(handled);
    // Different positions and the opposite turn, so equal results show that no bone kept its
    // starting pose.
    const std::vector<Vector3f> second = PoseAfterSample(*animator, *curvesOnly, Vector3f(-4, 2, 7), handled);
    EXPECT_FALSE(handled);
    // The default pose does not depend on where the bones were; the root node is written too.
    ExpectSamePose(first, second);
    EXPECT_NE(first[0].x, 9.0f);

    // A muscle clip that drives no muscle gives the same pose at the unmoved root, and is handled.
    const std::vector<Vector3f> sampled = PoseAfterSample(*animator, *muscle, Vector3f(5, 5, 5), handled);
    EXPECT_TRUE(handled);
    // The fallback poses at an identity root, while a handled clip uses the Animator's world pose.
    // They agree because only the chain was moved, not the Animator's own object.
    ExpectSamePose(sampled, first);
}
} // namespace
