// The avatar asset: its queries over no constant, a generic and a humanoid constant, the muscle
// and parameter setters, the human index map repair, and the change message to its users.
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/HumanMuscleSpace.h"
#include "Runtime/Animation/Human/HumanRigTestSupport.h"
#include "Runtime/Animation/ObjectFileTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/MessageHandler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Uses an avatar as an Animator does and records the change messages it is told.
class AvatarTestUser : public NamedObject
{
public:
    // The link is given this object as its owner, so that a message sent through an avatar's user
    // list can reach it.
    AvatarTestUser(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Link(this) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // Binds the message to this type's record. Without the registration a user could still be
    // linked to an avatar but would record nothing.
    static void InitializeClass()
    {
        GetMessageHandler().RegisterMessageCallback(s_TypeRecord, kOnDidModifyAvatar, &Told, nullptr);
    }
    // Joins this user's list and the avatar's. The connection shows from both ends: clearing the
    // link shortens the avatar's list, and destroying the avatar empties the link.
    void Use(Avatar& avatar) { m_Link.AddLink(avatar.GetUserList()); }
    UserList& GetLink() { return m_Link; }

    // Shared by all users, so that it shows the order in which different users were told. Being
    // static it outlives a test, so SetUp clears it.
    static inline std::vector<std::string> s_Told;
    // Optional extra action for one user, run each time it is told.
    std::function<void(AvatarTestUser&)> onTold;
    static inline TypeRecord s_TypeRecord{};

private:
    // The cast relies on the callback being registered for this type's record. The entry, such as
    // "First:OnDidModifyAvatar", is written before onTold runs, so a user that unlinks itself
    // there is still on record.
    static void Told(Object* receiver, int messageID, MessageData&)
    {
        AvatarTestUser& user = *static_cast<AvatarTestUser*>(receiver);
        s_Told.push_back(std::string(user.GetName()) + ":" + GetMessageHandler().GetMessageName(messageID));
        if (user.onTold)
            user.onTold(user);
    }
    UserList m_Link;
};

// Registered with NamedObject as the base type, which matches the C++ base class and gives the
// users the names seen in the records.
void RegisterAvatarTestUser()
{
    RegisterClassOfType<AvatarTestUser>(&NamedObject::s_TypeRecord, "", 5290, false, 0, "AvatarTestUser");
}
// The comma expression runs AddClassListRegistrar during static initialisation and yields true.
// The variable exists for that side effect; SetUp names it so that it counts as used.
const bool s_AvatarTestUserAdded = (AddClassListRegistrar(&RegisterAvatarTestUser), true);

// An avatar constant over the code-built humanoid rig; its avatar skeleton is the human skeleton.
struct AvatarHumanoid
{
    // Owns the arena in which the constructor allocates the pose and the constant, so the constant
    // pointer is good for as long as this struct lives.
    HumanRig rig;
    AvatarConstant* constant = nullptr;

    explicit AvatarHumanoid(const HumanRigOptions& options = {}) : rig(options)
    {
        // The rig supplies its reference pose in global space, while the constant stores poses
        // relative to the parent, so a local copy is computed first.
        SkeletonPose* localReference = CreateSkeletonPose(*rig.skeleton, rig.arena);
        ComputeLocalPose(*rig.skeleton, *rig.referenceGlobal, *localReference);
        // One local pose serves as both the skeleton pose and the default pose. The null skeleton
        // and the -1 leave the constant without a root motion bone.
        constant = CreateAvatarConstant(rig.skeleton, localReference, localReference, rig.human, nullptr, -1, xform(),
                                        rig.arena);
    }
};

void ExpectQuaternionNear(const float4& actual, const float4& expected, const char* what)
{
    // q and -q are one rotation.
    const float sign = Dot(actual, expected) < 0.0f ? -1.0f : 1.0f;
    // For example, an actual (0, 0, 0, -1) against the identity has a dot product of -1, so the
    // expected value is negated and the comparison passes.
    EXPECT_NEAR(actual.x, sign * expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, sign * expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, sign * expected.z, 1e-5f) << what;
    EXPECT_NEAR(actual.w, sign * expected.w, 1e-5f) << what;
}

class AvatarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        (void)s_AvatarTestUserAdded;
        // The classes must be registered before a test creates its first object.
        EnsureAnimationTestClasses();
        AvatarTestUser::s_Told.clear();
    }
    void TearDown() override
    {
        // Newest first, so users usually go before the avatar they were linked to. Ids of objects
        // that a test destroyed itself resolve to null and are skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
                DestroyObjectChecked(object, true);
    }
    // Creates a named object of the given type and records its id for teardown.
    template <typename T>
    T* New(const char* name)
    {
        T* object = NewTestObject<T>(name);
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    // An avatar over the code-built humanoid (its avatar skeleton is the human skeleton).
    Avatar* NewHumanoid(AvatarHumanoid& fixture)
    {
        // The constant is installed as the fixture stands at this moment, so tests change the rig
        // before calling this or install again afterwards. The path table is left empty.
        Avatar* avatar = New<Avatar>("Hero");
        avatar->InstallConstant(*fixture.constant, {});
        return avatar;
    }
    // Reads the axes from the fixture's rig, which gives the tests an expected value that does not
    // pass through the avatar. The bone must be mapped and have axes, since neither index is
    // checked.
    const Axes& RigAxes(const AvatarHumanoid& fixture, int bone)
    {
        const Skeleton& skeleton = *fixture.rig.skeleton;
        return skeleton.m_AxesArray[skeleton.m_Node[fixture.rig.Node(bone)].m_AxesId];
    }

    std::vector<InstanceID> m_Objects;
};

// Without a constant the queries must still answer: 1 for the scale and the signs, 0 for lengths
// and heights, -1 for an index, and the identity for rotations.
TEST_F(AvatarTest, ANewAvatarAnswersTheNeutralValues)
{
    Avatar* avatar = New<Avatar>("Empty");
    EXPECT_EQ(TypeOf<Avatar>()->persistentTypeID, 90);
    EXPECT_EQ(TypeOf<Avatar>()->baseType, TypeOf<NamedObject>());
    EXPECT_FALSE(avatar->IsValid());
    EXPECT_FALSE(avatar->IsHuman());
    EXPECT_FALSE(avatar->HasRootMotion());
    EXPECT_EQ(avatar->GetConstantSize(), 0u);
    EXPECT_TRUE(avatar->GetPathTable().empty());
    EXPECT_TRUE(avatar->GetUserList().empty());
    EXPECT_EQ(avatar->GetHumanScale(), 1.0f);
    EXPECT_EQ(avatar->GetLeftFeetBottomHeight(), 0.0f);
    EXPECT_EQ(avatar->GetRightFeetBottomHeight(), 0.0f);
    EXPECT_EQ(avatar->GetHumanBoneIndex(0), -1);
    EXPECT_FALSE(avatar->HasCollider(0));
    EXPECT_EQ(avatar->GetAxisLength(0), 0.0f);
    EXPECT_EQ(avatar->GetPreRotation(0), QuatIdentity());
    EXPECT_EQ(avatar->GetPostRotation(0), QuatIdentity());
    EXPECT_EQ(avatar->GetLimitSign(0), float3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(avatar->GetZYRoll(0, float3(0.5f, 0.5f, 0.5f)), QuatIdentity());
    // Two different unit rotations go in, so an identity result can't be one of the arguments
    // handed back.
    EXPECT_EQ(avatar->GetZYPostQ(0, float4(0.0f, 0.6f, 0.0f, 0.8f), float4(0.6f, 0.0f, 0.0f, 0.8f)), QuatIdentity());
    // The setters have nothing to change.
    avatar->SetParameter(0, 0.3f);
    // Calling the setters on an empty avatar must neither crash nor create a constant, which the
    // last check confirms.
    avatar->SetMuscleMinMax(36, -60.0f, 100.0f);
    EXPECT_FALSE(avatar->IsValid());
}

TEST_F(AvatarTest, AGenericAvatarIsValidButNotHumanAndTellsItsRootMotionBone)
{
    BlobAllocator arena;
    AvatarConstant* constant = BuildTestGenericConstant(arena);
    Avatar* avatar = New<Avatar>("Crate");
    // Set before the install, so that the first half of the test has no root motion bone.
    constant->m_RootMotionBoneIndex = -1;
    avatar->InstallConstant(*constant, {});
    EXPECT_TRUE(avatar->IsValid());
    EXPECT_FALSE(avatar->IsHuman());
    EXPECT_FALSE(avatar->HasRootMotion());
    EXPECT_EQ(avatar->GetHumanScale(), 1.0f);
    EXPECT_FALSE(avatar->HasCollider(0));
    EXPECT_EQ(avatar->GetHumanBoneIndex(0), -1);
    EXPECT_EQ(avatar->GetLeftFeetBottomHeight(), 0.0f);

    // Index 0 is a real node, the root, so HasRootMotion must compare with -1 and not test for a
    // positive index.
    constant->m_RootMotionBoneIndex = 0;
    avatar->InstallConstant(*constant, {});
    EXPECT_TRUE(avatar->HasRootMotion());
}

TEST_F(AvatarTest, AHumanoidAnswersFromItsHumanAndTheAxesOfItsBones)
{
    HumanRigOptions options;
    // The toes are optional and left unmapped, which gives the test a body bone without node, axes
    // or collider.
    options.unmappedBones = {kHumanBoneLeftToes};
    AvatarHumanoid fixture(options);
    // Different from the neutral 1, so the getter can't pass by returning its fallback.
    fixture.rig.human->m_Scale = 1.25f;
    Avatar* avatar = NewHumanoid(fixture);
    ASSERT_TRUE(avatar->IsHuman());
    EXPECT_EQ(avatar->GetHumanScale(), 1.25f);
    // The height of a foot's bottom is the length of that foot's axes.
    EXPECT_EQ(avatar->GetLeftFeetBottomHeight(), RigAxes(fixture, kHumanBoneLeftFoot).m_Length);
    EXPECT_EQ(avatar->GetRightFeetBottomHeight(), RigAxes(fixture, kHumanBoneRightFoot).m_Length);
    // Guards the two equalities above, which would also hold if the rig's lengths were all 0.
    EXPECT_GT(avatar->GetLeftFeetBottomHeight(), 0.0f);

    struct BoneCase
    {
        int bone;
        int32_t node;
    };
    // Human bones are numbered with the body first and then the two hands, each from its own base.
    // Within a hand, finger times phalanx count is the first phalanx of that finger.
    const int leftIndex = kHumanLeftHandBoneBase + HumanRig::kIndexFinger * kHumanPhalanxCount;
    const int rightIndex = kHumanRightHandBoneBase + HumanRig::kIndexFinger * kHumanPhalanxCount;
    // Besides mapped bones, the table has the three ways to get -1: an unmapped body bone, an
    // unmapped finger, and an index just below or just past the valid range.
    const BoneCase bones[] = {
        {kHumanBoneHips, HumanRig::BodyNode(kHumanBoneHips)},
        {kHumanBoneJaw, HumanRig::BodyNode(kHumanBoneJaw)},
        {kHumanBoneLeftToes, -1},
        {leftIndex + 2, HumanRig::FingerNode(true, 2)},
        {rightIndex, HumanRig::FingerNode(false, 0)},
        {kHumanLeftHandBoneBase, -1}, // a thumb the rig does not map
        {-1, -1},
        {kHumanBoneTotal, -1},
    };
    for (const BoneCase& c : bones)
        EXPECT_EQ(avatar->GetHumanBoneIndex(c.bone), c.node) << c.bone;

    const Axes& upperArm = RigAxes(fixture, kHumanBoneLeftUpperArm);
    EXPECT_EQ(avatar->GetAxisLength(kHumanBoneLeftUpperArm), upperArm.m_Length);
    // The expected rotation is normalised, since the getter's result is compared as a unit
    // quaternion and up to sign.
    ExpectQuaternionNear(avatar->GetPreRotation(kHumanBoneLeftUpperArm), Normalize(upperArm.m_PreQ), "pre");
    ExpectQuaternionNear(avatar->GetPostRotation(kHumanBoneLeftUpperArm), Normalize(upperArm.m_PostQ), "post");
    EXPECT_EQ(avatar->GetLimitSign(kHumanBoneLeftUpperArm), upperArm.m_Sgn);

    // Colliders: every mapped body bone has one; finger bones never answer.
    EXPECT_TRUE(avatar->HasCollider(kHumanBoneHips));
    EXPECT_FALSE(avatar->HasCollider(kHumanBoneLeftToes));
    // This finger has a node, as the table above shows, so the refusal comes from its being a
    // finger and not from a missing mapping.
    EXPECT_FALSE(avatar->HasCollider(leftIndex));
    EXPECT_FALSE(avatar->HasCollider(-1));

    // An unmapped optional bone has no axes: the neutral answers, whatever the arguments.
    EXPECT_EQ(avatar->GetAxisLength(kHumanBoneLeftToes), 0.0f);
    EXPECT_EQ(avatar->GetPreRotation(kHumanBoneLeftToes), QuatIdentity());
    EXPECT_EQ(avatar->GetLimitSign(kHumanBoneLeftToes), float3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(avatar->GetZYRoll(kHumanBoneLeftToes, float3(0.3f, 0.2f, 0.1f)), QuatIdentity());
    EXPECT_EQ(avatar->GetZYPostQ(kHumanBoneLeftToes, float4(0.0f, 0.6f, 0.0f, 0.8f), float4(0.6f, 0.0f, 0.0f, 0.8f)),
              QuatIdentity());
}

// The right hand's numbering must not move when the left hand is absent, and a missing left hand
// must not be answered from the right one.
TEST_F(AvatarTest, AFingerBoneOfAMissingLeftHandHasNoNodeWhetherOrNotTheRightHandExists)
{
    for (bool withRightHand : {true, false})
    {
        AvatarHumanoid fixture;
        // Cleared before the avatar is made, so the installed constant has no left hand.
        fixture.rig.human->m_LeftHand.Set(nullptr);
        if (!withRightHand)
            fixture.rig.human->m_RightHand.Set(nullptr);
        Avatar* avatar = NewHumanoid(fixture);
        ASSERT_TRUE(avatar->IsHuman());
        const int leftIndex = kHumanLeftHandBoneBase + HumanRig::kIndexFinger * kHumanPhalanxCount;
        EXPECT_EQ(avatar->GetHumanBoneIndex(leftIndex), -1) << withRightHand;
        // Adding kHandBoneCount steps from a left hand bone to the same bone of the right hand. It
        // has a node just when the right hand was kept.
        EXPECT_EQ(avatar->GetHumanBoneIndex(leftIndex + kHandBoneCount),
                  withRightHand ? HumanRig::FingerNode(false, 0) : -1)
            << withRightHand;
    }
}

TEST_F(AvatarTest, SetMuscleMinMaxStoresRadiansInTheLaneOfTheMusclesDegreeOfFreedom)
{
    AvatarHumanoid fixture;
    Avatar* avatar = NewHumanoid(fixture);
    // States what the test relies on: muscle 36 drives the left upper arm, whose axes are examined
    // below.
    ASSERT_EQ(HumanTrait::BoneFromMuscle(36), kHumanBoneLeftUpperArm);
    const Skeleton& skeleton = *avatar->GetConstant()->m_Human->m_Skeleton;
    // A reference into the avatar's own constant, so a change that the setter makes in place is
    // visible through it.
    const Axes& axes = skeleton.m_AxesArray[skeleton.m_Node[avatar->GetHumanBoneIndex(kHumanBoneLeftUpperArm)].m_AxesId];
    // A copy, taken before the setter runs, to compare the untouched lanes with.
    const Limit before = axes.m_Limit;

    avatar->SetMuscleMinMax(36, -60.0f, 100.0f);
    // Degrees times pi / 180: -60 gives -1.0471976 and 100 gives 1.7453293. This muscle drives the
    // z lane, so x and y keep their old limits.
    EXPECT_EQ(axes.m_Limit.m_Min.z, -1.0471976f);
    EXPECT_EQ(axes.m_Limit.m_Max.z, 1.7453293f);
    EXPECT_EQ(axes.m_Limit.m_Min.x, before.m_Min.x);
    EXPECT_EQ(axes.m_Limit.m_Min.y, before.m_Min.y);
    EXPECT_EQ(axes.m_Limit.m_Max.x, before.m_Max.x);
    EXPECT_EQ(axes.m_Limit.m_Max.y, before.m_Max.y);

    // Out-of-range muscles change nothing.
    const Limit after = axes.m_Limit;
    // The values just outside both ends of the muscle range.
    for (int muscle : {-1, kHumanMuscleTotal})
        avatar->SetMuscleMinMax(muscle, 10.0f, 20.0f);
    EXPECT_EQ(axes.m_Limit.m_Min, after.m_Min);
    EXPECT_EQ(axes.m_Limit.m_Max, after.m_Max);
}

TEST_F(AvatarTest, SetParameterChangesTheHumanFieldOfItsIdAndNothingForOtherIds)
{
    AvatarHumanoid fixture;
    Avatar* avatar = NewHumanoid(fixture);
    const Human& human = *avatar->GetConstant()->m_Human;
    // Listed in the order of the parameter ids, so that position i is the field that
    // SetParameter(i, ...) must change.
    const float* const fields[] = {&human.m_ArmTwist,   &human.m_ForeArmTwist, &human.m_UpperLegTwist, &human.m_LegTwist,
                                   &human.m_ArmStretch, &human.m_LegStretch,   &human.m_FeetSpacing};
    // Reads all the fields again through their pointers at each call, which works because the
    // setter changes the constant in place.
    const auto values = [&]
    {
        std::vector<float> v;
        for (const float* field : fields)
            v.push_back(*field);
        return v;
    };
    for (int id = 0; id < 7; ++id)
    {
        std::vector<float> expected = values();
        // Each id gets a value of its own, from 0.125 for id 0 to 0.875 for id 6, all exact in a
        // float. Comparing the whole list also shows that the other six fields did not move.
        expected[size_t(id)] = 0.125f * float(id + 1);
        avatar->SetParameter(id, 0.125f * float(id + 1));
        EXPECT_EQ(values(), expected) << id;
    }
    const std::vector<float> settled = values();
    // Ids run from 0 to 6, so 7 and -1 lie just outside.
    avatar->SetParameter(7, 9.0f);
    avatar->SetParameter(-1, 9.0f);
    EXPECT_EQ(values(), settled);
}

TEST_F(AvatarTest, ZYRollTurnsMuscleValuesIntoARotationOfTheAxesFrame)
{
    AvatarHumanoid fixture;
    // The upper arm's axes with a y limit of +-90 degrees and positive signs.
    Axes& axes = const_cast<Axes&>(RigAxes(fixture, kHumanBoneLeftUpperArm));
    // The fixture's axes are changed before the avatar is made, so that the expected angles follow
    // from round numbers and not from the rig's own limits.
    axes.m_Sgn = float3(1.0f, 1.0f, 1.0f);
    axes.m_Limit.m_Min.y = -1.5707964f;
    axes.m_Limit.m_Max.y = 1.5707964f;
    Avatar* avatar = NewHumanoid(fixture);

    ExpectQuaternionNear(avatar->GetZYRoll(kHumanBoneLeftUpperArm, float3(0.0f, 0.0f, 0.0f)), QuatIdentity(), "rest");
    // The sine and the cosine of 45 degrees. A muscle value of 1 reaches the upper limit of 90
    // degrees, and a quaternion holds half the angle, which gives (0, 0.7071, 0, 0.7071).
    const float half = std::sqrt(0.5f);
    ExpectQuaternionNear(avatar->GetZYRoll(kHumanBoneLeftUpperArm, float3(0.0f, 1.0f, 0.0f)),
                         float4(0.0f, half, 0.0f, half), "90 degrees about y");
    // A negative sign turns the other way.
    axes.m_Sgn = float3(1.0f, -1.0f, 1.0f);
    // The sign was changed in the fixture, so the constant is installed again before the avatar is
    // asked.
    avatar->InstallConstant(*fixture.constant, {});
    ExpectQuaternionNear(avatar->GetZYRoll(kHumanBoneLeftUpperArm, float3(0.0f, 1.0f, 0.0f)),
                         float4(0.0f, -half, 0.0f, half), "flipped");
}

TEST_F(AvatarTest, ZYPostQDropsTheTwistOfTheRotationRelativeToItsParent)
{
    AvatarHumanoid fixture;
    Avatar* avatar = NewHumanoid(fixture);
    const Axes& axes = RigAxes(fixture, kHumanBoneLeftLowerArm);
    const float4 parent = Normalize(float4(0.1f, 0.3f, -0.2f, 0.9f));
    // The result the test wants: the parent's rotation, then the local rotation for the given
    // muscles, then the axes' post rotation, normalised.
    const auto expected = [&](const float4& muscles)
    { return Normalize(QuatMul(QuatMul(parent, FromAxes(muscles, axes)), axes.m_PostQ)); };

    struct Case
    {
        float4 muscles;
        float4 untwisted;
    };
    // The x lane is the twist, so the second column repeats the first with x set to 0. The rows
    // are twist alone, twist together with a swing about z, and a swing without twist, which must
    // come through unchanged.
    const Case cases[] = {
        {float4(0.4f, 0.0f, 0.0f, 0.0f), float4(0.0f, 0.0f, 0.0f, 0.0f)},
        {float4(-0.3f, 0.0f, 0.5f, 0.0f), float4(0.0f, 0.0f, 0.5f, 0.0f)},
        {float4(0.0f, 0.0f, -0.2f, 0.0f), float4(0.0f, 0.0f, -0.2f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        // The input has the twist and no post rotation; GetZYPostQ has to remove the one and add
        // the other.
        const float4 rotation = QuatMul(parent, FromAxes(c.muscles, axes));
        ExpectQuaternionNear(avatar->GetZYPostQ(kHumanBoneLeftLowerArm, parent, rotation), expected(c.untwisted),
                             "case");
    }
}

TEST_F(AvatarTest, CheckConsistencyRebuildsAHumanIndexMapOfTheWrongSize)
{
    // An empty map, one that is too short, and one of the right size that must be left alone.
    for (uint32_t storedCount : {0u, 3u, uint32_t(HumanRig::kNodeCount)})
    {
        AvatarHumanoid fixture;
        BlobArray<int32_t>& map = fixture.constant->m_HumanSkeletonIndexArray;
        ASSERT_EQ(map.count, uint32_t(HumanRig::kNodeCount));
        // Stored entries that only a repair overwrites.
        for (uint32_t i = 0; i < map.count; ++i)
            map[i] = storedCount == map.count ? 0 : int32_t(i);
        // Lowering the count alone makes the map look shorter: with 3, the first three entries
        // remain visible and the rest must come from the repair.
        map.count = storedCount;
        Avatar* avatar = NewHumanoid(fixture);
        avatar->CheckConsistency();
        const BlobArray<int32_t>& repaired = avatar->GetConstant()->m_HumanSkeletonIndexArray;
        // Asserted before the loop, which would prove nothing over an empty map.
        ASSERT_EQ(repaired.count, uint32_t(HumanRig::kNodeCount)) << storedCount;
        // The map of the right size was filled with zeros, which is not the identity. Finding the
        // zeros again shows that the check goes by size and does not rebuild a map for its
        // contents.
        for (uint32_t i = 0; i < repaired.count; ++i)
            // The same skeleton on both sides: the identity map once rebuilt, else as stored.
            EXPECT_EQ(repaired[i], storedCount == repaired.count ? 0 : int32_t(i)) << storedCount << " " << i;
    }

    // Nothing to repair without a human skeleton.
    BlobAllocator arena;
    Avatar* generic = New<Avatar>("Crate");
    generic->InstallConstant(*BuildTestGenericConstant(arena), {});
    // The size is taken before the check, so an equal size afterwards shows that nothing was added
    // to the constant.
    const uint32_t size = generic->GetConstantSize();
    generic->CheckConsistency();
    EXPECT_TRUE(generic->GetConstant()->m_HumanSkeletonIndexArray.empty());
    EXPECT_EQ(generic->GetConstantSize(), size);
}

TEST_F(AvatarTest, ALoadedAvatarWithAShortHumanIndexMapIsRepairedBeforeUse)
{
    LocalAssetFolder files;
    ASSERT_TRUE(files.Start(TemporaryPath("nimbo-avatarrepairXXXXXX")));
    std::vector<Object*> loaded;
    {
        AvatarHumanoid fixture;
        // Cuts the map to two entries before the avatar is written to the file.
        fixture.constant->m_HumanSkeletonIndexArray.count = 2;
        Avatar* source = NewHumanoid(fixture);
        const std::string path = WriteSingleObjectFile(files, *source, Avatar::kClassID, "short.assets", false, false, {});
        // The test does not call CheckConsistency itself, so the full map found below has to come
        // from loading.
        Avatar* avatar = LoadSingleObjectFile<Avatar>(files, path, loaded);
        ASSERT_NE(avatar, nullptr);
        ASSERT_TRUE(avatar->IsHuman());
        EXPECT_EQ(avatar->GetConstant()->m_HumanSkeletonIndexArray.count, uint32_t(HumanRig::kNodeCount));
        // The last entry lies far beyond the two that were stored. Both skeletons are the same, so
        // a rebuilt map holds the node's own index there.
        EXPECT_EQ(avatar->GetConstant()->m_HumanSkeletonIndexArray[HumanRig::kNodeCount - 1], HumanRig::kNodeCount - 1);
    }
    // Loaded objects are not in m_Objects, so they are destroyed here, before the folder is
    // stopped.
    for (Object* object : loaded)
        DestroyObjectChecked(object, true);
    files.Stop();
}

TEST_F(AvatarTest, InstallingOrLoadingTellsEachUserOnceLastRegisteredFirst)
{
    Avatar* avatar = New<Avatar>("Rig");
    AvatarTestUser* first = New<AvatarTestUser>("First");
    AvatarTestUser* second = New<AvatarTestUser>("Second");
    // The order of these two calls matters: Second is linked last and must be told first.
    first->Use(*avatar);
    second->Use(*avatar);
    BlobAllocator arena;
    AvatarConstant* constant = BuildTestGenericConstant(arena);
    size_t compact = 0;
    BlobAllocator scratch;
    // Copies the constant to a scratch arena just to learn its compact size, which is the size the
    // avatar must report after the install.
    CopyBlob(*constant, scratch, compact);

    avatar->InstallConstant(*constant, {{5, "Hips"}});
    EXPECT_EQ(AvatarTestUser::s_Told,
              (std::vector<std::string>{"Second:OnDidModifyAvatar", "First:OnDidModifyAvatar"}));
    EXPECT_EQ(avatar->GetConstantSize(), compact);
    EXPECT_EQ(avatar->GetPathTable(), (Avatar::PathTable{{5, "Hips"}}));

    AvatarTestUser::s_Told.clear();
    // Waking from a load must tell the users again, once each and in the same order, though the
    // constant is the same one.
    avatar->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(AvatarTestUser::s_Told,
              (std::vector<std::string>{"Second:OnDidModifyAvatar", "First:OnDidModifyAvatar"}));

    // The setters change the constant in place without a message.
    AvatarTestUser::s_Told.clear();
    // A user is therefore not informed of changes made through the setters; just an install, a
    // load or the avatar's destruction sends the message.
    avatar->SetParameter(0, 0.2f);
    avatar->SetMuscleMinMax(36, -10.0f, 10.0f);
    EXPECT_TRUE(AvatarTestUser::s_Told.empty());
}

TEST_F(AvatarTest, AUserLeavingWhileToldDoesNotStopTheOthers)
{
    Avatar* avatar = New<Avatar>("Rig");
    std::vector<AvatarTestUser*> users;
    for (const char* name : {"First", "Second", "Third"})
    {
        users.push_back(New<AvatarTestUser>(name));
        users.back()->Use(*avatar);
    }
    // The middle user unlinks itself while the avatar is still going through its users. The order
    // is Third, Second, First, so First is the one that would be missed if the removal upset the
    // walk.
    users[1]->onTold = [](AvatarTestUser& self) { self.GetLink().Clear(); };
    BlobAllocator arena;
    avatar->InstallConstant(*BuildTestGenericConstant(arena), {});
    EXPECT_EQ(AvatarTestUser::s_Told, (std::vector<std::string>{"Third:OnDidModifyAvatar", "Second:OnDidModifyAvatar",
                                                                "First:OnDidModifyAvatar"}));
    // First and Third remain. Second was told once and is gone from the list.
    EXPECT_EQ(avatar->GetUserList().size(), 2u);
}

TEST_F(AvatarTest, DestroyingTheAvatarTellsItsUsersAndLeavesNoLinkToIt)
{
    Avatar* avatar = New<Avatar>("Rig");
    AvatarTestUser* user = New<AvatarTestUser>("User");
    user->Use(*avatar);
    // Destroyed in the middle of the test, so teardown finds no object for this id and moves on to
    // the next.
    DestroyObjectChecked(avatar, true);
    EXPECT_EQ(AvatarTestUser::s_Told, (std::vector<std::string>{"User:OnDidModifyAvatar"}));
    // The user outlives the avatar, so a link left behind would point to a destroyed object.
    EXPECT_TRUE(user->GetLink().empty());
}
} // namespace
