// The avatar builder over live game object hierarchies: a generic build's nodes, identifiers,
// names and root-motion bone; a humanoid build over the code-built rig as a game maker's hierarchy
// and description; and every check's refusal, wrapped with the game object's name.
#include "Runtime/Animation/Human/AvatarBuilder.h"

#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/Human/HumanPoseHandler.h"
#include "Runtime/Animation/Human/HumanoidDescriptionTestSupport.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
// Fixture for builds over live game objects. The helpers make named transforms and avatars, and
// the ids of the roots and the avatars are collected so that teardown can destroy them even when
// an assertion ends a test early.
class AvatarBuilderTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureAnimationTestClasses(); }
    void TearDown() override
    {
        // Newest first. The list holds ids and not pointers, so an object that a test has already
        // destroyed resolves to null here and is skipped instead of being destroyed twice.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectChecked(object, true);
    }

    // Makes a game object with a Transform and returns the transform. Just a parentless object is
    // recorded for teardown; a child depends on its root's destruction to go with it, so a child
    // that a test detaches for good must be destroyed by that test.
    Transform* MakeObject(const char* name, Transform* parent)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", nullptr);
        Transform* transform = static_cast<Transform*>(object->FindTransform());
        if (parent != nullptr)
            transform->SetParent(parent, Transform::kLocalPositionStays);
        else
            m_Objects.push_back(object->GetInstanceID());
        return transform;
    }
    // The rig's hierarchy as game objects; the transforms in node order.
    std::vector<Transform*> MakeHierarchy(const std::vector<HumanoidRigNode>& nodes)
    {
        std::vector<Transform*> transforms;
        // A node's parent index is looked up among the transforms made so far, so the nodes must
        // list a parent before its children. A negative parent makes a root.
        for (const HumanoidRigNode& node : nodes)
        {
            Transform* transform = MakeObject(node.name.c_str(), node.parent >= 0 ? transforms[size_t(node.parent)] : nullptr);
            // The pose is written after the parenting, as local values, so it is relative to the
            // parent just set.
            transform->SetLocalPosition(node.position);
            transform->SetLocalRotation(node.rotation);
            transforms.push_back(transform);
        }
        return transforms;
    }
    // Gives a fresh avatar with no constant. The refusal tests need this: on a reused avatar a
    // null constant would not show that the refused build left nothing behind.
    Avatar* NewAvatar()
    {
        Avatar* avatar = NewTestObject<Avatar>("Built");
        m_Objects.push_back(avatar->GetInstanceID());
        return avatar;
    }
    static GameObject& GameObjectOf(Transform* transform) { return transform->GetGameObject(); }
    // Returns the builder's message, which is empty on success. The last argument turns on the
    // skeleton-names filter, which leaves out transforms that the description's skeleton does not
    // list; tests that need those transforms call the builder directly with false.
    core::string BuildHumanoid(Avatar& avatar, Transform* root, const HumanDescription& description)
    {
        return AvatarBuilder::BuildAvatar(avatar, GameObjectOf(root), description, kAvatarBuildHumanoid, true);
    }
    // Finds the first entry with this human name. The pointer goes into m_Human, so adding or
    // erasing entries invalidates it, and the callers dereference it unchecked, so the name must
    // be one the description still has.
    static HumanBone* Bone(HumanDescription& description, const char* humanName)
    {
        for (HumanBone& bone : description.m_Human)
            if (bone.m_HumanName == humanName)
                return &bone;
        return nullptr;
    }
    // Erases the first entry with this human name and stops there, since the erase shifts the
    // later entries under the index. An unknown name changes nothing.
    static void Remove(HumanDescription& description, const char* humanName)
    {
        for (size_t i = 0; i < description.m_Human.size(); ++i)
            if (description.m_Human[i].m_HumanName == humanName)
            {
                description.m_Human.erase(description.m_Human.begin() + std::ptrdiff_t(i));
                return;
            }
    }

    // Ids of parentless game objects and avatars, in order of creation.
    std::vector<InstanceID> m_Objects;
};
} // namespace

// The tree is Root with children A and B, and C under B. Visiting a parent before its children,
// and siblings in order, gives the indices Root 0, A 1, B 2, C 3 that all the checks below use.
TEST_F(AvatarBuilderTest, AGenericBuildRecordsTheHierarchyInPreOrderWithPathIdentifiers)
{
    Transform* root = MakeObject("Root", nullptr);
    // A gets its own position and C its own scale, so that the pose checks at indices 1 and 3
    // can't pass on default values.
    MakeObject("A", root)->SetLocalPosition(Vector3f(1, 0, 0));
    Transform* b = MakeObject("B", root);
    MakeObject("C", b)->SetLocalScale(Vector3f(2, 2, 2));
    Avatar* avatar = NewAvatar();
    // The empty braces are a default description: no root motion bone and no humanoid mapping. An
    // empty result means that the build succeeded.
    EXPECT_EQ(AvatarBuilder::BuildAvatar(*avatar, GameObjectOf(root), {}, kAvatarBuildGeneric, false), "");
    const AvatarConstant* constant = avatar->GetConstant();
    ASSERT_NE(constant, nullptr);
    const Skeleton& skeleton = *constant->m_AvatarSkeleton.Get();
    ASSERT_EQ(skeleton.m_Count, 4u);
    // Paths are relative to the root, so the root's own path is empty and its name does not
    // appear. C shows the difference between the two identifiers: its path identifier hashes
    // "B/C", its name identifier hashes "C".
    const char* paths[] = {"", "A", "B", "B/C"};
    const char* names[] = {"", "A", "B", "C"};
    // Parents are node indices: C hangs under B, which is node 2, and -1 marks the root.
    const int32_t parents[] = {-1, 0, 0, 2};
    // The counts are asserted, not just expected, because the loop indexes these arrays without
    // further checks.
    ASSERT_EQ(constant->m_SkeletonNameIDArray.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(skeleton.m_Node[i].m_ParentId, parents[i]) << i;
        EXPECT_EQ(skeleton.m_ID[i], ComputeCRC32OfString(paths[i])) << i;
        EXPECT_EQ(constant->m_SkeletonNameIDArray[i], ComputeCRC32OfString(names[i])) << i;
        // Asserted first because at() throws for a key that is absent.
        ASSERT_EQ(avatar->GetPathTable().count(skeleton.m_ID[i]), 1u) << i;
        EXPECT_EQ(avatar->GetPathTable().at(skeleton.m_ID[i]), paths[i]);
    }
    // The CRC32 of an empty string is 0, so the root's identifier is known without hashing.
    EXPECT_EQ(skeleton.m_ID[0], 0u);
    EXPECT_EQ(avatar->GetPathTable().size(), 4u);
    // Index 1 is A and index 3 is C; between them the two lines look at both poses stored in the
    // constant.
    EXPECT_EQ(constant->m_AvatarSkeletonPose->m_X[1].t, float3(1, 0, 0));
    EXPECT_EQ(constant->m_DefaultPose->m_X[3].s, float3(2, 2, 2));
    // With no bone name in the description the index stays at -1, which means no root motion bone.
    EXPECT_EQ(constant->m_RootMotionBoneIndex, -1);
    EXPECT_FALSE(avatar->IsHuman());
}

// In pre-order the nodes are Root 0, Hips 1, Spine 2, Tail 3. Tail is there to show that the root
// motion skeleton holds the path down to the bone and not the whole hierarchy.
TEST_F(AvatarBuilderTest, AGenericRootMotionBoneIsFoundByNameWithItsChain)
{
    Transform* root = MakeObject("Root", nullptr);
    Transform* hips = MakeObject("Hips", root);
    MakeObject("Spine", hips);
    MakeObject("Tail", root);
    Avatar* avatar = NewAvatar();
    HumanDescription description;
    description.m_RootMotionBoneName = "Spine";
    // A unit quaternion, as 0.36 + 0.64 = 1, and different from the identity default, so the exact
    // comparison below shows that the description's value was taken.
    description.m_RootMotionBoneRotation = Quaternionf(0.0f, 0.6f, 0.0f, 0.8f);
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, GameObjectOf(root), description, kAvatarBuildGeneric, false), "");
    const AvatarConstant& constant = *avatar->GetConstant();
    EXPECT_EQ(constant.m_RootMotionBoneIndex, 2);
    ASSERT_FALSE(constant.m_RootMotionSkeleton.IsNull());
    const Skeleton& chain = *constant.m_RootMotionSkeleton.Get();
    // Root, Hips and Spine; Tail is a sibling branch and stays out.
    ASSERT_EQ(chain.m_Count, 3u);
    const char* paths[] = {"", "Hips", "Hips/Spine"};
    for (int k = 0; k < 3; ++k)
    {
        // The chain has no branches, so node k hangs under k - 1, which gives -1 for the root at k
        // = 0.
        EXPECT_EQ(chain.m_Node[k].m_ParentId, k - 1);
        EXPECT_EQ(chain.m_ID[k], ComputeCRC32OfString(paths[k]));
    }
    EXPECT_EQ(constant.m_RootMotionBoneX.q, float4(0.0f, 0.6f, 0.0f, 0.8f));

    // A name with no transform is refused; an empty name asks for nothing.
    description.m_RootMotionBoneName = "Nowhere";
    // The first avatar already holds a constant from the successful build, so the refusal is tried
    // on a new one.
    Avatar* refused = NewAvatar();
    EXPECT_EQ(AvatarBuilder::BuildAvatar(*refused, GameObjectOf(root), description, kAvatarBuildGeneric, false),
              "AvatarBuilder 'Root': Cannot find root motion transform 'Nowhere'.");
    EXPECT_EQ(refused->GetConstant(), nullptr);
    description.m_RootMotionBoneName = "";
    // The same avatar is built again after its refusal, which shows that a failed build does not
    // stop a later one from succeeding.
    EXPECT_EQ(AvatarBuilder::BuildAvatar(*refused, GameObjectOf(root), description, kAvatarBuildGeneric, false), "");
    EXPECT_EQ(refused->GetConstant()->m_RootMotionBoneIndex, -1);
}

// Other tests pass a default description or a default limit and count on these values: an identity
// rotation, no validation of names, no translation and a limit that is not applied.
TEST_F(AvatarBuilderTest, ADescriptionMadeInCodeHasTheIdentityRotationAndNoNameCheck)
{
    const HumanDescription description;
    EXPECT_EQ(description.m_RootMotionBoneRotation, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_FALSE(description.m_ValidateSkeletonNames);
    EXPECT_FALSE(description.m_HasTranslationDoF);
    EXPECT_FALSE(HumanLimit().m_Modified);
}

TEST_F(AvatarBuilderTest, AHumanoidBuildMapsTheRigAndItsPoseHandlerRoundTrips)
{
    HumanoidRigDescription rig = MakeHumanoidRigDescription();
    std::vector<Transform*> transforms = MakeHierarchy(rig.nodes);
    Avatar* avatar = NewAvatar();
    // Asserted because the lines below dereference the constant and its human.
    ASSERT_EQ(BuildHumanoid(*avatar, transforms[0], rig.description), "");
    ASSERT_TRUE(avatar->IsHuman());
    const AvatarConstant& constant = *avatar->GetConstant();
    const Human& human = *constant.m_Human.Get();
    // The rig maps all body bones, so any -1 here is a bone the builder lost; the bone's name is
    // printed with the failure.
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
        EXPECT_NE(human.m_HumanBoneIndex[bone], -1) << GetHumanBodyBoneName(bone);
    ASSERT_TRUE(human.m_HasLeftHand && human.m_HasRightHand);
    // A hand's slots are numbered finger by finger, so finger times phalanx count is the first
    // phalanx of that finger. Slot 0 is therefore the thumb's first phalanx.
    EXPECT_NE(human.m_LeftHand->m_HandBoneIndex[HumanRig::kIndexFinger * kHumanPhalanxCount], -1);
    EXPECT_EQ(human.m_LeftHand->m_HandBoneIndex[0], -1) << "no thumb in the rig";
    // Node 0 of the human skeleton stands for the hips' parent, the root.
    EXPECT_EQ(human.m_Skeleton->m_ID[0], 0u);
    // The map goes from human skeleton nodes to avatar skeleton nodes; here both skeletons start
    // at the root.
    EXPECT_EQ(constant.m_HumanSkeletonIndexArray[0], 0);

    HumanPoseHandler* handler = HumanPoseHandler::Create(avatar, transforms[0]);
    ASSERT_NE(handler, nullptr);
    // All muscles rest at 0 except two, one positive and one negative, so a lost sign or a swapped
    // slot shows up in the values read back.
    std::vector<float> muscles(kHumanPoseHandlerMuscleCount, 0.0f);
    muscles[9] = 0.3f; // a head muscle
    muscles[39] = -0.4f;
    EXPECT_TRUE(handler->SetHumanPose(Vector3f(0, 1, 0), Quaternionf(0, 0, 0, 1), muscles.data(), muscles.size()));
    // Filled with 1 beforehand, so a slot that GetHumanPose failed to write could not pass for 0.3
    // or -0.4.
    std::vector<float> read(kHumanPoseHandlerMuscleCount, 1.0f);
    Vector3f position;
    Quaternionf rotation;
    EXPECT_TRUE(handler->GetHumanPose(position, rotation, read.data(), read.size()));
    // The values are compared within 2e-3 because the pose is converted to bone rotations and back
    // in floating point.
    EXPECT_NEAR(read[9], 0.3f, 2e-3f);
    EXPECT_NEAR(read[39], -0.4f, 2e-3f);
    // The handler is not in m_Objects, so it is destroyed by hand, while the avatar and the
    // transforms it was created with still exist.
    HumanPoseHandler::Destroy(handler);
}

// The three variants are edited copies of one description built over the same transforms, so a
// difference between the avatars comes from the description alone.
TEST_F(AvatarBuilderTest, HumanoidBuildsWithoutFingersOptionalBonesOrWithALimit)
{
    HumanoidRigDescription rig = MakeHumanoidRigDescription();
    std::vector<Transform*> transforms = MakeHierarchy(rig.nodes);

    // No finger mapped: no hands.
    HumanDescription noFingers = rig.description;
    // The rig's only mapped finger is removed on both sides, one phalanx at a time; p is added to
    // the finger's first slot.
    for (bool left : {true, false})
        for (int p = 0; p < kHumanPhalanxCount; ++p)
            Remove(noFingers, GetHumanFingerBoneName(HumanRig::kIndexFinger * kHumanPhalanxCount + p, left).c_str());
    Avatar* plain = NewAvatar();
    ASSERT_EQ(BuildHumanoid(*plain, transforms[0], noFingers), "");
    const Human& handless = *plain->GetConstant()->m_Human.Get();
    // Absence is stored twice, as a null hand and as a cleared flag, and the two must agree.
    EXPECT_TRUE(handless.m_LeftHand.IsNull());
    EXPECT_TRUE(handless.m_RightHand.IsNull());
    EXPECT_FALSE(handless.m_HasLeftHand);
    EXPECT_FALSE(handless.m_HasRightHand);

    // Missing neck and shoulders: their masses go into the chest.
    HumanDescription light = rig.description;
    for (const char* name : {"Neck", "LeftShoulder", "RightShoulder"})
        Remove(light, name);
    Avatar* folded = NewAvatar();
    ASSERT_EQ(BuildHumanoid(*folded, transforms[0], light), "");
    const Human& human = *folded->GetConstant()->m_Human.Get();
    // A default Human carries the standard masses, so the expected sum follows those defaults
    // instead of repeating their numbers.
    const Human defaults;
    EXPECT_EQ(human.m_HumanBoneMass[kHumanBoneNeck], 0.0f);
    EXPECT_EQ(human.m_HumanBoneMass[kHumanBoneLeftShoulder], 0.0f);
    EXPECT_EQ(human.m_HumanBoneMass[kHumanBoneRightShoulder], 0.0f);
    // The chest's own mass plus the three removed ones, added in double so that rounding in the
    // expected value stays well below the 1e-6 tolerance.
    const double chest = double(defaults.m_HumanBoneMass[kHumanBoneChest]) + defaults.m_HumanBoneMass[kHumanBoneNeck] +
                         defaults.m_HumanBoneMass[kHumanBoneLeftShoulder] +
                         defaults.m_HumanBoneMass[kHumanBoneRightShoulder];
    EXPECT_NEAR(human.m_HumanBoneMass[kHumanBoneChest], chest, 1e-6);

    // A modified limit replaces the axes' limits in radians; an unmodified one leaves them.
    HumanDescription limited = rig.description;
    // The reference stays valid through the edits below because no entry is added to or erased
    // from m_Human.
    HumanLimit& limit = Bone(limited, "LeftUpperArm")->m_Limit;
    limit.m_Min = Vector3f(-30, -20, -10);
    limit.m_Max = Vector3f(30, 20, 10);
    // The right arm gets a minimum but keeps m_Modified false. If the builder ignored the flag,
    // the right arm's limit would no longer match the plain avatar's.
    Bone(limited, "RightUpperArm")->m_Limit.m_Min = Vector3f(-5, -5, -5);
    limit.m_Modified = true;
    Avatar* withLimit = NewAvatar();
    ASSERT_EQ(BuildHumanoid(*withLimit, transforms[0], limited), "");
    const Human& limitedHuman = *withLimit->GetConstant()->m_Human.Get();
    const Skeleton& skeleton = *limitedHuman.m_Skeleton.Get();
    // The way to a bone's limit: the human bone index gives the skeleton node, the node gives its
    // axes id, and that id indexes the axes array.
    const Limit& left = skeleton.m_AxesArray[skeleton.m_Node[limitedHuman.m_HumanBoneIndex[kHumanBoneLeftUpperArm]].m_AxesId].m_Limit;
    // The factor is pi / 180 as a float, so -30 degrees becomes about -0.5236. The comparison is
    // exact, so the builder's conversion has to round just as this product does.
    EXPECT_EQ(left.m_Min, float3(-30 * 0.017453292f, -20 * 0.017453292f, -10 * 0.017453292f));
    EXPECT_EQ(left.m_Max, float3(30 * 0.017453292f, 20 * 0.017453292f, 10 * 0.017453292f));
    // The avatar without fingers serves as the reference, since removing fingers leaves the upper
    // arm's limit alone.
    const Human& setUp = *plain->GetConstant()->m_Human.Get();
    const Skeleton& plainSkeleton = *setUp.m_Skeleton.Get();
    const Limit& right = skeleton.m_AxesArray[skeleton.m_Node[limitedHuman.m_HumanBoneIndex[kHumanBoneRightUpperArm]].m_AxesId].m_Limit;
    const Limit& rightAsSetUp =
        plainSkeleton.m_AxesArray[plainSkeleton.m_Node[setUp.m_HumanBoneIndex[kHumanBoneRightUpperArm]].m_AxesId].m_Limit;
    EXPECT_EQ(right, rightAsSetUp) << "an unmodified limit is not applied";
}

TEST_F(AvatarBuilderTest, TheFirstSkeletonEntrysPoseGoesToTheRootWhateverItsName)
{
    HumanoidRigDescription rig = MakeHumanoidRigDescription();
    std::vector<Transform*> transforms = MakeHierarchy(rig.nodes);
    HumanDescription description = rig.description;
    // The game object is still called "Root", so a lookup by name would not find this entry, and
    // the changed height would never reach the root.
    description.m_Skeleton[0].m_Name = "SomethingElse";
    description.m_Skeleton[0].m_Position = Vector3f(0.0f, 0.25f, 0.0f);
    Avatar* avatar = NewAvatar();
    // With the skeleton-names flag the root would be filtered out by its other name: build without.
    ASSERT_EQ(AvatarBuilder::BuildAvatar(*avatar, GameObjectOf(transforms[0]), description, kAvatarBuildHumanoid, false),
              "");
    // The height of 0.25 exists in the description and not in the live transform. The avatar
    // skeleton pose therefore shows 0.25 and the default pose 0, which tells the two sources
    // apart.
    EXPECT_EQ(avatar->GetConstant()->m_AvatarSkeletonPose->m_X[0].t, float3(0.0f, 0.25f, 0.0f));
    EXPECT_EQ(avatar->GetConstant()->m_DefaultPose->m_X[0].t, float3(0.0f, 0.0f, 0.0f)) << "the current pose";
}

// Every refusal, in the order the checks run, wrapped with the game object's name; the avatar
// keeps no constant.
TEST_F(AvatarBuilderTest, EachCheckRefusesWithItsMessage)
{
    HumanoidRigDescription rig = MakeHumanoidRigDescription();
    std::vector<Transform*> transforms = MakeHierarchy(rig.nodes);
    // MakeHierarchy returns the transforms in node order, so a rig node index also indexes this
    // list.
    Transform* hand = transforms[size_t(HumanRig::BodyNode(kHumanBoneLeftHand))];
    Transform* lowerArm = transforms[size_t(HumanRig::BodyNode(kHumanBoneLeftLowerArm))];
    // A second tree, whose child can be passed as a build root that still has a parent.
    Transform* stray = MakeObject("Stray", nullptr);
    Transform* strayChild = MakeObject("Hanger", stray);

    struct Case
    {
        const char* name;
        // Edits a copy of the rig's description. Null leaves it as it is, for a case whose fault
        // lies in the chosen root.
        std::function<void(HumanDescription&)> edit;
        Transform* root;
        const char* expected;
    };
    // A HumanBone's first two values are the transform's name and the human bone's name, so the
    // pushed entry maps a second "Head" to the transform "Neck". Hips can't be the root because
    // the human skeleton begins at the parent of the hips.
    const Case cases[] = {
        {"a required bone missing", [](HumanDescription& d) { Remove(d, "LeftFoot"); }, transforms[0],
         "AvatarBuilder 'Root': Required human bone 'LeftFoot' not found"},
        {"two heads", [](HumanDescription& d) { d.m_Human.push_back({"Neck", "Head", {}}); }, transforms[0],
         "AvatarBuilder 'Root': Found duplicate human bone 'Head' with transform 'Neck' and 'Head'"},
        {"one transform for two bones", [](HumanDescription& d) { Bone(d, "Jaw")->m_BoneName = "Head"; },
         transforms[0], "AvatarBuilder 'Root': Found duplicate transform 'Head' for human bone 'Jaw' and 'Head'"},
        {"not the top most parent", nullptr, strayChild,
         "AvatarBuilder 'Hanger': Transform 'Hanger' must be the top most parent, found 'Stray'."},
        {"a bone's transform missing", [](HumanDescription& d) { Bone(d, "Spine")->m_BoneName = "Nobody"; },
         transforms[0], "AvatarBuilder 'Root': Transform 'Nobody' for human bone 'Spine' not found"},
        {"hips as the root", [](HumanDescription& d) { Bone(d, "Hips")->m_BoneName = "Root"; }, transforms[0],
         "AvatarBuilder 'Root': Hips bone 'Root' must have a parent"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Copied anew for each case, so one case's edit does not reach the next.
        HumanDescription description = rig.description;
        // Calling an empty std::function throws, hence the test.
        if (c.edit)
            c.edit(description);
        Avatar* avatar = NewAvatar();
        EXPECT_EQ(BuildHumanoid(*avatar, c.root, description), c.expected);
        EXPECT_EQ(avatar->GetConstant(), nullptr);
    }
    // A duplicate whose first entry has no transform name passes the duplicate checks; being the
    // first of its human name, it is the one the hierarchy checks then look for.
    HumanDescription emptyFirst = rig.description;
    // The description now has two "Head" entries, and the message below names the empty transform
    // of the first one.
    emptyFirst.m_Human.insert(emptyFirst.m_Human.begin(), HumanBone{"", "Head", {}});
    EXPECT_EQ(BuildHumanoid(*NewAvatar(), transforms[0], emptyFirst),
              "AvatarBuilder 'Root': Transform '' for human bone 'Head' not found");
    // A description without Chest passes the required-bone check.
    HumanDescription noChest = rig.description;
    // Unlike "LeftFoot" above, Chest is optional, so the build without it succeeds.
    Remove(noChest, "Chest");
    EXPECT_EQ(BuildHumanoid(*NewAvatar(), transforms[0], noChest), "");
    // The top-most check holds for a generic build too.
    EXPECT_EQ(AvatarBuilder::BuildAvatar(*NewAvatar(), GameObjectOf(strayChild), {}, kAvatarBuildGeneric, false),
              "AvatarBuilder 'Hanger': Transform 'Hanger' must be the top most parent, found 'Stray'.");

    // The left hand moved under the right lower arm: the lower arm it should hang under is named.
    hand->SetParent(transforms[size_t(HumanRig::BodyNode(kHumanBoneRightLowerArm))], Transform::kLocalPositionStays);
    // Both transforms exist, so the lookups by name pass and the ancestor check is the one that
    // refuses.
    EXPECT_EQ(BuildHumanoid(*NewAvatar(), transforms[0], rig.description),
              "AvatarBuilder 'Root': Transform 'LeftLowerArm' is not an ancestor of 'LeftHand'");
    // Put back, because the remaining checks share this hierarchy and would otherwise stop at the
    // same refusal.
    hand->SetParent(lowerArm, Transform::kLocalPositionStays);

    // Names checked against the description's skeleton, with an in-between "Extra" above the head.
    HumanDescription validated = rig.description;
    validated.m_ValidateSkeletonNames = true;
    // The unchanged hierarchy passes with validation on, so the refusals below come from "Extra"
    // alone.
    EXPECT_EQ(BuildHumanoid(*NewAvatar(), transforms[0], validated), "");
    Transform* head = transforms[size_t(HumanRig::BodyNode(kHumanBoneHead))];
    Transform* extra = MakeObject("Extra", transforms[size_t(HumanRig::BodyNode(kHumanBoneNeck))]);
    // The branch is now Neck, Extra, Head, while the description still lists Neck as the parent of
    // Head.
    head->SetParent(extra, Transform::kLocalPositionStays);
    // Collected without the skeleton-names filter, which would leave "Extra" out (and then the
    // head's parent would be missing from the list).
    EXPECT_EQ(AvatarBuilder::BuildAvatar(*NewAvatar(), GameObjectOf(transforms[0]), validated, kAvatarBuildHumanoid, false),
              "AvatarBuilder 'Root': Transform 'Extra' not found in HumanDescription.");
    // Here the filter is on: "Extra" is left out of the collected transforms, so the first
    // complaint is about Head, whose real parent is no longer among them.
    EXPECT_EQ(BuildHumanoid(*NewAvatar(), transforms[0], validated),
              "AvatarBuilder 'Root': Transform 'Head' parent 'Extra' must be included in the HumanDescription Skeleton");
    HumanDescription listed = validated;
    // Listed under Neck with an identity pose, "Extra" now survives the filter and passes its own
    // check. The refusal moves on to Head, whose listed parent is still Neck.
    listed.m_Skeleton.push_back(SkeletonBone{"Extra", "Neck", {}, {0, 0, 0, 1}, {1, 1, 1}});
    EXPECT_EQ(BuildHumanoid(*NewAvatar(), transforms[0], listed),
              "AvatarBuilder 'Root': Parent for 'Head' differs from one found in HumanDescription. 'Extra' was found "
              "instead of 'Neck'.");
    // A description parent equal to the first skeleton entry passes whatever the real parent is.
    for (SkeletonBone& bone : listed.m_Skeleton)
        if (bone.m_Name == "Head")
            bone.m_ParentName = "Root";
    // Head still hangs under "Extra" in the scene, yet the build succeeds, because its listed
    // parent is now the first skeleton entry, "Root".
    EXPECT_EQ(BuildHumanoid(*NewAvatar(), transforms[0], listed), "");
    // The head goes back under the neck before "Extra" is destroyed; otherwise it would be
    // destroyed along with its parent. "Extra" was made as a child and is not recorded for
    // teardown.
    head->SetParent(transforms[size_t(HumanRig::BodyNode(kHumanBoneNeck))], Transform::kLocalPositionStays);
    DestroyObjectChecked(&extra->GetGameObject(), true);
}
