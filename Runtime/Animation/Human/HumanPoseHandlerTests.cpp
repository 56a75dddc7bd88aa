// The human pose handler over a transform hierarchy built like the code-built humanoid rig: the
// root "Root", an in-between "Armature" (the hips' parent, bound but no human bone) and one game
// object per human skeleton node, bound by their path ids.
#include "Runtime/Animation/Human/HumanPoseHandler.h"

#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/HumanRigTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The query is made with Transform's own type record, which is what makes the static cast valid.
Transform* PoseHandlerTransformOf(GameObject& object)
{
    return static_cast<Transform*>(object.QueryComponentByType(Transform::s_TypeRecord));
}

// Avatar node 0 is "Root", node k + 1 the rig's node k ("Armature" for the rig's root node 0).
struct PosedHumanoid
{
    // The rig's arena also holds the avatar skeleton, its pose and the constant built below, so
    // the rig has to outlive their use.
    HumanRig rig;
    AvatarConstant* constant = nullptr;
    Avatar* avatar = nullptr;
    GameObject* rootObject = nullptr;
    std::vector<Transform*> nodes; // the rig's nodes
    Transform* root = nullptr;

    PosedHumanoid()
    {
        // The rig supplies its reference posture as global transforms, while the game objects need
        // values relative to their parents.
        SkeletonPose* local = CreateSkeletonPose(*rig.skeleton, rig.arena);
        ComputeLocalPose(*rig.skeleton, *rig.referenceGlobal, *local);
        rootObject = CreateGameObjectWithComponents("Root", "Transform", nullptr);
        root = PoseHandlerTransformOf(*rootObject);
        for (int n = 0; n < HumanRig::kNodeCount; ++n)
        {
            const std::string name = n == 0 ? std::string("Armature") : "N" + std::to_string(n);
            GameObject* object = CreateGameObjectWithComponents(name.c_str(), "Transform", nullptr);
            Transform* transform = PoseHandlerTransformOf(*object);
            const int32_t parent = rig.skeleton->m_Node[n].m_ParentId;
            // Looking up nodes[parent] works only because the rig lists a parent before its
            // children. The rig's root has parent -1 and goes under "Root".
            transform->SetParent(parent < 0 ? root : nodes[parent], Transform::kLocalPositionStays);
            const xform& x = local->m_X[n];
            transform->SetLocalPosition(Vector3f(x.t.x, x.t.y, x.t.z));
            transform->SetLocalRotation(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w));
            nodes.push_back(transform);
        }
        dynamic_array<TransformPathEntry> paths(kMemTempAlloc);
        // Hashes are collected once all objects are named and parented, since an id comes from the
        // path below the root.
        CollectTransformPathHashes(*root, paths, nullptr, false);
        std::map<Transform*, uint32_t> ids;
        for (const TransformPathEntry& entry : paths)
            ids[entry.transform] = entry.pathHash;
        // The rig's skeleton takes the ids of the real transforms. The avatar skeleton below
        // copies them, which lets poses be matched between the two skeletons by id.
        for (int n = 0; n < HumanRig::kNodeCount; ++n)
            rig.skeleton->m_ID[n] = ids[nodes[n]];

        const uint32_t count = HumanRig::kNodeCount + 1;
        Skeleton* skeleton = CreateSkeleton(count, 0, rig.arena);
        SkeletonPose* pose = CreateSkeletonPose(*skeleton, rig.arena);
        skeleton->m_Node[0].m_ParentId = -1;
        skeleton->m_Node[0].m_AxesId = -1;
        skeleton->m_ID[0] = ids[root];
        for (int n = 0; n < HumanRig::kNodeCount; ++n)
        {
            // Everything shifts by one to make room for "Root": the rig's root has parent -1 and
            // gets 0, and a rig node with parent 0 becomes a child of avatar node 1.
            skeleton->m_Node[n + 1].m_ParentId = rig.skeleton->m_Node[n].m_ParentId + 1;
            skeleton->m_Node[n + 1].m_AxesId = -1;
            skeleton->m_ID[n + 1] = rig.skeleton->m_ID[n];
            pose->m_X[n + 1] = local->m_X[n];
        }
        constant = CreateAvatarConstant(skeleton, pose, pose, rig.human, nullptr, -1, xform(), rig.arena);
        avatar = NewTestObject<Avatar>("Hero");
        avatar->InstallConstant(*constant, {});
    }
    ~PosedHumanoid()
    {
        // A test may already have destroyed either object, so both are looked up by instance id
        // instead of through the stored pointers.
        if (Object* object = Object::IDToPointer(avatarID()))
            DestroyObjectChecked(object, true);
        if (Object* object = Object::IDToPointer(rootID))
            DestroyObjectChecked(object, true);
    }
    InstanceID avatarID() const { return avatarInstance; }

    // Both ids stay 0 until SetUp fills them in after construction.
    InstanceID avatarInstance = 0;
    InstanceID rootID = 0;
};

class HumanPoseHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAnimationTestClasses();
        humanoid = std::make_unique<PosedHumanoid>();
        humanoid->avatarInstance = humanoid->avatar->GetInstanceID();
        humanoid->rootID = humanoid->rootObject->GetInstanceID();
    }
    void TearDown() override
    {
        // The handler goes first, and in the last test its avatar and root are already gone by
        // then. Destroy accepts the null left by a test that made no handler.
        HumanPoseHandler::Destroy(handler);
        humanoid.reset();
    }
    // This overwrites the stored pointer, so a test that wants a second handler must destroy the
    // first one itself.
    HumanPoseHandler* Make()
    {
        handler = HumanPoseHandler::Create(humanoid->avatar, humanoid->root);
        return handler;
    }
    Transform* Node(int bone) const { return humanoid->nodes[HumanRig::BodyNode(bone)]; }

    std::unique_ptr<PosedHumanoid> humanoid;
    HumanPoseHandler* handler = nullptr;
};

// The muscles this rig can express: every body muscle and the index fingers' four.
std::vector<float> SomeMuscles()
{
    std::vector<float> muscles(kHumanPoseHandlerMuscleCount, 0.0f);
    // Differing values of at most 0.25 in size let a swapped or shifted muscle show up in the
    // comparison.
    for (int i = 0; i < 52; ++i)
        muscles[i] = 0.25f * std::sin(0.7f * float(i) + 0.3f);
    // The left hand gets 0.1, 0.2, 0.3 and 0.4 and the right hand the same values negated, so
    // mixing up the hands would be noticed.
    for (int hand = 0; hand < 2; ++hand)
        for (int dof = 0; dof < 4; ++dof)
            muscles[52 + 20 * hand + 4 * HumanRig::kIndexFinger + dof] = 0.1f * float(dof + 1) * (hand == 0 ? 1.0f : -1.0f);
    return muscles;
}
} // namespace

TEST_F(HumanPoseHandlerTest, APoseSetAndReadBackKeepsItsMusclesAndBodyTransform)
{
    ASSERT_NE(Make(), nullptr);
    // The rig's node 0 is avatar node 1, because "Root" takes node 0.
    EXPECT_EQ(humanoid->constant->m_HumanSkeletonIndexArray[0], 1) << "the hips' parent is the Armature";
    const std::vector<float> muscles = SomeMuscles();
    const float yaw = 0.4f;
    // A turn about y by 0.4 radians uses the half angle: (0, sin 0.2, 0, cos 0.2), about (0,
    // 0.199, 0, 0.980).
    const Quaternionf turn(0.0f, std::sin(0.5f * yaw), 0.0f, std::cos(0.5f * yaw));
    ASSERT_TRUE(handler->SetHumanPose(Vector3f(0.1f, 0.95f, -0.2f), turn, muscles.data(), muscles.size()));

    Vector3f position;
    Quaternionf rotation;
    // A muscle that GetHumanPose failed to write would keep -9 and fail the comparison.
    std::vector<float> read(kHumanPoseHandlerMuscleCount, -9.0f);
    ASSERT_TRUE(handler->GetHumanPose(position, rotation, read.data(), read.size()));
    EXPECT_NEAR(position.x, 0.1f, 1e-3f);
    EXPECT_NEAR(position.y, 0.95f, 1e-3f);
    EXPECT_NEAR(position.z, -0.2f, 1e-3f);
    // A quaternion and its negation are the same rotation, so the result is first brought to the
    // expected sign. The dot product needs only y and w because x and z of the turn are 0.
    const float sign = rotation.w * turn.w + rotation.y * turn.y < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * rotation.y, turn.y, 1e-3f);
    EXPECT_NEAR(sign * rotation.w, turn.w, 1e-3f);
    for (size_t i = 0; i < muscles.size(); ++i)
        EXPECT_NEAR(read[i], muscles[i], 2e-3f) << "muscle " << i;
}

TEST_F(HumanPoseHandlerTest, TheLeftHandsFingerMusclesSitAt52To71FingerMajor)
{
    ASSERT_NE(Make(), nullptr);
    // The rotations are taken before the pose is set, as the baseline for the movement measured
    // below.
    std::vector<Quaternionf> before;
    for (int p = 0; p < HumanRig::kFingerNodes; ++p)
        before.push_back(humanoid->nodes[HumanRig::FingerNode(true, p)]->GetLocalRotation());
    std::vector<float> muscles(kHumanPoseHandlerMuscleCount, 0.0f);
    const int stretched = 52 + 4 * HumanRig::kIndexFinger + 2; // the left index finger's second phalanx
    muscles[stretched] = 0.8f;
    ASSERT_TRUE(handler->SetHumanPose(Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), muscles.data(), muscles.size()));
    float moved = 0.0f;
    for (int p = 0; p < HumanRig::kFingerNodes; ++p)
    {
        const Quaternionf after = humanoid->nodes[HumanRig::FingerNode(true, p)]->GetLocalRotation();
        // The largest change of one phalanx is kept, so it does not matter which finger node the
        // muscle drives.
        moved = std::max(moved, std::fabs(after.x - before[p].x) + std::fabs(after.y - before[p].y) +
                                    std::fabs(after.z - before[p].z));
    }
    EXPECT_GT(moved, 0.05f) << "a left index finger phalanx turned";
    Vector3f position;
    Quaternionf rotation;
    std::vector<float> read(kHumanPoseHandlerMuscleCount, 0.0f);
    ASSERT_TRUE(handler->GetHumanPose(position, rotation, read.data(), read.size()));
    // Reading back ties the movement to this muscle: 0.8 returns in its own slot, while the same
    // slot of the right hand, twenty further on, stays at 0.
    EXPECT_NEAR(read[stretched], 0.8f, 2e-3f);
    EXPECT_NEAR(read[stretched + 20], 0.0f, 1e-4f) << "the right hand's muscle stays";
}

TEST_F(HumanPoseHandlerTest, SettingNeverMovesTheRootAndAnUnmappedBoundNodeTakesTheAvatarsPose)
{
    ASSERT_NE(Make(), nullptr);
    const std::vector<float> muscles = SomeMuscles();
    const Vector3f body(0.2f, 1.0f, 0.0f);
    ASSERT_TRUE(handler->SetHumanPose(body, Quaternionf(0, 0, 0, 1), muscles.data(), muscles.size()));
    // This is measured while the root still sits at the identity, so it doubles as the hips'
    // position in root space.
    const Vector3f hipsUnderIdentity = Node(kHumanBoneHips)->GetPosition();

    // The body is placed in the root's space: the same pose under a moved and turned root lands
    // moved and turned with it, and the root itself stays where it is.
    const Quaternionf turned(0.0f, 0.7071068f, 0.0f, 0.7071068f);
    humanoid->root->SetLocalPosition(Vector3f(5.0f, 0.0f, 1.0f));
    humanoid->root->SetLocalRotation(turned);
    Transform* armature = humanoid->nodes[0];
    // The node is displaced on purpose, to show that setting a pose puts it back instead of
    // building on its current transform.
    armature->SetLocalPosition(Vector3f(0.3f, 0.2f, 0.1f));
    ASSERT_TRUE(handler->SetHumanPose(body, Quaternionf(0, 0, 0, 1), muscles.data(), muscles.size()));
    EXPECT_EQ(humanoid->root->GetLocalPosition(), Vector3f(5.0f, 0.0f, 1.0f));
    EXPECT_EQ(humanoid->root->GetLocalRotation(), turned);
    EXPECT_EQ(armature->GetLocalPosition(), Vector3f(0.0f, 0.0f, 0.0f)) << "the avatar skeleton pose's value";
    // A quarter turn about y takes (x, y, z) to (z, y, -x).
    const Vector3f hips = Node(kHumanBoneHips)->GetPosition();
    // The turn about y is followed by the root's offset (5, 0, 1). Hips at (0.2, 1, 0) under the
    // identity would be expected at (5, 1, 0.8).
    EXPECT_NEAR(hips.x, 5.0f + hipsUnderIdentity.z, 1e-4f);
    EXPECT_NEAR(hips.y, hipsUnderIdentity.y, 1e-4f);
    EXPECT_NEAR(hips.z, 1.0f - hipsUnderIdentity.x, 1e-4f);
}

TEST_F(HumanPoseHandlerTest, AZeroBodyRotationReadsBackAsTheIdentity)
{
    ASSERT_NE(Make(), nullptr);
    std::vector<float> muscles(kHumanPoseHandlerMuscleCount, 0.0f);
    ASSERT_TRUE(handler->SetHumanPose(Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 0), muscles.data(), muscles.size()));
    Vector3f position;
    // Starting from 9s shows that the output was really written.
    Quaternionf rotation(9, 9, 9, 9);
    ASSERT_TRUE(handler->GetHumanPose(position, rotation, muscles.data(), muscles.size()));
    // The comparison is exact: a rotation without length must come back as a proper unit rotation.
    EXPECT_EQ(rotation, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
}

TEST_F(HumanPoseHandlerTest, RefusedInputsAndGoneObjectsReportFalseAndChangeNothing)
{
    EXPECT_EQ(HumanPoseHandler::Create(nullptr, humanoid->root), nullptr);
    EXPECT_EQ(HumanPoseHandler::Create(humanoid->avatar, nullptr), nullptr);
    // No constant is installed on this avatar, so Create has to refuse it before looking for a
    // human.
    Avatar* generic = NewTestObject<Avatar>("NoConstant");
    EXPECT_EQ(HumanPoseHandler::Create(generic, humanoid->root), nullptr);
    DestroyObjectChecked(generic, true);
    HumanPoseHandler::Destroy(nullptr);

    ASSERT_NE(Make(), nullptr);
    std::vector<float> muscles = SomeMuscles();
    Vector3f position;
    Quaternionf rotation;
    // A count of 91 is one short of the required 92. The null array further down comes with a full
    // count, so each condition is tested alone.
    EXPECT_FALSE(handler->SetHumanPose(Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), muscles.data(), 91));
    EXPECT_FALSE(handler->GetHumanPose(position, rotation, muscles.data(), 91));
    EXPECT_FALSE(handler->GetHumanPose(position, rotation, nullptr, 92));

    // A rebuilt avatar frees the constant the handler was made over.
    const Vector3f hipsBefore = Node(kHumanBoneHips)->GetLocalPosition();
    // The same content is installed again, yet the handler must still refuse, because it compares
    // the constant's address and not its contents.
    humanoid->avatar->InstallConstant(*humanoid->constant, {});
    // A body at x = 3 would move the hips visibly if the call went through, which the next check
    // rules out.
    EXPECT_FALSE(handler->SetHumanPose(Vector3f(3, 1, 0), Quaternionf(0, 0, 0, 1), muscles.data(), muscles.size()));
    EXPECT_EQ(Node(kHumanBoneHips)->GetLocalPosition(), hipsBefore);
    EXPECT_FALSE(handler->GetHumanPose(position, rotation, muscles.data(), muscles.size()));
    // Only a new handler can work with the rebuilt avatar, so the old one is released before Make
    // replaces the pointer.
    HumanPoseHandler::Destroy(handler);

    // A destroyed root, then a destroyed avatar.
    ASSERT_NE(Make(), nullptr);
    // The avatar stays alive here, so the refusals come from the missing root alone.
    DestroyObjectChecked(humanoid->rootObject, true);
    EXPECT_FALSE(handler->GetHumanPose(position, rotation, muscles.data(), muscles.size()));
    EXPECT_FALSE(handler->SetHumanPose(Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), muscles.data(), muscles.size()));
    DestroyObjectChecked(humanoid->avatar, true);
    EXPECT_FALSE(handler->GetHumanPose(position, rotation, muscles.data(), muscles.size()));
}
